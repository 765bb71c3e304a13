// The page containers: focus navigation among a page's children, unused keys and the
// periodic tick for the owner, and the page transitions.
#include "toolkit/widgets/page_container.h"

#include "toolkit/focus_manager.h"
#include "toolkit/widget_timers.h"

UINT8 gLiveRefreshAllowed = 1;

// Set while End is being offered to the ancestors of the widget a page focused: every page
// on that way would otherwise answer End by focusing and offering it again, for ever.
static UINT8 gOfferingEndKey = 0;

VOID CPageTickCallback::OnTimer() {
  if (Page != nullptr) Page->SendTick();
}

VOID CPageAnimationTable::End(UINT32 TargetId) {
  if (Page != nullptr) Page->OnAnimationEnd(TargetId);
}

VOID CPageAnimationTable::Step(UINT32 TargetId, double Progress) {
  if (Page != nullptr) Page->OnAnimationStep(TargetId, Progress);
}

static CAnimation *NewPageAnimation(CAnimationTarget *Table, UINT32 TargetId) {
  CAnimation *Record = new CAnimation(EaseLinear);
  if (Record == nullptr) return nullptr;
  Record->Duration = PAGE_SLIDE_MS;
  Record->Target = Table;
  Record->TargetId = TargetId;
  return Record;
}

static VOID FreePageAnimation(CAnimation **Record) {
  if (*Record == nullptr) return;
  StopAnimation(*Record);
  delete *Record;  // its destructor clears its entry in the service's table
  *Record = nullptr;
}

// --- CPageContainer -----------------------------------------------------------------------

CPageContainer::CPageContainer(CWidget *Parent)
    : CWidgetBase(Parent),
      TickCallback(this),
      AnimationTable(this),
      SlideStartX(0),
      SlideStartY(0),
      SlideEndX(0),
      SlideEndY(0),
      TargetX(0),
      TargetY(0),
      HomeX(-1),
      HomeY(-1),
      SlideAnimation(nullptr),
      NavigationMode(PAGE_NAV_DEFAULT),
      TickTimerId(0),
      FadeOut(0) {
  SetOwner((VOID *)&gPageContainerTag);
  SlideAnimation = NewPageAnimation(&AnimationTable, PAGE_ANIMATION_SLIDE);
}

CPageContainer::~CPageContainer() {
  // A page that goes while its transition runs would leave the live refresh held back
  // for ever: its transition counts as ended.
  if (SlideAnimation != nullptr && SlideAnimation->Running) gLiveRefreshAllowed = 1;
  FreePageAnimation(&SlideAnimation);
  if (TickTimerId != 0) {
    GetWidgetTimerManager()->CancelTimer(TickTimerId);
    TickTimerId = 0;
  }
}

CWidget *CPageContainer::GetChildParent() {
  return Widget;
}

VOID CPageContainer::ApplyProperties(PROPERTY_RECORD *List) {
  CWidgetBase::ApplyProperties(List);
  for (const PROPERTY_RECORD *Record = List; Record != nullptr; Record = Record->Next) {
    UINT32 Value = 0;
    UINT8 Ticks = 0;
    switch (Record->Id) {
      case PROP_PAGE_NAVIGATION_MODE:
        if (ReadPropertyU32(Record, &Value)) NavigationMode = (INT32)Value;
        break;
      case PROP_PAGE_TICK_PERIOD:
        if (!ReadPropertyFlag(Record, &Ticks)) break;
        // A page configured again keeps one tick, not one per configuration.
        if (TickTimerId != 0) GetWidgetTimerManager()->CancelTimer(TickTimerId);
        TickTimerId = 0;
        // A period of 0 would never come round: no tick.
        if (Ticks == 0) break;
        TickTimerId = GetWidgetTimerManager()->AddCallbackTimer(&TickCallback, Ticks);
        if (TickTimerId == WIDGET_TIMER_NONE) TickTimerId = 0;
        break;
      case PROP_PAGE_CLIP_CHILDREN:
        if (Widget != nullptr) Widget->SetClipChildren(1);
        if (ContentWidget != nullptr) ContentWidget->SetClipChildren(1);
        break;
      default:
        break;
    }
  }
}

