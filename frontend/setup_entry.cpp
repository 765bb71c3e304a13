// Entering and leaving graphical setup.
#include "frontend/setup_entry.h"
#include "frontend/setup_start.h"

#include "common/debug.h"
#include "common/globals.h"
#include "engine/engine_entry.h"
#include "engine/engine_globals.h"
#include "engine/hooks.h"
#include "engine/passwords.h"
#include "engine/post_screen.h"
#include "engine/post_status.h"
#include "engine/post_to_boot.h"
#include "engine/timer_helpers.h"
#include "engine/utilities.h"
#include "frontend/setup_session.h"
#include "uefi/hardware.h"
#include "uefi/protocol/graphics_output.h"

BOOLEAN gSetupFormsLoaded = FALSE;
BOOLEAN gSetupConsolePrepared = FALSE;

VOID PrepareSetupConsole(VOID) {
  if (gSetupConsolePrepared) return;
  gSetupConsolePrepared = TRUE;
  SignalProtocolGuid(&gSetupEnterSignalGuid);
  RaiseHook(HOOK_BEFORE_SETUP, CheckPasswordOnSetupEntry);
  // Entering or in setup: the graphics mode the setup pages are laid out for.
  if (gPostStatus == POST_STATUS_ENTERING_SETUP || gPostStatus == POST_STATUS_IN_SETUP) {
    EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = nullptr;
    if (!EFI_ERROR(gBS->LocateProtocol(&gEfiGraphicsOutputProtocolGuid, nullptr, (VOID **)&gop)) && gop != nullptr)
      SelectSetupGopMode(gop);
  }
  SignalProtocolGuid(&gSetupEnterSignalGuid);
  ReportStatusCodeValue(EFI_PROGRESS_CODE, SETUP_ENTRY_PROGRESS_CODE, 0, nullptr);
}

EFI_STATUS EnterGraphicalSetup(VOID) {
  CancelFrontEndPostTimer();
  gGraphicalSetupRunning = 1;
  FillVersionString();
  EFI_STATUS status = RunSetupSession(gEngineImageHandle, gEngineSystemTable);
  gGraphicalSetupRunning = 0;
  return status;
}

VOID FinishSetupSession(VOID) {
  if (gSetupFormsLoaded) {
    EngineDriverCleanup(EFI_SUCCESS);
    // The entry copy of the values goes with the model it was taken from; the next visit
    // parses the forms again and takes a fresh one.
    FreeSetupEntryCopies();
    gSetupFormsLoaded = FALSE;
  }
  if (ResetRequiredFlag) {
    RaiseHook(HOOK_BEFORE_SETUP_RESET, nullptr);
    ResetPlatformAfterSetup();
  }
}

VOID ResetPlatformAfterSetup(VOID) {
  if (IoRead8(RESET_CONTROL_PORT) & RESET_CONTROL_FULL_RESET) {
    IoWrite8(RESET_CONTROL_PORT, RESET_CONTROL_COLD_RESET_VALUE);
  } else {
    gRT->ResetSystem(EfiResetCold, EFI_SUCCESS, 0, nullptr);
  }
}
