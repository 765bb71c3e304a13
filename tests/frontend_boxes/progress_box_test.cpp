// The progress box: the percentage text of each update, the string ids it keeps, and the
// states it refuses.
#include "tests/frontend_boxes/boxes_fixture.h"

namespace boxes_test {
namespace {

// Feeds percentages to the progress box and reads back the text its rows show. Opening, updating
// and closing go through one function with a state argument, and the handle kept in the fixture
// ties the calls of a test together. Updates return without any scripted step, so the checks
// follow each call directly. The last test needs no machine and calls the text formatter alone.
class ProgressTest : public BoxesTest {
 protected:
  void SetUp() override {
    BoxesTest::SetUp();
    ASSERT_NE(BuildProgressDialogPage(), nullptr);
  }
  EFI_STATUS Update(UINTN percent) {
    return ShowFrontEndProgress(PROGRESS_BOX_UPDATE, (CHAR16 *)u"Flashing", (CHAR16 *)u"Please wait", nullptr, percent,
                                &handle_, nullptr);
  }
  static UINT16 RowString(UINT32 row) {
    // Gives 0 both for a row that is not on the page and for one without string data.
    for (LAYOUT_NODE *c = gProgressDialogNode->FirstChild; c != nullptr; c = c->Next)
      if (c->RowId == row) return StringIdOf(c);
    return 0;
  }
  VOID *handle_ = nullptr;
};

TEST_F(ProgressTest, TheTextStopsAt99AndFullProgressCyclesItsDots) {
  ASSERT_EQ(ShowFrontEndProgress(PROGRESS_BOX_OPEN, (CHAR16 *)u"Flashing", (CHAR16 *)u"Please wait", nullptr, 0,
                                 &handle_, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(gShownPageNode, gProgressDialogNode);
  EXPECT_EQ(DriverString(RowString(PROGRESS_ROW_TITLE)), u"Flashing");
  // The first 100 shows no dots, the next three add one each and the fifth starts again at none,
  // so the order of these steps matters.
  const struct {
    UINTN percent;
    const char16_t *text;
  } steps[] = {{50, u"Progress: 50%"},   {99, u"Progress: 99%"},    {100, u"Progress: 99%"},
               {100, u"Progress: 99%."}, {100, u"Progress: 99%.."}, {100, u"Progress: 99%..."},
               {100, u"Progress: 99%"}};
  for (const auto &s : steps) {
    ASSERT_EQ(Update(s.percent), EFI_SUCCESS);
    EXPECT_EQ(DriverString(RowString(PROGRESS_ROW_PERCENT)), s.text) << s.percent;
    // An update borrows the modal state for its own call only; were either flag left set, it would
    // carry over into later boxes.
    EXPECT_EQ(gModalSinglePass, 0);
    EXPECT_EQ(gBoxActive, 0);
  }
  EXPECT_EQ(ShowFrontEndProgress(PROGRESS_BOX_CLOSE, nullptr, nullptr, nullptr, 0, &handle_, nullptr), EFI_SUCCESS);
  EXPECT_EQ(gShownPageNode, base);
  EXPECT_FALSE(script.timed_out);
}

TEST_F(ProgressTest, ALongProgressDoesNotGrowTheStringPackage) {
  // This update comes without an open before it and creates the strings whose ids must last.
  ASSERT_EQ(Update(1), EFI_SUCCESS);
  UINT16 percentId = RowString(PROGRESS_ROW_PERCENT);
  UINT16 titleId = RowString(PROGRESS_ROW_TITLE);
  // The probes measure growth: if this one gets id 200, the one after the loop must get 201, which
  // leaves no room for an id made by the hundred updates.
  EFI_STRING_ID before = NewStringAllLanguages(gDriverHiiHandle, u"probe");
  // The percentages run from 2 to 101, so the capped range with its dots is covered too.
  for (UINTN p = 0; p < 100; p++) ASSERT_EQ(Update(p + 2), EFI_SUCCESS);
  EFI_STRING_ID after = NewStringAllLanguages(gDriverHiiHandle, u"probe");
  EXPECT_EQ(after, before + 1);
  EXPECT_EQ(RowString(PROGRESS_ROW_PERCENT), percentId);
  EXPECT_EQ(RowString(PROGRESS_ROW_TITLE), titleId);
}

TEST_F(ProgressTest, AnUpdateWithoutHandlePointerAndUnknownStatesDoNothing) {
  EXPECT_EQ(ShowFrontEndProgress(PROGRESS_BOX_UPDATE, (CHAR16 *)u"T", (CHAR16 *)u"M", nullptr, 50, nullptr, nullptr),
            EFI_UNSUPPORTED);
  EXPECT_EQ(gBoxActive, 0);
  EXPECT_EQ(gModalSinglePass, 0);
  // An unknown state is no error: it reports success and leaves the page alone, unlike the missing
  // handle pointer above.
  EXPECT_EQ(ShowFrontEndProgress(7, nullptr, nullptr, nullptr, 0, &handle_, nullptr), EFI_SUCCESS);
  EXPECT_EQ(gShownPageNode, base);
}

TEST(ProgressText, TheNumberStopsAt99AndOnlyFullProgressAddsDots) {
  // 5000 is capped like 100, 9 dots are cut to three, and the dots given with 50 and 99 are
  // ignored.
  const struct {
    UINTN percent;
    UINT32 dots;
    const char16_t *expected;
  } cases[] = {{0, 0, u"Progress: 0%"},      {50, 2, u"Progress: 50%"},    {99, 3, u"Progress: 99%"},
               {100, 1, u"Progress: 99%."},  {5000, 2, u"Progress: 99%.."}, {100, 9, u"Progress: 99%..."}};
  for (const auto &c : cases) {
    // The zeroed extra element ends the string even when the text fills all PROGRESS_TEXT_CHARS.
    CHAR16 buffer[PROGRESS_TEXT_CHARS + 1] = {};
    FormatProgressText(c.percent, c.dots, buffer);
    EXPECT_EQ(std::u16string((const char16_t *)buffer), c.expected) << c.percent;
  }
}

}  // namespace
}  // namespace boxes_test
