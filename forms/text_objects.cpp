// The engine's text-mode object system: the root object, the base control, the hot key,
// the clickable area and the action source that feeds them keys and timer ticks.
#include "forms/text_objects.h"

#include <string.h>

#include "common/globals.h"
#include "common/pool.h"
#include "engine/hooks.h"
#include "engine/page_helpers.h"
#include "engine/timer_helpers.h"
#include "uefi/protocol/key_code.h"

// --- Unsupported slots -----------------------------------------------------------------------

EFI_STATUS ReturnUnsupported(VOID *) { return EFI_UNSUPPORTED; }
// One overload exists per slot signature, so the cast in a class table, such as
// (OBJECT_SET_FOCUS)ReturnUnsupported, picks the matching body at compile time. A slot type with a
// new signature needs its own overload here.
EFI_STATUS ReturnUnsupported(VOID *, UINT8) { return EFI_UNSUPPORTED; }
EFI_STATUS ReturnUnsupported(VOID *, VOID *) { return EFI_UNSUPPORTED; }
EFI_STATUS ReturnUnsupported(VOID *, ACTION_SOURCE *) { return EFI_UNSUPPORTED; }
EFI_STATUS ReturnUnsupported(VOID *, VOID *, OBJECT_CALLBACK, VOID *) { return EFI_UNSUPPORTED; }
EFI_STATUS ReturnUnsupported(VOID *, UINT16, UINT16) { return EFI_UNSUPPORTED; }
EFI_STATUS ReturnUnsupported(VOID *, UINT8, UINT8) { return EFI_UNSUPPORTED; }
EFI_STATUS ReturnUnsupported(VOID *, VOID *, UINT16 *) { return EFI_UNSUPPORTED; }

// The control slots 6-10 of a class that is not a control.
#define NO_CONTROL_SLOTS                                                                      \
  (OBJECT_SET_FOCUS)ReturnUnsupported, (OBJECT_SET_POSITION)ReturnUnsupported,               \
      (OBJECT_SET_DIMENSIONS)ReturnUnsupported, (OBJECT_SET_ATTRIBUTES)ReturnUnsupported,     \
      (OBJECT_GET_HEIGHT)ReturnUnsupported

// Child classes call the root's operations through this table. HandleAction is unsupported at this
// level, so a class that wants input has to put its own handler in slot 4.
EngineObjectMethods gObjectRootClass = {
    ObjectRootCreate, ObjectRootDestroy, ObjectRootInitialise, ObjectRootDraw,
    (OBJECT_HANDLE_ACTION)ReturnUnsupported, ControlSetCallback, NO_CONTROL_SLOTS,
};

EngineObjectMethods gControlClass = {
    ControlCreate,
    ControlDestroy,
    ControlInitialise,
    ObjectRootDraw,
    (OBJECT_HANDLE_ACTION)ReturnUnsupported,
    ControlSetCallback,
    (OBJECT_SET_FOCUS)ReturnUnsupported,
    ControlSetPosition,
    ControlSetDimensions,
    ControlSetAttributes,
    (OBJECT_GET_HEIGHT)ReturnUnsupported,
};

// The hot key and the clickable area destroy through the base control: the root's
// Destroy, then the record on the flag.
EngineObjectMethods gHotkeyClass = {
    HotkeyCreate, ControlDestroy, HotkeyInitialise, ObjectRootDraw, HotkeyHandleAction, ControlSetCallback,
    NO_CONTROL_SLOTS,
};

EngineObjectMethods gClickAreaClass = {
    ClickAreaCreate, ControlDestroy, ClickAreaInitialise, ObjectRootDraw, ClickAreaHandleAction,
    ControlSetCallback, NO_CONTROL_SLOTS,
};

ACTION_SOURCE_METHODS gActionSourceClass = {ActionSourceCreate, ActionSourceDestroy, GetAction, ClearAction};

// --- Root object -----------------------------------------------------------------------------

// Allocates a zeroed record of Size bytes when *Object is null. FALSE on no memory.
static BOOLEAN AllocateObjectRecord(VOID **Object, UINTN Size, BOOLEAN *Allocated) {
  *Allocated = FALSE;
  // A record supplied by the caller is used as it stands, without being zeroed. Allocated stays
  // FALSE, so a later failure leaves that memory to its owner.
  if (*Object) return TRUE;
  *Object = AllocateZeroedPoolBuffer(Size);
  if (!*Object) return FALSE;
  *Allocated = TRUE;
  return TRUE;
}

