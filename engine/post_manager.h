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

struct SETUP_UI_OVERRIDE_PROTOCOL;

// The outside override of the engine's boxes and password prompts: located on first
// need and kept for the rest of the boot; null while no driver installed it.
SETUP_UI_OVERRIDE_PROTOCOL *LocateSetupUiOverride(VOID);

// Locates the override when it is not known yet and hands it the engine's state (each
// item as the address of the engine's own variable), then starts it. Called at the start
// of every box operation. Returns the locate failure, or the status of the last item's
// hand-over.
EFI_STATUS PublishSetupContext(VOID);
// Forgets the override found so far (a driver started again on a new machine locates it
// anew).
VOID ForgetSetupUiOverride(VOID);
