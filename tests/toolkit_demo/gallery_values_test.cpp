// The gallery's Values screen (F10): a user types into value fields, meets the range
// error, types a password that stays masked, and types with the clicks of the on-screen
// input panel, which the field brings up and the "Input panel" button toggles.
#include "tests/toolkit_demo/gallery_fixture.h"

namespace {

using gallery::GalleryTest;
using gallery::In;
using gallery::ShotPath;

// The screen centre of field Index (design rows 54 pixels apart below the tabs).
std::string Field(int index) {
  return std::to_string(390) + " " + std::to_string(131 + 54 * index);
}
// The simulated panel sits 24 pixels from the screen's right and bottom edges: keys of
// 40 pixels, 4 apart, six a row, from (736, 612).
std::string PanelKey(int column, int row) {
  return std::to_string(756 + 44 * column) + " " + std::to_string(632 + 44 * row);
}
// Typed one key a pass: the loop reads one key per pass and drops what was typed ahead.
std::string Keys(const std::string &text) {
  std::string s;
  for (char c : text) s += std::string("key ") + c + "\nwait 60\n";
  return s;
}
std::string ClickPanel(int column, int row) {
  return "click " + PanelKey(column, row) + "\nwait 150\n";
}

TEST_F(GalleryTest, ValuesCommitInRangeSnapToTheStepAndShowTheErrorOutside) {
  std::string s = "key F10\nwait 300\nexpect-text \"Focus: Decimal field\"\n";
  s += "expect-text \"Committed: (none yet)\"\n";
  // 300 is above 255: the error box, and the old value comes back.
  s += "key BACKSPACE\nwait 60\n" + Keys("300") + "wait 100\nkey ENTER\nwait 200\n";
  s += "expect-text \"ERROR\"\nexpect-text \"Invalid Input Range\"\n";
  s += "expect-text \"5\"" + In(300, 112, 180, 38) + "\n";
  s += "expect-no-text \"Committed: 300\"\n";
  // Four digits keep three; the next edit takes the box away.
  s += "key BACKSPACE\nwait 60\n" + Keys("1234") + "wait 100\nexpect-no-text \"ERROR\"\nkey ENTER\nwait 200\n";
  s += "expect-text \"Committed: 123\"\n";
  // 7 snaps down to the step of 5.
  s += "click " + Field(1) + "\nwait 200\nexpect-text \"Focus: Step field\"\n";
  s += "key BACKSPACE\nwait 60\nkey BACKSPACE\nwait 60\n" + Keys("7") + "key ENTER\nwait 200\nexpect-text \"Committed: 5\"\n";
  // "+" steps by 5 from the committed value.
  s += "key +\nwait 100\nexpect-text \"10\"" + In(300, 166, 180, 38) + "\n";
  // The lowest signed byte takes four characters.
  s += "click " + Field(2) + "\nwait 200\nexpect-text \"Focus: Signed field\"\n";
  s += "key BACKSPACE\nwait 60\nkey BACKSPACE\nwait 60\n" + Keys("-128") + "key ENTER\nwait 200\nexpect-text \"Committed: -128\"\n";
  // Hexadecimal letters come out upper case.
  s += "click " + Field(3) + "\nwait 200\nkey BACKSPACE\nwait 60\nkey BACKSPACE\nwait 60\n" + Keys("beg") + "key ENTER\nwait 200\n";
  s += "expect-text \"Committed: BE\"\n";
  // The commit-on-change field commits when the focus leaves it.
  s += "click " + Field(6) + "\nwait 200\n" + Keys("77") + "wait 100\nclick " + Field(0) + "\nwait 200\n";
  s += "expect-text \"Committed: 77\"\n";
  Play(s);
}

TEST_F(GalleryTest, APasswordIsShownAndReportedOnlyAsMasks) {
  std::string s = "key F10\nwait 300\nclick " + Field(5) + "\nwait 200\nexpect-text \"Focus: Password field\"\n";
  s += Keys("abc") + "wait 200\ndump-text " + dump_path + "\n";
  s += "expect-text \"***\"" + In(300, 382, 180, 38) + "\n";
  s += "expect-no-text \"abc\"\n";
  s += "key ENTER\nwait 200\nexpect-text \"Committed: ***\"\nexpect-no-text \"abc\"\n";
  Play(s);
}

TEST_F(GalleryTest, ThePanelsKeysTypeIntoTheFieldThatBroughtItUp) {
  std::string shot = ShotPath("10-values");
  // A click on the decimal field brings up the decimal keypad.
  std::string s = "key F10\nwait 300\nclick " + Field(0) + "\nwait 300\n";
  s += ClickPanel(4, 1);  // Backspace
  s += ClickPanel(3, 0) + ClickPanel(1, 0);  // 4, 2
  s += "expect-text \"42\"" + In(300, 112, 180, 38) + "\n";
  // The field keeps the focus: the clicks reached the panel, not the widgets below.
  s += "expect-text \"Focus: Decimal field\"\n";
  s += "click " + Field(5) + "\nwait 200\n" + Keys("xyz") + "wait 200\n";
  s += "screenshot " + shot + "\n";
  s += "click " + Field(0) + "\nwait 300\n";
  s += ClickPanel(5, 1);  // Enter: the edit ends and the panel goes
  s += "expect-text \"Committed: 42\"\n";
  s += ClickPanel(1, 0) + "expect-no-text \"422\"\n";
  // The button shows the panel for good: it stays after an edit ends.
  s += "click-text \"Input panel\"\nwait 300\n";
  s += "click " + Field(3) + "\nwait 300\n";  // hexadecimal: keys with A-F
  s += ClickPanel(4, 2) + ClickPanel(4, 2) + ClickPanel(3, 2);  // Backspace twice, F
  s += ClickPanel(5, 2) + "expect-text \"Committed: F\"\n";
  // The edit's end set the panel back to its plain keypad, which still types.
  s += ClickPanel(0, 0) + "key ENTER\nwait 200\nexpect-text \"Committed: F1\"\n";
  Play(s);
  ExpectScreenshot(shot);
}

}  // namespace
