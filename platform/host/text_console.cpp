// The text console's cell grid and its simple text output protocol.
#include "platform/host/text_console.h"

#include <cstdio>

#include "platform/host/glyph_source.h"

namespace host {

namespace {

// Emulates a firmware text screen as a grid of character cells and tells an attached view what to
// redraw. A protocol call enters through a thunk, which finds the console and runs the matching
// operation. Operations that alter the display change the grid or cursor, collect damage and
// finish with Commit, which notifies the view once and clears the damage; Log then stores the call
// and returns its status. The mode_ record is shared with protocol clients and also serves as the
// console's own store for the cursor, attribute and current mode.
constexpr uint32_t kNoDamage = UINT32_MAX;

// One 16-bit unit gives at most three bytes; 0x2500 becomes E2 94 80. Quoted escapes surrogate
// halves beforehand, because on their own they have no valid UTF-8 form.
std::string Utf8(char16_t c) {
  std::string out;
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
  return out;
}

// A string argument as the log shows it: printable characters as they are, the rest as
// escapes.
std::string Quoted(const std::u16string &text) {
  std::string out = "\"";
  for (char16_t c : text) {
    if (c == u'\n') out += "\\n";
    else if (c == u'\r') out += "\\r";
    else if (c == u'"' || c == u'\\') out += std::string("\\") + char(c);
    else if (c < 0x20 || (c >= 0xD800 && c < 0xE000) || c >= 0xFFF0) {
      char buf[12];
      snprintf(buf, sizeof(buf), "\\u%04X", (unsigned)c);
      out += buf;
    } else {
      out += Utf8(c);
    }
  }
  return out + "\"";
}

// These are the codes OutputString acts on instead of drawing, so the list must match the cases of
// its switch. TestString uses it to avoid asking for glyphs they do not need.
bool IsControl(char16_t c) {
  return c == CHAR_BACKSPACE || c == CHAR_LINEFEED || c == CHAR_CARRIAGE_RETURN || c == WIDE_CHAR ||
         c == NARROW_CHAR;
}

}  // namespace

std::string TextOutputCall::ToString() const {
  // Enough for the longest formatted call: SetCursorPosition with two 20-digit numbers takes 61
  // characters and the terminator. The calls with text build a string instead, as their length has
  // no limit.
  char buf[64];
  switch (kind) {
    case Reset: snprintf(buf, sizeof(buf), "Reset(%s)", a ? "TRUE" : "FALSE"); return buf;
    case OutputString: return "OutputString(" + Quoted(text) + ")";
    case TestString: return "TestString(" + Quoted(text) + ")";
    case QueryMode: snprintf(buf, sizeof(buf), "QueryMode(%llu)", (unsigned long long)a); return buf;
    case SetMode: snprintf(buf, sizeof(buf), "SetMode(%llu)", (unsigned long long)a); return buf;
    case SetAttribute: snprintf(buf, sizeof(buf), "SetAttribute(0x%02llX)", (unsigned long long)a); return buf;
    case ClearScreen: return "ClearScreen()";
    case SetCursorPosition:
      snprintf(buf, sizeof(buf), "SetCursorPosition(%llu, %llu)", (unsigned long long)a, (unsigned long long)b);
      return buf;
    case EnableCursor: snprintf(buf, sizeof(buf), "EnableCursor(%s)", a ? "TRUE" : "FALSE"); return buf;
  }
  return "?";
}

TextConsole::TextConsole(const std::vector<TextModeSize> &modes, uint32_t start_mode) : modes_(modes) {
  // The back pointer lets From get from the protocol to the console. It and the Mode pointer below
  // are addresses inside this object, so the console must not be moved.
  instance_.owner = this;
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL &p = instance_.protocol;
  p.Reset = &ResetThunk;
  p.OutputString = &OutputStringThunk;
  p.TestString = &TestStringThunk;
  p.QueryMode = &QueryModeThunk;
  p.SetMode = &SetModeThunk;
  p.SetAttribute = &SetAttributeThunk;
  p.ClearScreen = &ClearScreenThunk;
  p.SetCursorPosition = &SetCursorPositionThunk;
  p.EnableCursor = &EnableCursorThunk;
  p.Mode = &mode_;
  // Counts all modes, including those ModeUsable refuses; valid numbers run from 0 to MaxMode - 1.
  mode_.MaxMode = INT32(modes_.size());
  // Must be set before DoSetMode, which blanks the grid with the current attribute.
  mode_.Attribute = EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_BLACK);
  // The board's console comes up with the cursor hidden, as its boot manager leaves it
  // before the sign-on; whoever needs the cursor turns it on.
  mode_.CursorVisible = FALSE;
  // An unknown start mode falls back to mode 0, so the list must hold at least one mode.
  DoSetMode(start_mode < modes_.size() ? start_mode : 0);
  // Setting the first mode marked everything as damaged. Clearing the flags keeps the first real
  // operation from reporting a mode change.
  damage_all_ = damage_mode_ = damaged_ = false;
}

