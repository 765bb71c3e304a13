// The template in the engine data section: pages of the board's own form sets are taken
// over as they are while their forms package keeps its recorded length, and parsed from
// IFR once it changes.
#include "tests/forms_support/forms_fixture.h"

#include "forms/ifr_walk.h"
#include "tools/ifr/model/form_model_text.h"

namespace forms_test {
namespace {

// The main setup form set: its tab pages get root entries of their own.
constexpr EFI_GUID kMainFormSet = {0x7B59104A, 0xC00D, 0x4158, {0x87, 0xFF, 0xF0, 0x4D, 0x63, 0x96, 0xA9, 0x15}};

Bytes BoardLikeList(bool extra_control = false) {
  IfrBuilder b;
  b.FormSet(kMainFormSet, kTitle, kHelp).Class(1).SubClass(0);
  b.Varstore(kStoreId, kStoreGuid, 64, "TestStore");
  b.VarstoreNameValue(kNameValueId, kNameValueGuid);
  b.Form(10001, kTitle).Ref(Q(0x10, 0, 0, 0, kPromptA), 10004).Ref(Q(0x11, 0, 0, 0, kPromptB), 10003).End();
  b.Form(10004, kPromptA);
  b.SuppressIf().EqIdVal(0x21, 1);
  b.CheckBox(Q(0x20, 0), EFI_IFR_CHECKBOX_DEFAULT);
  b.End();
  b.OneOf(Q(0x21, 1), 0).Option(kOptionOff, EFI_IFR_OPTION_DEFAULT, 0, 0).Option(kOptionOn, 0, 0, 1).End();
  b.Numeric(Q(0x22, kNameFan, kNameValueId), EFI_IFR_NUMERIC_SIZE_2, 0, 100, 1);
  if (extra_control) b.CheckBox(Q(0x23, 2), 0);
  b.End();
  b.Form(10003, kPromptB).Text(kPromptC, kHelp).End();
  b.End();
  return fwtools::FormsPackageList(kListGuid, b.FormsPackage(), FixtureStrings().Packages());
}

class TemplateTest : public FormsTest {
 protected:
  // Makes the template of `lists` (on a machine of its own) and starts again with it.
  void UseDerivedTemplate(const std::vector<Bytes> &lists) {
    StopMachine();
    fwtools::TemplateModel model = x120m::BoardTemplateModel();
    std::string error;
    ASSERT_TRUE(fwtools::DeriveFormTemplate(&model, lists, &error)) << error;
    template_model = model;
    StartMachine();
  }

  UINT64 DynamicPageCount() {
    UINT64 count = ~0ull;
    UINTN size = sizeof(count);
    EXPECT_EQ(machine->variables.Get(DYNAMIC_PAGE_COUNT_NAME, &gDynamicPageCountGuid, nullptr, &size, &count), EFI_SUCCESS);
    return count;
  }

