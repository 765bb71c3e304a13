// The text-mode date, time and numeric control classes, their field steps and the weekday.
#include "forms/date_time_controls.h"

#include "common/format.h"
#include "common/pool.h"
#include "forms/control_conditions.h"
#include "forms/question_values.h"

// Builds, focuses and steps the text-mode date, time and numeric controls on top of the base
// control. Creation links each record into one live list and destruction unlinks it; the
// page-editing query walks that list. A date step reads the question, changes one field and writes
// it back, trying other dates when the write fails. A time step works on the record the control
// owns, so a time control must be initialised before it is stepped. The weekday calculation stands
// apart and uses only its argument.
EngineObjectMethods gDateControlClass = {
    DateControlCreate,
    EditingControlDestroy,
    DateControlInitialise,
    ObjectRootDraw,
    (OBJECT_HANDLE_ACTION)ReturnUnsupported,
    (OBJECT_SET_CALLBACK)ReturnUnsupported,
    DateTimeControlSetFocus,
    ControlSetPosition,
    ControlSetDimensions,
    ControlSetAttributes,
    (OBJECT_GET_HEIGHT)ReturnUnsupported,
};

// Differs from the date table only in Create and Initialise. The entries are positional, so their
// order must follow the slots of EngineObjectMethods.
EngineObjectMethods gTimeControlClass = {
    TimeControlCreate,
    EditingControlDestroy,
    TimeControlInitialise,
    ObjectRootDraw,
    (OBJECT_HANDLE_ACTION)ReturnUnsupported,
    (OBJECT_SET_CALLBACK)ReturnUnsupported,
    DateTimeControlSetFocus,
    ControlSetPosition,
    ControlSetDimensions,
    ControlSetAttributes,
    (OBJECT_GET_HEIGHT)ReturnUnsupported,
};

// Unlike the two tables above, this one takes a callback and refuses focus.
EngineObjectMethods gNumericControlClass = {
    NumericControlCreate,
    EditingControlDestroy,
    NumericControlInitialise,
    ObjectRootDraw,
    (OBJECT_HANDLE_ACTION)ReturnUnsupported,
    ControlSetCallback,
    (OBJECT_SET_FOCUS)ReturnUnsupported,
    ControlSetPosition,
    ControlSetDimensions,
    ControlSetAttributes,
    (OBJECT_GET_HEIGHT)ReturnUnsupported,
};

