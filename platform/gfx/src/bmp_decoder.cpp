// The kit's BMP decoder (Windows bitmap, uncompressed or with bit-field masks): palette
// images of 1, 4 or 8 bits a pixel and direct colour of 16, 24 or 32 bits; bottom-up and
// top-down rows; core, info and later headers. The whole file is read into memory and
// every field is read through bounds checks, so damaged files are refused, never
// over-read.
#include <string.h>

#include "gfx/image_decoder.h"

namespace {

// Bounds-checked little-endian reads of the file image.
class BmpReader {
 public:
  BmpReader(const uint8_t *data, size_t size) : fData(data), fSize(size) {}
  bool has(uint64_t offset, uint64_t length) const {
    // Comparing length with what is left avoids the overflow of offset + length. For a size of
    // 100, offset 98 with length 2 passes, length 4 fails, and offset 101 already fails the first
    // test.
    return offset <= fSize && length <= fSize - offset;
  }
  bool u16(uint64_t offset, uint32_t *value) const {
    if (!has(offset, 2)) return false;
    *value = fData[offset] | (uint32_t)fData[offset + 1] << 8;
    return true;
  }
  bool u32(uint64_t offset, uint32_t *value) const {
    if (!has(offset, 4)) return false;
    *value = fData[offset] | (uint32_t)fData[offset + 1] << 8 | (uint32_t)fData[offset + 2] << 16 |
             (uint32_t)fData[offset + 3] << 24;
    return true;
  }
  // No check is made here: the range must have been confirmed with has() before, as ParseHeader
  // does for the palette and the pixel rows.
  const uint8_t *at(uint64_t offset) const { return fData + offset; }