VOID CPageContainer::SendTick() {
  if (ActivateCallback == nullptr) return;
  INT32 Code = WIDGET_EVENT_PAGE_TICK;
  ActivateCallback(Binding, &Code, nullptr);
}

VOID CPageContainer::OnTimer(INT32 Parameter) {
  SendTick();
}

// --- Keys ---------------------------------------------------------------------------------

// The widget the focus manager's query selects, or null.
static CWidget *QueryFocusChain(CWidgetBase *Base, UINT32 Query) {
  CWidget *Found = nullptr;
  Base->FindFocusTarget(Query, &Found);
  return Found;
}

BOOLEAN CPageContainer::HandleKey(UINT32 Action) {
  CEventLoop *Loop = GetEventLoop();
  CWidget *Found = nullptr;
  switch (Action) {
    case ACTION_LEFT:
    case ACTION_UP:
      Found = QueryFocusChain(this, FOCUS_QUERY_ENABLED_BEFORE);
      if (Found == nullptr) Found = QueryFocusChain(this, FOCUS_QUERY_LAST);
      if (Found != nullptr) {
        Loop->SetFocusWidget(Found);
        return TRUE;
      }
      break;
    case ACTION_RIGHT:
    case ACTION_DOWN:
    case ACTION_NEXT_ITEM:
      Found = QueryFocusChain(this, FOCUS_QUERY_ENABLED_AFTER);
      if (Found == nullptr) Found = QueryFocusChain(this, FOCUS_QUERY_FIRST);
      if (Found != nullptr) {
        Loop->SetFocusWidget(Found);
        return TRUE;
      }
      break;
    case ACTION_HOME:
      Loop->FocusFirstTarget();
      return TRUE;
    case ACTION_END:
      if (gOfferingEndKey) return FALSE;
      Found = QueryFocusChain(this, FOCUS_QUERY_LAST_ENABLED);
      if (Found != nullptr) {
        Loop->SetFocusWidget(Found);
        // The containers above the last widget (a list, say) scroll to their end.
        gOfferingEndKey = 1;
        for (CWidget *Ancestor = Found->GetParent(); Ancestor != nullptr; Ancestor = Ancestor->GetParent()) {
          CElement *Handler = Ancestor->GetEventHandler();
          if (Handler != nullptr && Handler->HandleKey(ACTION_END)) break;
        }
        gOfferingEndKey = 0;
        return TRUE;
      }
      break;
    default:
      break;
  }
  if (ActivateCallback == nullptr) return FALSE;
  INT32 Code = (INT32)Action;
  UINT8 Consumed = 0;
  ActivateCallback(Binding, &Code, &Consumed);
  return Consumed != 0;
}

// --- Commands -----------------------------------------------------------------------------

BOOLEAN CPageContainer::IgnoresCommands() {
  return Widget == nullptr || Widget->GetParent() == nullptr ||
         Widget->GetEventHandler() == (CElement *)GetDefaultEventHandler();
}

BOOLEAN CPageContainer::AncestorIsTop() {
  CWidget *Ancestor = FindHandlingAncestor(Widget);
  return Ancestor != nullptr && Ancestor->GetEventHandler() == (CElement *)GetDefaultEventHandler();
}

VOID CPageContainer::RememberFocusedChild(BOOLEAN UpdateHighlight) {
  if (Widget == nullptr) return;
  Widget->SetFocusProxy(gLastFocusedWidget);
  gLastFocusedWidget = Widget;
  Widget->SendCommandUp(WIDGET_NOTIFY_FOCUS_IN);
  if (UpdateHighlight) Widget->UpdateHighlight();
}

