// The text screen buffer, its flush and its drawing primitives.
#include "engine/text_screen.h"

#include <string.h>

#include "common/format.h"
#include "common/globals.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/hii_strings.h"

// Keeps a grid of characters and attributes in memory and sends the console the differences. The
// drawing routines write into gScreenBuffer; FlushScreenBuffer compares the dirty rows with
// gConsoleBuffer, the record of what was sent, writes the changed stretches and copies those rows
// into the record. Drawing does not mark rows, so the caller marks them dirty before a flush.
// AllocScreenBuffers comes first, as drawing does nothing without the grid. Wrapped, aligned and
// framed text goes through DrawStringAt, which turns colour escapes into attributes. Helpers for
// numbers and string copies close the file.
TEXT_SCREEN_BUFFER *gScreenBuffer = nullptr;
TEXT_SCREEN_BUFFER *gConsoleBuffer = nullptr;
UINT16 gScreenRows = 31;
UINT16 gScreenColumns = 100;
// SCREEN_ROW_NONE in either bound means that nothing waits for a flush; otherwise both rows are
// inclusive.
UINT16 gDirtyRowFirst = SCREEN_ROW_NONE;
UINT16 gDirtyRowLast = SCREEN_ROW_NONE;

namespace {

// Runs up to this many cells are always written whole; unchanged stretches longer than
// this are skipped.
constexpr UINTN kShortRun = 10;

EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Console() { return gST ? gST->ConOut : nullptr; }

// The arrays have a fixed size, so a larger console mode is capped here; the default 31 by 100
// gives exactly the 3100 cells available.
UINTN Cells() {
  UINTN cells = (UINTN)gScreenRows * gScreenColumns;
  return cells > SCREEN_MAX_CELLS ? SCREEN_MAX_CELLS : cells;
}

UINTN CharCells(CHAR16 c) { return IsDoubleWidthChar(c) ? 2 : 1; }

// The flush's bookkeeping of what the console was last told.
struct FlushState {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out;
  CHAR16 *line;
  // Wider than the UINT8 attribute so that -1 matches no real one, which makes the first stretch
  // of a flush set its attribute.
  INTN attribute;          // last attribute set in this flush, -1 none
  UINTN cursor_column;     // where the previous output left the cursor
  UINTN cursor_row;
  bool cursor_known;
};

// Writes cells [Start, End) of a row: their characters (the right halves of wide
// characters are not characters of their own) with one attribute.
VOID WriteStretch(FlushState &f, UINTN Row, UINTN Start, UINTN End) {
  // The caller passes a stretch of one attribute. The line buffer holds a full row plus the
  // terminator, enough because each character takes at least one cell.
  UINTN base = Row * gScreenColumns;
  UINTN n = 0;
  for (UINTN c = Start; c < End;) {
    CHAR16 ch = gScreenBuffer->Characters[base + c];
    f.line[n++] = ch;
    c += CharCells(ch);
  }
  f.line[n] = 0;
  if (n == 0) return;
  // The first cell speaks for the whole stretch, and SetAttribute is left out when the previous
  // stretch had the same attribute.
  UINT8 attribute = gScreenBuffer->Attributes[base + Start];
  if (f.attribute != (INTN)attribute) {
    f.out->SetAttribute(f.out, attribute);
    f.attribute = attribute;
  }
  // A stretch that begins where the last one ended needs no positioning. The top left cell is
  // positioned regardless of the tracked cursor.
  bool at_origin = Start == 0 && Row == 0;
  if (at_origin || !f.cursor_known || f.cursor_column != Start || f.cursor_row != Row)
    f.out->SetCursorPosition(f.out, Start, Row);
  f.out->OutputString(f.out, f.line);
  UINTN end = Start + (End - Start);
  // Output that fills the last column is taken to wrap, so the tracked cursor moves to column 0 of
  // the next row.
  if (end >= gScreenColumns) {
    f.cursor_column = 0;
    f.cursor_row = Row + 1;
  } else {
    f.cursor_column = end;
    f.cursor_row = Row;
  }
  f.cursor_known = true;
}

// Walks the row in runs of equal attribute and writes a run whole, in part or not at all. For a
// 40-cell run with changes in cells 20 to 22, the first pass skips to 20, the second writes 20 to
// 22, and the third finds the last 17 cells unchanged.
VOID FlushRow(FlushState &f, UINTN Row) {
  UINTN columns = gScreenColumns;
  UINTN base = Row * columns;
  const UINT8 *la = gScreenBuffer->Attributes + base;
  const CHAR16 *lc = gScreenBuffer->Characters + base;
  const UINT8 *ca = gConsoleBuffer->Attributes + base;
  const CHAR16 *cc = gConsoleBuffer->Characters + base;
  // A row equal to the record costs no console call, so marking too many rows dirty is cheap.
  if (memcmp(la, ca, columns) == 0 && memcmp(lc, cc, columns * sizeof(CHAR16)) == 0) return;
  f.out->EnableCursor(f.out, FALSE);
  f.out->SetCursorPosition(f.out, 0, Row);
  f.cursor_column = 0;
  f.cursor_row = Row;
  f.cursor_known = true;
  // Skip the last cell of the last row: writing there makes the console scroll.
  UINTN end = Row + 1 == gScreenRows ? columns - 1 : columns;
  UINTN c = 0;
  while (c < end) {
    UINT8 attribute = la[c];
    UINTN start = c;
    while (c < end && la[c] == attribute) c += CharCells(lc[c]);
    // A wide character in the last cell moves c two cells on, past the end; the run is cut back to
    // it.
    if (c > end) c = end;
    UINTN run_end = c;
    UINTN cells = run_end - start;
    // A short run is cheaper to rewrite than to search. A changed attribute also forces the whole
    // run out, since the search below compares characters alone.
    if (cells <= kShortRun || memcmp(la + start, ca + start, cells) != 0) {
      WriteStretch(f, Row, start, run_end);
      continue;
    }
    // Only characters changed within a longer run: find where.
    UINTN first = run_end, last = start;
    for (UINTN k = start; k < run_end; k += CharCells(lc[k])) {
      if (lc[k] != cc[k]) {
        // first keeps its starting value run_end until a difference is found, so run_end doubles
        // as the mark for "no change".
        if (first == run_end) first = k;
        last = k;
      }
    }
    if (first == run_end) continue;  // unchanged and long: nothing to write
    // A narrow character over the console's wide one, or a wide one whose right half
    // covers the console's wide character, takes the next cell with it.
    bool new_wide = IsDoubleWidthChar(lc[last]);
    if ((!new_wide && IsDoubleWidthChar(cc[last])) || (new_wide && last + 1 < run_end && IsDoubleWidthChar(cc[last + 1]))) {
      if (last + 1 < run_end) last++;
    }
    if (first - start > kShortRun) {
      // Resuming here makes first the start of the next run, so that pass has no unchanged head
      // and goes on to the tail test.
      c = first;  // the unchanged head is skipped; the walk resumes at the change
      continue;
    }
    // The end is exclusive and takes in both cells of a wide last character, but stays within the
    // run.
    UINTN stretch_end = last + CharCells(lc[last]);
    if (stretch_end > run_end) stretch_end = run_end;
    if (run_end - last > kShortRun) {
      WriteStretch(f, Row, start, stretch_end);
      c = stretch_end;  // the unchanged rest starts a new run
      continue;
    }
    WriteStretch(f, Row, start, run_end);
  }
}

// Fallback for when the line buffer cannot be allocated: one OutputString per cell, without
// comparing with the record. It needs no memory from the pool.
VOID FlushCellByCell(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *Out, UINTN First, UINTN Last) {
  Out->SetCursorPosition(Out, 0, First);
  UINTN from = First * gScreenColumns;
  UINTN to = (Last + 1) * gScreenColumns;
  if (to > Cells()) to = Cells();
  for (UINTN i = from; i < to; i++) {
    // The first cell has no predecessor in this flush, so its attribute is set unconditionally.
    if (i == from || gScreenBuffer->Attributes[i] != gScreenBuffer->Attributes[i - 1])
      Out->SetAttribute(Out, gScreenBuffer->Attributes[i]);
    CHAR16 one[2] = {gScreenBuffer->Characters[i], 0};
    Out->OutputString(Out, one);
  }
}

// A new attribute from an escape's fields, on top of the call's attribute.
UINT8 ApplyColourFields(UINT8 Base, UINTN Intensity, UINTN Foreground, UINTN Background) {
  // A code's place in the table is its UEFI colour number, because ANSI and UEFI order the colours
  // differently: ANSI red, 31, stands at place 4, the UEFI red. A code not in the table gives 0,
  // black.
  static const UINTN kBackgrounds[8] = {40, 44, 42, 46, 41, 45, 43, 47};
  static const UINTN kForegrounds[8] = {30, 34, 32, 36, 31, 35, 33, 37};
  constexpr UINTN kAbsent = (UINTN)-1;
  UINT8 attribute = Base;
  // A background of 255 counts as absent and leaves the base's background.
  if (Background != kAbsent && Background != 255) {
    UINT8 position = 0;
    for (UINT8 i = 0; i < 8; i++)
      if (kBackgrounds[i] == Background) position = i;
    attribute = (UINT8)((attribute & 0x0F) | (position << 4));
  }
  if (Foreground != kAbsent) {
    UINT8 position = 0;
    for (UINT8 i = 0; i < 8; i++)
      if (kForegrounds[i] == Foreground) position = i;
    // This clears the bright bit along with the old colour, so the intensity has to be applied
    // afterwards. Base 0x07 with intensity 1, foreground 31 and background 44 goes 0x17, 0x14,
    // 0x1C.
    attribute = (UINT8)((attribute & 0xF0) | position);
  }
  if (Intensity != kAbsent) attribute = (UINT8)((attribute & ~0x08) | (Intensity ? 0x08 : 0));
  return attribute;
}

// Length of an escape sequence at Text (ESC through 'm'), 0 when there is none.
UINTN EscapeLength(const CHAR16 *Text, UINTN *Intensity, UINTN *Foreground, UINTN *Background) {
  UINTN first = (UINTN)-1, second = (UINTN)-1, last = (UINTN)-1;
  UINTN m = ParseAnsiColourSequence(Text, &first, &second, &last);
  if (m == 0) return 0;
  if (Intensity) *Intensity = first;
  if (Foreground) *Foreground = second;
  // The parser's result is the offset of the closing 'm'. At offset 2 the sequence is a bare ESC[m
  // with no fields, so the background is reported as absent.
  if (Background) *Background = m == 2 ? (UINTN)-1 : last;
  return m + 1;
}

}  // namespace

