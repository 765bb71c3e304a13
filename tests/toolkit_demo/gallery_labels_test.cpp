// The gallery's Labels screen (F7): text labels, selectable rows and option lists driven
// by keys and clicks, checked by the texts on the screen.
#include "tests/toolkit_demo/gallery_fixture.h"

namespace {

using gallery::GalleryTest;
using gallery::ShotPath;
using gallery::TextLine;

TEST_F(GalleryTest, LabelsScreenShowsLabelsItemsAndOptionListsAndReportsChoices) {
  std::string shot = ShotPath("7-labels");
  std::string s = "key F7\nwait 300\nexpect-text \"Focus: Option list\"\n";
  for (const char *text : {"Auto-sized label", "Fixed height 40", "Left aligned", "Centred", "Right aligned",
                           "Disabled label", "Label clicks: 0", "Activated: none", "Chosen: none", "Option 1",
                           "Option 6", "Option 10", "Enabled"}) {
    s += std::string("expect-text \"") + text + "\"\n";
  }
  // Ten of the twelve rows are in view; the colour code's characters and the text after
  // its length are not shown; the status markup of the small list is no row.
  for (const char *text : {"(not shown)", "[:C", "status line", "[:Firmware"}) {
    s += std::string("expect-no-text \"") + text + "\"\n";
  }
  s += "dump-text " + dump_path + "\n";
  // DOWN moves the highlight, ENTER chooses it.
  s += "key DOWN\nwait 100\nkey DOWN\nwait 100\nkey DOWN\nwait 100\nkey DOWN\nwait 100\n";
  s += "key ENTER\nwait 100\nexpect-text \"Chosen: Option 5\"\n";
  // END scrolls the last row into view; '+' on it wraps to the first and reports it.
  s += "key END\nwait 400\nexpect-text \"Option 12\"\nkey ENTER\nwait 100\nexpect-text \"Chosen: Option 12\"\n";
  s += "type \"+\"\nwait 100\nexpect-text \"Chosen: Option 1\"\n";
  s += "type \"-\"\nwait 100\nexpect-text \"Chosen: Option 12\"\n";
  // HOME brings the first rows back; PGDN goes a page on.
  s += "key HOME\nwait 400\nkey PGDN\nwait 400\nkey ENTER\nwait 100\n";
  s += "expect-text \"Chosen: Option 12\"\n";
  s += "key HOME\nwait 400\nscreenshot " + shot + "\n";
  // A click on a row of the list chooses it.
  s += "click-text \"Option 3\"\nwait 200\nexpect-text \"Chosen: Option 3\"\n";
  // The selectable rows: a click focuses and activates one; DOWN moves on, ENTER activates.
  s += "click-text \"Item C\"\nwait 200\nexpect-text \"Focus: Item C\"\nexpect-text \"Activated: Item C\"\n";
  s += "key DOWN\nwait 100\nexpect-text \"Focus: Item D\"\nkey ENTER\nwait 100\nexpect-text \"Activated: Item D\"\n";
  // TAB leaves the rows for the lists; the small list has two rows.
  s += "key TAB\nwait 100\nexpect-text \"Focus: Option list\"\nkey TAB\nwait 100\nexpect-text \"Focus: Status list\"\n";
  s += "key END\nwait 300\nkey ENTER\nwait 100\nexpect-text \"Chosen: Disabled\"\n";
  s += "key DOWN\nwait 100\nkey ENTER\nwait 100\nexpect-text \"Chosen: Disabled\"\n";
  s += "key TAB\nwait 100\nexpect-text \"Focus: Auto-sized label\"\n";
  // Clicks on the counting label count; the disabled label reports nothing.
  s += "click-text \"Click me\"\nwait 200\nexpect-text \"Label clicks: 1\"\nclick-text \"Click me\"\nwait 200\nexpect-text \"Label clicks: 2\"\n";
  s += "click-text \"Disabled label\"\nwait 200\nexpect-text \"Label clicks: 2\"\n";
  Play(s);
  ExpectScreenshot(shot);

  std::vector<TextLine> lines = DumpedLines(dump_path);
  ASSERT_FALSE(lines.empty());
  // The alignments stand at the sides of their 300-wide boxes (x 16 to 316).
  TextLine left = Find(lines, "Left aligned"), centred = Find(lines, "Centred"), right = Find(lines, "Right aligned");
  EXPECT_NEAR(left.x0, 16, 6);
  EXPECT_NEAR((centred.x0 + centred.x1) / 2, 166, 8);
  EXPECT_NEAR(right.x1, 316, 8);
  EXPECT_LT(left.y, centred.y);
  EXPECT_LT(centred.y, right.y);
  // The rows of the big list stand one below the other in its column.
  TextLine first = Find(lines, "Option 1"), second = Find(lines, "Option 2");
  EXPECT_GE(first.x0, 740);
  EXPECT_GT(second.y, first.y);
}

}  // namespace
