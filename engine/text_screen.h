// The text screen buffer. Text-mode output goes to a grid of cells in memory first; a
// flush then sends the console just the cells that changed, grouped into runs of one
// attribute, so a redraw costs little console traffic.
#pragma once

#include "uefi/uefi.h"

#define SCREEN_MAX_CELLS 3100              // 100 columns by 31 rows
#define SCREEN_SIGNATURE_ACTIVE 0x54434153u  // "SACT"
#define SCREEN_SIGNATURE_SAVED 0x56415353u   // "SSAV"
#define SCREEN_BLANK_ATTRIBUTE 0x07
#define SCREEN_ROW_NONE 0xFFFF

typedef struct {
  UINT32 Signature;
  UINT8 Attributes[SCREEN_MAX_CELLS];
  CHAR16 Characters[SCREEN_MAX_CELLS];
} TEXT_SCREEN_BUFFER;
static_assert(offsetof(TEXT_SCREEN_BUFFER, Attributes) == 4);
static_assert(offsetof(TEXT_SCREEN_BUFFER, Characters) == 3104);

extern TEXT_SCREEN_BUFFER *gScreenBuffer;   // the live grid
extern TEXT_SCREEN_BUFFER *gConsoleBuffer;  // what the console shows
extern UINT16 gScreenRows;
extern UINT16 gScreenColumns;
extern UINT16 gDirtyRowFirst;
extern UINT16 gDirtyRowLast;

EFI_STATUS AllocScreenBuffers(VOID);
VOID FreeScreenBuffers(VOID);
VOID InitScreenBuffer(VOID);
VOID ClearScreen(VOID);
TEXT_SCREEN_BUFFER *SaveScreen(VOID);
VOID RestoreScreen(TEXT_SCREEN_BUFFER *Copy);
VOID FlushScreenBuffer(VOID);
// Widens the dirty row range to cover Top..Bottom.
VOID MarkScreenRowsDirty(UINTN Top, UINTN Bottom);
VOID MarkAllScreenRowsDirty(VOID);

// Drawing (cells; an attribute of 0 keeps each cell's attribute).
VOID DrawStringAt(UINTN Column, UINTN Row, const CHAR16 *Text, UINT8 Attribute);
VOID PutHighlightedChar(CHAR16 Character, UINTN CellIndex);
#define ALIGN_CENTRE 0
#define ALIGN_LEFT 1
#define ALIGN_RIGHT 2
VOID DrawAlignedString(UINTN Left, UINTN Right, UINTN Row, UINTN Alignment, const CHAR16 *Text, UINT8 Attribute);
CHAR16 *WrapTextToLines(const CHAR16 *Text, UINTN Width, UINTN *LineCount);
VOID DrawWrappedText(UINTN Column, UINTN Row, UINTN Width, UINTN MaxLines, const CHAR16 *Text, UINT8 Attribute);
VOID FillScreenRect(UINTN Column, UINTN Row, UINTN Width, UINTN Height, UINT8 Attribute);
VOID DrawFrame(UINTN Column, UINTN Row, UINTN Width, UINTN Height);
VOID DrawBox(UINTN Column, UINTN Row, UINTN Width, UINTN Height, UINT8 Attribute, BOOLEAN Framed, BOOLEAN Shadow);
UINTN CountCharsFittingCells(const CHAR16 *Text, UINTN Cells);
BOOLEAN IsDoubleWidthChar(CHAR16 Character);
CHAR16 *StripColorEscapes(const CHAR16 *Text);

// Text utilities (results from the pool; the caller frees).
UINTN WideStringToNumber(const CHAR16 *Text, UINTN Base);
CHAR16 *FormatTwoDigits(UINTN Number, CHAR16 *Buffer);  // Buffer of 10 bytes
CHAR16 *DuplicateWideString(const CHAR16 *Text);
CHAR8 *DuplicateAsciiString(const CHAR8 *Text);
CHAR16 *AsciiToWideAlloc(const CHAR8 *Text);
CHAR8 *WideToAsciiAlloc(const CHAR16 *Text);
