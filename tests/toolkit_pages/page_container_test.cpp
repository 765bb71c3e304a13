// The page containers: focus navigation by mode, keys offered to the owner, the owner
// tick, the slide and fade transitions on the simulated clock, the setup page's tab row
// and its report of the focused item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/toolkit_support/toolkit_fixture.h"
#include "toolkit/focus_manager.h"
#include "toolkit/widgets/page_container.h"
#include "toolkit/widgets/push_button.h"

namespace toolkit_test {
namespace {

// What the owner heard: "event" and the data pointer.
struct Report {
  INT32 event;
  VOID *binding;
  VOID *data;
};
std::vector<Report> gReports;
UINT8 gConsume = 0;
VOID Record(VOID *Binding, INT32 *Event, VOID *Data) {
  gReports.push_back({*Event, Binding, Data});
  // Keys offered to the owner carry a byte the owner sets when it used the key.
  if (*Event != WIDGET_EVENT_PAGE_TICK && *Event != WIDGET_EVENT_FOCUS_MOVED && Data != nullptr)
    *(UINT8 *)Data = gConsume;
}

UINT32 gPageNode[2] = {7, 7};
UINT32 gButtonNodes[4][2] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};

class PageTest : public ToolkitTest {
 protected:
  void SetUp() override {
    ToolkitTest::SetUp();
    gReports.clear();
    gConsume = 0;
    gLastFocusedWidget = nullptr;
    gLiveRefreshAllowed = 1;
    GetInputRouter();  // the focus manager listens for keys
    screen = Screen();
    outer = Child(screen, 0, 0, 1024, 768);
    Attach(outer, "outer");
  }
  void TearDown() override {
    for (PROPERTY_RECORD *&list : lists_) FreeWidgetProperties(&list);
    ToolkitTest::TearDown();
  }

  template <typename T>
  T *MakePage(CWidget *parent) {
    T *p = new T(parent);
    EXPECT_NE(p->Widget, nullptr);
    p->SetWidget(nullptr);
    p->SetBinding(gPageNode);
    return p;
  }
  // Buttons 1..n in the page, registered for the focus in that order.
  void AddButtons(CPageContainer *page, int n) {
    for (int i = 0; i < n; i++) {
      CPushButton *b = new CPushButton(page->GetChildParent());
      b->SetWidget(nullptr);
      b->Widget->SetId(i + 1);
      b->SetBinding(gButtonNodes[i]);
      b->SetState(WIDGET_STATE_NORMAL);  // as the front end does: shown and enabled
      b->RefreshFocusRegistration();
      buttons.push_back(b);
    }
  }
  void Focus(int i) { GetEventLoop()->SetFocusWidget(buttons[i - 1]->Widget); }
  INT32 FocusedId() {
    CWidget *w = GetInputRouter()->FocusManager->GetFocusedWidget();
    return w != nullptr ? w->Id : 0;
  }
  void SetMode(CPageContainer *page, INT32 mode) {
    PROPERTY_RECORD *list = nullptr;
    ASSERT_EQ(AppendWidgetProperty(&list, PROP_PAGE_NAVIGATION_MODE, 4, &mode), EFI_SUCCESS);
    lists_.push_back(list);
    page->ApplyProperties(list);
  }
  void SetTick(CPageContainer *page, UINT8 ticks) {
    PROPERTY_RECORD *list = nullptr;
    ASSERT_EQ(AppendWidgetProperty(&list, PROP_PAGE_TICK_PERIOD, 1, &ticks), EFI_SUCCESS);
    lists_.push_back(list);
    page->ApplyProperties(list);
  }
  // The navigation commands that reached the outer container.
  Log PassedUp() {
    Log out;
    for (const std::string &s : log) {
      if (s.rfind("outer:Command368", 0) == 0) out.push_back(s.substr(13));
    }
    return out;
  }
  int Ticks() {
    int n = 0;
    for (const Report &r : gReports) n += r.event == WIDGET_EVENT_PAGE_TICK;
    return n;
  }

  CWidget *screen = nullptr;
  CWidget *outer = nullptr;
  std::vector<CPushButton *> buttons;

