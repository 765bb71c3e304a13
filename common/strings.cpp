// String primitives.
#include "common/strings.h"

// Measures, compares, copies, converts, searches and parses null-terminated CHAR16 and CHAR8
// strings. A null string has length 0 and compares like an empty one, while the parsers refuse it.
// Destination capacities include the terminator, except the count of CopyAsciiStringN. Both
// decimal entry points share one template, so they behave alike.
UINTN WideStringLength(const CHAR16 *String) {
  if (!String) return 0;
  UINTN n = 0;
  while (String[n]) n++;
  return n;
}

UINTN WideStringSize(const CHAR16 *String) { return (WideStringLength(String) + 1) * sizeof(CHAR16); }

UINTN WideStringLengthBounded(const CHAR16 *String, UINTN MaxChars) {
  if (!String) return 0;
  UINTN n = 0;
  while (n < MaxChars && String[n]) n++;
  return n;
}

INTN CompareWideString(const CHAR16 *A, const CHAR16 *B) {
  static const CHAR16 kEmpty[1] = {0};
  if (!A) A = kEmpty;
  if (!B) B = kEmpty;
  while (*A && *A == *B) {
    A++;
    B++;
  }
  // A proper prefix sorts first because its terminator takes part: "ab" against "abc" gives 0 -
  // 99.
  return (INTN)*A - (INTN)*B;
}

CHAR16 *CopyWideStringN(CHAR16 *Dest, UINTN DestChars, const CHAR16 *Source) {
  if (!Dest || DestChars == 0) return Dest;
  UINTN i = 0;
  if (Source) {
    // The i + 1 keeps one slot for the terminator: with DestChars 4, "abcdef" is stored as "abc"
    // and a 0.
    for (; i + 1 < DestChars && Source[i]; i++) Dest[i] = Source[i];
  }
  Dest[i] = 0;
  return Dest;
}

UINTN AsciiStringLength(const CHAR8 *String) {
  if (!String) return 0;
  UINTN n = 0;
  while (String[n]) n++;
  return n;
}

UINTN AsciiStringLengthBounded(const CHAR8 *String, UINTN MaxChars) {
  if (!String) return 0;
  UINTN n = 0;
  while (n < MaxChars && String[n]) n++;
  return n;
}

INTN CompareAsciiString(const CHAR8 *A, const CHAR8 *B) {
  static const CHAR8 kEmpty[1] = {0};
  if (!A) A = kEmpty;
  if (!B) B = kEmpty;
  while (*A && *A == *B) {
    A++;
    B++;
  }
  return (INTN)(UINT8)*A - (INTN)(UINT8)*B;
}

VOID AsciiToWideN(CHAR16 *Dest, UINTN DestChars, const CHAR8 *Source) {
  if (!Dest || DestChars == 0) return;
  UINTN i = 0;
  if (Source) {
    // Going through UINT8 prevents sign extension where CHAR8 is signed: 0xE9 becomes 0x00E9, not
    // 0xFFE9.
    for (; i + 1 < DestChars && Source[i]; i++) Dest[i] = (CHAR16)(UINT8)Source[i];
  }
  Dest[i] = 0;
}

VOID WideToAsciiN(CHAR8 *Dest, UINTN DestChars, const CHAR16 *Source) {
  if (!Dest || DestChars == 0) return;
  UINTN i = 0;
  if (Source) {
    // Only the low byte survives, so 0x0141 becomes 0x41; no '?' is substituted as the formatter
    // does.
    for (; i + 1 < DestChars && Source[i]; i++) Dest[i] = (CHAR8)(Source[i] & 0xFF);
  }
  Dest[i] = 0;
}

