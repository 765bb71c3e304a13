// The two JPEG front ends against files made by cjpeg: pixels compared with djpeg's
// decoding, the buffer rules and repacking of ConvertJpegToPixelBuffer, the front ends'
// differences (restart intervals, JFIF), table layouts, and the refusals: greyscale,
// 4:2:2, other chroma sampling, progressive files and files cut at any segment.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/pool.h"
#include "jpeg_fixture.h"
#include "pool_stand_in.h"
#include "toolkit/imaging/image_decoders.h"

namespace {

using fixtures::RgbImage;

struct Decoded {
  EFI_STATUS status = EFI_NOT_READY;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
  UINT32 size = 0, height = 0, info = 0, width = 0;
};

// Through ConvertJpegToPixelBuffer with an allocated buffer.
Decoded ToPixelBuffer(const std::vector<uint8_t> &jpeg) {
  Decoded d;
  VOID *buffer = nullptr;
  d.status = ConvertJpegToPixelBuffer((VOID *)jpeg.data(), jpeg.size(), &buffer, &d.size, &d.height,
                                      &d.info, &d.width);
  if (d.status == EFI_SUCCESS) {
    d.pixels.assign((uint32_t *)buffer, (uint32_t *)buffer + d.size / 4);
    FreeAndNullPointer(&buffer);
  }
  EXPECT_TRUE(d.status == EFI_SUCCESS || buffer == nullptr);
  return d;
}

// Through the kit's decoder framework (the factory picks CJpegImageDecoder).
bool ToBitmap(const std::vector<uint8_t> &jpeg, SkBitmap *bitmap, int sampleSize = 1) {
  SkMemoryStream stream(jpeg.data(), jpeg.size());
  SkImageDecoder *decoder = SkImageDecoder::Factory(&stream);
  if (decoder == nullptr) return false;
  EXPECT_EQ(decoder->getFormat(), SkImageDecoder::kJPEG_Format);
  decoder->setSampleSize(sampleSize);
  bool ok = decoder->decode(&stream, bitmap, SkBitmap::kARGB_8888_Config,
                            SkImageDecoder::kDecodePixels_Mode);
  delete decoder;
  return ok;
}

// Largest and mean channel difference between the decoder's pixels and djpeg's.
struct Difference {
  int maximum = 0;
  double mean = 0;
};

template <typename PixelAt>
Difference Compare(const RgbImage &reference, PixelAt pixelAt) {
  Difference d;
  double total = 0;
  for (int y = 0; y < reference.height; y++) {
    for (int x = 0; x < reference.width; x++) {
      uint32_t p = pixelAt(x, y);
      const uint8_t *r = reference.at(x, y);
      int diffs[3] = {abs((int)((p >> 16) & 0xFF) - r[0]), abs((int)((p >> 8) & 0xFF) - r[1]),
                      abs((int)(p & 0xFF) - r[2])};
      for (int v : diffs) {
        d.maximum = std::max(d.maximum, v);
        total += v;
      }
    }
  }
  d.mean = total / (3.0 * reference.width * reference.height);
  return d;
}

class JpegFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fixtures::ToolsPresent()) << "cjpeg and djpeg (libjpeg-turbo-progs) are needed";
  }
  // Within what the decoder's own constants allow: its inverse DCT truncates at every
  // step (about -0.7 on average, up to 5 levels at sharp edges) and its colour constants
  // differ a little from the reference's (red 1.428 x Cr, blue 1.764 x Cb), so edges in
  // the chroma may differ by up to two dozen levels while the mean stays near 2.
  static void ExpectClose(const Difference &d) {
    EXPECT_LE(d.maximum, 24);
    EXPECT_LE(d.mean, 3.0);
  }
};

struct FileCase {
  const char *name;
  int width, height;
  const char *options;
};

TEST_F(JpegFiles, BothFrontEndsMatchTheReferenceDecoder) {
  const FileCase cases[] = {
      {"4:4:4, width a multiple of 16", 64, 48, "-quality 90 -sample 1x1"},
      {"4:4:4, odd size", 37, 23, "-quality 90 -sample 1x1"},
      {"4:2:0", 96, 64, "-quality 90 -sample 2x2"},
      {"4:2:0, odd size", 45, 29, "-quality 85 -sample 2x2"},
      {"optimised tables", 40, 40, "-quality 75 -optimize"},
  };
  for (const FileCase &c : cases) {
    SCOPED_TRACE(c.name);
    auto jpeg = fixtures::EncodeWithCjpeg(fixtures::TestPicture(c.width, c.height), c.options);
    ASSERT_FALSE(jpeg.empty());
    RgbImage reference = fixtures::DecodeWithDjpeg(jpeg);
    ASSERT_EQ(reference.width, c.width);

    Decoded logo = ToPixelBuffer(jpeg);
    ASSERT_EQ(logo.status, EFI_SUCCESS);
    EXPECT_EQ(logo.info, (UINT32)c.width);
    EXPECT_EQ(logo.height, (UINT32)c.height);
    UINT32 rowLength = logo.width;
    ExpectClose(
        Compare(reference, [&](int x, int y) { return logo.pixels[(size_t)y * rowLength + x]; }));
    for (uint32_t p : logo.pixels) ASSERT_EQ(p >> 24, 0u);  // the fourth byte stays 0

    SkBitmap bitmap;
    ASSERT_TRUE(ToBitmap(jpeg, &bitmap));
    EXPECT_TRUE(bitmap.isOpaque());
    ASSERT_EQ(bitmap.width(), c.width);
    ASSERT_EQ(bitmap.height(), c.height);
    // The two front ends share one decoder: the same pixels.
    for (int y = 0; y < c.height; y++) {
      for (int x = 0; x < c.width; x++) {
        ASSERT_EQ(*bitmap.getAddr32(x, y), 0xFF000000u | logo.pixels[(size_t)y * rowLength + x])
            << x << "," << y;
      }
    }
  }
}

