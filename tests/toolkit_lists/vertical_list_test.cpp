// The vertical list container: the focus moving with Up, Down, Home and End and the rows
// scrolled into view, page scrolling by the list's height, showing the focused row at once,
// the remembered row, the row spacing properties and re-ordering the rows.
#include "tests/toolkit_lists/lists_fixture.h"

namespace toolkit_test {
namespace {

class VerticalListTest : public ListsTest {
 protected:
  // A 200 x 300 list at (100, 50) with n rows of height h, the first one focused.
  void Build(int n, INT32 h) {
    list = MakeList(100, 50, 200, 300);
    rows = Rows(list, n, h);
    Flush();
    focus->SetFocus(rows[0]);
  }
  void Key(UINT32 action) {
    focus->HandleKey(action);
    Settle();
  }
  // A row's top relative to the viewport's top.
  INT32 Top(int i) { return rows[i]->GetScreenY() - list->Viewport()->GetScreenY(); }
  INT32 ContentY() { return list->Content->Y; }

  CVerticalListContainer *list = nullptr;
  std::vector<CWidget *> rows;
};

TEST_F(VerticalListTest, DownWalksTheRowsScrollingEachIntoViewAndStopsAtTheLast) {
  Build(10, 50);
  EXPECT_EQ(list->Widget->GetFocusProxy(), rows[0]);  // remembered when it took the focus
  EXPECT_EQ(gLastFocusedWidget, list->Widget);        // the containers above see the list
  for (int i = 1; i <= 5; i++) Key(ACTION_DOWN);
  EXPECT_EQ(Focused(), rows[5]);
  EXPECT_EQ(ContentY(), 0);  // row 5 ends at the viewport's bottom: nothing to scroll
  Key(ACTION_DOWN);
  EXPECT_EQ(Focused(), rows[6]);
  EXPECT_EQ(Top(6) + 50, 300);  // aligned to the bottom
  for (int i = 7; i <= 9; i++) Key(ACTION_DOWN);
  EXPECT_EQ(ContentY(), -200);
  // Down on the last row: End. The list stays at its bottom and the row keeps the focus.
  Key(ACTION_DOWN);
  EXPECT_EQ(Focused(), rows[9]);
  EXPECT_EQ(ContentY(), -200);
  EXPECT_EQ(list->Widget->GetFocusProxy(), rows[9]);
}

TEST_F(VerticalListTest, UpScrollsRowsAboveTheTopIntoViewAndActsAsHomeOnTheFirstRow) {
  Build(10, 50);
  focus->SetFocus(rows[9]);
  list->OnCommand(WIDGET_CMD_SHOW_FOCUSED);
  ASSERT_EQ(ContentY(), -200);
  for (int i = 8; i >= 4; i--) Key(ACTION_UP);
  EXPECT_EQ(Focused(), rows[4]);
  EXPECT_EQ(ContentY(), -200);  // rows 4 to 9 are all in view
  Key(ACTION_UP);
  EXPECT_EQ(Focused(), rows[3]);
  EXPECT_EQ(Top(3), 0);  // aligned to the top
  for (int i = 2; i >= 0; i--) Key(ACTION_UP);
  EXPECT_EQ(ContentY(), 0);
  // Up on the first row: Home, the list back at its top, the first row focused.
  list->Content->SetY(-30);
  Key(ACTION_UP);
  EXPECT_EQ(Focused(), rows[0]);
  EXPECT_EQ(ContentY(), 0);
  // End and Home directly.
  Key(ACTION_END);
  EXPECT_EQ(Focused(), rows[9]);
  EXPECT_EQ(ContentY(), -200);
  Key(ACTION_HOME);
  EXPECT_EQ(Focused(), rows[0]);
  EXPECT_EQ(ContentY(), 0);
}

TEST_F(VerticalListTest, PageKeysScrollByTheListHeightWithoutCuttingRowsAndNeverPastTheEnds) {
  Build(10, 70);  // 700 pixels of rows in a 300-pixel list
  struct Step {
    UINT32 action;
    INT32 content_y;
    int focused;
  };
  const Step steps[] = {
      // Row 4 (280-350) is cut by the bottom: the page ends above it.
      {ACTION_PAGE_DOWN, -280, 5},
      // The last page stops where the last row ends at the bottom.
      {ACTION_PAGE_DOWN, -400, 6},
      // At the end nothing moves and the focus stays.
      {ACTION_PAGE_DOWN, -400, 6},
      // Row 5 shows its last 20 pixels at the top: the page back keeps them.
      {ACTION_PAGE_UP, -120, 2},
      {ACTION_PAGE_UP, 0, 1},
      {ACTION_PAGE_UP, 0, 1},
  };
  for (const Step &s : steps) {
    SCOPED_TRACE(testing::Message() << s.action << " to " << s.content_y);
    EXPECT_TRUE(list->HandleKey(s.action));
    EXPECT_EQ(ContentY(), s.content_y);
    EXPECT_EQ(Focused(), rows[s.focused]);
  }
}

TEST_F(VerticalListTest, AListThatFitsIgnoresThePageKeysButConsumesThem) {
  Build(3, 70);
  for (UINT32 action : {ACTION_PAGE_DOWN, ACTION_PAGE_UP}) {
    EXPECT_TRUE(list->HandleKey(action));
    EXPECT_EQ(ContentY(), 0);
    EXPECT_EQ(Focused(), rows[0]);
  }
  EXPECT_FALSE(list->HandleKey(ACTION_SELECT));  // not a list key
}

TEST_F(VerticalListTest, ShowFocusedPlacesTheRowAtOnceAndLeavesAVisibleRowAlone) {
  Build(10, 70);
  struct Case {
    int row;
    INT32 start_y, end_y;
  };
  const Case cases[] = {
      {6, 0, 300 - 490},  // below: its bottom at the viewport's bottom
      {3, 0, 0},          // fully visible: nothing
      {1, -300, -70},     // above: its top at the viewport's top
      {5, -200, -200},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.row);
    list->Content->SetY(c.start_y);
    gLastFocusedWidget = rows[c.row];
    list->OnCommand(WIDGET_CMD_SHOW_FOCUSED);
    EXPECT_EQ(ContentY(), c.end_y);  // no animation needed
  }
  // A widget outside the list is not scrolled to.
  gLastFocusedWidget = screen;
  list->OnCommand(WIDGET_CMD_SHOW_FOCUSED);
  EXPECT_EQ(ContentY(), -200);
}

TEST_F(VerticalListTest, ActionTwentyFiveMakesTheLastRowRememberedWithoutTakingTheFocus) {
  Build(10, 50);
  EXPECT_TRUE(list->HandleKey(VERTICAL_LIST_ACTION_MARK_LAST));
  Settle();
  EXPECT_EQ(Focused(), rows[0]);
  EXPECT_EQ(list->Widget->GetFocusProxy(), rows[9]);
  EXPECT_EQ(ContentY(), -200);
  CWidgetBase *last = static_cast<CWidgetBase *>(rows[9]->EventHandler);
  EXPECT_EQ(last->Focused, 0);
}

TEST_F(VerticalListTest, TheStartOffsetAndGapPropertiesSpaceTheRowsAndTheScrollMargin) {
  gScaleX = 2.0f;
  gScaleY = 1.5f;
  Build(10, 50);
  list->ApplyProperties(Properties({{PROP_LIST_MARGIN, 5}, {PROP_LIST_GAP, 4}}));
  std::vector<INT32> ys;
  for (int i = 0; i < 3; i++) ys.push_back(rows[i]->Y);
  EXPECT_EQ(ys, (std::vector<INT32>{10, 68, 126}));  // both scaled by the horizontal factor
  // Down onto a row below the bottom: a margin of 4 x 1.5 above the viewport's bottom.
  focus->SetFocus(rows[4]);
  Key(ACTION_DOWN);
  EXPECT_EQ(Top(5) + 50, 300 - 6);
  // End: the margin scaled horizontally.
  Key(ACTION_END);
  EXPECT_EQ(Top(9) + 50, 300 - 8);
}

TEST_F(VerticalListTest, ARelayoutCommandReordersTheRowsOfTheListAroundIt) {
  CVerticalListContainer *outer = MakeList(100, 50, 200, 300);
  CWidget *a = MakeRow(outer->GetChildParent(), 40)->Widget;
  CVerticalListContainer *inner = new CVerticalListContainer(outer->GetChildParent());
  inner->Widget->SetWidth(200);
  inner->Widget->SetHeight(60);
  inner->SetWidget(nullptr);
  CWidget *c = MakeRow(outer->GetChildParent(), 20)->Widget;
  CListLayout *layout = outer->ListLayout;
  ASSERT_EQ(layout->ItemCount, 3);
  std::swap(layout->Items[0], layout->Items[2]);  // c, inner, a
  inner->OnCommand(CMD_RELAYOUT);
  EXPECT_EQ(outer->Content->FirstChild, c);
  EXPECT_EQ(outer->Content->LastChild, a);
  EXPECT_EQ(c->Y, 0);
  EXPECT_EQ(inner->Widget->Y, 20);
  EXPECT_EQ(a->Y, 80);
  // A removed row leaves the list's array, and the next relayout reads only live rows.
  outer->Content->RemoveChild(inner->Widget);
  EXPECT_EQ(layout->ItemCount, 2);
  std::swap(layout->Items[0], layout->Items[1]);
  CWidgetBase *row = static_cast<CWidgetBase *>(a->EventHandler);
  row->OnCommand(CMD_RELAYOUT);  // a row passes it on: nothing re-ordered
  outer->OnCommand(CMD_RELAYOUT);
  EXPECT_TRUE(ReorderChildrenFromLayout(outer->Content));
  EXPECT_EQ(outer->Content->FirstChild, a);
  EXPECT_EQ(a->Y, 0);
  EXPECT_EQ(c->Y, 40);
}

}  // namespace
}  // namespace toolkit_test
