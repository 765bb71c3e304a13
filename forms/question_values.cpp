// Question values: widths, IFR values, option lists, dates and times, reloading a control.
#include "forms/question_values.h"

#include <string.h>

#include "common/debug.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/hii_strings.h"
#include "engine/language_table.h"
#include "engine/utilities.h"
#include "engine/variable_cache.h"
#include "forms/control_conditions.h"
#include "forms/driver_calls.h"
#include "forms/form_set_changes.h"
#include "forms/form_set_parser.h"
#include "forms/ifr_walk.h"
#include "forms/varstore_access.h"
#include "uefi/protocol/hii_config_access.h"

namespace {

// Both the starting room of an option list and its step: room goes 10, 20, 30, and the arrays are
// replaced only when an option arrives that no longer fits.
#define OPTION_LIST_GROWTH 10

// Where a walk that starts at Op has to stop. Without a known package end the bound is the op
// right after Op, so a walk over its scope finds nothing rather than running into unknown memory.
const UINT8 *OpEnd(const UINT8 *Op) {
  const UINT8 *end = FindFormsPackageEnd(Op);
  return end ? end : IfrNextOp(Op);
}

// The options of a question's scope that are not hidden, in order; Visit returns FALSE to
// stop.
template <typename F>
VOID ForEachOption(const CONTROL_INFO *Control, F Visit) {
  const UINT8 *op = Control->QuestionOp;
  if (!op || !IfrOpHasScope(op)) return;
  // Depth counts open scopes, with the question's own as 1. It has to follow every scoped op,
  // options included, or an inner END would be taken for the question's END and cut the list
  // short.
  const UINT8 *end = OpEnd(op);
  UINTN depth = 1;
  const UINT8 *suppress = nullptr;
  UINTN suppressDepth = 0;
  for (const UINT8 *p = IfrNextOp(op); p < end && IfrOpFits(p, end); p = IfrNextOp(p)) {
    if (p[0] == EFI_IFR_END_OP) {
      // The END is tested before depth drops, because suppressDepth is the depth inside the
      // SUPPRESS_IF. For one that sits directly in the question, suppressDepth is 2: its END
      // arrives at depth 2, clears the mark, and depth goes back to 1.
      if (suppress && depth == suppressDepth) suppress = nullptr;
      if (--depth == 0) return;
      continue;
    }
    // Only the outermost SUPPRESS_IF is remembered. One nested in it counts as a plain scope here,
    // and the evaluator gets the outer op together with the option.
    if (p[0] == EFI_IFR_SUPPRESS_IF_OP && !suppress && IfrOpHasScope(p)) {
      suppress = p;
      suppressDepth = depth + 1;
    }
    if (IfrOpHasScope(p)) depth++;
    if (p[0] != EFI_IFR_ONE_OF_OPTION_OP) continue;
    if (suppress && EvaluateOptionSuppress((CONTROL_INFO *)Control, suppress, p) == CONDITION_SUPPRESS) continue;
    if (!Visit(p)) return;
  }
}

// The value is widened to 64 bits without sign extension. Types other than the 16, 32 and 64-bit
// numbers, booleans among them, are read as one byte, which matches the width of 1 that
// GetOneOfOptionValueType reports for them.
UINT64 OptionValue(const UINT8 *Option) {
  UINT32 at = offsetof(EFI_IFR_ONE_OF_OPTION, Value);
  switch (IfrU8(Option, offsetof(EFI_IFR_ONE_OF_OPTION, Type))) {
    case EFI_IFR_TYPE_NUM_SIZE_16: return IfrU16(Option, at);
    case EFI_IFR_TYPE_NUM_SIZE_32: return IfrU32(Option, at);
    case EFI_IFR_TYPE_NUM_SIZE_64: return IfrU64(Option, at);
    default: return IfrU8(Option, at);
  }
}

// Grows two parallel arrays from Count to Count + Growth entries.
EFI_STATUS GrowOptionArrays(UINT16 **Ids, UINT64 **Values, UINT32 Count, UINT32 Growth) {
  // Both new arrays exist before either old one is freed, so a failure leaves the caller's pair
  // untouched and still matching. Count is the number of entries copied; the new tail is zero.
  UINT16 *ids = (UINT16 *)AllocateZeroedPoolBuffer((Count + Growth) * sizeof(UINT16));
  UINT64 *values = (UINT64 *)AllocateZeroedPoolBuffer((Count + Growth) * sizeof(UINT64));
  if (!ids || !values) {
    FreePoolBuffer(ids);
    FreePoolBuffer(values);
    return EFI_OUT_OF_RESOURCES;
  }
  if (Count) {
    memcpy(ids, *Ids, Count * sizeof(UINT16));
    memcpy(values, *Values, Count * sizeof(UINT64));
  }
  FreePoolBuffer(*Ids);
  FreePoolBuffer(*Values);
  *Ids = ids;
  *Values = values;
  return EFI_SUCCESS;
}

UINT8 StorageBits(const CONTROL_INFO *Control) {
  // DATE and TIME ops have their flags at the same offset and use the same storage bits, so the
  // DATE layout serves for both.
  return (UINT8)(IfrU8(Control->QuestionOp, offsetof(EFI_IFR_DATE, Flags)) & EFI_QF_DATE_STORAGE);
}

}  // namespace

