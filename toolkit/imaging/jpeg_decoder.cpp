// Entropy decoding, dequantisation, inverse DCT and colour conversion of the baseline JPEG
// decoder, and the MCU loop that stores the pixels.
//
// The inverse DCT and the colour conversion use this decoder's own integer constants
// (14-bit fixed point), so its pixels are its own and differ slightly from other
// decoders'. Huffman codes are looked up through a 9-bit table with a fall-back over the
// longer code lengths; the result is the same as matching the canonical code list bit by
// bit.
#include "toolkit/imaging/jpeg_decoder.h"

#include <string.h>

// Zig-zag index of each natural (row-major) coefficient position.
static constexpr UINT8 mZigZagOfNatural[64] = {
    0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42, 3,  8,  12, 17, 25, 30,
    41, 43, 9,  11, 18, 24, 31, 40, 44, 53, 10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38,
    46, 51, 55, 60, 21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63,
};

// Natural position of each zig-zag index (the inverse of the table above).
struct JPEG_NATURAL_ORDER {
  UINT8 Position[64];
};
static constexpr JPEG_NATURAL_ORDER MakeNaturalOrder() {
  JPEG_NATURAL_ORDER Order = {};
  for (UINT8 n = 0; n < 64; n++) Order.Position[mZigZagOfNatural[n]] = n;
  return Order;
}
static constexpr JPEG_NATURAL_ORDER mNaturalOfZigZag = MakeNaturalOrder();

// ---------------------------------------------------------------------------------------
// Tables

BOOLEAN BuildJpegHuffmanCodes(const UINT8 *Table, UINTN Available, JPEG_HUFFMAN_TABLE *Huffman,
                              UINTN *Consumed) {
  if (Available < 17) return FALSE;
  UINT32 Total = 0;
  for (UINT32 L = 1; L <= 16; L++) Total += Table[L];
  UINT32 Limit = (Table[0] >> 4) == 0 ? JPEG_MAX_DC_SYMBOLS : JPEG_MAX_AC_SYMBOLS;
  if (Total == 0 || Total > Limit || Available < 17 + (UINTN)Total) return FALSE;

  memset(Huffman, 0, sizeof(*Huffman));
  const UINT8 *Symbols = Table + 17;
  UINT32 Code = 0, Index = 0;
  for (UINT32 L = 1; L <= 16; L++) {
    Huffman->FirstCode[L] = (UINT16)Code;
    Huffman->FirstIndex[L] = (UINT16)Index;
    Huffman->MaxCode[L] = -1;
    for (UINT32 i = 0; i < Table[L]; i++) {
      if (Code >= (1u << L)) return FALSE;  // more codes than the length can hold
      Huffman->Codes[Index].Length = (UINT16)L;
      Huffman->Codes[Index].Code = (UINT16)Code;
      Huffman->Codes[Index].Symbol = Symbols[Index];
      if (L <= JPEG_FAST_BITS) {
        UINT32 Shift = JPEG_FAST_BITS - L;
        for (UINT32 Suffix = 0; Suffix < (1u << Shift); Suffix++) {
          Huffman->Fast[(Code << Shift) | Suffix] = (UINT16)(L << 8 | Symbols[Index]);
        }
      }
      Huffman->MaxCode[L] = (INT32)Code;
      Index++;
      Code++;
    }
    Code <<= 1;
  }
  Huffman->MaxCode[JPEG_CODE_LIST_END] = -1;
  Huffman->Codes[Index].Length = JPEG_CODE_LIST_END;
  // Codes whose value bits fit in the lookup too (symbols with a run and a size).
  for (UINT32 Peek = 0; Peek < (1u << JPEG_FAST_BITS); Peek++) {
    UINT32 Entry = Huffman->Fast[Peek];
    if (Entry == 0) continue;
    UINT32 Length = Entry >> 8, Symbol = Entry & 0xFF, Size = Symbol & 0x0F;
    if (Size == 0 || Length + Size > JPEG_FAST_BITS) continue;
    INT32 Bits = (INT32)((Peek >> (JPEG_FAST_BITS - Length - Size)) & ((1u << Size) - 1));
    INT32 Value = (Bits & (1 << (Size - 1))) ? Bits : Bits - ((1 << Size) - 1);
    Huffman->FastValue[Peek] = (INT32)((UINT32)Value << 16 | (Symbol >> 4) << 8 | (Length + Size));
  }
  Huffman->Count = (UINT16)Index;
  Huffman->Present = TRUE;
  *Consumed = 17 + (UINTN)Total;
  return TRUE;
}