BOOLEAN IsDoubleWidthChar(CHAR16 Character) {
  if (Character == 0) return FALSE;
  CHAR16 one[2] = {Character, 0};
  return GetStringDisplayWidth(one) / WIDTH_UNITS_PER_CELL == 2;
}

EFI_STATUS AllocScreenBuffers(VOID) {
  // Releasing the old pair first lets this be called again, for instance after a mode change.
  FreeScreenBuffers();
  // The record starts as zeros while the grid is filled with blanks, so the rows differ and the
  // first flush of them writes them.
  gConsoleBuffer = (TEXT_SCREEN_BUFFER *)AllocateZeroedPoolBuffer(sizeof(TEXT_SCREEN_BUFFER));
  gScreenBuffer = (TEXT_SCREEN_BUFFER *)AllocatePoolBuffer(sizeof(TEXT_SCREEN_BUFFER));
  if (!gConsoleBuffer || !gScreenBuffer) {
    // Either both buffers exist afterwards or neither does.
    FreeScreenBuffers();
    return EFI_OUT_OF_RESOURCES;
  }
  InitScreenBuffer();
  return EFI_SUCCESS;
}

VOID FreeScreenBuffers(VOID) {
  FreeAndNullPointer(&gScreenBuffer);
  FreeAndNullPointer(&gConsoleBuffer);
}

