// Bitmaps: configuration, owned or external pixels, erase and pixel copies.
#include <string.h>

#include "gfx/bitmap.h"

#include "draw_report.h"

// Tells the observer that the memory of the bitmap's pixels holds nothing drawn any more.
static void ForgetPixels(const SkBitmap &bitmap) {
  const gfx::DrawObserver *observer = gSkDrawObserver;
  if (observer != nullptr && observer->forget != nullptr && bitmap.getPixels() != nullptr)
    observer->forget(observer->context, SkDrawSurfaceOf(bitmap));
}

// Tells the observer that every pixel of the bitmap was replaced.
static void ReportWholeCover(const SkBitmap &bitmap) {
  if (gSkDrawObserver != nullptr)
    gfx::ReportPixelsReplaced(bitmap, SkIRect::MakeWH(bitmap.width(), bitmap.height()));
}

// Owned pixel memory, shared by copies of a bitmap and freed with the last of them.
struct SkBitmap::PixelStorage {
  int32_t fRefCnt;
  void *fMemory;
};

SkBitmap::SkBitmap()
    : fPixels(nullptr),
      fStorage(nullptr),
      fConfig(kNo_Config),
      fWidth(0),
      fHeight(0),
      fRowBytes(0),
      fOpaque(false) {}

SkBitmap::SkBitmap(const SkBitmap &other)
    : fPixels(other.fPixels),
      fStorage(other.fStorage),
      fConfig(other.fConfig),
      fWidth(other.fWidth),
      fHeight(other.fHeight),
      fRowBytes(other.fRowBytes),
      fOpaque(other.fOpaque) {
  // Copies share one pixel block: the count rises here and freePixels lowers it. External pixels
  // have no storage, so a copy merely points at the same memory.
  if (fStorage != nullptr) fStorage->fRefCnt++;
}

SkBitmap &SkBitmap::operator=(const SkBitmap &other) {
  if (this == &other) return *this;
  // When both bitmaps already share a block, its count goes from 2 to 3 and back to 2, so the
  // memory stays where it is.
  if (other.fStorage != nullptr) other.fStorage->fRefCnt++;
  freePixels();
  fPixels = other.fPixels;
  fStorage = other.fStorage;
  fConfig = other.fConfig;
  fWidth = other.fWidth;
  fHeight = other.fHeight;
  fRowBytes = other.fRowBytes;
  fOpaque = other.fOpaque;
  return *this;
}

SkBitmap::~SkBitmap() {
  freePixels();
}

void SkBitmap::freePixels() {
  if (fStorage != nullptr && --fStorage->fRefCnt == 0) {
    // The observer is told while fPixels and the size are still set: ForgetPixels describes the
    // surface from them and stays silent once the pointer is null.
    ForgetPixels(*this);
    sk_free(fStorage->fMemory);
    sk_free(fStorage);
  }
  fStorage = nullptr;
  fPixels = nullptr;
}

void SkBitmap::reset() {
  freePixels();
  fConfig = kNo_Config;
  fWidth = fHeight = 0;
  fRowBytes = 0;
  fOpaque = false;
}

void SkBitmap::setConfig(Config config, int width, int height, size_t rowBytes) {
  // Resetting first means that a refused configuration leaves kNo_Config, size 0 and no pixels.
  // Callers detect the refusal through config(), as deepCopyTo does.
  reset();
  if (config != kARGB_8888_Config || width < 0 || height < 0) return;
  // The row length is computed in 64 bits so that width * 4 cannot wrap. For a width of 10,
  // rowBytes 0 becomes 40 and 44 is accepted, while 36 (too short) and 42 (not a multiple of 4)
  // are refused.
  uint64_t minRow = (uint64_t)width * 4;
  if (rowBytes == 0) rowBytes = (size_t)minRow;
  if (rowBytes < minRow || (rowBytes & 3) != 0 || minRow > 0x7FFFFFFF) return;
  fConfig = config;
  fWidth = width;
  fHeight = height;
  fRowBytes = rowBytes;
}

