// Animations: timed progress records that the animation service (animation_service.h)
// steps once per loop pass.
//
// A CAnimation has a duration, an optional delay, repeat and auto-reverse, five cue
// times and a listener (normally the record itself) that the service tells about each
// step. As its own listener the record passes start, end and every eased progress on to
// a target (three operations: start, end, step). Records belong to their owners, who
// free them after their slot in the service's table has been cleared (the destructor
// does that).
#pragma once

#include "common/pool.h"
#include "uefi/uefi.h"

class CAnimation;

// Cue time meaning none (or already fired).
#define ANIMATION_NO_CUE 0xFFFFFFFFu
#define ANIMATION_CUE_COUNT 5

// What the animation service and StartAnimation call; the entry order is fixed. Reserved1
// to Reserved3 are unused positions that keep the later entries in place: nothing calls
// them.
class CAnimationListener {
 public:
  virtual VOID OnStart(CAnimation *Record) = 0;                 // 0
  virtual VOID Reserved1() = 0;                                 // 1
  virtual VOID Reserved2() = 0;                                 // 2
  virtual VOID Reserved3() = 0;                                 // 3
  virtual VOID OnStop(CAnimation *Record) = 0;                  // 4
  virtual VOID OnFinished(CAnimation *Record) = 0;              // 5: the end of a run
  virtual VOID OnRestarted(CAnimation *Record) = 0;             // 6: after an auto-reverse
  virtual VOID OnProgress(CAnimation *Record) = 0;              // 7: every step
  virtual VOID OnCue(CAnimation *Record, UINT32 CueIndex) = 0;  // 8

 protected:
  ~CAnimationListener() {}
};

// What an animation moves: start, end and each step with the eased progress (0 to 1).
class CAnimationTarget {
 public:
  virtual VOID Start(UINT32 TargetId) = 0;
  virtual VOID End(UINT32 TargetId) = 0;
  virtual VOID Step(UINT32 TargetId, double Progress) = 0;

 protected:
  ~CAnimationTarget() {}
};

typedef double (*ANIMATION_EASING)(const CAnimation *Record);

// The easing curves, of the record's progress t.
double EaseLinear(const CAnimation *Record);        // t
double EaseOutQuadratic(const CAnimation *Record);  // t x (2 - t)
double EaseCubic(const CAnimation *Record);         // t x t x t

class CAnimation : public CPoolAllocated, public CAnimationListener {
 public:
  // Every field 0 but the cues (none), the slot index (-1) and the listener (itself).
  explicit CAnimation(ANIMATION_EASING Easing = EaseLinear);
  // Clears the record's entry in the service's table.
  virtual ~CAnimation();
  CAnimation(const CAnimation &) = delete;
  CAnimation &operator=(const CAnimation &) = delete;

  // As its own listener: start and end go to the target, each progress goes to the
  // target's step through the easing; the other operations do nothing.
  VOID OnStart(CAnimation *Record) override;
  VOID Reserved1() override;
  VOID Reserved2() override;
  VOID Reserved3() override;
  VOID OnStop(CAnimation *Record) override;
  VOID OnFinished(CAnimation *Record) override;
  VOID OnRestarted(CAnimation *Record) override;
  VOID OnProgress(CAnimation *Record) override;
  VOID OnCue(CAnimation *Record, UINT32 CueIndex) override;

  UINT64 StartTime;     // ms
  UINT64 LastStepTime;  // ms
  UINT64 PauseStart;    // ms, 0 = not paused
  UINT32 Duration;      // ms
  UINT8 Repeat;
  UINT32 Delay;    // ms
  INT32 Reversed;  // non-zero: playing backwards, progress falls towards 0
  UINT8 AutoReverse;
  UINT8 Running;
  double Progress;  // the raw value of the last step
  CAnimationListener *Listener;
  UINT32 Cues[ANIMATION_CUE_COUNT];  // ms after the start, ANIMATION_NO_CUE = none
  INT32 SlotIndex;                   // in the service's table, -1 = none
  ANIMATION_EASING Easing;
  CAnimationTarget *Target;
  UINT32 TargetId;
};

// Starts or restarts the animation: start time now, not paused, running; the listener's
// start operation; the record takes (or keeps) a slot of the service's table (slot index
// -1 when all 400 are taken: it is then not stepped); an idle service is woken.
VOID StartAnimation(CAnimation *Record);

// Stops it: running cleared, then the listener's stop operation.
VOID StopAnimation(CAnimation *Record);

// Clears the record's entry in the service's table (an index below 400 only).
VOID ReleaseAnimationSlot(CAnimation *Record);