// When a child class calls this, *Object is already set, so nothing is allocated and just the root
// table is installed. The child replaces that table afterwards.
EFI_STATUS ObjectRootCreate(VOID **Object) {
  if (!Object) return EFI_INVALID_PARAMETER;
  BOOLEAN allocated;
  if (!AllocateObjectRecord(Object, sizeof(OBJECT_ROOT), &allocated)) return EFI_OUT_OF_RESOURCES;
  ((OBJECT_ROOT *)*Object)->Class = &gObjectRootClass;
  return EFI_SUCCESS;
}

// A child passes FreeFlag 0 so that the record outlives this call, then frees it itself; passing
// its own flag on would free the record twice.
EFI_STATUS ObjectRootDestroy(VOID *Object, UINT8 FreeFlag) {
  if (Object && FreeFlag) FreePoolBuffer(Object);
  return EFI_SUCCESS;
}

EFI_STATUS ObjectRootInitialise(VOID *Object, VOID *Record) { return EFI_SUCCESS; }

EFI_STATUS ObjectRootDraw(VOID *Object) { return EFI_SUCCESS; }

// A null Callback is accepted and silences the object, since FireAndConsume tests it before the
// call. Container and Cookie are kept as bare pointers, so both must stay valid while events can
// still arrive.
EFI_STATUS ControlSetCallback(VOID *Object, VOID *Container, OBJECT_CALLBACK Callback, VOID *Cookie) {
  if (!Object) return EFI_INVALID_PARAMETER;
  OBJECT_ROOT *root = (OBJECT_ROOT *)Object;
  root->Callback = Callback;
  root->Container = Container;
  root->Cookie = Cookie;
  return EFI_SUCCESS;
}

// --- Base control ----------------------------------------------------------------------------

// Create protocol shared by the direct children of the root: allocate when needed, run the
// root's Create, set the own table; a record allocated here is freed again on failure.
static EFI_STATUS CreateRootChild(VOID **Object, UINTN Size, const VOID *Class) {
  if (!Object) return EFI_INVALID_PARAMETER;
  BOOLEAN allocated;
  if (!AllocateObjectRecord(Object, Size, &allocated)) return EFI_OUT_OF_RESOURCES;
  // The record already exists with the child's full Size here. Calling the root's Create on a null
  // pointer would allocate room for an OBJECT_ROOT alone, too small for the child's fields.
  EFI_STATUS status = gObjectRootClass.Create(Object);
  if (EFI_ERROR(status)) {
    if (allocated) FreeAndNullPointer(Object);
    return status;
  }
  ((OBJECT_ROOT *)*Object)->Class = Class;
  return EFI_SUCCESS;
}

EFI_STATUS ControlCreate(VOID **Object) { return CreateRootChild(Object, sizeof(CONTROL_OBJECT), &gControlClass); }

EFI_STATUS ControlDestroy(VOID *Object, UINT8 FreeFlag) {
  if (!Object) return EFI_SUCCESS;
  // Flag 0 keeps the memory with this function, which releases it once below when FreeFlag asks
  // for it.
  gObjectRootClass.Destroy(Object, 0);
  if (FreeFlag) FreePoolBuffer(Object);
  return EFI_SUCCESS;
}

EFI_STATUS ControlInitialise(VOID *Object, VOID *Record) {
  if (!Object) return EFI_INVALID_PARAMETER;
  gObjectRootClass.Initialise(Object, Record);
  CONTROL_INFO *info = (CONTROL_INFO *)Record;
  // Only a parsed record with a question op describes something a control can show.
  if (!info || !info->QuestionOp || !(info->Flags & CONTROL_FLAG_PARSED)) return EFI_UNSUPPORTED;
  // The copy is flat: QuestionOp still points at the caller's op bytes, so those must outlive the
  // control even though the CONTROL_INFO itself need not.
  memcpy(&((CONTROL_OBJECT *)Object)->Info, info, sizeof(CONTROL_INFO));
  return EFI_SUCCESS;
}

