// The forms engine's calls into the drivers that own questions, through each driver's
// EFI_HII_CONFIG_ACCESS_PROTOCOL.Callback (UEFI 2.x section 35.5): the value a question
// has is handed over in the form the browser actions define (a number, a date or time, a
// string id, an ordered list as a buffer), and what the driver hands back is written into
// the variable cache unless it refused the change.
#include "forms/driver_calls.h"

#include "frontend/setup_entry.h"

#include <string.h>

#include "common/debug.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/hii_strings.h"
#include "engine/passwords.h"
#include "engine/utilities.h"
#include "engine/variable_cache.h"
#include "forms/form_browser.h"
#include "forms/form_set_changes.h"
#include "forms/ifr_walk.h"
#include "forms/question_values.h"

BOOLEAN gInsideDriverCall = FALSE;
BOOLEAN gInCallback = FALSE;
EFI_BROWSER_ACTION gCallbackBrowserAction = 0;
BOOLEAN gActionDiscarded = FALSE;

namespace {

// A copy the module owns until the next callback: the old value of a question being
// changed, the new text of a password or string.
struct SavedCopy {
  UINT8 *Bytes;
  UINTN Size;
};
SavedCopy gOldValue;
SavedCopy gNewText;

VOID ForgetSaved(SavedCopy *Copy) {
  WipeAndFreeBuffer((VOID **)&Copy->Bytes, Copy->Size);
  Copy->Size = 0;
}

// The task priority the caller runs at.
EFI_TPL CurrentTpl() {
  if (!gBS) return TPL_APPLICATION;
  EFI_TPL tpl = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(tpl);
  return tpl;
}

// Whether a driver may be called now: only at the application level (a notify function
// must not run a callback that may wait or allocate at will) and not from inside another
// driver's call (a driver that makes the engine call it again is not re-entered).
EFI_STATUS DriverCallAllowed() {
  if (CurrentTpl() > TPL_APPLICATION) return EFI_NOT_READY;
  if (gInsideDriverCall) return EFI_ALREADY_STARTED;
  return EFI_SUCCESS;
}

// Bytes of a question's value as the callback sees it: the question width, or for an
// ordered list one entry's width times its entries (as many as it has options, never more
// than its containers).
UINTN CallbackValueWidth(const CONTROL_INFO *Control) {
  const UINT8 *op = Control->QuestionOp;
  if (op[0] != EFI_IFR_ORDERED_LIST_OP) return GetQuestionWidth(op);
  UINT8 type = 0;
  UINT16 entryWidth = 0;
  if (!GetOneOfOptionValueType(Control, &type, &entryWidth)) return 0;
  UINT16 *ids = nullptr;
  UINT64 *values = nullptr;
  UINT32 count = 0;
  GetOneOfOptionList(Control, nullptr, &ids, &values, &count, nullptr, nullptr);
  FreePoolBuffer(ids);
  FreePoolBuffer(values);
  UINT32 containers = IfrU8(op, offsetof(EFI_IFR_ORDERED_LIST, MaxContainers));
  if (count > containers) count = containers;
  return (UINTN)entryWidth * count;
}

BOOLEAN IsTextQuestion(UINT8 OpCode) { return OpCode == EFI_IFR_PASSWORD_OP || OpCode == EFI_IFR_STRING_OP; }

// The questions whose driver is called; others are passed over.
BOOLEAN HasCallbackValue(UINT8 OpCode) {
  switch (OpCode) {
    case EFI_IFR_ONE_OF_OP:
    case EFI_IFR_NUMERIC_OP:
    case EFI_IFR_CHECKBOX_OP:
    case EFI_IFR_DATE_OP:
    case EFI_IFR_TIME_OP:
    case EFI_IFR_ORDERED_LIST_OP:
    case EFI_IFR_PASSWORD_OP:
    case EFI_IFR_STRING_OP:
    case EFI_IFR_ACTION_OP:
    case EFI_IFR_REF_OP:
      return TRUE;
    default:
      return FALSE;
  }
}

// The questions that hear CHANGED after a CHANGING they accepted.
BOOLEAN HearsChanged(UINT8 OpCode) { return HasCallbackValue(OpCode) && OpCode != EFI_IFR_REF_OP; }

BOOLEAN BrowserActionOf(UINT32 RequestCode, EFI_BROWSER_ACTION *Action) {
  switch (RequestCode) {
    case QUESTION_REQUEST_CHANGING: *Action = EFI_BROWSER_ACTION_CHANGING; return TRUE;
    case QUESTION_REQUEST_RETRIEVE: *Action = EFI_BROWSER_ACTION_RETRIEVE; return TRUE;
    case QUESTION_REQUEST_FORM_OPEN: *Action = EFI_BROWSER_ACTION_FORM_OPEN; return TRUE;
    case QUESTION_REQUEST_FORM_CLOSE: *Action = EFI_BROWSER_ACTION_FORM_CLOSE; return TRUE;
    case QUESTION_REQUEST_DEFAULT_STANDARD: *Action = EFI_BROWSER_ACTION_DEFAULT_STANDARD; return TRUE;
    case QUESTION_REQUEST_DEFAULT_MANUFACTURING: *Action = EFI_BROWSER_ACTION_DEFAULT_MANUFACTURING; return TRUE;
    default: return FALSE;
  }
}

// What one callback exchange passes and gets back.
struct CallbackExchange {
  // Drivers read the value through the union's wide members: it is kept 8-byte aligned.
  alignas(8) EFI_IFR_TYPE_VALUE Value;  // every type but the ordered list's buffer
  UINT8 Type;
  UINT8 *Buffer;              // the question's bytes (2 more for a text, a terminator)
  UINTN BufferSize;
  UINTN Width;                // bytes of the question's value
  EFI_STRING_ID TempString;   // the text of a string or password question
  EFI_IFR_TYPE_VALUE *Passed; // &Value, or the ordered list's buffer
};

// Reads the question's current bytes (the saved new text for a password), then puts the
// saved old value back into the cache so that it holds the old value while the driver
// decides.
EFI_STATUS ReadQuestionBytes(const CONTROL_INFO *Control, CallbackExchange *X) {
  const UINT8 *op = Control->QuestionOp;
  X->Width = CallbackValueWidth(Control);
  X->BufferSize = X->Width + (IsTextQuestion(op[0]) ? sizeof(CHAR16) : 0);
  // A list shorter than the union still lets a driver read any union field safely.
  if (op[0] == EFI_IFR_ORDERED_LIST_OP && X->BufferSize < sizeof(EFI_IFR_TYPE_VALUE))
    X->BufferSize = sizeof(EFI_IFR_TYPE_VALUE);
  X->Buffer = (UINT8 *)AllocateZeroedPoolBuffer(X->BufferSize ? X->BufferSize : 1);
  if (!X->Buffer) return EFI_OUT_OF_RESOURCES;
  UINT16 offset = GetControlVarOffset(Control);
  if (op[0] == EFI_IFR_PASSWORD_OP && gNewText.Bytes) {
    memcpy(X->Buffer, gNewText.Bytes, gNewText.Size < X->Width ? gNewText.Size : X->Width);
  } else if (X->Width) {
    GetQuestionValue(Control->VariableIndex, offset, X->Width, X->Buffer, 0);
  }
  if (gOldValue.Bytes) SetQuestionValue(Control->VariableIndex, offset, gOldValue.Size, gOldValue.Bytes);
  return EFI_SUCCESS;
}

// The callback's type and value for the question's op.
VOID FillCallbackValue(const CONTROL_INFO *Control, CallbackExchange *X) {
  const UINT8 *op = Control->QuestionOp;
  UINTN fit = X->Width < sizeof(X->Value) ? X->Width : sizeof(X->Value);
  switch (op[0]) {
    case EFI_IFR_ONE_OF_OP:
    case EFI_IFR_NUMERIC_OP:
      memcpy(&X->Value, X->Buffer, fit);
      X->Type = (UINT8)(IfrU8(op, offsetof(EFI_IFR_NUMERIC, Flags)) & EFI_IFR_NUMERIC_SIZE);
      break;
    case EFI_IFR_CHECKBOX_OP:
      memcpy(&X->Value, X->Buffer, fit);
      X->Type = EFI_IFR_TYPE_BOOLEAN;
      break;
    case EFI_IFR_DATE_OP:
      memcpy(&X->Value, X->Buffer, fit);
      X->Type = EFI_IFR_TYPE_DATE;
      break;
    case EFI_IFR_TIME_OP:
      memcpy(&X->Value, X->Buffer, fit);
      X->Type = EFI_IFR_TYPE_TIME;
      break;
    case EFI_IFR_ORDERED_LIST_OP:
      // The whole list, in a buffer of its own size: it may be longer than the union.
      X->Type = EFI_IFR_TYPE_BUFFER;
      X->Passed = (EFI_IFR_TYPE_VALUE *)X->Buffer;
      break;
    case EFI_IFR_PASSWORD_OP:
    case EFI_IFR_STRING_OP: {
      EFI_STRING_ID id = NewStringAllLanguages((EFI_HII_HANDLE)(UINTN)Control->HiiHandle, (const CHAR16 *)X->Buffer);
      X->TempString = id == 0xFFFF ? 0 : id;
      X->Value.string = X->TempString;
      X->Type = EFI_IFR_TYPE_STRING;
      break;
    }
    case EFI_IFR_ACTION_OP:
      X->Value.string = IfrU16(op, offsetof(EFI_IFR_ACTION, QuestionConfig));
      X->Type = EFI_IFR_TYPE_OTHER;
      break;
    default:  // REF
      X->Type = EFI_IFR_TYPE_REF;
      break;
  }
}

// Writes the value the driver handed back into the cache.
VOID WriteBackDriverValue(const CONTROL_INFO *Control, CallbackExchange *X) {
  const UINT8 *op = Control->QuestionOp;
  UINT16 offset = GetControlVarOffset(Control);
  if (IsTextQuestion(op[0])) {
    EFI_HII_HANDLE handle = (EFI_HII_HANDLE)(UINTN)Control->HiiHandle;
    CHAR16 *text = X->Value.string ? GetHiiStringWithFallback(handle, X->Value.string, nullptr) : nullptr;
    if (!text) return;
    // The text cut to the question's width, the rest zero.
    UINT8 *bytes = (UINT8 *)AllocateZeroedPoolBuffer(X->Width ? X->Width : 1);
    if (bytes) {
      UINTN textBytes = WideStringLength(text) * sizeof(CHAR16);
      memcpy(bytes, text, textBytes < X->Width ? textBytes : X->Width);
      // A question of the password record or the drive-security store keeps its password
      // encoded, never as typed.
      UINT8 *value = bytes;
      if (op[0] == EFI_IFR_PASSWORD_OP && (IsPasswordStorageQuestion(Control) & 1))
        value = (UINT8 *)EncodePasswordCopy((CHAR16 *)bytes, X->Width);
      if (value) SetQuestionValue(Control->VariableIndex, offset, X->Width, value);
      if (value != bytes) WipeAndFreeBuffer((VOID **)&value, X->Width);
      WipeAndFreeBuffer((VOID **)&bytes, X->Width);
    }
    WipeAndFreeString(&text);
    return;
  }
  if (op[0] == EFI_IFR_ORDERED_LIST_OP) {
    if (X->Width) SetQuestionValue(Control->VariableIndex, offset, X->Width, X->Buffer);
    return;
  }
  UINTN fit = X->Width < sizeof(X->Value) ? X->Width : sizeof(X->Value);
  if (fit) SetQuestionValue(Control->VariableIndex, offset, fit, &X->Value);
}

}  // namespace