UINT16 GetControlVarOffset(const CONTROL_INFO *Control) {
  if (!Control || !Control->QuestionOp) return 0;
  // GetQuestionVarOffset gets only the op and takes its page from the form model, so the current
  // page is switched for the call. It must be put back before returning, or the caller would carry
  // on with another page as current.
  UINT32 saved = gFormModel.CurrentPageIndex;
  gFormModel.CurrentPageIndex = Control->PageIndex;
  UINT16 offset = GetQuestionVarOffset(Control->QuestionOp);
  gFormModel.CurrentPageIndex = saved;
  return offset;
}

UINT16 GetControlValueWidth(const CONTROL_INFO *Control) {
  if (!Control) return 0;
  switch (Control->Kind) {
    case CONTROL_KIND_TEXT: return 2;
    case CONTROL_KIND_DATE: return 4;
    case CONTROL_KIND_TIME: return 3;
    case CONTROL_KIND_ONE_OF:
    case CONTROL_KIND_CHECKBOX:
    case CONTROL_KIND_NUMERIC:
    case CONTROL_KIND_PASSWORD:
    case CONTROL_KIND_STRING:
      return GetQuestionWidth(Control->QuestionOp);
    case CONTROL_KIND_ORDERED_LIST:
      // This is a number of containers and is not multiplied by the width of an entry.
      // ReloadControlValue therefore sizes a list from its options instead of asking here.
      return Control->QuestionOp ? IfrU8(Control->QuestionOp, offsetof(EFI_IFR_ORDERED_LIST, MaxContainers)) : 0;
    default:
      return 0;
  }
}