// Blanks the live grid alone; it neither marks rows dirty nor touches the console.
VOID InitScreenBuffer(VOID) {
  if (!gScreenBuffer) return;
  gScreenBuffer->Signature = SCREEN_SIGNATURE_ACTIVE;
  memset(gScreenBuffer->Attributes, SCREEN_BLANK_ATTRIBUTE, SCREEN_MAX_CELLS);
  for (UINTN i = 0; i < SCREEN_MAX_CELLS; i++) gScreenBuffer->Characters[i] = u' ';
}

VOID MarkScreenRowsDirty(UINTN Top, UINTN Bottom) {
  if (Top > Bottom) {
    UINTN t = Top;
    Top = Bottom;
    Bottom = t;
  }
  // The single range grows to cover both: rows 5 to 7 followed by 2 to 3 give 2 to 7. The rows
  // between are visited too, but FlushRow passes over those that are unchanged.
  if (gDirtyRowFirst == SCREEN_ROW_NONE || Top < gDirtyRowFirst) gDirtyRowFirst = (UINT16)Top;
  if (gDirtyRowLast == SCREEN_ROW_NONE || Bottom > gDirtyRowLast) gDirtyRowLast = (UINT16)Bottom;
}

VOID MarkAllScreenRowsDirty(VOID) {
  gDirtyRowFirst = 0;
  gDirtyRowLast = (UINT16)(gScreenRows ? gScreenRows - 1 : 0);
}

