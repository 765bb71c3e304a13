// Off-screen surfaces and the back-buffer blur.
#include <gtest/gtest.h>

#include <vector>

#include "pool_stand_in.h"
#include "toolkit/offscreen_surface.h"

namespace {

TEST(SurfaceCanvas, OwnsClearedPixelsThatItsCanvasDrawsInto) {
  UINT64 before = GetRenderSurfaceBytes();
  CSurfaceCanvas *surface = CreateSurfaceCanvas(30, 20);
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(GetRenderSurfaceBytes(), before + 30 * 20 * 4);
  EXPECT_EQ(surface->Bitmap.config(), SkBitmap::kARGB_8888_Config);
  EXPECT_EQ(surface->Bitmap.rowBytes(), 120u);
  const uint32_t *pixels = (const uint32_t *)surface->Pixels;
  for (int i = 0; i < 600; i++) ASSERT_EQ(pixels[i], 0u);
  SkPaint paint;
  paint.setColor(SK_ColorRED);
  surface->Canvas.drawRect(SkRect::MakeLTRB(10, 5, 12, 6), paint);
  EXPECT_EQ(pixels[5 * 30 + 11], 0xFFFF0000u);
  EXPECT_EQ(pixels[5 * 30 + 12], 0u);
  DestroySurfaceCanvas(&surface);
  EXPECT_EQ(surface, nullptr);
  EXPECT_EQ(GetRenderSurfaceBytes(), before);
}

TEST(SurfaceCanvas, SurfacesThatCannotBeMadeAreSkipped) {
  size_t outstanding = pooltest::Outstanding();
  UINT64 before = GetRenderSurfaceBytes();
  EXPECT_EQ(CreateSurfaceCanvas(-5, 10), nullptr);
  EXPECT_EQ(CreateSurfaceCanvas(0, 10), nullptr);
  pooltest::SetAllocationLimit(1 << 20);
  EXPECT_EQ(CreateSurfaceCanvas(1000, 1000), nullptr);
  // Built in place, the surface exists without pixels and draws nothing.
  alignas(CSurfaceCanvas) uint8_t storage[sizeof(CSurfaceCanvas)];
  CSurfaceCanvas *inPlace = new (storage) CSurfaceCanvas(1000, 1000);
  EXPECT_FALSE(inPlace->HasPixels());
  inPlace->Canvas.drawColor(SK_ColorRED);
  inPlace->~CSurfaceCanvas();
  pooltest::SetAllocationLimit(0);
  // 65536 x 65536 x 4 does not fit 32 bits: refused, not wrapped to a small block.
  EXPECT_EQ(CreateSurfaceCanvas(65536, 65536), nullptr);
  EXPECT_EQ(GetRenderSurfaceBytes(), before);
  EXPECT_EQ(pooltest::Outstanding(), outstanding);
}

// A back buffer of packed rows.
struct BackBuffer {
  std::vector<uint32_t> pixels;
  SkBitmap bitmap;
  int width, height;
  BackBuffer(int w, int h, uint32_t fill) : pixels((size_t)w * h, fill), width(w), height(h) {
    bitmap.setConfig(SkBitmap::kARGB_8888_Config, w, h);
    bitmap.setPixels(pixels.data());
  }
  uint32_t at(int x, int y) const { return pixels[(size_t)y * width + x]; }
  EFI_STATUS blur() { return BlurBackBuffer(&bitmap, 10, width, height); }
};

TEST(BlurBackBuffer, UniformColourStaysWithAlphaForcedOpaque) {
  for (auto size : {std::pair<int, int>{64, 48}, {5, 3}, {1, 1}}) {
    BackBuffer b(size.first, size.second, 0x20336699);
    ASSERT_EQ(b.blur(), EFI_SUCCESS);
    for (uint32_t p : b.pixels) ASSERT_EQ(p, 0xFF336699u);
  }
}

TEST(BlurBackBuffer, SinglePixelVanishes) {
  BackBuffer b(50, 50, 0xFF000000);
  b.pixels[25 * 50 + 25] = 0xFFFF0000;  // red 255 on black
  ASSERT_EQ(b.blur(), EFI_SUCCESS);
  for (uint32_t p : b.pixels) ASSERT_EQ(p, 0xFF000000u);  // 255 / 21 = 12, then 12 / 21 = 0
}

TEST(BlurBackBuffer, BandOfTheWindowWidthBecomesATriangle) {
  // 21 columns of blue 255 centred on column 40.
  BackBuffer b(81, 30, 0xFF000000);
  for (int y = 0; y < 30; y++) {
    for (int x = 30; x <= 50; x++) b.pixels[(size_t)y * 81 + x] = 0xFF0000FF;
  }
  ASSERT_EQ(b.blur(), EFI_SUCCESS);
  for (int x = 0; x < 81; x++) {
    int d = abs(x - 40);
    uint32_t expected = d <= 20 ? (uint32_t)(255 * (21 - d) / 21) : 0;
    for (int y : {0, 15, 29}) ASSERT_EQ(b.at(x, y), 0xFF000000u | expected) << x << "," << y;
  }
}

TEST(BlurBackBuffer, EdgePixelsCountAgainWhereTheWindowLeavesTheImage) {
  // A 3-pixel-wide image: every window holds the left pixel 11 times, the middle once and
  // the right 9 times (at x = 0), and so on.
  BackBuffer b(3, 1, 0);
  b.pixels = {0xFF0000FF, 0xFF000000, 0xFF000000};  // blue 255, 0, 0
  b.bitmap.setPixels(b.pixels.data());
  ASSERT_EQ(b.blur(), EFI_SUCCESS);
  EXPECT_EQ(b.at(0, 0), 0xFF000000u | (255 * 11 / 21));
  EXPECT_EQ(b.at(1, 0), 0xFF000000u | (255 * 10 / 21));
  EXPECT_EQ(b.at(2, 0), 0xFF000000u | (255 * 9 / 21));
}

TEST(BlurBackBuffer, WithoutWorkMemoryTheBufferIsLeftAlone) {
  BackBuffer b(200, 100, 0x11223344);
  b.pixels[0] = 0xFFFFFFFF;
  size_t outstanding = pooltest::Outstanding();
  pooltest::SetAllocationLimit(1000);
  EXPECT_EQ(b.blur(), EFI_OUT_OF_RESOURCES);
  pooltest::SetAllocationLimit(0);
  EXPECT_EQ(b.pixels[0], 0xFFFFFFFFu);
  EXPECT_EQ(b.pixels[1], 0x11223344u);
  EXPECT_EQ(pooltest::Outstanding(), outstanding);
  EXPECT_EQ(BlurBackBuffer(&b.bitmap, 10, 201, 100), EFI_INVALID_PARAMETER);
  EXPECT_EQ(BlurBackBuffer(nullptr, 10, 1, 1), EFI_INVALID_PARAMETER);
}

}  // namespace
