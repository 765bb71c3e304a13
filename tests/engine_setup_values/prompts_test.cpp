// The questions the whole-setup actions ask first: leaving without saving and loading the
// previous values, answered on the text console as a user would.
#include <string>
#include <vector>

#include "engine/engine_globals.h"
#include "engine/setup_values.h"
#include "tests/engine_popups/popup_fixture.h"

using namespace popup_test;

namespace {

// Runs the prompts on the popup fixture's console, with the driver's string package replaced by
// one that holds just the texts they show.
class SetupPromptsTest : public PopupTest {
 protected:
  void SetUp() override {
    PopupTest::SetUp();
    // The driver's strings these prompts use.
    ASSERT_EQ(gHiiDatabase->RemovePackageList(gHiiDatabase, gDriverHiiHandle), EFI_SUCCESS);
    // The ids are fixed in the source because the engine looks its texts up by number; a changed
    // id would leave a prompt without its text.
    const char *source =
        "language en-US\n"
        "0x0001 STR_LANGUAGE \"English\"\n"
        "0x0020 STR_PREVIOUS_TITLE \"Load Previous Values\"\n"
        "0x0021 STR_PREVIOUS_TEXT \"Load Previous Values?\"\n"
        "0x0030 STR_EXIT_TITLE \"Exit Without Saving\"\n"
        "0x0031 STR_EXIT_TEXT \"Quit without saving?\"\n"
        "0x003A STR_BUTTON_YES \"Yes\"\n"
        "0x003B STR_BUTTON_NO \"No\"\n";
    fwtools::StringSource parsed;
    std::string error;
    ASSERT_TRUE(fwtools::ParseStringSource(source, "prompts", &parsed, &error)) << error;
    fwtools::Bytes list;
    EFI_GUID guid = {0x5C1E7A20, 0x3B4D, 0x4F61, {0x9A, 0x2E, 0x71, 0x0C, 0x4D, 0x58, 0x6B, 0x94}};
    ASSERT_TRUE(fwtools::CompileStringPackageList({parsed}, guid, &list, &error)) << error;
    // The new handle overwrites gDriverHiiHandle, whose old list was removed above, so the
    // engine's lookups reach these strings.
    ASSERT_EQ(gHiiDatabase->NewPackageList(gHiiDatabase, (EFI_HII_PACKAGE_LIST_HEADER *)list.data(), nullptr,
                                           &gDriverHiiHandle),
              EFI_SUCCESS);
  }
  // Both flags are globals, so they are cleared for the next test.
  void TearDown() override {
    ResetRequiredFlag = 0;
    SavedThisSessionFlag = 0;
    PopupTest::TearDown();
  }
};

TEST_F(SetupPromptsTest, LeavingWithoutSavingAsksAndKeepsAResetOnlyAfterASave) {
  // Yes is selected at first, so Enter alone accepts and Right then Enter declines. Accepting
  // clears the saved flag and keeps the reset only if that flag was set; declining leaves both as
  // they were.
  struct Case {
    const char *what;
    std::vector<host::HostKey> keys;
    UINT8 saved, reset;
    UINT8 result, saved_after, reset_after;
  } cases[] = {
      {"yes drops an edit's reset", {Enter()}, 0, 1, 1, 0, 0},
      {"yes keeps the reset of a save", {Enter()}, 1, 1, 1, 0, 1},
      {"no changes nothing", {Key(SCAN_RIGHT), Enter()}, 1, 1, 0, 1, 1},
      {"escape is no", {Esc()}, 0, 1, 0, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SavedThisSessionFlag = c.saved;
    ResetRequiredFlag = c.reset;
    KeyFeeder feeder = Feed(c.keys);
    EXPECT_EQ(ExitWithoutSaving(), c.result);
    // Together these two checks show that the prompt read exactly the keys given, no fewer and no
    // more.
    EXPECT_TRUE(feeder.all_read());
    EXPECT_FALSE(feeder.overran());
    // before(0) is the screen as it stood when the first key was about to be read, so the prompt
    // was up before any answer.
    EXPECT_TRUE(feeder.before(0).Has(u"Exit Without Saving"));
    EXPECT_TRUE(feeder.before(0).Has(u"Quit without saving?"));
    EXPECT_EQ(SavedThisSessionFlag, c.saved_after);
    EXPECT_EQ(ResetRequiredFlag, c.reset_after);
  }
}

// TRUE makes the load ask first. A "No" comes back as EFI_ABORTED, and the pending reset stays
// because no edit was dropped.
TEST_F(SetupPromptsTest, DecliningToLoadThePreviousValuesChangesNothing) {
  ResetRequiredFlag = 1;
  KeyFeeder feeder = Feed({Key(SCAN_RIGHT), Enter()});
  EXPECT_EQ(LoadPreviousValues(TRUE), EFI_ABORTED);
  EXPECT_TRUE(feeder.all_read());
  EXPECT_TRUE(feeder.before(0).Has(u"Load Previous Values?"));
  EXPECT_EQ(ResetRequiredFlag, 1);
}

}  // namespace
