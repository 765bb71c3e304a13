// The system font of the simulated machine, rendered at build time (fw-fontbuild): 8 x 19
// glyphs for Latin, Greek, Cyrillic and symbols from a monospace TrueType font, 16 x 19
// glyphs for CJK ideographs, kana, Hangul and fullwidth forms from a TrueType CJK
// collection, and box drawing and block elements drawn here so that they join across
// cells. The character ranges are those the setup program's nine languages (en-US,
// fr-FR, zh-cht, chs, ja-JP, de-DE, es-ES, ru-RU, ko-KR) and its text screens need; the
// CJK ranges are taken whole (every ideograph of the Unified and Extension A blocks the
// font has), which keeps the package near 2 MiB.
#pragma once

#include <string>
#include <vector>

#include "tools/hii/simple_font.h"

namespace fwtools {

struct SystemFontOptions {
  std::string latin_font = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
  int latin_face = 0;
  int latin_pixels = 13;  // pixel size: an 8-pixel advance for DejaVu Sans Mono
  std::string cjk_font = "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc";
  int cjk_face = 2;  // "Sharp": the face with a 16-pixel bitmap strike
  int cjk_pixels = 16;
};

struct CodeRange {
  char16_t first, last;
  bool wide;
  const char *what;
};
const std::vector<CodeRange> &SystemFontRanges();

struct SystemFontReport {
  size_t narrow = 0, wide = 0, drawn = 0;  // drawn: box drawing and block elements
  size_t missing = 0;                      // codes of the ranges that no font has
};

// Renders every glyph of SystemFontRanges(); false with a message when a font cannot be
// opened.
bool BuildSystemFont(const SystemFontOptions &options, std::vector<GlyphBitmap> *glyphs,
                     SystemFontReport *report, std::string *error);

// Box drawing (U+2500-U+257F) and block elements (U+2580-U+259F) drawn to fill and join
// at the cell edges; false for other codes.
bool DrawBoxGlyph(char16_t code, GlyphBitmap *glyph);

}  // namespace fwtools
