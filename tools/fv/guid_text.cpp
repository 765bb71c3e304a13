// GUID text form: Data1-Data2-Data3-Data4[0..1]-Data4[2..7], each field in hex; the
// first three fields are little-endian numbers, the last eight bytes are in order.
#include "tools/fv/guid_text.h"

#include <cstdio>

namespace fwtools {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hex digits at text[pos]; false on a non-hex character.
bool ReadHex(const std::string &text, size_t pos, size_t digits, uint64_t *value) {
  uint64_t v = 0;
  for (size_t i = 0; i < digits; i++) {
    int d = HexValue(text[pos + i]);
    if (d < 0) return false;
    v = (v << 4) | (uint64_t)d;
  }
  *value = v;
  return true;
}

}  // namespace

bool ParseGuidText(const std::string &input, EFI_GUID *guid) {
  std::string text = input;
  if (text.size() == 38 && text.front() == '{' && text.back() == '}') text = text.substr(1, 36);
  if (text.size() != 36) return false;
  if (text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-') return false;
  uint64_t d1, d2, d3, d4a, d4b;
  if (!ReadHex(text, 0, 8, &d1) || !ReadHex(text, 9, 4, &d2) || !ReadHex(text, 14, 4, &d3) ||
      !ReadHex(text, 19, 4, &d4a) || !ReadHex(text, 24, 12, &d4b))
    return false;
  guid->Data1 = (uint32_t)d1;
  guid->Data2 = (uint16_t)d2;
  guid->Data3 = (uint16_t)d3;
  guid->Data4[0] = (uint8_t)(d4a >> 8);
  guid->Data4[1] = (uint8_t)d4a;
  for (int i = 0; i < 6; i++) guid->Data4[2 + i] = (uint8_t)(d4b >> (8 * (5 - i)));
  return true;
}

std::string GuidText(const EFI_GUID &g) {
  char text[40];
  snprintf(text, sizeof(text), "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", g.Data1, g.Data2,
           g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
           g.Data4[6], g.Data4[7]);
  return text;
}

}  // namespace fwtools
