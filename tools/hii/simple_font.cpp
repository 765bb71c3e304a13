// Glyph bitmaps and simplified font packages (see simple_font.h).
#include "tools/hii/simple_font.h"

#include <algorithm>
#include <set>
#include <stdexcept>

namespace fwtools {

// Keeps glyph bitmaps as 16-bit rows and packs them into a simplified font package. Pixel and Set
// share one layout, column x at bit 15 - x, and treat positions outside the cell as off or ignore
// them. SimpleFontPackage drops repeated codes, sorts the rest by code and writes fixed-size
// records.
bool GlyphBitmap::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width() || y >= EFI_GLYPH_HEIGHT) return false;
  return (rows[y] >> (15 - x)) & 1;
}

void GlyphBitmap::Set(int x, int y) {
  if (x < 0 || y < 0 || x >= width() || y >= EFI_GLYPH_HEIGHT) return;
  rows[y] |= uint16_t(1u << (15 - x));
}

GlyphBitmap GlyphFromPicture(char16_t code, const std::vector<std::string> &picture) {
  GlyphBitmap g;
  g.code = code;
  // The width must be settled before any pixel is set, since Set drops columns beyond it.
  for (const std::string &row : picture) g.wide |= row.size() > 8;
  for (size_t y = 0; y < picture.size() && y < EFI_GLYPH_HEIGHT; y++) {
    for (size_t x = 0; x < picture[y].size(); x++) {
      if (picture[y][x] == '#' || picture[y][x] == 'X') g.Set(int(x), int(y));
    }
  }
  return g;
}

Bytes SimpleFontPackage(const std::vector<GlyphBitmap> &glyphs) {
  std::vector<const GlyphBitmap *> narrow, wide;
  std::set<char16_t> seen;
  for (const GlyphBitmap &g : glyphs) {
    // One set serves both widths, so a code given narrow and then wide stays narrow.
    if (!seen.insert(g.code).second) continue;
    (g.wide ? wide : narrow).push_back(&g);
  }
  auto by_code = [](const GlyphBitmap *a, const GlyphBitmap *b) { return a->code < b->code; };
  std::sort(narrow.begin(), narrow.end(), by_code);
  std::sort(wide.begin(), wide.end(), by_code);
  if (narrow.size() > 0xFFFF || wide.size() > 0xFFFF)
    throw std::length_error("a simplified font package holds at most 65535 glyphs of a kind");
  Bytes body;
  PutU16(&body, uint16_t(narrow.size()));
  PutU16(&body, uint16_t(wide.size()));
  for (const GlyphBitmap *g : narrow) {
    PutU16(&body, g->code);
    body.push_back(g->attributes & ~EFI_GLYPH_WIDE);
    for (int y = 0; y < EFI_GLYPH_HEIGHT; y++) body.push_back(uint8_t(g->rows[y] >> 8));
  }
  for (const GlyphBitmap *g : wide) {
    PutU16(&body, g->code);
    body.push_back(g->attributes | EFI_GLYPH_WIDE);
    // The 19 left-half bytes come before the right-half ones: row 0xF00F gives F0 here and 0F in
    // the next loop.
    for (int y = 0; y < EFI_GLYPH_HEIGHT; y++) body.push_back(uint8_t(g->rows[y] >> 8));
    for (int y = 0; y < EFI_GLYPH_HEIGHT; y++) body.push_back(uint8_t(g->rows[y]));
    body.insert(body.end(), 3, 0);  // Pad
  }
  return HiiPackage(EFI_HII_PACKAGE_SIMPLE_FONTS, body);
}

}  // namespace fwtools