EFI_STATUS LocateConfigAccess(EFI_HII_HANDLE HiiHandle, EFI_HII_CONFIG_ACCESS_PROTOCOL **Access) {
  *Access = nullptr;
  if (!gHiiDatabase) LocateHiiProtocols();
  if (!gHiiDatabase || !gBS) return EFI_NOT_READY;
  EFI_HANDLE driver = nullptr;
  EFI_STATUS status = gHiiDatabase->GetPackageListHandle(gHiiDatabase, HiiHandle, &driver);
  if (EFI_ERROR(status)) return status;
  EFI_HII_CONFIG_ACCESS_PROTOCOL *access = nullptr;
  status = gBS->HandleProtocol(driver, &gEfiHiiConfigAccessProtocolGuid, (VOID **)&access);
  if (EFI_ERROR(status)) return status;
  if (!access || !access->Callback) return EFI_UNSUPPORTED;
  *Access = access;
  return EFI_SUCCESS;
}

EFI_STATUS CallConfigAccessCallback(EFI_HII_HANDLE HiiHandle, EFI_QUESTION_ID QuestionId, UINT8 Type,
                                    EFI_IFR_TYPE_VALUE *Value, EFI_BROWSER_ACTION Action) {
  EFI_HII_CONFIG_ACCESS_PROTOCOL *access = nullptr;
  EFI_STATUS status = LocateConfigAccess(HiiHandle, &access);
  if (EFI_ERROR(status)) return status;
  return CallConfigAccess(access, QuestionId, Type, Value, Action);
}

