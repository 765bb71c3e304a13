// The toolkit's text renderer (CTextElement with its layout box TextBox), the hover tip
// and the pointer image.
//
// Measuring walks UCS-2 text by code point (a high surrogate and the following low one are
// one character) and sums the glyph advances in 16.16 fixed point, plus a kerning step that
// turns the hinter's side-bearing deltas (26.6) into a whole-pixel correction. Each code
// point is measured and drawn with the first typeface that has a glyph for it: the paint's
// own, then the GUI's font table in order, so a Latin element shows CJK text too.
//
// Drawing places each character on its own, one whole-pixel width after the previous one,
// so that colour escapes inside the text can change the ink between any two characters.
#include "toolkit/widgets/text_element.h"

#include <string.h>

#include "common/pool.h"
#include "common/strings.h"
#include "engine/text_screen.h"
#include "toolkit/font_table.h"
#include "toolkit/offscreen_surface.h"
#include "toolkit/widgets/widget_base.h"

namespace {

constexpr CHAR16 kTab = 0x09;
constexpr CHAR16 kLineFeed = 0x0A;
constexpr CHAR16 kCarriageReturn = 0x0D;
constexpr CHAR16 kEscape = 0x1B;
// The caret: a vertical line this many pixels up from the baseline.
constexpr float kCaretHeight = 16;
// The kit's text size when an element asks for none.
constexpr float kDefaultTextSize = 12;
// The most characters after "[" that an escape's colour code is read from.
constexpr UINTN kEscapeExamined = 8;

BOOLEAN IsWhiteSpace(UINT32 Character) {
  return Character >= 1 && Character <= 32;
}

// The code point at Text (before End) and the units it takes.
UINT32 CodePointAt(const CHAR16 *Text, const CHAR16 *End, UINTN *Units) {
  UINT32 High = Text[0];
  if (High >= 0xD800 && High <= 0xDBFF && Text + 1 < End) {
    UINT32 Low = Text[1];
    if (Low >= 0xDC00 && Low <= 0xDFFF) {
      *Units = 2;
      return 0x10000 + ((High - 0xD800) << 10) + (Low - 0xDC00);
    }
  }
  *Units = 1;
  return High;
}

// The glyph caches a paint measures with: its own typeface (or the kit's default) first,
// then every other typeface of the font table, each taken for the walk and given back at
// its end.
class GlyphSources {
 public:
  explicit GlyphSources(const SkPaint *Paint) : Count(0) {
    if (Paint == nullptr) return;
    SkScalar Size = Paint->getTextSize();
    bool AntiAlias = Paint->isAntiAlias();
    SkTypeface *Preferred = Paint->resolveTypeface();
    Take(Preferred, Size, AntiAlias);
    for (UINT16 i = 0;
         gFontTable.Entries != nullptr && i < gFontTable.Count && i < FONT_TABLE_ENTRIES; i++) {
      SkTypeface *Candidate = gFontTable.Entries[i].Typeface;
      if (Candidate != nullptr && Candidate != Preferred) Take(Candidate, Size, AntiAlias);
    }
  }
  ~GlyphSources() {
    for (UINT32 i = 0; i < Count; i++) SkGlyphCache::AttachCache(Caches[i]);
  }
  GlyphSources(const GlyphSources &) = delete;
  GlyphSources &operator=(const GlyphSources &) = delete;

  BOOLEAN Empty() const { return Count == 0; }

  // The cache whose typeface has a glyph for the code point; the first cache (its missing
  // glyph) when none has; null without caches.
  SkGlyphCache *CacheFor(UINT32 CodePoint, SkGlyphID *Id) {
    for (UINT32 i = 0; i < Count; i++) {
      SkGlyphID Found = Caches[i]->unicharToGlyph((SkUnichar)CodePoint);
      if (Found != 0) {
        *Id = Found;
        return Caches[i];
      }
    }
    *Id = 0;
    return Count > 0 ? Caches[0] : nullptr;
  }

  const SkGlyph *Glyph(UINT32 CodePoint) {
    SkGlyphID Id;
    SkGlyphCache *Cache = CacheFor(CodePoint, &Id);
    return Cache != nullptr ? &Cache->getGlyphIDMetrics(Id) : nullptr;
  }

  SkTypeface *TypefaceFor(UINT32 CodePoint) {
    SkGlyphID Id;
    SkGlyphCache *Cache = CacheFor(CodePoint, &Id);
    return Cache != nullptr ? Cache->getTypeface() : nullptr;
  }

  // Metrics of the first typeface (zeros without one).
  SkFontMetrics Metrics() const {
    SkFontMetrics M;
    memset(&M, 0, sizeof(M));
    if (Count > 0) M = Caches[0]->getFontMetrics();
    return M;
  }

 private:
  VOID Take(SkTypeface *Typeface, SkScalar Size, bool AntiAlias) {
    if (Typeface == nullptr || Count >= 1 + FONT_TABLE_ENTRIES) return;
    SkGlyphCache *Cache = Typeface->findOrCreateCache(Size, AntiAlias);
    if (Cache != nullptr) Caches[Count++] = Cache;
  }

