// The kit's PNG decoder over libpng (reading only). Every format is expanded to 8-bit RGBA
// rows (palette, grey and transparency expanded, 16-bit samples reduced), which the
// sampler premultiplies into the bitmap. libpng reports errors by a long jump back into
// onDecode; nothing with a destructor lives in the frames it unwinds.
#include <png.h>
#include <setjmp.h>
#include <string.h>

#include "gfx/image_decoder.h"

namespace {

struct DecodeBuffers {
  uint8_t *fRow;
  uint8_t *fImage;
};

void ReadData(png_structp png, png_bytep data, size_t length) {
  SkStream *stream = (SkStream *)png_get_io_ptr(png);
  if (stream->read(data, length) != length) png_error(png, "truncated data");
}

void OnError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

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
  bool decodeRows(png_structp png, png_infop info, SkBitmap *bitmap, Mode mode,
                  DecodeBuffers *buffers);
};

bool SkPNGImageDecoder::decodeRows(png_structp png, png_infop info, SkBitmap *bitmap, Mode mode,
                                   DecodeBuffers *buffers) {
  png_read_info(png, info);
  png_uint_32 width, height;
  int bitDepth, colorType, interlace;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  if (width == 0 || height == 0 || (uint64_t)width * height > GetMaxPixels() || width > 0x7FFF ||
      height > 0x7FFF) {
    return false;
  }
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
  png_set_sig_bytes(png, (int)sizeof(signature));
  png_set_read_fn(png, stream, ReadData);
  png_set_user_limits(png, 0x7FFF, 0x7FFF);
  volatile bool ok = false;
  if (setjmp(png_jmpbuf(png)) == 0) ok = decodeRows(png, info, bitmap, mode, buffers);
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