VOID ConvertIfrValueToNumber(UINT8 Type, const UINT8 *Value, UINTN Available, UINT16 *Width, UINT8 *Out,
                             UINTN OutSize, const UINT8 *Op, const UINT8 *End) {
  UINTN width = 0;
  switch (Type) {
    case EFI_IFR_TYPE_NUM_SIZE_8: width = 1; break;
    case EFI_IFR_TYPE_NUM_SIZE_16: width = 2; break;
    case EFI_IFR_TYPE_NUM_SIZE_32: width = 4; break;
    case EFI_IFR_TYPE_NUM_SIZE_64: width = 8; break;
    case EFI_IFR_TYPE_BOOLEAN: width = 1; break;
    case EFI_IFR_TYPE_TIME: width = 3; break;
    case EFI_IFR_TYPE_DATE: width = 4; break;
    case EFI_IFR_TYPE_STRING: width = 2; break;
    case EFI_IFR_TYPE_OTHER: {
      // The constant of a VALUE op that opens the DEFAULT's scope.
      width = 0;
      // Each break on this path leaves width at 0 and falls to the common end, which clears Out
      // and reports no value. Only an unsigned constant of 1, 2, 4 or 8 bytes placed first in the
      // VALUE's scope is accepted.
      if (!Op || !IfrOpHasScope(Op) || !End) break;
      const UINT8 *value = IfrNextOp(Op);
      if (!IfrOpFits(value, End) || value[0] != EFI_IFR_VALUE_OP) break;
      const UINT8 *constant = IfrNextOp(value);
      if (!IfrOpFits(constant, End)) break;
      UINTN bytes = 0;
      switch (constant[0]) {
        case EFI_IFR_UINT8_OP: bytes = 1; break;
        case EFI_IFR_UINT16_OP: bytes = 2; break;
        case EFI_IFR_UINT32_OP: bytes = 4; break;
        case EFI_IFR_UINT64_OP: bytes = 8; break;
        default: break;
      }
      if (!bytes || !IfrHasField(constant, 2, (UINT32)bytes) || bytes > OutSize) break;
      // All of Out is cleared first, so a narrow constant can be read back as a wider number. A
      // UINT16 constant 0x1234 gives the bytes 34 12 followed by zeros, and a width of 2.
      memset(Out, 0, OutSize);
      memcpy(Out, constant + 2, bytes);
      *Width = (UINT16)bytes;
      return;
    }
    case EFI_IFR_TYPE_BUFFER:
    case EFI_IFR_TYPE_REF:
      // For these two types *Width is also an input: the caller must set it to the expected size
      // before the call.
      width = *Width;
      break;
    default:
      width = 0;
      break;
  }
  if (OutSize) memset(Out, 0, OutSize);
  // A value that does not fit is dropped whole, never cut: an 8-byte number with 4 bytes available
  // gives width 0 and a cleared Out. The same test keeps the copy from writing when OutSize is 0.
  if (width > Available || width > OutSize) width = 0;  // the value is not all there
  if (width) memcpy(Out, Value, width);
  *Width = (UINT16)width;
}

EFI_STATUS GetOneOfOptionList(const CONTROL_INFO *Control, EFI_HII_HANDLE *HiiHandle, UINT16 **StringIds,
                              UINT64 **Values, UINT32 *Count, UINT8 *Interactive, UINT16 *QuestionId) {
  if (!Control || !Control->QuestionOp || !StringIds || !Values || !Count) return EFI_INVALID_PARAMETER;
  const UINT8 *op = Control->QuestionOp;
  BOOLEAN checkbox = op[0] == EFI_IFR_CHECKBOX_OP;
  // String ids mean something only together with their package list. The checkbox texts come from
  // our own list, so the handle returned has to change with them.
  if (HiiHandle) *HiiHandle = checkbox ? gDriverHiiHandle : (EFI_HII_HANDLE)(UINTN)Control->HiiHandle;
  if (Interactive) *Interactive = 0;
  if (IfrU8(op, IFR_QUESTION_FLAGS_OFFSET) & EFI_IFR_FLAG_CALLBACK) {
    if (Interactive) *Interactive = 1;
    // QuestionId is written only for a question with the callback flag; otherwise the caller's
    // variable keeps what it held.
    if (QuestionId) *QuestionId = IfrU16(op, IFR_QUESTION_ID_OFFSET);
  }
  // The pointers must be null or pool memory on entry. They are nulled here because
  // GrowOptionArrays frees whatever they point to.
  FreeAndNullPointer(StringIds);
  FreeAndNullPointer(Values);
  *Count = 0;
  UINT32 room = checkbox ? 2 : OPTION_LIST_GROWTH;
  EFI_STATUS status = GrowOptionArrays(StringIds, Values, 0, room);
  if (EFI_ERROR(status)) return status;
  if (checkbox) {
    (*StringIds)[0] = STRING_ID_DISABLED;
    (*Values)[0] = 0;
    (*StringIds)[1] = STRING_ID_ENABLED;
    (*Values)[1] = 1;
    *Count = 2;
    return EFI_SUCCESS;
  }
  ForEachOption(Control, [&](const UINT8 *option) {
    // With room for 10, the eleventh option triggers the growth to 20. If that fails the walk
    // stops with an error, but the arrays and *Count still describe the options gathered so far,
    // and the caller still has to free them.
    if (*Count == room) {
      if (EFI_ERROR(GrowOptionArrays(StringIds, Values, room, OPTION_LIST_GROWTH))) {
        status = EFI_OUT_OF_RESOURCES;
        return FALSE;
      }
      room += OPTION_LIST_GROWTH;
    }
    (*StringIds)[*Count] = IfrU16(option, offsetof(EFI_IFR_ONE_OF_OPTION, Option));
    (*Values)[*Count] = OptionValue(option);
    (*Count)++;
    return TRUE;
  });
  return status;
}

