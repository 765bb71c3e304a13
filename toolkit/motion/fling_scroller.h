// The fling scroller: a drag that continues after the release.
//
// A press stops a running fling and starts a drag of the target (the embedded drag
// tracker); the release measures the pointer's speed and animates the target on to the
// point where a motion decelerated at 1400 pixels per second squared comes to rest,
// optionally snapped to whole pages, within the scroller's bounds.
#pragma once

#include "toolkit/motion/animation.h"
#include "toolkit/motion/drag_tracker.h"

class CWidget;
class CFlingScroller;

#define FLING_DECELERATION 1400.0f
#define FLING_MINIMUM_SECONDS 0.5f

// The scroller's target interface for its animation.
class CFlingStepInterface : public CAnimationTarget {
 public:
  explicit CFlingStepInterface(CFlingScroller *Owner) : Owner(Owner) {}
  VOID Start(UINT32 TargetId) override {}
  VOID End(UINT32 TargetId) override {}
  VOID Step(UINT32 TargetId, double Progress) override;

  CFlingScroller *Owner;
};

class CFlingScroller : public CPoolAllocated {
 public:
  explicit CFlingScroller(INT32 AxisMode);
  virtual ~CFlingScroller();

  // Stops a running fling, then starts a drag (the tracker's press).
  virtual VOID Stop();
  // Ends the drag and, when the release had speed on the scroller's axes, starts the fling.
  virtual VOID Fling();
  // Moves the target to the progress between start and end, clamped to the bounds.
  VOID Step(UINT32 TargetId, double Progress);

  // Makes Widget the drag target and the animated target.
  VOID SetTarget(CWidget *Widget);

  CFlingStepInterface StepInterface;
  CDragTracker Tracker;
  CAnimation Animation;
  CWidget *Target;
  INT32 AxisMode;
  float Deceleration;  // pixels per second squared
  INT32 MinX;
  INT32 MaxX;
  INT32 MinY;
  INT32 MaxY;
  INT32 StartX;
  INT32 StartY;
  INT32 EndX;
  INT32 EndY;
  UINT8 Snap;
  INT32 PageWidth;  // 0 = no snapping on that axis
  INT32 PageHeight;
  ANIMATION_EASING FlingEasing;
};
