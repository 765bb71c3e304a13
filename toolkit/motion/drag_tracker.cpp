// Drag and resize trackers.
#include "toolkit/motion/drag_tracker.h"

#include "toolkit/clock.h"
#include "toolkit/widget.h"
#include "uefi/hardware.h"

// Turns pointer events into position or size changes of a target widget. A press records reference
// values and registers the tracker's embedded listener with the event loop; the loop's moves then
// arrive through the thunks in OnMove, and a release frees the slot. Both trackers compute each
// result from the values kept at the press, not from the previous move, so clamping and rounding
// do not add up. The drag tracker also samples speed on every move, and its release velocities
// hold a result only after OnRelease has run.
INT32 ClampToBounds(INT32 Value, INT32 Minimum, INT32 Maximum) {
  // The maximum is applied last and wins when the bounds cross: 30 with minimum 50 and maximum 20
  // gives 20. A real limit of -1 cannot be expressed, as that value switches the bound off.
  if (Minimum != TRACKER_NO_BOUND && Value < Minimum) Value = Minimum;
  if (Maximum != TRACKER_NO_BOUND && Value > Maximum) Value = Maximum;
  return Value;
}

// The result is at least 1, so callers may divide by it. LaterTicks must not precede EarlierTicks,
// because the unsigned difference would wrap. At 3,000,000,000 ticks per second, 7,500,000,000
// ticks are 2 whole seconds plus a remainder of 1,500,000,000, which gives 2500.
UINT64 TrackerElapsedMilliseconds(UINT64 EarlierTicks, UINT64 LaterTicks) {
  UINT64 Frequency = GetTscTicksPerSecond();
  UINT64 Ticks = LaterTicks - EarlierTicks;
  if (Frequency == 0) return 1;
  // Whole seconds in nanoseconds, plus the part-second: remainder and rate are shifted
  // right together, so remainder x 10^9 cannot overflow 64 bits.
  UINT64 Remainder = Ticks % Frequency;
  // __builtin_clzll is undefined for 0, hence the separate case.
  INT32 HighestBit = Remainder == 0 ? -1 : 63 - __builtin_clzll(Remainder);
  // Keeps the remainder below 2^34; 10^9 is below 2^30, so the product stays below 2^64. The rate
  // is larger than the remainder and therefore cannot be shifted down to 0.
  INT32 Shift = HighestBit - 33 > 0 ? HighestBit - 33 : 0;
  UINT64 Nanoseconds = (Ticks / Frequency) * 1000000000ull +
                       ((Remainder >> Shift) * 1000000000ull) / (Frequency >> Shift);
  UINT64 Milliseconds = Nanoseconds / 1000000ull;
  return Milliseconds == 0 ? 1 : Milliseconds;
}

// Takes the first free pointer-listener slot for the interface; -1 when all are taken.
static INT32 TakePointerSlot(CPointerListener *Interface) {
  return GetEventLoop()->AddPointerListener(Interface);
}

// Frees the slot when it still holds the interface.
static VOID FreePointerSlot(INT32 *Slot, CPointerListener *Interface) {
  // A slot of -1 makes this a no-op, so a destructor may follow a release that already freed the
  // slot.
  if (*Slot < 0 || *Slot >= EVENT_LOOP_POINTER_LISTENERS) return;
  CEventLoop *Loop = GetEventLoop();
  if (Loop->PointerListeners[*Slot] == Interface) Loop->PointerListeners[*Slot] = nullptr;
  *Slot = -1;
}

// --- Drag tracker -------------------------------------------------------------------------

static VOID DragMoveThunk(VOID *Owner, INT32 X, INT32 Y) {
  ((CDragTracker *)Owner)->OnMove(X, Y);
}

static VOID DragReleaseThunk(VOID *Owner) {
  ((CDragTracker *)Owner)->OnRelease();
}