  // Each page's controls without their pointers and handles: what the two ways of making a
  // model must agree on. Pointers are compared as offsets into the package copy.
  std::vector<std::string> Records() {
    std::vector<std::string> out;
    const UINT8 *package = gFormModel.PackageLists[0].FormsPackage;
    for (UINT32 p = 1; p < GetPageCount(); p++) {
      PAGE_INFO *page = GetPageInfo(p);
      std::string s = "form " + std::to_string(page->FormId) + " parent " + std::to_string(page->ParentPageIndex) +
                      " title " + std::to_string(page->TitleStringId) + ":";
      for (CONTROL_INFO *c : Controls(page)) {
        CONTROL_INFO copy = *c;
        copy.HiiHandle = 0;
        copy.QuestionOp = (UINT8 *)(UINTN)(c->QuestionOp ? c->QuestionOp - package : 0);
        copy.Condition = (UINT8 *)(UINTN)(c->Condition ? c->Condition - package : 0);
        const UINT8 *bytes = (const UINT8 *)&copy;
        for (size_t i = 0; i < sizeof(copy); i++) s += std::to_string(bytes[i]) + ",";
        for (UINT32 i = 0; i < CONTROL_INFO_SIZE(c->DefaultWidth, c->DefaultCount) - 64; i++)
          s += std::to_string(c->Defaults[i]) + ",";
      }
      out.push_back(s);
    }
    return out;
  }
};

TEST_F(TemplateTest, UnchangedFormSetIsTakenOverAsTheParserWouldMakeIt) {
  Publish({BoardLikeList()});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  std::vector<std::string> parsed = Records();

  UseDerivedTemplate({BoardLikeList()});
  Publish({BoardLikeList()});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  EXPECT_EQ(DynamicPageCount(), 0u) << "nothing was parsed from IFR";
  EXPECT_EQ(GetPageCount(), 4u);
  std::vector<std::string> taken = Records();
  ASSERT_EQ(taken.size(), parsed.size());
  // Only the top page differs: a described form set keeps its form's title and no marks.
  EXPECT_EQ(GetPageInfo(1)->Flags, 0u);
  EXPECT_EQ(GetPageInfo(1)->TitleStringId, kTitle);
  for (size_t i = 1; i < taken.size(); i++) EXPECT_EQ(taken[i], parsed[i]) << "page " << i + 1;

  // Pointers lead into the package copy and resolve to the ops the parser would name.
  CONTROL_INFO *checkbox = ControlOf(0x20);
  ASSERT_NE(checkbox, nullptr);
  EXPECT_EQ(checkbox->QuestionOp[0], EFI_IFR_CHECKBOX_OP);
  ASSERT_NE(checkbox->Condition, nullptr);
  EXPECT_EQ(checkbox->Condition[0], EFI_IFR_SUPPRESS_IF_OP);
  EXPECT_EQ(checkbox->HiiHandle, (UINT64)(UINTN)drivers[0]->hii_handles()[0]);
  EXPECT_EQ(GetVariableInfo(checkbox->VariableIndex)->HiiHandle, checkbox->HiiHandle);
}

TEST_F(TemplateTest, RootPageLeadsToTopPagesAndPromotedTabs) {
  UseDerivedTemplate({BoardLikeList()});
  Publish({BoardLikeList()});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  PAGE_INFO *root = GetPageInfo(0);
  std::vector<std::pair<UINT16, UINT16>> entries;  // target page, prompt
  for (UINT32 c = 0; c < root->ControlCount; c++) {
    CONTROL_INFO *control = (CONTROL_INFO *)(gFormModel.ControlArea + root->ControlOffsets[c]);
    if (control->Kind != CONTROL_KIND_SUBMENU || !control->QuestionOp) continue;
    if (c && root->ControlOffsets[c] == 0) continue;
    entries.push_back({control->TargetPageIndex, IfrU16(control->QuestionOp, 2)});
  }
  UINT32 p10004 = 0, p10003 = 0;
  PageOfForm(10004, &p10004);
  PageOfForm(10003, &p10003);
  // The top page (form 10001) through the synthetic package, titled by its form set; the
  // pages of the promoted forms 10004 and 10003 titled by their own titles.
  std::vector<std::pair<UINT16, UINT16>> expected = {{1, kTitle}, {(UINT16)p10004, kPromptA}, {(UINT16)p10003, kPromptB}};
  std::sort(entries.begin(), entries.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(entries, expected);
}

TEST_F(TemplateTest, FormSetWhosePackageChangedIsParsedFromItsIfr) {
  UseDerivedTemplate({BoardLikeList()});
  Publish({BoardLikeList(true)});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  ASSERT_NE(ControlOf(0x23), nullptr) << "the new control comes from the IFR";
  EXPECT_EQ(GetPageCount(), 4u) << "the template's pages of that form set were dropped";
  EXPECT_EQ(DynamicPageCount(), 0u) << "a form set the template describes is not a dynamic page";
}

TEST_F(TemplateTest, TemplatePagesThatNoPackageListHoldsStayWithoutHandle) {
  UseDerivedTemplate({BoardLikeList()});
  ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
  ASSERT_EQ(GetPageCount(), 4u);
  for (UINT32 p = 1; p < 4; p++) EXPECT_EQ(GetPageInfo(p)->HiiHandle, 0u);
  CONTROL_INFO *c = nullptr;
  EXPECT_EQ(GetPageControl(1, 0, &c), EFI_NOT_FOUND);
  std::string text = fwtools::FormModelText();
  EXPECT_NE(text.find("page 2: form 10004"), std::string::npos) << text;
}

}  // namespace
}  // namespace forms_test