TextConsole::~TextConsole() = default;

// --- Entry points ------------------------------------------------------------------------

TextConsole *TextConsole::From(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This) {
  // The cast is valid only while the protocol is the first member of Instance, so that both share
  // one address. A null pointer gives null, which the thunks turn into EFI_INVALID_PARAMETER.
  return This ? reinterpret_cast<Instance *>(This)->owner : nullptr;
}
EFI_STATUS EFIAPI TextConsole::ResetThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN ext) {
  TextConsole *c = From(This);
  return c ? c->Reset(ext != FALSE) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI TextConsole::OutputStringThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *text) {
  TextConsole *c = From(This);
  return c ? c->OutputString(text) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI TextConsole::TestStringThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, CHAR16 *text) {
  TextConsole *c = From(This);
  return c ? c->TestString(text) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI TextConsole::QueryModeThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN mode, UINTN *columns,
                                              UINTN *rows) {
  TextConsole *c = From(This);
  return c ? c->QueryMode(mode, columns, rows) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI TextConsole::SetModeThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN mode) {
  TextConsole *c = From(This);
  return c ? c->SetMode(mode) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI TextConsole::SetAttributeThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN attribute) {
  TextConsole *c = From(This);
  return c ? c->SetAttribute(attribute) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI TextConsole::ClearScreenThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This) {
  TextConsole *c = From(This);
  return c ? c->ClearScreen() : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI TextConsole::SetCursorPositionThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, UINTN column,
                                                      UINTN row) {
  TextConsole *c = From(This);
  return c ? c->SetCursorPosition(column, row) : EFI_INVALID_PARAMETER;
}
EFI_STATUS EFIAPI TextConsole::EnableCursorThunk(EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *This, BOOLEAN visible) {
  TextConsole *c = From(This);
  return c ? c->EnableCursor(visible != FALSE) : EFI_INVALID_PARAMETER;
}

// --- Operations --------------------------------------------------------------------------

EFI_STATUS TextConsole::Reset(bool extended_verification) {
  TextOutputCall call{TextOutputCall::Reset, extended_verification};
  // The attribute comes first because DoSetMode blanks the cells with it. Cursor visibility is not
  // reset.
  mode_.Attribute = EFI_TEXT_ATTR(EFI_LIGHTGRAY, EFI_BLACK);
  DoSetMode(0);
  Commit();
  return Log(call);
}

// Writes the text at the cursor, handling control codes as it goes, and commits once at the end so
// that the view gets one update for the whole string. A null text is refused but still logged.
EFI_STATUS TextConsole::OutputString(const CHAR16 *text) {
  TextOutputCall call{TextOutputCall::OutputString};
  if (!text) {
    call.status = EFI_INVALID_PARAMETER;
    return Log(std::move(call));
  }
  for (const CHAR16 *p = text; *p; p++) call.text += char16_t(*p);
  // Marks the cell the cursor is leaving, and the same call after the loop marks the one it ends
  // on; without both, a visible cursor would leave a stale image or not appear.
  DamageCursor();
  // The wide mark starts off for each call, so a WIDE_CHAR at the end of one string does not
  // affect the next.
  bool wide_mark = false, unknown = false;
  for (char16_t c : call.text) {
    switch (c) {
      case NARROW_CHAR: wide_mark = false; break;
      case WIDE_CHAR: wide_mark = true; break;
      case CHAR_CARRIAGE_RETURN: MoveCursor(0, mode_.CursorRow); break;
      // Only the row changes; text needs a carriage return as well to start at column 0.
      case CHAR_LINEFEED: NewLine(); break;
      case CHAR_BACKSPACE: {
        uint32_t col = mode_.CursorColumn;
        // Backspace moves without erasing and stops at column 0. After a wide character in columns
        // 4 and 5 the cursor is at 6: the first step reaches 5, a right half, so a second step
        // goes to 4.
        if (col > 0) col--;
        if (col > 0 && cell(col, mode_.CursorRow).kind == TextCell::WideRight) col--;
        MoveCursor(col, mode_.CursorRow);
        break;
      }
      default: {
        bool known = true;
        bool wide = IsWide(c, wide_mark, &known);
        if (!known) unknown = true;
        PutCharacter(c, wide);
        break;
      }
    }
  }
  DamageCursor();
  Commit();
  // The characters without a glyph were written (and shown blank).
  call.status = unknown ? EFI_WARN_UNKNOWN_GLYPH : EFI_SUCCESS;
  return Log(std::move(call));
}

