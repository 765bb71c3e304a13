// The forms engine's calls into the drivers that own questions: the configuration-access
// Callback of an interactive question (CHANGING then CHANGED, RETRIEVE, FORM_OPEN,
// FORM_CLOSE, the default actions), the saved old value and new password text of a change
// in progress, and the flags that tell other parts a driver call is running.
//
// A driver is called only at TPL_APPLICATION and never from inside another driver's call:
// a callback may wait, allocate and call the form browser, and a driver that makes the
// engine call it again (through the form browser or a refresh) is refused rather than
// re-entered.
#pragma once

#include "forms/form_model.h"
#include "uefi/hii.h"
#include "uefi/protocol/hii_config_access.h"
#include "uefi/uefi.h"

// Request codes of a question's driver callback (InvokeQuestionCallback).
#define QUESTION_REQUEST_CHANGING 1
#define QUESTION_REQUEST_RETRIEVE 2
#define QUESTION_REQUEST_FORM_OPEN 3
#define QUESTION_REQUEST_FORM_CLOSE 4
#define QUESTION_REQUEST_DEFAULT_STANDARD 0x1000
#define QUESTION_REQUEST_DEFAULT_MANUFACTURING 0x1001

// Set while the engine is inside a driver (its config-access protocol, or config routing
// on its behalf). The form browser protocol and the event loop check it. Which package
// list and variable the call concerns is tracked by the form browser's
// PushCallbackContext (forms/form_browser.h).
extern BOOLEAN gInsideDriverCall;
// Set while a question's Callback runs, and for a whole RunCallbackOnLoadQuestions pass.
extern BOOLEAN gInCallback;
// The browser action of the running Callback (meaningful while gInCallback is set by a
// call).
extern EFI_BROWSER_ACTION gCallbackBrowserAction;
// Set by the front end's handler of action requests when the driver asked to discard the
// page's changes; cleared before and after each callback. While set after a call, the
// driver's value is not written back over what the discard restored.
extern BOOLEAN gActionDiscarded;

// Sets the flag for the duration of a call; EndDriverCall restores what BeginDriverCall
// found, so a call made inside another one leaves the flag set.
static inline BOOLEAN BeginDriverCall(VOID) {
  BOOLEAN was = gInsideDriverCall;
  gInsideDriverCall = TRUE;
  return was;
}
static inline VOID EndDriverCall(BOOLEAN Was) { gInsideDriverCall = Was; }

// The configuration access of the driver that registered the package list.
EFI_STATUS LocateConfigAccess(EFI_HII_HANDLE HiiHandle, EFI_HII_CONFIG_ACCESS_PROTOCOL **Access);

// Calls Callback of the driver behind the package list. EFI_NOT_READY above
// TPL_APPLICATION and EFI_ALREADY_STARTED inside another driver call (nothing is called).
// A failing Callback returns its status; otherwise the value buffers are grown to what
// the driver's changes need and that status is returned.
EFI_STATUS CallConfigAccessCallback(EFI_HII_HANDLE HiiHandle, EFI_QUESTION_ID QuestionId, UINT8 Type,
                                    EFI_IFR_TYPE_VALUE *Value, EFI_BROWSER_ACTION Action);
// The same call on a configuration access the caller has located already.
EFI_STATUS CallConfigAccess(EFI_HII_CONFIG_ACCESS_PROTOCOL *Access, EFI_QUESTION_ID QuestionId, UINT8 Type,
                            EFI_IFR_TYPE_VALUE *Value, EFI_BROWSER_ACTION Action);

// The driver's callback of a question for one request code (QUESTION_REQUEST_*). Its
// current value is passed (an ordered list whole, as a buffer of the list's size; a
// string or password as a temporary string), and the value the driver returns is written
// back unless it refused. EFI_UNSUPPORTED for an unknown request code.
EFI_STATUS InvokeQuestionCallback(CONTROL_INFO *Control, UINT16 QuestionId, UINT32 RequestCode);
// CHANGING of an ACTION question, with its prompt string id as the value.
EFI_STATUS InvokeActionQuestionCallback(CONTROL_INFO *Control, UINT16 QuestionId);

// Remembers an interactive question's current value before it is changed (a null
// control only forgets the saved value). The next InvokeQuestionCallback puts it back into
// the cache while the driver decides, and forgets it.
VOID SaveQuestionOldValue(CONTROL_INFO *Control);
// Remembers the new text of an interactive password or string question (at most the
// question's width), which the next InvokeQuestionCallback passes to the driver.
VOID SaveQuestionNewString(CONTROL_INFO *Control, const CHAR16 *Text);

// The given request (FORM_OPEN, RETRIEVE, FORM_CLOSE) for every interactive question of
// every page, in page order.
VOID RunCallbackOnLoadQuestions(UINT32 RequestCode);

// Frees the saved old value and new text (wiped first) and clears the flags (the driver's
// clean-up); Forget drops them without freeing (their pool belonged to a machine that is
// gone).
VOID FreeDriverCallState(VOID);
VOID ForgetDriverCallState(VOID);
