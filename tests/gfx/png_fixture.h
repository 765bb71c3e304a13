// PNG fixtures written with libpng into memory.
#pragma once

#include <png.h>

#include <cstdint>
#include <vector>

namespace fixtures {

// Builds a PNG in memory from raw rows: the spec fills the header, libpng encodes the rows, and a
// write callback appends each piece of output to the byte vector that is returned. Any libpng
// error yields an empty vector.
struct PngSpec {
  int width = 1;
  int height = 1;
  int colorType = PNG_COLOR_TYPE_RGBA;
  int bitDepth = 8;
  bool interlaced = false;
};

inline void AppendBytes(png_structp png, png_bytep data, size_t length) {
  // The pointer is the one given to png_set_write_fn, MakePng's local vector.
  auto *out = (std::vector<uint8_t> *)png_get_io_ptr(png);
  out->insert(out->end(), data, data + length);
}

// rows: the raw rows in the colour type's layout. palette and trns for palette images.
inline std::vector<uint8_t> MakePng(const PngSpec &spec,
                                    const std::vector<std::vector<uint8_t>> &rows,
                                    const std::vector<png_color> &palette = {},
                                    const std::vector<uint8_t> &trns = {}) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // With no error handler set, libpng reports errors by jumping back here, where both structs are
  // freed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, AppendBytes, nullptr);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bitDepth, spec.colorType,
               spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!palette.empty()) png_set_PLTE(png, info, palette.data(), (int)palette.size());
  if (!trns.empty()) png_set_tRNS(png, info, trns.data(), (int)trns.size(), nullptr);
  // The palette and transparency must be set by now, as this call writes them out.
  png_write_info(png, info);
  std::vector<png_bytep> pointers;
  for (const auto &row : rows) pointers.push_back((png_bytep)row.data());
  // libpng reads spec.height row pointers, so rows needs at least that many full rows. It also
  // makes the interlace passes itself.
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

}  // namespace fixtures
