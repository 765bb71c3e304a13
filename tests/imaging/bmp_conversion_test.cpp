// ConvertBmpToPixelBuffer: BMP files of every depth and odd widths into graphics-output
// pixels, the buffer rules, and the refusals of files it does not take or that are damaged.
#include <gtest/gtest.h>

#include <vector>

#include "bmp_fixture.h"
#include "common/pool.h"
#include "pool_stand_in.h"
#include "toolkit/imaging/image_decoders.h"

namespace {

using fixtures::BmpSpec;
using fixtures::MakeBmp;

// The fixture's pixels and colour table for a spec, and the BMP made from them.
struct BmpFixture {
  std::vector<uint32_t> palette, pixels;
  std::vector<uint8_t> file;

  explicit BmpFixture(const BmpSpec &spec) {
    int entries = spec.bitsPerPixel <= 8 ? 1 << spec.bitsPerPixel : 0;
    for (int i = 0; i < entries; i++) palette.push_back(fixtures::PatternColor(3 * i + 1, i));
    for (int y = 0; y < spec.height; y++) {
      for (int x = 0; x < spec.width; x++) {
        pixels.push_back(entries ? (uint32_t)((x * 3 + y) % entries)
                                 : fixtures::PatternColor(x, y));
      }
    }
    file = MakeBmp(spec, pixels, palette);
  }
  // The colour the output must hold at (x, y), as 0x00RRGGBB.
  uint32_t expected(const BmpSpec &spec, int x, int y) const {
    uint32_t v = pixels[(size_t)y * spec.width + x];
    return spec.bitsPerPixel <= 8 ? palette[v] : v;
  }
};

EFI_STATUS Convert(std::vector<uint8_t> &file, VOID **buffer, UINTN *size, UINTN *height,
                   UINTN *width) {
  return ConvertBmpToPixelBuffer(file.data(), file.size(), buffer, size, height, width);
}

TEST(BmpConversion, EveryDepthWithOddWidthsGivesTopDownPixels) {
  for (int bpp : {1, 4, 8, 24, 32}) {
    for (int width : {1, 3, 10, 13}) {
      for (int height : {1, 2, 5}) {
        SCOPED_TRACE(testing::Message() << bpp << " bpp, " << width << " x " << height);
        BmpSpec spec{width, height, bpp};
        BmpFixture f(spec);
        // A caller's buffer whose fourth bytes are marked: the conversion leaves them.
        std::vector<uint32_t> out((size_t)width * height, 0xEE000000u);
        VOID *buffer = out.data();
        UINTN size = out.size() * 4, h = 0, w = 0;
        ASSERT_EQ(Convert(f.file, &buffer, &size, &h, &w), EFI_SUCCESS);
        EXPECT_EQ(h, (UINTN)height);
        EXPECT_EQ(w, (UINTN)width);
        for (int y = 0; y < height; y++) {
          for (int x = 0; x < width; x++) {
            ASSERT_EQ(out[(size_t)y * width + x], 0xEE000000u | f.expected(spec, x, y))
                << x << "," << y;
          }
        }
      }
    }
  }
}

TEST(BmpConversion, AllocatesWhenGivenNoBufferAndReportsTheSize) {
  BmpFixture f({3, 2, 24});
  VOID *buffer = nullptr;
  UINTN size = 0, h = 0, w = 0;
  size_t before = pooltest::Outstanding();
  ASSERT_EQ(Convert(f.file, &buffer, &size, &h, &w), EFI_SUCCESS);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(size, 3u * 2 * 4);
  EXPECT_EQ(((uint32_t *)buffer)[0] & 0xFFFFFF, f.expected({3, 2, 24}, 0, 0));
  FreeAndNullPointer(&buffer);
  EXPECT_EQ(pooltest::Outstanding(), before);

  pooltest::FailAllocation(1);
  EXPECT_EQ(Convert(f.file, &buffer, &size, &h, &w), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(buffer, nullptr);
}

TEST(BmpConversion, TooSmallABufferIsRefusedWithTheSizeNeeded) {
  BmpFixture f({5, 4, 8});
  std::vector<uint8_t> small(40);
  VOID *buffer = small.data();
  UINTN size = small.size(), h = 0, w = 0;
  EXPECT_EQ(Convert(f.file, &buffer, &size, &h, &w), EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 5u * 4 * 4);
  EXPECT_EQ(buffer, (VOID *)small.data());
}

TEST(BmpConversion, RefusesWhatItDoesNotTakeAndDamagedFiles) {
  BmpFixture good({4, 4, 8, false, 40, 4});
  struct Case {
    const char *name;
    std::vector<uint8_t> file;
  };
  std::vector<Case> cases;
  auto withByte = [&](size_t at, uint8_t value) {
    auto f = good.file;
    f[at] = value;
    return f;
  };
  cases.push_back({"not BM", withByte(0, 'X')});
  cases.push_back({"compressed", withByte(30, 1)});
  cases.push_back({"16 bits per pixel", withByte(28, 16)});
  cases.push_back({"2 bits per pixel", withByte(28, 2)});
  cases.push_back({"no width", withByte(18, 0)});
  cases.push_back({"a core header", withByte(14, 12)});
  cases.push_back({"data offset past the end", withByte(13, 0x40)});
  cases.push_back({"rows cut short", std::vector<uint8_t>(good.file.begin(), good.file.end() - 1)});
  cases.push_back(
      {"only the first bytes", std::vector<uint8_t>(good.file.begin(), good.file.begin() + 20)});
  // An index beyond the four colours the table holds.
  std::vector<uint32_t> indices(16, 7);
  cases.push_back(
      {"colour index outside the table", MakeBmp({4, 4, 8, false, 40, 4}, indices, good.palette)});
  // 32768 x 32768 pixels: exactly 0x40000000, refused before anything is read.
  auto huge = good.file;
  const uint8_t size32768[8] = {0x00, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00};  // width, height
  std::copy(size32768, size32768 + 8, huge.begin() + 18);
  cases.push_back({"32768 x 32768", huge});
  auto topDown = good.file;
  topDown[22] = 0xFC, topDown[23] = 0xFF, topDown[24] = 0xFF, topDown[25] = 0xFF;  // height -4
  cases.push_back({"top-down rows", topDown});

  size_t before = pooltest::Outstanding();
  for (Case &c : cases) {
    SCOPED_TRACE(c.name);
    VOID *buffer = nullptr;
    UINTN size = 0, h = 0, w = 0;
    EXPECT_EQ(Convert(c.file, &buffer, &size, &h, &w), EFI_UNSUPPORTED);
    EXPECT_EQ(buffer, nullptr);  // nothing allocated is left behind
  }
  EXPECT_EQ(pooltest::Outstanding(), before);
}

TEST(BmpConversion, ColourTableFollowsALongerInfoHeader) {
  // Editors write 8-bit files with a 124-byte header: the colour table starts after it.
  BmpSpec spec{3, 2, 8, false, 124};
  BmpFixture f(spec);
  std::vector<uint32_t> out(6, 0);
  VOID *buffer = out.data();
  UINTN size = 24, h, w;
  ASSERT_EQ(Convert(f.file, &buffer, &size, &h, &w), EFI_SUCCESS);
  EXPECT_EQ(out[4], f.expected(spec, 1, 1));
}

}  // namespace
