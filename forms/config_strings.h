// The configuration strings through which the forms engine reads and writes the variables
// of drivers (UEFI 2.x section 35.2.1): the header that names a varstore
// ("GUID=...&NAME=...&PATH=..."), the block and name/value requests and writes, and the
// checks and hex decoding of the answers. Header digits are lower case, value digits upper
// case. Every string is UCS-2 in the pool; sizes are in bytes with the terminator.
#pragma once

#include "engine/variable_cache.h"
#include "forms/form_model.h"

// Room a header needs before the device path and name are known: "GUID=" + 32 digits +
// "&NAME=" + "&PATH=" and the terminator.
#define CONFIG_HEADER_FIXED_BYTES 100u
// The first buffer BuildConfigRequestHeader tries.
#define CONFIG_HEADER_FIRST_BYTES 50u

// Formats the header of Guid, Name (may be null: no "&NAME=" part) and the device path of
// DriverHandle into Buffer. When *Size is below 4 × (path size + 2 × name length) + 100,
// EFI_BUFFER_TOO_SMALL with that size in *Size. The handle's device path must exist.
EFI_STATUS FormatConfigRequestHeader(CHAR16 *Buffer, UINTN *Size, const EFI_GUID *Guid, const CHAR16 *Name,
                                     EFI_HANDLE DriverHandle);

// The header of Variable (its GUID and name, the device path of the driver behind its
// package list) as a new pool string replacing *Buffer; *Size its size in bytes.
EFI_STATUS BuildConfigRequestHeader(const VARIABLE_INFO *Variable, CHAR16 **Buffer, UINTN *Size);

// Appends "&OFFSET=%x&WIDTH=%x" to *Request (reallocated); *Size becomes its new size.
EFI_STATUS AppendOffsetWidthToConfig(CHAR16 **Request, UINTN *Size, UINT64 Offset, UINT64 Width);
// Appends Text to *String (reallocated); *Size becomes its new size.
EFI_STATUS AppendConfigText(CHAR16 **String, UINTN *Size, const CHAR16 *Text);

// Checks the fields of a driver's answer: it starts with "GUID=", then carries "&NAME="
// and "&PATH=", and for a buffer varstore also "&OFFSET=", "&WIDTH=" and "&VALUE=", in
// that order. EFI_NOT_FOUND when a field is missing or out of place.
EFI_STATUS CheckConfigAnswerFields(const CHAR16 *Answer, BOOLEAN NameValue);

// The hex digits of HexText (to the first non-digit) as a number: the last two digits
// give byte 0. Buffer->Buffer is replaced by a larger one when too small; Buffer->Size is
// the number of bytes (0 without digits).
EFI_STATUS GetConfigValueBytes(VALUE_BUFFER *Buffer, const CHAR16 *HexText);
// A name/value answer of a question Width bytes wide: up to 8 bytes a number as above;
// wider a UCS-2 text, four digits per character in text order.
EFI_STATUS GetConfigNameValueBytes(VALUE_BUFFER *Buffer, const CHAR16 *HexText, UINTN Width);

// The first occurrence of Pattern in Text at or after From; null when none.
const CHAR16 *FindConfigText(const CHAR16 *Text, const CHAR16 *Pattern);