// MoveInterface keeps a raw pointer to this object, so the tracker has to stay at its address.
// PointerSlot starts at -1 because 0 is a valid slot.
CDragTracker::CDragTracker()
    : MoveInterface(this, DragMoveThunk, DragReleaseThunk),
      Active(0),
      Target(nullptr),
      AxisMode(DRAG_AXIS_BOTH),
      MinX(TRACKER_NO_BOUND),
      MinY(TRACKER_NO_BOUND),
      MaxX(TRACKER_NO_BOUND),
      MaxY(TRACKER_NO_BOUND),
      PressX(0),
      PressY(0),
      GrabOffsetX(0),
      GrabOffsetY(0),
      PointerSlot(-1),
      PreviousSampleTime(0),
      PreviousX(0),
      PreviousY(0),
      LastSampleTime(0),
      LastX(0),
      LastY(0),
      SamplesX(),
      SamplesY(),
      RingIndex(0),
      SampleCount(0),
      ReleaseVelocityX(0),
      ReleaseVelocityY(0),
      ScaledFollow(0) {}

// The loop's slot points into this object and must not outlive it.
CDragTracker::~CDragTracker() {
  FreePointerSlot(&PointerSlot, &MoveInterface);
}

VOID CDragTracker::OnPress() {
  if (Target != nullptr) {
    CEventLoop *Loop = GetEventLoop();
    PressX = Loop->PointerX;
    PressY = Loop->PointerY;
    // With the target at screen x 100 and the press at 130 the offset is -30; a move to 150 puts
    // the target at screen x 120.
    GrabOffsetX = Target->GetScreenX() - PressX;
    GrabOffsetY = Target->GetScreenY() - PressY;
    // A second press while dragging keeps the slot it holds.
    if (PointerSlot < 0) PointerSlot = TakePointerSlot(&MoveInterface);
    // With no slot free the tracker stays inactive, and OnMove leaves the target where it is.
    Active = PointerSlot >= 0 ? 1 : 0;
  }
  // Old speeds remain in the arrays, but OnRelease ignores them until five new moves have
  // overwritten them.
  RingIndex = 0;
  SampleCount = 0;
}

VOID CDragTracker::OnMove(INT32 X, INT32 Y) {
  if (Active && Target != nullptr) {
    // The parent's position is read on every move, so the conversion from screen to parent
    // coordinates holds even if the parent has moved since the press.
    INT32 ParentX = Target->Parent != nullptr ? Target->Parent->GetScreenX() : 0;
    INT32 ParentY = Target->Parent != nullptr ? Target->Parent->GetScreenY() : 0;
    INT32 NewX = X + GrabOffsetX - ParentX;
    INT32 NewY;
    if (ScaledFollow) {
      // Vertical travel is reversed and scaled by Height / 456: a target 912 high goes down 20
      // pixels when the pointer goes up 10. The 64-bit product is formed before the division to
      // keep precision.
      NewY = PressY + (INT32)(((INT64)Target->Height * (PressY - Y)) / DRAG_SCALED_FOLLOW_HEIGHT) +
             GrabOffsetY - ParentY;
    } else {
      NewY = Y + GrabOffsetY - ParentY;
    }
    NewX = ClampToBounds(NewX, MinX, MaxX);
    NewY = ClampToBounds(NewY, MinY, MaxY);
    if (AxisMode == DRAG_AXIS_HORIZONTAL || AxisMode == DRAG_AXIS_BOTH) Target->SetX(NewX);
    if (AxisMode == DRAG_AXIS_VERTICAL || AxisMode == DRAG_AXIS_BOTH) Target->SetY(NewY);
  }
  PreviousSampleTime = LastSampleTime;
  PreviousX = LastX;
  PreviousY = LastY;
  LastSampleTime = AsmReadTsc();
  LastX = X;
  LastY = Y;
  double Milliseconds = (double)TrackerElapsedMilliseconds(PreviousSampleTime, LastSampleTime);
  // Six pixels in 12 ms give 500 pixels per second; the sign carries the direction.
  SamplesX[RingIndex] = (double)(LastX - PreviousX) * 1000.0 / Milliseconds;
  SamplesY[RingIndex] = (double)(LastY - PreviousY) * 1000.0 / Milliseconds;
  RingIndex = (RingIndex + 1) % DRAG_VELOCITY_SAMPLES;
  SampleCount++;
}