EFI_STATUS CallConfigAccess(EFI_HII_CONFIG_ACCESS_PROTOCOL *Access, EFI_QUESTION_ID QuestionId, UINT8 Type,
                            EFI_IFR_TYPE_VALUE *Value, EFI_BROWSER_ACTION Action) {
  EFI_STATUS status = DriverCallAllowed();
  if (EFI_ERROR(status)) return status;
  if (!Access || !Access->Callback) return EFI_UNSUPPORTED;

  BOOLEAN wasInside = BeginDriverCall();
  BOOLEAN wasInCallback = gInCallback;
  EFI_BROWSER_ACTION wasAction = gCallbackBrowserAction;
  gInCallback = TRUE;
  gCallbackBrowserAction = Action;
  EFI_BROWSER_ACTION_REQUEST request = EFI_BROWSER_ACTION_REQUEST_NONE;
  status = Access->Callback(Access, Action, QuestionId, Type, Value, &request);
  gCallbackBrowserAction = wasAction;
  gInCallback = wasInCallback;
  EndDriverCall(wasInside);
  if (EFI_ERROR(status)) return status;

  EFI_STATUS resize = ResizeValueBuffersIfGrown();
  // What the driver asked for (submit, discard, exit, apply) is the front end's to carry out.
  if (request != EFI_BROWSER_ACTION_REQUEST_NONE) return HandleActionRequest(request);
  return resize;
}

