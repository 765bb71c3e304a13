// The decoding framework: decoder defaults, the registry of decoder factories, pixel
// allocation and the scaled sampler that writes decoded rows into a bitmap.
#include <string.h>

#include "gfx/image_decoder.h"

// Gives decoders a common entry point, keeps a small table of decoder factories and shrinks
// decoded rows into 32-bit bitmaps. The table and the pixel limit are shared by all decoders. A
// sampler is built for the source size, begin ties it to a bitmap of the scaled size, and next
// then writes one destination row per call, from top to bottom.
static const int kMaxFactories = 8;
static SkImageDecoder::FactoryProc gFactories[kMaxFactories];
static int gFactoryCount = 0;
// Starts at 2 to the 30th, as many pixels as a 32768 x 32768 image.
static uint64_t gMaxPixels = 0x40000000;

SkImageDecoder::SkImageDecoder() : fAllocator(nullptr), fSampleSize(1), fDitherImage(true) {}

SkImageDecoder::~SkImageDecoder() {}

bool SkImageDecoder::decode(SkStream *stream, SkBitmap *bitmap, SkBitmap::Config pref, Mode mode) {
  if (stream == nullptr || bitmap == nullptr) return false;
  if (pref != SkBitmap::kNo_Config && pref != SkBitmap::kARGB_8888_Config) return false;
  // Decoding goes into a local bitmap, so a failure part way leaves the caller with a reset
  // bitmap, not a half-filled one.
  SkBitmap result;
  if (!onDecode(stream, &result, mode)) {
    bitmap->reset();
    return false;
  }
  *bitmap = result;
  return true;
}

bool SkImageDecoder::allocPixelRef(SkBitmap *bitmap) const {
  return bitmap->allocPixels(fAllocator);
}

bool SkImageDecoder::RegisterFactory(FactoryProc proc) {
  if (proc == nullptr || gFactoryCount == kMaxFactories) return false;
  for (int i = 0; i < gFactoryCount; i++) {
    // A duplicate is refused, so the single removal in UnregisterFactory is enough to take a
    // factory out.
    if (gFactories[i] == proc) return false;
  }
  gFactories[gFactoryCount++] = proc;
  return true;
}

void SkImageDecoder::UnregisterFactory(FactoryProc proc) {
  for (int i = 0; i < gFactoryCount; i++) {
    if (gFactories[i] == proc) {
      // Closing the gap keeps the registration order and keeps the indexes from 0 to the count
      // usable with GetFactory.
      for (int j = i + 1; j < gFactoryCount; j++) gFactories[j - 1] = gFactories[j];
      gFactoryCount--;
      return;
    }
  }
}

int SkImageDecoder::CountFactories() {
  return gFactoryCount;
}

SkImageDecoder::FactoryProc SkImageDecoder::GetFactory(int index) {
  return index >= 0 && index < gFactoryCount ? gFactories[index] : nullptr;
}

uint64_t SkImageDecoder::GetMaxPixels() {
  return gMaxPixels;
}

void SkImageDecoder::SetMaxPixels(uint64_t pixels) {
  gMaxPixels = pixels;
}

// ---------------------------------------------------------------------------------------
// Scaled sampler

SkScaledBitmapSampler::SkScaledBitmapSampler(int srcWidth, int srcHeight, int sampleSize) {
  if (srcWidth < 1) srcWidth = 1;
  if (srcHeight < 1) srcHeight = 1;
  if (sampleSize < 1) sampleSize = 1;
  // The step never exceeds the source side, so the scaled size is at least 1: a width of 3 at
  // sample size 8 uses step 3 and gives width 1.
  int dx = sampleSize < srcWidth ? sampleSize : srcWidth;
  int dy = sampleSize < srcHeight ? sampleSize : srcHeight;
  // A partial cell at the end is dropped: width 10 at step 4 gives 2 pixels, taken from columns 2
  // and 6.
  fScaledWidth = srcWidth / dx;
  fScaledHeight = srcHeight / dy;
  fDX = dx;
  fDY = dy;
  // The middle pixel of each sample cell.
  fX0 = dx / 2;
  // next does not use fY0 or fDY to skip rows; the caller has to pass row fY0 and then every
  // fDY-th row after it.
  fY0 = dy / 2;
  fSrcPixelSize = 0;
  fConfig = kRGB;
  fDstRow = nullptr;
  fDstRowBytes = 0;
  fCurrentRow = 0;
}

