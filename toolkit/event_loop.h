// The event loop of the graphical setup.
//
// Nothing here waits on a firmware event: the loop spins, and every pass polls. A pass
// serves the repaint, composition and animation requests raised since the previous one,
// reads one key (through the vendor key-code protocol when the console offers it, through
// simple text input ex otherwise) and one pointer report (from the front end's provider),
// fires the timers that are due, shows a page the front end posted, lets the forms engine
// apply the form-set changes other drivers queued, and flushes the deferred updates.
// Run drives a whole setup session. RunModal serves dialogs and callers that want to pump
// one pass at a time (ModalSinglePass); a modal pass leaves out posted pages, queued
// form-set changes and the pointer device's end-of-pass call. Whoever plugs into
// the loop (a timer, a tick callback, a listener for keys or for the pointer) takes the
// first empty entry of the matching fixed table, and frees it again by writing null.
#pragma once

#include "engine/key_action.h"
#include "uefi/protocol/key_code.h"
#include "uefi/protocol/pointer_device.h"
#include "uefi/protocol/simple_pointer.h"
#include "uefi/protocol/simple_text_in_ex.h"
#include "uefi/uefi.h"

class CWidget;

#define EVENT_LOOP_KEY_LISTENERS 5
#define EVENT_LOOP_POINTER_LISTENERS 5
#define EVENT_LOOP_TIMER_SLOTS 20
#define EVENT_LOOP_TICK_SLOTS 10

// Tick types: the steps a pass runs when they were asked for.
#define TICK_TYPE_REPAINT 1       // layout and rendering of changed widgets
#define TICK_TYPE_DIRTY_REGION 2  // composition of the dirty rectangles, copied to the screen
#define TICK_TYPE_ANIMATION 3     // a step of the running animations

// An object whose first operation the loop calls with (type, parameter) when a step of
// that type is due (repaint manager: 1 and 2, animation service: 3).
class CTickCallback {
 public:
  virtual VOID OnTick(UINT32 Type, UINT32 Parameter) = 0;

 protected:
  ~CTickCallback() {}
};

// An object whose first operation a timer calls on each firing.
class CTimerCallback {
 public:
  virtual VOID OnTimer() = 0;

 protected:
  ~CTimerCallback() {}
};

// A key listener (the focus manager is the toolkit's): operations in this order.
class CKeyListener {
 public:
  virtual VOID HandleKey(UINT32 Action) = 0;                                                    // 0
  // Nothing in this system calls this entry; the focus manager fills it with a no-op.
  virtual VOID Reserved1() = 0;                                                                 // 1
  virtual VOID RegisterTarget(CWidget *Widget, BOOLEAN Enabled) = 0;                            // 2
  virtual VOID FocusFirst() = 0;                                                                // 3
  virtual VOID ReorderTargets(CWidget *const *Widgets, UINT32 Count) = 0;                       // 4
  virtual VOID InsertTargetsAfter(CWidget *Widget, CWidget *const *Widgets, UINT32 Count) = 0;  // 5
  virtual VOID RemoveTargetsAfter(CWidget *Widget, CWidget *const *Widgets, UINT32 Count) = 0;  // 6
  virtual VOID ClearChain() = 0;                                                                // 7
  virtual CWidget *GetFocusedOrFirst() = 0;                                                     // 8
  virtual VOID SetFocus(CWidget *Widget) = 0;                                                   // 9
  virtual VOID ClearFocusIf(CWidget *Widget) = 0;            // 10
  virtual VOID FindTarget(UINT32 Query, CWidget **Out) = 0;  // 11
  // After the table: a widget being destroyed is forgotten (its entry and the focus, without
  // focus calls), so no later key or query reaches freed memory. Listeners that keep no
  // widgets need not override it.
  virtual VOID ForgetWidget(CWidget *Widget) {}

 protected:
  ~CKeyListener() {}
};

