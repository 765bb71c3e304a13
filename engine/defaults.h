// The default values of the engine's variables: the standard and manufacturing default
// caches, built from the stored values, the defaults the board's controls carry and the
// "StdDefaults"/"MfgDefaults" images of a firmware variable store; the user's own default
// image; and the password record rebuilt when it is missing.
//
// A firmware variable store image is a run of "NVAR" records from its start and a table of
// GUIDs at its end (index n at end - 16 - 16n). Each record (little-endian):
//   +0  "NVAR"   +4 u16 record size (header included)   +6 u24 offset to the variable's
//   next record (0xFFFFFF: none)
//   +9  flags    +10 GUID (16 bytes inline) or a 1-byte GUID-table index
//   then the name (ASCII or UCS-2, zero-terminated), then the data; a data-only record
//   (a later value of the same variable) has its data at +10. With the extended-header
//   flag the record ends in that header, whose last u16 is its own size and whose first
//   byte holds its attributes (bit 0: a checksum makes the record's bytes sum to 0).
// Every field is read against the image's bounds: these images come from NVRAM.
#pragma once

#include "engine/variable_cache.h"
#include "forms/form_model.h"
#include "uefi/uefi.h"

// "StdDefaults" and "MfgDefaults": whole variable-store images of default values.
inline EFI_GUID gDefaultStoreVariableGuid = {
    0x4599D26F, 0x1A11, 0x49B8, {0xB9, 0x1F, 0x85, 0x87, 0x45, 0xCF, 0xF8, 0x24}};
// Default orders other firmware leaves for loading the defaults.
inline EFI_GUID gDefaultBootOrderVariableGuid = {
    0x45CF35F6, 0x0D6E, 0x4D04, {0x85, 0x6A, 0x03, 0x70, 0xA5, 0xB1, 0x6F, 0x53}};
inline EFI_GUID gDefaultDriverOrderVariableGuid = {
    0xDE788BED, 0xB6E2, 0x4290, {0xBD, 0xC8, 0x2A, 0xBB, 0x65, 0xD6, 0x21, 0x78}};
inline EFI_GUID gDefaultLegacyDevOrderVariableGuid = {
    0x3C4EAD08, 0x45AE, 0x4315, {0x8D, 0x15, 0xA6, 0x0E, 0xAA, 0x8C, 0xAF, 0x69}};

#define NVAR_SIGNATURE 0x5241564Eu  // "NVAR"
#define NVAR_HEADER_SIZE 10u
#define NVAR_LAST_LINK 0xFFFFFFu
#define NVAR_ERASED_SIZE 0xFFFFu
#define NVAR_FLAG_ASCII_NAME 0x02
#define NVAR_FLAG_GUID_INLINE 0x04
#define NVAR_FLAG_DATA_ONLY 0x08
#define NVAR_FLAG_EXT_HEADER 0x10
#define NVAR_FLAG_VALID 0x80
#define NVAR_FLAGS_ERASED 0xFF
#define NVAR_EXT_ATTR_CHECKSUM 0x01
#define NVAR_GUID_TABLE_ENTRY 16u

#pragma pack(push, 1)
typedef struct {
  UINT32 Signature;
  UINT16 Size;
  UINT8 Next[3];  // offset to the next record of the same variable; NVAR_LAST_LINK = last
  UINT8 Flags;
} NVAR_RECORD_HEADER;
#pragma pack(pop)
static_assert(sizeof(NVAR_RECORD_HEADER) == NVAR_HEADER_SIZE);
static_assert(offsetof(NVAR_RECORD_HEADER, Size) == 4);
static_assert(offsetof(NVAR_RECORD_HEADER, Next) == 6);
static_assert(offsetof(NVAR_RECORD_HEADER, Flags) == 9);

