// ConvertJpegToPixelBuffer: the logo code's JPEG front end, into graphics-output pixels.
#include <string.h>

#include "common/pool.h"
#include "toolkit/imaging/image_decoders.h"
#include "toolkit/imaging/jpeg_decoder.h"

// Turns a JPEG image in memory into 32-bit pixels in two stages: the decoder writes rows padded to
// a multiple of 16 pixels, then the rows are packed to the real width where it differs. The caller
// either passes a buffer with its size in *BufferSize, or a null *PixelBuffer to receive one from
// the pool.
static UINT32 RoundUp16(UINT32 Value) {
  return (Value + 15) & ~15u;
}

EFI_STATUS ConvertJpegToPixelBuffer(VOID *JpegImage, UINTN JpegImageSize, VOID **PixelBuffer,
                                    UINT32 *BufferSize, UINT32 *PixelHeight, UINT32 *ImageInfo,
                                    UINT32 *PixelWidth) {
  if (JpegImage == nullptr || PixelBuffer == nullptr || BufferSize == nullptr ||
      PixelHeight == nullptr || ImageInfo == nullptr || PixelWidth == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  JPEG_DECODER *Decoder = (JPEG_DECODER *)AllocateZeroedPoolBuffer(sizeof(JPEG_DECODER));
  if (Decoder == nullptr) return EFI_OUT_OF_RESOURCES;
  if (!ParseJpegMarkersForLogo(Decoder, (const UINT8 *)JpegImage, JpegImageSize)) {
    FreeAndNullPointer(&Decoder);
    return EFI_UNSUPPORTED;
  }
  UINT32 Width = Decoder->Width, Height = Decoder->Height;
  UINT32 PaddedWidth = RoundUp16(Width), PaddedHeight = RoundUp16(Height);
  UINT64 Pixels = (UINT64)PaddedWidth * PaddedHeight;
  // Below 2^30 pixels, four bytes each still fit the 32 bits of Size, and so does the packed size,
  // which is never larger.
  if (Pixels >= JPEG_MAX_PIXELS) {
    FreeAndNullPointer(&Decoder);
    return EFI_UNSUPPORTED;
  }
  UINT32 Size = (UINT32)(Pixels * 4);
  *ImageInfo = Width;
  *PixelWidth = PaddedWidth;
  *PixelHeight = Height;

  BOOLEAN Allocated = FALSE;
  if (*PixelBuffer == nullptr) {
    *BufferSize = Size;
    *PixelBuffer = AllocateZeroedPoolBuffer(Size);
    if (*PixelBuffer == nullptr) {
      FreeAndNullPointer(&Decoder);
      return EFI_OUT_OF_RESOURCES;
    }
    Allocated = TRUE;
  } else if (*BufferSize < Size) {
    *BufferSize = Size;
    // The size asked for is the padded one: a 100x50 image needs 112 x 64 x 4 = 28672 bytes,
    // although success reports 20000.
    FreeAndNullPointer(&Decoder);
    return EFI_BUFFER_TOO_SMALL;
  }
  memset(*PixelBuffer, 0, Size);
  BOOLEAN Decoded =
      DecodeJpegImage(Decoder, *PixelBuffer, PaddedWidth, PaddedHeight, JpegOutputPixel32);
  FreeAndNullPointer(&Decoder);
  if (!Decoded) {
    if (Allocated) FreeAndNullPointer(PixelBuffer);
    return EFI_UNSUPPORTED;
  }
  if (Width == PaddedWidth) return EFI_SUCCESS;

  // Pack the rows to the real width.
  UINT32 PackedSize = Width * Height * 4;
  UINT8 *Padded = (UINT8 *)*PixelBuffer;
  // A caller's buffer is packed in place because its address must stay, so a null Packed can only
  // follow an allocation made here.
  UINT8 *Packed = Allocated ? (UINT8 *)AllocatePoolBuffer(PackedSize) : Padded;
  if (Packed == nullptr) {
    FreeAndNullPointer(PixelBuffer);
    return EFI_OUT_OF_RESOURCES;
  }
  for (UINT32 y = 0; y < Height; y++) {
    // In place every row moves towards the start, never over a row not yet moved.
    memmove(Packed + (UINTN)y * Width * 4, Padded + (UINTN)y * PaddedWidth * 4, (UINTN)Width * 4);
  }
  if (Allocated) {
    FreeAndNullPointer(&Padded);
    *PixelBuffer = Packed;
  }
  *BufferSize = PackedSize;
  *PixelWidth = Width;
  return EFI_SUCCESS;
}