  SkGlyphCache *Caches[1 + FONT_TABLE_ENTRIES];
  UINT32 Count;
};

// The 16.16 sum of the advances with their kerning steps, one character at a time.
class AdvanceSum {
 public:
  AdvanceSum() : Sum(0), PreviousRsb(0) {}
  VOID Add(const SkGlyph *Glyph) {
    if (Glyph == nullptr) return;
    // ((lsb delta - previous rsb delta + 32) << 10) with the low 16 bits cleared: the
    // deltas' difference rounded to whole pixels, in 16.16.
    INT32 Step = (INT32)(((UINT32)(Glyph->fLsbDelta - PreviousRsb + 32) << 10) & 0xFFFF0000u);
    Sum += (INT64)Glyph->fAdvanceX + Step;
    PreviousRsb = Glyph->fRsbDelta;
  }
  INT64 Sum;

 private:
  INT32 PreviousRsb;
};

INT32 MeasureWith(GlyphSources *Sources, const CHAR16 *Start, const CHAR16 *End) {
  if (Start == nullptr || End <= Start) return 0;
  AdvanceSum Total;
  for (const CHAR16 *P = Start; P < End;) {
    UINTN Units;
    UINT32 CodePoint = CodePointAt(P, End, &Units);
    Total.Add(Sources->Glyph(CodePoint));
    P += Units;
  }
  return (INT32)((double)Total.Sum * (1.0 / 65536.0));
}

UINTN FitWith(GlyphSources *Sources, const CHAR16 *Start, const CHAR16 *End, INT32 Width) {
  if (Start == nullptr || End <= Start) return 0;
  INT64 Limit = (INT64)Width * 65536;
  AdvanceSum Total;
  for (const CHAR16 *P = Start; P < End;) {
    UINTN Units;
    UINT32 CodePoint = CodePointAt(P, End, &Units);
    Total.Add(Sources->Glyph(CodePoint));
    P += Units;
    if (Total.Sum >= Limit) return (UINTN)(P - Start);
  }
  return (UINTN)(End - Start);
}

UINTN WrapWith(GlyphSources *Sources, const CHAR16 *Start, const CHAR16 *End, INT32 Width) {
  if (Start == nullptr || End <= Start) return 0;
  INT64 Limit = (INT64)Width * 65536;
  UINTN Length = (UINTN)(End - Start);
  UINTN WordStart = 0;
  BOOLEAN AfterSpace = FALSE;
  AdvanceSum Total;
  for (UINTN i = 0; i < Length;) {
    UINTN Units;
    UINT32 CodePoint = CodePointAt(Start + i, End, &Units);
    // A line never runs past a line feed (which stays in it), nor past the terminator.
    if (CodePoint == 0) return i;
    BOOLEAN Space = IsWhiteSpace(CodePoint);
    if (!Space && AfterSpace) WordStart = i;
    AfterSpace = Space;
    Total.Add(Sources->Glyph(CodePoint));
    if (Total.Sum > Limit) {
      UINTN Line;
      if (Space) {
        // Break after this white space and all that follows it.
        Line = i + Units;
        while (Line < Length && IsWhiteSpace(Start[Line]) && Start[Line - 1] != kLineFeed) Line++;
      } else if (WordStart > 0) {
        Line = WordStart;  // the word moves to the next line
      } else {
        Line = i > 0 ? i : Units;  // a word longer than the line breaks inside it
      }
      // Never past the first line feed.
      for (UINTN k = 0; k < Line; k++) {
        if (Start[k] == kLineFeed) return k + 1;
      }
      return Line;
    }
    if (CodePoint == kLineFeed) return i + 1;
    i += Units;
  }
  return Length;
}

// Lines of the display text as the wrap mode breaks it, at most the box's line bound.
UINTN CountLines(GlyphSources *Sources, const TextBox *Box) {
  INT32 Width = (INT32)Box->Box.width();
  if (Width <= 0 || Box->Display == nullptr) return 0;
  const CHAR16 *End = Box->Display + Box->DisplayLength;
  UINTN Lines = 0;
  for (const CHAR16 *P = Box->Display; P < End && Lines < TEXT_BOX_MAX_LINES; Lines++) {
    UINTN N = Box->WrapMode == TEXT_WRAP_MULTI_CHAR ? FitWith(Sources, P, End, Width)
                                                    : WrapWith(Sources, P, End, Width);
    P += N > 0 ? N : 1;
  }
  return Lines;
}

// A colour escape at Text[Position] (the text holding Length units): ESC "[", or the four
// characters "\x1b" then "[", then digits and ";" up to "m". The escapes matched here are
// exactly those that StripColorEscapes removes, so the display copy and the given text stay
// in step. *Skip is the escape's length; *HasCode says whether it names a colour.
BOOLEAN EscapeAt(const CHAR16 *Text, UINTN Length, UINTN Position, UINTN *Skip, BOOLEAN *HasCode,
                 UINT32 *Code) {
  UINTN Rest = Length - Position;
  UINTN Open;
  if (Rest >= 2 && Text[Position] == kEscape && Text[Position + 1] == u'[') {
    Open = 2;
  } else if (Rest >= 5 && Text[Position] == u'\\' && Text[Position + 1] == u'x' &&
             Text[Position + 2] == u'1' && Text[Position + 3] == u'b' &&
             Text[Position + 4] == u'[') {
    Open = 5;
  } else {
    return FALSE;
  }
  UINTN First = Position + Open;
  UINTN j = First;
  while (j < Length && ((Text[j] >= u'0' && Text[j] <= u'9') || Text[j] == u';')) j++;
  if (j >= Length || Text[j] != u'm') return FALSE;
  *Skip = j + 1 - Position;
  // The code: the digits between the first and the second ";" among the first eight
  // characters after "["; without a second ";" the colour stays.
  *HasCode = FALSE;
  *Code = 0;
  UINTN Examined = First + kEscapeExamined;
  if (Examined > j) Examined = j;
  UINTN Semicolons = 0;
  UINT32 Value = 0;
  for (UINTN k = First; k < Examined; k++) {
    if (Text[k] == u';') {
      if (++Semicolons == 2) {
        *HasCode = TRUE;
        *Code = Value;
        break;
      }
    } else if (Semicolons == 1) {
      Value = Value * 10 + (UINT32)(Text[k] - u'0');
    }
  }
  return TRUE;
}

// Follows the given text alongside the display copy: for each display character, the
// escapes before it are skipped and their colours applied.
class InkCursor {
 public:
  InkCursor(const CHAR16 *Given, UINTN Length, SkColor Start)
      : Given(Given), Length(Given != nullptr ? Length : 0), Position(0), Colour(Start) {}
  // The colour of the next Units display units.
  SkColor Next(UINTN Units) {
    for (UINTN u = 0; u < Units; u++) {
      UINTN Skip;
      BOOLEAN HasCode;
      UINT32 Code;
      while (Position < Length && EscapeAt(Given, Length, Position, &Skip, &HasCode, &Code)) {
        if (HasCode) Colour = TextEscapeColor(Code);
        Position += Skip;
      }
      if (Position < Length) Position++;
    }
    return Colour;
  }

