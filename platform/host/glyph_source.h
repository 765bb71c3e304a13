// Where the graphics console gets its glyphs: 8 x 19 narrow and 16 x 19 wide cells, one
// bit per pixel, leftmost pixel in bit 7 of each row's byte. The platform's source is the
// system font in the HII database (the simplified font packages, through the HII
// services' glyph index); tests give the console a source of their own.
#pragma once

#include <cstdint>
#include <memory>

namespace host {

class Machine;

inline constexpr int kGlyphWidth = 8;
inline constexpr int kGlyphHeight = 19;

struct GlyphCell {
  bool wide = false;
  uint8_t left[kGlyphHeight] = {};   // the glyph's first 8 columns
  uint8_t right[kGlyphHeight] = {};  // wide glyphs: the second 8 columns
};

class GlyphSource {
 public:
  virtual ~GlyphSource() = default;
  // The glyph of `c`; false when the font has none.
  virtual bool Find(char16_t c, GlyphCell *out) = 0;
};

// The machine's system font from its HII services; while the machine has no HII services
// (or their font has no glyph for a character) Find answers false.
std::unique_ptr<GlyphSource> MakeHiiGlyphSource(Machine &machine);

}  // namespace host
