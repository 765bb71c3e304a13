// The gallery's Choices screen (F8) in the simulator: the drop-down selectors opened,
// moved in, chosen from and closed by keys and clicks, the long list opening above, the
// red status display, the switches asking their owner for a new value, and the progress
// bar stepped from its button; all checked by the texts on the screen.
#include "tests/toolkit_demo/gallery_fixture.h"

namespace {

using gallery::GalleryTest;
using gallery::In;
using gallery::ShotPath;
using gallery::TextLine;

// Screen rectangles (the panel starts 96 pixels down): the small list's selector, the
// space its list drops into, the status display, the long list's selector and the space
// above it.
const std::string kSmall = In(200, 136, 300, 36);
const std::string kBelowSmall = In(200, 172, 300, 140);
const std::string kStatus = In(200, 226, 300, 36);
const std::string kLong = In(220, 636, 300, 36);
const std::string kAboveLong = In(220, 300, 300, 336);

std::string Expect(const std::string &text, const std::string &area = "") {
  return "expect-text \"" + text + "\"" + area + "\n";
}
std::string ExpectNo(const std::string &text) { return "expect-no-text \"" + text + "\"\n"; }
std::string Key(const std::string &key) { return "key " + key + "\nwait 150\n"; }
std::string Type(const std::string &text) { return "type \"" + text + "\"\nwait 150\n"; }

TEST_F(GalleryTest, ChoicesDropDownsOpenChooseAndCloseByKeys) {
  std::string s = Key("F8") + "wait 150\n";
  s += Expect("Focus: Small list") + Expect("Standard", kSmall) + Expect("Chosen: none");
  s += ExpectNo("Full speed");
  // ENTER opens the list below; DOWN and ENTER choose; the owner hands the choice back.
  s += Key("ENTER") + Expect("Silent", kBelowSmall) + Expect("Full speed", kBelowSmall);
  s += Key("DOWN") + Key("ENTER");
  s += Expect("Chosen: Performance") + Expect("Performance", kSmall) + ExpectNo("Full speed");
  // '+' on the closed selector chooses the next option at once, without opening.
  s += Type("+") + Expect("Chosen: Full speed") + Expect("Full speed", kSmall) + ExpectNo("Silent");
  s += Type("-") + Expect("Chosen: Performance") + ExpectNo("Silent");
  // LEFT and RIGHT on an open list only close it.
  s += Key("ENTER") + Expect("Silent") + Key("DOWN") + Key("LEFT") + ExpectNo("Silent");
  s += Expect("Chosen: Performance") + Expect("Focus: Small list");
  s += Key("ENTER") + Key("UP") + Key("RIGHT") + ExpectNo("Silent") + Expect("Performance", kSmall);
  // On a closed selector DOWN moves the focus on.
  s += Key("DOWN") + Expect("Focus: Status display") + Key("DOWN") + Expect("Focus: Long list");
  s += Key("UP") + Key("UP") + Expect("Focus: Small list");
  s += "dump-text " + dump_path + "\n";
  Play(s);
  // The status markup shows red "Error" alone: no button beside it, unlike the others.
  std::vector<TextLine> lines = DumpedLines(dump_path);
  TextLine error = Find(lines, "Error");
  EXPECT_EQ(error.text, "Error");
  EXPECT_NEAR(error.y, 234, 8);
  int buttons = 0;
  for (const TextLine &line : lines) {
    if (line.text == "v") buttons++;
  }
  EXPECT_EQ(buttons, 2);  // the small and the long list
}

TEST_F(GalleryTest, ChoicesLongListOpensAboveAndTakesClicks) {
  std::string shot = ShotPath("8-choices");
  std::string s = Key("F8") + Expect("Entry 1", kLong) + ExpectNo("Entry 10");
  s += "click-text \"Entry 1\"\nwait 200\n";
  s += Expect("Focus: Long list") + Expect("Entry 10", kAboveLong) + Expect("Entry 5", kAboveLong);
  s += "screenshot " + shot + "\n";
  s += "click-text \"Entry 5\"\nwait 200\n";
  s += Expect("Chosen: Entry 5") + Expect("Entry 5", kLong) + ExpectNo("Entry 10");
  // The button opens and closes the small list.
  s += "click 484 154\nwait 200\n" + Expect("Silent", kBelowSmall) + Expect("Focus: Small list");
  s += "click 484 154\nwait 200\n" + ExpectNo("Silent");
  // A click on the selector opens it, a click on a row chooses.
  s += "click-text \"Standard\"\nwait 200\n" + Expect("Silent", kBelowSmall);
  s += "click-text \"Silent\"\nwait 200\n" + Expect("Chosen: Silent") + ExpectNo("Full speed");
  Play(s);
  ExpectScreenshot(shot);
}

TEST_F(GalleryTest, ChoicesSwitchesAskTheirOwnerAndTheBarSteps) {
  std::string s = Key("F8");
  s += Expect("Switch: On") + Expect("Fan: PWM") + Expect("Plain: Off") + Expect("Progress: 40%");
  // The On/Off switch (x 700 to 820, y 186 to 222) is on: its left half does nothing.
  s += "click 730 204\nwait 200\n" + Expect("Focus: On/Off switch") + Expect("Switch: On");
  s += "click 790 204\nwait 200\n" + Expect("Switch: Off");
  s += "click 790 204\nwait 200\n" + Expect("Switch: Off");
  s += Key("ENTER") + Expect("Switch: On");
  s += Key("DOWN") + Expect("Focus: PWM/DC switch") + Key("ENTER") + Expect("Fan: DC");
  s += Key("UP") + Key("UP") + Expect("Focus: Plain switch") + Key("ENTER") + Expect("Plain: On");
  // The progress button: a click adds 10, '+' and '-' step by 10.
  s += "click 630 450\nwait 200\n" + Expect("Focus: Progress") + Expect("Progress: 50%");
  s += Type("+") + Expect("Progress: 60%") + Type("-") + Type("-") + Expect("Progress: 40%");
  s += Key("ENTER") + Expect("Progress: 50%");
  Play(s);
}

}  // namespace