// Takes one DHT table by its class and id byte (other ids are ignored).
static BOOLEAN TakeHuffmanTable(JPEG_DECODER *Decoder, const UINT8 *Table, UINTN Available,
                                UINTN *Consumed) {
  JPEG_HUFFMAN_TABLE Scratch;
  JPEG_HUFFMAN_TABLE *Target = &Scratch;
  if (Available == 0) return FALSE;
  switch (Table[0]) {
    case 0x00:
      Target = &Decoder->Huffman[JPEG_TABLE_LUMA_DC];
      break;
    case 0x01:
      Target = &Decoder->Huffman[JPEG_TABLE_CHROMA_DC];
      break;
    case 0x10:
      Target = &Decoder->Huffman[JPEG_TABLE_LUMA_AC];
      break;
    case 0x11:
      Target = &Decoder->Huffman[JPEG_TABLE_CHROMA_AC];
      break;
    default:
      break;
  }
  return BuildJpegHuffmanCodes(Table, Available, Target, Consumed);
}

// Takes one DQT table by its id byte (other ids are ignored).
static VOID TakeQuantTable(JPEG_DECODER *Decoder, const UINT8 *Table) {
  if (Table[0] == 0x00) memcpy(Decoder->Quant[0], Table + 1, 64);
  if (Table[0] == 0x01) memcpy(Decoder->Quant[1], Table + 1, 64);
}

BOOLEAN BuildJpegTables(JPEG_DECODER *Decoder) {
  // One DQT segment holds both tables, one after the other; else each segment holds one.
  if (Decoder->DqtCount == 1) {
    const JPEG_SEGMENT *S = &Decoder->Dqt[0];
    if (S->Length < 130) return FALSE;
    TakeQuantTable(Decoder, S->Data);
    TakeQuantTable(Decoder, S->Data + 65);
  } else {
    for (UINT32 i = 0; i < Decoder->DqtCount; i++) {
      if (Decoder->Dqt[i].Length < 65) return FALSE;
      TakeQuantTable(Decoder, Decoder->Dqt[i].Data);
    }
  }
  // One DHT segment holds all four tables; else each segment holds one.
  if (Decoder->DhtCount == 1) {
    const JPEG_SEGMENT *S = &Decoder->Dht[0];
    UINTN Offset = 0;
    for (UINT32 t = 0; t < 4; t++) {
      UINTN Consumed;
      if (Offset > S->Length ||
          !TakeHuffmanTable(Decoder, S->Data + Offset, S->Length - Offset, &Consumed))
        return FALSE;
      Offset += Consumed;
    }
  } else {
    for (UINT32 i = 0; i < Decoder->DhtCount; i++) {
      UINTN Consumed;
      if (!TakeHuffmanTable(Decoder, Decoder->Dht[i].Data, Decoder->Dht[i].Length, &Consumed))
        return FALSE;
    }
  }
  return TRUE;
}

// ---------------------------------------------------------------------------------------
// Inverse DCT and colour

