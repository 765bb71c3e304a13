// ConvertBmpToPixelBuffer: uncompressed Windows bitmaps into graphics-output pixels for
// the logo code.
//
// File layout read (little-endian): "BM" at 0, pixel data offset at 10, info header size
// at 14 (at least the 40-byte header), width at 18, height at 22, bits per pixel at 28,
// compression at 30, colours used at 46; the colour table (blue, green, red, reserved per
// entry) follows the info header. Rows are stored bottom-up, each padded to a multiple of
// 4 bytes from the start of the pixel data. Every field, table entry and row is checked
// against the data size before it is read.
#include <string.h>

#include "common/pool.h"
#include "toolkit/imaging/image_decoders.h"

#define BMP_MAX_PIXELS 0x40000000ull
#define BMP_INFO_HEADER_OFFSET 14
#define BMP_MIN_INFO_HEADER_SIZE 40

// Bounds-checked little-endian reads of the file image.
typedef struct {
  const UINT8 *Data;
  UINTN Size;
} BMP_READER;

static BOOLEAN BmpHas(const BMP_READER *Reader, UINT64 Offset, UINT64 Length) {
  return Offset <= Reader->Size && Length <= Reader->Size - Offset;
}

static BOOLEAN BmpRead16(const BMP_READER *Reader, UINT64 Offset, UINT32 *Value) {
  if (!BmpHas(Reader, Offset, 2)) return FALSE;
  *Value = (UINT32)Reader->Data[Offset] | (UINT32)Reader->Data[Offset + 1] << 8;
  return TRUE;
}

static BOOLEAN BmpRead32(const BMP_READER *Reader, UINT64 Offset, UINT32 *Value) {
  if (!BmpHas(Reader, Offset, 4)) return FALSE;
  const UINT8 *p = Reader->Data + Offset;
  *Value = (UINT32)p[0] | (UINT32)p[1] << 8 | (UINT32)p[2] << 16 | (UINT32)p[3] << 24;
  return TRUE;
}

typedef struct {
  UINT32 DataOffset;
  UINT32 Width;
  UINT32 Height;
  UINT32 BitsPerPixel;
  UINT64 RowBytes;
  UINT64 PaletteOffset;
  UINT32 PaletteEntries;
} BMP_LAYOUT;

// Reads and checks the header: EFI_UNSUPPORTED for anything this conversion does not take
// or a file too short for what its header describes.
static EFI_STATUS ReadBmpLayout(const BMP_READER *Reader, BMP_LAYOUT *Layout) {
  UINT32 Magic, HeaderSize, Compression, ColorsUsed;
  if (!BmpRead16(Reader, 0, &Magic) || Magic != 0x4D42 || !BmpRead32(Reader, 30, &Compression) ||
      Compression != 0) {
    return EFI_UNSUPPORTED;
  }
  if (!BmpRead32(Reader, 10, &Layout->DataOffset) ||
      !BmpRead32(Reader, BMP_INFO_HEADER_OFFSET, &HeaderSize) ||
      !BmpRead32(Reader, 18, &Layout->Width) || !BmpRead32(Reader, 22, &Layout->Height) ||
      !BmpRead16(Reader, 28, &Layout->BitsPerPixel) || !BmpRead32(Reader, 46, &ColorsUsed)) {
    return EFI_UNSUPPORTED;
  }
  UINT64 Pixels = (UINT64)Layout->Width * Layout->Height;
  if (Pixels == 0 || Pixels >= BMP_MAX_PIXELS || HeaderSize < BMP_MIN_INFO_HEADER_SIZE)
    return EFI_UNSUPPORTED;
  UINT32 Bpp = Layout->BitsPerPixel;
  if (Bpp != 1 && Bpp != 4 && Bpp != 8 && Bpp != 24 && Bpp != 32) return EFI_UNSUPPORTED;
  Layout->RowBytes = (((UINT64)Layout->Width * Bpp + 31) / 32) * 4;
  if (!BmpHas(Reader, Layout->DataOffset, Layout->RowBytes * Layout->Height))
    return EFI_UNSUPPORTED;
  Layout->PaletteOffset = (UINT64)BMP_INFO_HEADER_OFFSET + HeaderSize;
  Layout->PaletteEntries = 0;
  if (Bpp <= 8) {
    UINT32 Entries = 1u << Bpp;
    if (ColorsUsed != 0 && ColorsUsed < Entries) Entries = ColorsUsed;
    // Only whole entries inside the file count.
    UINT64 Room =
        Layout->PaletteOffset <= Reader->Size ? (Reader->Size - Layout->PaletteOffset) / 4 : 0;
    Layout->PaletteEntries = Room < Entries ? (UINT32)Room : Entries;
  }
  return EFI_SUCCESS;
}

