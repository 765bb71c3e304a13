// What the conditions of the form model say about each control: the condition code of a
// control (shown, greyed, hidden, or a failing INCONSISTENT_IF / NO_SUBMIT_IF check), the
// options a SUPPRESS_IF hides, the message boxes that keep a page from being left or saved,
// value expressions (READ, WRITE, a DEFAULT's VALUE) run on each evaluation, expression
// defaults, and the targets of REF questions resolved once the model is built. The
// expressions themselves are computed by the IFR expression evaluator.
#include "forms/control_conditions.h"

#include <string.h>

#include "common/debug.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/hii_strings.h"
#include "engine/post_to_boot.h"
#include "engine/variable_cache.h"
#include "forms/form_set_parser.h"
#include "forms/ifr_expression.h"
#include "forms/ifr_walk.h"
#include "forms/question_values.h"
#include "uefi/protocol/post_manager.h"

namespace {

// Strings of the driver's own package: the titles of the two check message boxes.
constexpr EFI_STRING_ID kInconsistencyTitleId = 0x004C;
constexpr EFI_STRING_ID kSubmitErrorTitleId = 0x004D;
// Message box type of the check errors: one OK button.
constexpr UINT8 kMessageBoxOk = 1;

// How many open scopes the walk between a control's first condition and the control
// records. Deeper scopes are counted so their ENDs stay balanced; a condition among them
// that holds is folded into the innermost recorded scope for as long as that scope stays
// open. Folding can only make a control more restricted (hidden or greyed) than the exact
// nesting would, never less.
constexpr UINTN kMaxRecordedScopes = 50;

BOOLEAN UserMode() { return gAccessLevel == ACCESS_LEVEL_USER ? TRUE : FALSE; }

UINT8 AccessLevelOf(const CONTROL_INFO *Control) {
  return (UINT8)((Control->Flags & CONTROL_FLAG_ACCESS_MASK) >> CONTROL_FLAG_ACCESS_SHIFT);
}

// The code the access level gives a control in place of its conditions (level 0: none).
UINT8 AccessLevelCode(UINT8 Level) {
  if (!UserMode()) return CONDITION_NONE;
  switch (Level) {
    case 2: return CONDITION_GRAYOUT;
    case 3: return CONDITION_SUPPRESS;
    default: return CONDITION_NONE;
  }
}

// The code an enclosing scope of code Scope makes of the result of what it encloses.
UINT8 CombineScope(UINT8 Inner, UINT8 Scope) {
  switch (Inner) {
    case CONDITION_SUPPRESS: return Inner;
    case CONDITION_GRAYOUT: return Scope ? Scope : Inner;
    default: return Scope;  // 0, 4 and 5 take the scope's code
  }
}

// The code a condition op sets when it opens; 0 for ops that are not conditions.
UINT8 ConditionCode(UINT8 OpCode) {
  switch (OpCode) {
    case EFI_IFR_SUPPRESS_IF_OP:
    case EFI_IFR_DISABLE_IF_OP: return CONDITION_SUPPRESS;
    case EFI_IFR_GRAY_OUT_IF_OP: return CONDITION_GRAYOUT;
    case EFI_IFR_INCONSISTENT_IF_OP: return CONDITION_INCONSISTENT;
    case EFI_IFR_NO_SUBMIT_IF_OP: return CONDITION_NO_SUBMIT;
    default: return CONDITION_NONE;
  }
}

// Evaluates the op at Record->Condition. A failed evaluation counts as false and steps over
// the condition's header and first expression op.
BOOLEAN EvaluateHeadOp(const CONTROL_INFO *Record, UINTN *Length) {
  EXPR_VALUE result;
  memset(&result, 0, sizeof(result));
  UINTN length = 0;
  EFI_STATUS status = EvaluateIfrExpression(Record, &result, &length);
  if (EFI_ERROR(status)) {
    *Length = GetConditionScopeLength(Record->Condition);
    return FALSE;
  }
  *Length = length;
  return ((const UINT8 *)&result)[1] != 0 ? TRUE : FALSE;
}

// The open scopes of the walk towards the control.
struct ScopeRecord {
  UINT8 Codes[kMaxRecordedScopes];
  UINTN Depth;     // recorded scopes
  UINTN Overflow;  // open scopes beyond the record