VOID ClearScreen(VOID) {
  InitScreenBuffer();
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = Console();
  if (out) {
    out->EnableCursor(out, FALSE);
    // The attribute goes first because the console clears with the background colour currently
    // set.
    out->SetAttribute(out, SCREEN_BLANK_ATTRIBUTE);
    out->ClearScreen(out);
  }
  MarkAllScreenRowsDirty();
}

TEXT_SCREEN_BUFFER *SaveScreen(VOID) {
  if (!gScreenBuffer) return nullptr;
  TEXT_SCREEN_BUFFER *copy = (TEXT_SCREEN_BUFFER *)AllocateCopyPool(sizeof(TEXT_SCREEN_BUFFER), gScreenBuffer);
  // The signature marks the block as one RestoreScreen accepts. The caller owns the copy until it
  // is handed back there.
  if (copy) copy->Signature = SCREEN_SIGNATURE_SAVED;
  return copy;
}

VOID RestoreScreen(TEXT_SCREEN_BUFFER *Copy) {
  // A copy refused here is not freed and stays with the caller. An accepted one is freed at the
  // end and must not be used again.
  if (!Copy || Copy->Signature != SCREEN_SIGNATURE_SAVED || !gScreenBuffer || !gConsoleBuffer) return;
  memset(gScreenBuffer, 0, sizeof(TEXT_SCREEN_BUFFER));
  // With the record zeroed, the restored cells differ from it and are sent again, whatever the
  // console shows by now.
  memset(gConsoleBuffer, 0, sizeof(TEXT_SCREEN_BUFFER));
  memcpy(gScreenBuffer, Copy, sizeof(TEXT_SCREEN_BUFFER));
  // The copy brought its saved signature along, so the live one is put back.
  gScreenBuffer->Signature = SCREEN_SIGNATURE_ACTIVE;
  MarkAllScreenRowsDirty();
  FlushScreenBuffer();
  FreePoolBuffer(Copy);
}

VOID FlushScreenBuffer(VOID) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = Console();
  // With no console the dirty range is kept, so a later flush can still send these rows.
  if (gDirtyRowFirst == SCREEN_ROW_NONE || gDirtyRowLast == SCREEN_ROW_NONE || !out) return;
  if (!gScreenBuffer || !gConsoleBuffer || gDirtyRowFirst >= gScreenRows) return;
  UINTN first = gDirtyRowFirst, last = gDirtyRowLast;
  if (first > last) {
    UINTN t = first;
    first = last;
    last = t;
  }
  if (last >= gScreenRows) last = gScreenRows - 1;
  FlushState f{out, nullptr, -1, 0, 0, false};
  f.line = (CHAR16 *)AllocatePoolBuffer(((UINTN)gScreenColumns + 1) * sizeof(CHAR16));
  if (!f.line) {
    // The dirty range and the record stay as they were, so the next flush covers these rows again.
    FlushCellByCell(out, first, last);
    return;
  }
  for (UINTN row = first; row <= last; row++) FlushRow(f, row);
  UINTN from = first * gScreenColumns;
  UINTN count = (last - first + 1) * gScreenColumns;
  // The record is updated after the rows are written, since FlushRow needs the old contents to
  // find the changes.
  memcpy(gConsoleBuffer->Attributes + from, gScreenBuffer->Attributes + from, count);
  memcpy(gConsoleBuffer->Characters + from, gScreenBuffer->Characters + from, count * sizeof(CHAR16));
  gDirtyRowFirst = gDirtyRowLast = SCREEN_ROW_NONE;
  FreePoolBuffer(f.line);
}