 private:
  const CHAR16 *Given;
  UINTN Length;
  UINTN Position;
  SkColor Colour;
};

// Draws the characters of one line, each one its own whole-pixel width after the previous
// one, in the colours of the escapes and with the typeface that has each glyph. Characters
// go to the canvas in runs where that placement is the kit's own (same typeface and ink,
// and every advance but the run's last a whole number of pixels, as hinted advances are),
// so each run is drawn, and seen by a draw observer, as one text.
VOID DrawLineCharacters(SkCanvas *Canvas, GlyphSources *Sources, SkPaint *Ink, InkCursor *Colours,
                        const CHAR16 *Start, const CHAR16 *End, float StartX, float Baseline) {
  const CHAR16 *Run = nullptr;
  float RunX = 0;
  SkTypeface *RunFace = nullptr;
  SkColor RunColour = 0;
  BOOLEAN Joinable = FALSE;
  float X = StartX;
  auto Flush = [&](const CHAR16 *RunEnd) {
    if (Run == nullptr || RunEnd <= Run) return;
    if (Ink->getTypeface() != RunFace) Ink->setTypeface(RunFace);
    Ink->setColor(RunColour);
    Canvas->drawText(Run, (size_t)(RunEnd - Run) * sizeof(CHAR16), RunX, Baseline, *Ink);
    Run = nullptr;
  };
  for (const CHAR16 *P = Start; P < End;) {
    UINTN Units;
    UINT32 CodePoint = CodePointAt(P, End, &Units);
    SkColor Colour = Colours->Next(Units);
    SkTypeface *Face = Sources->TypefaceFor(CodePoint);
    if (Run != nullptr && !(Joinable && Face == RunFace && Colour == RunColour)) Flush(P);
    if (Run == nullptr) {
      Run = P;
      RunX = X;
      RunFace = Face;
      RunColour = Colour;
    }
    // The character's own width: its advance in whole pixels, with no kerning step (a
    // character measured alone has no neighbour to kern with).
    const SkGlyph *Glyph = Sources->Glyph(CodePoint);
    SkFixed Advance = Glyph != nullptr ? Glyph->fAdvanceX : 0;
    Joinable = (Advance & 0xFFFF) == 0;
    X += (float)(Advance / 65536);
    P += Units;
  }
  Flush(End);
}

// How far the drawing of the characters reaches: the sum of their whole-pixel advances,
// as DrawLineCharacters places them.
INT32 DrawnWidthWith(GlyphSources *Sources, const CHAR16 *Start, const CHAR16 *End) {
  INT32 Width = 0;
  for (const CHAR16 *P = Start; P < End;) {
    UINTN Units;
    UINT32 CodePoint = CodePointAt(P, End, &Units);
    const SkGlyph *Glyph = Sources->Glyph(CodePoint);
    if (Glyph != nullptr) Width += (INT32)(Glyph->fAdvanceX / 65536);
    P += Units;
  }
  return Width;
}

// The width a text is given room for: its measured width, or what its drawing takes when
// that is more (the measure's kerning steps can make a line a few pixels narrower than
// the characters drawn one after the other, which would cut off the last of them).
INT32 ExtentOfText(const CHAR16 *Start, const CHAR16 *End, const SkPaint *Paint) {
  GlyphSources Sources(Paint);
  INT32 Measured = MeasureWith(&Sources, Start, End);
  INT32 Drawn = DrawnWidthWith(&Sources, Start, End);
  return Drawn > Measured ? Drawn : Measured;
}

}  // namespace