BOOLEAN CPageContainer::MoveFocus(BOOLEAN Forward, BOOLEAN Wrap) {
  if (Widget == nullptr) return FALSE;
  CWidget *Remembered = Widget->GetFocusProxy();
  CWidget *Found = nullptr;
  if (Forward) {
    // Before any child took the focus the search starts at the first child.
    Found = Widget->FindNextFocusable(Remembered != nullptr ? Remembered->GetNextSibling() : Widget->GetFirstChild());
    if (Found == nullptr && Wrap) Found = Widget->FindNextFocusable(Widget->GetFirstChild());
  } else {
    Found = Widget->FindPreviousFocusable(Remembered != nullptr ? Remembered->GetPreviousSibling()
                                                                : Widget->GetLastChild());
    if (Found == nullptr && Wrap) Found = Widget->FindPreviousFocusable(Widget->GetLastChild());
  }
  if (Found == nullptr) return FALSE;
  GetEventLoop()->SetFocusWidget(Found);
  return TRUE;
}

// Modes 0, 1 and 3 to 6: up and down as the mode says, left and right always along the row.
VOID CPageContainer::OnColumnCommand(UINT32 Code, BOOLEAN TopWraps) {
  const INT32 Mode = NavigationMode;
  const BOOLEAN Wraps = TopWraps || (Mode != PAGE_NAV_PASS_AT_END && Mode != PAGE_NAV_ROW_STOP);
  switch (Code) {
    case WIDGET_CMD_UP:
      if (Mode == PAGE_NAV_DOWN_PASSES || Mode == PAGE_NAV_ROW_STOP) return;
      if (Mode == PAGE_NAV_UP_PASSES || Mode == PAGE_NAV_UP_DOWN_PASS) {
        Widget->SendCommandUp(Code);
        return;
      }
      break;
    case WIDGET_CMD_DOWN:
      if (Mode == PAGE_NAV_UP_PASSES || Mode == PAGE_NAV_ROW_STOP) return;
      if (Mode == PAGE_NAV_DOWN_PASSES || Mode == PAGE_NAV_UP_DOWN_PASS) {
        Widget->SendCommandUp(Code);
        return;
      }
      break;
    default:
      break;
  }
  switch (Code) {
    case WIDGET_CMD_LEFT:
    case WIDGET_CMD_UP:
    case WIDGET_CMD_RIGHT:
    case WIDGET_CMD_DOWN: {
      const BOOLEAN Forward = Code == WIDGET_CMD_RIGHT || Code == WIDGET_CMD_DOWN;
      if (MoveFocus(Forward, Wraps)) return;
      // Off the end without wrapping: mode 1 lets the container above go on; mode 6 stops.
      if (Mode == PAGE_NAV_PASS_AT_END) Widget->SendCommandUp(Code);
      return;
    }
    case WIDGET_CMD_TAB:
      Widget->SendCommandUp(Code);
      return;
    case WIDGET_NOTIFY_FOCUS_IN:
      RememberFocusedChild(TRUE);
      return;
    case CMD_REPAINT_UP:
      Widget->Invalidate();
      Widget->SendCommandUp(Code);
      return;
    default:
      return;
  }
}

// Mode 2 and modes of 8 or more: left and right along the row, Tab cycles, up and down
// are dropped.
VOID CPageContainer::OnRowCommand(UINT32 Code, BOOLEAN TopWraps) {
  switch (Code) {
    case WIDGET_CMD_LEFT:
    case WIDGET_CMD_RIGHT:
      if (!MoveFocus(Code == WIDGET_CMD_RIGHT, FALSE)) Widget->SendCommandUp(Code);
      return;
    case WIDGET_CMD_TAB:
      MoveFocus(TRUE, TRUE);
      return;
    case WIDGET_NOTIFY_FOCUS_IN:
      RememberFocusedChild(FALSE);
      return;
    case CMD_REPAINT_UP:
      Widget->Invalidate();
      Widget->SendCommandUp(Code);
      return;
    default:
      return;
  }
}

