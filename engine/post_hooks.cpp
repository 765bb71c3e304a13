// The engine's hook members that run before setup.
#include "engine/post_hooks.h"

#include "common/globals.h"
#include "engine/engine_variables.h"
#include "engine/post_window.h"

VOID CheckOsIndicationsAtPost(VOID) {
  ResetPostMessageWindow(80, 24);
  if (!gRT) return;
  UINT64 supported = EFI_OS_INDICATIONS_BOOT_TO_FW_UI;
  EFI_STATUS status = gRT->SetVariable((CHAR16 *)u"OsIndicationsSupported", &gEfiGlobalVariableGuid,
                                       EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                                       sizeof(supported), &supported);
  if (EFI_ERROR(status)) return;

  UINT64 indications = 0;
  UINT32 attributes = 0;
  UINTN size = sizeof(indications);
  status = gRT->GetVariable((CHAR16 *)u"OsIndications", &gEfiGlobalVariableGuid, &attributes, &size, &indications);
  if (status == EFI_NOT_FOUND) {
    indications = 0;
    gRT->SetVariable((CHAR16 *)u"OsIndications", &gEfiGlobalVariableGuid,
                     EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS,
                     sizeof(indications), &indications);
    return;
  }
  if (EFI_ERROR(status) || !(indications & EFI_OS_INDICATIONS_BOOT_TO_FW_UI)) return;
  // The operating system asked to boot into the firmware's setup: a boot-flow request.
  UINT32 flow = BOOT_FLOW_ENTER_SETUP;
  gRT->SetVariable((CHAR16 *)BOOT_FLOW_VARIABLE_NAME, &gBootFlowVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS,
                   sizeof(flow), &flow);
  indications &= ~EFI_OS_INDICATIONS_BOOT_TO_FW_UI;
  gRT->SetVariable((CHAR16 *)u"OsIndications", &gEfiGlobalVariableGuid, attributes, size, &indications);
}