static inline VOID InverseDct8(INT16 *v, UINTN s) {
  INT32 x0 = v[0], x1 = v[s], x2 = v[2 * s], x3 = v[3 * s];
  INT32 x4 = v[4 * s], x5 = v[5 * s], x6 = v[6 * s], x7 = v[7 * s];
  // Even part.
  INT32 A0 = (x0 * 11585) >> 14, A4 = (x4 * 11585) >> 14;
  INT32 L = A0 + A4, H = A0 - A4;
  INT32 M = ((x2 + x6) * 11585) >> 14;
  INT32 O = ((x2 + M) * 8867) >> 14;
  INT32 B = ((x2 - M) * 21407) >> 14;
  INT32 E0 = L + O, E3 = L - O, E1 = H + B, E2 = H - B;
  // Odd part.
  INT32 E = ((x1 + x3 + x5 + x7) * 11585) >> 14;
  INT32 G = ((x3 + x5) * 11585) >> 14;
  INT32 F = ((x1 + x3 + E) * 8867) >> 14;
  INT32 P = ((x1 + x3 - E) * 21407) >> 14;
  INT32 R = ((x1 + G + F) * 8352) >> 14;
  INT32 T = ((x1 - G + P) * 9852) >> 14;
  INT32 U = ((x1 - G - P) * 14745) >> 14;
  INT32 D = ((x1 + G - F) * 41990) >> 14;
  v[0] = (INT16)((E0 + R) >> 1);
  v[7 * s] = (INT16)((E0 - R) >> 1);
  v[s] = (INT16)((E1 + T) >> 1);
  v[6 * s] = (INT16)((E1 - T) >> 1);
  v[2 * s] = (INT16)((E2 + U) >> 1);
  v[5 * s] = (INT16)((E2 - U) >> 1);
  v[3 * s] = (INT16)((E3 + D) >> 1);
  v[4 * s] = (INT16)((E3 - D) >> 1);
}

VOID JpegInverseDct8(INT16 *Values, UINTN Stride) {
  InverseDct8(Values, Stride);
}

// A component of ConvertYCbCrToRgb: negative results become 0, larger than 255 become 255.
static inline UINT32 ClampComponent(INT32 Value) {
  if ((UINT32)Value <= 255) return (UINT32)Value;
  UINT32 Low = (UINT32)Value & 0xFFFF;
  if (Low & 0x8000) return 0;
  return Low > 255 ? 255 : Low;
}

// The chroma parts of the three sums of ConvertYCbCrToRgb, shared by every luma sample of
// a chroma sample.
typedef struct {
  INT32 Red, Green, Blue;
} JPEG_CHROMA_TERMS;

static inline JPEG_CHROMA_TERMS ChromaTerms(INT32 Cb, INT32 Cr) {
  JPEG_CHROMA_TERMS T;
  T.Red = Cr * 23400;
  T.Green = -Cb * 5638 - Cr * 11700;
  T.Blue = ((Cb * 5638) >> 3) + Cb * 28190;
  return T;
}

static inline UINT32 LumaToRgb(INT32 Y, const JPEG_CHROMA_TERMS &T) {
  INT32 Yscaled = Y * 16384;
  return ClampComponent((Yscaled + T.Red) >> 14) << 16 |
         ClampComponent((Yscaled + T.Green) >> 14) << 8 | ClampComponent((Yscaled + T.Blue) >> 14);
}

static inline UINT32 YCbCrToRgb(INT32 Y, INT32 Cb, INT32 Cr) {
  return LumaToRgb(Y, ChromaTerms(Cb, Cr));
}

UINT32 ConvertYCbCrToRgb(INT16 Y, INT16 Cb, INT16 Cr) {
  return YCbCrToRgb(Y, Cb, Cr);
}

// ---------------------------------------------------------------------------------------
// Bit reader

// Tops the bit buffer up to more than 56 bits. Stuffed 0xFF 0x00 pairs give 0xFF; fill
// bytes 0xFF before a marker are skipped; a marker inside the scan is dropped, except the
// end of the image and, with a restart interval, the restart markers: reading stops there
// (as at the end of the data) and zero bits are supplied, counted as padding so that
// consuming them is an error.
static VOID FillBits(JPEG_BIT_READER *R) {
  while (R->BitCount <= 56) {
    UINT32 Byte = 0;
    if (R->AtMarker || R->Position >= R->End) {
      R->AtMarker = TRUE;
      R->PadBits += 8;
    } else if (R->Position[0] != 0xFF) {
      Byte = *R->Position++;
    } else if (R->Position + 1 >= R->End) {
      R->AtMarker = TRUE;
      R->PadBits += 8;
    } else {
      UINT8 Next = R->Position[1];
      if (Next == 0x00) {
        Byte = 0xFF;
        R->Position += 2;
      } else if (Next == 0xFF) {
        R->Position += 1;
        continue;
      } else if (Next == 0xD9 || (R->StopAtRestart && Next >= 0xD0 && Next <= 0xD7)) {
        R->AtMarker = TRUE;
        R->PadBits += 8;
      } else {
        R->Position += 2;
        continue;
      }
    }
    R->Bits |= (UINT64)Byte << (56 - R->BitCount);
    R->BitCount += 8;
  }
}

