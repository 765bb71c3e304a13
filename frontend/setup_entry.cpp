// Entering and leaving graphical setup.
#include "frontend/setup_entry.h"

#include "common/debug.h"
#include "common/globals.h"
#include "engine/engine_entry.h"
#include "engine/engine_globals.h"
#include "engine/hooks.h"
#include "engine/passwords.h"
#include "engine/post_screen.h"
#include "engine/post_to_boot.h"
#include "engine/timer_helpers.h"
#include "engine/utilities.h"
#include "uefi/hardware.h"
#include "uefi/protocol/graphics_output.h"
#include "uefi/protocol/pointer_device.h"

BOOLEAN gSetupFormsLoaded = FALSE;
BOOLEAN gSetupConsolePrepared = FALSE;

VOID PrepareSetupConsole(VOID) {
  if (gSetupConsolePrepared) return;
  gSetupConsolePrepared = TRUE;
  SignalProtocolGuid(&gSetupEnterSignalGuid);
  RaiseHook(HOOK_BEFORE_SETUP, CheckPasswordOnSetupEntry);
  // The graphics mode for setup is chosen here once the setup pages exist in this build.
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

EFI_STATUS RunSetupSession(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  (VOID)ImageHandle;
  (VOID)SystemTable;
  EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gEfiGraphicsOutputProtocolGuid, nullptr, (VOID **)&gop)) || !gop)
    return EFI_NOT_FOUND;
  VOID *pointer = nullptr;
  if (EFI_ERROR(gBS->LocateProtocol(&gPointerDeviceProtocolGuid, nullptr, &pointer)) || !pointer)
    return EFI_NOT_FOUND;
  // Entering setup asks for the administrator password.
  PrepareSetupConsole();
  // The setup pages are not part of this build: nothing is shown, and the visit ends as
  // every visit does, so that a change that asked for a reset still gets it.
  FinishSetupSession();
  return EFI_NOT_FOUND;
}

VOID FinishSetupSession(VOID) {
  if (gSetupFormsLoaded) {
    EngineDriverCleanup(EFI_SUCCESS);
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
