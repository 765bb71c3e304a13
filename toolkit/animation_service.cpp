// The animation service's step of every registered animation record.
#include "toolkit/animation_service.h"

#include "toolkit/clock.h"
#include "toolkit/pool_object.h"

static SINGLETON_STORAGE<CAnimationService> gAnimationService;

CAnimationService::CAnimationService() : Animating(0), TickIndex(-1) {
  for (CAnimation *&Slot : Slots) Slot = nullptr;
  TickIndex = GetEventLoop()->AddTickCallback(this, TICK_TYPE_ANIMATION, 0);
}

CAnimationService *GetAnimationService() {
  if (gAnimationService.Instance == nullptr) {
    gAnimationService.Instance = new (gAnimationService.Bytes) CAnimationService();
  }
  return gAnimationService.Instance;
}

CAnimationService *FindAnimationService() {
  return gAnimationService.Instance;
}

VOID ReleaseAnimationService() {
  CAnimationService *Service = gAnimationService.Instance;
  if (Service == nullptr) return;
  CEventLoop *Loop = GetEventLoop();
  if (Service->TickIndex >= 0 && Loop->TickCallbacks[Service->TickIndex].Object == Service) {
    Loop->TickCallbacks[Service->TickIndex].Object = nullptr;
  }
  // Records still holding a slot forget it, so that their destructors leave the table alone.
  for (CAnimation *Record : Service->Slots) {
    if (Record != nullptr) Record->SlotIndex = -1;
  }
  gAnimationService.Instance = nullptr;
}

VOID CAnimationService::OnTick(UINT32 Type, UINT32 Parameter) {
  UINT64 Now = GetToolkitMilliseconds();
  BOOLEAN Any = FALSE;
  for (INT32 i = 0; i < ANIMATION_SLOTS; i++) {
    CAnimation *Record = Slots[i];
    if (Record == nullptr) continue;
    Record->LastStepTime = Now;
    if (!Record->Running) {
      // A stopped animation remembers when it stopped.
      if (Record->PauseStart == 0) Record->PauseStart = Now;
      continue;
    }
    if (Record->PauseStart != 0) {
      // Resumed: it goes on where it stopped.
      Record->StartTime += Now - Record->PauseStart;
      Record->PauseStart = 0;
    }
    UINT32 Elapsed = (UINT32)(Now - Record->StartTime);
    CAnimationListener *Listener = Record->Listener;
    // A listener may release (and free) the record; the step ends for it when its slot no
    // longer holds it.
    for (UINT32 Cue = 0; Cue < ANIMATION_CUE_COUNT && Slots[i] == Record; Cue++) {
      if (Record->Cues[Cue] == ANIMATION_NO_CUE || Record->Cues[Cue] > Elapsed) continue;
      if (Listener != nullptr) Listener->OnCue(Record, Cue);
      if (Slots[i] == Record) Record->Cues[Cue] = ANIMATION_NO_CUE;
    }
    if (Slots[i] != Record) continue;
    if ((UINT64)Elapsed < (UINT64)Record->Delay + Record->Duration) {
      // Before the delay has passed the run stands at its beginning.
      double p = Elapsed <= Record->Delay
                     ? 0.0
                     : (double)(Elapsed - Record->Delay) / (double)Record->Duration;
      Record->Progress = Record->Reversed ? 1.0 - p : p;
      if (Listener != nullptr) Listener->OnProgress(Record);
    } else {
      Record->Progress = Record->Reversed ? 0.0 : 1.0;
      if (Listener != nullptr) {
        Listener->OnProgress(Record);
        if (Slots[i] == Record) Listener->OnFinished(Record);
      }
      if (Slots[i] != Record) continue;
      if (Record->AutoReverse) {
        Record->Reversed = !Record->Reversed;
        Record->StartTime = GetToolkitMilliseconds();
        if (Listener != nullptr) Listener->OnRestarted(Record);
      } else if (Record->Repeat) {
        Record->StartTime = Now;
      } else {
        Record->Running = 0;
      }
    }
    if (Slots[i] == Record && Record->Running) Any = TRUE;
  }
  if (Any) {
    GetEventLoop()->AnimationRunning = 1;
    Animating = 1;
  } else {
    Animating = 0;
  }
}