// A pointer listener (the input router, and drag trackers while a drag lasts): each of
// the first nine operations gets (x, y, flags) in screen pixels. OnPointerEvent6 to
// OnPointerEvent8 are further pointer events that the loop's own polling never produces;
// the router still passes them on to the widget under the pointer.
class CPointerListener {
 public:
  virtual VOID OnPointerMove(INT32 X, INT32 Y, UINT32 Flags) = 0;    // 0
  virtual VOID OnLeftDown(INT32 X, INT32 Y, UINT32 Flags) = 0;       // 1
  virtual VOID OnLeftUp(INT32 X, INT32 Y, UINT32 Flags) = 0;         // 2
  virtual VOID OnRightDown(INT32 X, INT32 Y, UINT32 Flags) = 0;      // 3
  virtual VOID OnRightUp(INT32 X, INT32 Y, UINT32 Flags) = 0;        // 4
  virtual VOID OnMiddle(INT32 X, INT32 Y, UINT32 Flags) = 0;         // 5
  virtual VOID OnPointerEvent6(INT32 X, INT32 Y, UINT32 Flags) = 0;  // 6
  virtual VOID OnPointerEvent7(INT32 X, INT32 Y, UINT32 Flags) = 0;  // 7
  virtual VOID OnPointerEvent8(INT32 X, INT32 Y, UINT32 Flags) = 0;  // 8
  virtual VOID ResetHover() = 0;                                     // 9

 protected:
  ~CPointerListener() {}
};

// One pointer report of the front end's pointer-state provider.
typedef struct {
  INT32 X;  // screen pixels
  INT32 Y;
  UINT8 Left;  // non-zero = held (the wheel bytes: a notch turned)
  UINT8 Right;
  UINT8 Middle;
  UINT8 WheelUp;
  UINT8 WheelDown;
} POINTER_STATE;
static_assert(offsetof(POINTER_STATE, Left) == 8);
static_assert(offsetof(POINTER_STATE, WheelDown) == 12);

// The front end's pointer source. GetPointerState fills in a fresh report, or answers
// EFI_NOT_READY while the pointer has not moved and no button changed. At the end of
// each main-loop pass the loop hands the provider to the device's EndOfPass entry
// (byte offset 160 of the protocol table).
class CPointerStateProvider {
 public:
  virtual EFI_STATUS GetPointerState(POINTER_STATE *State) = 0;

  POINTER_DEVICE_PROTOCOL *Device;

 protected:
  CPointerStateProvider() : Device(nullptr) {}
  ~CPointerStateProvider() {}
};

typedef struct {
  CTimerCallback *Object;  // null: a free slot
  INT32 Period;            // milliseconds, positive
  UINT64 LastFiring;       // milliseconds
} TIMER_SLOT;

typedef struct {
  CTickCallback *Object;  // null: a free slot
  UINT32 Type;
  UINT32 Parameter;
} TICK_CALLBACK;

// A page switch posted by the front end for the main loop (read and cleared by Run).
typedef struct {
  UINT8 Pending;
  VOID *PageSet;
  VOID *PageNode;
} PAGE_SWITCH_REQUEST;

extern PAGE_SWITCH_REQUEST gPageSwitchRequest;

// The main loop's steps that belong to other layers, filled in by them: showing a posted
// page (the front end) and applying the queue of form-set changes that other drivers
// caused (the forms engine's change layer, which also decides whether the queue may be
// applied while a driver call or the text-mode page is busy with it). A null entry skips
// its step.
typedef struct {
  VOID (*ShowPageNode)(VOID *PageSet, VOID *PageNode);
  VOID (*ApplyFormSetChanges)(VOID);
} EVENT_LOOP_HOOKS;

extern EVENT_LOOP_HOOKS gEventLoopHooks;

// Set to 1 around a call that must pump exactly one modal pass: RunModal then stops by
// itself after the pass it is in.
extern UINT8 gModalSinglePass;

class CEventLoop {
 public:
  // Clears the tables, locates the simple pointer (its resolutions) and, on the console-in
  // handle, the key-code protocol or else simple text input ex. Missing protocols are
  // tolerated: resolutions stay 0, and without a key protocol the keyboard is not polled.
  CEventLoop();