// --- Wrap modes and colours -------------------------------------------------------------

UINT8 TextWrapMode(UINT8 MultiLine, UINT8 WordWrap) {
  if (MultiLine) return WordWrap ? TEXT_WRAP_MULTI_WORD : TEXT_WRAP_MULTI_CHAR;
  return WordWrap ? TEXT_WRAP_SINGLE_WORD : TEXT_WRAP_SINGLE_CHAR;
}

UINT32 TextEscapeColor(UINT32 Code) {
  static const UINT32 kColours[16] = {
      0xFF000000, 0xFFFF0037, 0xFF178918, 0xFFFFF100, 0xFF5BEBE5, 0xFFF421CC,
      0xFF08E0E0, 0xFF9E9E9E, 0xFF101010, 0xFF1010FF, 0xFF10FF10, 0xFF10FFFF,
      0xFFFF1010, 0xFFFF10F0, 0xFFFFFF10, 0xFFFFFFFF,
  };
  if (Code < 30 || Code > 45) return 0xFF000000;
  return kColours[Code - 30];
}

// --- Measuring --------------------------------------------------------------------------

INT32 MeasureTextWidth(const CHAR16 *Start, const CHAR16 *End, const SkPaint *Paint) {
  GlyphSources Sources(Paint);
  return MeasureWith(&Sources, Start, End);
}

UINTN FitTextChars(const CHAR16 *Start, const CHAR16 *End, const SkPaint *Paint, INT32 Width) {
  GlyphSources Sources(Paint);
  return FitWith(&Sources, Start, End, Width);
}

UINTN WrapTextLine(const CHAR16 *Start, const CHAR16 *End, const SkPaint *Paint, INT32 Width) {
  GlyphSources Sources(Paint);
  return WrapWith(&Sources, Start, End, Width);
}

// --- TextBox ----------------------------------------------------------------------------

TextBox::TextBox()
    : Box(SkRect::MakeLTRB(0, 0, 0, 0)),
      LineSpacingFactor(1.0f),
      LineSpacingAddend(4.0f),
      WrapMode(TEXT_WRAP_MULTI_WORD),
      VerticalMode(0),
      Display(nullptr),
      DisplayLength(0),
      Given(nullptr),
      GivenLength(0),
      Paint(nullptr),
      CaretShown(0),
      CaretIndex(0),
      LineCount(0) {
  memset(LineStarts, 0, sizeof(LineStarts));
  memset(LineEnds, 0, sizeof(LineEnds));
  memset(LineBaselines, 0, sizeof(LineBaselines));
}

TextBox::~TextBox() {
  Release();
}

VOID TextBox::Release() {
  FreeAndNullPointer(&Display);
  DisplayLength = 0;
  LineCount = 0;
}

VOID TextBox::SetText(const CHAR16 *Text, UINTN Length, const SkPaint *NewPaint) {
  Given = Text;
  GivenLength = Text != nullptr ? WideStringLengthBounded(Text, Length) : 0;
  Paint = NewPaint;
  Release();
  if (GivenLength == 0) return;
  // The escapes are removed from a terminated copy of exactly the given units, so a
  // caller's length shorter than its string is honoured.
  CHAR16 *Bounded = (CHAR16 *)AllocatePoolBuffer((GivenLength + 1) * sizeof(CHAR16));
  if (Bounded == nullptr) return;
  memcpy(Bounded, Text, GivenLength * sizeof(CHAR16));
  Bounded[GivenLength] = 0;
  Display = StripColorEscapes(Bounded);
  FreePoolBuffer(Bounded);
  DisplayLength = Display != nullptr ? WideStringLength(Display) : 0;
}

float TextBox::GetTextHeight() {
  if (!(Box.width() > 0) || Paint == nullptr) return 0;
  GlyphSources Sources(Paint);
  UINTN Lines = CountLines(&Sources, this);
  return (float)Lines * (Paint->getTextSize() * LineSpacingFactor + LineSpacingAddend);
}