BOOLEAN GetOneOfOptionValueType(const CONTROL_INFO *Control, UINT8 *Type, UINT16 *Width) {
  if (!Control) return FALSE;
  BOOLEAN found = FALSE;
  ForEachOption(Control, [&](const UINT8 *option) {
    UINT8 type = IfrU8(option, offsetof(EFI_IFR_ONE_OF_OPTION, Type));
    // The type code is the power of two of the width: 0, 1, 2, 3 stand for 1, 2, 4, 8 bytes.
    UINT8 t = 0;
    UINT16 w = 1;
    if (type == EFI_IFR_TYPE_NUM_SIZE_16) t = 1, w = 2;
    else if (type == EFI_IFR_TYPE_NUM_SIZE_32) t = 2, w = 4;
    else if (type == EFI_IFR_TYPE_NUM_SIZE_64) t = 3, w = 8;
    if (Type) *Type = t;
    if (Width) *Width = w;
    found = TRUE;
    // The first visible option speaks for the whole question, so the walk ends here. When there is
    // none, *Type and *Width stay as the caller left them.
    return FALSE;
  });
  return found;
}

UINT8 IsPasswordStorageQuestion(const CONTROL_INFO *Control) {
  if (!Control) return 0;
  // The variable decides, not the kind of control: a control of another kind on one of these
  // variables gives 1 as well.
  return (Control->VariableIndex == VARIABLE_INDEX_PASSWORDS || Control->VariableIndex == VARIABLE_INDEX_HDD_SECURITY)
             ? 1
             : 0;
}

EFI_STATUS ReadDateTimeQuestionValue(const CONTROL_INFO *Control, EFI_TIME *Time) {
  if (!Control || !Time) return EFI_INVALID_PARAMETER;
  // A question kept in a variable fills only its own half of the structure, so a DATE leaves the
  // hour, minute and second at 0.
  memset(Time, 0, sizeof(*Time));
  const UINT8 *op = Control->QuestionOp;
  // A control without a question op stands for the real-time clock itself, here and in
  // WriteDateTimeQuestionValue.
  if (!op) return gRT->GetTime(Time, nullptr);
  if (op[0] != EFI_IFR_DATE_OP && op[0] != EFI_IFR_TIME_OP) return EFI_UNSUPPORTED;
  switch (StorageBits(Control)) {
    case QF_DATE_STORAGE_TIME: return gRT->GetTime(Time, nullptr);
    case QF_DATE_STORAGE_WAKEUP: {
      BOOLEAN enabled = FALSE, pending = FALSE;
      return gRT->GetWakeupTime(&enabled, &pending, Time);
    }
    case QF_DATE_STORAGE_NORMAL: {
      UINT8 bytes[4] = {};
      UINT16 offset = GetControlVarOffset(Control);
      if (op[0] == EFI_IFR_DATE_OP) {
        EFI_STATUS status = GetQuestionValue(Control->VariableIndex, offset, 4, bytes, 0);
        if (EFI_ERROR(status)) return status;
        // The four bytes are a little-endian year, the month and the day: E8 07 0C 19 reads as 25
        // December 2024.
        memcpy(&Time->Year, bytes, 2);
        Time->Month = bytes[2];
        Time->Day = bytes[3];
      } else {
        EFI_STATUS status = GetQuestionValue(Control->VariableIndex, offset, 3, bytes, 0);
        if (EFI_ERROR(status)) return status;
        Time->Hour = bytes[0];
        Time->Minute = bytes[1];
        Time->Second = bytes[2];
      }
      return EFI_SUCCESS;
    }
    default:
      return EFI_UNSUPPORTED;
  }
}

