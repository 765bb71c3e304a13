// Pointer routing: hit tests under the router's root, the capture of the pressed widget,
// clicks, hover and leave. A disabled router, or one without a root to search, ignores
// every pointer event.
#include "toolkit/input_router.h"

#include "common/pool.h"
#include "toolkit/pool_object.h"
#include "toolkit/widget.h"

// Turns the event loop's pointer reports into calls on the widget found below HitTestRoot, with
// positions relative to that widget. Each handler checks Active() first, because the hit test
// dereferences the root. A left press sets Captured and the press point, later moves reach the
// captured widget as drags, and the release ends the capture and decides whether it was a click.
// Hovered, Captured and the roots are plain pointers, so they must be dropped before their widgets
// go away.
static SINGLETON_STORAGE<CInputRouter> gInputRouter;
static SINGLETON_STORAGE<CFocusManager> gFocusManager;

CInputRouter::CInputRouter()
    : RootStack(nullptr),
      RootStackLength(0),
      RootStackCapacity(0),
      HitTestRoot(nullptr),
      Captured(nullptr),
      Disabled(0),
      PointerListenerIndex(-1),
      Hovered(nullptr),
      PressX(-1),
      PressY(-1),
      FocusManager(nullptr) {}

// Covers the hover and the capture only; the current and saved roots are given up through
// PopHitTestRoot or ForgetRoots.
VOID ForgetWidgetInInputRouter(CWidget *Widget) {
  CInputRouter *Router = gInputRouter.Instance;
  if (Router == nullptr || Widget == nullptr) return;
  if (Router->Hovered == Widget) Router->Hovered = nullptr;
  if (Router->Captured == Widget) Router->Captured = nullptr;
}

CInputRouter *GetInputRouter() {
  if (gInputRouter.Instance != nullptr) return gInputRouter.Instance;
  CInputRouter *Router = new (gInputRouter.Bytes) CInputRouter();
  // Set before the calls below, so a nested GetInputRouter returns this object instead of building
  // a second one over it.
  gInputRouter.Instance = Router;
  Router->RootStack =
      (CWidget **)AllocateZeroedPoolBuffer(sizeof(CWidget *) * INPUT_ROOT_STACK_ENTRIES);
  // Without the buffer the capacity stays 0, and PushHitTestRoot can switch roots but not save
  // them.
  if (Router->RootStack != nullptr)
    Router->RootStackCapacity = sizeof(CWidget *) * INPUT_ROOT_STACK_ENTRIES;
  CEventLoop *Loop = GetEventLoop();
  Router->PointerListenerIndex = Loop->AddPointerListener(Router);
  gFocusManager.Instance = new (gFocusManager.Bytes) CFocusManager();
  Router->FocusManager = gFocusManager.Instance;
  Router->FocusManager->KeyListenerIndex = Loop->AddKeyListener(Router->FocusManager);
  return Router;
}

VOID ReleaseInputRouter() {
  CInputRouter *Router = gInputRouter.Instance;
  if (Router == nullptr) return;
  CEventLoop *Loop = GetEventLoop();
  // The slot is cleared only while it still holds this router, so another listener found there
  // stays registered.
  if (Router->PointerListenerIndex >= 0 &&
      Loop->PointerListeners[Router->PointerListenerIndex] == Router) {
    Loop->PointerListeners[Router->PointerListenerIndex] = nullptr;
  }
  CFocusManager *Focus = Router->FocusManager;
  if (Focus != nullptr) {
    if (Focus->KeyListenerIndex >= 0 && Loop->KeyListeners[Focus->KeyListenerIndex] == Focus) {
      Loop->KeyListeners[Focus->KeyListenerIndex] = nullptr;
    }
    Focus->FreeChain();
  }
  FreeAndNullPointer(&Router->RootStack);
  gFocusManager.Instance = nullptr;
  gInputRouter.Instance = nullptr;
}

