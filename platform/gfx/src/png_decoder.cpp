// The kit's PNG decoder over libpng (reading only). Every format is expanded to 8-bit RGBA
// rows (palette, grey and transparency expanded, 16-bit samples reduced), which the
// sampler premultiplies into the bitmap. libpng reports errors by a long jump back into
// onDecode; nothing with a destructor lives in the frames it unwinds.
//
// libpng takes its memory from the kit's heap (with the heap's limit), and is held to
// what a setup picture needs before it takes any: at most 8192 pixels on a side, no chunk
// beyond 1 MiB but the image data, and every ancillary chunk but the transparency skipped
// unread (text, palettes suggestions, profiles, private chunks: the decoder uses none of
// them, and a skipped chunk costs no memory however long it says it is). A picture whose
// file is too short to inflate to the size its header declares is refused before its
// pixels are allocated.
#include <png.h>
#include <setjmp.h>
#include <string.h>

#include "gfx/image_decoder.h"

namespace {

// The largest width and height of a setup picture: beyond the largest screen the
// firmware drives.
constexpr png_uint_32 kMaxSide = 8192;
// The largest chunk libpng may read into memory (the image data excepted): the palette
// and transparency take a kilobyte; the limit leaves room for metadata that is skipped.
constexpr png_alloc_size_t kMaxChunkBytes = 1024 * 1024;
// Ancillary chunks (text, sPLT, unknown) libpng may keep: none is kept, so a few.
constexpr png_uint_32 kMaxCachedChunks = 16;
// Deflate codes at best 258 bytes in 2 bits: no stream inflates to more than 1032 times
// its size (a few bytes of stream header and block ends aside).
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateSlack = 64;

// The ancillary chunks libpng knows and the decoder does not use; tRNS is kept.
const png_byte kSkippedChunks[] = {
    'b', 'K', 'G', 'D', '\0', 'c', 'H', 'R', 'M', '\0', 'e', 'X', 'I', 'f', '\0',
    'g', 'A', 'M', 'A', '\0', 'h', 'I', 'S', 'T', '\0', 'i', 'C', 'C', 'P', '\0',
    'i', 'T', 'X', 't', '\0', 'o', 'F', 'F', 's', '\0', 'p', 'C', 'A', 'L', '\0',
    'p', 'H', 'Y', 's', '\0', 's', 'B', 'I', 'T', '\0', 's', 'C', 'A', 'L', '\0',
    's', 'P', 'L', 'T', '\0', 's', 'R', 'G', 'B', '\0', 't', 'E', 'X', 't', '\0',
    't', 'I', 'M', 'E', '\0', 'z', 'T', 'X', 't', '\0'};

struct DecodeBuffers {
  uint8_t *fRow;
  uint8_t *fImage;
};

// The stream libpng reads from, and how much of it has been read (the signature counted).
struct Source {
  SkStream *fStream;
  uint64_t fConsumed;
};

void ReadData(png_structp png, png_bytep data, size_t length) {
  Source *source = (Source *)png_get_io_ptr(png);
  if (source->fStream->read(data, length) != length) png_error(png, "truncated data");
  source->fConsumed += length;
}

// True when the bytes left in the stream could inflate to the picture's image data. A
// stream that does not know its length passes (libpng then finds the data missing).
bool DataCanHoldPicture(Source *source, png_uint_32 width, png_uint_32 height, int bitDepth,
                        int channels) {
  uint64_t length = source->fStream->getLength();
  if (length == 0) return true;
  uint64_t left = length > source->fConsumed ? length - source->fConsumed : 0;
  // The picture's bytes without filter bytes: less than any interlacing makes of them.
  uint64_t rowBytes = ((uint64_t)width * (uint64_t)channels * (uint64_t)bitDepth + 7) / 8;
  uint64_t needed = rowBytes * height;
  return (left + kInflateSlack) * kMaxInflateRatio >= needed;
}

void OnError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Holds libpng to what a setup picture needs (see the top of the file).
void SetLimits(png_structp png) {
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_set_chunk_cache_max(png, kMaxCachedChunks);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, 0);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks,
                              (int)(sizeof(kSkippedChunks) / 5));
}

png_voidp PngMalloc(png_structp, png_alloc_size_t size) {
  return sk_malloc(size);
}

void PngFree(png_structp, png_voidp block) {
  sk_free(block);
}

class SkPNGImageDecoder : public SkImageDecoder {
 public:
  Format getFormat() const override { return kPNG_Format; }

