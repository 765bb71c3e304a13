// Drawing bitmaps: placement, scaling with and without filtering, turning, paint alpha,
// the colour-matrix filter and opaque bitmaps.
#include "gfx_test_support.h"

using gfxtest::NearColor;
using gfxtest::Surface;

namespace {

// A bitmap whose pixel (x, y) is opaque with red x * 16 and green y * 16.
SkBitmap Gradient(int width, int height) {
  SkBitmap b;
  b.setConfig(SkBitmap::kARGB_8888_Config, width, height);
  EXPECT_TRUE(b.allocPixels());
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++)
      *b.getAddr32(x, y) = SkPackARGB32(0xFF, x * 16 & 0xFF, y * 16 & 0xFF, 0);
  }
  return b;
}

SkBitmap Solid(int width, int height, SkColor color) {
  SkBitmap b;
  b.setConfig(SkBitmap::kARGB_8888_Config, width, height);
  EXPECT_TRUE(b.allocPixels());
  b.eraseColor(color);
  return b;
}

TEST(DrawBitmap, WholePixelsLandWhereTheyArePut) {
  SkBitmap image = Gradient(4, 3);
  Surface s(10, 10);
  s.canvas.drawBitmap(image, 5, 2);
  EXPECT_EQ(s.changedBounds(0), SkIRect::MakeLTRB(5, 2, 9, 5));
  for (int y = 0; y < 3; y++) {
    for (int x = 0; x < 4; x++) EXPECT_EQ(s.at(5 + x, 2 + y), *image.getAddr32(x, y));
  }
  // Partly off the canvas: the part inside is drawn.
  Surface edge(10, 10);
  edge.canvas.drawBitmap(image, -2, -1);
  EXPECT_EQ(edge.changedBounds(0), SkIRect::MakeLTRB(0, 0, 2, 2));
  EXPECT_EQ(edge.at(0, 0), *image.getAddr32(2, 1));
}

TEST(DrawBitmapRect, PartOfTheSourceStretchedWithoutFiltering) {
  SkBitmap image = Gradient(4, 4);
  Surface s(8, 8);
  SkIRect src = SkIRect::MakeLTRB(1, 1, 3, 3);
  s.canvas.drawBitmapRect(image, &src, SkRect::MakeLTRB(0, 0, 8, 8));
  // Each source pixel becomes a 4 x 4 block.
  for (int y = 0; y < 8; y++) {
    for (int x = 0; x < 8; x++)
      EXPECT_EQ(s.at(x, y), *image.getAddr32(1 + x / 4, 1 + y / 4)) << x << "," << y;
  }
}

TEST(DrawBitmapRect, FilteringBlendsNeighboursButNeverReadsOutsideTheSource) {
  // Two columns, black and white, part of a bitmap whose third column is red.
  SkBitmap image = Solid(3, 1, SK_ColorRED);
  *image.getAddr32(0, 0) = 0xFF000000;
  *image.getAddr32(1, 0) = 0xFFFFFFFF;
  SkIRect src = SkIRect::MakeLTRB(0, 0, 2, 1);
  SkPaint filtered;
  filtered.setFilterBitmap(true);
  Surface s(8, 1);
  s.canvas.drawBitmapRect(image, &src, SkRect::MakeWH(8, 1), &filtered);
  EXPECT_EQ(s.at(0, 0), 0xFF000000u);  // edges keep the edge colours
  EXPECT_EQ(s.at(7, 0), 0xFFFFFFFFu);
  unsigned middle = SkGetPackedR32(s.at(4, 0));
  EXPECT_GT(middle, 0u);
  EXPECT_LT(middle, 255u);
  for (int x = 0; x < 8; x++) {
    SkPMColor p = s.at(x, 0);
    EXPECT_EQ(SkGetPackedR32(p), SkGetPackedB32(p)) << "no red from outside the source at " << x;
  }
  Surface plain(8, 1);
  plain.canvas.drawBitmapRect(image, &src, SkRect::MakeWH(8, 1));
  EXPECT_EQ(plain.at(3, 0), 0xFF000000u);
  EXPECT_EQ(plain.at(4, 0), 0xFFFFFFFFu);
}

TEST(DrawBitmap, QuarterTurnAboutAPointGivesTheTurnedBounds) {
  SkBitmap image = Solid(20, 10, SK_ColorBLUE);
  Surface s(40, 40);
  s.canvas.rotate(90, 10, 10);
  s.canvas.drawBitmap(image, 0, 0);
  // (x, y) goes to (20 - y, x): the 20 x 10 bitmap covers x 10..20, y 0..20.
  EXPECT_EQ(s.changedBounds(0), SkIRect::MakeLTRB(10, 0, 20, 20));
  EXPECT_EQ(s.countEqual(0xFF0000FF), 200);
}

