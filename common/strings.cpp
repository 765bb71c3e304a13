// String primitives.
#include "common/strings.h"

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
  return (INTN)*A - (INTN)*B;
}

CHAR16 *CopyWideStringN(CHAR16 *Dest, UINTN DestChars, const CHAR16 *Source) {
  if (!Dest || DestChars == 0) return Dest;
  UINTN i = 0;
  if (Source) {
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
    for (; i + 1 < DestChars && Source[i]; i++) Dest[i] = (CHAR16)(UINT8)Source[i];
  }
  Dest[i] = 0;
}

VOID WideToAsciiN(CHAR8 *Dest, UINTN DestChars, const CHAR16 *Source) {
  if (!Dest || DestChars == 0) return;
  UINTN i = 0;
  if (Source) {
    for (; i + 1 < DestChars && Source[i]; i++) Dest[i] = (CHAR8)(Source[i] & 0xFF);
  }
  Dest[i] = 0;
}