VOID CPageContainer::OnCommand(UINT32 Code) {
  if (IgnoresCommands()) return;
  const BOOLEAN TopWraps = AncestorIsTop();
  const INT32 Mode = NavigationMode;
  if (Mode == PAGE_NAV_PASS_ALL) {
    Widget->SendCommandUp(Code);
  } else if (Mode == PAGE_NAV_ROW_TAB || Mode >= 8 || Mode < 0) {
    OnRowCommand(Code, TopWraps);
  } else {
    OnColumnCommand(Code, TopWraps);
  }
}

// --- Transitions --------------------------------------------------------------------------

VOID CPageContainer::StartSlideAnimation() {
  if (Widget == nullptr) return;
  if (SlideAnimation != nullptr && SlideAnimation->Running) StopAnimation(SlideAnimation);
  const INT32 X = Widget->GetX();
  const INT32 Y = Widget->GetY();
  // The first slide takes the page's place as its home; every later one ends there.
  if (HomeX == -1) HomeX = X;
  if (HomeY == -1) HomeY = Y;
  TargetX = HomeX;
  TargetY = HomeY;
  SlideStartX = TargetX + Widget->GetWidth();
  SlideStartY = TargetY;
  SlideEndX = TargetX;
  SlideEndY = TargetY;
  if (FadeOut) Widget->SetVisible(1);
  if (SlideAnimation == nullptr) {
    // Without its record the page takes its end state at once.
    OnAnimationEnd(PAGE_ANIMATION_SLIDE);
    return;
  }
  StartAnimation(SlideAnimation);
  gLiveRefreshAllowed = 0;
}

VOID CPageContainer::FinishSlideAnimation() {
  if (SlideAnimation == nullptr || !SlideAnimation->Running) return;
  StopAnimation(SlideAnimation);
  OnAnimationEnd(PAGE_ANIMATION_SLIDE);
}

VOID CPageContainer::OnAnimationStep(UINT32 TargetId, double Progress) {
  if (Widget == nullptr) return;
  if (FadeOut) {
    Widget->SetAlpha((UINT8)((1.0 - Progress) * 255.0));
    return;
  }
  Widget->SetX((INT32)(SlideStartX + (SlideEndX - SlideStartX) * Progress));
  Widget->SetY((INT32)(SlideStartY + (SlideEndY - SlideStartY) * Progress));
}

VOID CPageContainer::OnAnimationEnd(UINT32 TargetId) {
  if (Widget != nullptr) {
    if (FadeOut) {
      Widget->SetAlpha(255);
      Widget->SetVisible(0);
      FadeOut = 0;
    } else {
      Widget->SetX(TargetX);
      Widget->SetY(TargetY);
    }
  }
  gLiveRefreshAllowed = 1;
}

VOID StopAdvancedPageAnimations(CPageContainer *Leaving, CPageContainer *Shown) {
  if (Leaving != nullptr && Leaving != Shown) {
    Leaving->FinishSlideAnimation();
    Leaving->FadeOut = 1;
    Leaving->StartSlideAnimation();
  }
  if (Shown != nullptr) Shown->StartSlideAnimation();
}

// --- CVaroSetupPageContainer ----------------------------------------------------------------

CVaroSetupPageContainer::CVaroSetupPageContainer(CWidget *Parent) : CPageContainer(Parent) {
  SetOwner((VOID *)&gVaroSetupPageContainerTag);
}

BOOLEAN CVaroSetupPageContainer::HandleKey(UINT32 Action) {
  return FALSE;
}

CWidget *CVaroSetupPageContainer::FindTabRow() {
  if (Widget == nullptr) return nullptr;
  for (CWidget *Child = Widget->GetFirstChild(); Child != nullptr; Child = Child->GetNextSibling()) {
    if (ElementHasClassTag(Child->GetEventHandler(), &gHorizontalListContainerTag)) return Child;
  }
  return nullptr;
}

