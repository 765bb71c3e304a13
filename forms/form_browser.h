// The engine's EFI_FORM_BROWSER2_PROTOCOL. Any browser another driver put up earlier is
// taken down first. A small stack records whose driver callback is running, so that
// BrowserCallback knows which question a driver's call refers to.
#pragma once

#include "uefi/protocol/form_browser2.h"

extern EFI_FORM_BROWSER2_PROTOCOL gEngineFormBrowser2;

// Uninstalls the form browser another driver installed (the first one found), quietly.
VOID RemoveExistingFormBrowser2(VOID);

// Pushes a (package list, variable index) pair; passing a null handle pops instead.
VOID PushCallbackContext(EFI_HII_HANDLE HiiHandle, UINT32 VariableIndex);
EFI_HII_HANDLE CurrentCallbackHandle(VOID);
UINT32 CurrentCallbackVariable(VOID);
