// Small operations several front-end pages share, and the front end's handlers for the
// engine's text-mode date, time and numeric controls.
#include "frontend/front_utilities.h"

#include <string.h>

#include "common/format.h"
#include "common/globals.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/hii_strings.h"
#include "engine/hooks.h"
#include "engine/utilities.h"
#include "engine/variable_cache.h"
#include "forms/driver_calls.h"
#include "forms/ifr_walk.h"
#include "forms/question_values.h"
#include "uefi/ifr.h"
#include "uefi/pi/hob.h"

// --- Strings ---------------------------------------------------------------------------------

EFI_STATUS GetHiiStringGrowing(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, UINT64 *Size, CHAR16 **Buffer) {
  if (!Size || !Buffer) return EFI_INVALID_PARAMETER;
  if (!*Buffer) *Size = 0;
  EFI_STATUS status = GetHiiStringInBestLanguage(HiiHandle, StringId, Size, *Buffer);
  if (status != EFI_BUFFER_TOO_SMALL) return status;
  // Once with the size the read asked for; a string that grew meanwhile is the caller's.
  FreeAndNullPointer(Buffer);
  *Buffer = (CHAR16 *)AllocateZeroedPoolBuffer((UINTN)*Size);
  if (!*Buffer) return EFI_OUT_OF_RESOURCES;
  return GetHiiStringInBestLanguage(HiiHandle, StringId, Size, *Buffer);
}

// --- Update capsule --------------------------------------------------------------------------

namespace {

// Fields of a capsule header: the GUID, then the u32 header size at +16 and the u32
// image size at +24.
constexpr UINT64 kCapsuleHeaderSizeAt = 16;
constexpr UINT64 kCapsuleImageSizeAt = 24;

UINT32 ReadU32(const UINT8 *Bytes, UINT64 Offset) {
  UINT32 v;
  memcpy(&v, Bytes + Offset, sizeof(v));
  return v;
}

BOOLEAN StartsWithGuid(const UINT8 *Data, UINT64 Length, const EFI_GUID *Guid) {
  return Length >= sizeof(EFI_GUID) && CompareMemory(Data, Guid, sizeof(EFI_GUID)) == 0;
}

}  // namespace

BOOLEAN FindUpdateCapsuleInBlock(const UINT8 *Data, UINT64 Length, const EFI_GUID *OuterGuid, const UINT8 **Image,
                                 UINT64 *Size) {
  if (!Data || !OuterGuid || !Image || !Size) return FALSE;
  if (StartsWithGuid(Data, Length, OuterGuid)) {
    // The outer header's size comes with the capsule: it must lie within the block.
    if (Length < kCapsuleHeaderSizeAt + sizeof(UINT32)) return FALSE;
    UINT32 header = ReadU32(Data, kCapsuleHeaderSizeAt);
    if (header > Length) return FALSE;
    Data += header;
    Length -= header;
  }
  if (Length == 0) return FALSE;
  // The GUID and the image size must both lie inside what remains.
  if (Length < kCapsuleImageSizeAt + sizeof(UINT32)) return FALSE;
  if (!StartsWithGuid(Data, Length, &gUpdateCapsuleGuid)) return FALSE;
  if (Length < ReadU32(Data, kCapsuleImageSizeAt)) return FALSE;
  *Image = Data;
  *Size = Length;
  return TRUE;
}

VOID FindUpdateCapsuleRegion(VOID **Image, UINT64 *Size) {
  if (!Image || !Size) return;
  EFI_GUID outer = gOuterCapsuleGuid;
  EFI_GUID named;
  UINTN namedSize = sizeof(named);
  if (gRT && gRT->GetVariable((CHAR16 *)FW_UPD_CAP_GUID_NAME, &gFwUpdCapGuidVariableGuid, nullptr, &namedSize,
                              &named) == EFI_SUCCESS &&
      namedSize == sizeof(named))
    outer = named;

  VOID *cursor = GetCachedConfigurationTable();
  if (!cursor) return;
  while (FindCapsuleHob(EFI_HOB_TYPE_UEFI_CAPSULE, &cursor) == EFI_SUCCESS) {
    EFI_HOB_UEFI_CAPSULE hob;  // copied: a block after an odd-length one is not aligned
    memcpy(&hob, cursor, sizeof(hob));
    // The capsule lies in memory an earlier phase describes: it must not wrap around.
    if (hob.BaseAddress == 0 || hob.Length > MAX_UINT64 - hob.BaseAddress) continue;
    const UINT8 *image = nullptr;
    UINT64 size = 0;
    if (!FindUpdateCapsuleInBlock((const UINT8 *)(UINTN)hob.BaseAddress, hob.Length, &outer, &image, &size)) continue;
    *Image = (VOID *)image;
    *Size = size;
    return;
  }
}

// --- Disk passwords --------------------------------------------------------------------------