VOID TextBox::DrawCaret(SkCanvas *Canvas, UINT32 Line, float StartX, float Baseline) {
  if (Canvas == nullptr || Paint == nullptr || Line >= TEXT_BOX_MAX_LINES) return;
  float X = StartX;
  float Y = Baseline;
  UINT64 Start = LineStarts[Line];
  if (CaretIndex >= 1 && CaretIndex <= DisplayLength && CaretIndex == LineEnds[Line] + 1 &&
      (Display[CaretIndex - 1] == kLineFeed || Display[CaretIndex - 1] == u' ')) {
    // After a line's closing line feed or space: the start of the next line.
    Y += Paint->getTextSize() * LineSpacingFactor + LineSpacingAddend;
  } else if (Display != nullptr) {
    UINT64 Stop = CaretIndex < DisplayLength ? CaretIndex : DisplayLength;
    // Where the drawing put the character at the caret.
    if (Stop > Start) {
      GlyphSources Sources(Paint);
      X += (float)DrawnWidthWith(&Sources, Display + Start, Display + Stop);
    }
  }
  Canvas->drawLine(X, Y, X, Y - kCaretHeight, *Paint);
}

VOID TextBox::DrawLines(SkCanvas *Canvas, const CHAR16 *Text, UINTN Length,
                        const SkPaint *DrawPaint) {
  LineCount = 0;
  if (Canvas == nullptr || DrawPaint == nullptr) return;
  Paint = DrawPaint;
  float BoxWidth = Box.width();
  if (!(BoxWidth > 0) || Length == 0 || Display == nullptr || DisplayLength == 0) return;

  SkPaint Ink(*DrawPaint);
  Ink.setTextEncoding(SkPaint::kUTF16_TextEncoding);
  GlyphSources Sources(&Ink);
  if (Sources.Empty()) return;
  // The line pass turns tabs, returns and line feeds into spaces in place; the display
  // text is restored from this copy at the end.
  CHAR16 *Original = (CHAR16 *)AllocateCopyPool((DisplayLength + 1) * sizeof(CHAR16), Display);
  if (Original == nullptr) return;

  SkFontMetrics Metrics = Sources.Metrics();
  float XOffset = Ink.getTextAlign() == SkPaint::kCenter_Align  ? BoxWidth * 0.5f
                  : Ink.getTextAlign() == SkPaint::kRight_Align ? BoxWidth
                                                                : 0;
  float LineHeight = Ink.getTextSize() * LineSpacingFactor + LineSpacingAddend;
  float TextHeight = WrapMode == TEXT_WRAP_MULTI_WORD && VerticalMode != 0
                         ? (float)CountLines(&Sources, this) * LineHeight
                         : LineHeight;
  float Offset = VerticalMode == 1   ? (Box.height() - TextHeight) * 0.5f
                 : VerticalMode == 2 ? Box.height() - TextHeight
                                     : 0;
  float Y = Offset + Box.fTop - Metrics.fAscent;
  float StartX = Box.fLeft + XOffset;
  BOOLEAN SingleLine = WrapMode == TEXT_WRAP_SINGLE_WORD || WrapMode == TEXT_WRAP_SINGLE_CHAR;
  BOOLEAN CharacterWrap = WrapMode == TEXT_WRAP_SINGLE_CHAR || WrapMode == TEXT_WRAP_MULTI_CHAR;
  INT32 WrapWidth = (INT32)BoxWidth;
  InkCursor Colours(Given, GivenLength, Ink.getColor());
  BOOLEAN CaretDone = FALSE;
  const CHAR16 *End = Display + DisplayLength;
  UINTN Position = 0;

  // At most TEXT_BOX_MAX_LINES lines: the box records no more, and a text longer than that
  // stops there instead of running past the line tables.
  while (Position < DisplayLength && LineCount < TEXT_BOX_MAX_LINES) {
    UINTN N = CharacterWrap ? FitWith(&Sources, Display + Position, End, WrapWidth)
                            : WrapWith(&Sources, Display + Position, End, WrapWidth);
    if (N == 0) N = 1;
    if (N > DisplayLength - Position) N = DisplayLength - Position;
    UINTN LineEnd = Position + N;
    CHAR16 Last = Display[LineEnd - 1];
    BOOLEAN DropLast = Last == kLineFeed || (Last == u' ' && LineEnd < DisplayLength);
    LineStarts[LineCount] = Position;
    LineEnds[LineCount] = LineEnd - (DropLast ? 1 : 0);
    LineBaselines[LineCount] = (INT32)Y;
    for (UINTN k = Position; k < LineEnd; k++) {
      if (Display[k] == kTab || Display[k] == kCarriageReturn || Display[k] == kLineFeed)
        Display[k] = u' ';
    }

    // A line that lies wholly above the canvas is not drawn.
    if (Y + Metrics.fDescent + Metrics.fLeading > 0) {
      DrawLineCharacters(Canvas, &Sources, &Ink, &Colours, Display + Position, Display + LineEnd,
                         StartX, Y);
    } else {
      for (UINTN k = Position; k < LineEnd;) {
        UINTN Units;
        CodePointAt(Display + k, Display + LineEnd, &Units);
        Colours.Next(Units);
        k += Units;
      }
    }

    if (CaretShown && !CaretDone && LineEnd >= CaretIndex) {
      CaretDone = TRUE;
      DrawCaret(Canvas, LineCount, StartX, Y);
    }
    Position = LineEnd;
    LineCount++;
    if (SingleLine || Position >= DisplayLength) break;
    Y += LineHeight;
    if (Y + Metrics.fAscent >= Box.fBottom) break;
  }

  memcpy(Display, Original, (DisplayLength + 1) * sizeof(CHAR16));
  FreePoolBuffer(Original);
  // A text that ends with a line feed has an empty last line, where a caret after that
  // line feed stands.
  if (!SingleLine && Position >= DisplayLength && Display[DisplayLength - 1] == kLineFeed &&
      LineCount > 0 && LineCount < TEXT_BOX_MAX_LINES) {
    LineStarts[LineCount] = DisplayLength;
    LineEnds[LineCount] = DisplayLength;
    LineBaselines[LineCount] = (INT32)((float)LineBaselines[LineCount - 1] + LineHeight);
    LineCount++;
  }
}