static inline VOID ConsumeBits(JPEG_BIT_READER *R, INT32 Count) {
  R->Bits <<= Count;
  R->BitCount -= Count;
  if (R->BitCount < R->PadBits) R->Error = TRUE;  // read past the end of the scan data
}

// The next Count (0-16) bits as a number.
static inline UINT32 ReadJpegBits(JPEG_BIT_READER *R, INT32 Count) {
  if (Count == 0) return 0;
  if (R->BitCount < Count) FillBits(R);
  UINT32 Value = (UINT32)(R->Bits >> (64 - Count));
  ConsumeBits(R, Count);
  return Value;
}

// A Huffman symbol, or -1 when the next bits match no code of the table.
static inline INT32 DecodeSymbol(JPEG_BIT_READER *R, const JPEG_HUFFMAN_TABLE *T) {
  if (R->BitCount < 16) FillBits(R);
  UINT32 Entry = T->Fast[R->Bits >> (64 - JPEG_FAST_BITS)];
  if (Entry != 0) {
    ConsumeBits(R, (INT32)(Entry >> 8));
    return (INT32)(Entry & 0xFF);
  }
  UINT32 Code16 = (UINT32)(R->Bits >> 48);
  for (UINT32 L = JPEG_FAST_BITS + 1; L <= 16; L++) {
    INT32 Code = (INT32)(Code16 >> (16 - L));
    if (Code <= T->MaxCode[L]) {
      ConsumeBits(R, (INT32)L);
      return T->Codes[T->FirstIndex[L] + (Code - T->FirstCode[L])].Symbol;
    }
  }
  R->Error = TRUE;
  return -1;
}

// The value of a symbol's low nibble of bits: negative values have a leading 0 bit.
static inline INT32 ReceiveValue(JPEG_BIT_READER *R, INT32 Size) {
  if (Size == 0) return 0;
  INT32 Bits = (INT32)ReadJpegBits(R, Size);
  if ((Bits & (1 << (Size - 1))) == 0) return Bits - ((1 << Size) - 1);
  return Bits;
}

// A symbol of the table and the value of its low nibble of bits; FALSE when the next bits
// match no code of the table.
static inline BOOLEAN DecodeJpegHuffmanValue(JPEG_BIT_READER *R, const JPEG_HUFFMAN_TABLE *T,
                                             INT32 *Symbol, INT32 *Value) {
  *Symbol = DecodeSymbol(R, T);
  if (*Symbol < 0) return FALSE;
  *Value = ReceiveValue(R, *Symbol & 0x0F);
  return TRUE;
}

// ---------------------------------------------------------------------------------------
// Blocks

// The coefficients of one block, decoded with a local copy of the reader (kept in
// registers while the block is written).
static BOOLEAN DecodeJpegCoefficients(JPEG_BIT_READER *Reader, const JPEG_HUFFMAN_TABLE *Dc,
                                      const JPEG_HUFFMAN_TABLE *Ac, INT16 *Block, INT16 *Predictor,
                                      const UINT8 *Quant, UINT32 *RowsOut, INT32 *LastOut) {
  JPEG_BIT_READER R = *Reader;
  BOOLEAN Ok = FALSE;
  UINT32 Rows = 1;  // rows that may hold values
  INT32 Last = 0;
  INT32 Symbol, Value;
  if (DecodeJpegHuffmanValue(&R, Dc, &Symbol, &Value)) {
    *Predictor = (INT16)(*Predictor + (INT16)Value);
    Block[0] = (INT16)(*Predictor * Quant[0]);
    Ok = TRUE;
    for (INT32 k = 1; k < 64; k++) {
      // Short codes with their value bits come from one lookup.
      if (R.BitCount < 16) FillBits(&R);
      INT32 Fast = Ac->FastValue[R.Bits >> (64 - JPEG_FAST_BITS)];
      if (Fast != 0) {
        ConsumeBits(&R, Fast & 0xFF);
        k += (Fast >> 8) & 0x0F;
        Value = Fast >> 16;
      } else {
        if (!DecodeJpegHuffmanValue(&R, Ac, &Symbol, &Value)) {
          Ok = FALSE;
          break;
        }
        if (Symbol == 0) break;  // end of block
        k += Symbol >> 4;
      }
      if (k > 63) {
        Ok = FALSE;  // a run of zeros past the last coefficient
        break;
      }
      INT32 Natural = mNaturalOfZigZag.Position[k];
      Block[Natural] = (INT16)(Value * Quant[k]);
      Rows |= 1u << (Natural >> 3);
      Last = k;
    }
  }
  *Reader = R;
  *RowsOut = Rows;
  *LastOut = Last;
  return Ok && !R.Error;
}

