// The board's quiet-boot logo, drawn at build time: an emblem (a slanted "Z" between two
// fading rules, in the board's red-to-amber gradient) over the board name, light grey on
// black, written as a 24-bit bottom-up BMP. The name is rendered from a TrueType font
// with FreeType; everything else is plain anti-aliased pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace x120m {

struct BootLogoOptions {
  int width = 640;
  int height = 240;
  std::string text = "ZEP X120M-NOVA SERIES";
  std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
  int text_pixels = 30;  // the font's pixel size
};

// Pixels top-down, three bytes each: red, green, blue.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

// Draws the logo; false with a message when the font cannot be loaded or the text does
// not fit the picture.
bool DrawBootLogo(const BootLogoOptions &options, RgbPicture *picture, std::string *error);

// The picture as an uncompressed 24-bit BMP: 14-byte file header, 40-byte information
// header, bottom row first, rows padded to 4 bytes.
std::vector<uint8_t> EncodeBmp24(const RgbPicture &picture);

}  // namespace x120m
