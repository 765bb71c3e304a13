// The screen mode of the full-screen logo, chosen from the monitor's EDID.
#include "tests/engine_logo/logo_fixture.h"

using namespace logo_test;

namespace {

// Boots a display per row, paints the frame in one colour, runs SelectScreenModeFromEdid and
// checks the resulting resolution and whether the paint is gone. A Display gives the output's
// modes, the index of the starting mode and the monitor's native resolution, so "1920x1080
// 1024x768" with "1" starts at 1024 x 768. A second test covers a settings record that ends before
// the quiet-boot byte.
struct EdidCase {
  const char *name;
  Display display;
  int quiet_boot;  // the KOLLUXSetup byte; -1: no variable
  host::Resolution expected;
  bool cleared = true;  // the screen is black afterwards
};

const EdidCase kCases[] = {
    {"the native mode", {"1280x1024 1920x1080 1024x768", "2", "1920x1080"}, 2, {1920, 1080}},
    {"a native resolution the output lacks: its aspect ratio",
     {"1920x1080 1024x768", "1", "2560x1440"}, 2, {1920, 1080}},
    {"of several modes with the aspect ratio the last",
     {"1920x1080 1600x900 1024x768", "2", "2560x1440"}, 2, {1600, 900}},
    {"no mode of the aspect ratio: 1024 x 768", {"1920x1080 1024x768 800x600", "0", "1280x1024"}, 2, {1024, 768}},
    {"no EDID: 1024 x 768", {"1920x1080 1024x768", "0", "none"}, 2, {1024, 768}},
    {"nothing to choose: the mode stays", {"1920x1080 800x600", "0", "none"}, 2, {1920, 1080}, false},
    {"quiet-boot byte not 2: the mode stays", {"1920x1080 1024x768", "1", "1920x1080"}, 1, {1024, 768}},
    {"no settings variable: the mode stays", {"1920x1080 1024x768", "1", "1920x1080"}, -1, {1024, 768}},
};

}  // namespace

TEST_F(LogoTest, TheFullScreenLogoModeFollowsTheMonitor) {
  for (const EdidCase &c : kCases) {
    SCOPED_TRACE(c.name);
    Boot(c.display);
    if (c.quiet_boot >= 0) SetQuietBootByte((uint8_t)c.quiet_boot);
    FillFrame(0x123456);
    SelectScreenModeFromEdid();
    EXPECT_EQ(Current(), c.expected);
    // The rows with byte 1 or -1 expect a black screen too, although their mode stays.
    EXPECT_EQ(CountColour(0x123456, 0, 0, c.expected.width, c.expected.height) == 0, c.cleared);
    // A fresh machine for the next row, so that no settings variable carries over; the framework's
    // own TearDown matches the last SetUp.
    TearDown();
    SetUp();
  }
}

TEST_F(LogoTest, ASettingsVariableTooShortForTheQuietBootByteLeavesTheMode) {
  Boot(Display{"1920x1080 1024x768", "1", "1920x1080"});
  // Every byte is 2, so a quiet-boot byte found inside the record would switch to 1920 x 1080.
  std::vector<uint8_t> record(80, 2);
  ASSERT_EQ(rt->SetVariable((CHAR16 *)u"KOLLUXSetup", (EFI_GUID *)&kKolluxSetupGuid, 7, record.size(), record.data()),
            EFI_SUCCESS);
  SelectScreenModeFromEdid();
  EXPECT_EQ(Current(), (host::Resolution{1024, 768}));
}