// Decodes, dequantises and transforms one block into natural order; false on damaged data.
// Coefficients are multiplied by the quantisation value of their zig-zag index (16-bit
// products) and stored straight at their natural place; rows left all zero are skipped by
// the row pass, and when only the first row holds values every column needs only its
// first term.
static BOOLEAN DecodeJpegBlock(JPEG_DECODER *D, const JPEG_HUFFMAN_TABLE *Dc,
                               const JPEG_HUFFMAN_TABLE *Ac, INT16 *Block, INT16 *Predictor,
                               const UINT8 *Quant, BOOLEAN LevelShift) {
  memset(Block, 0, 64 * sizeof(INT16));
  UINT32 Rows;
  INT32 Last;
  if (!DecodeJpegCoefficients(&D->Reader, Dc, Ac, Block, Predictor, Quant, &Rows, &Last))
    return FALSE;

  INT16 Shift = LevelShift ? 128 : 0;
  if (Last == 0) {
    // Only the DC term: every sample is the same value the two passes give it.
    INT16 Row[8] = {Block[0], 0, 0, 0, 0, 0, 0, 0};
    InverseDct8(Row, 1);
    INT16 Column[8] = {Row[0], 0, 0, 0, 0, 0, 0, 0};
    InverseDct8(Column, 1);
    INT16 Value = (INT16)(Column[0] + Shift);
    for (INT32 n = 0; n < 64; n++) Block[n] = Value;
    return TRUE;
  }
  for (INT32 r = 0; r < 8; r++) {
    if ((Rows & (1u << r)) == 0) continue;  // zeros transform to zeros
    INT16 *Row = Block + 8 * r;
    if ((Row[1] | Row[2] | Row[3] | Row[4] | Row[5] | Row[6] | Row[7]) == 0) {
      // Only the first term: the transform gives its even part everywhere.
      INT16 Value = (INT16)(((INT32)Row[0] * 11585 >> 14) >> 1);
      for (INT32 c = 0; c < 8; c++) Row[c] = Value;
    } else {
      InverseDct8(Row, 1);
    }
  }
  if (Rows == 1) {
    for (INT32 c = 0; c < 8; c++) {
      INT16 Value = (INT16)((((INT32)Block[c] * 11585 >> 14) >> 1) + Shift);
      for (INT32 r = 0; r < 8; r++) Block[8 * r + c] = Value;
    }
    return TRUE;
  }
  for (INT32 c = 0; c < 8; c++) InverseDct8(Block + c, 8);
  if (Shift != 0) {
    for (INT32 n = 0; n < 64; n++) Block[n] = (INT16)(Block[n] + Shift);
  }
  return TRUE;
}

// ---------------------------------------------------------------------------------------
// MCUs

// Stores one pixel (0x00RRGGBB) in the output format.
template <JPEG_OUTPUT_FORMAT Format>
static inline VOID StorePixel(UINT8 *Row, UINT32 X, UINT32 Rgb) {
  if (Format == JpegOutputPixel32) {
    ((UINT32 *)Row)[X] = Rgb;
  } else {
    UINT8 *P = Row + 3 * (UINTN)X;
    P[0] = (UINT8)(Rgb >> 16);
    P[1] = (UINT8)(Rgb >> 8);
    P[2] = (UINT8)Rgb;
  }
}