// Paints the attribute over the text's cells, then places the characters and overrides colours
// where escapes ask for it. The caller picks text that fits the row, as the loops stop at the end
// of the grid. Text without visible width changes nothing.
VOID DrawStringAt(UINTN Column, UINTN Row, const CHAR16 *Text, UINT8 Attribute) {
  if (!gScreenBuffer || Row >= gScreenRows || !Text || !*Text) return;
  // The escapes take no cells, so the width is measured on a copy without them.
  CHAR16 *plain = StripColorEscapes(Text);
  UINTN width = plain ? GetStringDisplayWidth(plain) / WIDTH_UNITS_PER_CELL : 0;
  if (plain) FreePoolBuffer(plain);
  if (width == 0) return;
  UINTN total = Cells();
  UINTN start = Row * gScreenColumns + Column;
  if (Attribute) {
    for (UINTN i = 0; i < width && start + i < total; i++) gScreenBuffer->Attributes[start + i] = Attribute;
  }
  UINT8 current = Attribute;
  UINTN pos = start;
  for (const CHAR16 *p = Text; *p && pos < total;) {
    CHAR16 ch = *p;
    // These two are width control characters of UEFI strings; they occupy no cell and are not
    // stored.
    if (ch == NARROW_CHAR || ch == WIDE_CHAR) {
      p++;
      continue;
    }
    UINTN intensity, foreground, background;
    UINTN escape = ch == 0x1B ? EscapeLength(p, &intensity, &foreground, &background) : 0;
    if (escape) {
      // Each escape builds on the call's attribute, not on the previous escape, so colours do not
      // add up along the string.
      current = ApplyColourFields(Attribute, intensity, foreground, background);
      p += escape;
      continue;
    }
    UINTN cells = CharCells(ch);
    gScreenBuffer->Characters[pos] = ch;
    if (current) {
      gScreenBuffer->Attributes[pos] = current;
      // The right half gets the colour but no character of its own; WriteStretch steps over it.
      if (cells == 2 && pos + 1 < total) gScreenBuffer->Attributes[pos + 1] = current;
    }
    pos += cells;
    p++;
  }
}

// CellIndex is row times gScreenColumns plus column. The attribute is bright white on black
// whatever the cell had before.
VOID PutHighlightedChar(CHAR16 Character, UINTN CellIndex) {
  if (!gScreenBuffer || CellIndex >= Cells()) return;
  gScreenBuffer->Characters[CellIndex] = Character;
  gScreenBuffer->Attributes[CellIndex] = 0x0F;
}

VOID DrawAlignedString(UINTN Left, UINTN Right, UINTN Row, UINTN Alignment, const CHAR16 *Text, UINT8 Attribute) {
  // A private copy is needed because centring may shorten the text.
  CHAR16 *copy = DuplicateWideString(Text);
  if (!copy) return;
  UINTN w = GetStringDisplayWidth(copy) / WIDTH_UNITS_PER_CELL;
  if (w == 0) {
    FreePoolBuffer(copy);
    return;
  }
  UINTN column = Left;
  if (Alignment == ALIGN_RIGHT) {
    // Right is exclusive: with Left 2, Right 20 and 6 cells the text starts at 14 and ends in 19.
    // Text too wide for the span starts at Left.
    if (w < Right && Right - w >= Left) column = Right - w;
  } else if (Alignment == ALIGN_CENTRE) {
    if (Right > Left && w < Right - Left) {
      // With Left 2, Right 20 and 6 cells the spare 12 are halved and the text starts at 8.
      UINTN start = Left + (Right - w - Left) / 2;
      if (start > Left) column = start;
    } else {
      // Text that fills or exceeds the span starts at Left and keeps at most Right - Left
      // characters; an empty span keeps none.
      UINTN keep = Right > Left ? Right - Left : 0;
      if (keep < WideStringLength(copy)) copy[keep] = 0;
    }
  }
  DrawStringAt(column, Row, copy, Attribute);
  FreePoolBuffer(copy);
}

// The result is an index into Text, escapes included: a seven-character escape followed by "abc"
// gives 9 for two cells. Within this function the parameter hides the helper Cells().
UINTN CountCharsFittingCells(const CHAR16 *Text, UINTN Cells) {
  if (!Text) return 0;
  UINTN used = 0, n = 0;
  while (Text[n]) {
    // A colour escape takes no cell: it goes with the text that follows it.
    UINTN escape = Text[n] == 0x1B ? EscapeLength(Text + n, nullptr, nullptr, nullptr) : 0;
    if (escape) {
      n += escape;
      continue;
    }
    UINTN w = CharCells(Text[n]);
    if (used + w > Cells) break;
    used += w;
    n++;
  }
  return n;
}

