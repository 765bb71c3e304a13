// The engine's EFI_FORM_BROWSER2_PROTOCOL. Any browser another driver put up earlier is
// taken down first. SendForm shows a driver's forms through the graphical setup (never
// inside a running setup). BrowserCallback lets the driver whose callback is running read
// or change the browser's uncommitted copy of one of its varstores. A small stack records
// whose driver callback is running, so that BrowserCallback knows which package list and
// variable a driver's call refers to.
#pragma once

#include "engine/variable_cache.h"
#include "forms/form_model.h"
#include "uefi/protocol/form_browser2.h"

extern EFI_FORM_BROWSER2_PROTOCOL gEngineFormBrowser2;

// Room of the callback-context stack.
#define CALLBACK_CONTEXT_DEPTH 10

// The session SendForm runs once its handles are kept: the graphical setup. A test may
// put another function in its place.
typedef EFI_STATUS (*SEND_FORM_SESSION)(VOID);
extern SEND_FORM_SESSION gSendFormSession;

// Uninstalls the form browser another driver installed (the first one found), quietly.
VOID RemoveExistingFormBrowser2(VOID);

// The protocol's two functions (also reachable through gEngineFormBrowser2).
EFI_STATUS EFIAPI SendForm(CONST EFI_FORM_BROWSER2_PROTOCOL *This, EFI_HII_HANDLE *Handle, UINTN HandleCount,
                           EFI_GUID *FormSetGuid, EFI_FORM_ID FormId, CONST EFI_SCREEN_DESCRIPTOR *ScreenDimensions,
                           EFI_BROWSER_ACTION_REQUEST *ActionRequest);
EFI_STATUS EFIAPI BrowserCallback(CONST EFI_FORM_BROWSER2_PROTOCOL *This, UINTN *ResultsDataSize,
                                  EFI_STRING ResultsData, BOOLEAN RetrieveData, CONST EFI_GUID *VariableGuid,
                                  CONST CHAR16 *VariableName);

// The whole varstore as a results string ("OFFSET=0&WIDTH=...&VALUE=..."): the request
// Header + "&OFFSET=0&WIDTH=<size>" over Bytes (the varstore's Size bytes) through config
// routing, with the header and the "&" after it cut off. *Results is a new pool string.
// EFI_UNSUPPORTED for a name/value varstore.
EFI_STATUS BuildBrowserResults(const VARIABLE_INFO *Variable, const UINT8 *Bytes, const CHAR16 *Header,
                               CHAR16 **Results);
// Applies each OFFSET/WIDTH/VALUE block of Results to Bytes (*Size bytes). Every block must
// lie within *Size and its value must fit its width; otherwise nothing is written, *Size
// becomes 0 and the status is EFI_INVALID_PARAMETER (or the conversion's error).
EFI_STATUS ApplyBrowserResults(UINT8 *Bytes, UINT64 *Size, const CHAR16 *Results);

// Pushes a (package list, variable index) pair; passing a null handle pops instead. A
// push onto the full stack is refused and counted, and the pop that matches it consumes
// the count, so the pairs below stay as they were.
VOID PushCallbackContext(EFI_HII_HANDLE HiiHandle, UINT32 VariableIndex);
EFI_HII_HANDLE CurrentCallbackHandle(VOID);
UINT32 CurrentCallbackVariable(VOID);
// Pairs on the stack, and pushes refused because it was full and not popped yet.
UINTN CallbackContextDepth(VOID);
UINTN RefusedCallbackContextPushes(VOID);
// Empties the stack (a new boot).
VOID ResetCallbackContexts(VOID);
