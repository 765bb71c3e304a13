// Finding texts on the simulated screen.
#include "sim/screen_search.h"

#include <algorithm>

namespace sim {

// Takes a snapshot of what the machine's screen shows and finds text in it. LookAtScreen fills the
// snapshot from whichever view callbacks are set and leaves the rest at their defaults. FindText
// then searches the visible cell grid, the single text runs and finally the lines that
// ComposeLines joins from runs, and returns the rectangle of the matching characters.
ScreenSnapshot LookAtScreen(const host::Machine &machine) {
  ScreenSnapshot s;
  const host::Machine::ScreenView &view = machine.screen;
  if (view.text_rows) s.rows = view.text_rows();
  s.grid_visible = view.text_rows && !(view.graphics_mode && view.graphics_mode());
  if (view.text_origin) view.text_origin(&s.grid_x, &s.grid_y);
  if (view.texts) s.texts = view.texts();
  return s;
}

namespace {

PixelRect RunRect(const host::ScreenText &t) { return {t.x, t.y, t.width, t.height}; }

// The part of a run's rectangle that holds characters [start, start + count), by an even
// share of its width per character (the kit does not report glyph positions).
PixelRect PartOf(const PixelRect &r, size_t length, size_t start, size_t count) {
  // Avoids a division by zero below.
  if (length == 0) return r;
  PixelRect p = r;
  p.x = r.x + int32_t(int64_t(r.width) * int64_t(start) / int64_t(length));
  // The width comes from two rounded edges, so neighbouring parts meet without gaps. For x 100,
  // width 50 and 10 characters, characters 3 to 6 span 115 to 135.
  int32_t end = r.x + int32_t(int64_t(r.width) * int64_t(start + count) / int64_t(length));
  p.width = end - p.x;
  return p;
}

// Every match of `text` in `line`, first to last, whose part lies within `within`.
bool FindIn(const std::u16string &line, const PixelRect &rect, const std::u16string &text, const PixelRect *within,
            PixelRect *where) {
  // Moves on by one character, so overlapping matches are tried too when an earlier one lies
  // outside the wanted rectangle.
  for (size_t at = line.find(text); at != std::u16string::npos; at = line.find(text, at + 1)) {
    PixelRect part = PartOf(rect, line.size(), at, text.size());
    if (within && !within->Contains(part)) continue;
    *where = part;
    return true;
  }
  return false;
}

}  // namespace

std::vector<ScreenLine> ComposeLines(const std::vector<host::ScreenText> &texts) {
  std::vector<const host::ScreenText *> runs;
  for (const host::ScreenText &t : texts)
    if (!t.text.empty()) runs.push_back(&t);
  // Ordered by vertical middle, so comparing a run with the last group is enough below. Equal
  // middles keep their given order.
  std::stable_sort(runs.begin(), runs.end(), [](const host::ScreenText *a, const host::ScreenText *b) {
    return a->y + a->height / 2 < b->y + b->height / 2;
  });
  std::vector<ScreenLine> lines;
  std::vector<std::vector<const host::ScreenText *>> groups;
  for (const host::ScreenText *t : runs) {
    // A run joins the line whose vertical middle lies within it.
    if (!groups.empty()) {
      // The first run alone sets the line's middle, so a line cannot drift downwards as runs join.
      // With y 10 and height 20 the middle is 20: a run covering 15 to 30 joins, one starting at
      // 24 does not.
      const host::ScreenText *first = groups.back().front();
      int32_t line_middle = first->y + first->height / 2;
      if (line_middle >= t->y && line_middle < t->y + std::max(t->height, 1)) {
        groups.back().push_back(t);
        continue;
      }
    }
    groups.push_back({t});
  }
  for (auto &g : groups) {
    std::stable_sort(g.begin(), g.end(), [](const host::ScreenText *a, const host::ScreenText *b) { return a->x < b->x; });
    ScreenLine line;
    int32_t x0 = g.front()->x, y0 = g.front()->y, x1 = x0, y1 = y0;
    for (const host::ScreenText *t : g) {
      // A gap of more than one pixel becomes a space: after an edge at 50, a run at 51 is joined
      // directly and one at 52 gets the space.
      if (!line.text.empty() && t->x > x1 + 1) line.text += u' ';
      line.text += t->text;
      x0 = std::min(x0, t->x);
      y0 = std::min(y0, t->y);
      x1 = std::max(x1, t->x + t->width);
      y1 = std::max(y1, t->y + t->height);
    }
    line.rect = {x0, y0, x1 - x0, y1 - y0};
    lines.push_back(line);
  }
  return lines;
}

bool FindText(const ScreenSnapshot &screen, const std::u16string &text, const PixelRect *within, PixelRect *where) {
  // An empty text would otherwise match at the start of any row.
  if (text.empty()) return false;
  if (screen.grid_visible) {
    for (size_t row = 0; row < screen.rows.size(); row++) {
      const std::u16string &r = screen.rows[row];
      // The width is a whole number of cells, so PartOf yields exact cell edges here.
      PixelRect rect{screen.grid_x, screen.grid_y + int32_t(row) * kCellHeight, int32_t(r.size()) * kCellWidth,
                     kCellHeight};
      if (FindIn(r, rect, text, within, where)) return true;
    }
  }
  for (const host::ScreenText &t : screen.texts)
    if (FindIn(t.text, RunRect(t), text, within, where)) return true;
  for (const ScreenLine &line : ComposeLines(screen.texts))
    if (FindIn(line.text, line.rect, text, within, where)) return true;
  return false;
}

}  // namespace sim
