// String primitives of the product: lengths, copies and comparisons of UCS-2 and ASCII
// strings. Every function takes null as an empty string where that is meaningful.
#pragma once

#include "uefi/uefi.h"

UINTN WideStringLength(const CHAR16 *String);          // characters, terminator excluded
UINTN WideStringSize(const CHAR16 *String);            // bytes, terminator included
// Characters before the terminator, looking at no more than MaxChars characters.
UINTN WideStringLengthBounded(const CHAR16 *String, UINTN MaxChars);
INTN CompareWideString(const CHAR16 *A, const CHAR16 *B);
// Copies at most DestChars - 1 characters and terminates; returns Dest.
CHAR16 *CopyWideStringN(CHAR16 *Dest, UINTN DestChars, const CHAR16 *Source);

UINTN AsciiStringLength(const CHAR8 *String);
UINTN AsciiStringLengthBounded(const CHAR8 *String, UINTN MaxChars);
INTN CompareAsciiString(const CHAR8 *A, const CHAR8 *B);
// The lower-case form of an ASCII letter; any other character as it is.
static inline CHAR8 LowerAscii(CHAR8 C) {
  return (C >= 'A' && C <= 'Z') ? (CHAR8)(C - 'A' + 'a') : C;
}

// Converts into a caller buffer of DestChars characters (always terminated when
// DestChars > 0). Wide to ASCII keeps the low byte of each character.
VOID AsciiToWideN(CHAR16 *Dest, UINTN DestChars, const CHAR8 *Source);
VOID WideToAsciiN(CHAR8 *Dest, UINTN DestChars, const CHAR16 *Source);

// --- Decimal numbers -----------------------------------------------------------------------
// The longest text the decimal parsers accept, in characters.
#define DECIMAL_TEXT_MAX_CHARS 1000000u

// Reads an unsigned decimal number: blanks and tabs are skipped, then leading zeros, then
// the digits up to the first non-digit. *EndPointer (when given) gets the first character
// after the digits, or Text itself when no digit was read. EFI_INVALID_PARAMETER for a null
// Text or Value, or a text of more than DECIMAL_TEXT_MAX_CHARS characters (nothing is
// stored then). A number above 64 bits stores all bits set and returns EFI_UNSUPPORTED,
// with *EndPointer after all its digits.
EFI_STATUS ParseAsciiDecimal(const CHAR8 *Text, const CHAR8 **EndPointer, UINT64 *Value);
EFI_STATUS ParseWideDecimal(const CHAR16 *Text, const CHAR16 **EndPointer, UINT64 *Value);

// --- ASCII strings -------------------------------------------------------------------------
// The first occurrence of Pattern in Text, or null; Text itself for an empty pattern, null
// when either is null.
CHAR8 *FindAsciiSubstring(const CHAR8 *Text, const CHAR8 *Pattern);
// Appends Source to the string in Destination, a buffer of DestinationSize bytes: as much
// of it as fits, and always terminated. A destination with no terminator within its size
// is left untouched. Returns Destination.
CHAR8 *AppendAsciiString(CHAR8 *Destination, UINTN DestinationSize, const CHAR8 *Source);
// Copies at most Count bytes of Source and zero-fills the rest of the Count bytes; there is
// no terminator when Source has Count or more characters. Null Source copies nothing.
// Returns Destination.
CHAR8 *CopyAsciiStringN(CHAR8 *Destination, const CHAR8 *Source, UINTN Count);
// Compares at most Count characters, stopping at a terminator: 0 when they are equal, else
// the difference of the first differing bytes taken as unsigned values. Null is empty.
INTN CompareAsciiStringN(const CHAR8 *A, const CHAR8 *B, UINTN Count);
