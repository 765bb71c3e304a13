// The engine's POST_MANAGER_PROTOCOL instance. The platform boot manager starts the boot
// through RunPostToBoot; the other services let drivers write on the sign-on screen and
// show boxes, progress bars and popups.
#pragma once

#include "uefi/protocol/post_manager.h"

extern POST_MANAGER_PROTOCOL gPostManager;

// State of the InitProgressBar/DrawProgressBar pair, allocated by IndexEngineDataSection.
typedef struct {
  UINT64 X;
  UINT64 Y;
  UINT64 BarWidth;
  UINT64 Height;
  UINT8 *Background;  // one EFI_GRAPHICS_OUTPUT_BLT_PIXEL each
  UINT8 *Frame;
  UINT8 *Bar;
  UINT64 StepWidth;
  UINT64 Position;
  UINT8 DrawingEnabled;
  UINT8 Initialised;
} PROGRESS_BAR_RECORD;
static_assert(sizeof(PROGRESS_BAR_RECORD) == 80);

extern PROGRESS_BAR_RECORD *gProgressBar;