EFI_STATUS CInputRouter::PushHitTestRoot(CWidget *NewRoot) {
  EFI_STATUS Status = EFI_OUT_OF_RESOURCES;
  // Length and capacity are in bytes. With 8-byte pointers the capacity is 16: pushes at lengths 0
  // and 8 fit, a third fails because 16 + 8 exceeds 16. The replaced root is then not saved, so a
  // later pop brings back an older one.
  if (RootStack != nullptr && RootStackLength + sizeof(CWidget *) <= RootStackCapacity) {
    RootStack[RootStackLength / sizeof(CWidget *)] = HitTestRoot;
    RootStackLength += sizeof(CWidget *);
    Status = EFI_SUCCESS;
  }
  HitTestRoot = NewRoot;
  return Status;
}

EFI_STATUS CInputRouter::PopHitTestRoot() {
  if (RootStack == nullptr || RootStackLength < sizeof(CWidget *)) return EFI_NOT_FOUND;
  RootStackLength -= sizeof(CWidget *);
  HitTestRoot = RootStack[RootStackLength / sizeof(CWidget *)];
  return EFI_SUCCESS;
}

// Keeps the stack buffer for reuse; with no root, Active() is false and events are ignored until a
// new root is set.
VOID CInputRouter::ForgetRoots() {
  HitTestRoot = nullptr;
  Captured = nullptr;
  Hovered = nullptr;
  RootStackLength = 0;
}

CWidget *CInputRouter::TargetAt(INT32 X, INT32 Y) {
  return HitTestRoot->HitTest(X, Y, TRUE);
}

VOID CInputRouter::OnPointerMove(INT32 X, INT32 Y, UINT32 Flags) {
  if (!Active()) return;
  CWidget *Target = TargetAt(X, Y);
  if (Hovered != nullptr && Hovered != Target) {
    CWidget *Left = Hovered;
    Hovered = nullptr;
    Left->OnPointerLeave(X - Left->GetScreenX(), Y - Left->GetScreenY(), Flags, Target);
  }
  // The captured widget gets the drag even when the pointer is outside it, so coordinates can be
  // negative: a widget at screen x 100 sees a pointer at 90 as -10. No new hover is recorded
  // meanwhile.
  if (Captured != nullptr) {
    Captured->OnPointerDrag(X - Captured->GetScreenX(), Y - Captured->GetScreenY(), Flags, Target);
  } else if (Target != nullptr) {
    Target->OnPointerMove(X - Target->GetScreenX(), Y - Target->GetScreenY(), Flags, Target);
    Hovered = Target;
  }
  // A reported move cancels a pending click. PollPointer sends a release ahead of the move from
  // the same report, so that move cannot cancel it.
  PressX = -1;
  PressY = -1;
}

VOID CInputRouter::OnLeftDown(INT32 X, INT32 Y, UINT32 Flags) {
  if (!Active()) return;
  CWidget *Target = TargetAt(X, Y);
  if (Target == nullptr) return;
  // Set before the call, so ForgetWidgetInInputRouter can still clear it if the handler destroys
  // the widget.
  Captured = Target;
  Target->OnPointerDown(X - Target->GetScreenX(), Y - Target->GetScreenY(), Flags, Target);
  PressX = X;
  PressY = Y;
}

static INT32 Distance(INT32 a, INT32 b) {
  // The 64-bit difference cannot overflow, and the result is capped: 2147483647 and -1 differ by
  // 2147483648, which becomes 2147483647.
  INT64 d = (INT64)a - (INT64)b;
  return d < 0 ? (INT32)(d < -0x7FFFFFFF ? 0x7FFFFFFF : -d)
               : (INT32)(d > 0x7FFFFFFF ? 0x7FFFFFFF : d);
}

