// The graphics console: draws the text console's cells into the display's frame buffer,
// 8 x 19 pixels a narrow cell and 16 x 19 a double-width one, with the system font and the
// sixteen console colours. The text area is centred on the screen. The visible cursor is
// an underline in the cell's foreground colour over the cell's last two pixel rows. While
// the console is switched to graphics (console control) nothing is drawn; switching back
// to text draws every cell again. What it paints covers the screen's texts under the cells
// (it reports no texts of its own: the cell grid is read as it is).
#pragma once

#include <cstdint>

#include "platform/host/graphics_output_device.h"
#include "platform/host/text_console.h"

namespace host {

class GlyphSource;

class GraphicsConsole : public TextConsoleView {
 public:
  static constexpr uint32_t kCellWidth = 8, kCellHeight = 19;

  GraphicsConsole(TextConsole &text, GraphicsOutputDevice &display);

  void SetGlyphSource(GlyphSource *glyphs) { glyphs_ = glyphs; }
  // Text mode on: every cell is drawn at once, and from then on as it changes.
  void SetEnabled(bool enabled);
  bool enabled() const { return enabled_; }
  // Top-left pixel of the text area (columns x 8 by rows x 19, centred; 0 on an axis the
  // area does not fit).
  void Origin(uint32_t *x, uint32_t *y) const;
  // Whether a text mode's cells fit the current graphics mode.
  bool Fits(uint32_t columns, uint32_t rows) const;

  // The console colours as 0x00RRGGBB: 0-7 normal, 8-15 bright.
  static uint32_t Colour(uint8_t index);

  void CellsChanged(uint32_t row, uint32_t first_column, uint32_t last_column) override;
  void AllChanged() override;
  void ModeChanged() override;

 private:
  static constexpr uint32_t kNoCell = UINT32_MAX;
  // Draws the cell (the left half of a wide character when given its right half); the
  // column drawn, or kNoCell.
  uint32_t DrawCell(uint32_t column, uint32_t row);

  TextConsole &text_;
  GraphicsOutputDevice &display_;
  GlyphSource *glyphs_ = nullptr;
  bool enabled_ = true;
};

}  // namespace host
