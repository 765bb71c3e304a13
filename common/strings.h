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

// Converts into a caller buffer of DestChars characters (always terminated when
// DestChars > 0). Wide to ASCII keeps the low byte of each character.
VOID AsciiToWideN(CHAR16 *Dest, UINTN DestChars, const CHAR8 *Source);
VOID WideToAsciiN(CHAR8 *Dest, UINTN DestChars, const CHAR16 *Source);