 protected:
  bool onDecode(SkStream *stream, SkBitmap *bitmap, Mode mode) override;

 private:
  bool decodeRows(png_structp png, png_infop info, Source *source, SkBitmap *bitmap, Mode mode,
                  DecodeBuffers *buffers);
};

bool SkPNGImageDecoder::decodeRows(png_structp png, png_infop info, Source *source,
                                   SkBitmap *bitmap, Mode mode, DecodeBuffers *buffers) {
  png_read_info(png, info);
  png_uint_32 width, height;
  int bitDepth, colorType, interlace;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  if (width == 0 || height == 0 || (uint64_t)width * height > GetMaxPixels() ||
      width > kMaxSide || height > kMaxSide) {
    return false;
  }
  int fileChannels = png_get_channels(png, info);  // before the expansions below
  bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
  if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_tRNS_to_alpha(png);
    hasAlpha = true;
  }
  if (bitDepth == 16) png_set_strip_16(png);
  if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
    png_set_gray_to_rgb(png);
  if (!hasAlpha) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  if (png_get_rowbytes(png, info) != (size_t)width * 4) return false;

  SkScaledBitmapSampler sampler((int)width, (int)height, getSampleSize());
  bitmap->setConfig(SkBitmap::kARGB_8888_Config, sampler.scaledWidth(), sampler.scaledHeight());
  bitmap->setIsOpaque(!hasAlpha);
  if (mode == kDecodeBounds_Mode) return true;
  if (!DataCanHoldPicture(source, width, height, bitDepth, fileChannels))
    return false;
  if (!allocPixelRef(bitmap) ||
      !sampler.begin(bitmap, SkScaledBitmapSampler::kRGBA, getDitherImage())) {
    return false;
  }
  size_t rowBytes = (size_t)width * 4;
  if (passes > 1) {
    // Interlaced: every pass touches every row, so the whole image is kept.
    buffers->fImage = (uint8_t *)sk_calloc(rowBytes * height);
    if (buffers->fImage == nullptr) return false;
    for (int pass = 0; pass < passes; pass++) {
      for (png_uint_32 y = 0; y < height; y++)
        png_read_row(png, buffers->fImage + rowBytes * y, nullptr);
    }
    for (int y = 0; y < sampler.scaledHeight(); y++) {
      sampler.next(buffers->fImage + rowBytes * (size_t)(sampler.srcY0() + y * sampler.srcDY()));
    }
    return true;
  }
  buffers->fRow = (uint8_t *)sk_malloc(rowBytes);
  if (buffers->fRow == nullptr) return false;
  int wanted = sampler.srcY0();
  int written = 0;
  for (png_uint_32 y = 0; y < height && written < sampler.scaledHeight(); y++) {
    png_read_row(png, buffers->fRow, nullptr);
    if ((int)y == wanted) {
      sampler.next(buffers->fRow);
      written++;
      wanted += sampler.srcDY();
    }
  }
  return true;
}

bool SkPNGImageDecoder::onDecode(SkStream *stream, SkBitmap *bitmap, Mode mode) {
  uint8_t signature[8];
  if (!stream->rewind() || !stream->readFully(signature, sizeof(signature)) ||
      png_sig_cmp(signature, 0, sizeof(signature)) != 0) {
    return false;
  }
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning,
                                             nullptr, PngMalloc, PngFree);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  DecodeBuffers *buffers = (DecodeBuffers *)sk_calloc(sizeof(DecodeBuffers));
  if (info == nullptr || buffers == nullptr) {
    png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    sk_free(buffers);
    return false;
  }
  Source source = {stream, sizeof(signature)};
  png_set_sig_bytes(png, (int)sizeof(signature));
  png_set_read_fn(png, &source, ReadData);
  SetLimits(png);
  volatile bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) ok = decodeRows(png, info, &source, bitmap, mode, buffers);
  sk_free(buffers->fRow);
  sk_free(buffers->fImage);
  sk_free(buffers);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) bitmap->reset();
  return ok;
}

}  // namespace

SkImageDecoder *SkImageDecoder::CreatePNGDecoder(SkStream *stream) {
  uint8_t signature[8];
  if (stream == nullptr || !stream->readFully(signature, sizeof(signature))) return nullptr;
  if (png_sig_cmp(signature, 0, sizeof(signature)) != 0) return nullptr;
  return new SkPNGImageDecoder();
}
