// Bitmaps of the graphics kit: 32-bit premultiplied ARGB pixels (one SkPMColor word per
// pixel, bytes B, G, R, A in memory), rows top to bottom, each row rowBytes() long.
//
// Pixel memory is either owned (allocPixels: kept in a counted block that copies of the
// bitmap share) or external (setPixels: the caller keeps it alive while any copy uses it).
#pragma once

#include "gfx/types.h"

class SkBitmap {
 public:
  // The kit's configurations. Only kARGB_8888_Config carries pixels in this kit; the value 6
  // is the configuration number that records and callers use for it.
  enum Config {
    kNo_Config = 0,
    kARGB_8888_Config = 6,
  };

  // Pixel allocation strategy handed to decoders; the default allocates from the kit heap.
  class Allocator {
   public:
    virtual bool allocPixelRef(SkBitmap *bitmap) = 0;

   protected:
    ~Allocator() {}
  };

  SkBitmap();
  SkBitmap(const SkBitmap &other);
  SkBitmap &operator=(const SkBitmap &other);
  ~SkBitmap();

  // Drops the pixels and the configuration.
  void reset();
  // Sets the configuration and size and drops any pixels. A rowBytes of 0 means width x 4;
  // a negative size, another configuration or a row shorter than width x 4 (or not a
  // multiple of 4) leaves the bitmap empty (kNo_Config, 0 x 0).
  void setConfig(Config config, int width, int height, size_t rowBytes = 0);
  // Allocates owned pixels of rowBytes() x height() bytes (not cleared); false when the
  // configuration has no pixels or the heap is exhausted.
  bool allocPixels();
  bool allocPixels(Allocator *allocator);
  // Uses memory the caller owns (null drops the pixels).
  void setPixels(void *pixels);
  // Copies packed rows (srcRowBytes per row; 0 means width x 4) into the pixels, at most
  // srcSize bytes and never more than the bitmap holds. False without pixels.
  bool copyPixelsFrom(const void *src, size_t srcSize, size_t srcRowBytes = 0);
  // A deep copy with owned pixels; false when dst cannot be allocated.
  bool deepCopyTo(SkBitmap *dst) const;

  Config config() const { return fConfig; }
  int width() const { return fWidth; }
  int height() const { return fHeight; }
  size_t rowBytes() const { return fRowBytes; }
  int bytesPerPixel() const { return fConfig == kARGB_8888_Config ? 4 : 0; }
  // rowBytes() x height() in 64-bit arithmetic.
  uint64_t getSize64() const { return (uint64_t)fRowBytes * (uint64_t)fHeight; }
  size_t getSize() const { return (size_t)getSize64(); }
  void *getPixels() const { return fPixels; }
  bool empty() const { return fWidth == 0 || fHeight == 0; }
  bool isNull() const { return fPixels == nullptr; }
  bool readyToDraw() const {
    return fPixels != nullptr && fConfig == kARGB_8888_Config && !empty();
  }

  // Opaque bitmaps are drawn as if every alpha byte were 0xFF.
  bool isOpaque() const { return fOpaque; }
  void setIsOpaque(bool opaque) { fOpaque = opaque; }

  // Kept for callers that bracket pixel access; pixels never move in this kit.
  void lockPixels() const {}
  void unlockPixels() const {}

  uint32_t *getAddr32(int x, int y) const {
    return (uint32_t *)((uint8_t *)fPixels + (size_t)y * fRowBytes) + x;
  }
  // The straight colour at (x, y); 0 outside the bitmap or without pixels.
  SkColor getColor(int x, int y) const;
  // Fills every pixel with the colour (premultiplied), ignoring any clip.
  void eraseColor(SkColor color) const;
  void eraseARGB(unsigned a, unsigned r, unsigned g, unsigned b) const {
    eraseColor(SkColorSetARGB(a, r, g, b));
  }
  void swap(SkBitmap &other);

 private:
  struct PixelStorage;
  void freePixels();

  void *fPixels;
  PixelStorage *fStorage;  // null for external pixels
  Config fConfig;
  int fWidth;
  int fHeight;
  size_t fRowBytes;
  bool fOpaque;
};