// Returns a pool string, freed by the caller, in which each line ends with a line feed, the last
// one too. Breaks fall at a space where possible: "hello big world" at width 10 gives "hello big"
// and "world".
CHAR16 *WrapTextToLines(const CHAR16 *Text, UINTN Width, UINTN *LineCount) {
  if (LineCount) *LineCount = 0;
  if (!Text) return nullptr;
  UINTN length = WideStringLength(Text);
  // Every output line may gain a carried escape (11 characters) and a line feed: the output
  // is sized for that, so text with many hard breaks cannot overflow it.
  UINTN room = length + (length + 2) * 13 + 1;
  CHAR16 *out = (CHAR16 *)AllocateZeroedPoolBuffer(room * sizeof(CHAR16));
  if (!out) return nullptr;
  UINTN o = 0;
  // The last colour escape seen, at most 11 characters and the terminator. Later lines repeat it
  // because DrawWrappedText draws each line by a separate call that starts from the plain
  // attribute.
  CHAR16 carried[12] = {0};
  UINTN lines = 0;

  auto remember_escapes = [&](const CHAR16 *from, UINTN count) {
    for (UINTN i = 0; i < count; i++) {
      UINTN n = from[i] == 0x1B ? EscapeLength(from + i, nullptr, nullptr, nullptr) : 0;
      if (n && n < 12) {
        memcpy(carried, from + i, n * sizeof(CHAR16));
        carried[n] = 0;
        i += n - 1;
      }
    }
  };
  auto emit = [&](const CHAR16 *from, UINTN count) {
    // A line that opens with its own escape does not get the carried one.
    if (lines > 0 && carried[0] && !(count >= 2 && from[0] == 0x1B && from[1] == u'[')) {
      for (UINTN i = 0; carried[i] && o + 1 < room; i++) out[o++] = carried[i];
    }
    for (UINTN i = 0; i < count && o + 1 < room; i++) out[o++] = from[i];
    if (o + 1 < room) out[o++] = u'\n';
    // Done after the line is copied, so its escapes affect the lines that follow.
    remember_escapes(from, count);
    lines++;
  };

  const CHAR16 *p = Text;
  // The second condition lets an empty text through once, giving a single empty line.
  while (*p || p == Text) {
    // One source line, ended by CR LF, a lone LF or a lone CR.
    const CHAR16 *end = p;
    while (*end && *end != u'\r' && *end != u'\n') end++;
    UINTN n = (UINTN)(end - p);
    const CHAR16 *line = p;
    while (true) {
      // Measure the rest of the line as a string of its own.
      CHAR16 *piece = (CHAR16 *)AllocateZeroedPoolBuffer((n + 1) * sizeof(CHAR16));
      // Without memory for the piece, the rest of this source line is left out and the walk goes
      // on with the next.
      if (!piece) break;
      memcpy(piece, line, n * sizeof(CHAR16));
      CHAR16 *plain = StripColorEscapes(piece);
      UINTN w = plain ? GetStringDisplayWidth(plain) / WIDTH_UNITS_PER_CELL : 0;
      if (plain) FreePoolBuffer(plain);
      if (w <= Width) {
        FreePoolBuffer(piece);
        emit(line, n);
        break;
      }
      UINTN fit = CountCharsFittingCells(piece, Width);
      FreePoolBuffer(piece);
      if (fit == 0) fit = 1;  // a character wider than the width still moves the text on
      UINTN space = 0;
      // k runs from fit - 1 down to 1. Index 0 is not tried, because breaking there would give an
      // empty line and 0 stands for "no space found".
      for (UINTN k = fit; k-- > 1;) {
        if (line[k] == u' ') {
          space = k;
          break;
        }
      }
      if (space) {
        emit(line, space);
        // The space at the break is dropped: it ends the line and does not indent the next.
        line += space + 1;
        n -= space + 1;
      } else {
        // A word longer than the width is cut hard: "abcdefghij" at width 4 gives "abcd", "efgh"
        // and "ij".
        emit(line, fit);
        line += fit;
        n -= fit;
      }
      if (n == 0) break;
    }
    if (!*end) break;
    // CR LF counts as one break, so it does not produce an empty line in between.
    p = end + ((end[0] == u'\r' && end[1] == u'\n') ? 2 : 1);
    // A break at the very end of the text adds no further line.
    if (!*p) break;
  }
  out[o] = 0;
  if (LineCount) *LineCount = lines;
  return out;
}