namespace {

// Fields of the disk-security record (variable index 6) read here.
constexpr UINT64 kHddSecurityEnabledAt = 4;
constexpr UINT64 kHddMasterUsableAt = 12;

// A copy of the disk-security record's u32 fields; FALSE when the variable is missing.
BOOLEAN ReadHddSecurityFields(UINT32 *Enabled, UINT32 *MasterUsable) {
  UINT64 size = 0;
  UINT8 *copy = (UINT8 *)CopyCachedVariable(VARIABLE_INDEX_HDD_SECURITY, &size);
  if (!copy) return FALSE;
  // A record too short for a field leaves it 0: the state it would report is not there.
  *Enabled = size >= kHddSecurityEnabledAt + sizeof(UINT32) ? ReadU32(copy, kHddSecurityEnabledAt) : 0;
  *MasterUsable = size >= kHddMasterUsableAt + sizeof(UINT32) ? ReadU32(copy, kHddMasterUsableAt) : 0;
  WipeAndFreeBuffer((VOID **)&copy, (UINTN)size);
  return TRUE;
}

}  // namespace

EFI_STATUS UnlockHddFromPage(const UINT8 *QuestionOp, const CHAR16 *Password, BOOLEAN Unlock) {
  if (!QuestionOp) return EFI_INVALID_PARAMETER;
  UINT32 enabled = 0, master = 0;
  if (!ReadHddSecurityFields(&enabled, &master)) return EFI_NOT_FOUND;
  if (!enabled) return EFI_UNSUPPORTED;
  BOOLEAN user = GetQuestionVarOffset(QuestionOp) == HDD_USER_PASSWORD_OFFSET;
  if (!user && !master) return EFI_UNSUPPORTED;
  if (!Unlock) return EFI_SUCCESS;
  // The drive itself is reached through the storage-security service, which this build
  // does not have: the drive was not unlocked, and success would claim it was.
  (void)Password;
  return EFI_UNSUPPORTED;
}

EFI_STATUS SetHddPasswordFromQuestion(const CONTROL_INFO *Control, const CHAR16 *Password) {
  if (!Control) return EFI_INVALID_PARAMETER;
  if (Control->VariableIndex != VARIABLE_INDEX_HDD_SECURITY) return EFI_UNSUPPORTED;
  UINT32 enabled = 0, master = 0;
  if (!ReadHddSecurityFields(&enabled, &master)) return EFI_NOT_FOUND;
  // Setting or clearing a drive password needs the storage-security service, which this
  // build does not have: the password was not set, so this is never reported as done.
  (void)Password;
  return EFI_UNSUPPORTED;
}

// --- Text-mode control overrides ---------------------------------------------------------------

OBJECT_DRAW InstallTextModeControlOverrides(VOID) {
  OBJECT_DRAW unsupported = (OBJECT_DRAW)ReturnUnsupported;
  gDateControlClass.Draw = unsupported;
  gNumericControlClass.Draw = unsupported;
  gDateControlClass.HandleAction = DateControlActionOverride;
  gTimeControlClass.HandleAction = TimeControlActionOverride;
  gNumericControlClass.HandleAction = NumericControlActionOverride;
  return unsupported;
}

VOID InstallTextModeControlOverridesMember(VOID) { InstallTextModeControlOverrides(); }