EFI_STATUS InvokeQuestionCallback(CONTROL_INFO *Control, UINT16 QuestionId, UINT32 RequestCode) {
  EFI_BROWSER_ACTION action;
  if (!BrowserActionOf(RequestCode, &action)) return EFI_UNSUPPORTED;
  if (!Control) return EFI_INVALID_PARAMETER;
  if (Control->HiiHandle == MAX_UINT64) return EFI_SUCCESS;
  // A refused call leaves everything as it is, the saved copies too: they may belong to
  // the exchange that is running.
  EFI_STATUS status = DriverCallAllowed();
  if (EFI_ERROR(status)) return status;
  const UINT8 *op = Control->QuestionOp;
  if (!op || !HasCallbackValue(op[0])) {
    ForgetSaved(&gOldValue);
    ForgetSaved(&gNewText);
    return EFI_SUCCESS;
  }

  CallbackExchange x;
  memset(&x, 0, sizeof(x));
  x.Passed = &x.Value;
  BOOLEAN noValue = op[0] == EFI_IFR_ACTION_OP || op[0] == EFI_IFR_REF_OP;
  BOOLEAN formOpen = action == EFI_BROWSER_ACTION_FORM_OPEN;
  if (formOpen) {
    x.Type = EFI_IFR_TYPE_UNDEFINED;
  } else {
    if (!noValue) status = ReadQuestionBytes(Control, &x);
    if (EFI_ERROR(status)) {
      ForgetSaved(&gOldValue);
      ForgetSaved(&gNewText);
      return status;
    }
    FillCallbackValue(Control, &x);
  }

  EFI_HII_HANDLE handle = (EFI_HII_HANDLE)(UINTN)Control->HiiHandle;
  PushCallbackContext(handle, Control->VariableIndex);
  gActionDiscarded = FALSE;
  status = CallConfigAccessCallback(handle, QuestionId, x.Type, x.Passed, action);
  if (Control->Kind != CONTROL_KIND_SUBMENU) {
    // FORM_OPEN hands the driver no value, so there is none to take back.
    if ((status == EFI_SUCCESS || status == EFI_NOT_FOUND) && !noValue && !formOpen && !gActionDiscarded)
      WriteBackDriverValue(Control, &x);
    gActionDiscarded = FALSE;
    if (action == EFI_BROWSER_ACTION_CHANGING && status == EFI_SUCCESS && HearsChanged(op[0])) {
      CallConfigAccessCallback(handle, QuestionId, x.Type, x.Passed, EFI_BROWSER_ACTION_CHANGED);
      status = EFI_SUCCESS;
    }
  }
  gActionDiscarded = FALSE;
  PushCallbackContext(nullptr, 0);

  if (x.TempString) ClearHiiStringAllLanguages(handle, x.TempString);
  WipeAndFreeBuffer((VOID **)&x.Buffer, x.BufferSize);
  WipeBytes(&x.Value, sizeof(x.Value));
  ForgetSaved(&gOldValue);
  ForgetSaved(&gNewText);
  return status;
}