  // The main loop; returns after the pass in which the main-loop exit flag became set.
  VOID Run();
  // The modal loop; returns after the pass in which the modal exit flag became set, or
  // after one pass while gModalSinglePass is 1.
  VOID RunModal();

  // The first free tick slot gets {object, type, parameter}: its index, or -1 when all
  // ten are taken.
  INT32 AddTickCallback(CTickCallback *Object, UINT32 Type, UINT32 Parameter);
  VOID RunTickCallbacks(UINT32 Type);
  // The first free timer slot gets {object, period, now}: its index, or -1.
  INT32 AddTimer(CTimerCallback *Object, INT32 PeriodMs);
  // Each set timer whose period has elapsed fires once per whole elapsed period.
  VOID RunDueTimers();

  // Reads at most one key and dispatches it: 0 when a key went out, -1 otherwise.
  INT32 PollKeyboard();
  // Handles one report of the pointer provider: 0 when there was one, -1 when it had
  // nothing new.
  INT32 PollPointer();
  // Maps the current key record to an action and gives it to every key listener.
  VOID DispatchKey();

  // Broadcasts to the key listeners, in slot order.
  VOID RegisterFocusTarget(CWidget *Widget, BOOLEAN Enabled);
  VOID FocusFirstTarget();
  VOID ClearFocusChains();
  VOID SetFocusWidget(CWidget *Widget);
  // ResetHover of every pointer listener: each forgets the widget it saw under the pointer.
  VOID ResetPointerTracking();
  // Ends a press without a click: the router (the first pointer listener) gets a release
  // far from its press point, and every other registered pointer listener (the drag
  // trackers) gets the same release and loses its table entry.
  VOID CancelPointerPress();

  // Registration helpers: the first free listener entry (its index, or -1).
  INT32 AddKeyListener(CKeyListener *Listener);
  INT32 AddPointerListener(CPointerListener *Listener);

  UINT8 MainLoopExit;
  UINT8 ModalExit;
  EFI_SIMPLE_POINTER_PROTOCOL *SimplePointer;
  EFI_SIMPLE_TEXT_INPUT_EX_PROTOCOL *TextInputEx;
  KEY_CODE_PROTOCOL *KeyCode;
  EFI_KEY_DATA KeyData;
  KEY_RECORD KeyRecord;
  UINT8 RepaintRequested;
  UINT8 DirtyRegionRequested;
  UINT8 AnimationRunning;
  INT32 PointerX;
  INT32 PointerY;
  UINT32 ResolutionX;
  UINT32 ResolutionY;
  UINT8 LeftHeld;
  UINT8 MiddleHeld;
  UINT8 RightHeld;
  CKeyListener *KeyListeners[EVENT_LOOP_KEY_LISTENERS];
  CPointerListener *PointerListeners[EVENT_LOOP_POINTER_LISTENERS];
  TIMER_SLOT Timers[EVENT_LOOP_TIMER_SLOTS];
  TICK_CALLBACK TickCallbacks[EVENT_LOOP_TICK_SLOTS];
  POINTER_STATE PointerState;
  CPointerStateProvider *PointerProvider;

 private:
  // The part of a pass that the main and the modal loop share: the repaint, composition
  // and animation callbacks that were requested, then keyboard, pointer and due timers.
  VOID RunCommonSteps();
  VOID RunPageSwitch();
  // Gives one pointer event (a POINTER_* code of input_polling.cpp) to every registered
  // listener, at the stored position.
  VOID TellPointerListeners(UINT32 Operation);
  VOID ReadKeyCode();
  BOOLEAN ReadOneKeyCode();
};

// The event loop (made on first call, never freed).
CEventLoop *GetEventLoop();
// The event loop when one exists, else null (nothing is made).
CEventLoop *PeekEventLoop();
// Every key listener of an existing loop forgets the widget (a widget's destructor).
VOID ForgetWidgetInKeyListeners(CWidget *Widget);

// Forgets the event loop so that the next GetEventLoop makes a new one (the loop holds
// nothing of its own to give back).
VOID ForgetEventLoop();
