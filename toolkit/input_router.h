// The input router: the toolkit's pointer listener.
//
// For each pointer event it looks up the widget under the pointer (searching only below its
// hit-test root) and turns the event into the widget calls for pressing, releasing,
// clicking, dragging, hovering and leaving; a widget sees the position in its own
// coordinates, measured from its top-left corner on the screen. The widget pressed with the
// left button is captured until the release; a release within 20 pixels of the press point
// on both axes, with no move reported in between, is a click, and a click moves the focus
// to the clicked widget when another widget had it. GetInputRouter also creates the focus
// manager; both register themselves with the event loop.
#pragma once

#include "toolkit/event_loop.h"
#include "toolkit/focus_manager.h"

class CWidget;

// How far a release may lie from its press on each axis and still be a click.
#define INPUT_CLICK_DISTANCE 20
// Saved hit-test roots the root stack holds (it does not grow).
#define INPUT_ROOT_STACK_ENTRIES 2

class CInputRouter : public CPointerListener {
 public:
  CInputRouter();

  VOID OnPointerMove(INT32 X, INT32 Y, UINT32 Flags) override;
  VOID OnLeftDown(INT32 X, INT32 Y, UINT32 Flags) override;
  VOID OnLeftUp(INT32 X, INT32 Y, UINT32 Flags) override;
  VOID OnRightDown(INT32 X, INT32 Y, UINT32 Flags) override;
  VOID OnRightUp(INT32 X, INT32 Y, UINT32 Flags) override;
  VOID OnMiddle(INT32 X, INT32 Y, UINT32 Flags) override;
  VOID OnPointerEvent6(INT32 X, INT32 Y, UINT32 Flags) override;
  VOID OnPointerEvent7(INT32 X, INT32 Y, UINT32 Flags) override;
  VOID OnPointerEvent8(INT32 X, INT32 Y, UINT32 Flags) override;
  VOID ResetHover() override;

  // Saves the current hit-test root on the root stack and makes NewRoot the root.
  // EFI_OUT_OF_RESOURCES (the root still changes) when the stack is full or missing.
  EFI_STATUS PushHitTestRoot(CWidget *NewRoot);
  // Makes the last saved root current again; EFI_NOT_FOUND when the stack is empty.
  EFI_STATUS PopHitTestRoot();
  // Forgets the hit-test root, the capture, the hover and the saved roots.
  VOID ForgetRoots();

  CWidget **RootStack;       // pool, INPUT_ROOT_STACK_ENTRIES entries
  UINT32 RootStackLength;    // bytes used
  UINT32 RootStackCapacity;  // bytes
  CWidget *HitTestRoot;
  CWidget *Captured;
  UINT8 Disabled;
  INT32 PointerListenerIndex;
  CWidget *Hovered;
  INT32 PressX;  // -1, -1: no press recorded
  INT32 PressY;
  CFocusManager *FocusManager;

 private:
  CWidget *TargetAt(INT32 X, INT32 Y);
  BOOLEAN Active() const { return !Disabled && HitTestRoot != nullptr; }
};

// The router (made on first call with the focus manager; both registered with the loop).
CInputRouter *GetInputRouter();
// A widget being destroyed is no longer the one under the pointer or the one that holds
// the pointer's capture (nothing is made when no router exists).
VOID ForgetWidgetInInputRouter(CWidget *Widget);

// Gives back the root stack and the focus chain and forgets router and focus manager.
VOID ReleaseInputRouter();
