// The user's road through the graphical setup: DEL at the sign-on screen opens the
// advanced mode on the Main form; settings change with keys and with the mouse; F10 saves
// after a confirmation and the platform resets into the next boot with the new values;
// ESC leaves without saving; F5 loads the optimized defaults.
#include "tests/setup_road/setup_road_fixture.h"

namespace setup_road {
namespace {

// Keys that walk from the sign-on screen to the OC Tweaker form's "CPU Load-Line
// Calibration" and open its choices: RIGHT moves from the Main form to the next tab, the
// form's first control takes the focus, and six rows further down (the grayed "DRAM
// Frequency" and the headings are passed over) lies the load-line row.
std::string ToLoadLineCalibrationByKeys() {
  std::string s = EnterSetup() + "key RIGHT\nexpect-text \"CPU Load-Line Calibration\"\nwait 200\n";
  for (int i = 0; i < 6; i++) s += "key DOWN\nwait 100\n";
  return s + "key ENTER\nexpect-text \"Level 2\"\n";
}

constexpr size_t kLoadLineCalibration = x120m::setup::LoadLineCalibration;

TEST_F(SetupRoadTest, DeleteOpensTheAdvancedModeOnTheMainForm) {
  sim::BootResult r = Boot(EnterSetup() +
                           "expect-text \"Main\"\nexpect-text \"OC Tweaker\"\nexpect-text \"Advanced\"\n"
                           "expect-text \"H/W Monitor\"\nexpect-text \"Boot\"\nexpect-text \"Security\"\n"
                           "expect-text \"Exit\"\nexpect-text \"System Date\"\nexpect-text \"System Time\"\n"
                           "expect-text \"BIOS Version\"\nexpect-text \"X120M-NOVA P1.20\"\n"
                           "expect-text \"Hardware Monitor\"\nexpect-text \"Last Modified\"\n"
                           "screenshot " + Gallery("main-1024x768.png") + "\nquit\n");
  ExpectScriptRan(r);
  EXPECT_EQ(r.end.kind, host::BootEnd::ScriptEnd) << r.end.detail;
}

TEST_F(SetupRoadTest, AChangeMadeWithKeysIsSavedWithF10AndKeptAfterTheReset) {
  std::vector<uint8_t> factory = Factory(u"Setup");
  ASSERT_GT(factory.size(), kLoadLineCalibration);
  sim::BootResult r = Boot(ToLoadLineCalibrationByKeys() +
                           "key DOWN\nwait 100\nkey DOWN\nwait 100\nkey ENTER\nwait 300\n"
                           "screenshot " + Gallery("oc-tweaker-1024x768.png") + "\n"
                           "key F10\nexpect-text \"Save configuration and exit?\"\n"
                           "screenshot " + Gallery("save-dialog-1024x768.png") + "\n"
                           "key ENTER\nwait 3000\n");
  // The change needs a reset: setup ends in one.
  ExpectScriptRanUntil(r, host::BootEnd::Reset);
  auto stored = Stored(u"Setup", kSetupGuid);
  ASSERT_NE(stored, nullptr);
  std::vector<std::pair<size_t, uint8_t>> changed = Changes(factory, *stored);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0], std::make_pair(kLoadLineCalibration, uint8_t(2)));
}

TEST_F(SetupRoadTest, TheSameChangeWithTheMouseOnly) {
  std::vector<uint8_t> factory = Factory(u"Setup");
  // The value box of the load-line row, then the choice, then the exit page's action and
  // the dialog's button.
  sim::BootResult r = Boot(EnterSetup() + "click-text \"OC Tweaker\"\nexpect-text \"CPU Load-Line Calibration\"\n"
                           "click 655 379\nclick-text \"Level 3\"\nwait 300\n"
                           "click-text \"Exit\"\nclick-text \"Save Changes and Exit\"\n"
                           "expect-text \"Save configuration and exit?\"\nclick-text \"Ok\"\nwait 3000\n");
  ExpectScriptRanUntil(r, host::BootEnd::Reset);
  auto stored = Stored(u"Setup", kSetupGuid);
  ASSERT_NE(stored, nullptr);
  std::vector<std::pair<size_t, uint8_t>> changed = Changes(factory, *stored);
  ASSERT_EQ(changed.size(), 1u);
  EXPECT_EQ(changed[0], std::make_pair(kLoadLineCalibration, uint8_t(3)));
}

