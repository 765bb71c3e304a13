// The event loop: its construction, the passes of the main and modal loops, the tick and
// timer tables and the broadcasts to the key and pointer listeners. Keyboard and pointer
// polling are in input_polling.cpp.
#include "toolkit/event_loop.h"

#include <string.h>

#include "common/globals.h"
#include "toolkit/clock.h"
#include "toolkit/deferred_updates.h"
#include "toolkit/input_router.h"
#include "toolkit/pool_object.h"
#include "uefi/hardware.h"

// Spins a single lazily built loop object that drives the setup by polling. Requests travel
// through flags: code anywhere raises a repaint, dirty-region or animation flag, and a later pass
// clears it and calls the tick slots of that type. Input then goes out through the listener
// tables, after which due timers fire and deferred updates are flushed. In every table a null
// pointer marks a free slot, so registration takes the first gap and walks skip nulls. The main
// and modal loops share these steps and tables but have separate exit flags.
PAGE_SWITCH_REQUEST gPageSwitchRequest;
EVENT_LOOP_HOOKS gEventLoopHooks;
UINT8 gModalSinglePass;

static SINGLETON_STORAGE<CEventLoop> gEventLoop;

// The constructor looks up its protocols once, so gBS and gST must be set before the first call;
// otherwise the pointer and keyboard interfaces stay null for the life of this instance.
CEventLoop *GetEventLoop() {
  if (gEventLoop.Instance == nullptr) gEventLoop.Instance = new (gEventLoop.Bytes) CEventLoop();
  return gEventLoop.Instance;
}

CEventLoop *PeekEventLoop() {
  return gEventLoop.Instance;
}

// Reads the instance directly instead of calling GetEventLoop, so that destroying a widget never
// builds a loop as a side effect.
VOID ForgetWidgetInKeyListeners(CWidget *Widget) {
  CEventLoop *Loop = gEventLoop.Instance;
  if (Loop == nullptr) return;
  for (UINT32 Index = 0; Index < EVENT_LOOP_KEY_LISTENERS; Index++) {
    if (Loop->KeyListeners[Index] != nullptr) Loop->KeyListeners[Index]->ForgetWidget(Widget);
  }
}

// No destructor runs and no listener is told. Timers, tick callbacks and listeners registered with
// the old loop must be added again to the next one.
VOID ForgetEventLoop() {
  gEventLoop.Instance = nullptr;
}

CEventLoop::CEventLoop() {
  // Every table entry free, every flag clear (the loop has no operations table of its own).
  memset((VOID *)this, 0, sizeof(*this));
  if (gBS == nullptr) return;
  VOID *Interface = nullptr;
  if (gBS->LocateProtocol(&gEfiSimplePointerProtocolGuid, nullptr, &Interface) == EFI_SUCCESS) {
    SimplePointer = (EFI_SIMPLE_POINTER_PROTOCOL *)Interface;
    if (SimplePointer != nullptr && SimplePointer->Mode != nullptr) {
      ResolutionX = (UINT32)SimplePointer->Mode->ResolutionX;
      ResolutionY = (UINT32)SimplePointer->Mode->ResolutionY;
    }
  }
  if (gST == nullptr || gST->ConsoleInHandle == nullptr) return;
  Interface = nullptr;
  if (gBS->HandleProtocol(gST->ConsoleInHandle, &gKeyCodeProtocolGuid, &Interface) == EFI_SUCCESS &&
      Interface != nullptr) {
    KeyCode = (KEY_CODE_PROTOCOL *)Interface;
    // Returning here leaves TextInputEx null, so at most one of the two keyboard interfaces is
    // set.
    return;
  }
  Interface = nullptr;
  if (gBS->HandleProtocol(gST->ConsoleInHandle, &gEfiSimpleTextInputExProtocolGuid, &Interface) ==
      EFI_SUCCESS) {
    TextInputEx = (EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *)Interface;
  }
}