VOID DrawWrappedText(UINTN Column, UINTN Row, UINTN Width, UINTN MaxLines, const CHAR16 *Text, UINT8 Attribute) {
  UINTN count = 0;
  CHAR16 *wrapped = WrapTextToLines(Text, Width, &count);
  if (!wrapped) return;
  CHAR16 *line = wrapped;
  // An empty line still uses up its row, but DrawStringAt leaves that row's cells as they are.
  for (UINTN i = 0; i < count && i < MaxLines && *line; i++) {
    CHAR16 *end = line;
    while (*end && *end != u'\r' && *end != u'\n') end++;
    // Each line is terminated in place for the call, and the line feed is then put back so that
    // the step to the next line can see it.
    CHAR16 saved = *end;
    *end = 0;
    DrawStringAt(Column, Row + i, line, Attribute);
    *end = saved;
    line = *end ? end + 1 : end;
  }
  FreePoolBuffer(wrapped);
}

VOID FillScreenRect(UINTN Column, UINTN Row, UINTN Width, UINTN Height, UINT8 Attribute) {
  if (!gScreenBuffer || gScreenRows == 0 || Column >= gScreenColumns) return;
  UINTN bottom = Row + Height;
  // The bound is exclusive, so the fill stops above the last screen row: with 31 rows it reaches
  // row 29.
  if (bottom > (UINTN)gScreenRows - 1) bottom = gScreenRows - 1;
  UINTN cells = Width;
  // The last column is left out as well: on 100 columns a fill of 10 from column 90 covers 90 to
  // 98.
  if (Column + Width >= gScreenColumns) cells = gScreenColumns - Column - 1;
  if (cells > 104) cells = 104;
  for (UINTN r = Row; r < bottom; r++) {
    UINTN base = r * gScreenColumns;
    // A wide character just left of the rectangle would reach into its first column, so it is
    // blanked. The test looks at what the console shows.
    if (Column != 0 && gConsoleBuffer && IsDoubleWidthChar(gConsoleBuffer->Characters[base + Column - 1]))
      gScreenBuffer->Characters[base + Column - 1] = u' ';
    for (UINTN c = 0; c < cells; c++) {
      gScreenBuffer->Characters[base + Column + c] = u' ';
      gScreenBuffer->Attributes[base + Column + c] = Attribute;
    }
  }
}

// Draws with attribute 0, so the lines take the colours already in the cells; DrawBox therefore
// fills before it frames.
VOID DrawFrame(UINTN Column, UINTN Row, UINTN Width, UINTN Height) {
  if (Height == 0 || Width == 0) return;
  UINTN inner = Width >= 2 ? Width - 2 : 0;
  // Two corners, the inner part and the terminator. A width of 1 leaves out the right corner.
  CHAR16 *line = (CHAR16 *)AllocateZeroedPoolBuffer((inner + 3) * sizeof(CHAR16));
  if (!line) return;
  auto horizontal = [&](CHAR16 left, CHAR16 right, UINTN r) {
    line[0] = left;
    for (UINTN i = 0; i < inner; i++) line[1 + i] = BOXDRAW_HORIZONTAL;
    line[1 + inner] = Width >= 2 ? right : 0;
    line[2 + inner] = 0;
    DrawStringAt(Column, r, line, 0);
  };
  horizontal(BOXDRAW_DOWN_RIGHT, BOXDRAW_DOWN_LEFT, Row);
  CHAR16 bar[2] = {BOXDRAW_VERTICAL, 0};
  // Covers the rows between the edges: Row 5 and Height 4 give bars in 6 and 7, with the bottom
  // edge in 8.
  for (UINTN r = Row + 1; r + 1 < Row + Height; r++) {
    DrawStringAt(Column, r, bar, 0);
    DrawStringAt(Column + Width - 1, r, bar, 0);
  }
  if (Height > 1) horizontal(BOXDRAW_UP_RIGHT, BOXDRAW_UP_LEFT, Row + Height - 1);
  FreePoolBuffer(line);
}

VOID DrawBox(UINTN Column, UINTN Row, UINTN Width, UINTN Height, UINT8 Attribute, BOOLEAN Framed, BOOLEAN Shadow) {
  // The shadow goes first so that the box covers most of it. A box 20 wide and 6 high at column
  // 10, row 5 leaves columns 30 and 31 and row 11 showing.
  if (Shadow) FillScreenRect(Column + 2, Row + 1, Width, Height, 0);
  FillScreenRect(Column, Row, Width, Height, Attribute);
  if (Framed && Width) DrawFrame(Column, Row, Width, Height);
}

