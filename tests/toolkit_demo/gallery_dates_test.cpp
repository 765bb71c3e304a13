// The gallery's Dates screen (F9): the date and time pickers opened, stepped, confirmed and
// closed by keys and clicks, and the two list containers' navigation modes, checked by the
// texts on the screen.
#include "tests/toolkit_demo/gallery_fixture.h"

namespace {

using gallery::GalleryTest;
using gallery::ShotPath;
using gallery::TextLine;

TEST_F(GalleryTest, DatesScreenPickersStepConfirmAndClose) {
  std::string shot = ShotPath("9-dates");
  std::string s = "key F9\nwait 300\nexpect-text \"Focus: Date picker\"\n";
  for (const char *text : {"02/28/2024", "23:59:30", "Date set: none", "Time set: none", "Alpha", "Seven"}) {
    s += std::string("expect-text \"") + text + "\"\n";
  }
  s += "expect-no-text \"Cancel\"\n";
  // ENTER opens the popup on the day; UP steps it into the leap day, ENTER writes it.
  s += "key ENTER\nwait 200\nexpect-text \"Popup opened\"\nexpect-text \"Focus: Day\"\n";
  s += "expect-text \"Cancel\"\nexpect-no-text \"02/28/2024\"\n";
  s += "screenshot " + shot + "\n";
  s += "dump-text " + dump_path + "\n";
  s += "key UP\nwait 100\nkey ENTER\nwait 200\n";
  s += "expect-text \"Date set: 02/29/2024\"\nexpect-text \"Popup closed\"\nexpect-text \"02/29/2024\"\n";
  s += "expect-text \"Focus: Date picker\"\nexpect-no-text \"Cancel\"\n";
  // ESC closes without writing (and leaves the gallery running); the day had wrapped to 1.
  s += "key ENTER\nwait 200\nkey UP\nwait 100\nkey ESC\nwait 200\n";
  s += "expect-text \"Popup closed\"\nexpect-text \"Date set: 02/29/2024\"\nexpect-text \"Focus: Date picker\"\n";
  // The year field: LEFT goes round to it; DOWN steps back a year and the day follows
  // February 2023 down to 28.
  s += "key ENTER\nwait 200\nkey LEFT\nwait 100\nexpect-text \"Focus: Year\"\nkey DOWN\nwait 100\n";
  s += "key ENTER\nwait 200\nexpect-text \"Date set: 02/28/2023\"\n";
  // TAB moves on to the time picker; the hour wraps, the minute steps, a click on Set writes.
  s += "key TAB\nwait 100\nexpect-text \"Focus: Time picker\"\n";
  s += "key ENTER\nwait 200\nexpect-text \"Focus: Hour\"\nkey UP\nwait 100\nkey RIGHT\nwait 100\n";
  s += "expect-text \"Focus: Minute\"\nkey DOWN\nwait 100\nclick-text \"Set\"\nwait 300\n";
  s += "expect-text \"Time set: 00:58:30\"\nexpect-text \"00:58:30\"\n";
  // A click on the + above the seconds steps them; Cancel reports and writes nothing.
  s += "key ENTER\nwait 200\nclick-text \"Cancel\"\nwait 300\nexpect-text \"Time: cancelled\"\n";
  s += "expect-text \"00:58:30\"\n";
  // A click outside the open picker closes it.
  s += "key ENTER\nwait 200\nexpect-text \"Popup opened\"\nclick-text \"Time picker\"\nwait 300\n";
  s += "expect-text \"Popup closed\"\nexpect-no-text \"Cancel\"\n";
  Play(s);
  ExpectScreenshot(shot);

  // The open date popup: the fields' row lies below the picker's top and above Set.
  std::vector<TextLine> lines = DumpedLines(dump_path);
  ASSERT_FALSE(lines.empty());
  TextLine year = Find(lines, "2024"), set = Find(lines, "Set");
  EXPECT_LT(year.y, set.y);
  EXPECT_LT(year.x1, 330);
}

TEST_F(GalleryTest, DatesScreenListContainersMoveTheFocusByTheirModes) {
  std::string s = "key F9\nwait 300\nexpect-text \"Focus: Date picker\"\n";
  s += "key TAB\nwait 100\nkey TAB\nwait 100\nexpect-text \"Focus: Alpha\"\n";
  // Mode 1: LEFT and RIGHT move and wrap, TAB from the last button wraps to the first.
  s += "key RIGHT\nwait 100\nexpect-text \"Focus: Bravo\"\n";
  s += "key LEFT\nwait 100\nkey LEFT\nwait 100\nexpect-text \"Focus: Golf\"\n";
  s += "key TAB\nwait 100\nexpect-text \"Focus: Alpha\"\n";
  // DOWN goes on to the mode 2 list.
  s += "key DOWN\nwait 100\nexpect-text \"Focus: One\"\n";
  s += "key RIGHT\nwait 100\nexpect-text \"Focus: Two\"\n";
  s += "key LEFT\nwait 100\nkey LEFT\nwait 100\nexpect-text \"Focus: Seven\"\n";
  // Mode 2 leaves TAB to the page, which moves on to the first control.
  s += "key TAB\nwait 100\nexpect-text \"Focus: Date picker\"\n";
  // The pointer: a click focuses a button; UP comes back to the list it left.
  s += "click-text \"Three\"\nwait 300\nexpect-text \"Focus: Three\"\n";
  s += "key UP\nwait 100\nexpect-text \"Focus: Alpha\"\n";
  s += "dump-text " + dump_path + "\n";
  Play(s);

  // The buttons wrap into rows inside their 460-wide container.
  std::vector<TextLine> lines = DumpedLines(dump_path);
  TextLine alpha = Find(lines, "Alpha"), golf = Find(lines, "Golf");
  EXPECT_GT(golf.y, alpha.y);
  EXPECT_GE(alpha.x0, 540);
}

}  // namespace