// Converts up to 16 pixels of one row: luma samples and, per pixel, the chroma terms.
// Written without branches so that the compiler can work on several pixels at once.
template <JPEG_OUTPUT_FORMAT Format>
static inline VOID ConvertRow(UINT8 *Row, const INT16 *Luma, const INT32 *Red, const INT32 *Green,
                              const INT32 *Blue, UINT32 Count) {
  UINT32 Rgb[16];
  for (UINT32 c = 0; c < 16; c++) {
    INT32 Yscaled = Luma[c] * 16384;
    UINT32 R = (UINT32)((Yscaled + Red[c]) >> 14) & 0xFFFF;
    UINT32 G = (UINT32)((Yscaled + Green[c]) >> 14) & 0xFFFF;
    UINT32 B = (UINT32)((Yscaled + Blue[c]) >> 14) & 0xFFFF;
    // As ClampComponent: bit 15 set gives 0, else above 255 gives 255.
    R = (R & 0x8000) ? 0 : (R > 255 ? 255 : R);
    G = (G & 0x8000) ? 0 : (G > 255 ? 255 : G);
    B = (B & 0x8000) ? 0 : (B > 255 ? 255 : B);
    Rgb[c] = R << 16 | G << 8 | B;
  }
  for (UINT32 c = 0; c < Count; c++) StorePixel<Format>(Row, c, Rgb[c]);
}

// Converts and stores the pixels of one MCU at (X0, Y0), leaving out those at or beyond the
// row length or the row limit. In 4:2:0 the four luma blocks come in reading order (the
// upper pair left to right, then the lower pair), and pixel (r, c) of the MCU takes chroma
// sample (r / 2, c / 2).
template <JPEG_OUTPUT_FORMAT Format, BOOLEAN Subsampled>
static VOID StoreJpegBlocks(JPEG_DECODER *D, UINT32 X0, UINT32 Y0) {
  const UINT32 Size = Subsampled ? 16 : 8;
  const UINTN PixelBytes = Format == JpegOutputPixel32 ? 4 : 3;
  UINT32 Columns = D->RowLength > X0 ? D->RowLength - X0 : 0;
  UINT32 Rows = D->RowLimit > Y0 ? D->RowLimit - Y0 : 0;
  if (Columns > Size) Columns = Size;
  if (Rows > Size) Rows = Size;
  const INT16 *Cb = D->Blocks[4], *Cr = D->Blocks[5];
  INT16 Luma[16] = {};
  INT32 Red[16] = {}, Green[16] = {}, Blue[16] = {};
  for (UINT32 r = 0; r < Rows; r++) {
    UINT8 *Row = D->Output + ((UINTN)(Y0 + r) * D->RowLength + X0) * PixelBytes;
    const UINT32 ChromaRow = Subsampled ? r / 2 : r;
    if (!Subsampled || r % 2 == 0) {
      for (UINT32 c = 0; c < Size; c++) {
        UINT32 Sample = 8 * ChromaRow + (Subsampled ? c / 2 : c);
        JPEG_CHROMA_TERMS Terms = ChromaTerms(Cb[Sample], Cr[Sample]);
        Red[c] = Terms.Red;
        Green[c] = Terms.Green;
        Blue[c] = Terms.Blue;
      }
    }
    if (Subsampled) {
      memcpy(Luma, D->Blocks[(r / 8) * 2] + 8 * (r % 8), 8 * sizeof(INT16));
      memcpy(Luma + 8, D->Blocks[(r / 8) * 2 + 1] + 8 * (r % 8), 8 * sizeof(INT16));
    } else {
      memcpy(Luma, D->Blocks[0] + 8 * r, 8 * sizeof(INT16));
    }
    ConvertRow<Format>(Row, Luma, Red, Green, Blue, Columns);
  }
}

// The MCU's blocks of pixels in graphics-output pixels (blue, green, red; the fourth byte
// keeps its zero) or in packed red, green, blue.
static VOID StoreJpegBlockPixel32(JPEG_DECODER *D, BOOLEAN Subsampled, UINT32 X0, UINT32 Y0) {
  Subsampled ? StoreJpegBlocks<JpegOutputPixel32, TRUE>(D, X0, Y0)
             : StoreJpegBlocks<JpegOutputPixel32, FALSE>(D, X0, Y0);
}

static VOID StoreJpegBlockRgb24(JPEG_DECODER *D, BOOLEAN Subsampled, UINT32 X0, UINT32 Y0) {
  Subsampled ? StoreJpegBlocks<JpegOutputRgb24, TRUE>(D, X0, Y0)
             : StoreJpegBlocks<JpegOutputRgb24, FALSE>(D, X0, Y0);
}