EFI_STATUS ControlSetPosition(VOID *Object, UINT16 Column, UINT16 Row) {
  if (!Object) return EFI_INVALID_PARAMETER;
  CONTROL_OBJECT *control = (CONTROL_OBJECT *)Object;
  control->Column = Column;
  control->Row = Row;
  return EFI_SUCCESS;
}

EFI_STATUS ControlSetDimensions(VOID *Object, UINT16 Width, UINT16 Height) {
  if (!Object) return EFI_INVALID_PARAMETER;
  CONTROL_OBJECT *control = (CONTROL_OBJECT *)Object;
  control->Width = Width;
  control->Height = Height;
  return EFI_SUCCESS;
}

// Because zero means keep, a call with (0, 0x70) changes the background alone, and black, whose
// value is 0, cannot be chosen through this slot.
EFI_STATUS ControlSetAttributes(VOID *Object, UINT8 Foreground, UINT8 Background) {
  if (!Object) return EFI_INVALID_PARAMETER;
  CONTROL_OBJECT *control = (CONTROL_OBJECT *)Object;
  if (Foreground) control->Foreground = Foreground;
  if (Background) control->Background = Background;
  return EFI_SUCCESS;
}

// --- Hot key ---------------------------------------------------------------------------------

EFI_STATUS HotkeyCreate(VOID **Object) { return CreateRootChild(Object, sizeof(HOTKEY_OBJECT), &gHotkeyClass); }

// The fields are copied, so the caller's record can go away afterwards. Callback, Container and
// Cookie are left alone and may be set before or after this call.
EFI_STATUS HotkeyInitialise(VOID *Object, VOID *Record) {
  if (!Object || !Record) return EFI_INVALID_PARAMETER;
  HOTKEY_OBJECT *hotkey = (HOTKEY_OBJECT *)Object;
  const HOTKEY_RECORD *record = (const HOTKEY_RECORD *)Record;
  hotkey->ScanCode = record->ScanCode;
  hotkey->UnicodeChar = record->UnicodeChar;
  hotkey->ShiftState = record->ShiftState;
  hotkey->Flag = record->Flag;
  return EFI_SUCCESS;
}

// Reports the owner's callback and consumes the action.
static EFI_STATUS FireAndConsume(VOID *Object, ACTION_SOURCE *Source) {
  OBJECT_ROOT *root = (OBJECT_ROOT *)Object;
  // The callback runs while the action is still pending, and Source is used again after it
  // returns, so a callback must not destroy the action source.
  if (root->Callback) root->Callback(root->Container, Object, root->Cookie);
  // Without this the kind would stay set, and the next GetAction would hand out the same key or
  // click again.
  ClearAction(Source);
  return EFI_SUCCESS;
}

// EFI_UNSUPPORTED means that the action was not for this object. It stays pending in Source, so
// the caller can offer it to the next object.
EFI_STATUS HotkeyHandleAction(VOID *Object, ACTION_SOURCE *Source) {
  if (!Object || !Source || Source->Action.Kind != ACTION_KIND_KEY) return EFI_UNSUPPORTED;
  HOTKEY_OBJECT *hotkey = (HOTKEY_OBJECT *)Object;
  const KEY_RECORD *key = &Source->Action.Data.Key;
  // Both codes have to match. A hot key on F10 (scan code 0x14, character 0) is not fired by a key
  // with scan code 0 and some character.
  if (key->ScanCode != hotkey->ScanCode || key->UnicodeChar != hotkey->UnicodeChar) return EFI_UNSUPPORTED;
  if (!MatchKeyShiftState(key->ShiftState, hotkey->ShiftState)) return EFI_UNSUPPORTED;
  return FireAndConsume(Object, Source);
}

// --- Clickable area --------------------------------------------------------------------------

EFI_STATUS ClickAreaCreate(VOID **Object) {
  return CreateRootChild(Object, sizeof(CLICK_AREA_OBJECT), &gClickAreaClass);
}

EFI_STATUS ClickAreaInitialise(VOID *Object, VOID *Record) {
  if (!Object || !Record) return EFI_INVALID_PARAMETER;
  CLICK_AREA_OBJECT *area = (CLICK_AREA_OBJECT *)Object;
  const CLICK_AREA_RECORD *record = (const CLICK_AREA_RECORD *)Record;
  area->Left = record->Left;
  area->Top = record->Top;
  area->Right = record->Right;
  area->Bottom = record->Bottom;
  area->Flag = record->Flag;
  return EFI_SUCCESS;
}

