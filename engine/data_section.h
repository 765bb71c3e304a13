// The engine data section: tables built by the board's build tools that describe its
// setup pages, controls, variables and form sets. They travel in the driver's firmware
// file as a freeform section tagged with the GUID below, are read once at start-up, stay
// in memory for good and become the form model's template.
#pragma once

#include "uefi/uefi.h"

inline EFI_GUID gEngineDataSectionGuid = {
    0xFE612B72, 0x203C, 0x47B1, {0x85, 0x60, 0xA6, 0x6D, 0x94, 0x6E, 0xB3, 0x71}};

// A TrueType font that travels in the driver's firmware file as a freeform section of its
// own, tagged with this GUID: the file-access layer serves it as its built-in file.
// {53F8D55F-E4DF-4B69-9D44-B85F3A3EDB38}
inline EFI_GUID gBuiltInFontSectionGuid = {
    0x53F8D55F, 0xE4DF, 0x4B69, {0x9D, 0x44, 0xB8, 0x5F, 0x3A, 0x3E, 0xDB, 0x38}};
// The font's bytes (after the tag), read with the engine data at start-up and kept for the
// driver's life; null with size 0 when the file carries none.
extern UINT8 *gBuiltInFontData;
extern UINTN gBuiltInFontSize;

// Header of ENGINE_DATA_SECTION. Every offset counts from the first byte after the
// section's tag GUID.
typedef struct {
  UINT8 Identification[20];   // the build tool's own
  EFI_GUID RootFormSetGuid;   // the form set of the root page
  UINT8 Reserved[4];
  UINT32 TitleRecordOffset;
  UINT32 PageTableOffset;
  UINT32 ControlAreaOffset;
  UINT32 VariableTableOffset;
  UINT32 FormPackageLengthsOffset;  // 8-byte entries; the list ends at the GUID-keyed table
  UINT32 GuidKeyedTableOffset;
  UINT32 FormSetTableOffset;
} ENGINE_DATA_SECTION;
static_assert(offsetof(ENGINE_DATA_SECTION, RootFormSetGuid) == 20);
static_assert(offsetof(ENGINE_DATA_SECTION, TitleRecordOffset) == 40);
static_assert(offsetof(ENGINE_DATA_SECTION, FormSetTableOffset) == 64);
static_assert(sizeof(ENGINE_DATA_SECTION) == 68);

// The title record: the string ids of the setup title (+8) and of the version line (+10).
typedef struct {
  UINT8 Identification[8];
  UINT16 TitleStringId;
  UINT16 VersionStringId;
} ENGINE_TITLE_RECORD;
static_assert(offsetof(ENGINE_TITLE_RECORD, TitleStringId) == 8);
static_assert(sizeof(ENGINE_TITLE_RECORD) == 12);

extern UINT8 *gEngineDataBase;          // the section data, after the GUID
extern UINTN gEngineDataSize;
extern ENGINE_TITLE_RECORD *gTitleRecord;

// Locates the tagged section in the driver's firmware file and reads it. When a table
// would reach past the section's end the section is refused with EFI_VOLUME_CORRUPTED and
// a debug line names the table.
EFI_STATUS ReadEngineDataSection(EFI_HANDLE ImageHandle);
// Checks that every offset and count of the section's tables stays inside Size bytes.
EFI_STATUS ValidateEngineDataSection(const UINT8 *Base, UINTN Size);
// Resolves the header into the form model's template and current pointers and allocates
// the post manager's progress-bar record.
VOID IndexEngineDataSection(VOID);
// Gives back what ReadEngineDataSection and IndexEngineDataSection took (the section, the
// built-in font, the progress-bar record) and forgets them. The driver keeps them for its
// whole life; a stand-in driver that read them for a while (the toolkit gallery) returns
// them. The form model must no longer point into the section.
VOID FreeEngineDataSection(VOID);