VOID CVaroSetupPageContainer::OnCommand(UINT32 Code) {
  if (IgnoresCommands()) return;
  CWidget *TabRow = FindTabRow();
  switch (Code) {
    case WIDGET_CMD_LEFT:
    case WIDGET_CMD_RIGHT:
      if (TabRow != nullptr) {
        TabRow->GetEventHandler()->HandleKey(Code == WIDGET_CMD_LEFT ? ACTION_LEFT : ACTION_RIGHT);
      } else {
        // Without a tab row of its own the owner decides what left and right do (the
        // setup's forms switch between their tabs).
        ReportToOwner(WIDGET_EVENT_NAVIGATION_UNUSED, nullptr, TRUE);
      }
      return;
    case WIDGET_CMD_TAB:
      Widget->SendCommandUp(Code);
      return;
    case WIDGET_NOTIFY_FOCUS_IN: {
      RememberFocusedChild(TRUE);
      CWidget *SubPage = Widget->GetFocusProxy();
      if (SubPage == nullptr || !ElementHasClassTag(SubPage->GetEventHandler(), &gPageContainerTag)) return;
      // A sub-page that has no remembered focus of its own has no focused item to report.
      if (SubPage->GetFocusProxy() == nullptr) return;
      CWidget *Focused = SubPage->GetFocusProxy();
      // The chain is bounded by the tree's depth; a proxy that points back into the chain
      // must not hold the walk.
      for (UINT32 Depth = 0; Focused->GetFocusProxy() != nullptr && Depth < 64; Depth++) {
        Focused = Focused->GetFocusProxy();
      }
      // Every focus target is the visual of a widget object (a CWidgetBase).
      CElement *Handler = Focused->GetEventHandler();
      if (Handler == nullptr) return;
      ReportToOwner(WIDGET_EVENT_FOCUS_MOVED, static_cast<CWidgetBase *>(Handler)->GetBinding(), TRUE);
      return;
    }
    default:
      return;
  }
}

// --- CAnimatedPageContainer -----------------------------------------------------------------

CAnimatedPageContainer::CAnimatedPageContainer(CWidget *Parent)
    : CPageContainer(Parent),
      MoveStartX(0),
      MoveStartY(0),
      MoveEndX(0),
      MoveEndY(0),
      FinalX(0),
      FinalY(0),
      MoveAnimation(nullptr),
      Moving(0) {
  MoveAnimation = NewPageAnimation(&AnimationTable, PAGE_ANIMATION_MOVE);
}

CAnimatedPageContainer::~CAnimatedPageContainer() {
  FreePageAnimation(&MoveAnimation);
}

VOID CAnimatedPageContainer::OnCommand(UINT32 Code) {
  if (Widget == nullptr) return;
  switch (Code) {
    case WIDGET_CMD_LEFT:
    case WIDGET_CMD_UP:
      MoveFocus(FALSE, TRUE);
      return;
    case WIDGET_CMD_RIGHT:
    case WIDGET_CMD_DOWN:
    case WIDGET_CMD_TAB:
      MoveFocus(TRUE, TRUE);
      return;
    case WIDGET_NOTIFY_FOCUS_IN:
      RememberFocusedChild(TRUE);
      return;
    default:
      return;
  }
}

VOID CAnimatedPageContainer::OnAnimationStep(UINT32 TargetId, double Progress) {
  if (Widget == nullptr) return;
  Widget->SetX((INT32)(MoveStartX + (MoveEndX - MoveStartX) * Progress));
  Widget->SetY((INT32)(MoveStartY + (MoveEndY - MoveStartY) * Progress));
}

VOID CAnimatedPageContainer::OnAnimationEnd(UINT32 TargetId) {
  if (Widget != nullptr) {
    Widget->SetX(FinalX);
    Widget->SetY(FinalY);
  }
  Moving = 0;
  // The inherited slide record ends here too: the transition is over.
  if (TargetId == PAGE_ANIMATION_SLIDE) gLiveRefreshAllowed = 1;
}
