// The GUI's fonts: up to three TrueType files read from the firmware volumes by file
// GUID, each made a typeface of the 2D kit over its bytes (not copied). Text elements
// choose their typeface here by key: the entry whose file GUID equals it, else the first.
// A character that the chosen typeface has no glyph for is taken from the next entry
// that has one, so Latin and CJK texts render with the same element.
#pragma once

#include "gfx/gfx.h"
#include "uefi/uefi.h"

#define FONT_TABLE_ENTRIES 3

// The three font files, in load order: the regular Latin face (the default), the bold
// Latin face and the CJK face.
// {10131007-9EDD-469F-A07A-6D875C1FF85F}
#define GUI_FONT_REGULAR_GUID \
  {0x10131007, 0x9EDD, 0x469F, {0xA0, 0x7A, 0x6D, 0x87, 0x5C, 0x1F, 0xF8, 0x5F}}
// {5C617E2E-B148-41C2-A6BA-886BC6A09420}
#define GUI_FONT_BOLD_GUID \
  {0x5C617E2E, 0xB148, 0x41C2, {0xA6, 0xBA, 0x88, 0x6B, 0xC6, 0xA0, 0x94, 0x20}}
// {F1D5B606-ABF8-4DD1-93F3-165EFB07C8A1}
#define GUI_FONT_CJK_GUID \
  {0xF1D5B606, 0xABF8, 0x4DD1, {0x93, 0xF3, 0x16, 0x5E, 0xFB, 0x07, 0xC8, 0xA1}}
extern const EFI_GUID gGuiFontFileGuids[FONT_TABLE_ENTRIES];

typedef struct {
  EFI_GUID FileGuid;
  VOID *Data;  // the file's bytes (pool), freed with the stream's last reference
  SkTypeface *Typeface;
  SkMemoryStream *Stream;  // over Data
} FONT_ENTRY;

typedef struct {
  FONT_ENTRY *Entries;  // room for FONT_TABLE_ENTRIES
  UINT16 Count;
} FONT_TABLE;

extern FONT_TABLE gFontTable;

// Fills the table from the firmware volumes (a file no volume holds, or that reads empty
// or is not a font, is skipped). Returns EFI_NOT_FOUND when no font could be loaded,
// EFI_OUT_OF_RESOURCES when the table cannot be allocated. A second call while loaded
// does nothing.
EFI_STATUS LoadGuiFonts();
// Releases the typefaces and the streams (each stream frees its data with its last
// reference, so a typeface a paint still holds keeps reading valid bytes), then frees the
// table; the count becomes 0.
VOID FreeGuiFonts();
// Adds a typeface made over Data (kept and freed by the table) under a key; for tests and
// for callers that hold a font file of their own. EFI_OUT_OF_RESOURCES when full,
// EFI_UNSUPPORTED when Data is no usable font; on failure the caller keeps Data.
EFI_STATUS AddGuiFont(const EFI_GUID *Key, VOID *Data, UINTN Size);

// The typeface for a key (null key or no match: the first entry); null with an empty
// table. Not referenced for the caller.
SkTypeface *FindGuiTypeface(const EFI_GUID *Key);
// The typeface that has a glyph for the code point, starting with Preferred and then the
// table's entries in order; Preferred when none has one.
SkTypeface *TypefaceForCodePoint(SkTypeface *Preferred, UINT32 CodePoint);
