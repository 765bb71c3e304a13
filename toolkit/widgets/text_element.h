// The toolkit's text: an element with a widget of its own that lays a UCS-2 text out in
// a box (one line or several, broken at words or at characters), sizes its widget to the
// text when asked, and draws it with the GUI's TrueType fonts in the widget's foreground
// colour, with an optional blurred glow behind it, colour escapes inside the text and a
// caret for editing. Labels, buttons, tree rows and value fields embed one.
//
// CHoverTip is the white box with a text that the front end shows beside the pointer;
// CCursorImage the 32 x 32 pointer image.
#pragma once

#include "gfx/gfx.h"
#include "toolkit/element.h"
#include "toolkit/widget.h"
#include "uefi/uefi.h"

// The most lines a box records and draws.
#define TEXT_BOX_MAX_LINES 50

// Wrap modes of a box, chosen by (MultiLine, WordWrap).
#define TEXT_WRAP_SINGLE_WORD 0   // (0, 1) one line, broken at a word
#define TEXT_WRAP_MULTI_WORD 1    // (1, 1)
#define TEXT_WRAP_SINGLE_CHAR 2   // (0, 0)
#define TEXT_WRAP_MULTI_CHAR 3    // (1, 0)
UINT8 TextWrapMode(UINT8 MultiLine, UINT8 WordWrap);

// The colour of an escape's colour code (30-45; any other code black).
UINT32 TextEscapeColor(UINT32 Code);

// The layout state of one text.
class TextBox {
 public:
  TextBox();
  ~TextBox();
  TextBox(const TextBox &) = delete;
  TextBox &operator=(const TextBox &) = delete;

  // Remembers the text and the paint and makes the display copy (escapes removed).
  VOID SetText(const CHAR16 *Text, UINTN Length, const SkPaint *Paint);
  // Lines x line height, for a box of positive width; 0 otherwise.
  float GetTextHeight();
  // Draws the lines into the canvas (see the source for the placement rules).
  VOID DrawLines(SkCanvas *Canvas, const CHAR16 *Text, UINTN Length, const SkPaint *Paint);
  // The caret of the line being drawn.
  VOID DrawCaret(SkCanvas *Canvas, UINT32 Line, float StartX, float Baseline);
  // Drops the display copy.
  VOID Release();

  SkRect Box;
  float LineSpacingFactor;
  float LineSpacingAddend;
  UINT8 WrapMode;
  UINT8 VerticalMode;
  CHAR16 *Display;  // owned, without colour escapes
  UINTN DisplayLength;
  const CHAR16 *Given;
  UINTN GivenLength;
  const SkPaint *Paint;
  UINT8 CaretShown;
  UINT16 CaretIndex;
  UINT16 LineCount;
  UINT64 LineStarts[TEXT_BOX_MAX_LINES];
  UINT64 LineEnds[TEXT_BOX_MAX_LINES];
  INT32 LineBaselines[TEXT_BOX_MAX_LINES];
};
typedef TextBox TEXT_BOX;

// Measuring, over UCS-2 text [Start, End) with the paint's typeface and size (surrogate
// pairs are one code point; the kerning step rounds the side-bearing deltas to pixels).
INT32 MeasureTextWidth(const CHAR16 *Start, const CHAR16 *End, const SkPaint *Paint);
// The units that fit in Width: up to and including the character that reaches it.
UINTN FitTextChars(const CHAR16 *Start, const CHAR16 *End, const SkPaint *Paint, INT32 Width);
// The units of the next line of a word-wrapped text: never past a line feed, which stays
// in the line.
UINTN WrapTextLine(const CHAR16 *Start, const CHAR16 *End, const SkPaint *Paint, INT32 Width);

class CTextElement : public CElement {
 public:
  // Count 2; its widget under Parent with this element attached; the parent's layout is
  // told of it. Widget stays null when the pool cannot hold the widget.
  explicit CTextElement(CWidget *Parent);

  VOID Draw(CSurfaceCanvas *Surface) override;
  VOID DeletingDestructor(UINT32 Flags) override;

  // Takes a new text (kept by the caller) and sizes the widget as its auto-size flags say;
  // Length 0 counts the text up to its terminator.
  VOID LayoutText(const CHAR16 *NewText, UINTN Length = 0);

  // The width and height of the last layout (pixels).
  INT32 LayoutWidth;
  INT32 LayoutHeight;

  UINT8 Unused0;
  UINT8 Unused1;
  UINT32 Unused2;
  UINT8 Unused3;
  INT32 FontSize;
  INT32 HorizontalInset;
  INT32 VerticalInset;
  UINT8 BlurText;
  INT32 BlurRadius;
  INT32 VerticalMode;    // 0 top, 1 centred, 2 bottom
  INT32 HorizontalMode;  // 0 left, 1 centred, 2 right
  const CHAR16 *Text;
  INT32 TextLength;
  UINT8 MultiLine;
  UINT8 WordWrap;
  float LineSpacingFactor;
  float LineSpacingAddend;
  INT32 GlowSize;
  INT32 RightMargin;
  INT32 LeftMargin;
  UINT32 GlowColor;
  const char *FamilyName;
  const EFI_GUID *FontKey;  // null: the first font of the GUI's table
  UINT32 Unused4;
  UINT8 CaretShown;
  UINT16 CaretIndex;
  SkCanvas *LastCanvas;
  SkPaint Paint;
  SkRect TextRect;
  TextBox Box;

 protected:
  ~CTextElement() override;

 private:
  VOID PreparePaint(SkPaint *Target);
  VOID DrawGlow(SkCanvas *Canvas);
};

// The hover tip: a white box, hidden at first, with a text inside 3 pixels from its edges.
class CHoverTip : public CElement {
 public:
  explicit CHoverTip(CWidget *Parent);

  INTN OnXChanged() override;
  INTN OnYChanged() override;
  INTN OnWidthChanged() override;
  VOID DeletingDestructor(UINT32 Flags) override;

  // Replaces the tip's own copy of the text, lays it out and sizes the tip around it.
  VOID SetText(const CHAR16 *NewText);

  CTextElement *TextElement;
  CHAR16 *TipText;  // owned

 protected:
  ~CHoverTip() override;
};

// The 32 x 32 pointer image (packaged image 2560 of the toolkit's image source).
class CCursorImage : public CElement {
 public:
  explicit CCursorImage(CWidget *Parent);
  VOID DeletingDestructor(UINT32 Flags) override;

 protected:
  ~CCursorImage() override;
};
