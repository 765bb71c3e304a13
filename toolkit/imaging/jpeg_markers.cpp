// Finding the segments of a JPEG file for the two front ends.
//
// The logo front end walks from segment to segment (every marker but SOI, EOI and SOS has
// a big-endian length) and supports restart intervals. The kit front end scans the bytes
// for markers without stepping over segment contents, requires a JFIF header and refuses
// restart intervals. Both then insist on a baseline frame, a scan, the two quantisation
// tables and the four Huffman tables (a single segment may carry all tables of a kind).
//
// Everything found is checked against the file's size: a segment whose length runs past
// the end, a frame header too short for three components, a frame that is not three
// components, a scan header that is not the three-component one, or an image of no pixels
// is refused.
#include <string.h>

#include "toolkit/imaging/jpeg_decoder.h"

static UINT16 ReadBigEndian16(const UINT8 *p) {
  return (UINT16)(p[0] << 8 | p[1]);
}

// The APP0 identifier "JFIF" and its terminating zero.
static BOOLEAN IsJfifIdentifier(const UINT8 *p) {
  return p[0] == 'J' && p[1] == 'F' && p[2] == 'I' && p[3] == 'F' && p[4] == 0;
}

// The bytes of the segment whose length field is at Offset, or FALSE when the length is
// shorter than itself or runs past the data.
static BOOLEAN SegmentAt(const UINT8 *Image, UINTN Size, UINTN Offset, JPEG_SEGMENT *Segment) {
  if (Offset > Size || Size - Offset < 2) return FALSE;
  UINT16 Length = ReadBigEndian16(Image + Offset);
  if (Length < 2 || Length > Size - Offset) return FALSE;
  Segment->Data = Image + Offset + 2;
  Segment->Length = (UINTN)Length - 2;
  return TRUE;
}

// A frame header at its length field: three components with their sampling bytes.
static BOOLEAN TakeFrameHeader(JPEG_DECODER *D, UINTN Offset) {
  JPEG_SEGMENT S;
  if (!SegmentAt(D->Image, D->ImageSize, Offset, &S)) return FALSE;
  // Precision (1), height (2), width (2), component count (1), three components of three.
  if (S.Length < 6 + 3 * 3 || S.Data[5] != 3) return FALSE;
  D->FrameHeader = D->Image + Offset;
  D->BaselineFrame = TRUE;
  return TRUE;
}

// The start of scan at the marker's 0xFF: the three-component header, then the data.
static BOOLEAN TakeScan(JPEG_DECODER *D, UINTN MarkerOffset) {
  JPEG_SEGMENT S;
  if (!SegmentAt(D->Image, D->ImageSize, MarkerOffset + 2, &S)) return FALSE;
  if (S.Length != 10 || S.Data[0] != 3) return FALSE;
  D->EntropyData = D->Image + MarkerOffset + 14;
  return TRUE;
}

static BOOLEAN RememberSegment(JPEG_SEGMENT *List, UINT32 *Count, UINT32 Capacity,
                               const JPEG_SEGMENT &S) {
  if (*Count >= Capacity) return FALSE;  // more than the tables allowed
  List[(*Count)++] = S;
  return TRUE;
}

// Shared completion: tables present in the right numbers, a frame, a scan, a size.
static BOOLEAN CompleteParse(JPEG_DECODER *D) {
  UINT32 DqtTables = D->DqtCount == 1 ? 2 : D->DqtCount;
  UINT32 DhtTables = D->DhtCount == 1 ? 4 : D->DhtCount;
  if (DqtTables != 2 || DhtTables != 4 || !D->BaselineFrame || D->EntropyData == nullptr)
    return FALSE;
  const UINT8 *F = D->FrameHeader;
  D->Height = ReadBigEndian16(F + 3);
  D->Width = ReadBigEndian16(F + 5);
  D->Sampling[0] = F[9];
  D->Sampling[1] = F[12];
  D->Sampling[2] = F[15];
  if (D->Width == 0 || D->Height == 0) return FALSE;
  return BuildJpegTables(D);
}

static VOID ResetParse(JPEG_DECODER *D, const UINT8 *Image, UINTN ImageSize) {
  memset(D, 0, sizeof(*D));
  D->Image = Image;
  D->ImageSize = ImageSize;
}

BOOLEAN ParseJpegMarkersForLogo(JPEG_DECODER *D, const UINT8 *Image, UINTN ImageSize) {
  ResetParse(D, Image, ImageSize);
  if (Image == nullptr || ImageSize < 4 || Image[0] != 0xFF || Image[1] != 0xD8) return FALSE;
  UINTN Offset = 0;
  for (;;) {
    if (Offset + 1 >= ImageSize || Image[Offset] != 0xFF) return FALSE;
    UINT8 Marker = Image[Offset + 1];
    if (Marker == 0xD8) {
      Offset += 2;
      continue;
    }
    if (Marker == 0xD9) break;
    if (Marker == 0xDA) {
      if (!TakeScan(D, Offset)) return FALSE;
      break;
    }
    JPEG_SEGMENT S;
    if (!SegmentAt(Image, ImageSize, Offset + 2, &S)) return FALSE;
    if (Marker == 0xC0) {
      if (!TakeFrameHeader(D, Offset + 2)) return FALSE;
    } else if (Marker == 0xC4) {
      if (!RememberSegment(D->Dht, &D->DhtCount, 4, S)) return FALSE;
    } else if (Marker == 0xDB) {
      if (!RememberSegment(D->Dqt, &D->DqtCount, 2, S)) return FALSE;
    } else if (Marker == 0xDD) {
      if (S.Length < 2) return FALSE;
      D->RestartInterval = ReadBigEndian16(S.Data);
    } else if (!((Marker >= 0xE0 && Marker <= 0xFE) || (Marker >= 0xD0 && Marker <= 0xD7))) {
      return FALSE;  // other frame types, arithmetic coding, reserved markers
    }
    Offset += 2 + 2 + S.Length;
  }
  return CompleteParse(D);
}

BOOLEAN ParseJpegMarkers(JPEG_DECODER *D, const UINT8 *Image, UINTN ImageSize) {
  ResetParse(D, Image, ImageSize);
  if (Image == nullptr) return FALSE;
  for (UINTN i = 0; i + 1 < ImageSize; i++) {
    if (Image[i] != 0xFF) continue;
    UINT8 Marker = Image[i + 1];
    if (Marker == 0xD9) break;
    JPEG_SEGMENT S;
    switch (Marker) {
      case 0xE0:
        if (i + 9 <= ImageSize && IsJfifIdentifier(Image + i + 4)) D->JfifSeen = TRUE;
        break;
      case 0xC0:
        if (!TakeFrameHeader(D, i + 2)) return FALSE;
        break;
      case 0xDA:
        if (!TakeScan(D, i)) return FALSE;
        break;
      case 0xC4:
        if (!SegmentAt(Image, ImageSize, i + 2, &S) || !RememberSegment(D->Dht, &D->DhtCount, 4, S))
          return FALSE;
        break;
      case 0xDB:
        if (!SegmentAt(Image, ImageSize, i + 2, &S) || !RememberSegment(D->Dqt, &D->DqtCount, 2, S))
          return FALSE;
        break;
      case 0xDD:
        return FALSE;  // restart intervals are not supported here
      default:
        break;
    }
  }
  return D->JfifSeen && CompleteParse(D);
}