namespace {

// A timer action: the refresh countdown of a control that is not being edited.
EFI_STATUS RunRefreshCountdown(EDITING_CONTROL_OBJECT *Control) {
  CONTROL_OBJECT *base = &Control->Base;
  UINT8 interval = ControlRefreshInterval(base);
  if (base->EditState || interval == 0) return EFI_UNSUPPORTED;
  if (IsPageEditing(base->Info.PageIndex)) return EFI_UNSUPPORTED;
  if (Control->RefreshCountdown > 1) {
    Control->RefreshCountdown--;
    return EFI_UNSUPPORTED;
  }
  Control->RefreshCountdown = interval;
  return LoadControlValue(&base->Info);
}

EFI_STATUS DateTimeActionOverride(VOID *Object, ACTION_SOURCE *Source, BOOLEAN Time) {
  if (!Object || !Source) return EFI_INVALID_PARAMETER;
  DATE_TIME_CONTROL_OBJECT *control = (DATE_TIME_CONTROL_OBJECT *)Object;
  switch (Source->Action.Kind) {
    case ACTION_KIND_TIMER:
      return RunRefreshCountdown(&control->Head);
    case ACTION_KIND_KEY:
    case ACTION_KIND_CLICK:
      if (!control->Head.Base.Focus) return EFI_UNSUPPORTED;
      return Time ? TimeControlHandleKey(control, Source) : DateControlHandleKey(control, Source);
    default:
      return EFI_UNSUPPORTED;
  }
}

// The action code of a key, or ACTION_SELECT for a click on the control's row that maps
// to it; FALSE for any other click.
BOOLEAN ActionCodeOf(const DATE_TIME_CONTROL_OBJECT *Control, ACTION_SOURCE *Source, UINT32 *Code) {
  ACTION_RECORD *action = &Source->Action;
  if (action->Kind == ACTION_KIND_KEY) {
    *Code = MapKeyToAction(action->Data.Key);
    return TRUE;
  }
  if (MapClickToAction(action) == ACTION_SELECT && action->Data.Click.Row == Control->Head.Base.Row) {
    *Code = ACTION_SELECT;
    return TRUE;
  }
  return FALSE;
}

BOOLEAN IsReadOnly(const DATE_TIME_CONTROL_OBJECT *Control) {
  return (Control->Head.Base.Info.Flags & CONTROL_FLAG_READ_ONLY) != 0;
}

UINT8 NextField(UINT8 Field) { return (UINT8)((Field + 1) % DATE_TIME_FIELD_COUNT); }
UINT8 PreviousField(UINT8 Field) {
  return (UINT8)((Field + DATE_TIME_FIELD_COUNT - 1) % DATE_TIME_FIELD_COUNT);
}

// The typed digit of a key mapped to ACTION_NUMERIC; 0 when the key is not a digit.
CHAR16 TypedDigit(ACTION_SOURCE *Source) {
  CHAR16 c = Source->Action.Data.Key.UnicodeChar;
  return (Source->Action.Kind == ACTION_KIND_KEY && c >= u'0' && c <= u'9') ? c : 0;
}

// Appends Digit to the typed digits and keeps the last Keep of them.
VOID TypeDigit(DATE_TIME_CONTROL_OBJECT *Control, CHAR16 Digit, UINTN Keep) {
  CHAR16 text[CONTROL_EDIT_TEXT_CHARS + 1] = {};
  UINTN length = WideStringLengthBounded(Control->EditText, CONTROL_EDIT_TEXT_CHARS - 1);
  memcpy(text, Control->EditText, length * sizeof(CHAR16));
  text[length++] = Digit;
  UINTN first = length > Keep ? length - Keep : 0;
  CopyWideStringN(Control->EditText, CONTROL_EDIT_TEXT_CHARS, text + first);
}

UINT8 TimeFieldValue(const EFI_TIME *Time, UINT8 Field) {
  switch (Field) {
    case TIME_FIELD_HOUR: return Time->Hour;
    case TIME_FIELD_MINUTE: return Time->Minute;
    default: return Time->Second;
  }
}

UINT8 *TimeFieldPointer(EFI_TIME *Time, UINT8 Field) {
  switch (Field) {
    case TIME_FIELD_HOUR: return &Time->Hour;
    case TIME_FIELD_MINUTE: return &Time->Minute;
    default: return &Time->Second;
  }
}

UINT8 StorageBits(const CONTROL_INFO *Info) {
  return (UINT8)(IfrU8(Info->QuestionOp, offsetof(EFI_IFR_TIME, Flags)) & EFI_QF_TIME_STORAGE);
}

}  // namespace

EFI_STATUS DateControlActionOverride(VOID *Object, ACTION_SOURCE *Source) {
  return DateTimeActionOverride(Object, Source, FALSE);
}

EFI_STATUS TimeControlActionOverride(VOID *Object, ACTION_SOURCE *Source) {
  return DateTimeActionOverride(Object, Source, TRUE);
}

EFI_STATUS NumericControlActionOverride(VOID *Object, ACTION_SOURCE *Source) {
  if (!Object || !Source) return EFI_INVALID_PARAMETER;
  if (Source->Action.Kind != ACTION_KIND_TIMER) return EFI_UNSUPPORTED;
  return RunRefreshCountdown((NUMERIC_CONTROL_OBJECT *)Object);
}

VOID CommitTimeFieldEdit(DATE_TIME_CONTROL_OBJECT *Control) {
  if (!Control || !Control->Head.Base.EditState) return;
  CONTROL_INFO *info = &Control->Head.Base.Info;
  if (Control->Time && info->QuestionOp) {
    UINT64 value = 0;
    ParseWideDecimal(Control->EditText, nullptr, &value);
    // Beyond a byte is beyond every field: the write keeps the stored value for it.
    *TimeFieldPointer(Control->Time, Control->SelectedField) = value > MAX_UINT8 ? MAX_UINT8 : (UINT8)value;
    // The old value is kept only for the callback that follows; kept without one, the
    // next callback of any other question would be handed it as that question's value.
    BOOLEAN callback = (info->Flags & CONTROL_FLAG_INTERACTIVE) && StorageBits(info) == QF_TIME_STORAGE_NORMAL;
    if (callback) SaveQuestionOldValue(info);
    WriteDateTimeQuestionValue(info, Control->Time);
    if (callback) InvokeQuestionCallback(info, info->QuestionId, QUESTION_REQUEST_CHANGING);
  }
  Control->Head.Base.EditState = 0;
}

