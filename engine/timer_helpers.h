// Timer and event helpers of the engine.
#pragma once

#include "uefi/uefi.h"

// A timer event (notify-signal when a notify function is given) at the TPL, set with the
// period (TimerPeriodic or TimerRelative, 100 ns units); closed and cleared again when
// setting the timer fails.
EFI_STATUS CreateTimerEvent(EFI_EVENT *Event, EFI_EVENT_NOTIFY Notify, VOID *Context, EFI_TIMER_DELAY Type,
                            UINT64 Period, EFI_TPL Tpl);
// Closes the event when there is one and clears the variable.
VOID CloseEventAndClear(EFI_EVENT *Event);
