// Glyph bitmaps and the HII simplified font package they are stored in (UEFI 2.x section
// 33.3.2): 8 x 19 narrow glyphs and 16 x 19 wide glyphs, one bit per pixel.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/hii/package_writer.h"

namespace fwtools {

struct GlyphBitmap {
  char16_t code = 0;
  bool wide = false;
  uint8_t attributes = 0;                // EFI_GLYPH_NON_SPACING (EFI_GLYPH_WIDE follows `wide`)
  uint16_t rows[EFI_GLYPH_HEIGHT] = {};  // bit 15 is the leftmost pixel; narrow uses bits 15-8

  int width() const { return wide ? 16 : 8; }
  bool Pixel(int x, int y) const;
  void Set(int x, int y);  // outside the cell: nothing
};

// A glyph from a picture: one string per row (at most 19), '#' or 'X' an on pixel; a row
// longer than 8 makes the glyph wide.
GlyphBitmap GlyphFromPicture(char16_t code, const std::vector<std::string> &rows);

// The simplified font package of `glyphs`: narrow records, then wide ones, each in code
// order; a code given twice keeps its first glyph. Throws std::length_error past 65535
// glyphs of a kind or 16 MiB.
Bytes SimpleFontPackage(const std::vector<GlyphBitmap> &glyphs);

}  // namespace fwtools
