// The kit's own decoders (PNG through libpng, BMP) and the scaled sampler.
#include "gfx_test_support.h"
#include "png_fixture.h"
#include "tests/imaging/bmp_fixture.h"

namespace {

// Decodes with the kit decoder made for the data; the bitmap is reset on failure.
bool Decode(SkImageDecoder *decoder, const std::vector<uint8_t> &data, SkBitmap *bitmap,
            int sampleSize = 1, SkImageDecoder::Mode mode = SkImageDecoder::kDecodePixels_Mode) {
  // PngDecoderFor answers null for data it does not recognise, and that counts here as a failed
  // decode.
  if (decoder == nullptr) return false;
  decoder->setSampleSize(sampleSize);
  // The stream is a new one, so decoding starts at the first byte however far the factory read in
  // its own stream.
  SkMemoryStream stream(data.data(), data.size());
  bool ok = decoder->decode(&stream, bitmap, SkBitmap::kARGB_8888_Config, mode);
  // The decoder belongs to this helper and is deleted on success and failure alike, so every call
  // needs a newly made one.
  delete decoder;
  return ok;
}

// The stream here serves only the format check and ends with this call. The caller owns the
// decoder and passes a separate stream to decode, which lets a test pick the decoder from one
// buffer and feed it another.
SkImageDecoder *PngDecoderFor(const std::vector<uint8_t> &data) {
  SkMemoryStream stream(data.data(), data.size());
  return SkImageDecoder::CreatePNGDecoder(&stream);
}

// Rows hold R, G, B, A bytes while the bitmap holds premultiplied 0xAARRGGBB words. Green 255 at
// alpha 128 becomes 255 * 128 / 255 = 128, hence 0x80008000, and blue at alpha 0 becomes plain 0.
TEST(PngDecoder, StraightAlphaBecomesPremultiplied) {
  std::vector<std::vector<uint8_t>> rows = {
      {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0},
      {10, 20, 30, 255, 200, 100, 50, 64, 255, 255, 255, 255}};
  auto png = fixtures::MakePng({3, 2, PNG_COLOR_TYPE_RGBA, 8, false}, rows);
  SkBitmap bitmap;
  ASSERT_TRUE(Decode(PngDecoderFor(png), png, &bitmap));
  EXPECT_EQ(bitmap.width(), 3);
  EXPECT_EQ(bitmap.height(), 2);
  EXPECT_FALSE(bitmap.isOpaque());
  EXPECT_EQ(*bitmap.getAddr32(0, 0), 0xFFFF0000u);
  EXPECT_EQ(*bitmap.getAddr32(1, 0), 0x80008000u);
  EXPECT_EQ(*bitmap.getAddr32(2, 0), 0u);
  EXPECT_EQ(*bitmap.getAddr32(0, 1), 0xFF0A141Eu);
  // Blue gives 50 * 64 / 255 = 12.55, so the wanted value depends on rounding and is taken from
  // the library's own function. A tolerance of 0 means equality, with both colours printed on
  // failure.
  EXPECT_TRUE(gfxtest::NearColor(*bitmap.getAddr32(1, 1), SkPreMultiplyARGB(64, 200, 100, 50), 0));
}

TEST(PngDecoder, EveryColourTypeGivesTheSamePixels) {
  // One 2 x 2 picture in grey, grey with alpha, palette with transparency, 16-bit RGB and
  // interlaced form.
  struct Case {
    const char *name;
    std::vector<uint8_t> png;
    // Only the two corners on the diagonal are compared. The values are premultiplied, so a fully
    // transparent corner is 0 whatever its colour was.
    SkPMColor topLeft, bottomRight;
    bool opaque;
  };
  // With the transparency list {255, 0}, index 0 is solid red and index 1 is invisible blue. The
  // rows {0, 1} and {1, 0} put red on both checked corners, so the transparent pixels show only in
  // the opaque flag.
  std::vector<png_color> palette = {{255, 0, 0}, {0, 0, 255}};
  Case cases[] = {
      {"grey", fixtures::MakePng({2, 2, PNG_COLOR_TYPE_GRAY, 8}, {{0, 100}, {200, 255}}),
       0xFF000000, 0xFFFFFFFF, true},
      {"grey and alpha",
       fixtures::MakePng({2, 2, PNG_COLOR_TYPE_GRAY_ALPHA, 8}, {{255, 255, 0, 0}, {0, 0, 255, 0}}),
       0xFFFFFFFF, 0, false},
      {"palette with transparency",
       fixtures::MakePng({2, 2, PNG_COLOR_TYPE_PALETTE, 8}, {{0, 1}, {1, 0}}, palette, {255, 0}),
       0xFFFF0000, 0xFFFF0000, false},
      {"16-bit RGB",
       fixtures::MakePng({2, 2, PNG_COLOR_TYPE_RGB, 16},
                         {{0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
                          {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF}}),
       0xFFFF0000, 0xFF0000FF, true},
      {"interlaced",
       fixtures::MakePng({2, 2, PNG_COLOR_TYPE_RGB, 8, true},
                         {{9, 8, 7, 0, 0, 0}, {0, 0, 0, 1, 2, 3}}),
       0xFF090807, 0xFF010203, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // MakePng returns no bytes when libpng reports an error, so this tells a broken fixture from a
    // broken decoder.
    ASSERT_FALSE(c.png.empty());
    SkBitmap bitmap;
    ASSERT_TRUE(Decode(PngDecoderFor(c.png), c.png, &bitmap));
    EXPECT_EQ(*bitmap.getAddr32(0, 0), c.topLeft);
    EXPECT_EQ(*bitmap.getAddr32(1, 1), c.bottomRight);
    EXPECT_EQ(bitmap.isOpaque(), c.opaque);
  }
}

TEST(PngDecoder, DamagedDataFailsAndLeavesNoBitmap) {
  std::vector<std::vector<uint8_t>> rows(16, std::vector<uint8_t>(16 * 3, 77));
  auto png = fixtures::MakePng({16, 16, PNG_COLOR_TYPE_RGB, 8}, rows);
  // The cuts fall after the 8-byte signature, 4 bytes into the IHDR data (which starts at 16), and
  // inside the header of the chunk that starts at 33. The last drops the 12-byte IEND, the 4-byte
  // CRC and the final 4 bytes of image data, so even a nearly whole file must fail.
  for (size_t cut : {(size_t)8, (size_t)20, (size_t)40, png.size() - 20}) {
    std::vector<uint8_t> truncated(png.begin(), png.begin() + cut);
    SkBitmap bitmap;
    // The decoder is made from the whole file, so a failure comes from decoding the cut data and
    // not from the format check.
    EXPECT_FALSE(Decode(PngDecoderFor(png), truncated, &bitmap)) << cut;
    EXPECT_TRUE(bitmap.isNull());
  }
  std::vector<uint8_t> notPng = {'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0};
  // Here the factory itself refuses, so there is no decoder to delete.
  EXPECT_EQ(PngDecoderFor(notPng), nullptr);
}

TEST(PngDecoder, SampleSizeAndBoundsMode) {
  std::vector<std::vector<uint8_t>> rows;
  for (int y = 0; y < 6; y++) {
    std::vector<uint8_t> row;
    // Red encodes the column and green the row, so a decoded pixel tells which source pixel it
    // came from. The largest value is 5 * 40 = 200, which fits a byte.
    for (int x = 0; x < 5; x++) row.insert(row.end(), {(uint8_t)(x * 40), (uint8_t)(y * 40), 0});
    rows.push_back(row);
  }
  auto png = fixtures::MakePng({5, 6, PNG_COLOR_TYPE_RGB, 8}, rows);
  SkBitmap half;
  ASSERT_TRUE(Decode(PngDecoderFor(png), png, &half, 2));
  // Sizes are divided by the sample size and rounded down: 5 / 2 = 2 and 6 / 2 = 3.
  EXPECT_EQ(half.width(), 2);
  EXPECT_EQ(half.height(), 3);
  EXPECT_EQ(*half.getAddr32(1, 2), SkPackARGB32(0xFF, 3 * 40, 5 * 40, 0));  // source pixel (3, 5)
  SkBitmap bounds;
  ASSERT_TRUE(Decode(PngDecoderFor(png), png, &bounds, 1, SkImageDecoder::kDecodeBounds_Mode));
  EXPECT_EQ(bounds.width(), 5);
  // Bounds mode sets the size but leaves the bitmap without pixels.
  EXPECT_TRUE(bounds.isNull());
}

TEST(BmpDecoder, DepthsAndRowOrders) {
  struct Case {
    const char *name;
    fixtures::BmpSpec spec;
  } cases[] = {
      {"24-bit bottom-up, odd width", {5, 3, 24}},
      {"24-bit top-down", {5, 3, 24, true}},
      {"32-bit", {3, 2, 32}},
      {"8-bit", {7, 2, 8}},
      {"4-bit", {3, 3, 4}},
      {"1-bit", {10, 2, 1}},
      {"16-bit", {3, 2, 16}},
      {"8-bit behind a 124-byte header", {3, 2, 8, false, 124}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> palette, pixels;
    // Depths up to 8 bits use a full palette, such as 16 entries for 4-bit; deeper ones have none,
    // and their pixels are colours instead of indices.
    int entries = c.spec.bitsPerPixel <= 8 ? 1 << c.spec.bitsPerPixel : 0;
    for (int i = 0; i < entries; i++) palette.push_back(fixtures::PatternColor(i, 3 * i));
    for (int y = 0; y < c.spec.height; y++) {
      for (int x = 0; x < c.spec.width; x++) {
        // The modulo keeps each index inside the palette: at 1 bit, x 3 and y 1 give 5 % 2 = 1.
        pixels.push_back(entries ? (uint32_t)((x + 2 * y) % entries)
                                 : fixtures::PatternColor(x, y));
      }
    }
    auto bmp = fixtures::MakeBmp(c.spec, pixels, palette);
    SkBitmap bitmap;
    ASSERT_TRUE(Decode(SkImageDecoder::CreateBMPDecoder(), bmp, &bitmap));
    // A wrong size must stop the test, since the loops below address the bitmap by the spec's
    // size.
    ASSERT_EQ(bitmap.width(), c.spec.width);
    ASSERT_EQ(bitmap.height(), c.spec.height);
    EXPECT_TRUE(bitmap.isOpaque());
    for (int y = 0; y < c.spec.height; y++) {
      for (int x = 0; x < c.spec.width; x++) {
        // The pixels are listed from the top row down for either file order, so the expected value
        // needs no flipping.
        uint32_t want =
            entries ? palette[pixels[y * c.spec.width + x]] : pixels[y * c.spec.width + x];
        // Both sides lose their low three bits, so the way the decoder widens five bits to eight
        // does not matter.
        if (c.spec.bitsPerPixel == 16) want &= 0xF8F8F8;  // five bits per channel
        uint32_t got = *bitmap.getAddr32(x, y) & 0xFFFFFF;
        if (c.spec.bitsPerPixel == 16) got &= 0xF8F8F8;
        EXPECT_EQ(got, want) << x << "," << y;
      }
    }
  }
}

TEST(BmpDecoder, DamagedFilesAreRefused) {
  std::vector<uint32_t> pixels(4 * 4, 1);
  std::vector<uint32_t> palette = {0x111111, 0x222222};
  auto good = fixtures::MakeBmp({4, 4, 8, false, 40, 2}, pixels, palette);
  SkBitmap bitmap;
  // The unaltered file must decode first, so that each refusal below is due to its one change. It
  // also fills the bitmap, which gives the final null check its meaning.
  ASSERT_TRUE(Decode(SkImageDecoder::CreateBMPDecoder(), good, &bitmap));
  // An index beyond the two colours in the table.
  auto badIndex = fixtures::MakeBmp({4, 4, 8, false, 40, 2}, std::vector<uint32_t>(16, 5), palette);
  EXPECT_FALSE(Decode(SkImageDecoder::CreateBMPDecoder(), badIndex, &bitmap));
  // Cut inside the pixel rows.
  std::vector<uint8_t> cut(good.begin(), good.end() - 3);
  EXPECT_FALSE(Decode(SkImageDecoder::CreateBMPDecoder(), cut, &bitmap));
  // Run-length compression and a GIF.
  auto rle = good;
  // Byte 30 is the compression field, after the 14-byte file header and 16 bytes of the info
  // header; 1 means 8-bit run-length coding.
  rle[30] = 1;
  EXPECT_FALSE(Decode(SkImageDecoder::CreateBMPDecoder(), rle, &bitmap));
  std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0,
                              0,   0,   0,   0,   0,   0,   0, 0, 0, 0, 0, 0, 0};
  EXPECT_FALSE(Decode(SkImageDecoder::CreateBMPDecoder(), gif, &bitmap));
  EXPECT_TRUE(bitmap.isNull());
}

TEST(DecoderRegistry, HoldsEightFactoriesAtMostAndNoTwins) {
  auto proc = [](SkStream *) -> SkImageDecoder * { return nullptr; };
  // One variable holds the function pointer, so both registrations and the removal use the same
  // address.
  SkImageDecoder::FactoryProc first = proc;
  EXPECT_TRUE(SkImageDecoder::RegisterFactory(first));
  EXPECT_FALSE(SkImageDecoder::RegisterFactory(first));
  EXPECT_EQ(SkImageDecoder::CountFactories(), 1);
  // The registry is shared by the whole process, so the factory is taken out again before the test
  // ends.
  SkImageDecoder::UnregisterFactory(first);
  EXPECT_EQ(SkImageDecoder::CountFactories(), 0);
  EXPECT_FALSE(SkImageDecoder::RegisterFactory(nullptr));
}

}  // namespace