EFI_STATUS TimeControlHandleKey(DATE_TIME_CONTROL_OBJECT *Control, ACTION_SOURCE *Source) {
  if (!Control || !Source) return EFI_INVALID_PARAMETER;
  if (IsReadOnly(Control)) return EFI_UNSUPPORTED;
  if (!Control->Time) return EFI_NOT_READY;
  EFI_STATUS status = ReadDateTimeQuestionValue(&Control->Head.Base.Info, Control->Time);
  if (EFI_ERROR(status)) return status;
  UINT32 code;
  if (!ActionCodeOf(Control, Source, &code)) {
    CommitTimeFieldEdit(Control);
    return EFI_UNSUPPORTED;
  }
  switch (code) {
    case ACTION_NEXT_ITEM:
    case ACTION_SELECT:
      CommitTimeFieldEdit(Control);
      Control->SelectedField = NextField(Control->SelectedField);
      return EFI_SUCCESS;
    case ACTION_PREVIOUS_ITEM:
      CommitTimeFieldEdit(Control);
      Control->SelectedField = PreviousField(Control->SelectedField);
      return EFI_SUCCESS;
    case ACTION_PLUS:
    case ACTION_MINUS:
      CommitTimeFieldEdit(Control);
      if (code == ACTION_PLUS) {
        TimeControlStepFieldUp(Control);
      } else {
        TimeControlStepFieldDown(Control);
      }
      Control->Head.Base.EditState = 1;
      return EFI_SUCCESS;
    case ACTION_ABORT:
      if (!Control->Head.Base.EditState) return EFI_UNSUPPORTED;
      Control->Head.Base.EditState = 0;
      return EFI_SUCCESS;
    case ACTION_NUMERIC: {
      CHAR16 digit = TypedDigit(Source);
      if (!digit) return EFI_UNSUPPORTED;
      if (!Control->Head.Base.EditState) {
        FormatWideString(Control->EditText, sizeof(Control->EditText), u"%d",
                         (UINT32)TimeFieldValue(Control->Time, Control->SelectedField));
        Control->Head.Base.EditState = 1;
      }
      TypeDigit(Control, digit, 2);
      return ObjectClass(Control)->Draw(Control);
    }
    default:
      CommitTimeFieldEdit(Control);
      return EFI_UNSUPPORTED;
  }
}

EFI_STATUS DateControlHandleKey(DATE_TIME_CONTROL_OBJECT *Control, ACTION_SOURCE *Source) {
  if (!Control || !Source) return EFI_INVALID_PARAMETER;
  if (IsReadOnly(Control)) return EFI_UNSUPPORTED;
  UINT32 code;
  if (!ActionCodeOf(Control, Source, &code)) return EFI_UNSUPPORTED;
  switch (code) {
    case ACTION_NEXT_ITEM:
    case ACTION_SELECT:
      Control->SelectedField = NextField(Control->SelectedField);
      return EFI_SUCCESS;
    case ACTION_PREVIOUS_ITEM:
      Control->SelectedField = PreviousField(Control->SelectedField);
      return EFI_SUCCESS;
    case ACTION_PLUS:
      DateControlStepFieldUp(Control);
      Control->Head.Base.EditState = 1;
      return EFI_SUCCESS;
    case ACTION_MINUS:
      DateControlStepFieldDown(Control);
      Control->Head.Base.EditState = 1;
      return EFI_SUCCESS;
    case ACTION_ABORT:
      if (!Control->Head.Base.EditState) return EFI_UNSUPPORTED;
      Control->Head.Base.EditState = 0;
      return EFI_SUCCESS;
    case ACTION_NUMERIC: {
      CHAR16 digit = TypedDigit(Source);
      if (!digit) return EFI_UNSUPPORTED;
      BOOLEAN year = Control->SelectedField == DATE_FIELD_YEAR;
      if (!Control->Head.Base.EditState) {
        EFI_TIME date;
        EFI_STATUS status = ReadDateTimeQuestionValue(&Control->Head.Base.Info, &date);
        if (EFI_ERROR(status)) return status;
        Control->EditText[0] = 0;
        UINT32 value = Control->SelectedField == DATE_FIELD_MONTH ? date.Month
                       : Control->SelectedField == DATE_FIELD_DAY ? date.Day
                                                                  : date.Year;
        FormatWideString(Control->EditText, sizeof(Control->EditText), year ? u"%04d" : u"%d", value);
        Control->Head.Base.EditState = 1;
      }
      TypeDigit(Control, digit, year ? 4 : 2);
      return ObjectClass(Control)->Draw(Control);
    }
    default:
      return EFI_UNSUPPORTED;
  }
}
