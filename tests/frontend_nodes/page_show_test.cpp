// Showing pages: the first show makes and sets up a page's widgets, a later show brings the
// same widgets to the front and still places the focus, one widget timer ticks whichever
// page is shown, and nodes without a class do no harm.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "tests/frontend_nodes/nodes_fixture.h"
#include "toolkit/focus_manager.h"
#include "toolkit/widget_timers.h"
#include "toolkit/widgets/page_container.h"

namespace nodes_test {
namespace {

// What the pages' activate callbacks heard: (binding, event).
std::vector<std::pair<VOID *, INT32>> gHeard;
VOID Hear(VOID *Binding, INT32 *Event, VOID *Data) { gHeard.push_back({Binding, *Event}); }

struct TestPage {
  LAYOUT_NODE *page;
  LAYOUT_NODE *buttons[2];
};

class ShowTest : public NodesTest {
 protected:
  void SetUp() override {
    NodesTest::SetUp();
    gHeard.clear();
    MakeScreen();
  }
  TestPage MakePage(INT32 key) {
    TestPage p;
    p.page = Node(NODE_TYPE_PAGE_CONTAINER, key);
    for (int i = 0; i < 2; i++) p.buttons[i] = Node(NODE_TYPE_PUSH_BUTTON, key + 1 + i, p.page);
    return p;
  }
  static CWidget *Focused() { return GetInputRouter()->FocusManager->GetFocusedWidget(); }
  static WIDGET_TIMER_ENTRY *PageTimer() {
    if (gPageTimerEntry < 0) return nullptr;
    return &GetWidgetTimerManager()->WidgetTimers[gPageTimerEntry];
  }
  void Pass() {
    gModalSinglePass = 1;
    GetEventLoop()->RunModal();
    gModalSinglePass = 0;
  }
  void Tick() {
    bs->Stall(1050 * 1000);
    Pass();
  }
};

TEST_F(ShowTest, TheFirstShowBuildsThePageAndLaterShowsReuseIt) {
  TestPage a = MakePage(100);
  TestPage b = MakePage(200);
  // The hover tip lies over everything until a page is shown.
  gHoverTipWidget = CreateWidget(gPageLayerWidget);

  ShowPageNode(a.page, nullptr);
  CWidget *page_a = NodeVisual(a.page);
  ASSERT_NE(page_a, nullptr);
  EXPECT_EQ(page_a->GetParent(), gPageLayerWidget);
  EXPECT_EQ(page_a->GetId(), (INT32)PageIdentity(a.page));
  EXPECT_NE(a.buttons[0]->Widget, nullptr);
  EXPECT_EQ(gPageLayerWidget->GetFirstChild(), gHoverTipWidget) << "the hover tip went behind";
  EXPECT_EQ(gShownPageNode, a.page);
  EXPECT_EQ(gShownPageDescriptor, a.page->Descriptor);
  EXPECT_EQ(gPageBuilt, 0);
  EXPECT_EQ(GetRepaintManager()->CurrentPageWidget, page_a);
  EXPECT_NE(Focused(), nullptr) << "some target of the page has the focus";

  ShowPageNode(b.page, nullptr);
  EXPECT_EQ(gPageLayerWidget->GetLastChild(), NodeVisual(b.page));
  EXPECT_EQ(GetRepaintManager()->CurrentPageWidget, NodeVisual(b.page));
  // The page left behind takes no part in the focus any more.
  CWidget *focused_on_b = Focused();
  EXPECT_TRUE(focused_on_b == NodeVisual(b.buttons[0]) || focused_on_b == NodeVisual(b.buttons[1]));
  GetEventLoop()->SetFocusWidget(NodeVisual(a.buttons[0]));
  EXPECT_EQ(Focused(), focused_on_b);

  // Back to the first page with a focus target: the same widgets, in front, focused.
  VOID *button_widgets[2] = {a.buttons[0]->Widget, a.buttons[1]->Widget};
  ShowPageNode(a.page, a.buttons[1]->Descriptor);
  EXPECT_EQ(NodeVisual(a.page), page_a) << "not rebuilt";
  EXPECT_EQ(a.buttons[0]->Widget, button_widgets[0]);
  EXPECT_EQ(a.buttons[1]->Widget, button_widgets[1]);
  EXPECT_EQ(gPageLayerWidget->GetLastChild(), page_a);
  EXPECT_EQ(Focused(), NodeVisual(a.buttons[1]));
  EXPECT_EQ(gShownPageNode, a.page);

  // The page shown again while it is the shown one: the focus still moves to the target.
  ShowPageNode(a.page, a.buttons[0]->Descriptor);
  EXPECT_EQ(Focused(), NodeVisual(a.buttons[0]));

  // No page: nothing changes.
  ShowPageNode(nullptr, b.page->Descriptor);
  EXPECT_EQ(gShownPageNode, a.page);
}

TEST_F(ShowTest, OnePageTimerTicksOnlyTheShownPage) {
  // Entries already in use are passed over.
  WIDGET_TIMER_ENTRY *entries = GetWidgetTimerManager()->WidgetTimers;
  entries[0].Active = 1;
  entries[1].Active = 1;
  TestPage a = MakePage(100);
  TestPage b = MakePage(200);

  ShowPageNode(a.page, nullptr);
  ASSERT_EQ(gPageTimerEntry, 2);
  WIDGET_TIMER_ENTRY *timer = PageTimer();
  EXPECT_EQ(timer->Active, 1);
  EXPECT_EQ(timer->Widget, NodeVisual(a.page));
  EXPECT_EQ(timer->Period, 10);
  EXPECT_EQ(timer->Countdown, 10);

  ShowPageNode(b.page, nullptr);
  EXPECT_EQ(gPageTimerEntry, 2) << "the same entry, pointed at the new page";
  EXPECT_EQ(timer->Widget, NodeVisual(b.page));
  int in_use = 0;
  for (int i = 0; i < WIDGET_TIMER_ENTRIES; i++) in_use += entries[i].Active;
  EXPECT_EQ(in_use, 3);

  NodeWidgetBase(a.page)->SetActivateCallback(Hear);
  NodeWidgetBase(b.page)->SetActivateCallback(Hear);
  Tick();
  ASSERT_EQ(gHeard.size(), 1u);
  EXPECT_EQ(gHeard[0].first, (VOID *)b.page->Descriptor) << "the shown page ticks, with its descriptor";
  EXPECT_EQ(gHeard[0].second, WIDGET_EVENT_PAGE_TICK);

  ShowPageNode(a.page, nullptr);
  gHeard.clear();
  Tick();
  ASSERT_EQ(gHeard.size(), 1u);
  EXPECT_EQ(gHeard[0].first, (VOID *)a.page->Descriptor);
  entries[0].Active = 0;
  entries[1].Active = 0;
}

TEST_F(ShowTest, ThePageTimerNeverTicksAPageWhoseWidgetsWentAway) {
  TestPage a = MakePage(100);
  ShowPageNode(a.page, nullptr);
  ASSERT_NE(PageTimer(), nullptr);
  DestroyNodeWidgets(a.page);
  EXPECT_EQ(PageTimer()->Widget, nullptr);
  Tick();  // a freed page would be ticked here (the sanitizer tells)

  // Shown again, the page is made anew and the timer follows it.
  ShowPageNode(a.page, nullptr);
  ASSERT_NE(NodeVisual(a.page), nullptr);
  EXPECT_EQ(PageTimer()->Widget, NodeVisual(a.page));
}

TEST_F(ShowTest, APageWithNodesOfNoClassIsShownWithoutThem) {
  TestPage a = MakePage(100);
  LAYOUT_NODE *unknown = Node(1014, 150, a.page);
  LAYOUT_NODE *below = Node(NODE_TYPE_TEXT_LABEL, 151, unknown);
  LAYOUT_NODE *gauge = Node(NODE_TYPE_DIAL_GAUGE, 152, a.page);
  ShowPageNode(a.page, below->Descriptor);
  EXPECT_EQ(unknown->Widget, nullptr);
  EXPECT_EQ(gauge->Widget, nullptr);
  EXPECT_NE(a.buttons[0]->Widget, nullptr);
  EXPECT_EQ(gShownPageNode, a.page);
  // Shown again after the widgets were thrown away: all made again, nothing left over.
  DestroyNodeWidgets(a.page);
  ShowPageNode(a.page, nullptr);
  EXPECT_NE(a.buttons[1]->Widget, nullptr);
  // The label below the classless node lives outside the page's visual tree: only
  // DestroyNodeWidgets gives it back (the pool check at the end tells).
  DestroyNodeWidgets(a.page);
}

TEST_F(ShowTest, ThePostedPageSwitchShowsThePage) {
  TestPage a = MakePage(100);
  InstallFrontEndLoopHooks();
  gPageSwitchRequest.Pending = 1;
  gPageSwitchRequest.PageNode = a.page;
  gModalSinglePass = 1;
  GetEventLoop()->MainLoopExit = 0;
  // The main loop's page switch step, as Run carries it out.
  ASSERT_NE(gEventLoopHooks.ShowPageNode, nullptr);
  gEventLoopHooks.ShowPageNode(gPageSwitchRequest.PageSet, gPageSwitchRequest.PageNode);
  gModalSinglePass = 0;
  EXPECT_EQ(gShownPageNode, a.page);
  EXPECT_NE(NodeVisual(a.page), nullptr);
  gEventLoopHooks.ShowPageNode = nullptr;
}

}  // namespace
}  // namespace nodes_test