TEST_F(JpegFiles, PaddedRowsAreRepackedOnlyWhenTheWidthNeedsIt) {
  // 100 x 50 in 4:2:0: decoded as 7 x 4 MCUs into 112 x 64, then packed to 100 x 50.
  Decoded a =
      ToPixelBuffer(fixtures::EncodeWithCjpeg(fixtures::TestPicture(100, 50), "-sample 2x2"));
  ASSERT_EQ(a.status, EFI_SUCCESS);
  EXPECT_EQ(a.size, 20000u);
  EXPECT_EQ(a.width, 100u);
  EXPECT_EQ(a.height, 50u);
  // 64 x 50: no repacking; the buffer keeps its 64 padded rows.
  Decoded b =
      ToPixelBuffer(fixtures::EncodeWithCjpeg(fixtures::TestPicture(64, 50), "-sample 2x2"));
  ASSERT_EQ(b.status, EFI_SUCCESS);
  EXPECT_EQ(b.size, 16384u);
  EXPECT_EQ(b.width, 64u);
  EXPECT_EQ(b.height, 50u);
}

TEST_F(JpegFiles, BufferRulesOfThePixelBufferFrontEnd) {
  auto jpeg = fixtures::EncodeWithCjpeg(fixtures::TestPicture(30, 20), "-sample 1x1");
  UINT32 size = 100, height, info, width;
  std::vector<uint8_t> small(100);
  VOID *buffer = small.data();
  EXPECT_EQ(
      ConvertJpegToPixelBuffer(jpeg.data(), jpeg.size(), &buffer, &size, &height, &info, &width),
      EFI_BUFFER_TOO_SMALL);
  EXPECT_EQ(size, 32u * 32 * 4);

  // A caller's buffer of the padded size is packed in place and stays the caller's.
  std::vector<uint32_t> mine(32 * 32, 0xDEADBEEF);
  buffer = mine.data();
  size = (UINT32)(mine.size() * 4);
  size_t before = pooltest::Outstanding();
  ASSERT_EQ(
      ConvertJpegToPixelBuffer(jpeg.data(), jpeg.size(), &buffer, &size, &height, &info, &width),
      EFI_SUCCESS);
  EXPECT_EQ(buffer, (VOID *)mine.data());
  EXPECT_EQ(size, 30u * 20 * 4);
  EXPECT_EQ(width, 30u);
  Decoded allocated = ToPixelBuffer(jpeg);
  for (size_t i = 0; i < 30 * 20; i++) ASSERT_EQ(mine[i], allocated.pixels[i]) << i;
  EXPECT_EQ(pooltest::Outstanding(), before);

  // Out of memory for the packed copy: nothing is left allocated.
  buffer = nullptr;
  pooltest::FailAllocation(3);  // decoder state, padded buffer, then the packed one
  EXPECT_EQ(
      ConvertJpegToPixelBuffer(jpeg.data(), jpeg.size(), &buffer, &size, &height, &info, &width),
      EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(buffer, nullptr);
  EXPECT_EQ(pooltest::Outstanding(), before);
}

TEST_F(JpegFiles, RestartIntervalsDecodeInTheLogoFrontEndOnly) {
  for (const char *options :
       {"-sample 2x2 -restart 1B", "-sample 1x1 -restart 3B", "-sample 2x2 -restart 1"}) {
    SCOPED_TRACE(options);
    auto jpeg = fixtures::EncodeWithCjpeg(fixtures::TestPicture(72, 40), options);
    RgbImage reference = fixtures::DecodeWithDjpeg(jpeg);
    Decoded logo = ToPixelBuffer(jpeg);
    ASSERT_EQ(logo.status, EFI_SUCCESS);
    ExpectClose(Compare(reference, [&](int x, int y) { return logo.pixels[(size_t)y * 72 + x]; }));
    SkBitmap bitmap;
    EXPECT_FALSE(ToBitmap(jpeg, &bitmap));
    EXPECT_TRUE(bitmap.isNull());
  }
}

TEST_F(JpegFiles, JfifHeaderIsNeededByTheKitFrontEndOnly) {
  auto jpeg = fixtures::EncodeWithCjpeg(fixtures::TestPicture(32, 32), "-sample 2x2");
  // An Exif-only file: the JFIF segment replaced by an APP1 "Exif" segment.
  auto exif = fixtures::WithSegmentAfterStart(fixtures::WithoutSegments(jpeg, 0xE0), 0xE1,
                                              {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42});
  EXPECT_EQ(ToPixelBuffer(exif).status, EFI_SUCCESS);
  SkBitmap bitmap;
  EXPECT_FALSE(ToBitmap(exif, &bitmap));
  EXPECT_TRUE(ToBitmap(jpeg, &bitmap));
}

TEST_F(JpegFiles, TablesMayShareOneSegment) {
  auto jpeg = fixtures::EncodeWithCjpeg(fixtures::TestPicture(48, 32), "-sample 2x2");
  auto merged = fixtures::WithMergedSegments(fixtures::WithMergedSegments(jpeg, 0xDB), 0xC4);
  ASSERT_EQ(merged.size(), jpeg.size() - 4 - 3 * 4);  // one DQT and three DHT headers fewer
  Decoded a = ToPixelBuffer(jpeg), b = ToPixelBuffer(merged);
  ASSERT_EQ(b.status, EFI_SUCCESS);
  EXPECT_EQ(a.pixels, b.pixels);
  SkBitmap bitmap;
  EXPECT_TRUE(ToBitmap(merged, &bitmap));
}

TEST_F(JpegFiles, UnsupportedKindsAreRefusedNotDecodedBlack) {
  const struct {
    const char *name;
    const char *options;
  } cases[] = {
      {"greyscale", "-grayscale"},
      {"4:2:2", "-sample 2x1"},
      {"chroma sampled 2x1", "-sample 1x1,2x1,1x1"},
      {"4:4:0", "-sample 1x2"},
      {"progressive", "-progressive"},
      {"arithmetic coding", "-arithmetic"},
  };
  size_t before = pooltest::Outstanding();
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto jpeg = fixtures::EncodeWithCjpeg(fixtures::TestPicture(32, 32), c.options);
    ASSERT_FALSE(jpeg.empty());
    EXPECT_EQ(ToPixelBuffer(jpeg).status, EFI_UNSUPPORTED);
    SkBitmap bitmap;
    EXPECT_FALSE(ToBitmap(jpeg, &bitmap));
  }
  EXPECT_EQ(pooltest::Outstanding(), before);
}