// Both edges count: Left 2 and Right 4 cover columns 2, 3 and 4. An area whose Left exceeds its
// Right contains nothing, and a null Area gives FALSE.
BOOLEAN ClickAreaContains(const CLICK_AREA_OBJECT *Area, UINT32 Column, UINT32 Row) {
  return Area && Column >= Area->Left && Column <= Area->Right && Row >= Area->Top && Row <= Area->Bottom;
}

// The current page of the text-mode application. Setup runs through the graphical front
// end and nothing creates that application, so there is never such a page and clickable
// areas take no clicks.
static BOOLEAN GetTextModeCurrentPage(UINT32 *PageIndex) {
  *PageIndex = 0;
  return FALSE;
}

EFI_STATUS ClickAreaHandleAction(VOID *Object, ACTION_SOURCE *Source) {
  if (!Object || !Source || Source->Action.Kind != ACTION_KIND_CLICK) return EFI_UNSUPPORTED;
  UINT32 page;
  // The short circuit keeps PageHasFlag10 from being asked about a page that does not exist. The
  // rectangle test and the callback below need a current page.
  if (!GetTextModeCurrentPage(&page) || PageHasFlag10(page)) return EFI_UNSUPPORTED;
  const CLICK_AREA_OBJECT *area = (const CLICK_AREA_OBJECT *)Object;
  if (!ClickAreaContains(area, Source->Action.Data.Click.Column, Source->Action.Data.Click.Row)) {
    return EFI_UNSUPPORTED;
  }
  return FireAndConsume(Object, Source);
}

// --- Action source ---------------------------------------------------------------------------

#define ACTION_TICK_PERIOD 1000000ull  // 0.1 s in 100 ns units
// Also in 100 ns units: 500000 x 100 ns = 50 ms, half a tick period, so waiting for a key holds up
// the delivery of a tick only briefly.
#define KEY_WAIT_PERIOD 500000ull      // 50 ms

// The firmware calls this at TPL_CALLBACK, possibly in the middle of GetAction, so it just counts.
// Building the timer action is left to GetAction, which runs in the caller's context.
static VOID EFIAPI ActionSourceTick(EFI_EVENT Event, VOID *Context) {
  ACTION_SOURCE *source = (ACTION_SOURCE *)Context;
  if (source) source->Ticks = source->Ticks + 1;
}

EFI_STATUS ActionSourceCreate(ACTION_SOURCE **Source) {
  if (!Source) return EFI_INVALID_PARAMETER;
  if (!*Source) {
    *Source = (ACTION_SOURCE *)AllocateZeroedPoolBuffer(sizeof(ACTION_SOURCE));
    if (!*Source) return EFI_OUT_OF_RESOURCES;
  }
  (*Source)->Class = &gActionSourceClass;
  // A second Create on the same record keeps the running timer instead of leaking its event. A
  // record supplied by the caller must therefore hold a null or a valid Timer.
  if (!(*Source)->Timer) {
    // Without the timer the source still delivers keys; the failure is not reported.
    CreateTimerEvent(&(*Source)->Timer, ActionSourceTick, *Source, TimerPeriodic, ACTION_TICK_PERIOD,
                     TPL_CALLBACK);
  }
  return EFI_SUCCESS;
}

EFI_STATUS ActionSourceDestroy(ACTION_SOURCE *Source, UINT8 FreeFlag) {
  if (!Source) return EFI_SUCCESS;
  // The event is closed before the record is freed; a tick arriving in between would otherwise
  // increment a counter in released memory.
  CloseEventAndClear(&Source->Timer);
  if (FreeFlag) FreePoolBuffer(Source);
  return EFI_SUCCESS;
}

