// On the board's own form sets: the start form "Main" is found in the main setup form set,
// and the platform's "Setup" variable answers for its bytes up to its size only.
#include <cstring>

#include "forms/form_set_parser.h"
#include "tests/forms_support/board_fixture.h"
#include "tests/frontend_start/start_fixture.h"

namespace start_test {
namespace {

// Each test gets a machine started with the board's form sets, parsed into pages before the
// variable cache is loaded. One test then searches the pages, the other reads the cache.
class BoardStartTest : public StartTest {
 protected:
  void SetUp() override {
    const fwtools::TemplateModel *board = forms_test::BoardFormsTemplate();
    // A null template ends the setup before the dereference below, and googletest then skips the
    // test body.
    ASSERT_NE(board, nullptr);
    template_model = *board;
    StartTest::SetUp();
    forms_test::StartBoard(*machine);
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  }
};

TEST_F(BoardStartTest, TheStartFormIsTheMainSetupFormSetsMainPage) {
  PAGE_INFO *out = nullptr;
  PAGE_INFO *main = FindPageByFormId(SETUP_START_FORM_ID, &out);
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(out, main);
  EXPECT_EQ(main->FormId, SETUP_START_FORM_ID);
  EXPECT_NE(main->HiiHandle, 0u);
  EXPECT_EQ(memcmp(GetPageFormSetGuid(main), &gMainSetupFormSetGuid, sizeof(EFI_GUID)), 0);
  FORM_PAGE_KEY key{SETUP_START_FORM_ID, gMainSetupFormSetGuid};
  // The lookup by id and form set must agree with the one by id alone; it also takes a null out
  // pointer.
  EXPECT_EQ(FindPageByFormIdAndFormSet(&key, nullptr), main);
}

TEST_F(BoardStartTest, TheSetupVariablesBytesAreReadUpToItsCachedSize) {
  UINT64 size = 0;
  for (UINT32 i = 0; i < GetVariableCount(); i++) {
    const VARIABLE_INFO *v = GetVariableInfo(i);
    if (memcmp(&v->Guid, &gPlatformSetupGuid, sizeof(EFI_GUID)) == 0 && std::u16string((const char16_t *)v->Name) == u"Setup") {
      // The variable table and the cache share one index.
      size = gVariableCache[i].Size;
      break;
    }
  }
  // Zero means no match, and would make the size - 1 below wrap around.
  ASSERT_GT(size, 0u) << "the board caches its Setup variable";
  UINT8 value = 0;
  // Offsets count from zero: with 100 cached bytes, 99 is readable and 100 is refused.
  EXPECT_TRUE(ReadCachedSetupByte((UINT32)size - 1, &value));
  EXPECT_FALSE(ReadCachedSetupByte((UINT32)size, &value));
  // The expected answer follows the size, so a shorter variable passes too.
  EXPECT_EQ(ReadCachedSetupByte(SETUP_SIMPLE_MODE_OFFSET, &value), size > SETUP_SIMPLE_MODE_OFFSET);
}

}  // namespace
}  // namespace start_test