namespace {

// The editable controls that exist, newest first.
EDITING_CONTROL_OBJECT *gLiveControls = nullptr;

// A record may join only once while it is listed: joining the newest record again would make it
// its own successor, and a walk of the list would not end.
VOID JoinLiveList(EDITING_CONTROL_OBJECT *Control) {
  Control->NextLive = gLiveControls;
  gLiveControls = Control;
}

// Walks the links rather than the records, so removing the newest control needs no special case. A
// control that is not listed changes nothing.
VOID LeaveLiveList(EDITING_CONTROL_OBJECT *Control) {
  for (EDITING_CONTROL_OBJECT **link = &gLiveControls; *link; link = &(*link)->NextLive) {
    if (*link == Control) {
      *link = Control->NextLive;
      Control->NextLive = nullptr;
      return;
    }
  }
}

// Allocates a record of Size bytes (unless the caller passes one), runs the base
// control's Create and puts Class in; the record joins the live list.
EFI_STATUS CreateEditingControl(VOID **Object, UINTN Size, const EngineObjectMethods *Class) {
  if (!Object) return EFI_INVALID_PARAMETER;
  BOOLEAN allocated = FALSE;
  if (!*Object) {
    *Object = AllocateZeroedPoolBuffer(Size);
    if (!*Object) return EFI_OUT_OF_RESOURCES;
    allocated = TRUE;
  }
  EFI_STATUS status = gControlClass.Create(Object);
  if (EFI_ERROR(status)) {
    // Only a record allocated here is freed; one the caller passed in stays the caller's.
    if (allocated) FreeAndNullPointer(Object);
    return status;
  }
  ((OBJECT_ROOT *)*Object)->Class = Class;
  // Joining comes last, so a failed Create leaves no entry behind. The cast needs every record
  // made here to begin with an EDITING_CONTROL_OBJECT.
  JoinLiveList((EDITING_CONTROL_OBJECT *)*Object);
  return EFI_SUCCESS;
}

EFI_STATUS InitialiseEditingControl(VOID *Object, VOID *Record) {
  if (!Object) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = gControlClass.Initialise(Object, Record);
  if (EFI_ERROR(status)) return status;
  EDITING_CONTROL_OBJECT *control = (EDITING_CONTROL_OBJECT *)Object;
  // Read after the base's Initialise has succeeded, because the interval comes from the flags in
  // the control's Info.
  control->RefreshCountdown = ControlRefreshInterval(&control->Base);
  control->Base.Focus = 0;
  control->Base.EditState = 0;
  return EFI_SUCCESS;
}

// The size passed is in bytes: five CHAR16, 10 bytes. The longest text put here is a four-digit
// year and its terminator.
VOID PutFieldText(DATE_TIME_CONTROL_OBJECT *Control, const CHAR16 *Format, UINT32 Value) {
  FormatWideString(Control->EditText, sizeof(Control->EditText), Format, Value);
}

// The time field's value and its last value.
UINT8 *TimeField(EFI_TIME *Time, UINT8 Field, UINT8 *Last) {
  switch (Field) {
    case TIME_FIELD_HOUR: *Last = 23; return &Time->Hour;
    case TIME_FIELD_MINUTE: *Last = 59; return &Time->Minute;
    // Any field number other than hour or minute counts as the second.
    default: *Last = 59; return &Time->Second;
  }
}

EFI_STATUS StepTimeField(DATE_TIME_CONTROL_OBJECT *Control, BOOLEAN Up) {
  if (!Control || !Control->Time) return EFI_INVALID_PARAMETER;
  UINT8 last;
  UINT8 *field = TimeField(Control->Time, Control->SelectedField, &last);
  // A stored value beyond the field's range steps as if it were at the end it passed.
  if (*field > last) *field = Up ? last : 0;
  // Wraps at both ends: minute 59 goes up to 0, and 0 goes down to 59. A stored hour of 30 was
  // first set to 23 or 0, so it steps up to 0 or down to 23.
  if (Up) {
    *field = *field == last ? 0 : (UINT8)(*field + 1);
  } else {
    *field = *field == 0 ? last : (UINT8)(*field - 1);
  }
  PutFieldText(Control, u"%02d", *field);
  return WriteDateTimeQuestionValue(&Control->Head.Base.Info, Control->Time);
}

EFI_STATUS WriteDate(DATE_TIME_CONTROL_OBJECT *Control, const EFI_TIME *Date) {
  return WriteDateTimeQuestionValue(&Control->Head.Base.Info, Date);
}

// A new day, also into the typed digits while the day is selected.
VOID SetDay(DATE_TIME_CONTROL_OBJECT *Control, EFI_TIME *Date, UINT8 Day) {
  Date->Day = Day;
  if (Control->SelectedField == DATE_FIELD_DAY) PutFieldText(Control, u"%d", Day);
}

// Only the year is padded: year 812 gives 0812, while month 5 gives 5.
VOID PutDateFieldText(DATE_TIME_CONTROL_OBJECT *Control, const EFI_TIME *Date) {
  switch (Control->SelectedField) {
    case DATE_FIELD_MONTH: PutFieldText(Control, u"%d", Date->Month); break;
    case DATE_FIELD_DAY: PutFieldText(Control, u"%d", Date->Day); break;
    default: PutFieldText(Control, u"%04d", Date->Year); break;
  }
}

}  // namespace

// --- Class slots -----------------------------------------------------------------------------

EFI_STATUS DateControlCreate(VOID **Object) {
  return CreateEditingControl(Object, sizeof(DATE_TIME_CONTROL_OBJECT), &gDateControlClass);
}

EFI_STATUS TimeControlCreate(VOID **Object) {
  return CreateEditingControl(Object, sizeof(DATE_TIME_CONTROL_OBJECT), &gTimeControlClass);
}

EFI_STATUS NumericControlCreate(VOID **Object) {
  return CreateEditingControl(Object, sizeof(NUMERIC_CONTROL_OBJECT), &gNumericControlClass);
}