namespace {

// The decimal parser for both character widths.
template <typename CHAR>
EFI_STATUS ParseDecimal(const CHAR *Text, const CHAR **EndPointer, UINT64 *Value) {
  if (!Text || !Value) return EFI_INVALID_PARAMETER;
  // The scan stops one past the limit, so an overlong text is refused without searching for its
  // end.
  UINTN length = 0;
  while (length <= DECIMAL_TEXT_MAX_CHARS && Text[length]) length++;
  if (length > DECIMAL_TEXT_MAX_CHARS) return EFI_INVALID_PARAMETER;

  const CHAR *p = Text;
  while (*p == (CHAR)' ' || *p == (CHAR)'\t') p++;
  bool digits = false;
  // Leading zeros count as digits, so "0" alone is a number.
  while (*p == (CHAR)'0') {
    p++;
    digits = true;
  }
  UINT64 value = 0;
  bool overflow = false;
  for (; *p >= (CHAR)'0' && *p <= (CHAR)'9'; p++) {
    digits = true;
    UINT64 digit = (UINT64)(*p - (CHAR)'0');
    // Digits after an overflow are still consumed, so the end pointer lands behind the whole
    // number.
    if (overflow) continue;
    // Tested before multiplying, which could wrap. At value 1844674407370955161 a digit 5 still
    // fits and gives MAX_UINT64; a digit 6 lowers the limit by one and overflows.
    if (value > (MAX_UINT64 - digit) / 10) {
      overflow = true;
      value = MAX_UINT64;
      continue;
    }
    value = value * 10 + digit;
  }
  // Without digits the end pointer returns to the start, before any skipped blanks. The status is
  // still success with value 0, so only this pointer tells "abc" from "0".
  if (EndPointer) *EndPointer = digits ? p : Text;
  *Value = value;
  return overflow ? EFI_UNSUPPORTED : EFI_SUCCESS;
}

}  // namespace

EFI_STATUS ParseAsciiDecimal(const CHAR8 *Text, const CHAR8 **EndPointer, UINT64 *Value) {
  return ParseDecimal(Text, EndPointer, Value);
}

EFI_STATUS ParseWideDecimal(const CHAR16 *Text, const CHAR16 **EndPointer, UINT64 *Value) {
  return ParseDecimal(Text, EndPointer, Value);
}

CHAR8 *FindAsciiSubstring(const CHAR8 *Text, const CHAR8 *Pattern) {
  if (!Text || !Pattern) return nullptr;
  if (!*Pattern) return (CHAR8 *)Text;
  for (const CHAR8 *start = Text; *start; start++) {
    // Running off the end of Text stops the match, since its terminator differs from any remaining
    // pattern character.
    UINTN i = 0;
    while (Pattern[i] && start[i] == Pattern[i]) i++;
    if (!Pattern[i]) return (CHAR8 *)start;
  }
  return nullptr;
}

CHAR8 *AppendAsciiString(CHAR8 *Destination, UINTN DestinationSize, const CHAR8 *Source) {
  if (!Destination || !Source) return Destination;
  UINTN used = AsciiStringLengthBounded(Destination, DestinationSize);
  if (used >= DestinationSize) return Destination;  // not a string within its buffer
  UINTN i = 0;
  for (; used + 1 < DestinationSize && Source[i]; i++) Destination[used++] = Source[i];
  Destination[used] = 0;
  return Destination;
}

CHAR8 *CopyAsciiStringN(CHAR8 *Destination, const CHAR8 *Source, UINTN Count) {
  if (!Destination) return Destination;
  UINTN i = 0;
  if (Source) {
    for (; i < Count && Source[i]; i++) Destination[i] = Source[i];
  }
  // The rest is zero-filled, but a source of Count or more characters leaves no terminator.
  for (; i < Count; i++) Destination[i] = 0;
  return Destination;
}

INTN CompareAsciiStringN(const CHAR8 *A, const CHAR8 *B, UINTN Count) {
  static const CHAR8 kEmpty[1] = {0};
  if (!A) A = kEmpty;
  if (!B) B = kEmpty;
  for (UINTN i = 0; i < Count; i++) {
    if (A[i] != B[i]) return (INTN)(UINT8)A[i] - (INTN)(UINT8)B[i];
    // Both strings ended together here; reading on would pass their terminators.
    if (!A[i]) break;
  }
  return 0;
}
