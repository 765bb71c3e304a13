// The toolkit's image decoders: BMP and baseline JPEG files into 32-bit graphics-output
// pixels for the logo code, and the JPEG decoder of the graphics kit's decoding framework
// (reached through SkImageDecoder::Factory, which this layer defines).
#pragma once

#include "gfx/image_decoder.h"
#include "uefi/uefi.h"

// Converts an uncompressed BMP (palette images of 1, 4 or 8 bits a pixel, and direct colour
// of 24 or 32 bits) into top-down rows of PixelWidth pixels of blue, green, red, reserved
// bytes (the reserved byte is not written).
//   *GopBlt null: the buffer is allocated from the pool and its size stored in *GopBltSize.
//   *GopBlt set: *GopBltSize is its size; EFI_BUFFER_TOO_SMALL stores the size needed.
// EFI_UNSUPPORTED for data that is not an uncompressed BMP of a supported depth, of
// 0x40000000 pixels or more, or that is damaged (a header, colour table or pixel row past
// the end of the data, or a colour index outside the table). A buffer this call allocated
// is freed again (and *GopBlt cleared) when it fails.
EFI_STATUS ConvertBmpToPixelBuffer(VOID *BmpImage, UINTN BmpImageSize, VOID **GopBlt,
                                   UINTN *GopBltSize, UINTN *PixelHeight, UINTN *PixelWidth);

// Decodes a baseline JPEG (4:4:4 or 4:2:0, restart intervals allowed) into 32-bit pixels of
// blue, green, red and 0. The buffer rules are those of ConvertBmpToPixelBuffer; the
// decode first fills a buffer rounded up to whole 16 x 16 pixel blocks in both directions,
// of *BufferSize = padded width x padded height x 4 bytes.
//   A width that is a multiple of 16: that buffer is the result (*PixelHeight rows of the
//   image, then the padding rows), *PixelWidth = the width.
//   Another width: the rows are packed to the real width (*BufferSize = width x height x 4,
//   *PixelWidth = the width), into a new buffer when this call allocated the first one,
//   in place in a buffer of the caller.
// The first 32-bit word at ImageInfo receives the width. EFI_UNSUPPORTED for data that is
// not such a JPEG, is damaged, or has 0x40000000 padded pixels or more;
// EFI_OUT_OF_RESOURCES if the pool cannot supply a buffer (none of this call is left).
EFI_STATUS ConvertJpegToPixelBuffer(VOID *JpegImage, UINTN JpegImageSize, VOID **PixelBuffer,
                                    UINT32 *BufferSize, UINT32 *PixelHeight, UINT32 *ImageInfo,
                                    UINT32 *PixelWidth);

// The JPEG decoder of the kit's framework: JFIF baseline files without restart intervals,
// decoded to packed RGB and sampled into an opaque ARGB 8888 bitmap.
class CJpegImageDecoder : public SkImageDecoder {
 public:
  // Decoder objects live in the pool.
  static void *operator new(size_t Size) noexcept;
  static void operator delete(void *Object) noexcept;

  Format getFormat() const override { return kJPEG_Format; }

 protected:
  bool onDecode(SkStream *Stream, SkBitmap *Bitmap, Mode DecodeMode) override;
};
