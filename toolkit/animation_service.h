// The animation service: steps up to 400 registered animations once per loop pass while
// any of them runs (tick type 3 of the event loop).
#pragma once

#include "toolkit/event_loop.h"
#include "toolkit/motion/animation.h"

#define ANIMATION_SLOTS 400

class CAnimationService : public CTickCallback {
 public:
  // Registers its tick callback (type 3, parameter 0).
  CAnimationService();

  // One step of every registered record: paused records note when they stopped, resumed
  // ones shift their start by the pause, due cues fire, running ones report progress or
  // end (and repeat, reverse or stop). While any runs, the loop keeps ticking.
  VOID OnTick(UINT32 Type, UINT32 Parameter) override;

  UINT8 Animating;  // some animation ran in the last step
  INT32 TickIndex;
  CAnimation *Slots[ANIMATION_SLOTS];
};

// The service (made on first call, never freed).
CAnimationService *GetAnimationService();

// Takes the service's tick callback out of the loop and forgets the service (the records
// belong to their owners).
VOID ReleaseAnimationService();

// The service when it exists, else null (destructors of records use it so as not to
// create a service on the way out).
CAnimationService *FindAnimationService();
