// Animation records, their start and stop, and the easing curves.
#include "toolkit/motion/animation.h"

#include "toolkit/animation_service.h"
#include "toolkit/clock.h"

// Computes eased progress and ties animation records to the service's slot table. StartAnimation
// marks a record running and enters it in the table; progress then reaches OnProgress, which
// applies the easing and calls the target's Step. Stopping leaves the slot taken, and destroying
// the record clears it.
double EaseLinear(const CAnimation *Record) {
  return Record->Progress;
}

// Starts fast and slows towards the end: t = 0.5 gives 0.75.
double EaseOutQuadratic(const CAnimation *Record) {
  double t = Record->Progress;
  return t * (2.0 - t);
}

// Starts slowly and speeds up: t = 0.5 gives 0.125.
double EaseCubic(const CAnimation *Record) {
  double t = Record->Progress;
  return t * t * t;
}

CAnimation::CAnimation(ANIMATION_EASING EasingCurve)
    : StartTime(0),
      LastStepTime(0),
      PauseStart(0),
      Duration(0),
      Repeat(0),
      Delay(0),
      Reversed(0),
      AutoReverse(0),
      Running(0),
      Progress(0.0),
      Listener(this),
      SlotIndex(-1),
      Easing(EasingCurve),
      Target(nullptr),
      TargetId(0) {
  for (UINT32 &Cue : Cues) Cue = ANIMATION_NO_CUE;
}

// Keeps the service's table from pointing at a destroyed record.
CAnimation::~CAnimation() {
  ReleaseAnimationSlot(this);
}

VOID CAnimation::OnStart(CAnimation *Record) {
  if (Target != nullptr) Target->Start(TargetId);
}

VOID CAnimation::Reserved1() {}
VOID CAnimation::Reserved2() {}
VOID CAnimation::Reserved3() {}
VOID CAnimation::OnStop(CAnimation *Record) {}

VOID CAnimation::OnFinished(CAnimation *Record) {
  if (Target != nullptr) Target->End(TargetId);
}

VOID CAnimation::OnRestarted(CAnimation *Record) {}

// Uses this object's own easing and target, not Record's; without an easing the raw progress is
// passed on.
VOID CAnimation::OnProgress(CAnimation *Record) {
  if (Target != nullptr) Target->Step(TargetId, Easing != nullptr ? Easing(this) : Progress);
}

VOID CAnimation::OnCue(CAnimation *Record, UINT32 CueIndex) {}

VOID StartAnimation(CAnimation *Record) {
  if (Record == nullptr) return;
  CAnimationService *Service = GetAnimationService();
  Record->StartTime = GetToolkitMilliseconds();
  Record->PauseStart = 0;
  Record->Running = 1;
  if (Record->Listener != nullptr) Record->Listener->OnStart(Record);
  INT32 Slot = -1;
  // An existing entry is looked for first, so a restart keeps its slot and the record is not
  // entered twice.
  for (INT32 i = 0; i < ANIMATION_SLOTS && Slot < 0; i++) {
    if (Service->Slots[i] == Record) Slot = i;
  }
  for (INT32 i = 0; i < ANIMATION_SLOTS && Slot < 0; i++) {
    if (Service->Slots[i] == nullptr) {
      Service->Slots[i] = Record;
      Slot = i;
    }
  }
  Record->SlotIndex = Slot;
  if (!Service->Animating) {
    GetEventLoop()->AnimationRunning = 1;
    Service->Animating = 1;
  }
}

// The slot stays taken, and OnFinished is not called here, so the target gets no End.
VOID StopAnimation(CAnimation *Record) {
  if (Record == nullptr) return;
  Record->Running = 0;
  if (Record->Listener != nullptr) Record->Listener->OnStop(Record);
}

VOID ReleaseAnimationSlot(CAnimation *Record) {
  if (Record == nullptr) return;
  CAnimationService *Service = FindAnimationService();
  // Comparing the entry with the record keeps a stale index from clearing another record's slot.
  if (Service != nullptr && Record->SlotIndex >= 0 && Record->SlotIndex < ANIMATION_SLOTS &&
      Service->Slots[Record->SlotIndex] == Record) {
    Service->Slots[Record->SlotIndex] = nullptr;
  }
  Record->SlotIndex = -1;
}
