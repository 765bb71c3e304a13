// The user's road through the graphical setup: DEL at the sign-on screen opens the
// advanced mode on the Main form; settings change with keys and with the mouse; F10 saves
// after a confirmation and the platform resets into the next boot with the new values;
// ESC leaves without saving; F5 loads the optimized defaults.
#include "tests/setup_road/setup_road_fixture.h"
#include "tools/ifr/ifr_builder.h"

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

TEST_F(SetupRoadTest, ANumberOutOfItsRangeIsRefusedAndOneInsideIsStored) {
  std::vector<uint8_t> factory = Factory(u"Setup");
  const size_t offset = x120m::setup::SocVoltage;  // u16, 750 to 1300 mV
  // Digits one key at a time, after the field's text is cleared; ENTER commits them.
  auto typeNumber = [](const std::string &digits) {
    std::string s;
    for (int i = 0; i < 4; i++) s += "key BACKSPACE\nwait 50\n";
    for (char d : digits) s += std::string("key ") + d + "\nwait 100\n";
    return s + "key ENTER\nwait 300\n";
  };
  std::string script = EnterSetup() + "key RIGHT\nexpect-text \"SOC Voltage\"\nwait 200\n";
  for (int i = 0; i < 5; i++) script += "key DOWN\nwait 100\n";
  // ENTER starts the editing of the number.
  script += "key ENTER\nwait 200\n" + typeNumber("2000") + "expect-text \"ERROR\"\nexpect-text \"Invalid Input Range\"\n"
            "screenshot " + Gallery("range-error-1024x768.png") + "\nclick-text \"Ok\"\nwait 300\n"
            "expect-no-text \"Invalid Input Range\"\n" +
            // The field is still being edited, with the refused text: the user corrects it.
            typeNumber("1100") +
            "expect-text \"1100\"\nkey F10\nexpect-text \"Save configuration and exit?\"\nclick-text \"Ok\"\nwait 3000\n";
  sim::BootResult r = Boot(script);
  ExpectScriptRanUntil(r, host::BootEnd::Reset);
  auto stored = Stored(u"Setup", kSetupGuid);
  ASSERT_NE(stored, nullptr);
  std::vector<std::pair<size_t, uint8_t>> changed = Changes(factory, *stored);
  ASSERT_GE(stored->size(), offset + 2);
  EXPECT_EQ((*stored)[offset] | ((*stored)[offset + 1] << 8), 1100);
  for (const auto &[at, value] : changed) EXPECT_TRUE(at == offset || at == offset + 1) << at;
}

TEST_F(SetupRoadTest, ABootOrderChangeIsSavedAndUsedByTheBoot) {
  // The first position takes the second option (the SATA disk's loader); the save leaves
  // setup without a reset and the boot goes on with the new order.
  std::string script = EnterSetup() + "click-text \"Boot\"\nexpect-text \"Boot Option #1\"\n"
                       "expect-text \"OS Loader (SATA)\"\n";
  for (int i = 0; i < 3; i++) script += "key DOWN\nwait 100\n";
  script += "key ENTER\nwait 300\nkey DOWN\nwait 100\nkey ENTER\nwait 300\n"
            "key F10\nexpect-text \"Save configuration and exit?\"\nclick-text \"Ok\"\nwait 3000\n";
  sim::BootResult r = Boot(script);
  ExpectScriptRanUntil(r, host::BootEnd::Booted);
  EXPECT_NE(r.end.detail.find("Sata("), std::string::npos) << r.end.detail;
  auto order = Stored(u"BootOrder", boot_scenario::kGlobalVariable);
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(*order, (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 3, 0}));
}

// A driver's form set as another driver would publish it while setup runs: one form with
// a choice in a buffer varstore of its own.
std::string DriverFormSetFile(const std::string &path) {
  fwtools::IfrStrings strings;
  uint16_t title = strings.Add(u"Display Configuration");
  uint16_t help = strings.Add(u"The display controller's settings");
  uint16_t prompt = strings.Add(u"Preferred Resolution");
  uint16_t low = strings.Add(u"1024 x 768");
  uint16_t high = strings.Add(u"1920 x 1080");
  const EFI_GUID formSet = {0x5D2A7C40, 0x19E3, 0x4B86, {0xA1, 0x57, 0x3C, 0x0E, 0x92, 0x6B, 0x4F, 0x21}};
  const EFI_GUID store = {0x5D2A7C40, 0x19E3, 0x4B86, {0xA1, 0x57, 0x3C, 0x0E, 0x92, 0x6B, 0x4F, 0x22}};
  const EFI_GUID list = {0x5D2A7C40, 0x19E3, 0x4B86, {0xA1, 0x57, 0x3C, 0x0E, 0x92, 0x6B, 0x4F, 0x23}};
  fwtools::IfrBuilder b;
  b.FormSet(formSet, title, help).Class(0).SubClass(0);
  b.Varstore(1, store, 4, "DisplaySettings");
  b.Form(1, title);
  b.OneOf({prompt, help, 0x100, 1, 0, 0}, EFI_IFR_NUMERIC_SIZE_1);
  b.Option(low, EFI_IFR_OPTION_DEFAULT, EFI_IFR_TYPE_NUM_SIZE_8, 0);
  b.Option(high, 0, EFI_IFR_TYPE_NUM_SIZE_8, 1);
  b.End();
  b.End();
  b.End();
  fwtools::Bytes bytes = fwtools::FormsPackageList(list, b.FormsPackage(), strings.Packages());
  std::ofstream(path, std::ios::binary).write((const char *)bytes.data(), (std::streamsize)bytes.size());
  return path;
}

TEST_F(SetupRoadTest, DriversFormSetsArePagesOfTheAdvancedFormAndFollowTheirDrivers) {
  std::string file = DriverFormSetFile(File("display.hpk"));
  // The network controller's form set is listed on the Advanced form and opens as a page;
  // its interactive question reaches the driver, which takes the boot protocol's question
  // away with network boot; a form set published while setup runs is listed too.
  sim::BootResult r = Boot(EnterSetup() + "click-text \"Advanced\"\nexpect-text \"Onboard LAN Configuration\"\n"
                           "click-text \"Onboard LAN Configuration\"\nexpect-text \"Network Boot\"\n"
                           "expect-text \"Boot Protocol\"\nclick 655 239\nwait 300\nkey UP\nwait 100\nkey ENTER\n"
                           "wait 800\nexpect-no-text \"Boot Protocol\"\n"
                           "hii-add " + file + "\nwait 500\nclick-text \"Main\"\nexpect-text \"System Language\"\n"
                           // The tab reopens the page last opened under it; its back header leads to the form.
                           "click-text \"Advanced\"\nclick-text \"Advanced\\\\Onboard LAN Configuration\"\n"
                           "expect-text \"Display Configuration\"\n"
                           "click-text \"Display Configuration\"\nexpect-text \"Preferred Resolution\"\n"
                           "expect-text \"1024 x 768\"\nquit\n");
  ExpectScriptRan(r);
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
