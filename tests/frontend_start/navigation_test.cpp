// Page navigation over the engine's form model: pages found by form id in the main setup
// form set, one page back from a top-level form asking before leaving, a form page node
// opened with its tab focused, and a removed package list's pages passed over.
#include <cstring>

#include "forms/form_set_parser.h"
#include "frontend/pages/confirm_dialog.h"
#include "tests/frontend_start/start_fixture.h"

namespace start_test {
namespace {

using forms_test::kHelp;
using forms_test::kTitle;
using forms_test::Q;

constexpr EFI_GUID kOtherListGuid = {0x3A61F0D2, 0x18C4, 0x4A97, {0x8B, 0x25, 0x6E, 0x0D, 0x71, 0x94, 0x3C, 0x11}};
constexpr EFI_GUID kThirdListGuid = {0x3A61F0D2, 0x18C4, 0x4A97, {0x8B, 0x25, 0x6E, 0x0D, 0x71, 0x94, 0x3C, 0x12}};

// Form 1 leads to form 2, which holds one checkbox.
void TwoForms(IfrBuilder &b) {
  b.Ref(Q(0x20, 0, 0), 2);
  b.End();  // form 1
  b.Form(2, kTitle);
  b.CheckBox(Q(0x21, 1), 0);
}

class NavigationTest : public StartTest {
 protected:
  // The main setup form set twice (two package lists) and another form set, all with
  // forms 1 and 2.
  void PublishForms() {
    Publish({forms_test::FormSetList(TwoForms, gMainSetupFormSetGuid, 1, forms_test::kListGuid),
             forms_test::FormSetList(TwoForms, forms_test::kOtherFormSetGuid, 1, kOtherListGuid),
             forms_test::FormSetList(TwoForms, gMainSetupFormSetGuid, 1, kThirdListGuid)});
    ASSERT_EQ(ParseAllFormSets(), EFI_SUCCESS);
    ASSERT_EQ(LoadVariableCache(nullptr), EFI_SUCCESS);
  }