EFI_STATUS WriteDateTimeQuestionValue(const CONTROL_INFO *Control, const EFI_TIME *Time) {
  if (!Control || !Time) return EFI_INVALID_PARAMETER;
  const UINT8 *op = Control->QuestionOp;
  // The runtime services take a pointer that is not const, so they are given a copy. They also
  // take the whole structure: to change only the date in the clock, start from a full reading or
  // the time of day is overwritten too.
  EFI_TIME copy = *Time;
  if (!op) return gRT->SetTime(&copy);
  if (op[0] != EFI_IFR_DATE_OP && op[0] != EFI_IFR_TIME_OP) return EFI_UNSUPPORTED;
  switch (StorageBits(Control)) {
    case QF_DATE_STORAGE_TIME: return gRT->SetTime(&copy);
    case QF_DATE_STORAGE_WAKEUP: return gRT->SetWakeupTime(TRUE, &copy);
    case QF_DATE_STORAGE_NORMAL: break;
    default: return EFI_UNSUPPORTED;
  }
  // A field out of range keeps the stored value (or the field's first value).
  EFI_TIME current;
  EFI_STATUS status = ReadDateTimeQuestionValue(Control, &current);
  // If the stored value cannot be read, zeros take its place, so a field out of range falls back
  // to month 1, day 1 or 0 for the time fields.
  if (EFI_ERROR(status)) memset(&current, 0, sizeof(current));
  UINT8 bytes[4];
  if (op[0] == EFI_IFR_DATE_OP) {
    // Month 13 over a stored 6 writes 6; over a stored 0 or 14 it writes 1. The year is written as
    // given.
    UINT8 month = copy.Month > 12 ? (current.Month > 12 || current.Month == 0 ? 1 : current.Month) : copy.Month;
    UINT8 day = copy.Day > 31 ? (current.Day > 31 || current.Day == 0 ? 1 : current.Day) : copy.Day;
    memcpy(bytes, &copy.Year, 2);
    bytes[2] = month;
    bytes[3] = day;
    return SetQuestionValue(Control->VariableIndex, GetControlVarOffset(Control), 4, bytes);
  }
  bytes[0] = copy.Hour > 23 ? (current.Hour > 23 ? 0 : current.Hour) : copy.Hour;
  bytes[1] = copy.Minute > 59 ? (current.Minute > 59 ? 0 : current.Minute) : copy.Minute;
  bytes[2] = copy.Second > 59 ? (current.Second > 59 ? 0 : current.Second) : copy.Second;
  return SetQuestionValue(Control->VariableIndex, GetControlVarOffset(Control), 3, bytes);
}

EFI_STATUS LoadControlValue(CONTROL_INFO *Control) { return ReloadControlValue(Control, nullptr); }