  VOID Open(UINT8 Code) {
    if (Depth < kMaxRecordedScopes) {
      Codes[Depth++] = Code;
      return;
    }
    Overflow++;
    if (Code) Codes[kMaxRecordedScopes - 1] = CombineScope(Code, Codes[kMaxRecordedScopes - 1]);
  }
  VOID Close() {
    if (Overflow) Overflow--;
    else if (Depth) Depth--;
  }
  UINT8 Combined() const {
    UINT8 result = CONDITION_NONE;
    for (UINTN i = Depth; i > 0; i--) result = CombineScope(result, Codes[i - 1]);
    return result;
  }
};

// The conditions of a control: the first condition that encloses it, then the walk
// through the scopes between it and the control, combined from the innermost outwards. *CheckOp (optional) receives the
// INCONSISTENT_IF or NO_SUBMIT_IF op where the walk stopped, if it stopped at one.
UINT8 EvaluateConditionScopes(const CONTROL_INFO *Control, const UINT8 **CheckOp) {
  if (CheckOp) *CheckOp = nullptr;
  const UINT8 *end = FindFormsPackageEnd(Control->Condition);
  if (!end || !IfrOpFits(Control->Condition, end)) return CONDITION_NONE;
  // A copy of the record's head whose condition pointer moves along the walk.
  CONTROL_INFO record;
  memcpy(&record, Control, sizeof(record));
  UINTN length = 0;
  BOOLEAN held = EvaluateHeadOp(&record, &length);
  UINT8 first = record.Condition[0];
  if (held) {
    UINT8 code = ConditionCode(first);
    if (code == CONDITION_INCONSISTENT || code == CONDITION_NO_SUBMIT) {
      if (CheckOp) *CheckOp = record.Condition;
      return code;
    }
    if (code == CONDITION_SUPPRESS) return code;
  }

  ScopeRecord scopes;
  scopes.Depth = 0;
  scopes.Overflow = 0;
  UINT8 current = CONDITION_NONE;
  const UINT8 *p = record.Condition;
  while (IfrOpFits(p, end)) {
    UINT8 opcode = p[0];
    UINTN step = IfrOpLength(p);
    BOOLEAN stop = FALSE;
    UINT8 code = ConditionCode(opcode);
    if (code) {
      current = code;
      if (length) step = length;
      if (code == CONDITION_INCONSISTENT || code == CONDITION_NO_SUBMIT) {
        stop = TRUE;
        if (CheckOp) *CheckOp = p;
      }
    } else if (opcode == EFI_IFR_END_OP) {
      scopes.Close();
      // The first condition's scope closed without reaching the control: it is not inside.
      if (scopes.Depth == 0 && scopes.Overflow == 0) break;
    } else if (p == Control->QuestionOp) {
      stop = TRUE;
    } else if (opcode != EFI_IFR_FORM_OP && opcode != EFI_IFR_FORM_MAP_OP && IfrOpHasScope(p)) {
      // Land on the op's closing END, which closes the scope opened below.
      const UINT8 *closing = IfrScopeEnd(p, end);
      if (!closing) break;
      step = (UINTN)(closing - p);
    }
    if (IfrOpHasScope(p)) scopes.Open(held ? current : CONDITION_NONE);
    if (stop) break;
    if (step == 0 || step > (UINTN)(end - p)) break;
    p += step;
    record.Condition = (UINT8 *)p;
    if (!IfrOpFits(p, end)) break;
    held = EvaluateHeadOp(&record, &length);
  }
  return scopes.Combined();
}

// The ops of a question's scope in order, the question op first; Visit returns FALSE to
// stop. A question op without scope is the only op visited.
template <typename F>
VOID ForEachScopeOp(const UINT8 *QuestionOp, const UINT8 *End, F Visit) {
  UINTN depth = 0;
  for (const UINT8 *p = QuestionOp; IfrOpFits(p, End); p = IfrNextOp(p)) {
    if (p[0] == EFI_IFR_END_OP) {
      if (depth) depth--;
    } else if (IfrOpHasScope(p)) {
      depth++;
    }
    if (!Visit(p)) return;
    if (depth == 0) return;
  }
}

// The READ, WRITE and DEFAULT/VALUE expressions of a question with value expressions.
VOID RunValueExpressions(const CONTROL_INFO *Control) {
  const UINT8 *end = FindFormsPackageEnd(Control->QuestionOp);
  if (!end || !IfrOpFits(Control->QuestionOp, end)) return;
  ForEachScopeOp(Control->QuestionOp, end, [&](const UINT8 *p) {
    EXPR_VALUE result;
    switch (p[0]) {
      case EFI_IFR_READ_OP:
        if (!EFI_ERROR(EvaluateConditionScope(p, Control, &result)) && result.Type != EFI_IFR_TYPE_UNDEFINED)
          SetQuestionValueById(Control->QuestionId, Control->PageIndex, &result);
        break;
      case EFI_IFR_WRITE_OP:
        EvaluateConditionScope(p, Control, &result);
        break;
      case EFI_IFR_DEFAULT_OP: {
        const UINT8 *value = IfrNextOp(p);
        if (IfrOpFits(value, end) && value[0] == EFI_IFR_VALUE_OP) EvaluateConditionScope(value, Control, &result);
        break;
      }
      default:
        break;
    }
    return TRUE;
  });
}

// The condition code of a control (EvaluateControlCondition), with the check op where
// the walk stopped.
UINT8 ControlConditionCode(CONTROL_INFO *Control, const UINT8 **CheckOp) {
  if (CheckOp) *CheckOp = nullptr;
  if ((Control->Flags & CONTROL_FLAG_VALUE_EXPRESSIONS) && Control->QuestionOp) RunValueExpressions(Control);
  UINT8 result = Control->Condition ? EvaluateConditionScopes(Control, CheckOp) : CONDITION_NONE;
  // The access level replaces what the conditions say.
  UINT8 level = AccessLevelOf(Control);
  if (level != 0) result = AccessLevelCode(level);
  return result;
}

POST_MANAGER_PROTOCOL *LocatePostManager() {
  POST_MANAGER_PROTOCOL *post = nullptr;
  if (!gBS || EFI_ERROR(gBS->LocateProtocol(&gPostManagerProtocolGuid, nullptr, (VOID **)&post))) return nullptr;
  return post && post->MessageBox ? post : nullptr;
}

// Shows the error string of a failing check op under a title of the driver's own package.
// FALSE when the post manager is not there to show it.
BOOLEAN ShowCheckError(const CONTROL_INFO *Control, const UINT8 *CheckOp, EFI_STRING_ID TitleId,
                       const CHAR16 *FallbackTitle) {
  POST_MANAGER_PROTOCOL *post = LocatePostManager();
  if (!post) return FALSE;
  CHAR16 *title = GetHiiStringWithFallback(gDriverHiiHandle, TitleId, nullptr);
  EFI_STRING_ID errorId = CheckOp ? IfrU16(CheckOp, offsetof(EFI_IFR_INCONSISTENT_IF, Error)) : 0;
  CHAR16 *message = errorId ? GetHiiStringWithFallback((EFI_HII_HANDLE)(UINTN)Control->HiiHandle, errorId, nullptr)
                            : nullptr;
  static const CHAR16 kEmpty[] = u"";
  EFI_STATUS status = post->MessageBox(title ? title : (CHAR16 *)FallbackTitle, message ? message : (CHAR16 *)kEmpty,
                                       kMessageBoxOk, nullptr);
  if (EFI_ERROR(status)) DEBUG_PRINT(1, "ShowCheckError: question 0x%x: %r\n", Control->QuestionId, status);
  FreePoolBuffer(title);
  FreePoolBuffer(message);
  return TRUE;
}

// The first control of Kind on the page whose condition gives Code, shown as an error.
BOOLEAN ShowPageCheckError(UINT32 PageIndex, UINT16 Kind, UINT8 Code, EFI_STRING_ID TitleId,
                           const CHAR16 *FallbackTitle) {
  PAGE_INFO *page = GetPageInfo(PageIndex);
  if (!page || page->HiiHandle == 0) return FALSE;
  for (UINT32 c = 0; c < page->ControlCount; c++) {
    CONTROL_INFO *control = nullptr;
    if (EFI_ERROR(GetPageControl(PageIndex, c, &control)) || !control) continue;
    if (control->Kind != Kind || !control->Condition) continue;
    const UINT8 *checkOp = nullptr;
    if (ControlConditionCode(control, &checkOp) != Code) continue;
    if (ShowCheckError(control, checkOp, TitleId, FallbackTitle)) return TRUE;
  }
  return FALSE;
}

BOOLEAN IsZeroGuid(const EFI_GUID *Guid) {
  static const EFI_GUID kZero = {};
  return memcmp(Guid, &kZero, sizeof(kZero)) == 0 ? TRUE : FALSE;
}

// The device-path text of the driver behind a package list (a pool copy; null when it
// has none).
CHAR16 *DriverDevicePathText(UINT64 HiiHandle) {
  EFI_DEVICE_PATH_PROTOCOL *path = nullptr;
  if (!HiiHandle || EFI_ERROR(GetHiiHandleDevicePath((EFI_HII_HANDLE)(UINTN)HiiHandle, &path)) || !path) return nullptr;
  CHAR16 *text = nullptr;
  if (EFI_ERROR(DevicePathToText(path, &text))) return nullptr;
  return text;
}

// The text of a device-path string of the control's package list; null when it is
// unreadable or empty.
CHAR16 *DevicePathStringText(const CONTROL_INFO *Control, EFI_STRING_ID Id) {
  if (!Id) return nullptr;
  CHAR16 *text = GetHiiStringWithFallback((EFI_HII_HANDLE)(UINTN)Control->HiiHandle, Id, nullptr);
  if (text && !text[0]) FreeAndNullPointer(&text);
  return text;
}

// The first page (from index 1, optionally only pages of FormId) whose driver's device-path
// text is Text. Consecutive pages of one package list share one conversion.
BOOLEAN FindPageByDevicePathText(const CHAR16 *Text, BOOLEAN MatchFormId, UINT16 FormId, UINT32 *PageIndex) {
  UINT64 lastHandle = 0;
  BOOLEAN lastMatched = FALSE;
  for (UINT32 p = 1; p < GetPageCount(); p++) {
    PAGE_INFO *page = GetPageInfo(p);
    if (!page || page->HiiHandle == 0 || page->HiiHandle == PAGE_HANDLE_REMOVED) continue;
    if (page->HiiHandle != lastHandle) {
      lastHandle = page->HiiHandle;
      CHAR16 *driverText = DriverDevicePathText(page->HiiHandle);
      lastMatched = driverText && CompareWideString(driverText, Text) == 0;
      FreePoolBuffer(driverText);
    }
    if (!lastMatched || (MatchFormId && page->FormId != FormId)) continue;
    *PageIndex = p;
    return TRUE;
  }
  return FALSE;
}

// A page of the same package list and form set as Referring that shows FormId.
BOOLEAN FindPageInOwnFormSet(const PAGE_INFO *Referring, UINT16 FormId, UINT32 *PageIndex) {
  for (UINT32 p = 1; p < GetPageCount(); p++) {
    PAGE_INFO *page = GetPageInfo(p);
    if (!page || page->HiiHandle != Referring->HiiHandle || page->FormSetIndex != Referring->FormSetIndex) continue;
    if (page->FormId != FormId) continue;
    *PageIndex = p;
    return TRUE;
  }
  return FALSE;
}

// A 13-byte REF: the EFI_HII_REF kept as its standard default names the target.
VOID ResolveRefFromValue(UINT32 PageIndex, CONTROL_INFO *Control) {
  // Without an EFI_HII_REF value the REF names no target: it stays as the parser left it.
  if (Control->ValueWidth != sizeof(EFI_HII_REF) || Control->DefaultWidth < sizeof(EFI_HII_REF)) return;
  UINT32 target = MAX_UINT32;
  EFI_HII_REF ref;
  memcpy(&ref, Control->Defaults + Control->DefaultWidth, sizeof(ref));
  if (ref.DevicePath) {
    CHAR16 *text = DevicePathStringText(Control, ref.DevicePath);
    UINT32 found;
    if (text) {
      // The driver's pages: the one of the form id, else its first.
      if (FindPageByDevicePathText(text, TRUE, ref.FormId, &found) ||
          FindPageByDevicePathText(text, FALSE, 0, &found))
        target = found;
    }
    FreePoolBuffer(text);
  } else if (!IsZeroGuid(&ref.FormSetGuid)) {
    UINT32 found;
    if (!EFI_ERROR(FindPageByFormSetAndFormId(&ref.FormSetGuid, ref.FormId, &found))) target = found;
  }
  UINT32 position;
  PAGE_INFO *page = target != MAX_UINT32 ? GetPageInfo(target) : nullptr;
  if (page && page->HiiHandle && !EFI_ERROR(FindPageControlByQuestionId(target, ref.QuestionId, &position))) {
    Control->TargetPageIndex = (UINT16)target;
    Control->RefQuestionId = ref.QuestionId;
    return;
  }
  // Unresolved: the REF leads back to its own page, with no question to focus there.
  Control->TargetPageIndex = (UINT16)PageIndex;
  Control->RefQuestionId = 0;
}

}  // namespace

