// Off-screen surfaces and the back-buffer blur.
#include <gtest/gtest.h>

#include <random>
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

// The blur written out the plain way, step by step: a table of quotients, three planes of
// 32-bit channel averages, and clamped running sums in each direction. The product's blur
// must give exactly this for every image.
std::vector<uint32_t> ReferenceBlur(const std::vector<uint32_t> &image, int width, int height) {
  std::vector<uint32_t> quotient(5376);
  for (uint32_t i = 0; i < quotient.size(); i++) quotient[i] = i / 21;
  auto clamp = [](int p, int count) { return p < 0 ? 0 : p >= count ? count - 1 : p; };
  size_t size = (size_t)width * height;
  std::vector<uint32_t> red(size), green(size), blue(size);
  for (int y = 0; y < height; y++) {
    const uint32_t *row = &image[(size_t)y * width];
    uint32_t r = 0, g = 0, b = 0;
    for (int k = -10; k <= 10; k++) {
      uint32_t p = row[clamp(k, width)];
      r += p >> 16 & 0xFF, g += p >> 8 & 0xFF, b += p & 0xFF;
    }
    for (int x = 0; x < width; x++) {
      size_t at = (size_t)y * width + x;
      red[at] = quotient[r], green[at] = quotient[g], blue[at] = quotient[b];
      uint32_t in = row[std::min(x + 11, width - 1)], out = row[std::max(x - 10, 0)];
      r += (in >> 16 & 0xFF) - (out >> 16 & 0xFF);
      g += (in >> 8 & 0xFF) - (out >> 8 & 0xFF);
      b += (in & 0xFF) - (out & 0xFF);
    }
  }
  std::vector<uint32_t> result(size);
  for (int x = 0; x < width; x++) {
    uint32_t r = 0, g = 0, b = 0;
    for (int k = -10; k <= 10; k++) {
      size_t at = (size_t)clamp(k, height) * width + x;
      r += red[at], g += green[at], b += blue[at];
    }
    for (int y = 0; y < height; y++) {
      result[(size_t)y * width + x] =
          0xFF000000u | quotient[r] << 16 | quotient[g] << 8 | quotient[b];
      size_t in = (size_t)std::min(y + 11, height - 1) * width + x;
      size_t out = (size_t)std::max(y - 10, 0) * width + x;
      r += red[in] - red[out], g += green[in] - green[out], b += blue[in] - blue[out];
    }
  }
  return result;
}

// Random test images: any bytes, and bytes of only 0 or 255 (the largest window sums, and
// sharp edges for the running sums to follow).
enum class Noise { kAnyByte, kZeroOrFull };
std::vector<uint32_t> NoiseImage(int width, int height, Noise noise, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint32_t> image((size_t)width * height);
  for (uint32_t &p : image) {
    p = (uint32_t)random();
    if (noise == Noise::kZeroOrFull) {
      uint32_t mask = 0;
      for (int c = 0; c < 4; c++) mask |= (p >> (8 * c) & 1) ? 0xFFu << (8 * c) : 0;
      p = mask;
    }
  }
  return image;
}

TEST(BlurBackBuffer, MatchesTheStepByStepBlurOnRandomImagesOfEverySize) {
  // Single pixels, lines, sizes around the window (21) and the eight-row strips, odd sizes
  // and images tall enough to go round the blur's ring of rows several times.
  const std::pair<int, int> sizes[] = {
      {1, 1},    {2, 3},    {3, 2},     {1, 40},  {40, 1},  {7, 5},    {20, 21}, {21, 20},
      {22, 22},  {8, 8},    {9, 7},     {16, 17}, {33, 31}, {64, 64},  {65, 9},  {9, 65},
      {100, 37}, {31, 100}, {257, 130}, {3, 300}, {300, 3}, {127, 129}};
  uint32_t seed = 1;
  for (auto [width, height] : sizes) {
    for (Noise noise : {Noise::kAnyByte, Noise::kZeroOrFull}) {
      std::vector<uint32_t> image = NoiseImage(width, height, noise, seed++);
      std::vector<uint32_t> expected = ReferenceBlur(image, width, height);
      BackBuffer b(width, height, 0);
      b.pixels = image;
      b.bitmap.setPixels(b.pixels.data());
      ASSERT_EQ(b.blur(), EFI_SUCCESS);
      for (size_t i = 0; i < expected.size(); i++) {
        ASSERT_EQ(b.pixels[i], expected[i])
            << width << "x" << height << " at (" << i % width << ", " << i / width << ")";
      }
    }
  }
}

TEST(BlurBackBuffer, BlursOnlyTheGivenCornerOfAWiderBitmap) {
  // A 50 x 40 area at the top left of a 70 x 45 bitmap whose rows are padded to 80 pixels:
  // the area is blurred as an image of its own, and every pixel around it is left alone.
  const int width = 50, height = 40, bitmapWidth = 70, bitmapHeight = 45, stride = 80;
  std::vector<uint32_t> memory = NoiseImage(stride, bitmapHeight, Noise::kAnyByte, 99);
  std::vector<uint32_t> before = memory, area((size_t)width * height);
  for (int y = 0; y < height; y++) {
    for (int x = 0; x < width; x++) area[(size_t)y * width + x] = memory[(size_t)y * stride + x];
  }
  std::vector<uint32_t> expected = ReferenceBlur(area, width, height);
  SkBitmap bitmap;
  bitmap.setConfig(SkBitmap::kARGB_8888_Config, bitmapWidth, bitmapHeight, stride * 4);
  bitmap.setPixels(memory.data());
  ASSERT_EQ(BlurBackBuffer(&bitmap, 10, width, height), EFI_SUCCESS);
  for (int y = 0; y < bitmapHeight; y++) {
    for (int x = 0; x < stride; x++) {
      size_t at = (size_t)y * stride + x;
      uint32_t want = x < width && y < height ? expected[(size_t)y * width + x] : before[at];
      ASSERT_EQ(memory[at], want) << "(" << x << ", " << y << ")";
    }
  }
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