// Each flag is cleared before its callbacks run, so a request raised by a callback survives. The
// order matters too: a dirty region raised during repaint is composed in this same pass, while a
// repaint raised by an animation step waits for the next one.
VOID CEventLoop::RunCommonSteps() {
  if (RepaintRequested) {
    RepaintRequested = 0;
    RunTickCallbacks(TICK_TYPE_REPAINT);
  }
  if (DirtyRegionRequested) {
    DirtyRegionRequested = 0;
    RunTickCallbacks(TICK_TYPE_DIRTY_REGION);
  }
  if (AnimationRunning) {
    AnimationRunning = 0;
    RunTickCallbacks(TICK_TYPE_ANIMATION);
  }
  PollKeyboard();
  PollPointer();
  RunDueTimers();
}

VOID CEventLoop::RunPageSwitch() {
  if (!gPageSwitchRequest.Pending || gPageSwitchRequest.PageNode == nullptr) return;
  if (gEventLoopHooks.ShowPageNode != nullptr) {
    gEventLoopHooks.ShowPageNode(gPageSwitchRequest.PageSet, gPageSwitchRequest.PageNode);
  }
  // Cleared even when no hook is installed, so a request posted without a front end is dropped
  // rather than retried each pass.
  gPageSwitchRequest.Pending = 0;
}

VOID CEventLoop::Run() {
  // An exit request made before this point is discarded, and at least one pass runs.
  MainLoopExit = 0;
  do {
    RunCommonSteps();
    RunPageSwitch();
    if (gEventLoopHooks.ApplyFormSetChanges != nullptr) gEventLoopHooks.ApplyFormSetChanges();
    // Flushed after the page switch and form-set changes, so updates they schedule still run in
    // this pass.
    GetDeferredUpdateList()->Flush();
    if (PointerProvider != nullptr && PointerProvider->Device != nullptr &&
        PointerProvider->Device->EndOfPass != nullptr) {
      PointerProvider->Device->EndOfPass(PointerProvider);
    }
  } while (!MainLoopExit);
}

VOID CEventLoop::RunModal() {
  ModalExit = 0;
  do {
    RunCommonSteps();
    GetDeferredUpdateList()->Flush();
    if (gModalSinglePass == 1) ModalExit = 1;
  } while (!ModalExit);
}

INT32 CEventLoop::AddTickCallback(CTickCallback *Object, UINT32 Type, UINT32 Parameter) {
  // A null object would leave the slot looking free while the caller held its index.
  if (Object == nullptr) return -1;
  for (INT32 i = 0; i < EVENT_LOOP_TICK_SLOTS; i++) {
    if (TickCallbacks[i].Object != nullptr) continue;
    TickCallbacks[i].Object = Object;
    TickCallbacks[i].Type = Type;
    TickCallbacks[i].Parameter = Parameter;
    return i;
  }
  return -1;
}

VOID CEventLoop::RunTickCallbacks(UINT32 Type) {
  for (INT32 i = 0; i < EVENT_LOOP_TICK_SLOTS; i++) {
    CTickCallback *Object = TickCallbacks[i].Object;
    if (Object != nullptr && TickCallbacks[i].Type == Type)
      Object->OnTick(Type, TickCallbacks[i].Parameter);
  }
}

INT32 CEventLoop::AddTimer(CTimerCallback *Object, INT32 PeriodMs) {
  if (Object == nullptr) return -1;
  for (INT32 i = 0; i < EVENT_LOOP_TIMER_SLOTS; i++) {
    if (Timers[i].Object != nullptr) continue;
    Timers[i].Object = Object;
    Timers[i].Period = PeriodMs;
    // Counting starts now, so the first firing comes one full period after registration.
    Timers[i].LastFiring = GetToolkitMilliseconds();
    return i;
  }
  return -1;
}