UINT8 EvaluateControlCondition(CONTROL_INFO *Control) {
  if (!Control) return CONDITION_NONE;
  return ControlConditionCode(Control, nullptr);
}

UINT8 EvaluateOptionSuppress(CONTROL_INFO *Control, const UINT8 *SuppressIf, const UINT8 *Option) {
  if (!Control || !SuppressIf || !Option) return CONDITION_NONE;
  CONTROL_INFO record;
  memset(&record, 0, sizeof(record));
  record.HiiHandle = Control->HiiHandle;
  record.PageIndex = Control->PageIndex;
  record.QuestionId = Control->QuestionId;
  record.Condition = (UINT8 *)SuppressIf;
  record.QuestionOp = (UINT8 *)Option;
  return EvaluateControlCondition(&record);
}

BOOLEAN ShowInconsistencyError(UINT32 PageIndex) {
  return ShowPageCheckError(PageIndex, CONTROL_KIND_INCONSISTENT, CONDITION_INCONSISTENT, kInconsistencyTitleId,
                            u"Inconsistency error");
}

BOOLEAN ShowNoSubmitError(VOID) {
  for (UINT32 p = 1; p < GetPageCount(); p++) {
    if (ShowPageCheckError(p, CONTROL_KIND_NO_SUBMIT, CONDITION_NO_SUBMIT, kSubmitErrorTitleId, u"Submit error"))
      return TRUE;
  }
  return FALSE;
}

