// The board's own form sets, published by its platform driver and parsed with the template
// the engine data section carries for them.
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "boards/x120m/forms/board_forms.h"
#include "boards/x120m/forms/platform_driver.h"
#include "engine/boot_flow.h"
#include "engine/post_to_boot.h"
#include "forms/page_values.h"
#include "forms/question_values.h"
#include "platform/host/board.h"
#include "tests/forms_support/board_fixture.h"
#include "tests/forms_support/forms_fixture.h"
#include "tools/ifr/model/form_model_text.h"

namespace forms_test {
namespace {

class BoardFormsTest : public FormsTest {
 protected:
  void SetUp() override {
    const fwtools::TemplateModel *board = BoardFormsTemplate();
    ASSERT_NE(board, nullptr);
    template_model = *board;
    FormsTest::SetUp();
    StartBoard(*machine);
  }

  Bytes StoredSetup() {
    UINTN size = 0;
    machine->variables.Get(u"Setup", &x120m::kSetupGuid, nullptr, &size, nullptr);
    Bytes out(size);
    machine->variables.Get(u"Setup", &x120m::kSetupGuid, nullptr, &size, out.data());
    return out;
  }

};

TEST_F(BoardFormsTest, ModelOfTheBoardsFormsMatchesItsReviewedDump) {
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  // The controls' states are those of the factory settings.
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  std::string text = fwtools::FormModelText();
  EXPECT_MATCHES_GOLDEN(text, "tests/forms_board/x120m_form_model.txt");
}

TEST_F(BoardFormsTest, TemplatePagesAreTakenOverAndTheTabsPromoted) {
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  UINT64 count = ~0ull;
  UINTN size = sizeof(count);
  ASSERT_EQ(machine->variables.Get(DYNAMIC_PAGE_COUNT_NAME, &gDynamicPageCountGuid, nullptr, &size, &count), EFI_SUCCESS);
  // The overclocking and network form sets are drivers' form sets: the template does not
  // describe them.
  EXPECT_EQ(count, 2u);
  // The form ids the engine's and the front end's pages look for.
  for (uint16_t form : {10001, 10003, 10004, 10005, 10009, 10010, 10013, 10015, 10017, 10018, 10082, 10404, 10019})
    EXPECT_NE(PageOfForm(form), nullptr) << "form " << form;
  for (UINT32 p = 1; p < GetPageCount(); p++) EXPECT_NE(GetPageInfo(p)->HiiHandle, 0u) << "page " << p;
}

TEST_F(BoardFormsTest, NoTwoSettingsShareAByte) {
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  // Every byte of every buffer store belongs to at most one question.
  std::map<std::pair<UINT32, UINT32>, UINT16> owner;  // (variable, byte) -> question
  for (UINT32 p = 1; p < GetPageCount(); p++) {
    for (CONTROL_INFO *c : Controls(GetPageInfo(p))) {
      if (!c->QuestionOp || !c->QuestionId) continue;
      UINT8 op = c->QuestionOp[0];
      if (op == EFI_IFR_REF_OP || op == EFI_IFR_ACTION_OP) continue;
      if ((op == EFI_IFR_DATE_OP || op == EFI_IFR_TIME_OP) && (c->QuestionOp[13] & EFI_QF_DATE_STORAGE)) continue;
      VARIABLE_INFO *v = GetVariableInfo(c->VariableIndex);
      if (v->Flags & VARIABLE_FLAG_NAME_VALUE) continue;
      UINT32 width = GetControlValueWidth(c);
      UINT32 offset = GetControlVarOffset(c);
      EXPECT_LE(offset + width, v->Size) << "question 0x" << std::hex << c->QuestionId;
      for (UINT32 b = offset; b < offset + width; b++) {
        auto [it, fresh] = owner.emplace(std::make_pair(c->VariableIndex, b), c->QuestionId);
        EXPECT_TRUE(fresh) << "byte " << b << " of " << std::string(v->Name, v->Name + 5) << " belongs to questions 0x"
                           << std::hex << it->second << " and 0x" << c->QuestionId;
      }
    }
  }
}

TEST_F(BoardFormsTest, SeedHoldsTheStandardDefaultsOfEveryStore) {
  Bytes setup = StoredSetup();
  ASSERT_EQ(setup.size(), x120m::kSetupSize);
  std::set<std::string> seen;  // a store two form sets declare is seeded by the first
  for (const Bytes &list : x120m::BoardFormPackageLists()) {
    for (const fwtools::FormsVarstore &v : fwtools::ReadFormsVarstores(list)) {
      if (v.kind == fwtools::FormsVarstore::NameValue || v.name == "KOLLUXSetup") continue;
      // The engine's and the platform's own variables that the special lists stand on.
      if (v.name == "BootManager" || v.name == "BootOrder" || v.name == "PlatformLangCodes" || v.name == "PlatformLang" ||
          v.name == "DriverFormSetCount")
        continue;
      if (!seen.insert(v.name).second) continue;
      std::u16string name(v.name.begin(), v.name.end());
      UINTN size = 0;
      ASSERT_EQ(machine->variables.Get((const CHAR16 *)name.c_str(), &v.guid, nullptr, &size, nullptr),
                EFI_BUFFER_TOO_SMALL)
          << v.name;
      Bytes stored(size);
      machine->variables.Get((const CHAR16 *)name.c_str(), &v.guid, nullptr, &size, stored.data());
      EXPECT_EQ(stored, fwtools::VarstoreDefaultImage(list, v)) << v.name;
    }
  }
}

TEST_F(BoardFormsTest, ChangedSettingReachesSetupThroughThePlatformDriver) {
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  // "CPU Frequency (MHz)" of the OC Tweaker page: two bytes at its offset of Setup.
  UINT32 page = 0;
  ASSERT_NE(PageOfForm(10009, &page), nullptr);
  CONTROL_INFO *frequency = nullptr;
  for (CONTROL_INFO *c : Controls(GetPageInfo(page)))
    if (c->PromptStringId == 1843) frequency = c;
  ASSERT_NE(frequency, nullptr);
  EXPECT_EQ(GetControlVarOffset(frequency), x120m::setup::CpuFrequency);
  Bytes before = StoredSetup();
  UINT16 mhz = 4200;
  ASSERT_EQ(SetQuestionValue(frequency->VariableIndex, x120m::setup::CpuFrequency, 2, &mhz), EFI_SUCCESS);
  ClearVisitedPages();
  ASSERT_EQ(SubmitPageValues(page), EFI_SUCCESS);
  ClearVisitedPages();
  Bytes expected = before;
  expected[x120m::setup::CpuFrequency] = uint8_t(mhz);
  expected[x120m::setup::CpuFrequency + 1] = uint8_t(mhz >> 8);
  EXPECT_EQ(StoredSetup(), expected);
}

// The pages a boot flow opens setup on, and the engine pages that setup start takes out of
// the tabs or puts under the root.
TEST_F(BoardFormsTest, BootFlowsFindTheirPagesAndSetupStartRearrangesTheEnginePages) {
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  auto form_set_of = [](PAGE_INFO *page) {
    return (FORM_SET_RECORD *)((UINT8 *)gFormModel.FormSetTable + gFormModel.FormSetTable->Offsets[page->FormSetIndex]);
  };
  struct Case {
    UINT32 flow;
    UINT16 cls, form;
  } cases[] = {{4, 1, 0x2714}, {BOOT_FLOW_FIRMWARE_UPDATE, 1, 0x2714}, {1, 0xF00C, 1}, {2, 0x40, 1}, {9, 0x79, 1}};
  for (const Case &c : cases) {
    gEnterSetup = 0;
    gStartPageIndex = 0;
    SelectStartPageByIds(FindBootFlowEntry(c.flow));
    EXPECT_EQ(gEnterSetup, 1) << std::hex << c.flow;
    PAGE_INFO *page = GetPageInfo(gStartPageIndex);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->FormId, c.form) << std::hex << c.flow;
    EXPECT_EQ(form_set_of(page)->Class, c.cls) << std::hex << c.flow;
  }
  // A row whose page no form set has changes nothing.
  BOOT_FLOW_ENTRY missing = *FindBootFlowEntry(4);
  missing.FormId = 0x7777;
  gEnterSetup = 0;
  gStartPageIndex = 5;
  SelectStartPageByIds(&missing);
  EXPECT_EQ(gEnterSetup, 0);
  EXPECT_EQ(gStartPageIndex, 5u);

  DetachEnginePagesAtSetupStart();
  UINT32 under_root = 0, unlisted = 0;
  for (UINT32 i = 0; i < GetPageCount(); i++) {
    PAGE_INFO *page = GetPageInfo(i);
    if (form_set_of(page)->Class != 1) continue;
    if (page->FormId == 0x2713 || page->FormId == 0x2714 || page->FormId == 0x2719 || page->FormId == 0x271D) {
      EXPECT_EQ(page->ParentPageIndex, 0) << page->FormId;
      under_root++;
    }
    if (page->FormId == 0x2711 || page->FormId == 0x2723) {
      EXPECT_EQ(page->Flags & (PAGE_FLAG_UNDESCRIBED | PAGE_FLAG_DRIVER_TOP), (UINT32)PAGE_FLAG_UNDESCRIBED)
          << page->FormId;
      unlisted++;
    }
  }
  EXPECT_GE(under_root, 4u);
  EXPECT_EQ(unlisted, 2u);
}

}  // namespace
}  // namespace forms_test
