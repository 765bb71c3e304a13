// Keyboard and pointer polling of the event loop: one key per pass (typed-ahead keys are
// dropped) turned into an action by the engine's key-to-action hook, and each pointer
// report turned into press, release, move and wheel events for the pointer listeners.
#include <string.h>

#include "engine/hooks.h"
#include "toolkit/event_loop.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/widget.h"

static_assert(sizeof(KEY_CODE_DATA) == sizeof(KEY_RECORD));

// Scan codes the wheel is turned into.
#define WHEEL_UP_SCAN_CODE 1
#define WHEEL_DOWN_SCAN_CODE 2

// Pointer-listener operations used by the button handlers.
#define POINTER_MOVE 0
#define POINTER_LEFT_DOWN 1
#define POINTER_LEFT_UP 2
#define POINTER_RIGHT_DOWN 3
#define POINTER_RIGHT_UP 4
#define POINTER_MIDDLE 5

// True for a report of a modifier alone (no scan code, no character).
static BOOLEAN IsPartialReport(const KEY_CODE_DATA &Data) {
  return (Data.KeyData.KeyState.KeyToggleState & EFI_KEY_STATE_EXPOSED) != 0 &&
         Data.KeyData.Key.ScanCode == 0 && Data.KeyData.Key.UnicodeChar == 0;
}

INT32 CEventLoop::PollKeyboard() {
  if (KeyCode != nullptr) {
    KEY_CODE_DATA Data;
    if (KeyCode->ReadKeyCode(KeyCode, &Data) != EFI_SUCCESS) return -1;
    memcpy(&KeyRecord, &Data, sizeof(KeyRecord));
    if (IsPartialReport(Data)) return -1;
    // Only one key per pass: whatever was typed ahead is read and dropped.
    for (;;) {
      KEY_CODE_DATA Extra;
      if (KeyCode->ReadKeyCode(KeyCode, &Extra) != EFI_SUCCESS || IsPartialReport(Extra)) break;
    }
  } else if (TextInputEx != nullptr) {
    if (TextInputEx->ReadKeyStrokeEx(TextInputEx, &KeyData) != EFI_SUCCESS) return -1;
    static_assert(sizeof(KeyData.Key) == 4 && sizeof(KeyData.KeyState) == 8);
    memcpy((UINT8 *)&KeyRecord, &KeyData.Key, sizeof(KeyData.Key));
    memcpy((UINT8 *)&KeyRecord + 4, &KeyData.KeyState, sizeof(KeyData.KeyState));
  } else {
    // No key protocol on the console-in handle: there is no keyboard to poll.
    return -1;
  }
  DispatchKey();
  return 0;
}

VOID CEventLoop::DispatchKey() {
  UINT32 Action = MapKeyToAction(KeyRecord);
  for (INT32 i = 0; i < EVENT_LOOP_KEY_LISTENERS; i++) {
    CKeyListener *Listener = KeyListeners[i];
    if (Listener != nullptr) Listener->HandleKey(Action);
  }
}

VOID CEventLoop::TellPointerListeners(UINT32 Operation) {
  for (INT32 i = 0; i < EVENT_LOOP_POINTER_LISTENERS; i++) {
    CPointerListener *Listener = PointerListeners[i];
    if (Listener == nullptr) continue;
    switch (Operation) {
      case POINTER_MOVE:
        Listener->OnPointerMove(PointerX, PointerY, 0);
        break;
      case POINTER_LEFT_DOWN:
        Listener->OnLeftDown(PointerX, PointerY, 0);
        break;
      case POINTER_LEFT_UP:
        Listener->OnLeftUp(PointerX, PointerY, 0);
        break;
      case POINTER_RIGHT_DOWN:
        Listener->OnRightDown(PointerX, PointerY, 0);
        break;
      case POINTER_RIGHT_UP:
        Listener->OnRightUp(PointerX, PointerY, 0);
        break;
      case POINTER_MIDDLE:
        Listener->OnMiddle(PointerX, PointerY, 0);
        break;
      default:
        break;
    }
  }
}

INT32 CEventLoop::PollPointer() {
  if (PointerProvider == nullptr || PointerProvider->GetPointerState(&PointerState) != EFI_SUCCESS)
    return -1;
  if (PointerState.WheelUp || PointerState.WheelDown) {
    KeyRecord.ScanCode = PointerState.WheelUp ? WHEEL_UP_SCAN_CODE : WHEEL_DOWN_SCAN_CODE;
    KeyRecord.UnicodeChar = 0;
    DispatchKey();
    return 0;
  }
  PointerX = PointerState.X;
  PointerY = PointerState.Y;
  if (PointerState.Left) {
    TellPointerListeners(LeftHeld ? POINTER_MOVE : POINTER_LEFT_DOWN);
    if (RightHeld) TellPointerListeners(POINTER_RIGHT_UP);
    LeftHeld = 1;
    RightHeld = 0;
    MiddleHeld = 0;
  } else if (PointerState.Right) {
    TellPointerListeners(RightHeld ? POINTER_MOVE : POINTER_RIGHT_DOWN);
    if (LeftHeld) TellPointerListeners(POINTER_LEFT_UP);
    RightHeld = 1;
    LeftHeld = 0;
    MiddleHeld = 0;
  } else if (PointerState.Middle) {
    TellPointerListeners(POINTER_MIDDLE);
    if (LeftHeld) TellPointerListeners(POINTER_LEFT_UP);
    if (RightHeld) TellPointerListeners(POINTER_RIGHT_UP);
    MiddleHeld = 1;
    LeftHeld = 0;
    RightHeld = 0;
  } else {
    if (LeftHeld) TellPointerListeners(POINTER_LEFT_UP);
    if (RightHeld) TellPointerListeners(POINTER_RIGHT_UP);
    TellPointerListeners(POINTER_MOVE);
    LeftHeld = 0;
    RightHeld = 0;
    MiddleHeld = 0;
  }
  CWidget *Cursor = GetRepaintManager()->CursorWidget;
  if (Cursor != nullptr) {
    Cursor->SetX(PointerX);
    Cursor->SetY(PointerY);
  }
  return 0;
}