EFI_STATUS ApplyQuestionDefault(CONTROL_INFO *Control, UINT16 DefaultStoreId) {
  if (!Control) return EFI_INVALID_PARAMETER;
  UINT32 pageIndex = Control->PageIndex;
  PAGE_INFO *page = GetPageInfo(pageIndex);
  if (!page || page->HiiHandle == 0) return EFI_UNSUPPORTED;
  EFI_STATUS status = EFI_SUCCESS;
  for (UINT32 c = 0; c < page->ControlCount; c++) {
    CONTROL_INFO *control = nullptr;
    if (EFI_ERROR(GetPageControl(pageIndex, c, &control)) || !control || !control->QuestionOp) continue;
    UINT16 offset = GetControlVarOffset(control);
    UINT16 width = GetQuestionWidth(control->QuestionOp);
    UINT16 w = control->DefaultWidth;
    // Stored defaults: {u16 store id, w bytes} after the two class defaults. Never more
    // bytes than the stored default holds (an ordered list, of question width 0, takes
    // the whole stored default).
    UINT16 storedWidth = width && width < w ? width : w;
    const UINT8 *entry = control->Defaults + 2u * w;
    for (UINT32 k = 0; k < control->DefaultCount && w; k++, entry += w + 2u) {
      UINT16 storeId;
      memcpy(&storeId, entry, 2);
      if ((storeId & 0xFF) != (DefaultStoreId & 0xFF)) continue;
      status = SetQuestionValue(control->VariableIndex, offset, storedWidth, entry + 2);
    }
    if (control->Flags & CONTROL_FLAG_DEFAULT_EXPRESSION) {
      UINT64 number = 0;
      UINT16 valueWidth = EvaluateDefaultCondition(control, &number);
      if (valueWidth > sizeof(number)) valueWidth = sizeof(number);
      // An expression of a wider type than the question (ADD gives 64 bits) writes only
      // the question's own bytes, never its neighbours in the varstore.
      if (width && valueWidth > width) valueWidth = width;
      if (valueWidth == 0) continue;
      status = SetQuestionValue(control->VariableIndex, offset, valueWidth, &number);
      // Store 1 also fills the standard-default cache.
      if (DefaultStoreId == 1 && gStandardDefaultCache)
        AccessCacheBytes(TRUE, gStandardDefaultCache, control->VariableIndex, offset, valueWidth, &number);
    }
  }
  return status;
}

