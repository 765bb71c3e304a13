// The path grammar of the file-access layer, apart from any device: which form a path
// string has, its list index, its numbers and its names. Pure functions over the bytes of
// the path (no volume lists, no protocols), so the resolver and the fuzz target share them.
#pragma once

#include "uefi/uefi.h"

#define FILE_PATH_FORM_NONE 0u
#define FILE_PATH_FORM_FILE_SYSTEM 1u      // fs<N>:\<path>
#define FILE_PATH_FORM_FIRMWARE_VOLUME 2u  // fv<N>:<name>[:<section type>]
#define FILE_PATH_FORM_MEMORY 3u           // a:<address>:<length>
#define FILE_PATH_FORM_BLOCK_DEVICE 4u     // b<N>:<offset>:<length>
#define FILE_PATH_FORM_LOAD_FILE 5u        // l<N>:

typedef struct {
  UINT32 Form;            // FILE_PATH_FORM_*
  BOOLEAN HasIndex;       // a decimal run before the first colon
  UINTN Index;
  UINTN ColonOffset;      // of the first colon
  const CHAR8 *Rest;      // the text after the first colon; null when there is no colon
  UINTN RestLength;
  // Memory and block-device forms: the two hexadecimal fields after the colons (0 when
  // missing).
  UINT64 First;
  UINT64 Second;
  // Firmware-volume form: the file name (leading separator dropped, cut at its first
  // colon) and the section type named after a colon (the last one wins).
  const CHAR8 *Name;
  UINTN NameLength;
  BOOLEAN HasSectionType;
  UINT8 SectionType;
} FILE_PATH_FORM;

// Length of Path up to its terminator, or MaxLength + 1 when no terminator comes first.
UINTN FilePathLength(const CHAR8 *Path, UINTN MaxLength);

// Splits Path (Length bytes, no terminator needed) by its first letter. False for a path
// without a colon, of no known form, or with a malformed number (a hexadecimal field of
// more than 64 bits, a section type above 0xFF); Form then holds FILE_PATH_FORM_NONE.
BOOLEAN ParseFilePathForm(const CHAR8 *Path, UINTN Length, FILE_PATH_FORM *Form);

// Reads a hexadecimal number with an optional "0x" up to the first character that is no
// hexadecimal digit; an empty field is 0. False when the number needs more than 64 bits.
BOOLEAN ParseHexField(const CHAR8 *Text, UINTN Length, UINT64 *Value);

// Whether Name (NameLength bytes) is the volume label or a leading part of it: compared
// with case against the low byte of each label character, an underscore matching a blank.
// The label ends at its terminator or after LabelChars characters.
BOOLEAN VolumeLabelMatches(const CHAR8 *Name, UINTN NameLength, const CHAR16 *Label,
                           UINTN LabelChars);

// Whether the GUID, written in registry format, begins with Name: without case, skipping
// '-' on both sides; the comparison ends with a match as soon as either text ends.
BOOLEAN GuidTextMatchesName(const EFI_GUID *Guid, const CHAR8 *Name, UINTN NameLength);

// Whether a UCS-2 string of at most Chars characters equals Name, ignoring ASCII case.
BOOLEAN WideNameEqualsAscii(const CHAR16 *Wide, UINTN Chars, const CHAR8 *Name, UINTN NameLength);
