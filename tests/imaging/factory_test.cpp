// SkImageDecoder::Factory: which decoder a stream gets.
#include <gtest/gtest.h>

#include <vector>

#include "bmp_fixture.h"
#include "tests/gfx/png_fixture.h"
#include "toolkit/imaging/image_decoders.h"

namespace {

// Runs the factory on an in-memory stream over data and reports the chosen format, with a null
// decoder reported as kUnknown_Format. No decoding happens here, so the tests see the choice
// alone.
SkImageDecoder::Format FormatFor(const std::vector<uint8_t> &data,
                                 size_t *positionAfter = nullptr) {
  SkMemoryStream stream(data.data(), data.size());
  SkImageDecoder *decoder = SkImageDecoder::Factory(&stream);
  // Taken before the decoder is used, so the position is the one the factory itself left.
  if (positionAfter != nullptr) *positionAfter = stream.peek();
  SkImageDecoder::Format format =
      decoder != nullptr ? decoder->getFormat() : SkImageDecoder::kUnknown_Format;
  delete decoder;
  return format;
}

TEST(DecoderFactory, ChoosesByTheFirstBytes) {
  auto png = fixtures::MakePng({1, 1, PNG_COLOR_TYPE_RGB, 8}, {{1, 2, 3}});
  auto bmp = fixtures::MakeBmp({1, 1, 24}, {0x123456});
  // BMP is the fallback: even an empty stream gets that decoder, so kBMP_Format does not show that
  // the data is a BMP.
  const struct {
    const char *name;
    std::vector<uint8_t> data;
    SkImageDecoder::Format format;
  } cases[] = {
      {"JPEG start", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0}, SkImageDecoder::kJPEG_Format},
      {"PNG", png, SkImageDecoder::kPNG_Format},
      {"BMP", bmp, SkImageDecoder::kBMP_Format},
      {"GIF falls back to BMP", {'G', 'I', 'F', '8', '9', 'a'}, SkImageDecoder::kBMP_Format},
      {"two JPEG bytes only", {0xFF, 0xD8}, SkImageDecoder::kBMP_Format},
      {"empty", {}, SkImageDecoder::kBMP_Format},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // A non-zero start value, so that the 0 expected below must have been written by FormatFor.
    size_t position = 99;
    EXPECT_EQ(FormatFor(c.data, &position), c.format);
    EXPECT_EQ(position, 0u);  // rewound for the decoder
  }
}

// A registered factory that takes every stream (giving it the kit's BMP decoder) after
// reading from it, so the factory must rewind.
SkImageDecoder *TakeEverything(SkStream *stream) {
  uint8_t b;
  // Moves the stream to position 1; the test's check for 0 then shows that the factory rewinds.
  stream->read(&b, 1);
  return SkImageDecoder::CreateBMPDecoder();
}

TEST(DecoderFactory, RegisteredFactoriesComeFirst) {
  ASSERT_TRUE(SkImageDecoder::RegisterFactory(TakeEverything));
  size_t position = 99;
  // These bytes start a JPEG, so a BMP result shows that the registered factory was asked before
  // the built-in choice.
  EXPECT_EQ(FormatFor({0xFF, 0xD8, 0xFF, 0xDB}, &position), SkImageDecoder::kBMP_Format);
  EXPECT_EQ(position, 0u);
  // Registration outlives the test body; left in place, it would also take the streams of other
  // tests in this process.
  SkImageDecoder::UnregisterFactory(TakeEverything);
  EXPECT_EQ(FormatFor({0xFF, 0xD8, 0xFF, 0xDB}), SkImageDecoder::kJPEG_Format);
}

TEST(DecoderFactory, DecodeStreamDecodesABmpInOneCall) {
  // Two 3-byte pixels make 6 bytes, padded to an 8-byte row with two 0xAA bytes.
  auto bmp = fixtures::MakeBmp({2, 1, 24}, {0xFF0000, 0x0000FF});
  SkMemoryStream stream(bmp.data(), bmp.size());
  SkBitmap bitmap;
  ASSERT_TRUE(SkImageDecoder::DecodeStream(&stream, &bitmap, SkBitmap::kARGB_8888_Config,
                                           SkImageDecoder::kDecodePixels_Mode));
  // Pure red, then pure blue: swapped channels or swapped pixels would both fail, and alpha must
  // come out as 0xFF.
  EXPECT_EQ(*bitmap.getAddr32(0, 0), 0xFFFF0000u);
  EXPECT_EQ(*bitmap.getAddr32(1, 0), 0xFF0000FFu);
}

}  // namespace