bool SkBitmap::allocPixels() {
  if (fConfig != kARGB_8888_Config) return false;
  uint64_t size = getSize64();
  if (size == 0 || size > (uint64_t)SIZE_MAX / 2) return false;
  PixelStorage *storage = (PixelStorage *)sk_malloc(sizeof(PixelStorage));
  if (storage == nullptr) return false;
  storage->fMemory = sk_malloc((size_t)size);
  if (storage->fMemory == nullptr) {
    sk_free(storage);
    return false;
  }
  storage->fRefCnt = 1;
  // The old pixels go once the new block is complete, so a failed allocation leaves the bitmap as
  // it was.
  freePixels();
  fStorage = storage;
  fPixels = storage->fMemory;
  // The heap can hand out an address that held other pixels earlier, so what the observer knew
  // about it no longer applies.
  ForgetPixels(*this);
  return true;
}

bool SkBitmap::allocPixels(Allocator *allocator) {
  if (allocator == nullptr) return allocPixels();
  return allocator->allocPixelRef(this);
}

void SkBitmap::setPixels(void *pixels) {
  freePixels();
  // fStorage stays null, so freePixels will not free this memory: it belongs to the caller and
  // must outlive its use here.
  if (fConfig == kARGB_8888_Config) fPixels = pixels;
}

bool SkBitmap::copyPixelsFrom(const void *src, size_t srcSize, size_t srcRowBytes) {
  if (fPixels == nullptr || src == nullptr) return false;
  size_t rowLength = (size_t)fWidth * 4;
  if (srcRowBytes == 0) srcRowBytes = rowLength;
  size_t copyLength = srcRowBytes < rowLength ? srcRowBytes : rowLength;
  const uint8_t *from = (const uint8_t *)src;
  for (int y = 0; y < fHeight; y++) {
    uint64_t start = (uint64_t)y * srcRowBytes;
    if (start >= srcSize) break;
    size_t n = copyLength;
    // A short source ends the copy early. With 4 x 3 pixels, tight rows and 40 source bytes, rows
    // 0 and 1 take 16 bytes, row 2 takes 8 and its last two pixels keep their old values.
    if (start + n > srcSize) n = (size_t)(srcSize - start);
    memcpy((uint8_t *)fPixels + (size_t)y * fRowBytes, from + start, n);
  }
  ReportWholeCover(*this);
  return true;
}

bool SkBitmap::deepCopyTo(SkBitmap *dst) const {
  // Copying onto itself is refused because setConfig would drop the pixels before they were read.
  if (dst == this) return false;
  dst->setConfig(fConfig, fWidth, fHeight);
  if (fPixels == nullptr) return dst->config() == fConfig;
  if (!dst->allocPixels()) return false;
  // Rows are copied one at a time because the two bitmaps may have different strides.
  for (int y = 0; y < fHeight; y++) {
    memcpy(dst->getAddr32(0, y), getAddr32(0, y), (size_t)fWidth * 4);
  }
  dst->setIsOpaque(fOpaque);
  const gfx::DrawObserver *observer = gSkDrawObserver;
  if (observer != nullptr && observer->copy != nullptr) {
    SkIRect whole = SkIRect::MakeWH(fWidth, fHeight);
    SkMatrix identity;
    observer->copy(observer->context, SkDrawSurfaceOf(*this), whole, SkDrawSurfaceOf(*dst),
                   identity, whole, true);
  }
  return true;
}

SkColor SkBitmap::getColor(int x, int y) const {
  if (fPixels == nullptr || x < 0 || y < 0 || x >= fWidth || y >= fHeight) return 0;
  SkPMColor c = *getAddr32(x, y);
  // The alpha byte of an opaque bitmap carries no meaning, so it is forced to 255 and no division
  // by alpha is needed.
  if (fOpaque) return c | 0xFF000000u;
  return SkUnPreMultiplyColor(c);
}

void SkBitmap::eraseColor(SkColor color) const {
  if (fPixels == nullptr) return;
  SkPMColor value = SkPreMultiplyColor(color);
  for (int y = 0; y < fHeight; y++) {
    uint32_t *row = getAddr32(0, y);
    if (value == 0) {
      memset(row, 0, (size_t)fWidth * 4);
    } else {
      for (int x = 0; x < fWidth; x++) row[x] = value;
    }
  }
  ReportWholeCover(*this);
}

void SkBitmap::swap(SkBitmap &other) {
  // The temporary holds a reference to this bitmap's block, which keeps it alive while the next
  // line overwrites the fields.
  SkBitmap t(*this);
  *this = other;
  other = t;
}
