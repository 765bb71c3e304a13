// Question values: how wide a control's value is, IFR values turned into bytes, option
// lists for ONE_OF, ORDERED_LIST and CHECKBOX, date and time questions stored in a
// varstore, the RTC or the wake-up timer, reloading a control from storage, an ACTION's
// configuration string, and passing a number to the driver's callback.
#pragma once

#include "forms/form_model.h"
#include "uefi/hii.h"
#include "uefi/uefi.h"

// Our own package's strings for the two checkbox states ("Disabled", "Enabled" in en-US).
#define STRING_ID_DISABLED 0x0006
#define STRING_ID_ENABLED 0x0005

// Bytes of a control's value: 2 for TEXT, 4 for DATE, 3 for TIME, the question width for
// ONE_OF, CHECKBOX, NUMERIC, PASSWORD and STRING, MaxContainers for ORDERED_LIST, else 0.
UINT16 GetControlValueWidth(const CONTROL_INFO *Control);

// The question op's offset in its variable, read with the control's own page as the
// current page (a name/value question's offset is 0 only in its package list's context).
UINT16 GetControlVarOffset(const CONTROL_INFO *Control);

// An IFR value of Type at Value (Available bytes readable) as bytes in Out (OutSize bytes
// of room): numbers 1, 2, 4 or 8 bytes, boolean 1, time 3, date 4, string id 2; buffer and
// reference values take *Width bytes; type 8 takes the constant of a VALUE op that opens
// the scope of Op (a DEFAULT; End bounds the walk). *Width is the width produced: 0 when
// there is no value (Out then holds one zero byte).
VOID ConvertIfrValueToNumber(UINT8 Type, const UINT8 *Value, UINTN Available, UINT16 *Width, UINT8 *Out,
                             UINTN OutSize, const UINT8 *Op, const UINT8 *End);

// A question's options as two parallel pool arrays of string ids and values (any arrays
// passed in are freed first), plus their count, the interactive flag and the question id.
// A CHECKBOX yields two options from our own package: "Disabled" = 0, "Enabled" = 1.
EFI_STATUS GetOneOfOptionList(const CONTROL_INFO *Control, EFI_HII_HANDLE *HiiHandle, UINT16 **StringIds,
                              UINT64 **Values, UINT32 *Count, UINT8 *Interactive, UINT16 *QuestionId);
// Type and width of the question's first option that is not hidden; FALSE when none.
BOOLEAN GetOneOfOptionValueType(const CONTROL_INFO *Control, UINT8 *Type, UINT16 *Width);

// The password record (variable 5) and the hard-disk security store (6): bit 0 set.
UINT8 IsPasswordStorageQuestion(const CONTROL_INFO *Control);

EFI_STATUS ReadDateTimeQuestionValue(const CONTROL_INFO *Control, EFI_TIME *Time);
EFI_STATUS WriteDateTimeQuestionValue(const CONTROL_INFO *Control, const EFI_TIME *Time);

// Refreshes the live cache with a control's value as storage has it. If storage holds the
// same value as the cache, an interactive question's driver is asked instead (RETRIEVE).
EFI_STATUS LoadControlValue(CONTROL_INFO *Control);
// The same; *DriverAsked (optional) tells whether the driver was asked.
EFI_STATUS ReloadControlValue(CONTROL_INFO *Control, BOOLEAN *DriverAsked);

// Sends the configuration string of an ACTION question (an ACTION op of 15 bytes).
EFI_STATUS RouteActionConfigString(const CONTROL_INFO *Control);

// Calls the owning driver's Callback with CHANGED and a 64-bit number.
EFI_STATUS InvokeCallbackChangedNumber(EFI_HII_HANDLE HiiHandle, UINT16 QuestionId, UINT64 Number);

// Blanks the string in each language the engine knows.
VOID ClearHiiStringAllLanguages(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId);