VOID CInputRouter::OnLeftUp(INT32 X, INT32 Y, UINT32 Flags) {
  if (!Active()) return;
  if (Captured != nullptr) {
    CWidget *Target = TargetAt(X, Y);
    // Read before the handlers run, so the focus decision below uses the widget focused when the
    // button came up.
    CWidget *Focused = FocusManager != nullptr ? FocusManager->GetFocusedWidget() : nullptr;
    CWidget *Pressed = Captured;
    Captured = nullptr;
    if (Focused != nullptr && Focused != Pressed) {
      Focused->OnPointerUpElsewhere(X - Focused->GetScreenX(), Y - Focused->GetScreenY(), Flags,
                                    Target);
    }
    Pressed->OnPointerUp(X - Pressed->GetScreenX(), Y - Pressed->GetScreenY(), Flags, Target);
    BOOLEAN Recorded = PressX != -1 || PressY != -1;
    // After a press at x 100, a release at 120 can still click but one at 121 cannot. The click
    // goes to the pressed widget even if the release lies over a neighbour.
    if (Recorded && Distance(X, PressX) <= INPUT_CLICK_DISTANCE &&
        Distance(Y, PressY) <= INPUT_CLICK_DISTANCE) {
      if (Focused != nullptr && Focused != Pressed && FocusManager != nullptr)
        FocusManager->SetFocus(Pressed);
      Pressed->OnClick(X - Pressed->GetScreenX(), Y - Pressed->GetScreenY(), Flags, Target);
    }
  }
  PressX = -1;
  PressY = -1;
}

VOID CInputRouter::OnRightDown(INT32 X, INT32 Y, UINT32 Flags) {
  if (!Active()) return;
  CWidget *Target =
      HitTestRoot->HitTest(X - HitTestRoot->GetScreenX(), Y - HitTestRoot->GetScreenY(), TRUE);
  if (Target == nullptr) return;
  // Shares the left button's capture, so following moves arrive as drags, but no press point is
  // recorded.
  Captured = Target;
  Target->OnRightButtonDown(X - Target->GetScreenX(), Y - Target->GetScreenY(), Flags, Target);
}

VOID CInputRouter::OnRightUp(INT32 X, INT32 Y, UINT32 Flags) {
  if (!Active()) return;
  // The release goes to the widget under the pointer, which need not be the one that took the
  // press.
  Captured = nullptr;
  CWidget *Target = TargetAt(X, Y);
  if (Target != nullptr)
    Target->OnRightButtonUp(X - Target->GetScreenX(), Y - Target->GetScreenY(), Flags, Target);
}

VOID CInputRouter::OnMiddle(INT32 X, INT32 Y, UINT32 Flags) {
  if (!Active()) return;
  CWidget *Target = TargetAt(X, Y);
  if (Target != nullptr)
    Target->OnMiddleButton(X - Target->GetScreenX(), Y - Target->GetScreenY(), Flags, Target);
}

VOID CInputRouter::OnPointerEvent6(INT32 X, INT32 Y, UINT32 Flags) {
  if (!Active()) return;
  CWidget *Target = TargetAt(X, Y);
  if (Target == nullptr) return;
  // Captures without recording a press point, so this event alone does not prepare a click.
  Captured = Target;
  Target->OnPointerEvent6(X - Target->GetScreenX(), Y - Target->GetScreenY(), Flags, Target);
}

VOID CInputRouter::OnPointerEvent7(INT32 X, INT32 Y, UINT32 Flags) {
  if (!Active()) return;
  CWidget *Target = TargetAt(X, Y);
  if (Target == nullptr) return;
  Captured = Target;
  Target->OnPointerEvent7(X - Target->GetScreenX(), Y - Target->GetScreenY(), Flags, Target);
}

VOID CInputRouter::OnPointerEvent8(INT32 X, INT32 Y, UINT32 Flags) {
  if (!Active()) return;
  CWidget *Target = TargetAt(X, Y);
  if (Target == nullptr) return;
  Captured = Target;
  Target->OnPointerEvent8(X - Target->GetScreenX(), Y - Target->GetScreenY(), Flags, Target);
}

// Drops the hover without calling OnPointerLeave; the next move can record it afresh.
VOID CInputRouter::ResetHover() {
  if (!Active()) return;
  Hovered = nullptr;
}