EFI_STATUS GetAction(ACTION_SOURCE *Source) {
  if (!Source) return EFI_INVALID_PARAMETER;
  // An action that nobody cleared is handed out again. Ticks go on counting meanwhile and are
  // delivered after ClearAction.
  if (Source->Action.Kind != ACTION_KIND_NONE) return EFI_SUCCESS;
  UINT32 ticks = Source->Ticks;
  // Ticks go before keys, and several collapse into one action: if three periods passed during a
  // slow callback, the caller gets one timer action with Data.Ticks 3.
  if (ticks) {
    Source->Ticks = 0;
    memset(&Source->Action.Data, 0, sizeof(Source->Action.Data));
    Source->Action.Data.Ticks = ticks;
    Source->Action.Kind = ACTION_KIND_TIMER;
    return EFI_SUCCESS;
  }
  // Cleared before the wait, so a read that fails leaves kind NONE together with empty data. The
  // local key below keeps a failed read out of the action.
  memset(&Source->Action.Data, 0, sizeof(Source->Action.Data));
  KEY_RECORD key;
  // Every read error, from a missing protocol to an elapsed wait, becomes EFI_UNSUPPORTED, so the
  // caller cannot tell an idle keyboard from an absent one.
  if (EFI_ERROR(ReadKeyWithTimeout(&key))) return EFI_UNSUPPORTED;
  Source->Action.Data.Key = key;
  Source->Action.Kind = ACTION_KIND_KEY;
  return EFI_SUCCESS;
}

EFI_STATUS ClearAction(ACTION_SOURCE *Source) {
  if (!Source) return EFI_INVALID_PARAMETER;
  Source->Action.Kind = ACTION_KIND_NONE;
  memset(&Source->Action.Data, 0, sizeof(Source->Action.Data));
  return EFI_SUCCESS;
}

// --- Key reading -----------------------------------------------------------------------------

// Waits up to 50 ms for the protocol's key event. EFI_NOT_READY when the time ran out.
static EFI_STATUS WaitForKeyEvent(KEY_CODE_PROTOCOL *KeyCode) {
  EFI_EVENT timer = nullptr;
  EFI_STATUS status = CreateTimerEvent(&timer, nullptr, nullptr, TimerRelative, KEY_WAIT_PERIOD, TPL_CALLBACK);
  if (EFI_ERROR(status)) return status;
  // WaitForEvent checks the array from the front, so with the key event at index 0 a key wins when
  // both are signalled. The call works at TPL_APPLICATION only.
  EFI_EVENT events[2] = {KeyCode->WaitForKeyCode, timer};
  UINTN index = 1;
  status = gBS->WaitForEvent(2, events, &index);
  // Closed before the status is looked at, so neither the error path nor the timeout leaks the
  // event.
  CloseEventAndClear(&timer);
  if (EFI_ERROR(status)) return status;
  return index == 0 ? EFI_SUCCESS : EFI_NOT_READY;
}

EFI_STATUS ReadKeyWithTimeout(KEY_RECORD *Key) {
  if (!Key) return EFI_INVALID_PARAMETER;
  if (!gST || !gBS || !gST->ConsoleInHandle) return EFI_NOT_READY;
  KEY_CODE_PROTOCOL *keyCode = nullptr;
  EFI_STATUS status = gBS->HandleProtocol(gST->ConsoleInHandle, &gKeyCodeProtocolGuid, (VOID **)&keyCode);
  if (EFI_ERROR(status)) return status;
  if (!keyCode) return EFI_NOT_FOUND;
  status = WaitForKeyEvent(keyCode);
  if (EFI_ERROR(status)) return status;
  KEY_CODE_DATA data;
  memset(&data, 0, sizeof(data));
  status = keyCode->ReadKeyCode(keyCode, &data);
  // A read can succeed with nothing but a shift state in it. Reporting it as not ready keeps
  // GetAction from delivering a key without a key.
  if (!EFI_ERROR(status) && IsEmptyPartialKey(&data)) status = EFI_NOT_READY;
  if (EFI_ERROR(status)) return status;
  // The memcpy below relies on both structures having the same layout. This checks the size alone;
  // the order of the fields has to be kept equal by hand.
  static_assert(sizeof(KEY_CODE_DATA) == sizeof(KEY_RECORD));
  memcpy(Key, &data, sizeof(*Key));
  // One key per call: whatever was typed ahead is dropped.
  for (;;) {
    KEY_CODE_DATA extra;
    memset(&extra, 0, sizeof(extra));
    // The drain ends on the first read error, which is how an empty queue shows, or on a lone
    // shift state. Without the second test, repeated shift reports could keep the loop running.
    if (EFI_ERROR(keyCode->ReadKeyCode(keyCode, &extra)) || IsEmptyPartialKey(&extra)) break;
  }
  return EFI_SUCCESS;
}
