// The board's quiet-boot logo.
#include "boards/x120m/tools/boot_logo_image.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cmath>

namespace x120m {

namespace {

// Paints a gradient emblem, fading rules and a line of text into a black RGB buffer, and encodes
// such a buffer as a BMP image in memory. DrawBootLogo checks the sizes first, then draws the
// emblem, the text below it and a thin rule under the text. All painting ends in Blend, which
// clips to the picture and mixes with what is already there, so shapes may run past the edges.
// EncodeBmp24 shares nothing with the drawing but the buffer layout, and needs width x height x 3
// bytes.
struct Point {
  double x, y;
};

// Channels run from 0 to 255 but stay fractional, so a gradient is rounded once, in Blend.
struct Rgb {
  double r, g, b;
};

// The board's colours: the emblem runs from crimson on the left to amber on the right.
constexpr Rgb kEmblemLeft = {196, 18, 48};
constexpr Rgb kEmblemRight = {255, 150, 24};
constexpr Rgb kText = {228, 228, 228};

// Clamping t matters at the shape's border, where a pixel's left edge can lie just before the
// gradient's start. Halfway, crimson and amber give 225.5, 84, 36.
Rgb Mix(const Rgb &a, const Rgb &b, double t) {
  t = std::clamp(t, 0.0, 1.0);
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// Blends colour c over the pixel with coverage a (0..1).
void Blend(RgbPicture *p, int x, int y, const Rgb &c, double a) {
  if (x < 0 || y < 0 || x >= p->width || y >= p->height || a <= 0) return;
  a = std::min(a, 1.0);
  uint8_t *px = &p->rgb[(size_t(y) * p->width + x) * 3];
  // The result lies between the old value and the new one, so it fits a byte. Text grey 228 at
  // coverage 0.5 over black gives 114, and the same again gives 171.
  px[0] = uint8_t(std::lround(px[0] + (c.r - px[0]) * a));
  px[1] = uint8_t(std::lround(px[1] + (c.g - px[1]) * a));
  px[2] = uint8_t(std::lround(px[2] + (c.b - px[2]) * a));
}

// Inside a convex polygon given clockwise or anticlockwise.
bool Inside(const std::vector<Point> &poly, double x, double y) {
  // The cross product's sign tells on which side of an edge the point lies; a point inside has the
  // same side for every edge. Zero means on the edge's line and decides nothing, so border points
  // count as inside.
  int sign = 0;
  for (size_t i = 0; i < poly.size(); i++) {
    const Point &a = poly[i], &b = poly[(i + 1) % poly.size()];
    double cross = (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    int s = cross > 0 ? 1 : cross < 0 ? -1 : 0;
    if (s == 0) continue;
    if (sign == 0) sign = s;
    if (s != sign) return false;
  }
  return true;
}

// Fills a convex polygon with 4 x 4 samples per pixel; the colour follows the gradient
// from `left` to `right` across [x0, x1].
void FillPolygon(RgbPicture *p, const std::vector<Point> &poly, double x0, double x1) {
  double min_x = poly[0].x, max_x = poly[0].x, min_y = poly[0].y, max_y = poly[0].y;
  for (const Point &q : poly) {
    min_x = std::min(min_x, q.x), max_x = std::max(max_x, q.x);
    min_y = std::min(min_y, q.y), max_y = std::max(max_y, q.y);
  }
  // The bounding box is rounded outwards so that partly covered border pixels are sampled too. 8
  // hits of 16 blend at 0.5.
  for (int y = int(std::floor(min_y)); y <= int(std::ceil(max_y)); y++) {
    for (int x = int(std::floor(min_x)); x <= int(std::ceil(max_x)); x++) {
      int hits = 0;
      for (int sy = 0; sy < 4; sy++)
        for (int sx = 0; sx < 4; sx++) hits += Inside(poly, x + (sx + 0.5) / 4, y + (sy + 0.5) / 4);
      if (hits) Blend(p, x, y, Mix(kEmblemLeft, kEmblemRight, (x - x0) / (x1 - x0)), hits / 16.0);
    }
  }
}

// A horizontal rule that fades out towards its outer end.
void FadingRule(RgbPicture *p, int from, int to, int y, int thickness, const Rgb &c) {
  // Works in both directions, with full strength at `from` and none at `to`. The squared weight
  // fades faster than a straight line: 0.25 at the middle. The ends must differ, since the length
  // is a divisor.
  int step = from < to ? 1 : -1;
  int length = std::abs(to - from);
  for (int i = 0; i <= length; i++) {
    double a = 1.0 - double(i) / length;
    for (int t = 0; t < thickness; t++) Blend(p, from + i * step, y + t, c, a * a);
  }
}

// The slant moves a point right by slant * (1 - depth / size), so the top edge is shifted fully
// and the bottom edge not at all. The three pieces share one gradient range, left to right +
// slant, so the colour runs on across their joints.
void DrawEmblem(RgbPicture *p, double centre_x, double top, double size) {
  const double half = size * 0.6, bar = size * 0.17, slant = size * 0.18;
  const double left = centre_x - half, right = centre_x + half, bottom = top + size;
  // The "Z": top bar, bottom bar and the diagonal between them, all slanted to the right.
  FillPolygon(p, {{left + slant, top}, {right + slant, top}, {right + slant * (1 - bar / size), top + bar},
                  {left + slant * (1 - bar / size), top + bar}},
              left, right + slant);
  FillPolygon(p, {{left + slant * bar / size, bottom - bar}, {right + slant * bar / size, bottom - bar},
                  {right, bottom}, {left, bottom}},
              left, right + slant);
  FillPolygon(p, {{right + slant * (1 - bar / size) - bar * 1.3, top + bar}, {right + slant * (1 - bar / size), top + bar},
                  {left + slant * bar / size + bar * 1.3, bottom - bar}, {left + slant * bar / size, bottom - bar}},
              left, right + slant);
  // The rules on both sides at mid height.
  int mid = int(top + size / 2 - 2);
  FadingRule(p, int(left - size * 0.15), int(left - size * 1.9), mid, 4, kEmblemLeft);
  FadingRule(p, int(right + slant + size * 0.15), int(right + slant + size * 1.9), mid, 4, kEmblemRight);
}

bool DrawText(RgbPicture *p, const BootLogoOptions &o, int baseline, std::string *error) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library)) {
    *error = "FreeType does not start";
    return false;
  }
  FT_Face face = nullptr;
  if (FT_New_Face(library, o.font.c_str(), 0, &face) || FT_Set_Pixel_Sizes(face, 0, FT_UInt(o.text_pixels))) {
    // Closing the library also frees a face that was opened but refused the pixel size.
    FT_Done_FreeType(library);
    *error = "cannot load the font " + o.font;
    return false;
  }
  // Spread letters as a wordmark does.
  const int spacing = std::max(1, o.text_pixels / 10);
  int width = 0;
  for (char c : o.text) {
    // The cast keeps bytes above 127 from turning into huge character codes. This pass only
    // measures; both passes skip characters that fail to load, so the centring matches what is
    // drawn.
    if (FT_Load_Char(face, FT_ULong((unsigned char)c), FT_LOAD_DEFAULT)) continue;
    width += int(face->glyph->advance.x >> 6) + spacing;
  }
  // No gap follows the last letter. An empty text ends up negative here, passes the check and
  // draws nothing.
  width -= spacing;
  bool ok = width <= p->width;
  if (!ok) {
    *error = "the text does not fit the picture";
  } else {
    int pen = (p->width - width) / 2;
    for (char c : o.text) {
      if (FT_Load_Char(face, FT_ULong((unsigned char)c), FT_LOAD_RENDER)) continue;
      const FT_GlyphSlot g = face->glyph;
      // bitmap_top counts upwards from the baseline while picture rows count downwards, hence the
      // subtraction: 22 above baseline 177 starts at row 155.
      for (unsigned row = 0; row < g->bitmap.rows; row++)
        for (unsigned col = 0; col < g->bitmap.width; col++)
          Blend(p, pen + g->bitmap_left + int(col), baseline - g->bitmap_top + int(row), kText,
                g->bitmap.buffer[row * g->bitmap.pitch + col] / 255.0);
      pen += int(g->advance.x >> 6) + spacing;
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ok;
}

// Low byte first, as BMP requires, whatever the host's byte order; the buffer must already be
// large enough.
void Put16(std::vector<uint8_t> &out, size_t at, uint32_t v) {
  out[at] = uint8_t(v);
  out[at + 1] = uint8_t(v >> 8);
}
void Put32(std::vector<uint8_t> &out, size_t at, uint32_t v) {
  for (int i = 0; i < 4; i++) out[at + i] = uint8_t(v >> (8 * i));
}

}  // namespace

bool DrawBootLogo(const BootLogoOptions &options, RgbPicture *picture, std::string *error) {
  if (options.width < 64 || options.height < 64 || options.width > 4096 || options.height > 4096) {
    *error = "the logo must be between 64 and 4096 pixels in each direction";
    return false;
  }
  if (options.text_pixels < 6 || options.text_pixels > options.height / 2) {
    *error = "the text size must be between 6 pixels and half the logo's height";
    return false;
  }
  // Drawn in a local picture and moved out at the end, so a failure leaves the caller's picture
  // untouched.
  RgbPicture p;
  p.width = options.width;
  p.height = options.height;
  p.rgb.assign(size_t(p.width) * p.height * 3, 0);
  const double emblem = p.height * 0.45;
  // The slant widens the emblem by 0.18 of its size on the right only; half of that, 0.09, is
  // taken off to centre it.
  DrawEmblem(&p, p.width / 2.0 - emblem * 0.09, p.height * 0.1, emblem);
  // A thin rule in the gradient under the name.
  int baseline = int(p.height * 0.1 + emblem + options.text_pixels * 1.5);
  if (!DrawText(&p, options, baseline, error)) return false;
  for (int x = p.width / 4; x < p.width * 3 / 4; x++)
    Blend(&p, x, baseline + options.text_pixels / 3, Mix(kEmblemLeft, kEmblemRight, (x - p.width / 4.0) / (p.width / 2.0)),
          0.9);
  *picture = std::move(p);
  return true;
}

std::vector<uint8_t> EncodeBmp24(const RgbPicture &picture) {
  // Rounds up to a multiple of 4: 5 pixels take 15 bytes, stored as 16.
  const size_t row_bytes = (size_t(picture.width) * 3 + 3) & ~size_t(3);
  const size_t image = row_bytes * picture.height;
  // Zero filling also supplies the row padding and the header fields not set below, such as
  // compression 0 (none).
  std::vector<uint8_t> out(54 + image, 0);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 2, uint32_t(out.size()));
  Put32(out, 10, 54);
  Put32(out, 14, 40);
  Put32(out, 18, uint32_t(picture.width));
  // A positive height declares the bottom row first, which the copy loop below must match.
  Put32(out, 22, uint32_t(picture.height));
  Put16(out, 26, 1);
  Put16(out, 28, 24);
  Put32(out, 34, uint32_t(image));
  Put32(out, 38, 2835);  // 72 dots per inch
  Put32(out, 42, 2835);
  for (int row = 0; row < picture.height; row++) {
    const uint8_t *src = &picture.rgb[size_t(picture.height - 1 - row) * picture.width * 3];
    uint8_t *dst = &out[54 + row * row_bytes];
    for (int x = 0; x < picture.width; x++) {
      // BMP stores blue, green, red, so the outer channels swap.
      dst[3 * x] = src[3 * x + 2];
      dst[3 * x + 1] = src[3 * x + 1];
      dst[3 * x + 2] = src[3 * x];
    }
  }
  return out;
}

}  // namespace x120m
