// POST_MANAGER_PROTOCOL: the engine's service table for the platform boot manager and
// other drivers. Slot 0 runs the boot; the others print on the sign-on screen and show
// boxes, progress bars and popups.
#pragma once

#include "uefi/protocol/post_manager.h"

extern POST_MANAGER_PROTOCOL gPostManager;

// The progress-bar record of the post manager (allocated by IndexEngineDataSection).
typedef struct {
  UINT64 X;
  UINT64 Y;
  UINT64 BarWidth;
  UINT64 Height;
  UINT8 *Background;  // 4-byte blue, green, red, reserved colour records
  UINT8 *Frame;
  UINT8 *Bar;
  UINT64 StepWidth;
  UINT64 Position;
  UINT8 DrawingEnabled;
  UINT8 Initialised;
} PROGRESS_BAR_RECORD;
static_assert(sizeof(PROGRESS_BAR_RECORD) == 80);

extern PROGRESS_BAR_RECORD *gProgressBar;
