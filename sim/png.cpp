// PNG output through libpng.
#include "sim/png.h"

#include <png.h>

#include <cstdio>

namespace sim {

// Writes 32-bit pixels as an 8-bit RGB PNG, one converted row at a time, dropping the top byte of
// each pixel. Failures it detects return false with a message in error.
bool WritePng(const std::string &path, uint32_t width, uint32_t height,
              const std::vector<uint32_t> &pixels, std::string *error) {
  if (width == 0 || height == 0 || pixels.size() < (size_t)width * height) {
    *error = "empty frame buffer";
    return false;
  }
  FILE *f = fopen(path.c_str(), "wb");
  if (!f) {
    *error = "cannot write " + path;
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  // libpng reports errors by jumping back to this setjmp, so a failure in any later png call lands
  // in this cleanup. The destroy call also accepts the null pointers of a failed creation.
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    fclose(f);
    *error = "PNG encoding failed";
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(width * 3);
  for (uint32_t y = 0; y < height; y++) {
    for (uint32_t x = 0; x < width; x++) {
      // Rows follow each other without padding. A value of 0x00102030 gives red 16, green 32 and
      // blue 48.
      uint32_t p = pixels[(size_t)y * width + x];
      row[x * 3 + 0] = (uint8_t)(p >> 16);  // red
      row[x * 3 + 1] = (uint8_t)(p >> 8);   // green
      row[x * 3 + 2] = (uint8_t)p;          // blue
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  fclose(f);
  return true;
}

}  // namespace sim