// Storage is read first and then compared with the cache. A difference is copied into the cache
// and the driver is not asked; equal bytes lead to the RETRIEVE call for an interactive question.
// A control with nothing to reload returns success, so callers cannot take success to mean that
// the cache changed.
EFI_STATUS ReloadControlValue(CONTROL_INFO *Control, BOOLEAN *DriverAsked) {
  if (DriverAsked) *DriverAsked = FALSE;
  if (!Control || !Control->QuestionOp) return EFI_SUCCESS;
  VARIABLE_INFO *v = GetVariableInfo(Control->VariableIndex);
  if (!v) return EFI_SUCCESS;
  // A value kept only in the cache is never read from storage.
  if (v->Flags & VARIABLE_FLAG_CACHE_ONLY) return EFI_SUCCESS;
  UINT16 offset = GetControlVarOffset(Control);
  // window is the number of bytes fetched from storage, compare the number checked against the
  // cache and written to it. They come from different sources and may differ.
  UINT64 window, compare;
  if (Control->Kind == CONTROL_KIND_ORDERED_LIST) {
    UINT8 type = 0;
    UINT16 entryWidth = 0;
    UINT16 *ids = nullptr;
    UINT64 *values = nullptr;
    UINT32 count = 0;
    if (!GetOneOfOptionValueType(Control, &type, &entryWidth)) entryWidth = 0;
    GetOneOfOptionList(Control, nullptr, &ids, &values, &count, nullptr, nullptr);
    FreePoolBuffer(ids);
    FreePoolBuffer(values);
    // Only visible options count: four of them with 2-byte values make 8 bytes. The arrays were
    // needed just for the count. Without a visible option the window is 0 and the reload ends
    // below.
    window = compare = (UINT64)entryWidth * count;
  } else {
    window = GetControlValueWidth(Control);
    compare = GetQuestionWidth(Control->QuestionOp);
  }
  if (window == 0) return EFI_SUCCESS;

  UINT8 *stored = nullptr;
  UINT64 got = 0;
  if (UsesDirectVariableAccess(Control->VariableIndex, v)) {
    // The default goes into the variable's shared record, not just into the local copy below, so
    // later users of the record see it too.
    if (v->Attributes == 0) v->Attributes = 7;
    CHAR16 name[VARIABLE_NAME_CHARS + 1];
    CopyWideStringN(name, VARIABLE_NAME_CHARS + 1, v->Name);
    UINT32 attributes = v->Attributes;
    UINTN size = 0;
    UINT8 *whole = (UINT8 *)ReadVariableAlloc(name, &v->Guid, &attributes, &size);
    // The window must lie wholly inside the variable: offset 0x10 with 2 bytes needs a size of at
    // least 0x12. A shorter variable counts as nothing stored, and the cache keeps its value.
    if (whole && size >= offset + window) {
      stored = (UINT8 *)AllocateCopyPool((UINTN)window, whole + offset);
      got = stored ? window : 0;
    }
    FreePoolBuffer(whole);
  } else if (v->Size >= offset + window) {
    if (!EFI_ERROR(ExtractVarstoreData(v, &stored, offset, window)) && stored) got = window;
  }
  if (!stored || got == 0) {
    FreePoolBuffer(stored);
    return EFI_SUCCESS;
  }
  EFI_STATUS status = EFI_SUCCESS;
  // From here on stored holds at least compare bytes, which the memcmp and the cache write below
  // rely on.
  if (got < compare) {
    status = EFI_UNSUPPORTED;
  } else if ((Control->Kind == CONTROL_KIND_DATE || Control->Kind == CONTROL_KIND_TIME) && StorageBits(Control)) {
    status = EFI_SUCCESS;  // kept in the clock, not in the variable
  } else {
    switch (Control->Kind) {
      case CONTROL_KIND_DATE:
      case CONTROL_KIND_TIME:
      case CONTROL_KIND_ONE_OF:
      case CONTROL_KIND_CHECKBOX:
      case CONTROL_KIND_NUMERIC:
      case CONTROL_KIND_PASSWORD:
      case CONTROL_KIND_ORDERED_LIST:
      case CONTROL_KIND_STRING: {
        // At least one byte is requested, so a null result can only mean that the pool is out of
        // memory. With compare at 0 the comparison is skipped and an interactive question goes
        // straight to its driver.
        UINT8 *current = (UINT8 *)AllocateZeroedPoolBuffer(compare ? (UINTN)compare : 1);
        if (!current) {
          status = EFI_OUT_OF_RESOURCES;
          break;
        }
        if (compare) GetQuestionValue(Control->VariableIndex, offset, compare, current, 0);
        if (compare && memcmp(current, stored, (UINTN)compare) != 0) {
          status = gVariableCache ? AccessCacheBytes(TRUE, gVariableCache, Control->VariableIndex, offset, compare, stored)
                                  : EFI_NOT_READY;
        } else if (Control->Flags & CONTROL_FLAG_INTERACTIVE) {
          // Set before the call and whatever its result, so that RefreshControl does not ask the
          // driver a second time.
          if (DriverAsked) *DriverAsked = TRUE;
          status = InvokeQuestionCallback(Control, Control->QuestionId, QUESTION_REQUEST_RETRIEVE);
        }
        FreePoolBuffer(current);
        break;
      }
      default:
        status = EFI_UNSUPPORTED;
        break;
    }
  }
  FreePoolBuffer(stored);
  return status;
}

