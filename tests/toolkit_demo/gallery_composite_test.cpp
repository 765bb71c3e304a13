// The favourite entries of the gallery's buttons screen (composite buttons): a user
// activates them with F4 and the middle pointer button, finds that ENTER and a click on
// the text do nothing, and deletes them with DEL and with a click on the delete icon at
// the right edge; a deleted entry goes from the screen and the focus moves on.
#include "tests/toolkit_demo/gallery_fixture.h"

namespace {

using gallery::GalleryTest;
using gallery::ShotPath;
using gallery::TextLine;

// The entries lie in a column at the screen's x 16, 300 pixels wide and 28 high, from
// y 594 every 31 pixels (design y 498 on a panel that starts 96 pixels down).
constexpr int kEntryLeft = 16;
constexpr int kEntryWidth = 300;
int EntryMiddleY(int index) { return 594 + 31 * index + 14; }

TEST_F(GalleryTest, FavouriteEntriesActivateByF4AndTheMiddleButtonAndDeleteByDelAndTheirIcon) {
  std::string shot = ShotPath("3-composite");
  const std::string delete_zone_x = std::to_string(kEntryLeft + kEntryWidth - 10);
  std::string s = "click-text \"F3 Buttons\"\nwait 300\n";
  for (const char *text : {"Favourite: CPU Ratio", "Favourite: Memory Profile", "Favourite: Fan Mode",
                           "Last action: none", "UP and DOWN move"}) {
    s += std::string("expect-text \"") + text + "\"\n";
  }
  // A click on the text takes the focus and does nothing else.
  s += "click-text \"Favourite: Memory Profile\"\nwait 200\n";
  s += "expect-text \"Focus: Memory Profile\"\nexpect-text \"Last action: none\"\n";
  // F4 activates the focused entry and stays on this screen.
  s += "key F4\nwait 200\nexpect-text \"Activated: Memory Profile\"\nexpect-text \"Focus: Memory Profile\"\n";
  // The pointer on the delete icon of the focused entry, for the screenshot.
  s += "mouse " + delete_zone_x + " " + std::to_string(EntryMiddleY(1)) + "\nwait 200\n";
  s += "dump-text " + dump_path + "\n";
  s += "screenshot " + shot + "\n";
  // ENTER does nothing on an entry: the report stays as it was.
  s += "click-text \"Favourite: CPU Ratio\"\nwait 200\nexpect-text \"Focus: CPU Ratio\"\n";
  s += "key ENTER\nwait 200\nexpect-text \"Activated: Memory Profile\"\n";
  // UP and DOWN walk the column.
  s += "key DOWN\nwait 100\nexpect-text \"Focus: Memory Profile\"\n";
  s += "key DOWN\nwait 100\nexpect-text \"Focus: Fan Mode\"\n";
  s += "key DOWN\nwait 100\nexpect-text \"Focus: Fan Mode\"\n";
  s += "key UP\nwait 100\nexpect-text \"Focus: Memory Profile\"\n";
  // The middle button activates the entry under the pointer.
  s += "click-text \"Favourite: Fan Mode\" middle\nwait 200\nexpect-text \"Activated: Fan Mode\"\n";
  // DEL deletes the focused entry; the focus moves to the next one.
  s += "click-text \"Favourite: Memory Profile\"\nwait 200\nexpect-text \"Focus: Memory Profile\"\n";
  s += "key DEL\nwait 300\nexpect-text \"Deleted: Memory Profile\"\nexpect-no-text \"Favourite: Memory Profile\"\n";
  s += "expect-text \"Focus: Fan Mode\"\n";
  // UP passes over the deleted entry.
  s += "key UP\nwait 100\nexpect-text \"Focus: CPU Ratio\"\nkey DOWN\nwait 100\nexpect-text \"Focus: Fan Mode\"\n";
  // The middle button on the delete icon neither activates nor deletes.
  s += "click " + delete_zone_x + " " + std::to_string(EntryMiddleY(2)) + " middle\nwait 200\n";
  s += "expect-text \"Deleted: Memory Profile\"\nexpect-text \"Favourite: Fan Mode\"\n";
  // A click 10 pixels from the right edge deletes.
  s += "click " + delete_zone_x + " " + std::to_string(EntryMiddleY(2)) + "\nwait 300\n";
  s += "expect-text \"Deleted: Fan Mode\"\nexpect-no-text \"Favourite: Fan Mode\"\n";
  s += "expect-text \"Focus: CPU Ratio\"\n";
  // The push button above still counts.
  s += "click-text \"Press me\"\nwait 200\nexpect-text \"Presses: 1\"\n";
  Play(s);
  ExpectScreenshot(shot);
  // The column as it stood: the first entry's text right of its 24-pixel icon, the others
  // 8 pixels into their entries, each in its own row.
  std::vector<TextLine> lines = DumpedLines(dump_path);
  const char *texts[] = {"Favourite: CPU Ratio", "Favourite: Memory Profile", "Favourite: Fan Mode"};
  for (int i = 0; i < 3; i++) {
    TextLine line = Find(lines, texts[i]);
    EXPECT_GE(line.x0, i == 0 ? kEntryLeft + 24 + 5 : kEntryLeft + 8) << texts[i];
    EXPECT_LT(line.x1, kEntryLeft + kEntryWidth - 10) << texts[i];
    EXPECT_NEAR(line.y, EntryMiddleY(i) - 10, 8) << texts[i];
  }
  EXPECT_NE(Find(lines, "Activated: Memory Profile").x0, -1000);
}

}  // namespace
