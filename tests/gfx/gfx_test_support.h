// Helpers of the graphics kit's tests: small bitmaps with a canvas, pixel access and
// coverage statistics.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "gfx/gfx.h"

namespace gfxtest {

// A bitmap of owned pixels, erased to a colour, with a canvas over it.
struct Surface {
  SkBitmap bitmap;
  SkCanvas canvas;

  Surface(int width, int height, SkColor background = SK_ColorTRANSPARENT) {
    bitmap.setConfig(SkBitmap::kARGB_8888_Config, width, height);
    EXPECT_TRUE(bitmap.allocPixels());
    bitmap.eraseColor(background);
    canvas.setBitmapDevice(bitmap);
  }

  SkPMColor at(int x, int y) const { return *bitmap.getAddr32(x, y); }
  unsigned alpha(int x, int y) const { return SkGetPackedA32(at(x, y)); }

  // The smallest rectangle holding every pixel that differs from the colour.
  SkIRect changedBounds(SkPMColor unchanged) const {
    SkIRect r = SkIRect::MakeEmpty();
    for (int y = 0; y < bitmap.height(); y++) {
      for (int x = 0; x < bitmap.width(); x++) {
        if (at(x, y) != unchanged) r.join(SkIRect::MakeXYWH(x, y, 1, 1));
      }
    }
    return r;
  }

  int countEqual(SkPMColor value) const {
    int n = 0;
    for (int y = 0; y < bitmap.height(); y++) {
      for (int x = 0; x < bitmap.width(); x++) n += at(x, y) == value;
    }
    return n;
  }
};

inline std::string Hex(uint32_t v) {
  char text[16];
  snprintf(text, sizeof(text), "0x%08X", v);
  return text;
}

// Each channel of a within tolerance of b.
inline ::testing::AssertionResult NearColor(SkPMColor a, SkPMColor b, int tolerance) {
  for (int shift = 0; shift < 32; shift += 8) {
    int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
    if (ca - cb > tolerance || cb - ca > tolerance) {
      return ::testing::AssertionFailure()
             << Hex(a) << " is not within " << tolerance << " of " << Hex(b);
    }
  }
  return ::testing::AssertionSuccess();
}

inline SkPaint SolidPaint(SkColor color, bool antiAlias = false) {
  SkPaint paint;
  paint.setColor(color);
  paint.setAntiAlias(antiAlias);
  return paint;
}

inline SkPaint StrokePaint(SkColor color, SkScalar width, bool antiAlias = false) {
  SkPaint paint = SolidPaint(color, antiAlias);
  paint.setStyle(SkPaint::kStroke_Style);
  paint.setStrokeWidth(width);
  return paint;
}

}  // namespace gfxtest
