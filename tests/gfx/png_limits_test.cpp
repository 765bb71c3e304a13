// What the PNG decoder spends on hostile files: a chunk or a header that declares far more
// data than the file holds is refused before the decoder takes memory for it, and the
// chunks a setup picture does not need cost nothing; the kit heap's ledger tells.
#include <zlib.h>

#include <string>

#include "gfx_test_support.h"
#include "platform/gfx/src/kit_heap.h"
#include "png_fixture.h"

namespace {

void PutBigEndian(std::vector<uint8_t> *out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back((uint8_t)(value >> shift));
}

// A chunk with its length, type, data and CRC.
std::vector<uint8_t> Chunk(const char type[4], const std::vector<uint8_t> &data) {
  std::vector<uint8_t> out;
  PutBigEndian(&out, (uint32_t)data.size());
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uLong crc = crc32(0, (const Bytef *)type, 4);
  crc = crc32(crc, data.data(), (uInt)data.size());
  PutBigEndian(&out, (uint32_t)crc);
  return out;
}

// The bytes of a PNG with extra bytes inserted right after its IHDR chunk.
std::vector<uint8_t> AfterHeader(std::vector<uint8_t> png, const std::vector<uint8_t> &extra) {
  const size_t kEndOfHeader = 8 + 4 + 4 + 13 + 4;
  png.insert(png.begin() + kEndOfHeader, extra.begin(), extra.end());
  return png;
}

std::vector<uint8_t> Bytes(const std::string &text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Deflated(const std::string &text) {
  uLongf size = compressBound(text.size());
  std::vector<uint8_t> out(size);
  compress(out.data(), &size, (const Bytef *)text.data(), text.size());
  out.resize(size);
  return out;
}

std::vector<uint8_t> SmallPicture() {
  std::vector<std::vector<uint8_t>> rows = {{10, 20, 30, 40, 50, 60}, {70, 80, 90, 100, 110, 120}};
  return fixtures::MakePng({2, 2, PNG_COLOR_TYPE_RGB, 8}, rows);
}

struct Outcome {
  bool decoded;
  size_t grown;  // the most the kit heap held beyond what it held before
  uint64_t refused;
  SkBitmap bitmap;
};

Outcome DecodeWatched(const std::vector<uint8_t> &data) {
  Outcome outcome{};
  SkHeapStats before;
  sk_heap_get_stats(&before);
  sk_heap_reset_watch();
  SkMemoryStream stream(data.data(), data.size());
  SkImageDecoder *decoder = SkImageDecoder::CreatePNGDecoder(&stream);
  if (decoder != nullptr) {
    outcome.decoded = decoder->decode(&stream, &outcome.bitmap, SkBitmap::kARGB_8888_Config,
                                      SkImageDecoder::kDecodePixels_Mode);
    delete decoder;
  }
  SkHeapStats after;
  sk_heap_get_stats(&after);
  outcome.grown = after.fHighWater - before.fInUse;
  outcome.refused = after.fRefused;
  return outcome;
}

// What libpng and the decoder need for a small picture, with room to spare; a hostile
// size that got through would be gigabytes.
constexpr size_t kModestBytes = 256 * 1024;

TEST(PngLimits, AChunkDeclaringGigabytesIsRefusedWithoutTakingTheMemory) {
  // Each chunk kind declares 2 GB less 16 bytes and brings 64 bytes before the file ends.
  const char *kinds[] = {"sPLT", "tEXt", "zTXt", "iTXt", "iCCP", "eXIf", "prVt", "PLTE", "tRNS"};
  for (const char *kind : kinds) {
    SCOPED_TRACE(kind);
    std::vector<uint8_t> chunk;
    PutBigEndian(&chunk, 0x7FFFFFF0u);
    chunk.insert(chunk.end(), kind, kind + 4);
    chunk.resize(chunk.size() + 64, 'x');
    Outcome outcome = DecodeWatched(AfterHeader(SmallPicture(), chunk));
    EXPECT_FALSE(outcome.decoded);
    EXPECT_TRUE(outcome.bitmap.isNull());
    EXPECT_LT(outcome.grown, kModestBytes);
    EXPECT_EQ(outcome.refused, 0u);  // refused by the decoder, not by the heap's limit
  }
}

TEST(PngLimits, AHeaderDeclaringAHugePictureOverAFewBytesIsRefusedBeforeItsPixelsAreTaken) {
  // 8192 x 8192 RGB would be 256 MiB of pixels; the file holds a few dozen bytes of image
  // data, which no deflate stream can inflate to that.
  std::vector<uint8_t> header;
  PutBigEndian(&header, 8192);
  PutBigEndian(&header, 8192);
  header.insert(header.end(), {8, PNG_COLOR_TYPE_RGB, 0, 0, 0});
  std::vector<uint8_t> png = SmallPicture();
  std::vector<uint8_t> ihdr = Chunk("IHDR", header);
  std::copy(ihdr.begin(), ihdr.end(), png.begin() + 8);
  Outcome outcome = DecodeWatched(png);
  EXPECT_FALSE(outcome.decoded);
  EXPECT_LT(outcome.grown, kModestBytes);
  EXPECT_EQ(outcome.refused, 0u);
}

TEST(PngLimits, PicturesOverEightThousandPixelsOnASideAreRefused) {
  struct Case {
    int width, height;
    bool decodes;
  } cases[] = {{8192, 1, true}, {1, 8192, true}, {8193, 1, false}, {1, 8193, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    std::vector<std::vector<uint8_t>> rows(c.height, std::vector<uint8_t>(c.width * 3, 200));
    Outcome outcome =
        DecodeWatched(fixtures::MakePng({c.width, c.height, PNG_COLOR_TYPE_RGB, 8}, rows));
    EXPECT_EQ(outcome.decoded, c.decodes);
  }
}

TEST(PngLimits, TextPalettesAndProfilesAreSkippedAndThePictureStillDecodes) {
  std::vector<uint8_t> splt = Bytes("spare");
  splt.push_back(0);
  splt.push_back(8);  // sample depth, then one entry of red, green, blue, alpha, frequency
  splt.insert(splt.end(), {1, 2, 3, 4, 0, 1});
  std::vector<uint8_t> ztxt = Bytes("Comment");
  ztxt.insert(ztxt.end(), {0, 0});
  std::vector<uint8_t> deflated = Deflated(std::string(600000, 'z'));  // inflates 600 kB
  ztxt.insert(ztxt.end(), deflated.begin(), deflated.end());
  std::vector<uint8_t> extra;
  for (const auto &chunk :
       {Chunk("tEXt", Bytes(std::string("Title") + '\0' + "setup")), Chunk("zTXt", ztxt),
        Chunk("sPLT", splt),
        Chunk("iTXt", Bytes(std::string("Author") + '\0' + '\0' + '\0' + '\0' + '\0' + "me")),
        Chunk("prVt", Bytes("private"))}) {
    extra.insert(extra.end(), chunk.begin(), chunk.end());
  }
  Outcome outcome = DecodeWatched(AfterHeader(SmallPicture(), extra));
  ASSERT_TRUE(outcome.decoded);
  EXPECT_EQ(*outcome.bitmap.getAddr32(0, 0), 0xFF0A141Eu);
  EXPECT_EQ(*outcome.bitmap.getAddr32(1, 1), 0xFF646E78u);
  EXPECT_LT(outcome.grown, kModestBytes);  // the zTXt text was not inflated
}

}  // namespace