 private:
  std::vector<PROPERTY_RECORD *> lists_;
};

std::string Cmd(UINT32 code) {
  return std::to_string(code);
}

TEST_F(PageTest, EachNavigationModeMovesWrapsPassesOrDropsAsItSays) {
  CPageContainer *page = MakePage<CPageContainer>(outer);
  AddButtons(page, 3);
  struct Case {
    INT32 mode;
    int from;
    UINT32 command;
    INT32 focused;  // afterwards
  };
  const UINT32 L = WIDGET_CMD_LEFT, R = WIDGET_CMD_RIGHT, U = WIDGET_CMD_UP, D = WIDGET_CMD_DOWN,
               T = WIDGET_CMD_TAB;
  const std::string l = Cmd(L), r = Cmd(R), u = Cmd(U), d = Cmd(D), t = Cmd(T);
  const struct {
    Case c;
    std::string passed;
  } cases[] = {
      {{0, 3, D, 1}, ""},   {{0, 1, U, 3}, ""},   {{0, 1, D, 2}, ""},
      {{0, 2, T, 2}, t},    {{1, 3, D, 3}, d},    {{1, 1, U, 1}, u},
      {{1, 1, R, 2}, ""},   {{1, 2, L, 1}, ""},   {{1, 3, R, 3}, r},
      {{2, 1, D, 1}, ""},   {{2, 2, U, 2}, ""},   {{2, 3, T, 1}, ""},
      {{2, 3, R, 3}, r},    {{2, 1, L, 1}, l},    {{9, 1, R, 2}, ""},
      {{3, 2, U, 2}, ""},   {{3, 2, D, 2}, d},    {{3, 3, R, 1}, ""},
      {{4, 2, U, 2}, u},    {{4, 2, D, 2}, ""},   {{4, 1, L, 3}, ""},
      {{5, 2, U, 2}, u},    {{5, 2, D, 2}, d},    {{5, 1, L, 3}, ""},
      {{6, 3, R, 3}, ""},   {{6, 1, L, 1}, ""},   {{6, 2, U, 2}, ""},
      {{6, 2, R, 3}, ""},   {{7, 1, D, 1}, d},    {{7, 1, R, 1}, r},
  };
  for (const auto &entry : cases) {
    const Case &c = entry.c;
    SetMode(page, c.mode);
    Focus(c.from);
    log.clear();
    page->OnCommand(c.command);
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " from " + std::to_string(c.from) + " command " +
                 Cmd(c.command));
    EXPECT_EQ(FocusedId(), c.focused);
    EXPECT_EQ(PassedUp(), entry.passed.empty() ? Log{} : Log{entry.passed});
  }
}

TEST_F(PageTest, APageRightUnderTheTopOfTheTreeWrapsInEveryMode) {
  CWidget *top = Child(screen, 0, 0, 1024, 768);
  top->SetEventHandler(GetDefaultEventHandler());
  CPageContainer *page = MakePage<CPageContainer>(top);
  AddButtons(page, 3);
  const INT32 modes[] = {1, 6};
  for (INT32 mode : modes) {
    SetMode(page, mode);
    Focus(3);
    page->OnCommand(WIDGET_CMD_RIGHT);
    EXPECT_EQ(FocusedId(), 1) << "mode " << mode;
    page->OnCommand(WIDGET_CMD_LEFT);
    EXPECT_EQ(FocusedId(), 3) << "mode " << mode;
  }
  top->SetEventHandler(nullptr);
}

TEST_F(PageTest, FocusInsideANestedPageIsRememberedUpTheTreeAndHighlighted) {
  CPageContainer *page = MakePage<CPageContainer>(outer);
  CPageContainer *inner = MakePage<CPageContainer>(page->Widget);
  AddButtons(inner, 2);
  page->Widget->SetTrackHighlight(1);
  Focus(2);
  EXPECT_EQ(inner->Widget->FocusProxy, buttons[1]->Widget);
  EXPECT_EQ(page->Widget->FocusProxy, inner->Widget);
  EXPECT_EQ(gLastFocusedWidget, page->Widget);
  // The outer page highlights the end of the remembered chain.
  EXPECT_EQ(page->Widget->HighlightTarget, buttons[1]->Widget);
  EXPECT_EQ(buttons[1]->Highlighted, 1);
  // In mode 1 Down on the last child of the nested page goes to the page above, which
  // finds nothing after the nested page and passes it on.
  log.clear();
  inner->OnCommand(WIDGET_CMD_DOWN);
  EXPECT_EQ(PassedUp(), (Log{Cmd(WIDGET_CMD_DOWN)}));
}