// Converts one stored row into Width output pixels; FALSE for a colour index outside the
// colour table.
static BOOLEAN ConvertBmpRow(const BMP_READER *Reader, const BMP_LAYOUT *Layout,
                             const UINT8 *Source, UINT8 *Out) {
  const UINT8 *Palette = Reader->Data + Layout->PaletteOffset;
  UINT32 Bpp = Layout->BitsPerPixel;
  for (UINT32 x = 0; x < Layout->Width; x++, Out += 4) {
    if (Bpp == 24) {
      memcpy(Out, Source + 3 * (UINTN)x, 3);
    } else if (Bpp == 32) {
      memcpy(Out, Source + 4 * (UINTN)x, 3);
    } else {
      // Indexed: most significant bits (or high nibble) first.
      UINT32 Bit = x * Bpp;
      UINT32 Index = (Source[Bit / 8] >> (8 - Bpp - Bit % 8)) & ((1u << Bpp) - 1);
      if (Index >= Layout->PaletteEntries) return FALSE;
      memcpy(Out, Palette + 4 * (UINTN)Index, 3);
    }
  }
  return TRUE;
}

EFI_STATUS ConvertBmpToPixelBuffer(VOID *BmpImage, UINTN BmpImageSize, VOID **GopBlt,
                                   UINTN *GopBltSize, UINTN *PixelHeight, UINTN *PixelWidth) {
  if (BmpImage == nullptr || GopBlt == nullptr || GopBltSize == nullptr || PixelHeight == nullptr ||
      PixelWidth == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  BMP_READER Reader = {(const UINT8 *)BmpImage, BmpImageSize};
  BMP_LAYOUT Layout;
  EFI_STATUS Status = ReadBmpLayout(&Reader, &Layout);
  if (EFI_ERROR(Status)) return Status;

  UINTN Size = (UINTN)Layout.Width * Layout.Height * 4;
  BOOLEAN Allocated = FALSE;
  if (*GopBlt == nullptr) {
    *GopBltSize = Size;
    *GopBlt = AllocateZeroedPoolBuffer(Size);
    if (*GopBlt == nullptr) return EFI_OUT_OF_RESOURCES;
    Allocated = TRUE;
  } else if (*GopBltSize < Size) {
    *GopBltSize = Size;
    return EFI_BUFFER_TOO_SMALL;
  }
  *PixelHeight = Layout.Height;
  *PixelWidth = Layout.Width;

  UINT8 *Pixels = (UINT8 *)*GopBlt;
  for (UINT32 Row = 0; Row < Layout.Height; Row++) {
    // Stored row i is output row height - 1 - i.
    const UINT8 *Source = Reader.Data + Layout.DataOffset + Row * Layout.RowBytes;
    UINT8 *Out = Pixels + (UINTN)(Layout.Height - 1 - Row) * Layout.Width * 4;
    if (!ConvertBmpRow(&Reader, &Layout, Source, Out)) {
      if (Allocated) FreeAndNullPointer(GopBlt);
      return EFI_UNSUPPORTED;
    }
  }
  return EFI_SUCCESS;
}
