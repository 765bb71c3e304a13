// What the user sees, as the simulator's scripts and terminal read it: the text console's
// cell grid while the screen belongs to it, and the runs of text drawn on the graphical
// screen. Scripts find a text by substring in either.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/machine.h"

namespace sim {

struct PixelRect {
  int32_t x = 0, y = 0, width = 0, height = 0;
  bool Contains(const PixelRect &r) const {
    return r.x >= x && r.y >= y && int64_t(r.x) + r.width <= int64_t(x) + width &&
           int64_t(r.y) + r.height <= int64_t(y) + height;
  }
};

// One look at the screen.
struct ScreenSnapshot {
  bool grid_visible = false;           // the text console's cells are what the screen shows
  std::vector<std::u16string> rows;    // the cell grid (kept even when not visible, for dump-text)
  int32_t grid_x = 0, grid_y = 0;      // pixel of the grid's top-left cell
  std::vector<host::ScreenText> texts; // runs on the graphical screen, in drawing order
};

ScreenSnapshot LookAtScreen(const host::Machine &machine);

// Finds TEXT on the screen (inside `within` when given): true with the pixel rectangle of
// the first match, the grid first, then the runs in drawing order, then lines the runs make
// together (runs side by side on one line, as a user reads them).
bool FindText(const ScreenSnapshot &screen, const std::u16string &text, const PixelRect *within, PixelRect *where);

// The screen's runs as lines a user reads: runs whose rows overlap, ordered left to right,
// joined with a space where a gap separates them; lines top to bottom. Each line keeps the
// rectangle around its runs.
struct ScreenLine {
  std::u16string text;
  PixelRect rect;
};
std::vector<ScreenLine> ComposeLines(const std::vector<host::ScreenText> &texts);

// Cell geometry of the graphics console that draws the grid.
constexpr int32_t kCellWidth = 8, kCellHeight = 19;

}  // namespace sim
