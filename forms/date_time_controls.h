// The text-mode date, time and numeric controls: their class tables, the state their
// handlers read (edit flag, selected field, typed digits, refresh countdown), the field
// steps of the date and time controls and the weekday of a date.
//
// The text-mode page interface is not started in this system: setup runs graphically, and
// the front end's set-up hook member replaces some slots of these tables. What is built
// here is what those replacements rely on; the tables' other slots are the base control's
// operations until the text-mode drawing of these kinds exists.
#pragma once

#include "forms/text_objects.h"
#include "uefi/uefi.h"

// Fields of the date and time controls.
#define TIME_FIELD_HOUR 0
#define TIME_FIELD_MINUTE 1
#define TIME_FIELD_SECOND 2
#define DATE_FIELD_MONTH 0
#define DATE_FIELD_DAY 1
#define DATE_FIELD_YEAR 2
#define DATE_TIME_FIELD_COUNT 3

// Typed digits: up to four (a year), then the terminator.
#define CONTROL_EDIT_TEXT_CHARS 5

// What every editable kind adds to the base control. Base.EditState is 1 while typed
// digits are pending.
typedef struct EDITING_CONTROL_OBJECT {
  CONTROL_OBJECT Base;
  struct EDITING_CONTROL_OBJECT *NextLive;  // the live editable controls, for IsPageEditing
  UINT8 RefreshCountdown;                   // timer actions until the next reload
  UINT8 PadAfterCountdown[7];
} EDITING_CONTROL_OBJECT;
// Every control of these classes is handled as a CONTROL_OBJECT by the base's slots.
static_assert(offsetof(EDITING_CONTROL_OBJECT, Base) == 0);

// The date and the time control.
typedef struct {
  EDITING_CONTROL_OBJECT Head;
  UINT8 SelectedField;                      // TIME_FIELD_* or DATE_FIELD_*
  UINT8 PadAfterField;
  CHAR16 EditText[CONTROL_EDIT_TEXT_CHARS]; // typed digits, terminated
  EFI_TIME *Time;                           // the time control's own record; null for a date
} DATE_TIME_CONTROL_OBJECT;
static_assert(offsetof(DATE_TIME_CONTROL_OBJECT, Head) == 0);

// The numeric control: what its refresh needs.
typedef EDITING_CONTROL_OBJECT NUMERIC_CONTROL_OBJECT;

extern EngineObjectMethods gDateControlClass;
extern EngineObjectMethods gTimeControlClass;
extern EngineObjectMethods gNumericControlClass;

// The refresh interval of a control (CONTROL_INFO flags bits 8-15, fifths of a second).
static inline UINT8 ControlRefreshInterval(const CONTROL_OBJECT *Control) {
  return (UINT8)((Control->Info.Flags & CONTROL_FLAG_REFRESH_MASK) >> CONTROL_FLAG_REFRESH_SHIFT);
}

// Slots of the three classes.
EFI_STATUS DateControlCreate(VOID **Object);
EFI_STATUS TimeControlCreate(VOID **Object);
EFI_STATUS NumericControlCreate(VOID **Object);
// Destroy of all three: leaves the live list, frees the time record, then the base's.
EFI_STATUS EditingControlDestroy(VOID *Object, UINT8 FreeFlag);
// Base Initialise, refresh countdown from the interval, field 0, focus and edit cleared;
// the time control allocates its time record.
EFI_STATUS DateControlInitialise(VOID *Object, VOID *Record);
EFI_STATUS TimeControlInitialise(VOID *Object, VOID *Record);
EFI_STATUS NumericControlInitialise(VOID *Object, VOID *Record);
// Refused under any condition; a set focus is cleared only by a zero argument; a change
// of focus selects the first field.
EFI_STATUS DateTimeControlSetFocus(VOID *Object, UINT8 Focus);

// The selected field one up or down with wrap-around; the value is written at once and
// the new field value put into the typed digits. The write's status.
EFI_STATUS TimeControlStepFieldUp(DATE_TIME_CONTROL_OBJECT *Control);
EFI_STATUS TimeControlStepFieldDown(DATE_TIME_CONTROL_OBJECT *Control);
EFI_STATUS DateControlStepFieldUp(DATE_TIME_CONTROL_OBJECT *Control);
EFI_STATUS DateControlStepFieldDown(DATE_TIME_CONTROL_OBJECT *Control);

// 0 (Sunday) to 6 (Saturday) by the Gregorian calendar, from Year, Month and Day; an
// impossible month gives 0.
UINT8 ComputeDayOfWeek(const EFI_TIME *Date);

// True while an editable control of the page (its own page index) has typed digits
// pending. The text-mode page object does not exist in this system, so the page is named
// by its index and the live date, time and numeric controls are asked.
BOOLEAN IsPageEditing(UINT16 PageIndex);