TEST_F(PageTest, KeysMoveAlongTheFocusChainAndTheRestGoToTheOwner) {
  CPageContainer *page = MakePage<CPageContainer>(outer);
  // A list-like container between the page and its last rows hears End.
  CWidget *list = Child(page->Widget, 0, 0, 300, 300);
  RecordingElement *list_element = Attach(list, "list");
  list_element->consumed = {ACTION_END};
  AddButtons(page, 2);
  CPushButton *last = new CPushButton(list);
  last->SetWidget(nullptr);
  last->Widget->SetId(3);
  last->SetState(WIDGET_STATE_NORMAL);
  last->RefreshFocusRegistration();
  struct Case {
    int from;
    UINT32 action;
    INT32 focused;
  };
  const Case cases[] = {
      {2, ACTION_RIGHT, 3}, {3, ACTION_DOWN, 1},  // none after the last: the first registered
      {2, ACTION_LEFT, 1},  {1, ACTION_UP, 3},    // none before the first: the last registered
      {1, ACTION_NEXT_ITEM, 2}, {3, ACTION_HOME, 1}, {1, ACTION_END, 3},
  };
  for (const Case &c : cases) {
    if (c.from <= 2) Focus(c.from);
    else GetEventLoop()->SetFocusWidget(last->Widget);
    log.clear();
    EXPECT_TRUE(page->HandleKey(c.action)) << c.action;
    EXPECT_EQ(FocusedId(), c.focused) << c.action;
  }
  // End was offered to the containers above the widget it focused, and stopped at the
  // one that took it.
  Log keys;
  for (const std::string &s : log) {
    if (s.find(":Key") != std::string::npos) keys.push_back(s);
  }
  EXPECT_EQ(keys, (Log{"list:Key19"}));
  // Other keys: without a callback not consumed; with one, the owner decides.
  EXPECT_FALSE(page->HandleKey(ACTION_ABORT));
  page->SetActivateCallback(Record);
  EXPECT_FALSE(page->HandleKey(ACTION_ABORT));
  gConsume = 1;
  EXPECT_TRUE(page->HandleKey(ACTION_PLUS));
  ASSERT_EQ(gReports.size(), 2u);
  EXPECT_EQ(gReports[0].event, ACTION_ABORT);
  EXPECT_EQ(gReports[1].event, ACTION_PLUS);
  EXPECT_EQ(gReports[1].binding, (VOID *)gPageNode);
}

TEST_F(PageTest, EndOnNestedPagesDoesNotBounceBetweenThem) {
  CPageContainer *page = MakePage<CPageContainer>(outer);
  CPageContainer *inner = MakePage<CPageContainer>(page->Widget);
  AddButtons(inner, 2);
  Focus(1);
  EXPECT_TRUE(inner->HandleKey(ACTION_END));
  EXPECT_EQ(FocusedId(), 2);
}

TEST_F(PageTest, TheOwnerGetsEvent23EveryTickPeriodEvenWithoutABinding) {
  CPageContainer *page = MakePage<CPageContainer>(outer);
  page->SetBinding(nullptr);
  page->SetActivateCallback(Record);
  SetTick(page, 5);
  SetTick(page, 5);  // configured again: still one tick
  for (int i = 0; i < 10; i++) {
    StallMs(100);
    Pass();
  }
  // The clock's milliseconds may round a step down: a little more than 1000 ms.
  StallMs(50);
  Pass();
  EXPECT_EQ(Ticks(), 2);
  for (const Report &r : gReports) EXPECT_EQ(r.data, nullptr);
  // The element's timer entry does the same.
  page->OnTimer(0);
  EXPECT_EQ(Ticks(), 3);
  // Without a callback nothing is sent.
  page->SetActivateCallback(nullptr);
  page->OnTimer(0);
  EXPECT_EQ(Ticks(), 3);
}

TEST_F(PageTest, ADestroyedPageStopsItsTickAndItsAnimation) {
  CWidget *holder = Child(outer, 0, 0, 500, 500);
  CPageContainer *page = MakePage<CPageContainer>(holder);
  page->SetActivateCallback(Record);
  SetTick(page, 1);
  page->Widget->SetWidth(300);
  page->StartSlideAnimation();
  UINT32 id = page->TickTimerId;
  ASSERT_NE(id, 0u);
  ASSERT_EQ(gLiveRefreshAllowed, 0);
  outer->RemoveChild(holder);
  // Its transition ended with it: the live refresh is not held back for ever.
  EXPECT_EQ(gLiveRefreshAllowed, 1);
  EXPECT_EQ(GetWidgetTimerManager()->CallbackTimers[id & ~CALLBACK_TIMER_ID_FLAG].Active, 0);
  for (CAnimation *slot : GetAnimationService()->Slots) EXPECT_EQ(slot, nullptr);
  StallMs(200);
  Pass(2);
  EXPECT_EQ(Ticks(), 0);
}