VOID CEventLoop::RunDueTimers() {
  UINT32 Now = (UINT32)GetToolkitMilliseconds();
  for (INT32 i = 0; i < EVENT_LOOP_TIMER_SLOTS; i++) {
    if (Timers[i].Object == nullptr) continue;
    INT32 Period = Timers[i].Period;
    // A period that is not positive can never become due (and would divide by zero).
    if (Period <= 0) continue;
    // Subtracting in 32 bits stays correct when the low half of the clock wraps: Now 5 and a last
    // firing of 0xFFFFFFF0 give 21 ms.
    INT32 Elapsed = (INT32)(Now - (UINT32)Timers[i].LastFiring);
    if (Elapsed < Period) continue;
    INT32 Count = Elapsed / Period;
    for (INT32 n = 0; n < Count; n++) {
      // Read again for each firing, because a callback may free its own slot, which ends the
      // remaining catch-up calls.
      CTimerCallback *Object = Timers[i].Object;
      if (Object != nullptr) Object->OnTimer();
    }
    // Advancing by whole periods, not to Now, keeps the remainder. With period 100 and 250 ms
    // elapsed, the timer fires twice, the mark moves 200, and the other 50 ms count towards the
    // next firing.
    Timers[i].LastFiring += (UINT64)Count * (UINT64)Period;
  }
}

INT32 CEventLoop::AddKeyListener(CKeyListener *Listener) {
  for (INT32 i = 0; i < EVENT_LOOP_KEY_LISTENERS; i++) {
    if (KeyListeners[i] != nullptr) continue;
    KeyListeners[i] = Listener;
    return i;
  }
  return -1;
}

// Slot order has meaning here: CancelPointerPress keeps entry 0 and empties the others, so the
// input router has to be registered first.
INT32 CEventLoop::AddPointerListener(CPointerListener *Listener) {
  for (INT32 i = 0; i < EVENT_LOOP_POINTER_LISTENERS; i++) {
    if (PointerListeners[i] != nullptr) continue;
    PointerListeners[i] = Listener;
    return i;
  }
  return -1;
}

VOID CEventLoop::RegisterFocusTarget(CWidget *Widget, BOOLEAN Enabled) {
  for (CKeyListener *Listener : KeyListeners) {
    if (Listener != nullptr) Listener->RegisterTarget(Widget, Enabled);
  }
}

VOID CEventLoop::FocusFirstTarget() {
  for (CKeyListener *Listener : KeyListeners) {
    if (Listener != nullptr) Listener->FocusFirst();
  }
}

VOID CEventLoop::ClearFocusChains() {
  for (CKeyListener *Listener : KeyListeners) {
    if (Listener != nullptr) Listener->ClearChain();
  }
}

VOID CEventLoop::SetFocusWidget(CWidget *Widget) {
  for (CKeyListener *Listener : KeyListeners) {
    if (Listener != nullptr) Listener->SetFocus(Widget);
  }
}

VOID CEventLoop::ResetPointerTracking() {
  for (CPointerListener *Listener : PointerListeners) {
    if (Listener != nullptr) Listener->ResetHover();
  }
}

VOID CEventLoop::CancelPointerPress() {
  CInputRouter *Router = GetInputRouter();
  INT32 SavedX = Router->PressX, SavedY = Router->PressY;
  // A press point far from the release below: the router ends its capture without a click.
  Router->PressX = 100;
  Router->PressY = 100;
  if (PointerListeners[0] != nullptr) PointerListeners[0]->OnLeftUp(0, 0, 0);
  for (INT32 i = 1; i < EVENT_LOOP_POINTER_LISTENERS; i++) {
    if (PointerListeners[i] == nullptr) continue;
    PointerListeners[i]->OnLeftUp(0, 0, 0);
    PointerListeners[i] = nullptr;
  }
  // The router's real press point is put back once all listeners have seen the artificial release.
  Router->PressX = SavedX;
  Router->PressY = SavedY;
}
