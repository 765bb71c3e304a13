// The engine's form browser: its EFI_FORM_BROWSER2_PROTOCOL instance, the removal of any
// instance another driver installed first, and the callback-context stack that tells
// BrowserCallback which question's driver is being called.
#pragma once

#include "uefi/protocol/form_browser2.h"

extern EFI_FORM_BROWSER2_PROTOCOL gEngineFormBrowser2;

// Uninstalls the form browser another driver installed (the first one found), quietly.
VOID RemoveExistingFormBrowser2(VOID);

// Pushes a (package list, variable index) pair; a null handle pops the top pair.
VOID PushCallbackContext(EFI_HII_HANDLE HiiHandle, UINT32 VariableIndex);
EFI_HII_HANDLE CurrentCallbackHandle(VOID);
UINT32 CurrentCallbackVariable(VOID);
