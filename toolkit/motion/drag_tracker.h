// Trackers that let the pointer drag or resize a widget.
//
// On a press a tracker records the pointer position of the event loop and puts its move
// interface into a free pointer-listener slot of the loop; every pointer move then moves
// (or resizes) its target, clamped to its bounds (-1 = no bound); the release frees the
// slot. The drag tracker also keeps the last five velocity samples, so that the release
// can report the speed a fling continues with (fling_scroller.h).
#pragma once

#include "common/pool.h"
#include "toolkit/event_loop.h"

class CWidget;

#define TRACKER_NO_BOUND (-1)
#define DRAG_AXIS_HORIZONTAL 0
#define DRAG_AXIS_VERTICAL 1
#define DRAG_AXIS_BOTH 2
#define DRAG_VELOCITY_SAMPLES 5
// A release within this distance of the press on both axes gives no velocity.
#define DRAG_FLING_DISTANCE 10
// The height over which the scaled-follow mode moves the target against the pointer.
#define DRAG_SCALED_FOLLOW_HEIGHT 456

// The pointer-listener face of a tracker: moves and the left release go to its owner.
class CTrackerMoveInterface : public CPointerListener {
 public:
  CTrackerMoveInterface(VOID *Owner, VOID (*Move)(VOID *Owner, INT32 X, INT32 Y),
                        VOID (*Release)(VOID *Owner))
      : Owner(Owner), MoveHandler(Move), ReleaseHandler(Release) {}

  VOID OnPointerMove(INT32 X, INT32 Y, UINT32 Flags) override { MoveHandler(Owner, X, Y); }
  VOID OnLeftDown(INT32 X, INT32 Y, UINT32 Flags) override {}
  // A release that reaches the tracker directly (a cancelled press) releases it.
  VOID OnLeftUp(INT32 X, INT32 Y, UINT32 Flags) override { ReleaseHandler(Owner); }
  VOID OnRightDown(INT32 X, INT32 Y, UINT32 Flags) override {}
  VOID OnRightUp(INT32 X, INT32 Y, UINT32 Flags) override {}
  VOID OnMiddle(INT32 X, INT32 Y, UINT32 Flags) override {}
  VOID OnPointerEvent6(INT32 X, INT32 Y, UINT32 Flags) override {}
  VOID OnPointerEvent7(INT32 X, INT32 Y, UINT32 Flags) override {}
  VOID OnPointerEvent8(INT32 X, INT32 Y, UINT32 Flags) override {}
  VOID ResetHover() override {}

  VOID *Owner;
  VOID (*MoveHandler)(VOID *Owner, INT32 X, INT32 Y);
  VOID (*ReleaseHandler)(VOID *Owner);
};

class CDragTracker : public CPoolAllocated {
 public:
  CDragTracker();
  virtual ~CDragTracker();

  // With a target: press point = the loop's pointer position, grab offset = target's
  // screen position - press point, a pointer-listener slot taken (dragging). Always: the
  // velocity samples start afresh.
  virtual VOID OnPress();
  // Frees the slot it holds and stops dragging. The release velocity averages the last
  // five samples; it stays 0 unless five samples exist since the press and the pointer has
  // moved beyond DRAG_FLING_DISTANCE from the press point on some axis.
  virtual VOID OnRelease();
  // Moves the target (clamped, on its axes) and records a velocity sample.
  VOID OnMove(INT32 X, INT32 Y);

  CTrackerMoveInterface MoveInterface;
  UINT8 Active;
  CWidget *Target;  // null: the tracker ignores presses
  INT32 AxisMode;
  INT32 MinX;
  INT32 MinY;
  INT32 MaxX;
  INT32 MaxY;
  INT32 PressX;
  INT32 PressY;
  INT32 GrabOffsetX;
  INT32 GrabOffsetY;
  INT32 PointerSlot;          // -1 = none
  UINT64 PreviousSampleTime;  // counter ticks
  INT32 PreviousX;
  INT32 PreviousY;
  UINT64 LastSampleTime;
  INT32 LastX;
  INT32 LastY;
  double SamplesX[DRAG_VELOCITY_SAMPLES];  // pixels per second
  double SamplesY[DRAG_VELOCITY_SAMPLES];
  INT32 RingIndex;
  INT32 SampleCount;
  double ReleaseVelocityX;
  double ReleaseVelocityY;
  UINT8 ScaledFollow;
};

class CResizeTracker : public CPoolAllocated {
 public:
  CResizeTracker();
  virtual ~CResizeTracker();

  virtual VOID OnPress();
  virtual VOID OnRelease();
  // Width and height follow the pointer from the press, clamped, on the tracker's axes.
  VOID OnMove(INT32 X, INT32 Y);

  CTrackerMoveInterface MoveInterface;
  CWidget *Target;
  INT32 AxisMode;  // 0 width, 1 height, 2 both
  INT32 MinWidth;
  INT32 MinHeight;
  INT32 MaxWidth;
  INT32 MaxHeight;
  UINT8 Active;
  INT32 PressX;
  INT32 PressY;
  INT32 StartWidth;
  INT32 StartHeight;
  INT32 PointerSlot;
};

// Milliseconds between two counter readings (0 counts as 1).
UINT64 TrackerElapsedMilliseconds(UINT64 EarlierTicks, UINT64 LaterTicks);

// Value clamped to [Minimum, Maximum], the minimum first; a bound of -1 is not applied.
INT32 ClampToBounds(INT32 Value, INT32 Minimum, INT32 Maximum);