EFI_STATUS TextConsole::TestString(const CHAR16 *text) {
  TextOutputCall call{TextOutputCall::TestString};
  if (!text) {
    call.status = EFI_INVALID_PARAMETER;
    return Log(std::move(call));
  }
  // The loop goes on after a missing glyph so that the log holds the full text. Without a glyph
  // source no character is refused.
  for (const CHAR16 *p = text; *p; p++) {
    call.text += char16_t(*p);
    GlyphCell g;
    if (!IsControl(*p) && glyphs_ && !glyphs_->Find(*p, &g)) call.status = EFI_UNSUPPORTED;
  }
  return Log(std::move(call));
}

EFI_STATUS TextConsole::QueryMode(UINTN mode, UINTN *columns, UINTN *rows) {
  TextOutputCall call{TextOutputCall::QueryMode, mode};
  // The mode is checked before the pointers, so a bad mode with null outputs gives
  // EFI_UNSUPPORTED. The size test also has to precede the narrowing to 32 bits.
  if (mode >= modes_.size() || !ModeUsable(uint32_t(mode))) call.status = EFI_UNSUPPORTED;
  else if (!columns || !rows) call.status = EFI_INVALID_PARAMETER;
  else {
    *columns = modes_[mode].columns;
    *rows = modes_[mode].rows;
  }
  return Log(std::move(call));
}

EFI_STATUS TextConsole::SetMode(UINTN mode) {
  TextOutputCall call{TextOutputCall::SetMode, mode};
  if (mode >= modes_.size() || !ModeUsable(uint32_t(mode))) {
    call.status = EFI_UNSUPPORTED;
  } else {
    // Choosing the current mode again still clears the screen and puts the cursor at the origin.
    DoSetMode(uint32_t(mode));
    Commit();
  }
  return Log(std::move(call));
}

EFI_STATUS TextConsole::SetAttribute(UINTN attribute) {
  // A new attribute applies to later characters and blanks only. Cells already written keep
  // theirs, so there is nothing to commit.
  TextOutputCall call{TextOutputCall::SetAttribute, attribute};
  // Bits 0-3 foreground, 4-6 background; bit 7 and above are not attributes.
  if (attribute > 0x7F) call.status = EFI_UNSUPPORTED;
  else mode_.Attribute = INT32(attribute);
  return Log(std::move(call));
}

EFI_STATUS TextConsole::ClearScreen() {
  TextOutputCall call{TextOutputCall::ClearScreen};
  Blank();
  MoveCursor(0, 0);
  // Blank marks no damage itself. The flag covers the whole grid, so the old cursor cell needs no
  // separate mark.
  damage_all_ = damaged_ = true;
  Commit();
  return Log(std::move(call));
}

EFI_STATUS TextConsole::SetCursorPosition(UINTN column, UINTN row) {
  TextOutputCall call{TextOutputCall::SetCursorPosition, column, row};
  // Compared at full width before narrowing, so a huge value cannot wrap into range. With 80
  // columns, 79 is accepted and 80 is refused with the cursor unmoved.
  if (column >= size_.columns || row >= size_.rows) {
    call.status = EFI_UNSUPPORTED;
  } else {
    DamageCursor();
    MoveCursor(uint32_t(column), uint32_t(row));
    DamageCursor();
    Commit();
  }
  return Log(std::move(call));
}

