// The text console of the simulated machine: the cell grid behind its
// EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL (UEFI 2.x section 12.4), with the modes of the board,
// attributes, the cursor, and a log of every call the driver made.
//
// Output rules, as a PC console follows them:
// - A character is written at the cursor with the current attribute and the cursor moves
//   right by its width. Writing the last cell of a row moves the cursor to the start of
//   the next row; writing the last cell of the last row scrolls the screen up one row at
//   once (the cursor stays at the start of the new last row). So the bottom-right cell
//   cannot be written without a scroll.
// - LF moves down a row (scrolling at the bottom), CR to column 0, BS left one column
//   (not past column 0). Other characters are glyphs.
// - A character is double width (two cells) when its glyph is 16 pixels wide, or after a
//   WIDE_CHAR mark in the same string until a NARROW_CHAR mark. A double-width character
//   that would start in the last column goes to the start of the next row. Writing over
//   either half of a double-width character blanks its other half.
// - A scroll and a clear fill the new cells with spaces in the current attribute.
// - QueryMode and SetMode answer EFI_UNSUPPORTED for a mode whose cells (8 x 19 pixels)
//   do not fit the current graphics mode; SetMode and Reset clear the screen, Reset also
//   returns to mode 0 and light grey on black.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/host/display_config.h"
#include "uefi/protocol/simple_text_out.h"

namespace host {

class GlyphSource;

struct TextCell {
  enum Kind : uint8_t { Narrow, WideLeft, WideRight };
  char16_t ch = u' ';
  uint8_t attribute = EFI_LIGHTGRAY;
  Kind kind = Narrow;  // WideRight: the right half of the character in the cell to the left
};

// One call of the text output protocol, with its arguments and what it returned.
struct TextOutputCall {
  enum Kind {
    Reset,
    OutputString,
    TestString,
    QueryMode,
    SetMode,
    SetAttribute,
    ClearScreen,
    SetCursorPosition,
    EnableCursor,
  };
  Kind kind = Reset;
  // Reset: extended verification; QueryMode, SetMode: the mode; SetAttribute: the
  // attribute; SetCursorPosition: column and row; EnableCursor: visible.
  uint64_t a = 0, b = 0;
  std::u16string text;  // OutputString, TestString
  EFI_STATUS status = EFI_SUCCESS;
  // The call as text: OutputString("abc"), SetCursorPosition(0, 3), SetAttribute(0x1F), ...
  std::string ToString() const;
};

// What shows the grid: told which cells changed after every call that changed them.
class TextConsoleView {
 public:
  virtual ~TextConsoleView() = default;
  virtual void CellsChanged(uint32_t row, uint32_t first_column, uint32_t last_column) = 0;
  virtual void AllChanged() = 0;  // scroll, clear
  virtual void ModeChanged() { AllChanged(); }  // a new mode (or Reset): the whole screen
};

class TextConsole {
 public:
  using FitsFunction = std::function<bool(uint32_t columns, uint32_t rows)>;

  TextConsole(const std::vector<TextModeSize> &modes, uint32_t start_mode);
  ~TextConsole();
  TextConsole(const TextConsole &) = delete;
  TextConsole &operator=(const TextConsole &) = delete;

  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *protocol() { return &instance_.protocol; }
  void SetView(TextConsoleView *view) { view_ = view; }
  // Which sizes the display can show now (default: every size).
  void SetFits(FitsFunction fits) { fits_ = std::move(fits); }
  // The font: glyph widths, TestString and EFI_WARN_UNKNOWN_GLYPH come from it. Without
  // one every character is narrow and known.
  void SetGlyphSource(GlyphSource *glyphs) { glyphs_ = glyphs; }

  // The protocol's operations (each is logged).
  EFI_STATUS Reset(bool extended_verification);
  EFI_STATUS OutputString(const CHAR16 *text);
  EFI_STATUS TestString(const CHAR16 *text);
  EFI_STATUS QueryMode(UINTN mode, UINTN *columns, UINTN *rows);
  EFI_STATUS SetMode(UINTN mode);
  EFI_STATUS SetAttribute(UINTN attribute);
  EFI_STATUS ClearScreen();
  EFI_STATUS SetCursorPosition(UINTN column, UINTN row);
  EFI_STATUS EnableCursor(bool visible);

  uint32_t columns() const { return size_.columns; }
  uint32_t rows() const { return size_.rows; }
  const TextCell &cell(uint32_t column, uint32_t row) const { return cells_[size_t(row) * size_.columns + column]; }
  // A row as text: the character of every cell, without the right halves of double-width
  // characters.
  std::u16string RowText(uint32_t row) const;
  std::vector<std::u16string> Rows() const;
  const EFI_SIMPLE_TEXT_OUTPUT_MODE &mode() const { return mode_; }
  bool ModeUsable(uint32_t mode) const;
  // Moves on every change of a cell, the cursor or the mode.
  uint64_t generation() const { return generation_; }

  // The call log: the latest calls (at most the limit, oldest dropped first) and the
  // number of calls of each kind since the last ClearCalls.
  const std::deque<TextOutputCall> &calls() const { return calls_; }
  uint64_t call_count(TextOutputCall::Kind kind) const { return counts_[kind]; }
  void ClearCalls();
  void SetCallLogLimit(size_t limit) { call_limit_ = limit ? limit : 1; }

 private:
  struct Instance {
    EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL protocol;  // first: the entry points find the console from This
    TextConsole *owner;
  };
  static TextConsole *From(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This);
  static EFI_STATUS EFIAPI ResetThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN ext);
  static EFI_STATUS EFIAPI OutputStringThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *text);
  static EFI_STATUS EFIAPI TestStringThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *text);
  static EFI_STATUS EFIAPI QueryModeThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN mode, UINTN *columns,
                                          UINTN *rows);
  static EFI_STATUS EFIAPI SetModeThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN mode);
  static EFI_STATUS EFIAPI SetAttributeThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN attribute);
  static EFI_STATUS EFIAPI ClearScreenThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This);
  static EFI_STATUS EFIAPI SetCursorPositionThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN column, UINTN row);
  static EFI_STATUS EFIAPI EnableCursorThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN visible);

  EFI_STATUS Log(TextOutputCall call);
  TextCell &at(uint32_t column, uint32_t row) { return cells_[size_t(row) * size_.columns + column]; }
  bool IsWide(char16_t c, bool wide_mark, bool *known) const;
  void PutCharacter(char16_t c, bool wide);
  void BreakWideNeighbours(uint32_t column, uint32_t width);
  void NewLine();
  void ScrollUp();
  void Blank();
  void MoveCursor(uint32_t column, uint32_t row);
  void Damage(uint32_t row, uint32_t first, uint32_t last);
  void DamageCursor();
  void Commit();
  void DoSetMode(uint32_t mode);

  std::vector<TextModeSize> modes_;
  Instance instance_{};
  EFI_SIMPLE_TEXT_OUTPUT_MODE mode_{};
  TextModeSize size_;
  std::vector<TextCell> cells_;
  TextConsoleView *view_ = nullptr;
  FitsFunction fits_;
  GlyphSource *glyphs_ = nullptr;
  uint64_t generation_ = 0;
  // Cells changed by the call in progress: per row the first and last column; a scroll,
  // clear or mode change replaces them with the whole screen.
  std::vector<std::pair<uint32_t, uint32_t>> damage_;
  bool damage_all_ = false, damage_mode_ = false, damaged_ = false;
  std::deque<TextOutputCall> calls_;
  uint64_t counts_[TextOutputCall::EnableCursor + 1] = {};
  size_t call_limit_ = 1 << 16;
};

}  // namespace host
