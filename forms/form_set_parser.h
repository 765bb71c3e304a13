// The form-set parser. It combines the prebuilt template from the engine data section
// with the forms packages drivers have put into the HII database. A template page is
// reused while its source package still has the length recorded at build time; the
// others are read from their IFR. Each top-level page gets an entry on the root page.
// A package list with bad lengths (package or op lengths that do not fit, ops shorter
// than their layout) is reported and kept out of the model.
#pragma once

#include "forms/expression_stack.h"
#include "forms/form_model.h"
#include "uefi/protocol/hii_database.h"

// The GUID and name of the variable that counts the package lists parsed from IFR.
extern EFI_GUID gDynamicPageCountGuid;
#define DYNAMIC_PAGE_COUNT_NAME u"DynamicPageCount"
#define DYNAMIC_PAGE_COUNT_CACHE_INDEX 18

// The handles SendForm was given and the form set it asked for (set by the form browser
// protocol while SendForm runs; with a count of 0 every package list is parsed).
extern EFI_HII_HANDLE *gSendFormHandles;
extern UINTN gSendFormHandleCount;
extern EFI_GUID gSendFormGuid;  // all zero: none asked for

// Builds the model (freeing a previous one first).
EFI_STATUS ParseAllFormSets(VOID);
// Frees the parsed model and falls back to the template. Always EFI_SUCCESS.
EFI_STATUS FreeFormModel(VOID);
// Ends the HII database's notifications of forms packages that ParseAllFormSets
// registered (FreeFormModel does it too).
VOID UnregisterFormNotifications(VOID);

// Frees the whole state of the forms engine: the model (as FreeFormModel), the expression
// stacks and the visited-page list (the driver's clean-up).
VOID FreeFormEngineState(VOID);
// Forgets that state without freeing it: its pool belonged to a machine that is gone (a
// new simulated boot in the same process).
VOID ForgetFormEngineState(VOID);

// A copy of the first forms package of a package list (null when it has none, its first
// op is not FORM_SET, or the package list or forms package is malformed). *Size is the
// caller's guess of the package list's size in, the exported size out.
UINT8 *GetFormPackages(EFI_HII_HANDLE HiiHandle, UINTN *Size);
// Reads class and subclass from the form set's GUID ops.
EFI_STATUS ReadFormSetClass(PACKAGE_LIST_ENTRY *Entry);
EFI_STATUS ListFormPackageLists(EFI_HII_HANDLE **Handles, UINTN *Count);
EFI_HII_HANDLE *ListAllPackageLists(UINTN *Count);
// The entry whose form set has the GUID, class, subclass and a form with that id; the last
// (synthetic) entry when none has it.
UINTN FindFormSetPackage(const FORM_SET_RECORD *FormSet, UINT16 Class, UINT16 SubClass, UINT16 FormId);
EFI_STATUS ParseFormPackage(PACKAGE_LIST_ENTRY *Entry);

UINT16 FindOrAddFormSetRecord(const EFI_GUID *Guid, UINT16 Class, UINT16 SubClass);
EFI_STATUS BuildFormIndexTable(const UINT8 *FormSetOp, const UINT8 *End, UINT32 FirstPageIndex);
UINT16 GetFormPageIndex(UINT16 FormId);

UINT32 AppendControlRecord(const CONTROL_INFO *Record, UINT32 Size);
EFI_STATUS AppendPageRecord(const PAGE_INFO *Record, UINT32 Size);
EFI_STATUS AppendVariableRecord(const VARIABLE_INFO *Record);
EFI_STATUS AppendFormSetRecord(const FORM_SET_RECORD *Record);

EFI_STATUS AssembleFormSetTable(VOID);
EFI_STATUS AssembleVariableTable(VOID);
EFI_STATUS AssemblePageTable(VOID);

// Refresh events: a control whose scope holds REFRESH_ID is reloaded when its event group
// is signalled. RefreshGroup is the GUID of that REFRESH_ID op.
EFI_STATUS RegisterRefreshEvent(const CONTROL_INFO *Control, const EFI_GUID *RefreshGroup);
// The notify (TPL_CALLBACK, where a driver may not be called: it may wait) only marks the
// control; the next main-loop pass reloads it (RunPendingRefreshes).
VOID EFIAPI RefreshEventNotify(EFI_EVENT Event, VOID *Context);
VOID CloseRefreshEvents(VOID);
// Closes the refresh event of a control that leaves the model: the entry whose copy has
// the control's handle, condition and question op. EFI_NOT_FOUND when none has.
EFI_STATUS CloseControlRefreshEvent(const CONTROL_INFO *Control);
// Every control marked since the last pass, once each however often its group was
// signalled: its value is reloaded from storage, an interactive question's driver is asked
// for it once (RETRIEVE) and the text-mode page that shows it redraws it. Runs only at the
// application level and outside a driver call; otherwise the marks wait for a later pass.
VOID RunPendingRefreshes(VOID);

// The forms engine's step of each pass of the setup's main loop (the event loop and the
// text-mode page call it): the pending refreshes above, then the queue of form-set changes
// (forms/form_set_changes.h).
VOID RunFormEngineLoopStep(VOID);

// Shows the message for 20 seconds in the post manager's InfoBox under the title
// " Unrecoverable Error", falling back to the console. Parsing carries on afterwards.
EFI_STATUS ReportUnrecoverableParseError(const CHAR16 *Message);

// The value-expression evaluator of READ, WRITE and a DEFAULT's VALUE
// (forms/value_expression.cpp): evaluates the expression that starts at FirstOp for
// Control on the shared value stack; operators without a rule of its own take the IFR
// expression evaluator's (forms/ifr_expression.h). A failing operator of that kind, or an
// op too short for its fields, ends it with that status and a type-9 result.
EFI_STATUS EvaluateConditionScope(const UINT8 *FirstOp, const CONTROL_INFO *Control, EXPR_VALUE *Result);
// One op of that evaluator, applied on the value stack; exposed for tests.
EFI_STATUS EvaluateValueOperator(const UINT8 *Op, const CONTROL_INFO *Control, EXPR_VALUE *Work);

// The end of the forms package copy of the model that holds Op (null when none does).
const UINT8 *FindFormsPackageEnd(const UINT8 *Op);

// HII database notify function for forms packages (registered by ParseAllFormSets): counts
// the change and queues it for the setup's main loop (QueueFormPackageChange).
EFI_STATUS EFIAPI FormPackageNotify(UINT8 PackageType, CONST EFI_GUID *PackageGuid,
                                    CONST EFI_HII_PACKAGE_HEADER *Package, EFI_HII_HANDLE Handle,
                                    EFI_HII_DATABASE_NOTIFY_TYPE NotifyType);
// Forms-package notifications seen since the model was built.
extern UINT32 gFormPackageChangeCount;