TEST(DrawBitmap, EighthTurnStaysInsideTheMappedBounds) {
  SkBitmap image = Solid(20, 20, SK_ColorBLUE);
  Surface s(60, 60);
  s.canvas.rotate(45, 30, 30);
  s.canvas.drawBitmap(image, 20, 20);
  SkRect mapped;
  s.canvas.getTotalMatrix().mapRect(&mapped, SkRect::MakeXYWH(20, 20, 20, 20));
  SkIRect expected;
  mapped.roundOut(&expected);
  SkIRect got = s.changedBounds(0);
  EXPECT_TRUE(expected.contains(got))
      << got.fLeft << "," << got.fTop << "," << got.fRight << "," << got.fBottom;
  EXPECT_GE(got.width(), expected.width() - 2);
  EXPECT_EQ(s.at(30, 30), 0xFF0000FFu);
  EXPECT_EQ(s.at(16, 16), 0u);  // the turned square's corners are cut
}

TEST(DrawBitmap, PaintAlphaAndOpaqueFlag) {
  SkBitmap image = Solid(2, 2, 0xFFFF0000);
  SkPaint half;
  half.setAlpha(128);
  Surface s(2, 2, 0xFF0000FF);
  s.canvas.drawBitmap(image, 0, 0, &half);
  EXPECT_TRUE(NearColor(s.at(0, 0), 0xFF80007F, 1));

  // Pixels whose fourth byte is 0 (as firmware pixel buffers have) draw as opaque colours
  // when the bitmap is marked opaque.
  SkBitmap blt;
  blt.setConfig(SkBitmap::kARGB_8888_Config, 2, 2);
  ASSERT_TRUE(blt.allocPixels());
  for (int i = 0; i < 4; i++) ((uint32_t *)blt.getPixels())[i] = 0x0000FF00;
  Surface with(2, 2, SK_ColorWHITE);
  blt.setIsOpaque(true);
  with.canvas.drawBitmap(blt, 0, 0);
  EXPECT_EQ(with.at(1, 1), 0xFF00FF00u);
  EXPECT_EQ(blt.getColor(1, 1), 0xFF00FF00u);
}

TEST(DrawBitmap, ColourMatrixFilterSwapsChannels) {
  // Red and blue exchanged, alpha kept, green halved.
  const SkScalar swap[20] = {0, 0, 1, 0, 0, 0, 0.5f, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
  SkColorMatrixFilter *filter = SkColorMatrixFilter::Create(swap);
  ASSERT_NE(filter, nullptr);
  SkPaint paint;
  paint.setColorFilter(filter);
  filter->unref();
  SkBitmap image = Solid(3, 3, 0xFFFF8010);
  Surface s(3, 3);
  s.canvas.drawBitmap(image, 0, 0, &paint);
  EXPECT_TRUE(NearColor(s.at(1, 1), 0xFF1040FF, 1));
  // With an alpha the filter works on the straight colour.
  paint.setAlpha(255);
  Surface t(3, 3);
  SkBitmap translucent = Solid(3, 3, 0x80FF0000);
  t.canvas.drawBitmap(translucent, 0, 0, &paint);
  EXPECT_TRUE(NearColor(t.at(1, 1), 0x80000080, 1));
}

TEST(DrawBitmap, ClipAppliesToBitmaps) {
  SkBitmap image = Solid(10, 10, SK_ColorRED);
  Surface s(10, 10);
  SkPath circle;
  circle.addCircle(5, 5, 3);
  s.canvas.clipPath(circle, SkRegion::kIntersect_Op, true);
  s.canvas.drawBitmap(image, 0, 0);
  EXPECT_EQ(s.at(5, 5), 0xFFFF0000u);
  EXPECT_EQ(s.at(0, 0), 0u);
  EXPECT_EQ(s.at(9, 5), 0u);
}

TEST(Bitmap, ExternalPixelsCopiesAndErase) {
  uint32_t memory[6] = {};
  SkBitmap b;
  b.setConfig(SkBitmap::kARGB_8888_Config, 3, 2);
  b.setPixels(memory);
  b.eraseColor(0x80FF0000);
  EXPECT_EQ(memory[5], 0x80800000u);  // stored premultiplied
  EXPECT_EQ(b.getColor(2, 1), 0x80FF0000u);
  SkBitmap copy = b;  // shares the pixels
  EXPECT_EQ(copy.getPixels(), (void *)memory);
  const uint32_t rows[] = {1, 2, 3, 4, 5};
  EXPECT_TRUE(b.copyPixelsFrom(rows, sizeof(rows)));  // fewer bytes than the bitmap holds
  EXPECT_EQ(memory[4], 5u);
  EXPECT_EQ(memory[5], 0x80800000u);

  SkBitmap bad;
  bad.setConfig(SkBitmap::kARGB_8888_Config, 4, 4, 10);  // row shorter than 4 pixels
  EXPECT_EQ(bad.config(), SkBitmap::kNo_Config);
  EXPECT_FALSE(bad.allocPixels());
  bad.setConfig(SkBitmap::kARGB_8888_Config, -1, 4);
  EXPECT_EQ(bad.width(), 0);
}

}  // namespace
