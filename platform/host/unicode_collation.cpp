// EFI_UNICODE_COLLATION_PROTOCOL and EFI_UNICODE_COLLATION2_PROTOCOL of the simulated
// machine (UEFI 2.x section 19.1), used by the forms engine (StrLwr, StrUpr, MetaiMatch)
// and by file-system code. Case folding covers ASCII, Latin-1, Latin Extended-A, Greek,
// Cyrillic and the fullwidth Latin letters: the scripts of the setup program's nine
// languages. The FAT conversions use ASCII as the OEM character set.
#include "platform/host/unicode_collation.h"

namespace host {

namespace {

// Simple one-to-one case pairs; characters without a pair map to themselves.
char16_t ToUpper(char16_t c) {
  if (c >= u'a' && c <= u'z') return char16_t(c - 0x20);
  if (c < 0x80) return c;
  if ((c >= 0xE0 && c <= 0xFE && c != 0xF7)) return char16_t(c - 0x20);
  if (c == 0xFF) return 0x178;
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return char16_t(c & ~1u);
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? c : char16_t(c - 1);
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return char16_t(c - 0x20);
  if (c == 0x3C2) return 0x3A3;
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return char16_t(c - 0x25);
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return char16_t(c - 0x3F);
  if (c >= 0x430 && c <= 0x44F) return char16_t(c - 0x20);
  if (c >= 0x450 && c <= 0x45F) return char16_t(c - 0x50);
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x4FF))
    return char16_t(c & ~1u);
  if (c >= 0x4C1 && c <= 0x4CE) return (c & 1) ? c : char16_t(c - 1);
  if (c == 0x4CF) return 0x4C0;
  if (c >= 0xFF41 && c <= 0xFF5A) return char16_t(c - 0x20);
  return c;
}

char16_t ToLower(char16_t c) {
  if (c >= u'A' && c <= u'Z') return char16_t(c + 0x20);
  if (c < 0x80) return c;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 0x20);
  if (c == 0x178) return 0xFF;
  if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177))
    return char16_t(c | 1u);
  if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E)) return (c & 1) ? char16_t(c + 1) : c;
  if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2) return char16_t(c + 0x20);
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return char16_t(c + 0x25);
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return char16_t(c + 0x3F);
  if (c >= 0x410 && c <= 0x42F) return char16_t(c + 0x20);
  if (c >= 0x400 && c <= 0x40F) return char16_t(c + 0x50);
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x4FF))
    return char16_t(c | 1u);
  if (c >= 0x4C1 && c <= 0x4CE) return (c & 1) ? char16_t(c + 1) : c;
  if (c == 0x4C0) return 0x4CF;
  if (c >= 0xFF21 && c <= 0xFF3A) return char16_t(c + 0x20);
  return c;
}

// Matches one pattern element at `p` against `c`; `*used` is the element's length.
// A '[' without its ']' matches nothing.
bool MatchOne(const CHAR16 *p, char16_t c, size_t *used) {
  char16_t uc = ToUpper(c);
  if (p[0] == u'?') {
    *used = 1;
    return true;
  }
  if (p[0] != u'[') {
    *used = 1;
    return p[0] != 0 && ToUpper(p[0]) == uc;
  }
  size_t i = 1;
  bool hit = false;
  while (p[i] != 0 && p[i] != u']') {
    char16_t lo = ToUpper(p[i]);
    if (p[i + 1] == u'-' && p[i + 2] != 0 && p[i + 2] != u']') {
      char16_t hi = ToUpper(p[i + 2]);
      hit |= uc >= lo && uc <= hi;
      i += 3;
    } else {
      hit |= uc == lo;
      i += 1;
    }
  }
  if (p[i] != u']') return false;
  *used = i + 1;
  return hit;
}

INTN EFIAPI StriColl(EFI_UNICODE_COLLATION_PROTOCOL *, CHAR16 *s1, CHAR16 *s2) {
  if (!s1 || !s2) return s1 == s2 ? 0 : (s1 ? 1 : -1);
  for (;; s1++, s2++) {
    INTN a = ToUpper(*s1), b = ToUpper(*s2);
    if (a != b || a == 0) return a - b;
  }
}

BOOLEAN EFIAPI MetaiMatch(EFI_UNICODE_COLLATION_PROTOCOL *, CHAR16 *string, CHAR16 *pattern) {
  if (!string || !pattern) return FALSE;
  const CHAR16 *s = string, *p = pattern;
  const CHAR16 *star_p = nullptr, *star_s = nullptr;
  // A '*' is retried at each later position of the string until the rest matches.
  while (*s) {
    if (*p == u'*') {
      star_p = ++p;
      star_s = s;
      continue;
    }
    size_t used = 0;
    if (*p && MatchOne(p, *s, &used)) {
      p += used;
      s++;
      continue;
    }
    if (!star_p) return FALSE;
    p = star_p;
    s = ++star_s;
  }
  while (*p == u'*') p++;
  return *p == 0;
}

VOID EFIAPI StrLwr(EFI_UNICODE_COLLATION_PROTOCOL *, CHAR16 *s) {
  for (; s && *s; s++) *s = ToLower(*s);
}

VOID EFIAPI StrUpr(EFI_UNICODE_COLLATION_PROTOCOL *, CHAR16 *s) {
  for (; s && *s; s++) *s = ToUpper(*s);
}

VOID EFIAPI FatToStr(EFI_UNICODE_COLLATION_PROTOCOL *, UINTN fat_size, CHAR8 *fat, CHAR16 *string) {
  if (!string) return;
  UINTN i = 0;
  for (; fat && i < fat_size && fat[i] != 0; i++) string[i] = char16_t(uint8_t(fat[i]));
  string[i] = 0;
}

bool IsFatCharacter(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9')) return true;
  for (const char16_t *o = u"._^$~!#%&-{}()@`'"; *o; o++) {
    if (c == *o) return true;
  }
  return false;
}

// Writes at most fat_size bytes and no terminator (callers fill fixed 8.3 fields).
BOOLEAN EFIAPI StrToFat(EFI_UNICODE_COLLATION_PROTOCOL *, CHAR16 *string, UINTN fat_size, CHAR8 *fat) {
  BOOLEAN substituted = FALSE;
  if (!string || !fat) return FALSE;
  for (; *string && fat_size; string++, fat++, fat_size--) {
    char16_t c = ToUpper(*string);
    if (c < 0x80 && IsFatCharacter(c)) {
      *fat = CHAR8(c);
    } else {
      *fat = '_';
      substituted = TRUE;
    }
  }
  return substituted;
}

char kLanguages1[] = "eng";
char kLanguages2[] = "en";

}  // namespace

void InitUnicodeCollation(EFI_UNICODE_COLLATION_PROTOCOL *protocol, bool version2) {
  protocol->StriColl = StriColl;
  protocol->MetaiMatch = MetaiMatch;
  protocol->StrLwr = StrLwr;
  protocol->StrUpr = StrUpr;
  protocol->FatToStr = FatToStr;
  protocol->StrToFat = StrToFat;
  protocol->SupportedLanguages = version2 ? kLanguages2 : kLanguages1;
}

}  // namespace host
