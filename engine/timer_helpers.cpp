// Timer and event helpers.
#include "engine/timer_helpers.h"

#include "common/globals.h"

// Pairs event creation with teardown: a timer is created first and armed second, and a failed
// SetTimer goes through CloseEventAndClear, whose null checks turn a repeated close of the same
// variable into a no-op.
EFI_STATUS CreateTimerEvent(EFI_EVENT *Event, EFI_EVENT_NOTIFY Notify, VOID *Context, EFI_TIMER_DELAY Type,
                            UINT64 Period, EFI_TPL Tpl) {
  if (!Event) return EFI_INVALID_PARAMETER;
  UINT32 type = EVT_TIMER | (Notify ? EVT_NOTIFY_SIGNAL : 0);
  EFI_STATUS status = gBS->CreateEvent(type, Tpl, Notify, Context, Event);
  if (EFI_ERROR(status)) return status;
  status = gBS->SetTimer(*Event, Type, Period);
  if (EFI_ERROR(status)) CloseEventAndClear(Event);
  return status;
}

VOID CloseEventAndClear(EFI_EVENT *Event) {
  if (!Event || !*Event) return;
  gBS->CloseEvent(*Event);
  *Event = nullptr;
}