VOID CDragTracker::OnRelease() {
  // A repeated release skips this block but computes the velocities again from the samples, which
  // last until the next press.
  if (Target != nullptr && PointerSlot >= 0) {
    FreePointerSlot(&PointerSlot, &MoveInterface);
    Active = 0;
  }
  ReleaseVelocityX = 0;
  ReleaseVelocityY = 0;
  CEventLoop *Loop = GetEventLoop();
  // Measured from press to release, so a drag that returns to its start yields no velocity.
  // Exactly 10 pixels is still too near; 11 on one axis is enough.
  INT64 Dx = (INT64)Loop->PointerX - PressX, Dy = (INT64)Loop->PointerY - PressY;
  BOOLEAN FarEnough = Dx > DRAG_FLING_DISTANCE || Dx < -DRAG_FLING_DISTANCE ||
                      Dy > DRAG_FLING_DISTANCE || Dy < -DRAG_FLING_DISTANCE;
  if (SampleCount >= DRAG_VELOCITY_SAMPLES && FarEnough) {
    double SumX = 0, SumY = 0;
    // The order of the ring does not matter for a mean, so the sum ignores RingIndex.
    for (INT32 i = 0; i < DRAG_VELOCITY_SAMPLES; i++) {
      SumX += SamplesX[i];
      SumY += SamplesY[i];
    }
    ReleaseVelocityX = SumX / DRAG_VELOCITY_SAMPLES;
    ReleaseVelocityY = SumY / DRAG_VELOCITY_SAMPLES;
  }
}

// --- Resize tracker -----------------------------------------------------------------------

static VOID ResizeMoveThunk(VOID *Owner, INT32 X, INT32 Y) {
  ((CResizeTracker *)Owner)->OnMove(X, Y);
}

static VOID ResizeReleaseThunk(VOID *Owner) {
  ((CResizeTracker *)Owner)->OnRelease();
}

CResizeTracker::CResizeTracker()
    : MoveInterface(this, ResizeMoveThunk, ResizeReleaseThunk),
      Target(nullptr),
      AxisMode(DRAG_AXIS_BOTH),
      MinWidth(TRACKER_NO_BOUND),
      MinHeight(TRACKER_NO_BOUND),
      MaxWidth(TRACKER_NO_BOUND),
      MaxHeight(TRACKER_NO_BOUND),
      Active(0),
      PressX(0),
      PressY(0),
      StartWidth(0),
      StartHeight(0),
      PointerSlot(-1) {}

CResizeTracker::~CResizeTracker() {
  FreePointerSlot(&PointerSlot, &MoveInterface);
}

VOID CResizeTracker::OnPress() {
  if (Target == nullptr) return;
  CEventLoop *Loop = GetEventLoop();
  PressX = Loop->PointerX;
  PressY = Loop->PointerY;
  StartWidth = Target->Width;
  StartHeight = Target->Height;
  if (PointerSlot < 0) PointerSlot = TakePointerSlot(&MoveInterface);
  Active = PointerSlot >= 0 ? 1 : 0;
}

VOID CResizeTracker::OnMove(INT32 X, INT32 Y) {
  if (!Active || Target == nullptr) return;
  // A width of 200 pressed at x 50 becomes 230 at x 80, or 220 under a maximum of 220; moving back
  // to x 60 gives 210 at once.
  INT32 NewWidth = ClampToBounds(StartWidth + X - PressX, MinWidth, MaxWidth);
  INT32 NewHeight = ClampToBounds(StartHeight + Y - PressY, MinHeight, MaxHeight);
  if (AxisMode == DRAG_AXIS_HORIZONTAL || AxisMode == DRAG_AXIS_BOTH) Target->SetWidth(NewWidth);
  if (AxisMode == DRAG_AXIS_VERTICAL || AxisMode == DRAG_AXIS_BOTH) Target->SetHeight(NewHeight);
}

// Needs no target check: the slot is freed even if Target was cleared during the resize.
VOID CResizeTracker::OnRelease() {
  FreePointerSlot(&PointerSlot, &MoveInterface);
  Active = 0;
}
