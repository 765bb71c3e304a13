// UEFI-style formatted output into UCS-2 and ASCII buffers.
//
// Conversions: %s UCS-2 string, %a ASCII string, %g pointer to EFI_GUID, %r EFI_STATUS
// name, %c UCS-2 character, %d %i signed, %u unsigned, %x %X hexadecimal, %p pointer, %%.
// Flags: '-' left-justify, '0' zero padding, ',' thousands separators, '+' and ' ' sign,
// 'L' or 'l' (64-bit argument; without it the argument is 32 bits), "ll" the same, '*' width
// or precision taken from the arguments, ".N" precision (maximum characters of a string).
// Output is always bounded by the buffer size (in bytes) and always terminated when the
// buffer holds at least one character.
//
// Details every caller may rely on:
// - %x prints lower-case digits, %X upper-case; %d %i %u %x %X read a 32-bit argument
//   unless 'l', 'L' or "ll" is given, then a 64-bit one. %r always reads an EFI_STATUS.
// - '*' reads an int-sized argument (a negative width left-justifies; a negative
//   precision counts as none). Widths and precisions saturate at 0x7FFFFFFF.
// - A precision on a number is its minimum digit count (zeros are added); ',' groups the
//   digits of decimal conversions only; '0' is ignored with '-' or with a precision.
// - %g prints XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX in upper-case hexadecimal; a null
//   pointer prints "<null guid>". %s and %a with a null pointer print "<null string>".
// - %r prints the status name; a code without one prints as "Unknown status 0x" followed
//   by its value in upper-case hexadecimal without leading zeros
//   ("Unknown status 0x800000000000001D").
// - %p prints the pointer as 16 upper-case hexadecimal digits.
// - %c reads a UCS-2 character (passed as int). Into an ASCII buffer, a character above
//   0xFF (from %c or %s) is stored as '?'.
// - An unknown conversion, or a format ending inside a directive, is printed as written
//   and takes no argument.
// - The count returned is the characters stored, terminator excluded: a truncated output
//   returns the truncated count. A buffer of N bytes holds N / sizeof(char) characters.
// - The V forms leave the caller's va_list as it was (they work on a copy), so one list
//   may be passed to a Measure and then to a Format function.
#pragma once

#include <stdarg.h>

#include "uefi/uefi.h"

// Writes into Buffer (BufferSize bytes) and returns the number of characters written,
// terminator excluded.
UINTN FormatWideString(CHAR16 *Buffer, UINTN BufferSize, const CHAR16 *Format, ...);
UINTN FormatWideStringV(CHAR16 *Buffer, UINTN BufferSize, const CHAR16 *Format, va_list Args);

// ASCII format into a UCS-2 buffer.
UINTN FormatWideStringFromAscii(CHAR16 *Buffer, UINTN BufferSize, const CHAR8 *Format, ...);
UINTN FormatWideStringFromAsciiV(CHAR16 *Buffer, UINTN BufferSize, const CHAR8 *Format,
                                 va_list Args);

// ASCII format into an ASCII buffer.
UINTN FormatAsciiString(CHAR8 *Buffer, UINTN BufferSize, const CHAR8 *Format, ...);
UINTN FormatAsciiStringV(CHAR8 *Buffer, UINTN BufferSize, const CHAR8 *Format, va_list Args);

// The number of characters the format would produce (terminator excluded).
UINTN MeasureWideFormatV(const CHAR16 *Format, va_list Args);
UINTN MeasureAsciiFormatV(const CHAR8 *Format, va_list Args);

// The print that callers size by measuring first (MeasureWideFormatV + 1 characters). It
// takes the buffer's size like every other form and never writes past it: a caller whose
// measure and buffer disagree gets a cut text, not an overrun.
UINTN FormatWideStringUnbounded(CHAR16 *Buffer, UINTN BufferSize, const CHAR16 *Format, ...);
UINTN FormatWideStringUnboundedV(CHAR16 *Buffer, UINTN BufferSize, const CHAR16 *Format,
                                 va_list Args);

// True when a format that came from outside (a firmware file, a driver's string) asks for
// nothing but at most MaxNumbers integer conversions (d, i, u, x, X with flags, width,
// precision and the 64-bit mark l), so that printing it with that many numbers cannot make
// the formatter read a string, a pointer or a missing argument. "%%" is text; '*' and
// every other conversion refuse the format. *Wide (may be null) tells whether a
// conversion reads a 64-bit number.
BOOLEAN FormatAsksOnlyForNumbers(const CHAR16 *Format, UINTN MaxNumbers, BOOLEAN *Wide);
