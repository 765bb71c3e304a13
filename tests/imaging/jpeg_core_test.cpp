// The decoder core: colour conversion and inverse DCT with their exact constants, the
// canonical Huffman codes, and scans shaped by hand: a run of zeros past the last
// coefficient, an invalid code and tables the baseline does not allow.
#include <gtest/gtest.h>

#include <vector>

#include "common/pool.h"
#include "jpeg_fixture.h"
#include "toolkit/imaging/image_decoders.h"
#include "toolkit/imaging/jpeg_decoder.h"

namespace {

TEST(JpegColour, YCbCrToRgbWithClamping) {
  const struct {
    INT16 y, cb, cr;
    UINT32 rgb;
  } cases[] = {
      {0, 0, 0, 0x00000000},     {255, 0, 0, 0x00FFFFFF},
      {100, 0, 200, 0x00FF0064},                           // red 385 clamped to 255, green -43 to 0
      {128, 0, 0, 0x00808080},   {-20, 0, 0, 0x00000000},  // negative results become 0
  };
  for (const auto &c : cases) {
    EXPECT_EQ(ConvertYCbCrToRgb(c.y, c.cb, c.cr), c.rgb) << c.y << " " << c.cb << " " << c.cr;
  }
  // One case worked through the constants: Y' = 128 x 16384.
  INT32 y = 128 * 16384;
  UINT32 r = (UINT32)((y + 50 * 23400) >> 14), g = (UINT32)((y + 50 * 5638 - 50 * 11700) >> 14);
  UINT32 b = (UINT32)((y + ((-50 * 5638) >> 3) - 50 * 28190) >> 14);
  EXPECT_EQ(ConvertYCbCrToRgb(128, -50, 50), r << 16 | g << 8 | b);
}

TEST(JpegInverseDct, DcOnlyRowGivesAConstantAndTheBasisIsCosine) {
  INT16 dc[8] = {800, 0, 0, 0, 0, 0, 0, 0};
  JpegInverseDct8(dc, 1);
  for (int i = 0; i < 8; i++) EXPECT_EQ(dc[i], 282);  // (800 x 11585 >> 14) >> 1
  // The first cosine: large at the ends, opposite signs, symmetric within one step.
  INT16 first[16] = {0, 0, 1000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  JpegInverseDct8(first, 2);  // every second value
  EXPECT_EQ(first[0], 490);
  EXPECT_EQ(first[14], -490);
  EXPECT_NEAR(first[2], 415, 1);
  EXPECT_NEAR(first[12], -416, 1);
}

TEST(JpegHuffman, CanonicalCodesInLengthOrder) {
  // Two codes of length 2, one of length 3, one of length 5.
  std::vector<UINT8> table = {0x10, 0, 2, 1, 0, 1, 0,    0,    0,    0,   0,
                              0,    0, 0, 0, 0, 0, 0xA1, 0xB2, 0xC3, 0xD4};
  JPEG_HUFFMAN_TABLE huffman;
  UINTN consumed = 0;
  ASSERT_TRUE(BuildJpegHuffmanCodes(table.data(), table.size(), &huffman, &consumed));
  EXPECT_EQ(consumed, 21u);
  const JPEG_HUFFMAN_CODE expected[] = {
      {2, 0b00, 0xA1}, {2, 0b01, 0xB2}, {3, 0b100, 0xC3}, {5, 0b10100, 0xD4}, {17, 0, 0}};
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(huffman.Codes[i].Length, expected[i].Length) << i;
    EXPECT_EQ(huffman.Codes[i].Code, expected[i].Code) << i;
    EXPECT_EQ(huffman.Codes[i].Symbol, expected[i].Symbol) << i;
  }
}

TEST(JpegHuffman, TablesBeyondTheBaselineAreRefused) {
  std::vector<UINT8> dc(17 + 13, 0);
  dc[0] = 0x00;
  dc[4] = 13;  // thirteen DC symbols (twelve is the most)
  JPEG_HUFFMAN_TABLE huffman;
  UINTN consumed;
  EXPECT_FALSE(BuildJpegHuffmanCodes(dc.data(), dc.size(), &huffman, &consumed));
  std::vector<UINT8> overflow(17 + 3, 0);
  overflow[0] = 0x10;
  overflow[1] = 3;  // three codes of one bit
  EXPECT_FALSE(BuildJpegHuffmanCodes(overflow.data(), overflow.size(), &huffman, &consumed));
  std::vector<UINT8> cut = {0x10, 0, 4, 0, 0, 0, 0, 0, 0, 0,
                            0,    0, 0, 0, 0, 0, 0, 1, 2};  // two of four symbols
  EXPECT_FALSE(BuildJpegHuffmanCodes(cut.data(), cut.size(), &huffman, &consumed));
}

EFI_STATUS DecodeHandMade(const std::vector<uint8_t> &jpeg) {
  VOID *buffer = nullptr;
  UINT32 size = 0, height, info, width;
  EFI_STATUS status = ConvertJpegToPixelBuffer((VOID *)jpeg.data(), jpeg.size(), &buffer, &size,
                                               &height, &info, &width);
  if (buffer != nullptr) FreeAndNullPointer(&buffer);
  return status;
}

TEST(JpegScan, RunsOfZerosMustEndInsideTheBlock) {
  // Symbol 0xF1: fifteen zeros and a value. Three of them reach coefficient 48, a fourth
  // would put its value at 64.
  const std::vector<uint8_t> symbols = {0x00, 0xF1};
  EXPECT_EQ(DecodeHandMade(fixtures::HandMadeJpeg(symbols, {0xF1, 0xF1, 0xF1, 0x00})), EFI_SUCCESS);
  EXPECT_EQ(DecodeHandMade(fixtures::HandMadeJpeg(symbols, {0xF1, 0xF1, 0xF1, 0xF1})),
            EFI_UNSUPPORTED);
  SkMemoryStream stream;
  auto bad = fixtures::HandMadeJpeg(symbols, {0xF1, 0xF1, 0xF1, 0xF1});
  stream.setMemory(bad.data(), bad.size());
  SkImageDecoder *decoder = SkImageDecoder::Factory(&stream);
  ASSERT_NE(decoder, nullptr);
  SkBitmap bitmap;
  EXPECT_FALSE(decoder->decode(&stream, &bitmap, SkBitmap::kARGB_8888_Config,
                               SkImageDecoder::kDecodePixels_Mode));
  delete decoder;
}

TEST(JpegScan, InvalidCodesAndMissingDataFail) {
  const std::vector<uint8_t> symbols = {0x00, 0x01};
  auto good = fixtures::HandMadeJpeg(symbols, {0x01, 0x00});
  ASSERT_EQ(DecodeHandMade(good), EFI_SUCCESS);
  // The scan's bits replaced by ones: no code of the tables is all ones.
  auto ones = good;
  size_t entropy = fixtures::EntropyStart(ones);
  for (size_t i = entropy; i + 2 < ones.size(); i++) ones[i] = 0xFE;
  EXPECT_EQ(DecodeHandMade(ones), EFI_UNSUPPORTED);
  // A scan that ends before its blocks do.
  auto shortScan = fixtures::HandMadeJpeg(
      symbols, {0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01,
                0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00});
  entropy = fixtures::EntropyStart(shortScan);
  std::vector<uint8_t> cut(shortScan.begin(), shortScan.begin() + (ptrdiff_t)entropy + 3);
  cut.insert(cut.end(), {0xFF, 0xD9});
  EXPECT_EQ(DecodeHandMade(cut), EFI_UNSUPPORTED);
}

TEST(JpegMarkers, ReservedMarkersAndBadLengthsAreRefusedByTheSegmentWalk) {
  auto good = fixtures::HandMadeJpeg({0x00, 0x01}, {0x00});
  ASSERT_EQ(DecodeHandMade(good), EFI_SUCCESS);
  struct Case {
    const char *name;
    std::vector<uint8_t> file;
  };
  std::vector<Case> cases;
  cases.push_back({"reserved marker 0xC8", fixtures::WithSegmentAfterStart(good, 0xC8, {1, 2})});
  auto zeroLength = good;
  zeroLength[4] = 0, zeroLength[5] = 1;  // the JFIF segment's length below its own size
  cases.push_back({"segment length 1", zeroLength});
  auto longSegment = good;
  longSegment[4] = 0xFF;  // the JFIF segment runs past the end
  cases.push_back({"segment past the end", longSegment});
  auto noStart = good;
  noStart[1] = 0xD9;
  cases.push_back({"no start of image", noStart});
  auto frame = good;
  for (const auto &s : fixtures::Segments(frame)) {
    if (s.marker == 0xC0) frame[s.offset + 9] = 1;  // one component
  }
  cases.push_back({"one-component frame", frame});
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeHandMade(c.file), EFI_UNSUPPORTED);
  }
}

}  // namespace