EFI_STATUS TextConsole::EnableCursor(bool visible) {
  TextOutputCall call{TextOutputCall::EnableCursor, visible};
  if ((mode_.CursorVisible != FALSE) != visible) {
    // DamageCursor does nothing while the cursor is hidden, so just one of the two calls takes
    // effect: this one when hiding, the one after the change when showing.
    DamageCursor();
    mode_.CursorVisible = visible ? TRUE : FALSE;
    DamageCursor();
    Commit();
  }
  return Log(std::move(call));
}

// --- Grid --------------------------------------------------------------------------------

bool TextConsole::ModeUsable(uint32_t mode) const {
  if (mode >= modes_.size()) return false;
  // Without a fits_ check every mode in the list is usable.
  return !fits_ || fits_(modes_[mode].columns, modes_[mode].rows);
}

std::u16string TextConsole::RowText(uint32_t row) const {
  std::u16string out;
  if (row >= size_.rows) return out;
  for (uint32_t c = 0; c < size_.columns; c++) {
    const TextCell &cl = cell(c, row);
    // A wide character is taken from its left half only, so a row can be shorter than the column
    // count: 80 columns with 3 wide characters give 77.
    if (cl.kind == TextCell::WideRight) continue;
    out += cl.ch ? cl.ch : u' ';
  }
  return out;
}

std::vector<std::u16string> TextConsole::Rows() const {
  std::vector<std::u16string> out;
  for (uint32_t r = 0; r < size_.rows; r++) out.push_back(RowText(r));
  return out;
}

void TextConsole::ClearCalls() {
  calls_.clear();
  for (uint64_t &n : counts_) n = 0;
}

EFI_STATUS TextConsole::Log(TextOutputCall call) {
  // The counters are not reduced when old calls are dropped below, so they cover everything since
  // the last ClearCalls.
  counts_[call.kind]++;
  // Read before the call is moved away, and still valid when the limit discards the entry at once.
  EFI_STATUS status = call.status;
  calls_.push_back(std::move(call));
  while (calls_.size() > call_limit_) calls_.pop_front();
  return status;
}

// A wide mark makes any character wide, even one without a glyph. Without the mark the glyph
// decides, so NARROW_CHAR does not force a wide glyph into one cell.
bool TextConsole::IsWide(char16_t c, bool wide_mark, bool *known) const {
  if (!glyphs_) {
    *known = true;
    return wide_mark;
  }
  GlyphCell g;
  *known = glyphs_->Find(c, &g);
  return wide_mark || (*known && g.wide);
}

void TextConsole::PutCharacter(char16_t c, bool wide) {
  // A grid of one column cannot hold both halves, so the character is stored as narrow there.
  uint32_t width = wide && size_.columns > 1 ? 2 : 1;
  if (width == 2 && uint32_t(mode_.CursorColumn) + 1 >= size_.columns) {
    // No room for both halves on this row.
    MoveCursor(0, mode_.CursorRow);
    NewLine();
  }
  // Read only now, because the wrap above may have moved the cursor.
  uint32_t col = mode_.CursorColumn, row = mode_.CursorRow;
  // Must come before the cells are overwritten, as it looks at their old kinds.
  BreakWideNeighbours(col, width);
  uint8_t attr = uint8_t(mode_.Attribute);
  at(col, row) = {c, attr, width == 2 ? TextCell::WideLeft : TextCell::Narrow};
  if (width == 2) at(col + 1, row) = {u' ', attr, TextCell::WideRight};
  Damage(row, col, col + width - 1);
  col += width;
  // The wrap happens at once, not with the next character: filling the last cell of the bottom row
  // scrolls the screen.
  if (col >= size_.columns) {
    MoveCursor(0, row);
    NewLine();
  } else {
    MoveCursor(col, row);
  }
}