TEST_F(PageTest, ASlideRunsFromOnePageWidthRightToTheFirstHomeOfThePage) {
  CPageContainer *page = MakePage<CPageContainer>(outer);
  page->Widget->SetX(100);
  page->Widget->SetY(50);
  page->Widget->SetWidth(300);
  page->StartSlideAnimation();
  EXPECT_EQ(gLiveRefreshAllowed, 0);
  Pass();
  EXPECT_NEAR(page->Widget->X, 400, 2);
  StallMs(200);
  Pass();
  EXPECT_NEAR(page->Widget->X, 250, 2);
  EXPECT_EQ(page->Widget->Y, 50);
  EXPECT_EQ(gLiveRefreshAllowed, 0);
  StallMs(250);
  Pass();
  EXPECT_EQ(page->Widget->X, 100);
  EXPECT_EQ(gLiveRefreshAllowed, 1);
  // Moved elsewhere, the next slide still ends at the first home.
  page->Widget->SetX(600);
  page->Widget->SetY(500);
  page->StartSlideAnimation();
  Pass();
  EXPECT_NEAR(page->Widget->X, 400, 2);
  StallMs(450);
  Pass();
  EXPECT_EQ(page->Widget->X, 100);
  EXPECT_EQ(page->Widget->Y, 50);
}

TEST_F(PageTest, AFadeOutShowsThePageFadesItAndHidesItAtFullAlpha) {
  CPageContainer *page = MakePage<CPageContainer>(outer);
  page->Widget->SetX(100);
  page->Widget->SetWidth(300);
  page->Widget->SetVisible(0);
  page->FadeOut = 1;
  page->StartSlideAnimation();
  EXPECT_EQ(page->Widget->Visible, 1);
  StallMs(200);
  Pass();
  EXPECT_NEAR(page->Widget->Alpha, 127, 2);
  EXPECT_EQ(page->Widget->X, 100);  // a fade does not move the page
  StallMs(250);
  Pass();
  EXPECT_EQ(page->Widget->Visible, 0);
  EXPECT_EQ(page->Widget->Alpha, 255);
  EXPECT_EQ(page->FadeOut, 0);
  EXPECT_EQ(gLiveRefreshAllowed, 1);
}

TEST_F(PageTest, FinishingATransitionPutsItsEndStateAtOnceAndLeavesAStillPageAlone) {
  CPageContainer *sliding = MakePage<CPageContainer>(outer);
  CPageContainer *fading = MakePage<CPageContainer>(outer);
  for (CPageContainer *p : {sliding, fading}) {
    p->Widget->SetX(100);
    p->Widget->SetWidth(300);
  }
  // Not running: nothing happens (the page does not jump to an unset target).
  sliding->FinishSlideAnimation();
  EXPECT_EQ(sliding->Widget->X, 100);
  sliding->StartSlideAnimation();
  fading->FadeOut = 1;
  fading->StartSlideAnimation();
  StallMs(100);
  Pass();
  sliding->FinishSlideAnimation();
  fading->FinishSlideAnimation();
  EXPECT_EQ(sliding->Widget->X, 100);
  EXPECT_EQ(fading->Widget->Visible, 0);
  EXPECT_EQ(fading->Widget->Alpha, 255);
  EXPECT_EQ(fading->FadeOut, 0);
  EXPECT_EQ(gLiveRefreshAllowed, 1);
  // The stopped records step no more.
  StallMs(100);
  Pass();
  EXPECT_EQ(sliding->Widget->X, 100);
  EXPECT_EQ(fading->Widget->Alpha, 255);
}

TEST_F(PageTest, APageSwitchFadesTheLeavingPageAndSlidesTheNewOneIn) {
  CPageContainer *left = MakePage<CPageContainer>(outer);
  CPageContainer *shown = MakePage<CPageContainer>(outer);
  for (CPageContainer *p : {left, shown}) {
    p->Widget->SetX(100);
    p->Widget->SetWidth(300);
  }
  left->StartSlideAnimation();
  StallMs(100);
  Pass();
  StopAdvancedPageAnimations(left, shown);
  // The leaving page's slide ended at its place before it began to fade.
  EXPECT_EQ(left->Widget->X, 100);
  EXPECT_EQ(left->FadeOut, 1);
  Pass();
  EXPECT_NEAR(shown->Widget->X, 400, 2);
  StallMs(450);
  Pass();
  EXPECT_EQ(left->Widget->Visible, 0);
  EXPECT_EQ(shown->Widget->Visible, 1);
  EXPECT_EQ(shown->Widget->X, 100);
  EXPECT_EQ(gLiveRefreshAllowed, 1);
}

