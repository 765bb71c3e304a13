// The gallery's Rows screen: the board's "OC Tweaker" form parsed from the board's own
// form sets and shown as the setup's control rows, checked by the texts on the screen and
// changed with the keys and with the pointer.
#include "tests/toolkit_demo/gallery_fixture.h"

namespace {

using gallery::GalleryTest;
using gallery::In;
using gallery::ShotPath;
using gallery::TextLine;

// The line of the screen that holds the row's prompt, and the value text on it.
std::string ValueOfRow(const std::vector<TextLine> &lines, const std::string &prompt) {
  const TextLine *found = nullptr;
  for (const TextLine &line : lines) {
    if (line.text.find(prompt) != std::string::npos && !found) found = &line;
  }
  if (!found) {
    ADD_FAILURE() << "\"" << prompt << "\" is not on the screen";
    return "";
  }
  TextLine row = *found;
  for (const TextLine &line : lines) {
    if (line.y == row.y && line.x0 > row.x1) return line.text;
  }
  return "";
}

TEST_F(GalleryTest, RowsScreenShowsTheBoardsFormAsRowsBoundToItsValues) {
  std::string shot = ShotPath("13-rows");
  std::string before = dump_path + ".before";
  std::string s = "click-text \"Rows\"\nwait 300\nexpect-text \"Form rows\"\n";
  // The first focusable value takes the focus.
  s += "expect-text \"Focus: DRAM Profile Setting\"\n";
  s += "dump-text " + before + "\n";
  // DOWN walks the rows (the grayed one and the headings are passed over) to the load-line calibration;
  // ENTER opens its options, DOWN twice and ENTER choose "Level 2".
  for (int i = 0; i < 6; i++) s += "key DOWN\nwait 100\n";
  s += "expect-text \"Focus: CPU Load-Line Calibration\"\n";
  s += "key ENTER\nwait 200\nexpect-text \"Level 3\"\nkey DOWN\nwait 100\nkey DOWN\nwait 100\nkey ENTER\nwait 200\n";
  s += "expect-no-text \"Level 3\"\n";
  // The pointer: the tuning mode's value opens its list and a click chooses "Quiet".
  s += "click-text \"Performance\"\nwait 200\nclick-text \"Quiet\"\nwait 200\nexpect-no-text \"Energy Saving\"\n";
  s += "screenshot " + shot + "\n";
  s += "dump-text " + dump_path + "\n";
  Play(s);
  ExpectScreenshot(shot);

  std::vector<TextLine> start = DumpedLines(before);
  ASSERT_FALSE(start.empty());
  // Every kind of row of the form: headings (subtitles), submenus, drop-downs with the
  // stored choice, numbers in their display base (the Vcore voltage is hexadecimal).
  struct Row {
    const char *prompt;
    const char *value;
  };
  const Row rows[] = {
      {"DRAM Configuration", ""},           {"DRAM Profile Setting", "Auto"},
      {"DRAM Timing Configuration", ""},    {"CPU Frequency (MHz)", "3700"},
      {"CPU Vcore Voltage", "4B0"},         {"SOC Voltage", "1000"},
      {"CPU Load-Line Calibration", "Auto"}, {"System Tuning Mode", "Performance"},
  };
  for (const Row &row : rows) EXPECT_EQ(ValueOfRow(start, row.prompt), row.value) << row.prompt;
  // The rows stand in the form's order, one under the other.
  TextLine a = Find(start, "DRAM Profile Setting"), b = Find(start, "CPU Frequency (MHz)"),
           c = Find(start, "CPU Load-Line Calibration");
  EXPECT_LT(a.y, b.y);
  EXPECT_LT(b.y, c.y);

  // The choices went into the rows' values through the variable cache and came back.
  std::vector<TextLine> end = DumpedLines(dump_path);
  EXPECT_EQ(ValueOfRow(end, "CPU Load-Line Calibration"), "Level 2");
  EXPECT_EQ(ValueOfRow(end, "System Tuning Mode"), "Quiet");
  EXPECT_EQ(ValueOfRow(end, "DRAM Profile Setting"), "Auto");
  unlink(before.c_str());
}

}  // namespace
