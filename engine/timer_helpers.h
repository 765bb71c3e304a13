// Timer and event helpers of the engine.
#pragma once

#include "uefi/uefi.h"

// Creates a timer event at Tpl (of the notify-signal type if Notify is given) and arms
// it: TimerPeriodic or TimerRelative, Period in 100 ns units. If arming fails the event is
// closed again and *Event cleared.
EFI_STATUS CreateTimerEvent(EFI_EVENT *Event, EFI_EVENT_NOTIFY Notify, VOID *Context, EFI_TIMER_DELAY Type,
                            UINT64 Period, EFI_TPL Tpl);
// Closes the event when there is one and clears the variable.
VOID CloseEventAndClear(EFI_EVENT *Event);