TEST_F(SetupRoadTest, EscapeLeavesWithoutSavingAndF5LoadsTheDefaults) {
  std::vector<uint8_t> factory = Factory(u"Setup");
  // A change left with ESC and "Ok" is not written, and the boot goes on.
  sim::BootResult r = Boot(ToLoadLineCalibrationByKeys() + "key DOWN\nwait 100\nkey ENTER\nwait 300\n"
                           "key ESC\nexpect-text \"Quit without saving?\"\nclick-text \"Ok\"\nwait 3000\n");
  // Nothing to reset for: the boot goes on.
  ExpectScriptRanUntil(r, host::BootEnd::Booted);
  auto stored = Stored(u"Setup", kSetupGuid);
  ASSERT_NE(stored, nullptr);
  EXPECT_TRUE(Changes(factory, *stored).empty());

  // A saved change, then F5 and "Ok" in the next visit, and a save: the default is back.
  r = Boot(ToLoadLineCalibrationByKeys() + "key DOWN\nwait 100\nkey ENTER\nwait 300\n"
           "key F10\nexpect-text \"Save configuration and exit?\"\nclick-text \"Ok\"\nwait 3000\n");
  ExpectScriptRanUntil(r, host::BootEnd::Reset);
  stored = Stored(u"Setup", kSetupGuid);
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(Changes(factory, *stored).size(), 1u);
  r = Boot(EnterSetup() + "key F5\nexpect-text \"Load Optimized Defaults?\"\nclick-text \"Ok\"\nwait 300\n"
           "key F10\nexpect-text \"Save configuration and exit?\"\nclick-text \"Ok\"\nwait 3000\n");
  ExpectScriptRanUntil(r, host::BootEnd::Reset);
  stored = Stored(u"Setup", kSetupGuid);
  ASSERT_NE(stored, nullptr);
  EXPECT_TRUE(Changes(factory, *stored).empty());
}

TEST_F(SetupRoadTest, TheLanguageChangesThePagesTexts) {
  // The language list offers the platform's languages by their own names.
  sim::BootResult r = Boot(EnterSetup() + "key ENTER\nexpect-text \"Français\"\nclick-text \"Français\"\n"
                           "expect-text \"Mémoire\"\nexpect-text \"Capacité\"\nexpect-no-text \"Capacity\"\n"
                           "screenshot " + Gallery("main-french-1024x768.png") + "\n"
                           "key ENTER\nexpect-text \"日本語\"\nclick-text \"日本語\"\n"
                           "expect-text \"メモリー\"\nexpect-text \"容量\"\n"
                           "screenshot " + Gallery("main-japanese-1024x768.png") + "\nquit\n");
  ExpectScriptRan(r);
}

TEST_F(SetupRoadTest, ScreensAtTheLargeMode) {
  // Without a mode 1024 pixels wide, setup keeps the screen's mode and scales its pages.
  ReplaceInBoard("gop-modes = 1024x768 800x600 640x480 1280x1024 1920x1080 2560x1440",
                 "gop-modes = 1920x1080 1280x1024");
  sim::BootResult r = Boot(EnterSetup() + "screenshot " + Gallery("main-1920x1080.png") + "\n"
                           "click-text \"OC Tweaker\"\nexpect-text \"CPU Load-Line Calibration\"\n"
                           "screenshot " + Gallery("oc-tweaker-1920x1080.png") + "\n"
                           "click-text \"Boot\"\nexpect-text \"Fast Boot\"\n"
                           "screenshot " + Gallery("boot-1920x1080.png") + "\n"
                           "click-text \"Exit\"\nexpect-text \"Save Changes and Exit\"\n"
                           "screenshot " + Gallery("exit-1920x1080.png") + "\n"
                           "key F10\nexpect-text \"Save configuration and exit?\"\n"
                           "screenshot " + Gallery("save-dialog-1920x1080.png") + "\nquit\n");
  ExpectScriptRan(r);
}

TEST_F(SetupRoadTest, ScreensAtTheDesignMode) {
  sim::BootResult r = Boot(EnterSetup() + "click-text \"Boot\"\nexpect-text \"Fast Boot\"\n"
                           "screenshot " + Gallery("boot-1024x768.png") + "\n"
                           "click-text \"Exit\"\nexpect-text \"Save Changes and Exit\"\n"
                           "screenshot " + Gallery("exit-1024x768.png") + "\nquit\n");
  ExpectScriptRan(r);
}

}  // namespace
}  // namespace setup_road
