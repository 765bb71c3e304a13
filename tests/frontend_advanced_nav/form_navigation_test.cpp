// Moving through the board's forms in the advanced mode: a form is rendered the first time
// it is opened and only shown afterwards, a tab opens its page and later the page last
// opened under it, the back button returns to the parent with the focus back on the
// control that had it, and from the favourites tab one level down back leads to the
// favourites page.
#include <utility>
#include <vector>

#include "forms/question_conditions.h"
#include "frontend/model/node_binding.h"
#include "frontend/page_navigation.h"
#include "frontend/pages/advanced_navigation.h"
#include "frontend/pages/advanced_page.h"
#include "tests/frontend_advanced_nav/nav_fixture.h"

namespace nav_test {
namespace {

// Runs the navigation calls on the real page tree with live widgets and reads the outcome from
// shared globals: the current and previous form row, the current form id, the focus and the
// favourites state. Tests name a form by its id, and the static helpers turn that into a page
// index, a tab or a row, because the navigation calls take indexes and descriptors. A row exists
// only once its form has been rendered, so a test enters a form before looking into its controls.
class FormNavigationTest : public NavTest {
 protected:
  void SetUp() override {
    NavTest::SetUp();
    ASSERT_NE(BuildAdvancedModePage(), nullptr);
    ASSERT_NE(gAdvancedPageNode, nullptr);
    CreateNodeWidgets(gAdvancedPageNode);
    // The widgets must exist before a step can be applied to them, and the init step comes before
    // the content step.
    ApplyNodeWidgetStep(gAdvancedPageNode, NODE_STEP_INIT);
    ApplyNodeWidgetStep(gAdvancedPageNode, NODE_STEP_CONTENT);
    // Set by hand, as no page change runs here; the FAQ test relies on it to show that the popup
    // leaves the shown page alone.
    gShownPageNode = gAdvancedPageNode;
  }
  // Also runs when SetUp stopped early, hence the null check. The widgets go first because they
  // are reached through the nodes that the next call frees.
  void TearDown() override {
    if (gAdvancedPageNode != nullptr) DestroyNodeWidgets(gAdvancedPageNode);
    FreeAdvancedModePage();
    NavTest::TearDown();
  }