TEST_F(PageTest, TheSetupPageSendsLeftAndRightToItsTabRowAndReportsTheFocusedItem) {
  CVaroSetupPageContainer *setup = MakePage<CVaroSetupPageContainer>(outer);
  EXPECT_TRUE(setup->IsOwner(&gVaroSetupPageContainerTag));
  setup->SetActivateCallback(Record);
  CWidget *plain = Child(setup->Widget, 0, 0, 10, 10);
  Attach(plain, "plain");
  CWidget *tabs = Child(setup->Widget, 0, 0, 10, 10);
  RecordingElement *tab_element = Attach(tabs, "tabs");
  tab_element->SetOwner((VOID *)&gHorizontalListContainerTag);
  CPageContainer *sub = MakePage<CPageContainer>(setup->Widget);
  AddButtons(sub, 2);

  EXPECT_FALSE(setup->HandleKey(ACTION_RIGHT));
  log.clear();
  setup->OnCommand(WIDGET_CMD_LEFT);
  setup->OnCommand(WIDGET_CMD_RIGHT);
  setup->OnCommand(WIDGET_CMD_DOWN);
  setup->OnCommand(WIDGET_CMD_TAB);
  EXPECT_EQ(log, (Log{"tabs:Key1", "tabs:Key2", "outer:Command" + Cmd(WIDGET_CMD_TAB)}));

  gReports.clear();
  Focus(2);
  ASSERT_EQ(gReports.size(), 1u);
  EXPECT_EQ(gReports[0].event, WIDGET_EVENT_FOCUS_MOVED);
  EXPECT_EQ(gReports[0].binding, (VOID *)gPageNode);
  EXPECT_EQ(gReports[0].data, (VOID *)gButtonNodes[1]);
  EXPECT_EQ(setup->Widget->FocusProxy, sub->Widget);
}

TEST_F(PageTest, TheAnimatedPageAlwaysWrapsAndKeepsThePageTag) {
  CAnimatedPageContainer *page = MakePage<CAnimatedPageContainer>(outer);
  EXPECT_TRUE(page->IsOwner(&gPageContainerTag));
  AddButtons(page, 3);
  SetMode(page, PAGE_NAV_PASS_AT_END);
  Focus(3);
  page->OnCommand(WIDGET_CMD_DOWN);
  EXPECT_EQ(FocusedId(), 1);
  page->OnCommand(WIDGET_CMD_UP);
  EXPECT_EQ(FocusedId(), 3);
  page->OnCommand(WIDGET_CMD_TAB);
  EXPECT_EQ(FocusedId(), 1);
  // Its movement runs between its move points and ends at the final point; the
  // transition's idle flag comes back.
  page->MoveStartX = 0;
  page->MoveEndX = 200;
  page->FinalX = 150;
  page->Moving = 1;
  page->StartSlideAnimation();
  StallMs(200);
  Pass();
  EXPECT_NEAR(page->Widget->X, 100, 2);
  StallMs(250);
  Pass();
  EXPECT_EQ(page->Widget->X, 150);
  EXPECT_EQ(page->Moving, 0);
  EXPECT_EQ(gLiveRefreshAllowed, 1);
}

TEST_F(PageTest, ClipPropertyClipsVisualAndContentAndChildrenGoIntoTheVisual) {
  CPageContainer *page = MakePage<CPageContainer>(outer);
  EXPECT_EQ(page->GetChildParent(), page->Widget);
  EXPECT_EQ(page->NavigationMode, PAGE_NAV_DEFAULT);
  EXPECT_EQ(page->HomeX, -1);
  PROPERTY_RECORD *list = nullptr;
  ASSERT_EQ(AppendWidgetProperty(&list, PROP_PAGE_CLIP_CHILDREN, 0, nullptr), EFI_SUCCESS);
  page->ApplyProperties(list);
  EXPECT_EQ(page->Widget->ClipChildren, 1);
  EXPECT_EQ(page->ContentWidget->ClipChildren, 1);
  FreeWidgetProperties(&list);
}

}  // namespace
}  // namespace toolkit_test