UINT16 EvaluateDefaultCondition(CONTROL_INFO *Control, UINT64 *Number) {
  if (Number) *Number = 0;
  if (!Control || !Control->QuestionOp || !Number) return 0;
  const UINT8 *end = FindFormsPackageEnd(Control->QuestionOp);
  if (!end) return 0;
  const UINT8 *defaultOp = nullptr;
  ForEachScopeOp(Control->QuestionOp, end, [&](const UINT8 *p) {
    if (p[0] != EFI_IFR_DEFAULT_OP) return TRUE;
    defaultOp = p;
    return FALSE;
  });
  if (!defaultOp) return 0;
  const UINT8 *valueOp = IfrNextOp(defaultOp);
  if (!IfrOpFits(valueOp, end)) return 0;
  CONTROL_INFO record;
  memset(&record, 0, sizeof(record));
  record.HiiHandle = Control->HiiHandle;
  record.PageIndex = Control->PageIndex;
  record.QuestionId = Control->QuestionId;
  record.Condition = (UINT8 *)valueOp;
  EXPR_VALUE result;
  memset(&result, 0, sizeof(result));
  UINTN length = 0;
  if (EFI_ERROR(EvaluateIfrExpression(&record, &result, &length))) return 0;
  UINT16 width = GetControlValueWidth(Control);
  UINT8 bytes[sizeof(EFI_IFR_TYPE_VALUE)];
  // A result of type 8 takes the constant of the VALUE in the DEFAULT's scope.
  ConvertIfrValueToNumber(result.Type, (const UINT8 *)&result.Value, sizeof(result.Value), &width, bytes, sizeof(bytes),
                          defaultOp, end);
  memcpy(Number, bytes, width < sizeof(*Number) ? width : sizeof(*Number));
  return width;
}