// A walk over one store image. Offsets are from Base; End and GuidTableTop never lie past
// the image.
typedef struct {
  const UINT8 *Base;
  UINT64 End;           // the image's size (the start offset when the store is empty)
  UINT64 GuidTableTop;  // offset of GUID index 0 (End - 16); 0 with no room for a table
  BOOLEAN HasGuidTable;
  UINT64 Current;       // the first variable record, End when there is none
} NVRAM_STORE_CURSOR;

// The user-default image (variable 3): u32 count, then count records of this header
// followed by DataSize bytes.
#pragma pack(push, 1)
typedef struct {
  UINT32 VariableIndex;
  UINT16 DataSize;
  EFI_GUID Guid;
  CHAR16 Name[VARIABLE_NAME_CHARS];
} USER_DEFAULT_RECORD;
#pragma pack(pop)
static_assert(sizeof(USER_DEFAULT_RECORD) == 102);
static_assert(offsetof(USER_DEFAULT_RECORD, DataSize) == 4);
static_assert(offsetof(USER_DEFAULT_RECORD, Guid) == 6);
static_assert(offsetof(USER_DEFAULT_RECORD, Name) == 22);

// The password fields at the start of the password record (variable 5) that defaults
// never replace.
#define PASSWORD_FIELDS_SIZE 80u

// Set when the user's defaults were restored into the live values: the save and exit
// logic treats the settings as changed.
extern UINT8 gSettingsChangedFlag;
// The stored language code (variable 1) as it was when the defaults were last loaded,
// for the language question; no value before that.
extern VALUE_BUFFER gDefaultsLanguageValue;

// Sets up a walk over Size bytes at Image from StartOffset: the current record becomes
// the first variable at or after it. With none, and no valid record at StartOffset, the
// store counts as empty.
VOID InitNvramStoreCursor(NVRAM_STORE_CURSOR *Cursor, const VOID *Image, UINT64 Size, UINT64 StartOffset);
// True when the record at Offset is whole and sound (see the file comment).
BOOLEAN IsValidNvramRecord(const NVRAM_STORE_CURSOR *Cursor, UINT64 Offset);
// Looks a variable up by name and GUID. *Size gets its current data size; the data is
// copied when *Size was large enough, else EFI_BUFFER_TOO_SMALL. EFI_NOT_FOUND when no
// variable matches; EFI_INVALID_PARAMETER for a null name, GUID, size or cursor, or a
// null buffer with a non-zero size.
EFI_STATUS FindNvramVariable(const CHAR16 *Name, const EFI_GUID *Guid, UINT64 *Size, VOID *Buffer,
                             const NVRAM_STORE_CURSOR *Cursor);

// Builds both default caches and applies the default orders; raises HOOK_DEFAULTS_LOADED.
EFI_STATUS LoadDefaultCaches(VOID);
// Both default caches from the stored values, the controls' defaults and the two default
// stores. Earlier caches are freed first.
EFI_STATUS BuildDefaultCaches(VOID);
// Lays the store's value of variable Index over Entry (the password fields excepted).
VOID MergeStoreDefault(UINT32 Index, const NVRAM_STORE_CURSOR *Cursor, VALUE_BUFFER *Entry);
// The default legacy order arranged for the current devices: a new buffer of Size bytes,
// or null when there is nothing to convert.
UINT8 *ConvertDefaultLegacyDevOrder(const UINT8 *DefaultOrder, UINT64 Size);
// The defaults of a page's controls into the default caches (and, for variables that came
// after PreviousVariableCount, into the live values as well).
EFI_STATUS StoreControlDefaults(const PAGE_INFO *Page, UINT32 PreviousVariableCount);
// Used by the handshake before booting when the password record is shorter than 81
// bytes: parses the forms, loads the caches with the standard defaults and rebuilds the
// record.
EFI_STATUS ApplyDefaultValues(VOID);
// The live values as the user-default image (variable 3), written to storage.
EFI_STATUS SaveUserDefaults(VOID);
// The user-default image back into the live values.
EFI_STATUS RestoreUserDefaults(VOID);
// Frees both default caches and the kept language value.
VOID FreeDefaultCaches(VOID);