// --- CTextElement -----------------------------------------------------------------------

CTextElement::CTextElement(CWidget *Parent)
    : LayoutWidth(0),
      LayoutHeight(0),
      Unused0(255),
      Unused1(255),
      Unused2(0),
      Unused3(0),
      FontSize(18),
      HorizontalInset(0),
      VerticalInset(0),
      BlurText(0),
      BlurRadius(0),
      VerticalMode(1),
      HorizontalMode(0),
      Text(nullptr),
      TextLength(0),
      MultiLine(1),
      WordWrap(1),
      LineSpacingFactor(1.0f),
      LineSpacingAddend(4.0f),
      GlowSize(4),
      RightMargin(0),
      LeftMargin(0),
      GlowColor(0xFF000000),
      FamilyName("Helvetica"),
      FontKey(nullptr),
      Unused4(0),
      CaretShown(0),
      CaretIndex(0),
      LastCanvas(nullptr),
      TextRect(SkRect::MakeLTRB(0, 0, 0, 0)) {
  CWidget *Own = CreateWidget(Parent);
  if (Own == nullptr) return;
  // The widget renders what this element draws.
  Own->HasContent = 1;
  Own->SetEventHandler(this);
  if (Parent != nullptr) Parent->ForwardToLayout(Own);
}

CTextElement::~CTextElement() {}