  // The pages of a form id in page-table order.
  std::vector<PAGE_INFO *> PagesOf(UINT16 formId) {
    std::vector<PAGE_INFO *> out;
    for (UINT32 p = 0; p < GetPageCount(); p++)
      if (GetPageInfo(p)->FormId == formId && GetPageInfo(p)->HiiHandle != 0) out.push_back(GetPageInfo(p));
    return out;
  }
};

TEST_F(NavigationTest, PagesAreFoundByFormIdInTheirFormSetSkippingPagesWithoutHandle) {
  PublishForms();
  std::vector<PAGE_INFO *> form2 = PagesOf(2);
  ASSERT_EQ(form2.size(), 3u);
  PAGE_INFO *mainFirst = nullptr, *other = nullptr, *mainSecond = nullptr;
  for (PAGE_INFO *p : form2) {
    bool isMain = memcmp(GetPageFormSetGuid(p), &gMainSetupFormSetGuid, sizeof(EFI_GUID)) == 0;
    if (!isMain) other = p;
    else if (!mainFirst) mainFirst = p;
    else mainSecond = p;
  }
  ASSERT_TRUE(mainFirst && other && mainSecond);

  FORM_PAGE_KEY otherKey{2, forms_test::kOtherFormSetGuid};
  FORM_PAGE_KEY wideKey{0x10002, gMainSetupFormSetGuid};
  PAGE_INFO *out = (PAGE_INFO *)1;
  EXPECT_EQ(FindPageByFormId(2, &out), mainFirst);
  EXPECT_EQ(out, mainFirst);
  EXPECT_EQ(FindPageByFormIdAndFormSet(&otherKey, &out), other);
  EXPECT_EQ(out, other);
  EXPECT_EQ(FindPageByFormId(7, &out), nullptr);
  EXPECT_EQ(out, nullptr);
  // A form id is 16 bits: a wider one names no page, not its low half.
  EXPECT_EQ(FindPageByFormIdAndFormSet(&wideKey, &out), nullptr);

  // A page without a handle is passed over: the next page of the form set answers.
  UINT64 kept = mainFirst->HiiHandle;
  mainFirst->HiiHandle = 0;
  EXPECT_EQ(FindPageByFormId(2, nullptr), mainSecond);
  mainSecond->HiiHandle = 0;
  EXPECT_EQ(FindPageByFormId(2, nullptr), nullptr) << "the other form set's page is never the main one's";
  mainFirst->HiiHandle = kept;
  mainSecond->HiiHandle = kept;
}

TEST_F(NavigationTest, GoingBackFromATopLevelFormAsksBeforeLeavingSetup) {
  PublishForms();
  MakeScreen();
  ASSERT_NE(BuildConfirmDialogPage(), nullptr);
  AdvancedPage();
  PAGE_INFO *top = PagesOf(1)[0];
  PAGE_INFO *child = PagesOf(2)[0];
  ASSERT_LE(top->ParentPageIndex, 1);
  ASSERT_EQ(child->ParentPageIndex, top->PageIndex);
  FormRow(child->PageIndex);
  FormRow(top->PageIndex);

  // No form row for the current page: nothing to go back from.
  gFormModel.CurrentPageIndex = PagesOf(1)[1]->PageIndex;
  EXPECT_EQ(GoBackOnePage(0), EFI_UNSUPPORTED);
  EXPECT_NE(gShownPageNode, gConfirmDialogNode);

  gFormModel.CurrentPageIndex = top->PageIndex;
  EXPECT_EQ(GoBackOnePage(0), EFI_SUCCESS);
  EXPECT_EQ(gShownPageNode, gConfirmDialogNode);
  EXPECT_EQ(GetConfirmDialogAction(), (UINT32)CONFIRM_ACTION_LEAVE_PAGES);

  DestroyNodeWidgets(gConfirmDialogNode);
  FreeConfirmDialogPage();
}

TEST_F(NavigationTest, PagesOfARemovedPackageListAreNotGoneBackFrom) {
  PublishForms();
  AdvancedPage();
  PAGE_INFO *top = PagesOf(1)[0];
  FormRow(top->PageIndex);
  gFormModel.CurrentPageIndex = top->PageIndex;
  UINT64 kept = top->HiiHandle;
  top->HiiHandle = PAGE_HANDLE_REMOVED;
  EXPECT_EQ(GoBackOnePage(0), EFI_UNSUPPORTED);
  top->HiiHandle = kept;
  // Without the advanced mode page there are no form page nodes at all.
  gAdvancedPageNode = nullptr;
  EXPECT_EQ(GoBackOnePage(0), EFI_UNSUPPORTED);
}

TEST_F(NavigationTest, OpeningAPageNodeMakesItTheBasePageWithTheTabOfItsForm) {
  PublishForms();
  MakeScreen();
  PAGE_INFO *child = PagesOf(2)[0];
  LAYOUT_NODE *page = Tree(NODE_TYPE_PAGE_CONTAINER, 500);
  LAYOUT_NODE *body = Child(page, NODE_TYPE_PAGE_CONTAINER, 501);
  LAYOUT_NODE *tabs = Child(body, NODE_TYPE_HORIZONTAL_LIST, NODE_KEY_PAGE_TAB_LIST);
  LAYOUT_NODE *tab[2];
  for (int i = 0; i < 2; i++) {
    tab[i] = Child(tabs, NODE_TYPE_PUSH_BUTTON, 510 + i);
    PAGE_LINK_DATA *link = (PAGE_LINK_DATA *)AllocateZeroedPoolBuffer(sizeof(PAGE_LINK_DATA));
    link->Name = i == 0 ? 1 : 2;
    tab[i]->Descriptor->Kind = NODE_KIND_OWNED;
    tab[i]->Descriptor->Data = link;
  }
  gFormModel.CurrentPageIndex = 0;
  OpenPageNode(page, child);
  EXPECT_EQ(gBasePageNode, page);
  EXPECT_EQ(gFormModel.CurrentPageIndex, child->PageIndex);
  EXPECT_EQ(gBaseFocus, tab[1]->Descriptor) << "the tab of form 2 takes the focus";
  EXPECT_EQ(gShownPageNode, page);

  // A form without a tab leaves the page's own descriptor as the focus.
  OpenPageNode(page, PagesOf(1)[0]);
  EXPECT_EQ(gBaseFocus, tab[0]->Descriptor);
  ((PAGE_LINK_DATA *)tab[0]->Descriptor->Data)->Name = 9;
  OpenPageNode(page, PagesOf(1)[0]);
  EXPECT_EQ(gBaseFocus, page->Descriptor);
}

TEST_F(NavigationTest, RowsOfRemovedPagesLeaveTheFormListAndTheFocus) {
  PublishForms();
  LAYOUT_NODE *page = AdvancedPage();
  PAGE_INFO *top = PagesOf(1)[0];
  PAGE_INFO *child = PagesOf(2)[0];
  LAYOUT_NODE *kept = FormRow(top->PageIndex);
  LAYOUT_NODE *list = nullptr;
  LAYOUT_NODE *removed = FormRow(child->PageIndex, &list);
  LAYOUT_NODE *group = Child(list, NODE_TYPE_LIST_CONTAINER, NODE_KEY_ROW_GROUP, NODE_KIND_OWNED, ITEM_KIND_CONTROL_ROW_GROUP);
  gCurrentFormRow = removed;
  gBaseFocus = group->Descriptor;

  UINT64 handle = 0;
  UINT16 formId = 0;
  ASSERT_TRUE(GetFormRowPage(removed, &handle, &formId));
  EXPECT_EQ(handle, child->HiiHandle);
  EXPECT_EQ(formId, child->FormId);
  EXPECT_FALSE(GetFormRowPage(formList, &handle, &formId)) << "the form list is no form row";

  AddRemovedFormRow(removed);
  AddRemovedFormRow(removed);
  EXPECT_EQ(GetRemovedFormRowCount(), 1u) << "a row is listed once";
  DisposeRemovedFormRows();
  EXPECT_EQ(GetRemovedFormRowCount(), 0u);
  EXPECT_EQ(Kids(formList), std::vector<LAYOUT_NODE *>{kept});
  EXPECT_EQ(gCurrentFormRow, nullptr);
  EXPECT_EQ(gBaseFocus, page->Descriptor) << "the focus does not stay on a freed row";
  DisposeRemovedFormRows();  // nothing listed: nothing happens
  EXPECT_EQ(Kids(formList).size(), 1u);
}

}  // namespace
}  // namespace start_test