static BOOLEAN DecodeJpegMcu(JPEG_DECODER *D, BOOLEAN Subsampled, UINT32 X0, UINT32 Y0) {
  UINT32 LumaBlocks = Subsampled ? 4 : 1;
  for (UINT32 k = 0; k < LumaBlocks; k++) {
    if (!DecodeJpegBlock(D, &D->Huffman[JPEG_TABLE_LUMA_DC], &D->Huffman[JPEG_TABLE_LUMA_AC],
                         D->Blocks[k], &D->Predictor[0], D->Quant[0], TRUE)) {
      return FALSE;
    }
  }
  for (UINT32 k = 0; k < 2; k++) {
    if (!DecodeJpegBlock(D, &D->Huffman[JPEG_TABLE_CHROMA_DC], &D->Huffman[JPEG_TABLE_CHROMA_AC],
                         D->Blocks[4 + k], &D->Predictor[1 + k], D->Quant[1], FALSE)) {
      return FALSE;
    }
  }
  if (D->Format == JpegOutputPixel32) {
    StoreJpegBlockPixel32(D, Subsampled, X0, Y0);
  } else {
    StoreJpegBlockRgb24(D, Subsampled, X0, Y0);
  }
  return TRUE;
}

// At a restart boundary: when the data continues with a restart marker (only the unused
// bits of the current byte are left before it), step over it and start again with fresh
// predictors and bits.
static VOID TakeRestartMarker(JPEG_DECODER *D) {
  JPEG_BIT_READER *R = &D->Reader;
  if (R->BitCount - R->PadBits >= 8) return;
  if (R->Position + 1 >= R->End || R->Position[0] != 0xFF || R->Position[1] < 0xD0 ||
      R->Position[1] > 0xD7)
    return;
  R->Position += 2;
  D->Predictor[0] = D->Predictor[1] = D->Predictor[2] = 0;
  R->Bits = 0;
  R->BitCount = 0;
  R->PadBits = 0;
  R->AtMarker = FALSE;
}

// The MCUs left to right, top to bottom, with the restart markers between them.
static BOOLEAN DecodeJpegMcuRows(JPEG_DECODER *D, BOOLEAN Subsampled) {
  UINT32 McuSize = Subsampled ? 16 : 8;
  UINT32 McuRows = ((UINT32)D->Height + McuSize - 1) / McuSize;
  UINT32 McuColumns = ((UINT32)D->Width + McuSize - 1) / McuSize;
  UINT32 Decoded = 0;
  for (UINT32 My = 0; My < McuRows; My++) {
    for (UINT32 Mx = 0; Mx < McuColumns; Mx++) {
      if (!DecodeJpegMcu(D, Subsampled, Mx * McuSize, My * McuSize)) return FALSE;
      Decoded++;
      if (D->RestartInterval != 0 && Decoded % D->RestartInterval == 0) TakeRestartMarker(D);
    }
  }
  return TRUE;
}

BOOLEAN DecodeJpegImage(JPEG_DECODER *D, VOID *Output, UINT32 RowLength, UINT32 RowLimit,
                        JPEG_OUTPUT_FORMAT Format) {
  UINT8 Luma = D->Sampling[0];
  if (D->Sampling[1] != 0x11 || D->Sampling[2] != 0x11 || (Luma != 0x11 && Luma != 0x22))
    return FALSE;
  if (D->EntropyData == nullptr || D->EntropyData > D->Image + D->ImageSize) return FALSE;
  for (UINT32 t = 0; t < 4; t++) {
    if (!D->Huffman[t].Present) return FALSE;
  }
  memset(&D->Reader, 0, sizeof(D->Reader));
  D->Reader.Position = D->EntropyData;
  D->Reader.End = D->Image + D->ImageSize;
  D->Reader.StopAtRestart = D->RestartInterval != 0;
  D->Predictor[0] = D->Predictor[1] = D->Predictor[2] = 0;
  D->Output = (UINT8 *)Output;
  D->RowLength = RowLength;
  D->RowLimit = RowLimit;
  D->Format = Format;

  return DecodeJpegMcuRows(D, Luma == 0x22);
}
