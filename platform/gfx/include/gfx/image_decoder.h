// Image decoding framework of the graphics kit.
//
// A decoder turns a stream into an ARGB 8888 bitmap. SkImageDecoder::Factory chooses the
// decoder for a stream, trying in turn the registered decoder factories, the JPEG decoder
// of the image layer above the kit and the kit's PNG decoder; the kit's BMP decoder takes
// whatever is left.
// Factory and DecodeStream are defined by that image layer (it owns the JPEG decoder), so
// a program that uses them links it; the rest of the framework is the kit's own.
//
// The caller owns a decoder it gets and deletes it (its first virtual operation is the
// destructor).
#pragma once

#include "gfx/bitmap.h"
#include "gfx/stream.h"
#include "gfx/types.h"

class SkImageDecoder : public SkHeapObject {
 public:
  enum Format {
    kUnknown_Format = 0,
    kBMP_Format = 1,
    kGIF_Format = 2,
    kICO_Format = 3,
    kJPEG_Format = 4,
    kPNG_Format = 5,
    kWBMP_Format = 6,
  };
  enum Mode {
    kDecodeBounds_Mode,  // only the configuration and size
    kDecodePixels_Mode,  // the pixels as well
  };
  typedef SkImageDecoder *(*FactoryProc)(SkStream *stream);

  // Kit defaults: no allocator (the kit heap), sample size 1, dithering on.
  SkImageDecoder();
  virtual ~SkImageDecoder();
  SkImageDecoder(const SkImageDecoder &) = delete;
  SkImageDecoder &operator=(const SkImageDecoder &) = delete;

  virtual Format getFormat() const { return kUnknown_Format; }

  // Every n-th pixel of every n-th row (n from 1).
  int getSampleSize() const { return fSampleSize; }
  void setSampleSize(int size) { fSampleSize = size < 1 ? 1 : size; }
  bool getDitherImage() const { return fDitherImage; }
  void setDitherImage(bool dither) { fDitherImage = dither; }
  SkBitmap::Allocator *getAllocator() const { return fAllocator; }
  void setAllocator(SkBitmap::Allocator *allocator) { fAllocator = allocator; }

  // Decodes into the bitmap (only kARGB_8888_Config or kNo_Config are accepted as the
  // preference; both give ARGB 8888). On failure the bitmap is left reset.
  bool decode(SkStream *stream, SkBitmap *bitmap, SkBitmap::Config pref, Mode mode);

  // The decoder for the stream (rewound afterwards), or null.
  static SkImageDecoder *Factory(SkStream *stream);
  // Factory, decode and delete in one.
  static bool DecodeStream(SkStream *stream, SkBitmap *bitmap, SkBitmap::Config pref, Mode mode);

  // The registry of decoder factories that Factory tries first (eight entries); false when
  // full or already present.
  static bool RegisterFactory(FactoryProc proc);
  static void UnregisterFactory(FactoryProc proc);
  static int CountFactories();
  static FactoryProc GetFactory(int index);

  // The kit's PNG decoder when the stream starts with the PNG signature, else null (the
  // stream position is left moved; callers rewind).
  static SkImageDecoder *CreatePNGDecoder(SkStream *stream);
  // The kit's BMP decoder (it looks at the data only when decoding).
  static SkImageDecoder *CreateBMPDecoder();

  // Largest pixel count (width x height) the kit's own decoders accept.
  static uint64_t GetMaxPixels();
  static void SetMaxPixels(uint64_t pixels);

 protected:
  virtual bool onDecode(SkStream *stream, SkBitmap *bitmap, Mode mode) = 0;
  // Allocates the bitmap's pixels through the allocator or the kit heap.
  bool allocPixelRef(SkBitmap *bitmap) const;

 private:
  SkBitmap::Allocator *fAllocator;
  int fSampleSize;
  bool fDitherImage;
};

// Writes decoded rows into a bitmap, keeping every sample-size-th pixel and row.
class SkScaledBitmapSampler {
 public:
  enum SrcConfig {
    kGray,  // 1 byte per pixel
    kRGB,   // 3 bytes: red, green, blue
    kRGBX,  // 4 bytes, the fourth ignored
    kRGBA,  // 4 bytes, straight alpha (premultiplied on the way)
    kBGR,   // 3 bytes: blue, green, red
    kBGRX,  // 4 bytes: blue, green, red, ignored
  };

  SkScaledBitmapSampler(int srcWidth, int srcHeight, int sampleSize);

  int scaledWidth() const { return fScaledWidth; }
  int scaledHeight() const { return fScaledHeight; }
  // First source row wanted and the step between wanted rows.
  int srcY0() const { return fY0; }
  int srcDY() const { return fDY; }

  // False when the bitmap has no ARGB 8888 pixels of the scaled size.
  bool begin(SkBitmap *dst, SrcConfig config, bool dither);
  // Converts one wanted source row into the next destination row; returns true when the
  // row had a pixel that was not opaque. Rows beyond the destination are ignored.
  bool next(const uint8_t *srcRow);

 private:
  int fScaledWidth, fScaledHeight;
  int fX0, fDX, fY0, fDY;
  int fSrcPixelSize;
  SrcConfig fConfig;
  uint8_t *fDstRow;
  size_t fDstRowBytes;
  int fCurrentRow;
};
