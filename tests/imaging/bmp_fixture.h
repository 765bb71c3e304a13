// A small BMP writer for test fixtures: every depth the decoders read, bottom-up or
// top-down rows, colour tables, and row padding filled with a marker byte so that a reader
// that takes padding for pixels is caught.
#pragma once

#include <cstdint>
#include <vector>

namespace fixtures {

struct BmpSpec {
  int width = 1;
  int height = 1;
  int bitsPerPixel = 24;
  bool topDown = false;      // negative height
  uint32_t headerSize = 40;  // info header size (40, or 108/124 for later headers)
  uint32_t colorsUsed = 0;   // 0: the full table of 2^bpp entries
  uint8_t padding = 0xAA;    // fill of the row padding
  uint32_t compression = 0;
  uint32_t extraGap = 0;  // bytes between the colour table and the pixel data
};

inline void Put16(std::vector<uint8_t> &out, size_t at, uint32_t v) {
  out[at] = (uint8_t)v;
  out[at + 1] = (uint8_t)(v >> 8);
}
inline void Put32(std::vector<uint8_t> &out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) out[at + i] = (uint8_t)(v >> (8 * i));
}

// pixels: row by row from the top, 0x00RRGGBB for 16 bits and more, colour indices for
// indexed depths (palette entries 0x00RRGGBB). For 32 bits the fourth byte written is
// 0x5A (a value the decoders must not take for alpha).
inline std::vector<uint8_t> MakeBmp(const BmpSpec &spec, const std::vector<uint32_t> &pixels,
                                    const std::vector<uint32_t> &palette = {}) {
  int bpp = spec.bitsPerPixel;
  uint32_t entries = bpp <= 8 ? (spec.colorsUsed ? spec.colorsUsed : (1u << bpp)) : 0;
  size_t rowBytes = ((size_t)spec.width * bpp + 31) / 32 * 4;
  size_t tableAt = 14 + spec.headerSize;
  size_t dataAt = tableAt + 4 * entries + spec.extraGap;
  std::vector<uint8_t> out(dataAt + rowBytes * spec.height, 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, (uint32_t)out.size());
  Put32(out, 10, (uint32_t)dataAt);
  Put32(out, 14, spec.headerSize);
  Put32(out, 18, (uint32_t)spec.width);
  Put32(out, 22, (uint32_t)(spec.topDown ? -spec.height : spec.height));
  Put16(out, 26, 1);
  Put16(out, 28, (uint32_t)bpp);
  Put32(out, 30, spec.compression);
  Put32(out, 34, (uint32_t)(rowBytes * spec.height));
  Put32(out, 46, spec.colorsUsed);
  for (uint32_t i = 0; i < entries; i++)
    Put32(out, tableAt + 4 * i, i < palette.size() ? palette[i] : 0);
  for (int row = 0; row < spec.height; row++) {
    int stored = spec.topDown ? row : spec.height - 1 - row;
    uint8_t *dst = out.data() + dataAt + rowBytes * stored;
    for (size_t i = 0; i < rowBytes; i++) dst[i] = spec.padding;
    if (bpp <= 8) {
      for (size_t i = 0; i < ((size_t)spec.width * bpp + 7) / 8; i++) dst[i] = 0;
    }
    for (int x = 0; x < spec.width; x++) {
      uint32_t v = pixels[(size_t)row * spec.width + x];
      switch (bpp) {
        case 1:
        case 4:
        case 8: {
          size_t bit = (size_t)x * bpp;
          dst[bit / 8] |= (uint8_t)(v << (8 - bpp - bit % 8));
          break;
        }
        case 16:
          Put16(out, (dst - out.data()) + 2 * x,
                ((v >> 19) & 0x1F) << 10 | ((v >> 11) & 0x1F) << 5 | ((v >> 3) & 0x1F));
          break;
        case 24:
          dst[3 * x] = (uint8_t)v;
          dst[3 * x + 1] = (uint8_t)(v >> 8);
          dst[3 * x + 2] = (uint8_t)(v >> 16);
          break;
        case 32:
          dst[4 * x] = (uint8_t)v;
          dst[4 * x + 1] = (uint8_t)(v >> 8);
          dst[4 * x + 2] = (uint8_t)(v >> 16);
          dst[4 * x + 3] = 0x5A;
          break;
      }
    }
    // Bits after the last pixel of an indexed row are set, to be ignored.
    if (bpp < 8 && (spec.width * bpp) % 8 != 0) {
      size_t last = (size_t)spec.width * bpp / 8;
      dst[last] |= (uint8_t)(0xFF >> ((spec.width * bpp) % 8));
    }
  }
  return out;
}

// A test pattern: distinct colours across the image.
inline uint32_t PatternColor(int x, int y) {
  return (uint32_t)((x * 37 + y * 11) & 0xFF) << 16 | (uint32_t)((x * 5 + y * 53) & 0xFF) << 8 |
         (uint32_t)((x * 91 + y * 7 + 13) & 0xFF);
}

}  // namespace fixtures
