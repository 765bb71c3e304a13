// Services of the forms engine's later layers that the parser and the value paths call:
// the condition and driver-callback layer (expression conditions of options, driver
// callbacks of interactive questions, REF targets once the model is built), the form-set
// change layer (the queue of package-list notifications, the reuse of removed pages, the
// growth of the value buffers after a driver call) and the text-mode pages (redraw of a
// page whose control was refreshed).
//
// Each layer fills in its entries when it is built into the driver; an entry left null
// means the layer is not present, and the step that would call it is skipped: options are
// then never hidden by expressions, no driver callback is made, REF targets stay as the
// parser set them, package notifications are only counted.
#pragma once

#include "forms/form_model.h"
#include "uefi/protocol/hii_database.h"

// Request codes of a question's driver callback.
#define QUESTION_REQUEST_CHANGING 1
#define QUESTION_REQUEST_RETRIEVE 2
#define QUESTION_REQUEST_FORM_OPEN 3
#define QUESTION_REQUEST_FORM_CLOSE 4

typedef struct {
  // Calls the driver behind a question. RequestCode is one of the QUESTION_REQUEST_*
  // values above, or 0x1000/0x1001 for the default-loading actions.
  EFI_STATUS (*InvokeQuestionCallback)(CONTROL_INFO *Control, UINT16 QuestionId, UINT32 RequestCode);
  // Remembers an interactive question's current value before it is changed.
  VOID (*SaveQuestionOldValue)(CONTROL_INFO *Control);
  // The condition code of an option inside a SUPPRESS_IF of a question's scope
  // (1 hides the option).
  UINT8 (*EvaluateOptionSuppress)(CONTROL_INFO *Control, const UINT8 *SuppressIf, const UINT8 *Option);
  // Resolves the target of a REF control once every page exists.
  EFI_STATUS (*BuildRefTarget)(UINT32 PageIndex, CONTROL_INFO *Control);
  // Grows the value buffers after a driver call changed the forms.
  EFI_STATUS (*ResizeValueBuffersIfGrown)(VOID);
  // Queues a forms-package notification of the HII database.
  EFI_STATUS (*QueueFormPackageChange)(EFI_HII_HANDLE Handle, EFI_HII_DATABASE_NOTIFY_TYPE NotifyType);
  // Places a new page in the slot of a removed one (while a removal is pending); anything
  // but EFI_SUCCESS appends the page normally.
  EFI_STATUS (*ReuseRemovedPage)(PAGE_INFO *Page, UINT32 Size);
  // The text-mode page that shows the control redraws it.
  VOID (*MarkControlPageForRedraw)(const CONTROL_INFO *Control);
} FORM_ENGINE_HOOKS;

extern FORM_ENGINE_HOOKS gFormEngineHooks;
