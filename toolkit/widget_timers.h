// Widget and callback timers in steps of 100 ms, served by one event-loop timer.
//
// Users fill widget-timer entries directly (the first inactive entry: active, widget,
// period and countdown equal, parameter); an expiring entry calls the widget's OnTimer
// with its parameter. Callback timers are registered with AddCallbackTimer and call the
// object's first operation. A timer is cancelled by clearing its entry's active flag;
// CancelTimer does that for a timer id (ids with bit 31 set are callback timers).
#pragma once

#include "toolkit/event_loop.h"

class CWidget;

#define WIDGET_TIMER_ENTRIES 64
#define WIDGET_TIMER_TICK_MS 100
#define CALLBACK_TIMER_ID_FLAG 0x80000000u
#define WIDGET_TIMER_NONE 0xFFFFFFFFu  // the id of a timer that could not be made

typedef struct {
  UINT8 Active;
  CWidget *Widget;
  INT32 Period;  // ticks of 100 ms
  INT32 Countdown;
  INT32 Parameter;  // passed to the widget
} WIDGET_TIMER_ENTRY;

typedef struct {
  UINT8 Active;
  CTimerCallback *Object;
  INT32 Period;  // ticks of 100 ms
  INT32 Countdown;
} CALLBACK_TIMER_ENTRY;

class CWidgetTimerManager : public CTimerCallback {
 public:
  // All entries inactive; takes an event-loop timer slot of 100 ms (index -1 when none).
  CWidgetTimerManager();

  // Every 100 ms (with the loop's catch-up): each active entry counts down and fires at
  // zero, widget entries first, then callback entries.
  VOID OnTimer() override;

  // The first inactive callback entry: its id 0x80000000 + index, or WIDGET_TIMER_NONE.
  UINT32 AddCallbackTimer(CTimerCallback *Object, INT32 Ticks);
  // Clears the active flag of the timer's entry; WIDGET_TIMER_NONE and ids outside the
  // tables change nothing.
  VOID CancelTimer(UINT32 TimerId);

  WIDGET_TIMER_ENTRY WidgetTimers[WIDGET_TIMER_ENTRIES];
  CALLBACK_TIMER_ENTRY CallbackTimers[WIDGET_TIMER_ENTRIES];
  INT32 LoopTimerIndex;
};

// The manager (made on first call, never freed).
CWidgetTimerManager *GetWidgetTimerManager();

// Takes the manager's slot out of the loop's timer table and forgets it.
VOID ReleaseWidgetTimerManager();