TEST_F(JpegFiles, FilesCutShortAreRefusedAtEverySegment) {
  auto jpeg = fixtures::EncodeWithCjpeg(fixtures::TestPicture(40, 24), "-sample 2x2");
  std::vector<size_t> cuts;
  for (const fixtures::JpegSegment &s : fixtures::Segments(jpeg)) {
    cuts.push_back(s.offset);               // before the segment
    cuts.push_back(s.offset + 3);           // inside its length
    cuts.push_back(s.offset + s.size / 2);  // inside its contents
  }
  size_t entropy = fixtures::EntropyStart(jpeg);
  cuts.push_back(entropy);
  cuts.push_back(entropy + (jpeg.size() - entropy) / 2);
  size_t before = pooltest::Outstanding();
  for (size_t cut : cuts) {
    if (cut < 3) continue;  // shorter than FF D8 FF the data is no JPEG to the factory
    SCOPED_TRACE(cut);
    std::vector<uint8_t> part(jpeg.begin(), jpeg.begin() + (ptrdiff_t)cut);
    EXPECT_EQ(ToPixelBuffer(part).status, EFI_UNSUPPORTED);
    SkBitmap bitmap;
    EXPECT_FALSE(ToBitmap(part, &bitmap));
  }
  EXPECT_EQ(pooltest::Outstanding(), before);
  // Without only its end-of-image marker the whole picture is still there.
  std::vector<uint8_t> noEnd(jpeg.begin(), jpeg.end() - 2);
  EXPECT_EQ(ToPixelBuffer(noEnd).status, EFI_SUCCESS);
}

TEST_F(JpegFiles, SampleSizeHalvesTheBitmap) {
  auto jpeg = fixtures::EncodeWithCjpeg(fixtures::TestPicture(64, 40), "-sample 1x1");
  SkBitmap full, half;
  ASSERT_TRUE(ToBitmap(jpeg, &full));
  ASSERT_TRUE(ToBitmap(jpeg, &half, 2));
  EXPECT_EQ(half.width(), 32);
  EXPECT_EQ(half.height(), 20);
  EXPECT_EQ(*half.getAddr32(5, 7), *full.getAddr32(11, 15));
}

}  // namespace
