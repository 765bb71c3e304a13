// The Drag screen (F12): the pointer drags panels of the twelve-panel column and tiles of
// the strip to new places, the report lines show the orders the lists reported, and the
// keys then walk the column in its new order.
#include "tests/toolkit_demo/gallery_fixture.h"

namespace gallery {
namespace {

// The panel area starts at y 96; the column's panels are 40 high from y 4 with gaps of 4,
// 268 wide from x 16; the strip's tiles are 120 wide from x 348 with gaps of 8, at y 206.
constexpr int kPanelX = 16 + 134;
constexpr int PanelY(int rank) { return 96 + 4 + 44 * rank + 20; }
constexpr int TileX(int rank) { return 340 + 8 + 128 * rank + 60; }
constexpr int kTileY = 96 + 110 + 32;
// The grid's first tile (150 x 60 at the origin 10, 10 of the grid at 340, 240).
constexpr int kGridX = 340 + 10 + 75;
constexpr int kGridY = 96 + 240 + 10 + 30;

// Press at (x, y), move by (dx, dy) in steps of 10 pixels, release there.
std::string Drag(int x, int y, int dx, int dy) {
  std::string s = "press " + std::to_string(x) + " " + std::to_string(y) + "\nwait 50\n";
  int steps = std::max(std::abs(dx), std::abs(dy)) / 10;
  for (int i = 1; i <= steps; i++) {
    s += "mouse " + std::to_string(x + dx * i / steps) + " " + std::to_string(y + dy * i / steps) + "\nwait 30\n";
  }
  s += "release " + std::to_string(x + dx) + " " + std::to_string(y + dy) + "\nwait 100\n";
  return s;
}

TEST_F(GalleryTest, DragScreenReordersByThePointerAndReportsEveryPanel) {
  std::string shot = ShotPath("12-drag");
  std::string s = "key F12\nwait 300\n";
  s += "expect-text \"Order: 1 2 3 4 5 6 7 8 9 10 11 12\"\n";
  s += "expect-text \"Strip: A B C D E\"\n";
  s += "expect-text \"Focus: Panel 1\"\n";
  // Half a panel is not enough: Panel 2 goes back into its slot.
  s += Drag(kPanelX, PanelY(1), 0, 15);
  s += "expect-text \"Order: 1 2 3 4 5 6 7 8 9 10 11 12\"\n";
  // Panel 1 dragged over two panels lands third.
  s += Drag(kPanelX, PanelY(0), 0, 100);
  s += "expect-text \"Order: 2 3 1 4 5 6 7 8 9 10 11 12\"\n";
  // Panel 12 dragged up over Panel 11: all twelve ids are still reported.
  s += Drag(kPanelX, PanelY(11), 0, -30);
  s += "expect-text \"Order: 2 3 1 4 5 6 7 8 9 10 12 11\"\n";
  // The strip's first tile over the second.
  s += Drag(TileX(0), kTileY, 80, 0);
  s += "expect-text \"Strip: B A C D E\"\n";
  // The keys follow the column's new order: Panel 1 now stands between 3 and 4.
  s += "expect-text \"Focus: Panel 1\"\n";
  s += "key DOWN\nwait 100\nexpect-text \"Focus: Panel 4\"\n";
  s += "key UP\nwait 100\nkey UP\nwait 100\nexpect-text \"Focus: Panel 3\"\n";
  s += "key UP\nwait 100\nkey UP\nwait 100\nexpect-text \"Focus: Panel 2\"\n";
  // LEFT in the column is not the column's: the focus stays.
  s += "key LEFT\nwait 100\nexpect-text \"Focus: Panel 2\"\n";
  // Grid 1 dragged over the middle of Grid 2: the two trade places.
  s += Drag(kGridX, kGridY, 100, 0);
  s += "dump-text " + dump_path + "\n";
  s += "screenshot " + shot + "\n";
  Play(s);
  ExpectScreenshot(shot);
  std::vector<TextLine> lines = DumpedLines(dump_path);
  EXPECT_NEAR(Find(lines, "Grid 2").x0, 340 + 10 + 12, 3);
  EXPECT_NEAR(Find(lines, "Grid 1").x0, 340 + 170 + 12, 3);
}

}  // namespace
}  // namespace gallery