bool SkScaledBitmapSampler::begin(SkBitmap *dst, SrcConfig config, bool dither) {
  (void)dither;  // 32-bit destinations need no dithering
  // Bytes per source pixel, indexed by the SrcConfig value, so the order must follow that enum.
  static const int kPixelSizes[] = {1, 3, 4, 4, 3, 4};
  if ((unsigned)config > kBGRX || dst == nullptr || !dst->readyToDraw()) return false;
  // next writes fScaledWidth pixels per row without further checks, so the size must match
  // exactly.
  if (dst->width() != fScaledWidth || dst->height() != fScaledHeight) return false;
  fConfig = config;
  fSrcPixelSize = kPixelSizes[config];
  // A raw pointer is kept, so the bitmap's pixels must stay in place until the last call to next.
  fDstRow = (uint8_t *)dst->getPixels();
  fDstRowBytes = dst->rowBytes();
  fCurrentRow = 0;
  return true;
}

// One destination row from a source row: every step-th pixel, starting at the first one.
template <SkScaledBitmapSampler::SrcConfig Config>
static unsigned SampleRow(uint32_t *dst, const uint8_t *s, int count, size_t step) {
  // The AND of all alphas stays 0xFF only if every pixel is opaque; formats without alpha never
  // change it.
  unsigned alphaAnd = 0xFF;
  for (int x = 0; x < count; x++, s += step) {
    // Config is a template argument, so the choice can be settled at compile time instead of once
    // per pixel.
    switch (Config) {
      case SkScaledBitmapSampler::kGray:
        dst[x] = SkPackARGB32(0xFF, s[0], s[0], s[0]);
        break;
      case SkScaledBitmapSampler::kRGB:
      case SkScaledBitmapSampler::kRGBX:
        dst[x] = SkPackARGB32(0xFF, s[0], s[1], s[2]);
        break;
      case SkScaledBitmapSampler::kBGR:
      case SkScaledBitmapSampler::kBGRX:
        dst[x] = SkPackARGB32(0xFF, s[2], s[1], s[0]);
        break;
      case SkScaledBitmapSampler::kRGBA:
        alphaAnd &= s[3];
        dst[x] = SkPreMultiplyARGB(s[3], s[0], s[1], s[2]);
        break;
    }
  }
  return alphaAnd;
}

bool SkScaledBitmapSampler::next(const uint8_t *src) {
  // Refuses calls before a successful begin, null rows and rows past the last one, without
  // advancing.
  if (fDstRow == nullptr || src == nullptr || fCurrentRow >= fScaledHeight) return false;
  uint32_t *dst = (uint32_t *)fDstRow;
  const uint8_t *s = src + (size_t)fX0 * fSrcPixelSize;
  size_t step = (size_t)fDX * fSrcPixelSize;
  unsigned alphaAnd = 0xFF;
  switch (fConfig) {
    case kGray:
      alphaAnd = SampleRow<kGray>(dst, s, fScaledWidth, step);
      break;
    case kRGB:
      alphaAnd = SampleRow<kRGB>(dst, s, fScaledWidth, step);
      break;
    case kRGBX:
      alphaAnd = SampleRow<kRGBX>(dst, s, fScaledWidth, step);
      break;
    case kRGBA:
      alphaAnd = SampleRow<kRGBA>(dst, s, fScaledWidth, step);
      break;
    case kBGR:
      alphaAnd = SampleRow<kBGR>(dst, s, fScaledWidth, step);
      break;
    case kBGRX:
      alphaAnd = SampleRow<kBGRX>(dst, s, fScaledWidth, step);
      break;
  }
  fDstRow += fDstRowBytes;
  fCurrentRow++;
  // True means the row has a pixel that is not opaque. False is also the answer for a refused row,
  // so it does not signal failure.
  return alphaAnd != 0xFF;
}