// Overwriting one half of a wide character would leave the other half alone, so that half becomes
// a narrow space in its old colours. With a pair in columns 4 and 5, a narrow character at 5
// blanks 4, and a wide one at 3 covers 4 and blanks 5. The caller must ensure that column + width
// stays within the row.
void TextConsole::BreakWideNeighbours(uint32_t column, uint32_t width) {
  uint32_t row = mode_.CursorRow;
  if (cell(column, row).kind == TextCell::WideRight && column > 0) {
    TextCell &left = at(column - 1, row);
    left.ch = u' ';
    left.kind = TextCell::Narrow;
    Damage(row, column - 1, column - 1);
  }
  uint32_t last = column + width - 1;
  if (cell(last, row).kind == TextCell::WideLeft && last + 1 < size_.columns) {
    TextCell &right = at(last + 1, row);
    right.ch = u' ';
    right.kind = TextCell::Narrow;
    Damage(row, last + 1, last + 1);
  }
}

// Keeps the column. On the last row the cursor stays and the contents move up instead.
void TextConsole::NewLine() {
  if (uint32_t(mode_.CursorRow) + 1 < size_.rows) {
    MoveCursor(mode_.CursorColumn, mode_.CursorRow + 1);
  } else {
    ScrollUp();
  }
}

void TextConsole::ScrollUp() {
  size_t row_cells = size_.columns;
  // Copying from front to back is needed because source and target overlap. With 80 by 25 cells,
  // 80 to 1999 move to 0 to 1919, and the last 80 are then blanked with the current attribute.
  for (size_t i = 0; i + row_cells < cells_.size(); i++) cells_[i] = cells_[i + row_cells];
  TextCell blank{u' ', uint8_t(mode_.Attribute), TextCell::Narrow};
  for (size_t i = cells_.size() - row_cells; i < cells_.size(); i++) cells_[i] = blank;
  damage_all_ = damaged_ = true;
}

void TextConsole::Blank() {
  TextCell blank{u' ', uint8_t(mode_.Attribute), TextCell::Narrow};
  for (TextCell &c : cells_) c = blank;
}

// Does no range check; the callers pass positions inside the grid.
void TextConsole::MoveCursor(uint32_t column, uint32_t row) {
  if (uint32_t(mode_.CursorColumn) == column && uint32_t(mode_.CursorRow) == row) return;
  mode_.CursorColumn = INT32(column);
  mode_.CursorRow = INT32(row);
  damaged_ = true;  // the cursor moved even when no cell changed
}

// The caller must have checked the mode number. Grid and per-row damage are resized together,
// since Damage and Commit use the row as an index.
void TextConsole::DoSetMode(uint32_t mode) {
  mode_.Mode = INT32(mode);
  size_ = modes_[mode];
  cells_.assign(size_t(size_.columns) * size_.rows, TextCell{});
  Blank();
  mode_.CursorColumn = 0;
  mode_.CursorRow = 0;
  damage_.assign(size_.rows, {kNoDamage, 0});
  damage_all_ = damage_mode_ = damaged_ = true;
}

void TextConsole::Damage(uint32_t row, uint32_t first, uint32_t last) {
  // Set before the early return so that Commit still acts when the whole grid is already marked.
  damaged_ = true;
  if (damage_all_ || row >= damage_.size()) return;
  // Each row keeps one inclusive range that grows to cover all its changes: damage at columns 3
  // and 70 is reported as 3 to 70, including untouched cells between.
  auto &d = damage_[row];
  if (d.first == kNoDamage) d = {first, last};
  else {
    if (first < d.first) d.first = first;
    if (last > d.second) d.second = last;
  }
}

void TextConsole::DamageCursor() {
  if (!mode_.CursorVisible) return;
  if (uint32_t(mode_.CursorColumn) < size_.columns && uint32_t(mode_.CursorRow) < size_.rows)
    Damage(mode_.CursorRow, mode_.CursorColumn, mode_.CursorColumn);
}

void TextConsole::Commit() {
  // A call that changed nothing neither raises the generation nor reaches the view.
  if (!damaged_) return;
  generation_++;
  if (view_) {
    // The widest change wins: a mode change implies a full redraw, and a full redraw makes the row
    // ranges pointless.
    if (damage_mode_) view_->ModeChanged();
    else if (damage_all_) view_->AllChanged();
    else {
      for (uint32_t r = 0; r < damage_.size(); r++) {
        if (damage_[r].first != kNoDamage) view_->CellsChanged(r, damage_[r].first, damage_[r].second);
      }
    }
  }
  // Done even without a view, so one attached later does not receive old damage.
  damage_.assign(size_.rows, {kNoDamage, 0});
  damage_all_ = damage_mode_ = damaged_ = false;
}

}  // namespace host