EFI_STATUS InvokeActionQuestionCallback(CONTROL_INFO *Control, UINT16 QuestionId) {
  if (!Control || !Control->QuestionOp) return EFI_INVALID_PARAMETER;
  alignas(8) EFI_IFR_TYPE_VALUE value;
  memset(&value, 0, sizeof(value));
  value.string = GetPromptStringId(Control->QuestionOp);
  EFI_HII_HANDLE handle = (EFI_HII_HANDLE)(UINTN)Control->HiiHandle;
  PushCallbackContext(handle, Control->VariableIndex);
  EFI_STATUS status = CallConfigAccessCallback(handle, QuestionId, EFI_IFR_TYPE_OTHER, &value, EFI_BROWSER_ACTION_CHANGING);
  PushCallbackContext(nullptr, 0);
  return status;
}

VOID SaveQuestionOldValue(CONTROL_INFO *Control) {
  ForgetSaved(&gOldValue);
  if (!Control || !Control->QuestionOp || !(Control->Flags & CONTROL_FLAG_INTERACTIVE)) return;
  UINTN width = CallbackValueWidth(Control);
  if (!width) return;
  UINT8 *bytes = (UINT8 *)AllocateZeroedPoolBuffer(width);
  if (!bytes) return;
  if (EFI_ERROR(GetQuestionValue(Control->VariableIndex, GetControlVarOffset(Control), width, bytes, 0))) {
    WipeAndFreeBuffer((VOID **)&bytes, width);
    return;
  }
  gOldValue.Bytes = bytes;
  gOldValue.Size = width;
}

VOID SaveQuestionNewString(CONTROL_INFO *Control, const CHAR16 *Text) {
  ForgetSaved(&gNewText);
  if (!Control || !Control->QuestionOp || !Text || !(Control->Flags & CONTROL_FLAG_INTERACTIVE)) return;
  UINTN width = GetQuestionWidth(Control->QuestionOp);
  // The text up to its terminator, at most the question's width; never read past a
  // shorter text.
  UINT8 *bytes = (UINT8 *)AllocateZeroedPoolBuffer(width + sizeof(CHAR16));
  if (!bytes) return;
  UINTN chars = WideStringLengthBounded(Text, width / sizeof(CHAR16));
  memcpy(bytes, Text, chars * sizeof(CHAR16));
  gNewText.Bytes = bytes;
  gNewText.Size = width + sizeof(CHAR16);
}

VOID RunCallbackOnLoadQuestions(UINT32 RequestCode) {
  BOOLEAN was = gInCallback;
  gInCallback = TRUE;
  // Pages and controls are looked up afresh for every call: a driver's callback may have
  // made the model change.
  for (UINT32 p = 1; p < GetPageCount(); p++) {
    PAGE_INFO *page = GetPageInfo(p);
    if (!page || page->HiiHandle == 0 || page->HiiHandle == PAGE_HANDLE_REMOVED) continue;
    for (UINT32 c = 0;; c++) {
      page = GetPageInfo(p);
      if (!page || c >= page->ControlCount) break;
      CONTROL_INFO *control = nullptr;
      if (EFI_ERROR(GetPageControl(p, c, &control)) || !control) break;
      if (!(control->Flags & CONTROL_FLAG_INTERACTIVE)) continue;
      SaveQuestionOldValue(nullptr);
      EFI_STATUS status = InvokeQuestionCallback(control, control->QuestionId, RequestCode);
      if (EFI_ERROR(status) && status != EFI_UNSUPPORTED && status != EFI_NOT_FOUND)
        DEBUG_PRINT(1, "RunCallbackOnLoadQuestions: question 0x%x, request %u: %r\n", control->QuestionId,
                    RequestCode, status);
    }
  }
  gInCallback = was;
}

VOID FreeDriverCallState(VOID) {
  ForgetSaved(&gOldValue);
  ForgetSaved(&gNewText);
  gInCallback = FALSE;
  gCallbackBrowserAction = 0;
  gActionDiscarded = FALSE;
}

VOID ForgetDriverCallState(VOID) {
  gOldValue = SavedCopy{};
  gNewText = SavedCopy{};
  gInsideDriverCall = FALSE;
  gInCallback = FALSE;
  gCallbackBrowserAction = 0;
  gActionDiscarded = FALSE;
}
