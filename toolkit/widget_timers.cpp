// The 100 ms widget and callback timers.
#include "toolkit/widget_timers.h"

#include "toolkit/pool_object.h"
#include "toolkit/widget.h"

// Keeps two fixed tables of periodic timers and drives both from a single event-loop timer. The
// manager is built in static storage on first request and registers itself with the loop; each
// loop tick then walks the tables, counting active entries down. Releasing it detaches it from the
// loop, and a later request builds a fresh one with empty tables.
static SINGLETON_STORAGE<CWidgetTimerManager> gWidgetTimerManager;

CWidgetTimerManager::CWidgetTimerManager() : WidgetTimers(), CallbackTimers(), LoopTimerIndex(-1) {
  LoopTimerIndex = GetEventLoop()->AddTimer(this, WIDGET_TIMER_TICK_MS);
}

CWidgetTimerManager *GetWidgetTimerManager() {
  if (gWidgetTimerManager.Instance == nullptr) {
    gWidgetTimerManager.Instance = new (gWidgetTimerManager.Bytes) CWidgetTimerManager();
  }
  return gWidgetTimerManager.Instance;
}

VOID ReleaseWidgetTimerManager() {
  CWidgetTimerManager *Manager = gWidgetTimerManager.Instance;
  if (Manager == nullptr) return;
  CEventLoop *Loop = GetEventLoop();
  // The slot is cleared only while it still holds this manager; an index of -1 must not reach the
  // table.
  if (Manager->LoopTimerIndex >= 0 && Loop->Timers[Manager->LoopTimerIndex].Object == Manager) {
    Loop->Timers[Manager->LoopTimerIndex].Object = nullptr;
  }
  gWidgetTimerManager.Instance = nullptr;
}

VOID CWidgetTimerManager::OnTimer() {
  for (WIDGET_TIMER_ENTRY &Entry : WidgetTimers) {
    if (!Entry.Active) continue;
    // Ticks of 3 count 2, 1, 0 and fire on the third pass.
    if (--Entry.Countdown != 0) continue;
    if (Entry.Widget != nullptr) Entry.Widget->OnTimer(Entry.Parameter);
    // Reloaded after the call, so a countdown the callback writes into its own entry is
    // overwritten.
    Entry.Countdown = Entry.Period;
  }
  for (CALLBACK_TIMER_ENTRY &Entry : CallbackTimers) {
    if (!Entry.Active) continue;
    if (--Entry.Countdown != 0) continue;
    if (Entry.Object != nullptr) Entry.Object->OnTimer();
    Entry.Countdown = Entry.Period;
  }
}

UINT32 CWidgetTimerManager::AddCallbackTimer(CTimerCallback *Object, INT32 Ticks) {
  for (UINT32 i = 0; i < WIDGET_TIMER_ENTRIES; i++) {
    CALLBACK_TIMER_ENTRY &Entry = CallbackTimers[i];
    if (Entry.Active) continue;
    Entry.Object = Object;
    Entry.Active = 1;
    Entry.Period = Ticks;
    Entry.Countdown = Ticks;
    return CALLBACK_TIMER_ID_FLAG + i;
  }
  return WIDGET_TIMER_NONE;
}

VOID CWidgetTimerManager::CancelTimer(UINT32 TimerId) {
  // The id of a timer that was never made addresses no entry (it is not index 0x7FFFFFFF).
  if (TimerId == WIDGET_TIMER_NONE) return;
  if ((TimerId & CALLBACK_TIMER_ID_FLAG) != 0) {
    // Id 0x80000005 gives index 5.
    UINT32 Index = TimerId & ~CALLBACK_TIMER_ID_FLAG;
    if (Index < WIDGET_TIMER_ENTRIES) CallbackTimers[Index].Active = 0;
  } else if (TimerId < WIDGET_TIMER_ENTRIES) {
    WidgetTimers[TimerId].Active = 0;
  }
}
