// The images of the board's graphical setup, drawn in code at build time: the catalogue of
// what the board's image package holds (id, set, index, size) and the drawing of each
// image as a PNG file with alpha, plus the placeholder image the toolkit shows for an
// image that does not load.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace x120m {

enum class GuiImageKind {
  ArrowPointer,     // 2560: the normal pointer
  HandPointer,      // 2561: the pointer over something that can be activated
  ExpandButton,     // 522-524: "expand all" (normal, hover, focus)
  CollapseButton,   // 525-527: "collapse all" (normal, hover, focus)
  NumberedTile,     // 2385-2444: two rows of 30 numbered tiles (indexed set 28)
  Background,       // 16384, 1792: full-screen backgrounds of the overview page
  ChartFill,        // 1838: the fill under a history chart's line (a vertical gradient)
};

struct GuiImageSpec {
  uint16_t id;
  uint16_t set;    // 0: a plain image, else the indexed set it belongs to
  uint32_t index;  // within the set
  int width;
  int height;
  GuiImageKind kind;
  int variant;     // look (0 normal, 1 hover, 2 focus), tile row or background number
};

// Every image of the package, in package order.
inline std::vector<GuiImageSpec> GuiImageCatalogue() {
  std::vector<GuiImageSpec> images;
  images.push_back({2560, 0, 0, 32, 32, GuiImageKind::ArrowPointer, 0});
  images.push_back({2561, 0, 0, 32, 32, GuiImageKind::HandPointer, 0});
  for (int look = 0; look < 3; look++) {
    images.push_back({(uint16_t)(522 + look), 0, 0, 24, 24, GuiImageKind::ExpandButton, look});
  }
  for (int look = 0; look < 3; look++) {
    images.push_back({(uint16_t)(525 + look), 0, 0, 24, 24, GuiImageKind::CollapseButton, look});
  }
  for (int row = 0; row < 2; row++) {
    for (uint32_t index = 0; index < 30; index++) {
      images.push_back({(uint16_t)((row == 0 ? 2385 : 2415) + index), 28, index, 48, 48,
                        GuiImageKind::NumberedTile, row});
    }
  }
  images.push_back({16384, 0, 0, 1024, 768, GuiImageKind::Background, 0});
  images.push_back({1792, 0, 0, 1024, 768, GuiImageKind::Background, 1});
  images.push_back({1838, 0, 0, 64, 64, GuiImageKind::ChartFill, 0});
  return images;
}

// Straight-alpha RGBA pixels, rows top to bottom.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
};

RgbaImage DrawGuiImage(const GuiImageSpec &spec);
// The placeholder: a 32 x 32 magenta and dark-grey checkerboard crossed out in white.
RgbaImage DrawPlaceholderImage();
// A PNG file (colour type 6, 8 bits, no interlace) of the image.
std::vector<uint8_t> EncodePng(const RgbaImage &image);

}  // namespace x120m
