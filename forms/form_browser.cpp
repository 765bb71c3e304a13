// The engine's form browser protocol.
#include "forms/form_browser.h"

#include "common/debug.h"
#include "common/globals.h"
#include "common/pool.h"

namespace {

// SendForm runs the graphical setup over the caller's package lists; until the setup
// program can run inside a browser call it refuses, as it does for a nested call.
EFI_STATUS EFIAPI EngineSendForm(CONST EFI_FORM_BROWSER2_PROTOCOL *This, EFI_HII_HANDLE *Handle, UINTN HandleCount,
                                 EFI_GUID *FormSetGuid, EFI_FORM_ID FormId,
                                 CONST EFI_SCREEN_DESCRIPTOR *ScreenDimensions,
                                 EFI_BROWSER_ACTION_REQUEST *ActionRequest) {
  if (!Handle || HandleCount == 0) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

// Only a driver that the browser is calling may reach the browser's copy of a varstore;
// no browser call is in progress yet.
EFI_STATUS EFIAPI EngineBrowserCallback(CONST EFI_FORM_BROWSER2_PROTOCOL *This, UINTN *ResultsDataSize,
                                        EFI_STRING ResultsData, BOOLEAN RetrieveData,
                                        CONST EFI_GUID *VariableGuid, CONST CHAR16 *VariableName) {
  return EFI_UNSUPPORTED;
}

struct CALLBACK_CONTEXT {
  UINT64 HiiHandle;
  UINT32 VariableIndex;
};

constexpr UINTN kContextDepth = 10;
CALLBACK_CONTEXT gContextStack[kContextDepth];
UINTN gContextCount = 0;
UINTN gContextDropped = 0;  // pushes beyond the stack's room, popped first

}  // namespace

EFI_FORM_BROWSER2_PROTOCOL gEngineFormBrowser2 = {EngineSendForm, EngineBrowserCallback};

VOID RemoveExistingFormBrowser2(VOID) {
  UINTN size = 0;
  EFI_HANDLE *handles = nullptr;
  EFI_STATUS status = gBS->LocateHandle(ByProtocol, &gEfiFormBrowser2ProtocolGuid, nullptr, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) return;
  handles = (EFI_HANDLE *)AllocateZeroedPoolBuffer(size);
  if (!handles) return;
  status = gBS->LocateHandle(ByProtocol, &gEfiFormBrowser2ProtocolGuid, nullptr, &size, handles);
  if (!EFI_ERROR(status) && size >= sizeof(EFI_HANDLE)) {
    VOID *instance = nullptr;
    if (!EFI_ERROR(gBS->HandleProtocol(handles[0], &gEfiFormBrowser2ProtocolGuid, &instance))) {
      status = gBS->UninstallMultipleProtocolInterfaces(handles[0], &gEfiFormBrowser2ProtocolGuid, instance, nullptr);
      PrintDebugMessage(DEBUG_INFO, "RemoveExistingFormBrowser2: %r\n", status);
    }
  }
  FreePoolBuffer(handles);
}

VOID PushCallbackContext(EFI_HII_HANDLE HiiHandle, UINT32 VariableIndex) {
  if (HiiHandle) {
    // A full stack keeps its pairs; the extra push is counted so its pop stays balanced.
    if (gContextCount == kContextDepth) {
      gContextDropped++;
      return;
    }
    gContextStack[gContextCount++] = {(UINT64)(UINTN)HiiHandle, VariableIndex};
    return;
  }
  if (gContextDropped) {
    gContextDropped--;
    return;
  }
  if (gContextCount) gContextCount--;
}

EFI_HII_HANDLE CurrentCallbackHandle(VOID) {
  return gContextCount ? (EFI_HII_HANDLE)(UINTN)gContextStack[gContextCount - 1].HiiHandle : nullptr;
}

UINT32 CurrentCallbackVariable(VOID) { return gContextCount ? gContextStack[gContextCount - 1].VariableIndex : 0; }