  // Returns the rendered rows, hidden ones included, so its size tells whether a call rendered
  // something new. Without a form list the result is empty.
  static std::vector<LAYOUT_NODE *> FormRows() {
    std::vector<LAYOUT_NODE *> out;
    LAYOUT_NODE *list = GetAdvancedFormList();
    for (LAYOUT_NODE *c = list ? list->FirstChild : nullptr; c; c = c->Next) out.push_back(c);
    return out;
  }
  // An unknown form id is reported as a failure and gives 0, so the caller carries on without
  // reading a null page.
  static UINT32 IndexOfForm(UINT16 form_id) {
    PAGE_INFO *page = FindPageByFormId(form_id, nullptr);
    EXPECT_NE(page, nullptr) << form_id;
    return page ? page->PageIndex : 0;
  }
  // The first page below the page of the form id (a submenu's target).
  static UINT32 ChildPageOf(UINT16 form_id) {
    UINT32 parent = IndexOfForm(form_id);
    for (UINT32 p = 1; p < GetPageCount(); p++) {
      PAGE_INFO *page = GetPageInfo(p);
      // A slot of the table counts as a page only if it has a HII handle and carries its own
      // index.
      if (page && page->HiiHandle != 0 && page->ParentPageIndex == parent && page->PageIndex == p) return p;
    }
    ADD_FAILURE() << "no page below form " << form_id;
    return 0;
  }
  // Matches on Name, which keeps the form id of the tab. PageToOpen would not do, as it changes
  // when a page below the tab is opened.
  static LAYOUT_NODE *TabOf(UINT16 form_id) {
    LAYOUT_NODE *strip = GetAdvancedTabStrip();
    for (LAYOUT_NODE *t = strip ? strip->FirstChild : nullptr; t; t = t->Next) {
      PAGE_LINK_DATA *link = NodeHasDescriptor(t) ? (PAGE_LINK_DATA *)t->Descriptor->Data : nullptr;
      if (link && link->Name == form_id) return t;
    }
    ADD_FAILURE() << "no tab for form " << form_id;
    return nullptr;
  }
  // Gives the live record, not a copy: a test that writes to it changes what the tab opens. The
  // node must have a descriptor.
  static PAGE_LINK_DATA *LinkOf(LAYOUT_NODE *n) { return (PAGE_LINK_DATA *)n->Descriptor->Data; }
  // A row without a widget counts as not visible, so a false result alone does not prove that the
  // row was hidden.
  static bool Visible(LAYOUT_NODE *row) { return NodeVisual(row) && NodeVisual(row)->GetVisible(); }
  // The search starts at the row, so a back button of another form is not found. The result is
  // null for a form without a back header.
  static LAYOUT_NODE *BackButtonOf(LAYOUT_NODE *row) { return FindNodeById(row, ADVANCED_NODE_KEY_BACK_BUTTON); }
  // The control-row groups of a row's control list that take the focus.
  static std::vector<LAYOUT_NODE *> FocusableGroups(LAYOUT_NODE *row) {
    std::vector<LAYOUT_NODE *> out;
    LAYOUT_NODE *controls = FindActiveSubpageNode(row);
    for (LAYOUT_NODE *g = controls ? controls->FirstChild : nullptr; g; g = g->Next) {
      CWidget *v = NodeVisual(g);
      // A group qualifies only if some widget inside it can take the focus, which leaves out rows
      // of plain text.
      if (NodeHasDescriptor(g) && g->Descriptor->ItemKind == ITEM_KIND_CONTROL_ROW_GROUP && v &&
          v->FindNextFocusable(v->GetFirstChild()))
        out.push_back(g);
    }
    return out;
  }
  // A focusable group after the first that is the first of the row's groups with its
  // control's two keys (so that looking it up by them finds this group), or null.
  static LAYOUT_NODE *UniquelyKeyedGroup(LAYOUT_NODE *row) {
    std::vector<LAYOUT_NODE *> groups = FocusableGroups(row);
    LAYOUT_NODE *controls = FindActiveSubpageNode(row);
    // Runs from the last group down to index 1: with three groups it tries 2, then 1. With none or
    // one the test fails at once and the body is not entered.
    for (size_t i = groups.size(); i-- > 1;) {
      const CONTROL_INFO *c = (const CONTROL_INFO *)groups[i]->Descriptor->Data;
      bool earlier = false;
      // Walks all control groups of the list, not just the focusable ones, because a lookup by
      // keys could stop at an earlier group that can't take the focus.
      for (LAYOUT_NODE *g = controls->FirstChild; g && g != groups[i]; g = g->Next) {
        if (!NodeHasDescriptor(g) || g->Descriptor->ItemKind != ITEM_KIND_CONTROL_ROW_GROUP) continue;
        const CONTROL_INFO *o = (const CONTROL_INFO *)g->Descriptor->Data;
        earlier = earlier || (o && GetControlOrdinal(o) == GetControlOrdinal(c) &&
                              GetControlInstanceKey(o) == GetControlInstanceKey(c));
      }
      if (!earlier) return groups[i];
    }
    return nullptr;
  }
  // The widget that is expected to have the focus when the focus is put on this node's control;
  // null if the node has no widget or nothing in it is focusable.
  static CWidget *FirstFocusableOf(LAYOUT_NODE *n) {
    CWidget *v = NodeVisual(n);
    return v ? v->FindNextFocusable(v->GetFirstChild()) : nullptr;
  }
};

TEST_F(FormNavigationTest, AFormIsRenderedOnItsFirstOpeningOnly) {
  UINT32 sub = ChildPageOf(10009);
  // The test needs a form without a row; with one already there, the count below could not grow.
  ASSERT_EQ(FindFormRowByIndex(sub), nullptr) << "not among the pre-rendered forms";
  size_t before = FormRows().size();

  EnterAdvancedForm(sub);
  LAYOUT_NODE *row = FindFormRowByIndex(sub);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(FormRows().size(), before + 1);
  EXPECT_EQ(gCurrentFormRow, row);
  EXPECT_TRUE(Visible(row));
  EXPECT_EQ(gCurrentFormId, GetPageInfo(sub)->FormId);
  EXPECT_EQ(gFormModel.CurrentPageIndex, sub);

  LAYOUT_NODE *main_row = FindFormRowByIndex(IndexOfForm(10004));
  EnterAdvancedForm(IndexOfForm(10004));
  EXPECT_EQ(gCurrentFormRow, main_row);
  EXPECT_EQ(gPreviousFormRow, row);
  EXPECT_FALSE(Visible(row)) << "the form left is hidden";

  EnterAdvancedForm(sub);
  // The third entry finds the row made by the first, so the count stays at before + 1 and the
  // pointer is the same.
  EXPECT_EQ(FormRows().size(), before + 1) << "opened again, not rendered again";
  EXPECT_EQ(FindFormRowByIndex(sub), row);
  EXPECT_EQ(gCurrentFormRow, row);
  EXPECT_TRUE(Visible(row));

  HideAllFormRows();
  size_t with_widgets = 0;
  for (LAYOUT_NODE *r : FormRows()) {
    // Rows without widgets are skipped because Visible is false for them anyway. The count at the
    // end makes sure that the loop checked at least the two forms opened above.
    if (!NodeVisual(r)) continue;
    with_widgets++;
    EXPECT_FALSE(Visible(r)) << "form " << GetFormRowFormId(r);
  }
  EXPECT_GE(with_widgets, 2u);
}

TEST_F(FormNavigationTest, AnUnknownPageLeavesTheCurrentFormInPlace) {
  EnterAdvancedForm(IndexOfForm(10004));
  LAYOUT_NODE *current = gCurrentFormRow;
  size_t before = FormRows().size();
  // The first index past the table, one further out, and the largest UINT32, where adding 1 would
  // wrap to 0.
  for (UINT32 bad : {GetPageCount(), GetPageCount() + 7, 0xFFFFFFFFu}) {
    EnterAdvancedForm(bad);
    EXPECT_EQ(gCurrentFormRow, current) << bad;
    EXPECT_TRUE(Visible(current)) << bad;
  }
  EXPECT_EQ(FormRows().size(), before);
}

TEST_F(FormNavigationTest, ATabOpensItsPageAndLaterThePageLastOpenedUnderIt) {
  LAYOUT_NODE *oc = TabOf(10009);
  LAYOUT_NODE *main_tab = TabOf(10004);
  ASSERT_TRUE(oc && main_tab);
  UINT32 oc_index = IndexOfForm(10009);
  // Until something below it has been opened, a tab leads to its own page.
  EXPECT_EQ(LinkOf(oc)->PageToOpen, oc_index);

  EXPECT_EQ(OnAdvancedTabSelected(oc->Descriptor, nullptr), 0u);
  EXPECT_EQ(gCurrentFormRow, FindFormRowByIndex(oc_index));
  EXPECT_TRUE(Visible(gCurrentFormRow));
  EXPECT_EQ(gCurrentFormId, 10009);
  EXPECT_EQ(gAdvancedRememberedFocus, oc->Descriptor);
  EXPECT_EQ(gFormModel.CurrentPageIndex, oc_index);

  UINT32 sub = ChildPageOf(10009);
  EnterAdvancedForm(sub);
  // Entering the page is what changes the link; no tab was selected in between. The second
  // selection of this tab below therefore opens the subpage and not page 10009.
  EXPECT_EQ(LinkOf(oc)->PageToOpen, sub) << "the tab remembers the page opened under it";
  EXPECT_EQ(LinkOf(main_tab)->PageToOpen, IndexOfForm(10004)) << "other tabs keep theirs";

  OnAdvancedTabSelected(main_tab->Descriptor, nullptr);
  EXPECT_EQ(gCurrentFormId, 10004);
  EXPECT_FALSE(Visible(FindFormRowByIndex(sub)));
  OnAdvancedTabSelected(oc->Descriptor, nullptr);
  EXPECT_EQ(gCurrentFormRow, FindFormRowByIndex(sub));
  EXPECT_TRUE(Visible(gCurrentFormRow));
}

TEST_F(FormNavigationTest, ATabWhosePageIsNotInThePageTableDoesNothing) {
  LAYOUT_NODE *oc = TabOf(10009);
  ASSERT_NE(oc, nullptr);
  EnterAdvancedForm(IndexOfForm(10004));
  LAYOUT_NODE *current = gCurrentFormRow;
  NODE_DESCRIPTOR *focus = gBaseFocus;
  LinkOf(oc)->PageToOpen = GetPageCount() + 3;
  // Serves as a marker: choosing a tab that works clears this flag, so finding it still 1 shows
  // that the handler gave up before changing any state.
  gFavoritesNavigation = 1;
  EXPECT_EQ(OnAdvancedTabSelected(oc->Descriptor, nullptr), 0u);
  EXPECT_EQ(gCurrentFormRow, current);
  EXPECT_TRUE(Visible(current)) << "the shown form is not hidden";
  EXPECT_EQ(gFavoritesNavigation, 1);
  EXPECT_EQ(gBaseFocus, focus);
  EXPECT_NE(gAdvancedRememberedFocus, oc->Descriptor);
}

// The pages whose items the page-item rebuild expands again (they hold a special list),
// each with a page below it.
std::vector<std::pair<UINT32, UINT32>> RebuiltParentsWithChild() {
  std::vector<std::pair<UINT32, UINT32>> out;
  for (UINT32 p = 1; p < GetPageCount(); p++) {
    PAGE_INFO *page = GetPageInfo(p);
    if (!page || page->HiiHandle == 0 || page->PageIndex != p) continue;
    bool special = false;
    for (UINT32 c = 0; c < page->ControlCount && !special; c++) {
      CONTROL_INFO *control = (CONTROL_INFO *)(gFormModel.ControlArea + page->ControlOffsets[c]);
      const UINT8 *record = nullptr;
      // A compare value of 0xFFFF marks the special list. The opcode is tested first, so controls
      // without a question never reach the lookup, and the loop ends at the first hit.
      special = control->QuestionOp && GetConditionCompareValue(control, &record) == 0xFFFF;
    }
    for (UINT32 q = 1; special && q < GetPageCount(); q++) {
      PAGE_INFO *below = GetPageInfo(q);
      if (below && below->HiiHandle != 0 && below->ParentPageIndex == p && below->PageIndex == q) {
        out.push_back({p, q});
        break;
      }
    }
  }
  return out;
}

TEST_F(FormNavigationTest, BackToAFormWhoseItemsWereRebuiltFocusesTheRememberedControl) {
  // A rebuilt form with a control, not its first, that its two keys find again.
  UINT32 parent_index = 0, sub = 0;
  LAYOUT_NODE *parent = nullptr, *remembered = nullptr;
  for (auto [p, q] : RebuiltParentsWithChild()) {
    // The form has to be entered before its groups can be examined, since they exist only in a
    // rendered row.
    EnterAdvancedForm(p);
    if ((remembered = UniquelyKeyedGroup(gCurrentFormRow)) != nullptr) {
      parent_index = p;
      sub = q;
      parent = gCurrentFormRow;
      break;
    }
  }
  // Whether such a form exists depends on the board's data, so its absence skips the test instead
  // of failing it.
  if (remembered == nullptr) GTEST_SKIP() << "no rebuilt form of the board has a control its keys find again";
  ASSERT_EQ(parent, FindFormRowByIndex(parent_index));
  const CONTROL_INFO *control = (const CONTROL_INFO *)remembered->Descriptor->Data;
  // The two keys are stored and not the node, because going back replaces the parent's rows. For
  // the same reason remembered must not be used after the back button below.
  SetFormRowRememberedControl(parent, GetControlOrdinal(control), GetControlInstanceKey(control));

  EnterAdvancedForm(sub);
  LAYOUT_NODE *child = gCurrentFormRow;
  LAYOUT_NODE *back = BackButtonOf(child);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(OnFormBackButton(back->Descriptor, nullptr), 0u);
  EXPECT_EQ(gCurrentFormRow, parent);
  // The rebuild made the rows again: look the remembered control up in the new rows.
  CWidget *expected = FindRememberedControlWidget(parent);
  ASSERT_NE(expected, nullptr);
  EXPECT_EQ(Focused(), expected);
  // The remembered group is not the first focusable one, so this tells a restored focus from a
  // plain fallback to the first control.
  EXPECT_NE(Focused(), FirstFocusableOf(FocusableGroups(parent).front()));
  EXPECT_EQ(gRestoreFocusFlag, 0) << "cleared once the control was focused";
  ASSERT_NE(gWidgetBroughtIntoView, nullptr);
  EXPECT_NE(gWidgetBroughtIntoView->GetEventHandler(), nullptr) << "the scrolling ancestor";
}

// The counterpart to the test above: a control is remembered here too, but the parent's rows are
// not made again, and the focus goes to the first control instead.
TEST_F(FormNavigationTest, BackReturnsToTheParentOnItsFirstControlWhenNothingWasRebuilt) {
  UINT32 oc_index = IndexOfForm(10009);
  EnterAdvancedForm(oc_index);
  LAYOUT_NODE *parent = gCurrentFormRow;
  std::vector<LAYOUT_NODE *> groups = FocusableGroups(parent);
  LAYOUT_NODE *remembered = UniquelyKeyedGroup(parent);
  ASSERT_NE(remembered, nullptr);
  const CONTROL_INFO *control = (const CONTROL_INFO *)remembered->Descriptor->Data;
  SetFormRowRememberedControl(parent, GetControlOrdinal(control), GetControlInstanceKey(control));
  // Shows that the lookup would succeed, so the focus on the first control at the end can't be
  // explained by a control that was not found.
  EXPECT_EQ(FindRememberedControlWidget(parent), FirstFocusableOf(remembered));

  UINT32 sub = ChildPageOf(10009);
  EnterAdvancedForm(sub);
  LAYOUT_NODE *child = gCurrentFormRow;
  LAYOUT_NODE *back = BackButtonOf(child);
  ASSERT_NE(back, nullptr) << "a page below a tab's page has a back header";

  EXPECT_EQ(OnFormBackButton(back->Descriptor, nullptr), 0u);
  EXPECT_EQ(gCurrentFormRow, parent);
  EXPECT_EQ(gPreviousFormRow, child);
  EXPECT_EQ(gCurrentFormId, 10009);
  EXPECT_TRUE(Visible(parent));
  EXPECT_FALSE(Visible(child));
  // The groups were collected before leaving the form and are still valid, as the parent keeps its
  // rows.
  EXPECT_EQ(Focused(), FirstFocusableOf(groups[0]));
}

// One key at a time is moved by 1000 while the other stays right, so a lookup that compared just
// one of them would still find the group and fail the test.
TEST_F(FormNavigationTest, TheRememberedControlIsFoundOnlyByBothKeys) {
  EnterAdvancedForm(IndexOfForm(10009));
  LAYOUT_NODE *row = gCurrentFormRow;
  LAYOUT_NODE *group = UniquelyKeyedGroup(row);
  ASSERT_NE(group, nullptr);
  const CONTROL_INFO *control = (const CONTROL_INFO *)group->Descriptor->Data;
  UINT64 ordinal = GetControlOrdinal(control), instance = GetControlInstanceKey(control);
  SetFormRowRememberedControl(row, ordinal, instance);
  EXPECT_EQ(FindRememberedControlWidget(row), FirstFocusableOf(group));
  SetFormRowRememberedControl(row, ordinal, instance + 1000);
  EXPECT_EQ(FindRememberedControlWidget(row), nullptr);
  SetFormRowRememberedControl(row, ordinal + 1000, instance);
  EXPECT_EQ(FindRememberedControlWidget(row), nullptr);
  EXPECT_EQ(FindRememberedControlWidget(nullptr), nullptr);
  EXPECT_EQ(FindRememberedControlWidget(GetAdvancedFormList()), nullptr) << "not a form row";
}

TEST_F(FormNavigationTest, BackFromOneLevelBelowTheFavouritesLeadsToTheFavouritesPage) {
  UINT32 favorites = IndexOfForm(10003);
  UINT32 oc_index = IndexOfForm(10009);
  EnterAdvancedForm(favorites);
  // The favourites state is set by hand: navigation on, depth 0 on the favourites page itself.
  // Entering a form then raises the depth to 1, and back lowers it again.
  gFavoritesNavigation = 1;
  gFavoritesDepth = 0;
  UINT32 sub = ChildPageOf(10009);
  EnterAdvancedForm(sub);
  EXPECT_EQ(gFavoritesDepth, 1);
  LAYOUT_NODE *favorites_tab = TabOf(10003);
  ASSERT_NE(favorites_tab, nullptr);
  EXPECT_EQ(LinkOf(favorites_tab)->PageToOpen, sub) << "kept on the favourites tab";
  // While the favourites navigation is on, the opened page is recorded on the favourites tab, so
  // tab 10009 still leads to its own page.
  EXPECT_EQ(LinkOf(TabOf(10009))->PageToOpen, oc_index) << "not on the form's own tab";

  LAYOUT_NODE *back = BackButtonOf(gCurrentFormRow);
  ASSERT_NE(back, nullptr);
  OnFormBackButton(back->Descriptor, nullptr);
  EXPECT_EQ(gCurrentFormId, 10003) << "not the form's parent";
  EXPECT_EQ(gCurrentFormRow, FindFormRowByIndex(favorites));
  EXPECT_EQ(gFavoritesDepth, 0);
  EXPECT_EQ(gFavoritesGoingBack, 0);

  // Two levels down, back goes to the parent form.
  gFavoritesDepth = 1;
  // The depth was put at 1 beforehand, so this entry makes it 2. Back from there goes to the
  // form's real parent, 10009, and leaves the depth at 1.
  EnterAdvancedForm(sub);
  EXPECT_EQ(gFavoritesDepth, 2);
  // The button found earlier can be used again because entering the form a second time shows the
  // same row.
  OnFormBackButton(back->Descriptor, nullptr);
  EXPECT_EQ(gCurrentFormId, 10009);
  EXPECT_EQ(gFavoritesDepth, 1);

  // Choosing a tab leaves the favourites navigation.
  OnAdvancedTabSelected(TabOf(10004)->Descriptor, nullptr);
  EXPECT_EQ(gFavoritesNavigation, 0);
}

TEST_F(FormNavigationTest, FocusAdvancedTabFocusesTheTabOfTheForm) {
  LAYOUT_NODE *oc = TabOf(10009);
  ASSERT_NE(oc, nullptr);
  FocusAdvancedTab(10009);
  // The focus is on the tab's own widget, not on something inside it.
  EXPECT_EQ(Focused(), NodeVisual(oc));
  EXPECT_EQ(gTabFocusFlag, 0);
  CWidget *before = Focused();
  FocusAdvancedTab(65000);
  EXPECT_EQ(Focused(), before) << "no tab of that form: nothing changes";
}

TEST_F(FormNavigationTest, TheFaqButtonShowsItsPopupOverTheAdvancedPage) {
  LAYOUT_NODE *popup = gAdvancedFaqPopupNode;
  ASSERT_NE(popup, nullptr);
  LAYOUT_NODE *button = FindNodeById(gAdvancedPageNode, 30773);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(OnAdvancedFaqShortcut(button->Descriptor, nullptr), 0u);
  CWidget *visual = NodeVisual(popup);
  ASSERT_NE(visual, nullptr) << "made on first use";
  EXPECT_EQ(gShownPageNode, gAdvancedPageNode) << "the advanced page stays the page shown";
  // The last child of a widget lies in front of its siblings and the first one behind them, so the
  // checks below read the popup's place from its position among the children.
  EXPECT_EQ(visual->GetParent()->GetLastChild(), visual) << "the popup lies in front";
  // The event is passed as a pointer to one of these values; the null in the first call stands for
  // the button being activated.
  INT32 left = SHORTCUT_POINTER_LEFT, entered = SHORTCUT_POINTER_ENTERED;
  OnAdvancedFaqShortcut(button->Descriptor, &left);
  EXPECT_EQ(visual->GetParent()->GetFirstChild(), visual) << "sent back when the pointer leaves";
  OnAdvancedFaqShortcut(button->Descriptor, &entered);
  EXPECT_EQ(visual->GetParent()->GetLastChild(), visual);
  EXPECT_EQ(NodeVisual(popup), visual) << "made once";
  // The popup is a tree of its own, so the TearDown, which starts at the advanced page node, would
  // not reach its widgets.
  DestroyNodeWidgets(popup);
}

TEST_F(FormNavigationTest, SwitchingFormsDoesNotSlide) {
  EnterAdvancedForm(IndexOfForm(10004));
  OnAdvancedTabSelected(TabOf(10009)->Descriptor, nullptr);
  CWidget *shown = NodeVisual(gCurrentFormRow);
  CWidget *left = NodeVisual(gPreviousFormRow);
  ASSERT_TRUE(shown && left);
  // Checked right after the switch, with no animation step run in between: the new form is already
  // opaque and the old one already hidden.
  EXPECT_EQ(shown->GetAlpha(), 255);
  EXPECT_FALSE(left->GetVisible());
  StartFormPageSlide();  // callable: the slide runs when asked for
  // Stopping at once, in mid-slide, must leave the same end state as a finished slide. The leaving
  // row gets its full alpha back so that it isn't transparent when it is shown again.
  StopFormPageAnimations();
  EXPECT_TRUE(shown->GetVisible());
  EXPECT_FALSE(left->GetVisible()) << "a leaving page ends hidden";
  EXPECT_EQ(left->GetAlpha(), 255) << "with full alpha";
}

}  // namespace
}  // namespace nav_test
