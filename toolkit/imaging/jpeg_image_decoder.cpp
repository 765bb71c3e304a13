// CJpegImageDecoder: the graphics kit's JPEG decoder. The stream is copied into the pool,
// scanned for its segments, decoded to packed RGB rows padded to a multiple of 16 pixels,
// and the kit's sampler converts the rows into the bitmap.
#include "common/pool.h"
#include "toolkit/imaging/image_decoders.h"
#include "toolkit/imaging/jpeg_decoder.h"

void *CJpegImageDecoder::operator new(size_t Size) noexcept {
  return AllocateZeroedPoolBuffer(Size);
}

void CJpegImageDecoder::operator delete(void *Object) noexcept {
  FreePoolBuffer(Object);
}

bool CJpegImageDecoder::onDecode(SkStream *Stream, SkBitmap *Bitmap, Mode DecodeMode) {
  (void)DecodeMode;  // the pixels are always decoded
  UINTN Length = Stream->read(nullptr, 0);
  if (Length == 0 || Length > MAX_UINT32 || !Stream->rewind()) return false;
  UINT8 *Data = (UINT8 *)AllocatePoolBuffer(Length);
  JPEG_DECODER *Decoder = (JPEG_DECODER *)AllocateZeroedPoolBuffer(sizeof(JPEG_DECODER));
  UINT8 *Rows = nullptr;
  bool Result = false;
  if (Data != nullptr && Decoder != nullptr && Stream->read(Data, Length) == Length &&
      ParseJpegMarkers(Decoder, Data, Length)) {
    UINT32 PaddedWidth = ((UINT32)Decoder->Width + 15) & ~15u;
    UINT32 PaddedHeight = ((UINT32)Decoder->Height + 15) & ~15u;
    UINT64 Pixels = (UINT64)PaddedWidth * PaddedHeight;
    if (Pixels < JPEG_MAX_PIXELS) Rows = (UINT8 *)AllocateZeroedPoolBuffer((UINTN)(Pixels * 3));
    if (Rows != nullptr &&
        DecodeJpegImage(Decoder, Rows, PaddedWidth, PaddedHeight, JpegOutputRgb24)) {
      SkScaledBitmapSampler Sampler(Decoder->Width, Decoder->Height, getSampleSize());
      Bitmap->setConfig(SkBitmap::kARGB_8888_Config, Sampler.scaledWidth(), Sampler.scaledHeight());
      Bitmap->setIsOpaque(true);
      if (allocPixelRef(Bitmap)) {
        Bitmap->lockPixels();
        if (Sampler.begin(Bitmap, SkScaledBitmapSampler::kRGB, getDitherImage())) {
          UINTN RowBytes = (UINTN)PaddedWidth * 3;
          for (INT32 y = 0; y < Sampler.scaledHeight(); y++) {
            Sampler.next(Rows + (UINTN)(Sampler.srcY0() + y * Sampler.srcDY()) * RowBytes);
          }
          Result = true;
        }
        Bitmap->unlockPixels();
      }
    }
  }
  FreeAndNullPointer(&Rows);
  FreeAndNullPointer(&Decoder);
  FreeAndNullPointer(&Data);
  return Result;
}