VOID CTextElement::DeletingDestructor(UINT32 Flags) {
  this->~CTextElement();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

VOID CTextElement::PreparePaint(SkPaint *Target) {
  Target->reset();
  Target->setAntiAlias(true);
  Target->setTextEncoding(SkPaint::kUTF16_TextEncoding);
  if (BlurText && BlurRadius > 0) {
    INT32 Style = Widget != nullptr ? Widget->BlurStyle : 0;
    if (Style < 0 || Style >= SkBlurMaskFilter::kBlurStyleCount) Style = 0;
    SkMaskFilter *Blur =
        SkBlurMaskFilter::Create((SkScalar)BlurRadius, (SkBlurMaskFilter::BlurStyle)Style);
    Target->setMaskFilter(Blur);
    SkSafeUnref(Blur);
  }
  SkTypeface *Face = FindGuiTypeface(FontKey);
  if (Face != nullptr) Target->setTypeface(Face);
  Target->setTextSize(FontSize > 0 ? (SkScalar)FontSize : kDefaultTextSize);
  Target->setColor(Widget != nullptr ? Widget->ForegroundColor : 0xFF000000);
}

VOID CTextElement::LayoutText(const CHAR16 *NewText, UINTN Length) {
  INT32 Previous = TextLength;
  Text = NewText;
  UINTN Count = NewText == nullptr ? 0
                : Length != 0      ? WideStringLengthBounded(NewText, Length)
                                   : WideStringLength(NewText);
  if (Count > 0x7FFFFFFF) Count = 0x7FFFFFFF;
  TextLength = (INT32)Count;
  if (TextLength == 0 && Previous == 0) return;
  if (Widget == nullptr) return;

  PreparePaint(&Paint);
  INT32 Glow = Widget->Glow ? 2 * GlowSize : 0;
  float Left = (float)(HorizontalInset + LeftMargin);
  float Top = (float)VerticalInset;
  if (Widget->AutoSize) {
    CWidget *Frame = Widget->Parent != nullptr ? Widget->Parent : Widget;
    float BoxWidth = (float)(Frame->Width - 2 * HorizontalInset - RightMargin);
    float BoxHeight = (float)(Frame->Height - 2 * VerticalInset);
    Box.Box = SkRect::MakeXYWH(Left, Top, BoxWidth, BoxHeight);
    Box.VerticalMode = 2;
    Box.WrapMode = TextWrapMode(MultiLine, WordWrap);
    Box.LineSpacingFactor = LineSpacingFactor;
    Box.LineSpacingAddend = LineSpacingAddend;
    Box.SetText(Text, (UINTN)TextLength, &Paint);
    float Height = Box.GetTextHeight() + (float)(2 * VerticalInset + 4 + Glow);
    INT32 Width = 2 * HorizontalInset +
                  ExtentOfText(Box.Display, Box.Display + Box.DisplayLength, &Paint) - RightMargin +
                  Glow;
    Widget->SetHeight((INT32)Height);
    Widget->SetWidth(Width);
  } else if (Widget->AutoHeight) {
    Box.WrapMode = TextWrapMode(MultiLine, WordWrap);
    Box.Box = SkRect::MakeXYWH(Left, Top, (float)(Widget->Width - RightMargin),
                               (float)(Widget->Height - 2 * VerticalInset));
    Box.LineSpacingFactor = LineSpacingFactor;
    Box.LineSpacingAddend = LineSpacingAddend;
    Box.SetText(Text, (UINTN)TextLength, &Paint);
    float Height = Box.GetTextHeight() + (float)(2 * VerticalInset + 4 + Glow);
    Widget->SetHeight((INT32)Height);
  } else if (Widget->AutoWidth) {
    TextBox Measure;
    Measure.SetText(Text, (UINTN)TextLength, &Paint);
    INT32 Width = 2 * HorizontalInset +
                  ExtentOfText(Measure.Display, Measure.Display + Measure.DisplayLength, &Paint) -
                  RightMargin + Glow;
    Widget->SetWidth(Width);
  }
  LayoutWidth = Widget->Width;
  LayoutHeight = Widget->Height;
  Widget->Invalidate();
}

// Where the text goes in the widget: the rectangle inside the insets and margins, moved
// for the vertical mode; returns the text height and sets the box's vertical mode.
static float PlaceVertically(TextBox *Box, SkRect *Rect, INT32 VerticalMode) {
  Box->Box = *Rect;
  float TextHeight = Box->GetTextHeight();
  if (VerticalMode == 0) {
    Box->VerticalMode = 0;
  } else if (VerticalMode == 1) {
    // Centred: the rectangle's top moves down by half the free height and the lines are
    // laid from that top (laying them out from the bottom of the shortened rectangle as
    // well would put a centred text on the bottom edge).
    Rect->fTop += (Rect->height() - TextHeight) * 0.5f;
    Box->VerticalMode = 0;
  } else if (VerticalMode == 2) {
    Rect->fTop = Rect->fBottom - TextHeight;
  }
  return TextHeight;
}

VOID CTextElement::DrawGlow(SkCanvas *Canvas) {
  SkPaint GlowPaint;
  PreparePaint(&GlowPaint);
  GlowPaint.setMaskFilter(nullptr);
  if (GlowSize - 2 > 0) {
    SkMaskFilter *Blur =
        SkBlurMaskFilter::Create((SkScalar)(GlowSize - 2), SkBlurMaskFilter::kNormal_BlurStyle);
    GlowPaint.setMaskFilter(Blur);
    SkSafeUnref(Blur);
  }
  GlowPaint.setColor(GlowColor);
  TextBox Glow;
  Glow.LineSpacingFactor = LineSpacingFactor;
  Glow.LineSpacingAddend = LineSpacingAddend;
  Glow.WrapMode = MultiLine ? TEXT_WRAP_MULTI_WORD : TEXT_WRAP_SINGLE_WORD;
  Glow.SetText(Text, (UINTN)TextLength, &GlowPaint);
  // The text's own rectangle (after its vertical and horizontal placement), moved right
  // and down by the glow's reach less two pixels.
  SkRect Rect = TextRect;
  Rect.offset((float)(GlowSize - 2), (float)(GlowSize - 2));
  Glow.Box = Rect;
  Glow.VerticalMode = Box.VerticalMode;
  Glow.DrawLines(Canvas, Text, (UINTN)TextLength, &GlowPaint);
}

VOID CTextElement::Draw(CSurfaceCanvas *Surface) {
  if (Surface == nullptr || Widget == nullptr) return;
  SkCanvas *Canvas = &Surface->Canvas;
  LastCanvas = Canvas;
  PreparePaint(&Paint);
  if (Text == nullptr || TextLength <= 0) {
    if (CaretShown) {
      SkFontMetrics Metrics;
      Paint.getFontMetrics(&Metrics);
      float X = (float)(LeftMargin + HorizontalInset);
      float Y = (float)VerticalInset - Metrics.fAscent;
      Canvas->drawLine(X, Y, X, Y - kCaretHeight, Paint);
    }
    return;
  }

  float Left = (float)(HorizontalInset + LeftMargin);
  float Top = (float)VerticalInset;
  TextRect =
      SkRect::MakeLTRB(Left, Top, Left + (float)(Widget->Width - 2 * HorizontalInset - RightMargin),
                       Top + (float)(Widget->Height - 2 * VerticalInset));
  Box.LineSpacingFactor = LineSpacingFactor;
  Box.LineSpacingAddend = LineSpacingAddend;
  Box.WrapMode = TextWrapMode(MultiLine, WordWrap);
  Box.SetText(Text, (UINTN)TextLength, &Paint);
  PlaceVertically(&Box, &TextRect, VerticalMode);
  if (HorizontalMode == 1 || HorizontalMode == 2) {
    float Width = (float)ExtentOfText(Box.Display, Box.Display + Box.DisplayLength, &Paint);
    float Right = TextRect.fRight;
    TextRect.fLeft = HorizontalMode == 1 ? (float)(Widget->Width / 2) - Width * 0.5f
                                         : (float)Widget->Width - Width;
    // The rectangle keeps its width, so the wrap width does not change with the placement.
    TextRect.fRight = TextRect.fLeft + (Right - Left);
  }
  if (Widget->Glow) DrawGlow(Canvas);
  Box.Box = TextRect;
  Box.CaretShown = CaretShown;
  Box.CaretIndex = CaretIndex;
  Box.DrawLines(Canvas, Text, (UINTN)TextLength, &Paint);
}

// --- CHoverTip --------------------------------------------------------------------------

CHoverTip::CHoverTip(CWidget *Parent) : TextElement(nullptr), TipText(nullptr) {
  CWidget *Own = CreateWidget(Parent);
  if (Own == nullptr) return;
  Own->AutoHeight = 1;
  CTextElement *Inner = new CTextElement(Own);
  if (Inner != nullptr && Inner->Widget == nullptr) {
    Inner->DeletingDestructor(1);
    Inner = nullptr;
  }
  if (Inner != nullptr) {
    Inner->FontSize = (INT32)(12 * gScaleY);
    Inner->Widget->SetForegroundColor(0xFF000000);
    Inner->Widget->AutoHeight = 1;
    Inner->Widget->SetWidth(300);
    Inner->VerticalMode = 1;
    TextElement = Inner;
    // The text widget holds the element from now on.
    Inner->SetWidget(nullptr);
  }
  // The first size is set before the element follows the tip's geometry, so the text
  // keeps its 300 pixels until a text sizes the tip around it.
  Own->SetWidth(100);
  Own->SetHeight(100);
  Own->SetBackgroundColor(0xFFFFFFFF);
  Own->SetVisible(0);
  Own->SetEventHandler(this);
}

CHoverTip::~CHoverTip() {
  FreeAndNullPointer(&TipText);
}

VOID CHoverTip::DeletingDestructor(UINT32 Flags) {
  this->~CHoverTip();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}

// The text stays 3 pixels inside the tip on every side.
INTN CHoverTip::OnXChanged() {
  if (TextElement != nullptr && TextElement->Widget != nullptr) TextElement->Widget->SetX(3);
  return 0;
}

INTN CHoverTip::OnYChanged() {
  if (TextElement != nullptr && TextElement->Widget != nullptr) TextElement->Widget->SetY(3);
  return 0;
}

INTN CHoverTip::OnWidthChanged() {
  if (Widget != nullptr && TextElement != nullptr && TextElement->Widget != nullptr)
    TextElement->Widget->SetWidth(Widget->Width - 6);
  return 0;
}

VOID CHoverTip::SetText(const CHAR16 *NewText) {
  UINTN Length = NewText != nullptr ? WideStringLength(NewText) : 0;
  CHAR16 *Copy = (CHAR16 *)AllocateZeroedPoolBuffer((Length + 1) * sizeof(CHAR16));
  if (Copy == nullptr) return;
  if (Length > 0) memcpy(Copy, NewText, Length * sizeof(CHAR16));
  // The text element keeps a pointer to the shown text: the old copy goes only after the
  // element has the new one.
  CHAR16 *Old = TipText;
  TipText = Copy;
  if (TextElement == nullptr || TextElement->Widget == nullptr || Widget == nullptr) {
    FreePoolBuffer(Old);
    return;
  }
  TextElement->LayoutText(TipText, Length);
  FreePoolBuffer(Old);
  CWidget *Inner = TextElement->Widget;
  Widget->SetWidth(Inner->Width + 6);
  Widget->SetHeight(Inner->Height + 6);
  Inner->Invalidate();
}

// --- CCursorImage -----------------------------------------------------------------------

CCursorImage::CCursorImage(CWidget *Parent) {
  CWidget *Own = CreateWidget(Parent);
  if (Own == nullptr) return;
  Own->SetEventHandler(this);
  Own->SetWidth(32);
  Own->SetHeight(32);
  if (Parent != nullptr) Parent->ForwardToLayout(Own);
  Own->SetImageFromPackage(&gToolkitImageSourceGuid, POINTER_IMAGE_NORMAL);
  Own->SetDrawImage(1);
}

CCursorImage::~CCursorImage() {}

VOID CCursorImage::DeletingDestructor(UINT32 Flags) {
  this->~CCursorImage();
  if ((Flags & 1) != 0) FreePoolBuffer(this);
}
