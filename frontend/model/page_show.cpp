// Showing a page: the page tree's widgets are made the first time (and set up), later
// shows bring the page's container to the front. The shown page's pending updates are
// applied, its focus targets registered and the focus placed; one widget timer ticks the
// shown page once a second; the input panel follows the start pages; the repaint manager
// learns which page is current.
#include "frontend/model/frontend_state.h"
#include "frontend/model/layout_nodes.h"
#include "frontend/model/node_binding.h"
#include "toolkit/event_loop.h"
#include "toolkit/input_panel.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/widget_timers.h"

// The page tick: 10 steps of 100 ms.
#define PAGE_TIMER_TICKS 10

// The child of the page layer that shows the page (its Id is the page's identity), or null.
static CWidget *FindShownPageWidget(const LAYOUT_NODE *Page) {
  if (gPageLayerWidget == nullptr) return nullptr;
  INT32 Identity = (INT32)PageIdentity(Page);
  for (CWidget *Child = gPageLayerWidget->GetFirstChild(); Child != nullptr; Child = Child->GetNextSibling()) {
    if (Child->GetId() == Identity) return Child;
  }
  return nullptr;
}

static VOID HideHoverTip() {
  if (gHoverTipWidget == nullptr) return;
  gHoverTipWidget->SendToBack();
  gHoverTipWidget->Invalidate();
}

// One widget-timer entry serves every page: taken the first time a page with a visual is
// shown (tried again on a later show while none was free), then pointed at the page shown.
static VOID FollowPageWithTimer(CWidget *Visual) {
  if (Visual == nullptr) return;
  CWidgetTimerManager *Manager = GetWidgetTimerManager();
  if (gPageTimerEntry < 0 || gPageTimerEntry >= WIDGET_TIMER_ENTRIES) {
    gPageTimerEntry = -1;
    for (INT32 i = 0; i < WIDGET_TIMER_ENTRIES; i++) {
      WIDGET_TIMER_ENTRY *Entry = &Manager->WidgetTimers[i];
      if (Entry->Active) continue;
      Entry->Widget = Visual;
      Entry->Period = PAGE_TIMER_TICKS;
      Entry->Countdown = PAGE_TIMER_TICKS;
      Entry->Parameter = 0;
      Entry->Active = 1;
      gPageTimerEntry = i;
      return;
    }
    return;
  }
  // Also when the shown page's own widgets were made again: the entry must not keep
  // ticking a visual that is gone.
  WIDGET_TIMER_ENTRY *Entry = &Manager->WidgetTimers[gPageTimerEntry];
  if (Entry->Widget != Visual) Entry->Widget = Visual;
}

// The input panel stays off the start pages: toggled when the shown page becomes one and
// again when it stops being one; on other pages it is kept in front of the page.
static VOID FollowPageWithInputPanel(const LAYOUT_NODE *Page) {
  BOOLEAN ToStartPage = IsStartPageNode(Page);
  if (gStartPageShown) {
    if (!ToStartPage) {
      ToggleInputPanel();
      gStartPageShown = 0;
    }
    return;
  }
  if (GetInputPanel() == nullptr) return;  // pointer support is not active
  if (ToStartPage) {
    ToggleInputPanel();
    gStartPageShown = 1;
  } else {
    BringInputPanelToFront();
  }
}

VOID ShowPageNode(LAYOUT_NODE *Page, NODE_DESCRIPTOR *Focus) {
  if (Page == nullptr) return;
  HideHoverTip();
  gPageBuilt = 0;

  CEventLoop *Loop = GetEventLoop();
  CWidget *Shown = FindShownPageWidget(Page);
  if (Shown == nullptr) {
    CreateNodeWidgets(Page);
    ApplyNodeWidgetStep(Page, NODE_STEP_INIT);
    gPageBuilt = 1;
  } else {
    Shown->BringToFront();
    gPageBuilt = Page != gShownPageNode;
  }
  if (gPageBuilt) {
    Loop->CancelPointerPress();
    Loop->ClearFocusChains();
  }

  ProcessNodeUpdates(Page);
  // The updates may have made the page's widgets again.
  CWidget *Visual = NodeVisual(Page);
  FollowPageWithTimer(Visual);

  if (Focus != nullptr) {
    LAYOUT_NODE *Target = FindNodeByBinding(Focus, Page);
    CWidget *TargetVisual = NodeVisual(Target);
    if (TargetVisual != nullptr) Loop->SetFocusWidget(TargetVisual);
  }
  for (CKeyListener *Listener : Loop->KeyListeners) {
    if (Listener != nullptr) Listener->GetFocusedOrFirst();
  }
  if (Shown != nullptr && gPageBuilt && Visual != nullptr) Visual->Invalidate();

  FollowPageWithInputPanel(Page);

  gShownPageNode = Page;
  gShownPageDescriptor = Page->Descriptor;
  gPageBuilt = 0;
  GetRepaintManager()->CurrentPageWidget = Visual;
}