EFI_STATUS BuildRefTarget(UINT32 PageIndex, CONTROL_INFO *Control) {
  if (!Control || !Control->QuestionOp || Control->QuestionOp[0] != EFI_IFR_REF_OP) return EFI_INVALID_PARAMETER;
  const UINT8 *op = Control->QuestionOp;
  UINT8 length = IfrOpLength(op);
  PAGE_INFO *referring = GetPageInfo(PageIndex);
  if (!referring) return EFI_INVALID_PARAMETER;
  if (length < sizeof(EFI_IFR_REF)) {
    ResolveRefFromValue(PageIndex, Control);
    return EFI_SUCCESS;
  }
  if (length >= sizeof(EFI_IFR_REF2)) Control->RefQuestionId = IfrU16(op, offsetof(EFI_IFR_REF2, QuestionId));
  if (length >= sizeof(EFI_IFR_REF3)) {
    EFI_GUID formSet;
    IfrGuid(op, offsetof(EFI_IFR_REF3, FormSetId), &formSet);
    UINT16 formId = IfrU16(op, offsetof(EFI_IFR_REF, FormId));
    UINT32 found;
    if (!IsZeroGuid(&formSet) && !EFI_ERROR(FindPageByFormSetAndFormId(&formSet, formId, &found))) {
      Control->TargetPageIndex = (UINT16)found;
      PAGE_INFO *target = GetPageInfo(found);
      if (target && found != PageIndex) target->ParentPageIndex = (UINT16)PageIndex;
    } else if (length < sizeof(EFI_IFR_REF4) && FindPageInOwnFormSet(referring, formId, &found)) {
      Control->TargetPageIndex = (UINT16)found;
    }
  }
  if (length >= sizeof(EFI_IFR_REF4)) {
    EFI_STRING_ID pathId = IfrU16(op, offsetof(EFI_IFR_REF4, DevicePath));
    // Device path 0 names no driver: the form set and form id above decide.
    if (pathId) {
      CHAR16 *text = DevicePathStringText(Control, pathId);
      UINT32 found = PageIndex;
      UINT16 formId = IfrU16(op, offsetof(EFI_IFR_REF, FormId));
      if (text && !FindPageByDevicePathText(text, TRUE, formId, &found) &&
          !FindPageByDevicePathText(text, FALSE, 0, &found))
        found = PageIndex;
      FreePoolBuffer(text);
      Control->TargetPageIndex = (UINT16)found;
    }
  }
  return EFI_SUCCESS;
}
