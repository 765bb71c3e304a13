// The toolkit's baseline JPEG decoder core, shared by its two front ends (the 32-bit pixel
// buffer of the logo code and the graphics kit's image decoder).
//
// What it decodes (ITU-T T.81, baseline sequential DCT): 8-bit precision, colour in
// Y, Cb and Cr, all three interleaved in one Huffman-coded scan, luma sampled 1x1 (4:4:4)
// or 2x2 (4:2:0) and both chroma components 1x1, two quantisation tables (0 for luma, 1 for
// chroma) and four Huffman tables (luma DC and AC, chroma DC and AC). Everything read
// from the file is checked against its size: a segment, table or scan that does not fit,
// an invalid Huffman code or a run of zeros past coefficient 63 fails the decode.
#pragma once

#include "uefi/uefi.h"

#define JPEG_MAX_DC_SYMBOLS 12
#define JPEG_MAX_AC_SYMBOLS 162
#define JPEG_CODE_LIST_END 17  // code length that closes a code list
#define JPEG_FAST_BITS 9
// Padded width x padded height must stay below this many pixels.
#define JPEG_MAX_PIXELS 0x40000000ull

// One canonical Huffman code, as BuildJpegHuffmanCodes lists them.
typedef struct {
  UINT16 Length;  // 1-16; JPEG_CODE_LIST_END closes the list
  UINT16 Code;
  UINT16 Symbol;
} JPEG_HUFFMAN_CODE;
static_assert(sizeof(JPEG_HUFFMAN_CODE) == 6);
static_assert(offsetof(JPEG_HUFFMAN_CODE, Symbol) == 4);

typedef struct {
  JPEG_HUFFMAN_CODE Codes[JPEG_MAX_AC_SYMBOLS + 1];  // in canonical order, then the end entry
  UINT16 Count;
  BOOLEAN Present;
  // Lookup of the codes of up to JPEG_FAST_BITS bits by the next JPEG_FAST_BITS bits of
  // the stream: (length << 8) | symbol, 0 when the code is longer.
  UINT16 Fast[1 << JPEG_FAST_BITS];
  // The same lookup for a code and its value bits together when both fit (AC tables):
  // value << 16 | run << 8 | bits used, 0 when they do not fit.
  INT32 FastValue[1 << JPEG_FAST_BITS];
  INT32 MaxCode[JPEG_CODE_LIST_END + 1];  // largest code of each length, -1 for none
  UINT16 FirstCode[JPEG_CODE_LIST_END];   // smallest code of each length
  UINT16 FirstIndex[JPEG_CODE_LIST_END];  // its place in Codes
} JPEG_HUFFMAN_TABLE;

enum {
  JPEG_TABLE_LUMA_DC = 0,    // class and id 0x00
  JPEG_TABLE_CHROMA_DC = 1,  // 0x01
  JPEG_TABLE_LUMA_AC = 2,    // 0x10
  JPEG_TABLE_CHROMA_AC = 3,  // 0x11
};

// A remembered DQT or DHT segment: its bytes after the length field.
typedef struct {
  const UINT8 *Data;
  UINTN Length;
} JPEG_SEGMENT;

// The reader of the entropy-coded data.
typedef struct {
  const UINT8 *Position;  // next byte of entropy data
  const UINT8 *End;
  UINT64 Bits;            // unread bits, most significant first
  INT32 BitCount;         // bits in Bits
  INT32 PadBits;          // zero bits after the real data at the end of Bits
  BOOLEAN AtMarker;       // reading stopped at a marker or the end of the data
  BOOLEAN Error;          // a read went past the end of the data
  BOOLEAN StopAtRestart;  // restart markers end the reading (a restart interval is set)
} JPEG_BIT_READER;

typedef enum {
  JpegOutputPixel32,  // blue, green, red, 0 (graphics-output pixels)
  JpegOutputRgb24,    // red, green, blue
} JPEG_OUTPUT_FORMAT;

// The state of one decode (taken from the pool for each image).
typedef struct {
  const UINT8 *Image;
  UINTN ImageSize;

  // Parse results.
  const UINT8 *FrameHeader;  // the SOF0 segment's length field
  const UINT8 *EntropyData;  // first byte of the scan's entropy-coded data
  JPEG_SEGMENT Dqt[2];
  UINT32 DqtCount;
  JPEG_SEGMENT Dht[4];
  UINT32 DhtCount;
  BOOLEAN BaselineFrame;
  BOOLEAN JfifSeen;
  UINT16 RestartInterval;  // MCUs between restart markers, 0 = none
  UINT16 Width;
  UINT16 Height;
  UINT8 Sampling[3];  // as in the frame header: bits 7-4 horizontal, bits 3-0 vertical

  UINT8 Quant[2][64];  // zig-zag order
  JPEG_HUFFMAN_TABLE Huffman[4];

  // Entropy decoding.
  JPEG_BIT_READER Reader;
  INT16 Predictor[3];

  // Output.
  UINT8 *Output;
  UINT32 RowLength;  // pixels per row
  UINT32 RowLimit;   // rows
  JPEG_OUTPUT_FORMAT Format;
  INT16 Blocks[6][64];  // up to four luma blocks, then Cb and Cr
} JPEG_DECODER;

// Segment walk of the logo front end (restart intervals supported).
BOOLEAN ParseJpegMarkersForLogo(JPEG_DECODER *Decoder, const UINT8 *Image, UINTN ImageSize);
// Byte scan of the kit front end (JFIF required, restart intervals refused).
BOOLEAN ParseJpegMarkers(JPEG_DECODER *Decoder, const UINT8 *Image, UINTN ImageSize);

// Builds the code list (and the lookup) of one DHT table at Table, at most Available bytes;
// stores the table's size in *Consumed. False for a table that does not fit, has more
// symbols than baseline allows or codes that overflow their length.
BOOLEAN BuildJpegHuffmanCodes(const UINT8 *Table, UINTN Available, JPEG_HUFFMAN_TABLE *Huffman,
                              UINTN *Consumed);
// Fills the quantisation and Huffman tables from the remembered segments.
BOOLEAN BuildJpegTables(JPEG_DECODER *Decoder);

// One 8-point inverse DCT in place on Values[0], Values[Stride], ... Values[7 x Stride].
VOID JpegInverseDct8(INT16 *Values, UINTN Stride);
// 0x00RRGGBB of a level-shifted luma and centred chroma sample.
UINT32 ConvertYCbCrToRgb(INT16 Y, INT16 Cb, INT16 Cr);

// Decodes the parsed image into Output (RowLength pixels per row, RowLimit rows; pixels
// beyond either are left out). False when the sampling is not 4:4:4 or 4:2:0 or the
// entropy data is damaged or ends early.
BOOLEAN DecodeJpegImage(JPEG_DECODER *Decoder, VOID *Output, UINT32 RowLength, UINT32 RowLimit,
                        JPEG_OUTPUT_FORMAT Format);