 private:
  const uint8_t *fData;
  size_t fSize;
};

struct BmpInfo {
  int32_t width, height;
  bool topDown;
  uint32_t bitsPerPixel;
  uint32_t dataOffset;
  uint64_t rowBytes;
  uint32_t masks[4];  // red, green, blue, alpha (bit fields)
  uint32_t paletteOffset, paletteEntries, paletteEntrySize;
};

bool ParseHeader(const BmpReader &r, BmpInfo *info) {
  uint32_t magic, headerSize, compression = 0, colorsUsed = 0;
  // The magic is the letters B and M read as a little-endian word.
  if (!r.u16(0, &magic) || magic != 0x4D42 || !r.u32(10, &info->dataOffset) ||
      !r.u32(14, &headerSize))
    return false;
  memset(info->masks, 0, sizeof(info->masks));
  // The 12-byte core header has 16-bit sizes and no compression or colour count, so those two keep
  // their initial 0. Its palette entries are 3 bytes long.
  if (headerSize == 12) {
    uint32_t w, h;
    if (!r.u16(18, &w) || !r.u16(20, &h) || !r.u16(24, &info->bitsPerPixel)) return false;
    info->width = (int32_t)w;
    info->height = (int32_t)h;
    info->topDown = false;
    info->paletteEntrySize = 3;
  } else if (headerSize >= 40 && headerSize <= 1024) {
    // Longer headers begin with the same 40 bytes, so these offsets hold for each accepted size.
    uint32_t w, h;
    if (!r.u32(18, &w) || !r.u32(22, &h) || !r.u16(28, &info->bitsPerPixel) ||
        !r.u32(30, &compression) || !r.u32(46, &colorsUsed)) {
      return false;
    }
    info->width = (int32_t)w;
    int32_t height = (int32_t)h;
    // A negative height marks rows stored from the top: -200 means 200 top-down rows. INT32_MIN is
    // refused before the negation because its positive value does not fit.
    info->topDown = height < 0;
    if (height == INT32_MIN) return false;
    info->height = height < 0 ? -height : height;
    info->paletteEntrySize = 4;
  } else {
    return false;
  }
  if (info->width <= 0 || info->height <= 0) return false;
  // The product is taken in 64 bits, so large sizes cannot wrap past the limit.
  if ((uint64_t)info->width * (uint64_t)info->height > SkImageDecoder::GetMaxPixels()) return false;
  if (info->width > 0x7FFF || info->height > 0x7FFF) return false;

  uint32_t bpp = info->bitsPerPixel;
  uint32_t masksAt = 14 + headerSize;
  if (compression == 3) {
    // Bit fields: masks in the header (V2 and later) or right after a 40-byte header.
    if (bpp != 16 && bpp != 32) return false;
    // Behind a 40-byte header the masks start at 54, just after it; in headers of 52 bytes or more
    // they are at 54 too, but inside the header. That is why the 40-byte case moves the palette on
    // by 12 bytes, to 66.
    uint32_t base = headerSize >= 52 ? 54 : masksAt;
    for (int i = 0; i < 3; i++) {
      if (!r.u32(base + 4 * i, &info->masks[i])) return false;
    }
    if (headerSize >= 56 && !r.u32(54 + 12, &info->masks[3])) return false;
    if (headerSize == 40) masksAt += 12;
  } else if (compression != 0) {
    return false;  // run-length and embedded formats are not supported
  } else if (bpp == 16) {
    // Without masks, 16-bit pixels hold 5 bits a channel with red on top.
    info->masks[0] = 0x7C00, info->masks[1] = 0x03E0, info->masks[2] = 0x001F;
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return false;

  info->paletteOffset = masksAt;
  info->paletteEntries = 0;
  if (bpp <= 8) {
    uint32_t maxEntries = 1u << bpp;
    uint32_t entries = colorsUsed == 0 || colorsUsed > maxEntries ? maxEntries : colorsUsed;
    // A colour table cut short by the pixel data holds only the entries before it.
    if (info->dataOffset > masksAt) {
      // With 8 bits a pixel, a 40-byte header and pixel data at 118, the room is (118 - 54) / 4 =
      // 16 entries, even if the header claims 256.
      uint32_t room = (info->dataOffset - masksAt) / info->paletteEntrySize;
      if (room < entries) entries = room;
    } else {
      // With an empty table ConvertRow refuses the first index it meets.
      entries = 0;
    }
    if (!r.has(masksAt, (uint64_t)entries * info->paletteEntrySize)) return false;
    info->paletteEntries = entries;
  }
  // Stored rows are padded to 4 bytes: 10 pixels of 24 bits are 240 bits, and (240 + 31) / 32 * 4
  // gives 32 bytes.
  info->rowBytes = (((uint64_t)info->width * bpp + 31) / 32) * 4;
  // This check covers the whole pixel area, which lets decodeImage fetch rows through at().
  return r.has(info->dataOffset, info->rowBytes * (uint64_t)info->height);
}

// Value of a masked field scaled to 0-255.
uint32_t MaskedChannel(uint32_t pixel, uint32_t mask) {
  // An absent channel leaves here: a zero mask has no lowest bit to count and would make the
  // divisor 0.
  if (mask == 0) return 0;
  int shift = __builtin_ctz(mask);
  uint32_t value = (pixel & mask) >> shift;
  uint32_t max = mask >> shift;
  // Mask 0x7C00 gives shift 10 and max 31, so a field of 16 becomes (4080 + 15) / 31 = 132 and a
  // field of 31 becomes 255.
  return (value * 255 + max / 2) / max;
}

// Converts one stored row into straight RGBA; false for a colour index outside the table.
bool ConvertRow(const BmpReader &r, const BmpInfo &info, const uint8_t *src, uint8_t *rgba,
                bool *hasAlpha) {
  for (int32_t x = 0; x < info.width; x++) {
    uint8_t *d = rgba + 4 * x;
    uint32_t bpp = info.bitsPerPixel;
    if (bpp <= 8) {
      uint32_t bit = (uint32_t)x * bpp;
      // The leftmost pixel sits in the high bits. At 4 bits a pixel, x = 3 starts at bit 12: byte
      // 1, shift 0, the low half.
      uint32_t index = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
      if (index >= info.paletteEntries) return false;
      const uint8_t *entry = r.at(info.paletteOffset + (uint64_t)index * info.paletteEntrySize);
      // Palette entries and 24-bit pixels are stored blue first, so the bytes are swapped into
      // RGBA order.
      d[0] = entry[2], d[1] = entry[1], d[2] = entry[0], d[3] = 0xFF;
    } else if (bpp == 24) {
      const uint8_t *s = src + 3 * x;
      d[0] = s[2], d[1] = s[1], d[2] = s[0], d[3] = 0xFF;
    } else {
      uint32_t pixel = bpp == 16
                           ? (uint32_t)(src[2 * x] | src[2 * x + 1] << 8)
                           : (uint32_t)(src[4 * x] | src[4 * x + 1] << 8 | src[4 * x + 2] << 16 |
                                        (uint32_t)src[4 * x + 3] << 24);
      // Without masks the fourth byte of a 32-bit pixel is ignored and the pixel counts as opaque.
      if (bpp == 32 && info.masks[0] == 0 && info.masks[1] == 0 && info.masks[2] == 0) {
        d[0] = (uint8_t)(pixel >> 16), d[1] = (uint8_t)(pixel >> 8), d[2] = (uint8_t)pixel,
        d[3] = 0xFF;
      } else {
        d[0] = (uint8_t)MaskedChannel(pixel, info.masks[0]);
        d[1] = (uint8_t)MaskedChannel(pixel, info.masks[1]);
        d[2] = (uint8_t)MaskedChannel(pixel, info.masks[2]);
        d[3] = info.masks[3] != 0 ? (uint8_t)MaskedChannel(pixel, info.masks[3]) : 0xFF;
        if (d[3] != 0xFF) *hasAlpha = true;
      }
    }
  }
  return true;
}

class SkBMPImageDecoder : public SkImageDecoder {
 public:
  Format getFormat() const override { return kBMP_Format; }

 protected:
  bool onDecode(SkStream *stream, SkBitmap *bitmap, Mode mode) override {
    size_t length = stream->getLength();
    // 26 bytes are the 14-byte file header plus the smallest info header, the least ParseHeader
    // can accept. The upper limit bounds the allocation below.
    if (length < 26 || length > ((size_t)1 << 30)) return false;
    uint8_t *data = (uint8_t *)sk_malloc(length);
    if (data == nullptr) return false;
    bool ok = stream->rewind() && stream->readFully(data, length) &&
              decodeImage(data, length, bitmap, mode);
    sk_free(data);
    // A failure halfway leaves an empty bitmap, not a partly decoded picture.
    if (!ok) bitmap->reset();
    return ok;
  }

 private:
  bool decodeImage(const uint8_t *data, size_t length, SkBitmap *bitmap, Mode mode) {
    BmpReader reader(data, length);
    BmpInfo info;
    if (!ParseHeader(reader, &info)) return false;
    SkScaledBitmapSampler sampler(info.width, info.height, getSampleSize());
    bitmap->setConfig(SkBitmap::kARGB_8888_Config, sampler.scaledWidth(), sampler.scaledHeight());
    // Bounds mode stops once the scaled size is set, before pixel memory is requested.
    if (mode == kDecodeBounds_Mode) return true;
    if (!allocPixelRef(bitmap) ||
        !sampler.begin(bitmap, SkScaledBitmapSampler::kRGBA, getDitherImage())) {
      return false;
    }
    uint8_t *row = (uint8_t *)sk_malloc((size_t)info.width * 4);
    if (row == nullptr) return false;
    bool hasAlpha = false, ok = true;
    for (int y = 0; y < sampler.scaledHeight() && ok; y++) {
      int srcY = sampler.srcY0() + y * sampler.srcDY();
      // In a bottom-up file of 100 rows, source row 0 is stored row 99.
      int stored = info.topDown ? srcY : info.height - 1 - srcY;
      const uint8_t *src = reader.at(info.dataOffset + (uint64_t)stored * info.rowBytes);
      // A bad colour index ends the loop, and onDecode then resets the bitmap.
      ok = ConvertRow(reader, info, src, row, &hasAlpha);
      if (ok) sampler.next(row);
    }
    sk_free(row);
    // Opacity is known after the last row, since a single pixel with alpha below 255 clears it.
    bitmap->setIsOpaque(!hasAlpha);
    return ok;
  }
};

}  // namespace

SkImageDecoder *SkImageDecoder::CreateBMPDecoder() {
  return new SkBMPImageDecoder();
}
