// Fling scrolling: the release speed of a drag turned into a decelerated animation.
#include "toolkit/motion/fling_scroller.h"

#include "toolkit/widget.h"

// Continues a drag as a timed animation once the pointer is released. SetTarget comes first; Stop
// then belongs to the press and Fling to the release, where the tracker's velocity fixes a start
// and an end point. The animation reports its progress through the step interface, and Step places
// the target between those two points.
VOID CFlingStepInterface::Step(UINT32 TargetId, double Progress) {
  Owner->Step(TargetId, Progress);
}

CFlingScroller::CFlingScroller(INT32 Mode)
    : StepInterface(this),
      Animation(EaseLinear),
      Target(nullptr),
      AxisMode(Mode),
      Deceleration(FLING_DECELERATION),
      MinX(TRACKER_NO_BOUND),
      MaxX(TRACKER_NO_BOUND),
      MinY(TRACKER_NO_BOUND),
      MaxY(TRACKER_NO_BOUND),
      StartX(0),
      StartY(0),
      EndX(0),
      EndY(0),
      Snap(1),
      PageWidth(0),
      PageHeight(0),
      FlingEasing(EaseOutQuadratic) {
  // The tracker defaults to both axes and keeps its own copy of the mode; its bounds are separate
  // from the scroller's too.
  Tracker.AxisMode = Mode;
  Animation.Target = &StepInterface;
}

CFlingScroller::~CFlingScroller() {}

VOID CFlingScroller::SetTarget(CWidget *Widget) {
  Target = Widget;
  Tracker.Target = Widget;
}

VOID CFlingScroller::Stop() {
  // The fling ends before the press, so the grab offset is taken from a target the animation no
  // longer moves.
  StopAnimation(&Animation);
  Tracker.OnPress();
}

// The end of a decelerated motion with initial speed V (pixels per second) that stops
// after Seconds: Start + V t - sign(V) a t^2 / 2.
static float RestingPoint(INT32 Start, INT32 Velocity, float Seconds, float Deceleration) {
  // Deceleration opposes the motion: 1400 pixels per second at 1400 for 1 second ends 700 pixels
  // on.
  float Sign = Velocity < 0 ? -1.0f : 1.0f;
  return (float)Start + (float)Velocity * Seconds - Sign * Deceleration * Seconds * Seconds / 2.0f;
}

// End snapped to a multiple of the page, rounding half a page in the direction of motion.
static INT32 SnapToPage(INT32 End, INT32 Page, INT32 Velocity) {
  // Page must not be 0. With pages of 100, 260 moving forward gives 300, and -240 moving backward
  // gives -200.
  INT32 SignedPage = Velocity < 0 ? -Page : Page;
  return ((End + SignedPage / 2) / SignedPage) * SignedPage;
}

VOID CFlingScroller::Fling() {
  // Has to run first, since it computes the velocities read below.
  Tracker.OnRelease();
  // The cast drops the fraction, so speeds under 1 pixel per second count as no fling.
  INT32 Vx = (INT32)Tracker.ReleaseVelocityX;
  INT32 Vy = (INT32)Tracker.ReleaseVelocityY;
  if ((AxisMode == DRAG_AXIS_HORIZONTAL && Vx == 0) ||
      (AxisMode == DRAG_AXIS_VERTICAL && Vy == 0) ||
      (AxisMode == DRAG_AXIS_BOTH && Vx == 0 && Vy == 0)) {
    return;
  }
  // Written as a negation so that NaN is rejected along with zero and negative values before the
  // divisions.
  if (Target == nullptr || !(Deceleration > 0)) return;
  float Tx = (float)(Vx < 0 ? -Vx : Vx) / Deceleration;
  float Ty = (float)(Vy < 0 ? -Vy : Vy) / Deceleration;
  float Seconds = Tx > Ty ? Tx : Ty;
  // Only the duration is stretched; the end points still use Tx and Ty. A speed of 280 needs 0.2
  // seconds and covers 28 pixels, now spread over 0.5 seconds.
  if (Seconds < FLING_MINIMUM_SECONDS) Seconds = FLING_MINIMUM_SECONDS;
  StartX = Target->X;
  StartY = Target->Y;
  EndX = (INT32)RestingPoint(StartX, Vx, Tx, Deceleration);
  EndY = (INT32)RestingPoint(StartY, Vy, Ty, Deceleration);
  if (Snap) {
    if (PageWidth != 0) EndX = SnapToPage(EndX, PageWidth, Vx);
    if (PageHeight != 0) EndY = SnapToPage(EndY, PageHeight, Vy);
  }
  StopAnimation(&Animation);
  Animation.Duration = (UINT32)(Seconds * 1000.0f);
  Animation.Easing = FlingEasing;
  StartAnimation(&Animation);
}

VOID CFlingScroller::Step(UINT32 TargetId, double Progress) {
  if (Target == nullptr) return;
  // Going from 100 to 300, progress 0.25 gives 150. Clamping happens here, not on the end point,
  // so a target that reaches a bound waits there while the animation runs on.
  INT32 X = ClampToBounds((INT32)((double)(EndX - StartX) * Progress + StartX), MinX, MaxX);
  INT32 Y = ClampToBounds((INT32)((double)(EndY - StartY) * Progress + StartY), MinY, MaxY);
  if (AxisMode == DRAG_AXIS_HORIZONTAL || AxisMode == DRAG_AXIS_BOTH) Target->SetX(X);
  if (AxisMode == DRAG_AXIS_VERTICAL || AxisMode == DRAG_AXIS_BOTH) Target->SetY(Y);
}
