// The list container: how each navigation mode moves the focus or leaves the keys to the
// page, the wrap-around search and where it stops, the focus look and its reports, the
// scaled margins and the re-ordering of its parent.
#include <algorithm>
#include <string>
#include <vector>

#include "tests/toolkit_dates/dates_fixture.h"
#include "toolkit/widgets/list_container.h"
#include "toolkit/widgets/push_button.h"

namespace toolkit_test {
namespace {

// Drives list containers that hold push buttons and checks which widget has the focus, what the
// surrounding page hears and how the focus indicator looks and sits. MakeList builds a container
// with a navigation mode and two indicator colours, and Buttons fills it with focusable children.
// Keys enter through the focus manager or commands go straight to OnCommand; what the container
// does not use itself travels up to the page, whose commands land in the shared log. Tests clear
// that log just before the step they judge when earlier entries could mislead.
UINT32 gListBinding = 11;

class ListContainerTest : public DatesTest {
 protected:
  // The base SetUp must run first, since it creates the screen that the page hangs on.
  void SetUp() override {
    DatesTest::SetUp();
    page = CreateWidget(screen);
    page->SetWidth(1024);
    page->SetHeight(700);
    Attach(page, "page");
  }

  // Without a parent the list goes on the page; the re-ordering test passes another list's child
  // parent to nest them. The two colours differ so that a test can tell the focus look from the
  // pointer-over look.
  CListContainer *MakeList(INT32 mode, CWidget *parent = nullptr) {
    CListContainer *list = new CListContainer(parent != nullptr ? parent : page);
    EXPECT_NE(list->Widget, nullptr);
    list->SetWidget(nullptr);
    list->Widget->SetWidth(300);
    list->Widget->SetHeight(100);
    list->SetBinding(&gListBinding);
    list->SetActivateCallback(RecordReport);
    list->ApplyProperties(Properties({{PROP_LIST_NAV_MODE, (UINT32)mode},
                                      {PROP_FOCUSED_BACKGROUND_COLOR, 0xFF112233},
                                      {PROP_HOVER_BACKGROUND_COLOR, 0xFF445566}}));
    return list;
  }

  // n registered buttons of 40 x 20 in the list.
  std::vector<CPushButton *> Buttons(CListContainer *list, int n) {
    // The buttons go under GetChildParent() and not under the container's own widget, so the flow
    // layout places them. Three of them take 120 of the 300 that MakeList sets and stay in one
    // row.
    std::vector<CPushButton *> out;
    for (int i = 0; i < n; i++) {
      CPushButton *b = new CPushButton(list->GetChildParent());
      b->SetWidget(nullptr);
      b->Widget->SetWidth(40);
      b->Widget->SetHeight(20);
      b->SetState(WIDGET_STATE_NORMAL);
      b->RefreshFocusRegistration();
      out.push_back(b);
    }
    return out;
  }

  // Looks for the exact text of a command anywhere in the log, however old the entry is, so clear
  // the log first when only the next step counts.
  BOOLEAN PageHeard(UINT32 code) {
    return std::find(log.begin(), log.end(), "page:Command" + std::to_string(code)) != log.end();
  }