EFI_STATUS EditingControlDestroy(VOID *Object, UINT8 FreeFlag) {
  if (!Object) return EFI_SUCCESS;
  // Must come before the base's Destroy, which may release the record while the list still points
  // to it.
  LeaveLiveList((EDITING_CONTROL_OBJECT *)Object);
  // The class is checked first because a numeric record is shorter and has no Time member to read.
  if (ObjectClass(Object) == &gTimeControlClass) FreeAndNullPointer(&((DATE_TIME_CONTROL_OBJECT *)Object)->Time);
  return gControlClass.Destroy(Object, FreeFlag);
}

EFI_STATUS DateControlInitialise(VOID *Object, VOID *Record) {
  EFI_STATUS status = InitialiseEditingControl(Object, Record);
  if (EFI_ERROR(status)) return status;
  DATE_TIME_CONTROL_OBJECT *control = (DATE_TIME_CONTROL_OBJECT *)Object;
  // Field 0 is the month of a date and the hour of a time, so both kinds can share this function.
  control->SelectedField = 0;
  control->EditText[0] = 0;
  return EFI_SUCCESS;
}

EFI_STATUS TimeControlInitialise(VOID *Object, VOID *Record) {
  EFI_STATUS status = DateControlInitialise(Object, Record);
  if (EFI_ERROR(status)) return status;
  DATE_TIME_CONTROL_OBJECT *control = (DATE_TIME_CONTROL_OBJECT *)Object;
  // A second Initialise keeps the record it already has. If the allocation fails, Time stays null
  // and the field steps return EFI_INVALID_PARAMETER.
  if (!control->Time) {
    control->Time = (EFI_TIME *)AllocateZeroedPoolBuffer(sizeof(EFI_TIME));
    if (!control->Time) return EFI_OUT_OF_RESOURCES;
  }
  return EFI_SUCCESS;
}

EFI_STATUS NumericControlInitialise(VOID *Object, VOID *Record) { return InitialiseEditingControl(Object, Record); }

EFI_STATUS DateTimeControlSetFocus(VOID *Object, UINT8 Focus) {
  if (!Object) return EFI_INVALID_PARAMETER;
  DATE_TIME_CONTROL_OBJECT *control = (DATE_TIME_CONTROL_OBJECT *)Object;
  CONTROL_OBJECT *base = &control->Head.Base;
  if (EvaluateControlCondition(&base->Info) != CONDITION_NONE) return EFI_UNSUPPORTED;
  // Setting focus again on a focused control keeps the selected field.
  if (base->Focus && Focus) return EFI_SUCCESS;
  // Reduced to 0 or 1, so that the comparison with the stored focus holds for any nonzero
  // argument.
  UINT8 focus = Focus ? 1 : 0;
  if (base->Focus != focus) control->SelectedField = 0;
  base->Focus = focus;
  return EFI_SUCCESS;
}

// --- Field steps -----------------------------------------------------------------------------

EFI_STATUS TimeControlStepFieldUp(DATE_TIME_CONTROL_OBJECT *Control) { return StepTimeField(Control, TRUE); }

EFI_STATUS TimeControlStepFieldDown(DATE_TIME_CONTROL_OBJECT *Control) { return StepTimeField(Control, FALSE); }

EFI_STATUS DateControlStepFieldUp(DATE_TIME_CONTROL_OBJECT *Control) {
  if (!Control) return EFI_INVALID_PARAMETER;
  EFI_TIME date;
  EFI_STATUS status = ReadDateTimeQuestionValue(&Control->Head.Base.Info, &date);
  if (EFI_ERROR(status)) return status;
  switch (Control->SelectedField) {
    // The comparison also catches stored values out of range: month 13 steps to 1, as 12 does.
    case DATE_FIELD_MONTH: date.Month = date.Month >= 12 ? 1 : (UINT8)(date.Month + 1); break;
    case DATE_FIELD_DAY: date.Day = date.Day >= 31 ? 1 : (UINT8)(date.Day + 1); break;
    default: date.Year = date.Year >= 9999 ? 0 : (UINT16)(date.Year + 1); break;
  }
  // The digits are put before the write; the retries below put them again for the field they
  // change.
  PutDateFieldText(Control, &date);
  status = WriteDate(Control, &date);
  if (!EFI_ERROR(status)) return status;
  // A month too short for the day: the first of that month.
  SetDay(Control, &date, 1);
  // Stepping the month up from 31 January tries 31 February, then 1 February. Stepping the day up
  // from 30 April tries 31, then 1 April.
  status = WriteDate(Control, &date);
  if (!EFI_ERROR(status)) return status;
  // With the year selected this takes the step back: 2024 went to 2025 and returns to 2024, and
  // 9999 went to 0 and returns to 9999.
  date.Year = date.Year == 0 ? 9999 : (UINT16)(date.Year - 1);
  PutDateFieldText(Control, &date);
  return WriteDate(Control, &date);
}