EFI_STATUS RouteActionConfigString(const CONTROL_INFO *Control) {
  if (!Control || !Control->QuestionOp) return EFI_UNSUPPORTED;
  const UINT8 *op = Control->QuestionOp;
  // The length test comes before the read of QuestionConfig: an ACTION op may end right after its
  // question header, without that field. Having no string to send is success, not an error.
  if (op[0] != EFI_IFR_ACTION_OP || IfrOpLength(op) != sizeof(EFI_IFR_ACTION)) return EFI_SUCCESS;
  UINT16 id = IfrU16(op, offsetof(EFI_IFR_ACTION, QuestionConfig));
  if (id == 0 || id == 0xFFFF) return EFI_SUCCESS;
  CHAR16 *text = GetHiiStringWithFallback((EFI_HII_HANDLE)(UINTN)Control->HiiHandle, id, nullptr);
  EFI_STATUS status = EFI_SUCCESS;
  if (text && text[0]) {
    if (!gHiiConfigRouting) LocateHiiProtocols();
    if (gHiiConfigRouting) {
      EFI_STRING progress = nullptr;
      // RouteConfig runs code of other drivers, so it is bracketed as a driver call. The state
      // from before is kept and handed back, which lets such brackets nest.
      BOOLEAN was = BeginDriverCall();
      status = gHiiConfigRouting->RouteConfig(gHiiConfigRouting, text, &progress);
      EndDriverCall(was);
    } else {
      status = EFI_NOT_READY;
    }
  }
  FreePoolBuffer(text);
  return status;
}

EFI_STATUS InvokeCallbackChangedNumber(EFI_HII_HANDLE HiiHandle, UINT16 QuestionId, UINT64 Number) {
  EFI_HII_CONFIG_ACCESS_PROTOCOL *access = nullptr;
  EFI_STATUS status = LocateConfigAccess(HiiHandle, &access);
  if (EFI_ERROR(status)) return status;
  EFI_IFR_TYPE_VALUE value;
  // The value union is larger than the number, so it is cleared first and the driver sees no stack
  // leftovers. The number is passed as a 64-bit type whatever the width of the question.
  memset(&value, 0, sizeof(value));
  value.u64 = Number;
  status = CallConfigAccess(access, QuestionId, EFI_IFR_TYPE_NUM_SIZE_64, &value, EFI_BROWSER_ACTION_CHANGED);
  // A call made at the wrong time (inside another driver call, above the application
  // level) did not happen; otherwise the driver's own answer is not the caller's concern,
  // what it changed in the forms is: the value buffers grown after the call.
  if (!EFI_ERROR(status) || status == EFI_NOT_READY || status == EFI_ALREADY_STARTED) return status;
  return ResizeValueBuffersIfGrown();
}

VOID ClearHiiStringAllLanguages(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId) {
  // Every language the string was made in (before the engine's language list exists, the
  // package list's own ones): a text left in one (perhaps a password) would stay in the
  // HII database.
  SetStringInAllLanguages(HiiHandle, StringId, u"");
}
