// The graphics console: text cells drawn into the frame buffer.
#include "platform/host/graphics_console.h"

#include <algorithm>

#include "platform/host/glyph_source.h"

namespace host {

// Turns the text console's cells into pixels of the display's frame buffer. Change notifications
// arrive through CellsChanged, AllChanged and ModeChanged, which do nothing while the console is
// disabled and otherwise lead to DrawCell. DrawCell reads the cell, its glyph and the cursor at
// the moment of drawing, and Origin is worked out again from the current grid and frame sizes, so
// no layout is cached. After drawing, the painted area is reported to the display and the frame is
// touched.
GraphicsConsole::GraphicsConsole(TextConsole &text, GraphicsOutputDevice &display)
    : text_(text), display_(display) {}

uint32_t GraphicsConsole::Colour(uint8_t index) {
  // The PC text palette.
  static const uint32_t kPalette[16] = {
      0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
      0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
  };
  return kPalette[index & 0x0F];
}

bool GraphicsConsole::Fits(uint32_t columns, uint32_t rows) const {
  const FrameBuffer &f = display_.frame();
  // The products are 64-bit so that huge counts cannot wrap; 80 x 25 cells need 640 x 475 pixels
  // and fit 640 x 480.
  return uint64_t(columns) * kCellWidth <= f.width && uint64_t(rows) * kCellHeight <= f.height;
}

void GraphicsConsole::Origin(uint32_t *x, uint32_t *y) const {
  const FrameBuffer &f = display_.frame();
  uint64_t w = uint64_t(text_.columns()) * kCellWidth, h = uint64_t(text_.rows()) * kCellHeight;
  *x = w <= f.width ? uint32_t((f.width - w) / 2) : 0;
  *y = h <= f.height ? uint32_t((f.height - h) / 2) : 0;
}

void GraphicsConsole::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  if (enabled_) AllChanged();
}

void GraphicsConsole::CellsChanged(uint32_t row, uint32_t first_column, uint32_t last_column) {
  if (!enabled_) return;
  // The pixel columns the cells were painted over: the screen's texts there are covered.
  uint32_t left = UINT32_MAX, right = 0;
  for (uint32_t c = first_column; c <= last_column && c < text_.columns(); c++) {
    uint32_t drawn = DrawCell(c, row);
    if (drawn == kNoCell) continue;
    left = std::min(left, drawn);
    // The span follows the column really drawn: a change at column 5 that is a right half draws
    // from 4, giving left 4 and right 6, 16 pixels.
    right = std::max(right, drawn + (text_.cell(drawn, row).kind == TextCell::WideLeft ? 2 : 1));
  }
  if (left < right) {
    uint32_t ox, oy;
    Origin(&ox, &oy);
    display_.Painted(ox + left * kCellWidth, oy + row * kCellHeight, (right - left) * kCellWidth, kCellHeight);
  }
  display_.frame().Touch();
}

void GraphicsConsole::AllChanged() {
  if (!enabled_) return;
  for (uint32_t r = 0; r < text_.rows(); r++)
    for (uint32_t c = 0; c < text_.columns(); c++) DrawCell(c, r);
  uint32_t ox, oy;
  Origin(&ox, &oy);
  display_.Painted(ox, oy, text_.columns() * kCellWidth, text_.rows() * kCellHeight);
  display_.frame().Touch();
}

void GraphicsConsole::ModeChanged() {
  if (!enabled_) return;
  FrameBuffer &f = display_.frame();
  // The centred area may move or shrink with the mode, so the whole frame is blacked first or old
  // cells would remain in the margins.
  for (uint32_t &p : f.pixels) p = 0;
  display_.Painted(0, 0, f.width, f.height);
  AllChanged();
}

uint32_t GraphicsConsole::DrawCell(uint32_t column, uint32_t row) {
  const TextCell *cell = &text_.cell(column, row);
  if (cell->kind == TextCell::WideRight) {
    // A right half in column 0 has no left half to draw from.
    if (column == 0) return kNoCell;
    column--;
    cell = &text_.cell(column, row);
  }
  bool wide = cell->kind == TextCell::WideLeft;
  GlyphCell glyph;
  // Without a source or a glyph the cell is still painted, as plain background, which erases what
  // was there.
  if (!glyphs_ || !glyphs_->Find(cell->ch, &glyph)) glyph = GlyphCell{};
  // Attribute 0x1F gives foreground 15 (white) on background 1 (blue); bit 7 is ignored.
  uint32_t fg = Colour(cell->attribute & 0x0F), bg = Colour((cell->attribute >> 4) & 0x07);

  const EFI_SIMPLE_TEXT_OUTPUT_MODE &m = text_.mode();
  uint32_t width = wide ? 2 * kCellWidth : kCellWidth;
  bool cursor_here = m.CursorVisible && uint32_t(m.CursorRow) == row &&
                     (uint32_t(m.CursorColumn) == column || (wide && uint32_t(m.CursorColumn) == column + 1));

  FrameBuffer &f = display_.frame();
  uint32_t ox, oy;
  Origin(&ox, &oy);
  uint64_t x0 = ox + uint64_t(column) * kCellWidth, y0 = oy + uint64_t(row) * kCellHeight;
  for (uint32_t y = 0; y < kCellHeight; y++) {
    // When the area does not fit, Origin is 0 and the excess is clipped here.
    if (y0 + y >= f.height) break;
    uint32_t *line = &f.at(0, uint32_t(y0 + y));
    bool underline = cursor_here && y >= kCellHeight - 2;
    for (uint32_t x = 0; x < width; x++) {
      if (x0 + x >= f.width) break;
      uint8_t bits = x < kCellWidth ? glyph.left[y] : glyph.right[y];
      bool on = underline || ((bits >> (7 - (x % kCellWidth))) & 1);
      line[x0 + x] = on ? fg : bg;
    }
  }
  return column;
}

}  // namespace host