EFI_STATUS DateControlStepFieldDown(DATE_TIME_CONTROL_OBJECT *Control) {
  if (!Control) return EFI_INVALID_PARAMETER;
  EFI_TIME date;
  EFI_STATUS status = ReadDateTimeQuestionValue(&Control->Head.Base.Info, &date);
  if (EFI_ERROR(status)) return status;
  switch (Control->SelectedField) {
    // Month 0 and months above 12 wrap to 12 as well.
    case DATE_FIELD_MONTH: date.Month = date.Month <= 1 || date.Month > 12 ? 12 : (UINT8)(date.Month - 1); break;
    case DATE_FIELD_DAY: date.Day = date.Day <= 1 || date.Day > 31 ? 31 : (UINT8)(date.Day - 1); break;
    default: date.Year = date.Year == 0 || date.Year > 9999 ? 9999 : (UINT16)(date.Year - 1); break;
  }
  PutDateFieldText(Control, &date);
  status = WriteDate(Control, &date);
  // A month too short for the day: the last day it has.
  while (EFI_ERROR(status) && date.Day >= 29) {
    // Stepping the month down from 31 March 2023 tries 31, 30, 29 and 28 February. The loop lowers
    // the day no further than 28, which every month has.
    SetDay(Control, &date, (UINT8)(date.Day - 1));
    status = WriteDate(Control, &date);
  }
  if (!EFI_ERROR(status)) return status;
  // With the year selected this undoes the step down, 9999 returning to 0.
  date.Year = date.Year >= 9999 ? 0 : (UINT16)(date.Year + 1);
  PutDateFieldText(Control, &date);
  return WriteDate(Control, &date);
}

// --- Weekday and page editing ------------------------------------------------------------------

UINT8 ComputeDayOfWeek(const EFI_TIME *Date) {
  // The 0 for a null date or impossible month equals the value for Sunday, so a caller that must
  // tell them apart checks first. The day is not checked.
  if (!Date || Date->Month < 1 || Date->Month > 12) return 0;
  // March counts as the first month, so that February's leap day ends the year.
  UINT32 month = Date->Month >= 3 ? Date->Month - 2u : Date->Month + 10u;
  // 400 years hold a whole number of weeks: the shift keeps January and February of
  // year 0 out of negative numbers without moving the weekday.
  UINT32 year = (UINT32)Date->Year + 400u - (Date->Month < 3 ? 1u : 0u);
  UINT32 century = year / 100u;
  UINT32 rest = year % 100u;
  // The month term adds up the uneven month lengths, and 5 times the century stands for minus 2
  // times it modulo 7, so nothing goes negative. For 1 January 2024 the month is 11 and the year
  // 2423: 1 + 28 + 23 + 5 + 6 + 120 = 183, and 183 modulo 7 is 1, Monday.
  UINT32 sum = Date->Day + (13u * month - 1u) / 5u + rest + rest / 4u + century / 4u + 5u * century;
  return (UINT8)(sum % 7u);
}

BOOLEAN IsPageEditing(UINT16 PageIndex) {
  for (EDITING_CONTROL_OBJECT *c = gLiveControls; c; c = c->NextLive) {
    // Initialise clears EditState, so a fresh control does not count as editing.
    if (c->Base.Info.PageIndex == PageIndex && c->Base.EditState == 1) return TRUE;
  }
  return FALSE;
}