CHAR16 *StripColorEscapes(const CHAR16 *Text) {
  if (!Text) return nullptr;
  UINTN length = WideStringLength(Text);
  // Stripping never lengthens the text, so its own length is room enough.
  CHAR16 *out = (CHAR16 *)AllocateZeroedPoolBuffer((length + 1) * sizeof(CHAR16));
  if (!out) return nullptr;
  UINTN o = 0;
  for (UINTN i = 0; i < length;) {
    // ESC [ ... m, or the same written out as \x1b[ ... m inside a string.
    UINTN skip = 0;
    if (Text[i] == 0x1B && Text[i + 1] == u'[') skip = 2;
    else if (Text[i] == u'\\' && Text[i + 1] == u'x' && Text[i + 2] == u'1' && Text[i + 3] == u'b' && Text[i + 4] == u'[')
      skip = 5;
    if (skip) {
      UINTN j = i + skip;
      while (j < length && ((Text[j] >= u'0' && Text[j] <= u'9') || Text[j] == u';')) j++;
      // Without the closing 'm' this is not an escape, and its characters are copied as ordinary
      // text.
      if (j < length && Text[j] == u'm') {
        i = j + 1;
        continue;
      }
    }
    out[o++] = Text[i++];
  }
  return out;
}

// Reads digits up to the first character that does not fit the base: "12ab" gives 12 in base 10
// and 0x12AB in base 16. There is no prefix handling, so "0x1F" gives 0, and too large a number
// wraps.
UINTN WideStringToNumber(const CHAR16 *Text, UINTN Base) {
  if (!Text) return 0;
  UINTN value = 0;
  switch (Base) {
    case 10:
      for (; *Text >= u'0' && *Text <= u'9'; Text++) value = value * 10 + (*Text - u'0');
      return value;
    case 16:
      for (;; Text++) {
        CHAR16 c = *Text;
        UINTN d;
        if (c >= u'0' && c <= u'9') d = c - u'0';
        else if (c >= u'a' && c <= u'f') d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F') d = c - u'A' + 10;
        else break;
        value = value * 16 + d;
      }
      return value;
    // 32 is not a radix here: it selects signed decimal. "-12" comes back as the two's complement
    // of 12, to be cast to INTN.
    case 32: {
      bool negative = *Text == u'-';
      if (negative) Text++;
      for (; *Text >= u'0' && *Text <= u'9'; Text++) value = value * 10 + (*Text - u'0');
      return negative ? (UINTN)(-(INTN)value) : value;
    }
    default:
      return 0;
  }
}

// Pads to at least two digits: 7 becomes "07" and 12 stays "12". The returned pointer is Buffer
// itself.
CHAR16 *FormatTwoDigits(UINTN Number, CHAR16 *Buffer) {
  if (!Buffer) return nullptr;
  if (Number > 9) FormatWideString(Buffer, 10, u"%d", (UINT32)Number);
  else FormatWideString(Buffer, 10, u"0%d", (UINT32)Number);
  return Buffer;
}

CHAR16 *DuplicateWideString(const CHAR16 *Text) {
  if (!Text) return nullptr;
  return (CHAR16 *)AllocateCopyPool(WideStringSize(Text), Text);
}

CHAR8 *DuplicateAsciiString(const CHAR8 *Text) {
  if (!Text) return nullptr;
  // The added byte is the terminator.
  return (CHAR8 *)AllocateCopyPool(AsciiStringLength(Text) + 1, Text);
}

CHAR16 *AsciiToWideAlloc(const CHAR8 *Text) {
  if (!Text) return nullptr;
  UINTN n = AsciiStringLength(Text);
  CHAR16 *out = (CHAR16 *)AllocateZeroedPoolBuffer((n + 1) * sizeof(CHAR16));
  // The limit counts characters with the terminator, while the allocation above counts bytes.
  if (out) AsciiToWideN(out, n + 1, Text);
  return out;
}

CHAR8 *WideToAsciiAlloc(const CHAR16 *Text) {
  if (!Text) return nullptr;
  UINTN n = WideStringLength(Text);
  CHAR8 *out = (CHAR8 *)AllocateZeroedPoolBuffer(n + 1);
  if (out) WideToAsciiN(out, n + 1, Text);
  return out;
}