  CWidget *page = nullptr;
};

TEST_F(ListContainerTest, NavigationModesMoveTheFocusOrLeaveKeysToThePage) {
  struct Case {
    const char *name;
    INT32 mode;
    int start;
    UINT32 key;
    int focused;       // index of the focused button afterwards
    UINT32 to_page;    // command the page must hear, 0 for none
  } cases[] = {
      {"mode 0 right goes to the page", 0, 0, ACTION_RIGHT, 0, WIDGET_CMD_RIGHT},
      {"mode 0 left goes to the page", 0, 1, ACTION_LEFT, 1, WIDGET_CMD_LEFT},
      {"mode 0 tab goes to the page", 0, 0, ACTION_NEXT_ITEM, 0, WIDGET_CMD_TAB},
      {"mode 1 right moves on", 1, 1, ACTION_RIGHT, 2, 0},
      {"mode 1 right wraps from the last", 1, 2, ACTION_RIGHT, 0, 0},
      {"mode 1 left wraps from the first", 1, 0, ACTION_LEFT, 2, 0},
      {"mode 1 tab from the last focuses the first", 1, 2, ACTION_NEXT_ITEM, 0, 0},
      {"mode 2 right moves on", 2, 0, ACTION_RIGHT, 1, 0},
      {"mode 2 left wraps", 2, 0, ACTION_LEFT, 2, 0},
      {"mode 2 tab goes to the page", 2, 0, ACTION_NEXT_ITEM, 0, WIDGET_CMD_TAB},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CListContainer *list = MakeList(c.mode);
    std::vector<CPushButton *> buttons = Buttons(list, 3);
    GetEventLoop()->SetFocusWidget(buttons[c.start]->Widget);
    // Moving the focus sends commands of its own to the page; they are dropped so that only the
    // key's effect is judged.
    log.clear();
    Key(c.key);
    EXPECT_EQ(Focused(), buttons[c.focused]->Widget);
    // All three codes are checked, so a forwarded key must arrive as its own command and no other,
    // and a key used by the list (to_page 0) must not reach the page at all.
    for (UINT32 code : {WIDGET_CMD_LEFT, WIDGET_CMD_RIGHT, WIDGET_CMD_TAB}) {
      EXPECT_EQ(PageHeard(code), code == c.to_page) << code;
    }
    list->Widget->DeletingDestructor(1);
  }
}

// Going left from button 0 wraps to 2, which is not focusable, and ends on 1. With 1 and 2 both
// unavailable the search comes round to 0 and must stop there instead of circling on.
TEST_F(ListContainerTest, SearchSkipsChildrenThatCannotTakeTheFocusAndStops) {
  struct Case {
    const char *name;
    std::vector<int> unavailable;  // 'h' hidden or 'n' not focusable, by index
    std::vector<char> how;
    int start;  // -1: nothing focused
    UINT32 command;
    int focused;  // -1: nothing focused afterwards
  } cases[] = {
      {"a hidden child is stepped over", {1}, {'h'}, 0, WIDGET_CMD_RIGHT, 2},
      {"an unfocusable child is stepped over backwards", {2}, {'n'}, 0, WIDGET_CMD_LEFT, 1},
      {"no other child can take it: the focus stays", {1, 2}, {'h', 'n'}, 0, WIDGET_CMD_RIGHT, 0},
      {"no child at all can take it", {0, 1, 2}, {'h', 'h', 'n'}, -1, WIDGET_CMD_LEFT, -1},
      {"without a remembered child the search starts at the first", {0}, {'n'}, -1, WIDGET_CMD_RIGHT, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CListContainer *list = MakeList(LIST_NAV_MODE_ARROWS);
    std::vector<CPushButton *> buttons = Buttons(list, 3);
    // The focus is set while every button is still available; the ones under test are hidden or
    // barred afterwards.
    if (c.start >= 0) GetEventLoop()->SetFocusWidget(buttons[c.start]->Widget);
    for (size_t i = 0; i < c.unavailable.size(); i++) {
      CWidget *w = buttons[c.unavailable[i]]->Widget;
      if (c.how[i] == 'h') w->SetVisible(0);
      else w->SetFocusable(0);
    }
    log.clear();
    // The command is given directly because a key needs a focused widget to start from, and some
    // cases have none.
    list->OnCommand(c.command);
    EXPECT_EQ(Focused(), c.focused >= 0 ? buttons[c.focused]->Widget : nullptr);
    // The list uses up the command even when the focus could not move.
    EXPECT_FALSE(PageHeard(c.command));
    // Destroying the list also takes its focused button away; the cases that start with nothing
    // focused depend on that.
    list->Widget->DeletingDestructor(1);
  }
}

TEST_F(ListContainerTest, FocusLookAndReportsFollowTheChildren) {
  CListContainer *list = MakeList(LIST_NAV_MODE_ARROWS_TAB);
  std::vector<CPushButton *> buttons = Buttons(list, 2);
  // A button on the page, outside the list, gives the focus somewhere to go when it leaves the
  // list.
  CPushButton *outside = new CPushButton(page);
  outside->SetWidget(nullptr);
  outside->SetState(WIDGET_STATE_NORMAL);
  outside->RefreshFocusRegistration();
  CWidget *indicator = list->FocusIndicator;

  // The pointer over a child while nothing inside has the focus: the pointer-over colour.
  list->OnCommand(WIDGET_NOTIFY_POINTER_ENTER);
  EXPECT_EQ(indicator->BackgroundColor, 0xFF445566u);
  list->OnCommand(WIDGET_NOTIFY_POINTER_LEAVE);
  EXPECT_EQ(indicator->BackgroundColor, 0u);

  gHeard.lines.clear();
  GetEventLoop()->SetFocusWidget(buttons[1]->Widget);
  EXPECT_EQ(indicator->BackgroundColor, 0xFF112233u);
  // The list remembers the focused child as its focus proxy, while gLastFocusedWidget names the
  // list's own widget and not the button.
  EXPECT_EQ(list->Widget->GetFocusProxy(), buttons[1]->Widget);
  EXPECT_EQ(gLastFocusedWidget, list->Widget);
  EXPECT_TRUE(list->ChildFocused);
  EXPECT_TRUE(PageHeard(WIDGET_NOTIFY_FOCUS_IN));
  // While a child is focused the pointer leaving keeps the focus look.
  list->OnCommand(WIDGET_NOTIFY_POINTER_ENTER);
  list->OnCommand(WIDGET_NOTIFY_POINTER_LEAVE);
  EXPECT_EQ(indicator->BackgroundColor, 0xFF112233u);

  GetEventLoop()->SetFocusWidget(outside->Widget);
  EXPECT_EQ(indicator->BackgroundColor, 0u);
  EXPECT_FALSE(list->ChildFocused);
  // Exactly two reports may arrive after the clear above: the first without data, the second
  // pointing at an INT32 of 3.
  EXPECT_EQ(gHeard.lines, (std::vector<std::string>{"3:null", "3:3"}));
  // Keys are the children's: the container itself consumes none.
  EXPECT_FALSE(list->HandleKey(ACTION_RIGHT));
  EXPECT_FALSE(list->HandleKey(ACTION_SELECT));
}

TEST_F(ListContainerTest, MarginsAreScaledAndTheIndicatorSitsInsideTheContent) {
  // The scales are set before the container is built, so that whatever it scales uses them;
  // TearDown puts them back to 1.
  gScaleX = 2.0f;
  gScaleY = 1.5f;
  CListContainer *list = new CListContainer(page);
  list->SetWidget(nullptr);
  list->Widget->SetWidth(300);
  list->Widget->SetHeight(100);
  std::vector<CPushButton *> buttons = Buttons(list, 2);
  // The buttons already exist, so applying the margins has to lay them out again. Left becomes 5 *
  // 2 = 10, top 10 * 1.5 = 15, and the right margin, 3 * 2 = 6, is the gap between neighbours. The
  // button widths, set directly, stay 40.
  list->ApplyProperties(Properties({{PROP_MARGIN_LEFT, 5}, {PROP_MARGIN_TOP, 10}, {PROP_MARGIN_RIGHT, 3}}));
  EXPECT_EQ(buttons[0]->Widget->X, 10);
  EXPECT_EQ(buttons[0]->Widget->Y, 15);
  EXPECT_EQ(buttons[1]->Widget->X, 10 + 40 + 6);
  // The indicator keeps 3 free above and below, and these are not scaled; its width is the full
  // 300.
  EXPECT_EQ(list->FocusIndicator->Height, 100 - 6);
  EXPECT_EQ(list->FocusIndicator->Width, 300);
  list->Widget->SetY(50);
  // Moving the list must carry the indicator along with the content.
  EXPECT_EQ(list->FocusIndicator->Y, list->ContentWidget->Y + 3);
  EXPECT_FALSE(list->ContentWidget->ClipChildren);
}

TEST_F(ListContainerTest, AutoHeightFollowsTheRowsAfterTheNextFlush) {
  CListContainer *list = new CListContainer(page);
  list->SetWidget(nullptr);
  list->Widget->SetWidth(100);
  list->Widget->SetAutoHeight(1);
  list->ApplyProperties(Properties({{PROP_MARGIN_TOP, 4}}));
  Buttons(list, 3);  // two rows of 20
  // The new height is only guaranteed after the deferred updates have run. Two buttons fit in 100
  // and the third starts a second row, so the rows take 40, and the top margin of 4 counts above
  // and below.
  GetDeferredUpdateList()->Flush();
  EXPECT_EQ(list->ListContent->Height, 40 + 8);
  EXPECT_EQ(list->ContentWidget->Height, 40 + 8);
  EXPECT_EQ(list->FocusIndicator->Height, 48 - 6);
}

TEST_F(ListContainerTest, ARelayoutRequestReordersTheParentAndGoesUp) {
  CListContainer *outer = MakeList(LIST_NAV_MODE_NONE);
  CListContainer *first = MakeList(LIST_NAV_MODE_NONE, outer->GetChildParent());
  CListContainer *second = MakeList(LIST_NAV_MODE_NONE, outer->GetChildParent());
  CFlowLayout *layout = outer->FlowLayout;
  // Both inner lists joined the outer layout's items merely by being built under its child parent.
  ASSERT_EQ(layout->ItemCount, 2);
  std::swap(layout->Items[0], layout->Items[1]);
  log.clear();
  // Swapping the items alone leaves the sibling links as they were. The request, sent to one inner
  // list, makes the outer one follow its item order, and it must still go on to the page.
  first->OnCommand(CMD_RELAYOUT);
  EXPECT_EQ(outer->ListContent->FirstChild, second->Widget);
  EXPECT_EQ(outer->ListContent->LastChild, first->Widget);
  EXPECT_TRUE(PageHeard(CMD_RELAYOUT));
}

}  // namespace
}  // namespace toolkit_test
