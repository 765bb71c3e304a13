// Question values: the value width of a control, IFR values as bytes, the option lists of
// ONE_OF, ORDERED_LIST and CHECKBOX questions, date and time questions kept in a varstore,
// the real-time clock or the wake-up timer, reloading a control from storage, the
// configuration string of an ACTION, and the driver callback that hands a number over.
#pragma once

#include "forms/form_model.h"
#include "uefi/hii.h"
#include "uefi/uefi.h"

// Checkbox option strings of the driver's own package (en-US "Disabled", "Enabled").
#define STRING_ID_DISABLED 0x0006
#define STRING_ID_ENABLED 0x0005

// Value width of a control: TEXT 2, DATE 4, TIME 3; ONE_OF, CHECKBOX, NUMERIC, PASSWORD
// and STRING the question's width; ORDERED_LIST its MaxContainers; 0 otherwise.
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

// The options of a question: string ids and values in two parallel arrays (pool; the
// arrays passed in are freed), their count, whether the question is interactive and its
// question id. A CHECKBOX gives "Disabled" 0 and "Enabled" 1 of the driver's own package.
EFI_STATUS GetOneOfOptionList(const CONTROL_INFO *Control, EFI_HII_HANDLE *HiiHandle, UINT16 **StringIds,
                              UINT64 **Values, UINT32 *Count, UINT8 *Interactive, UINT16 *QuestionId);
// Type and width of the question's first option that is not hidden; FALSE when none.
BOOLEAN GetOneOfOptionValueType(const CONTROL_INFO *Control, UINT8 *Type, UINT16 *Width);

// The password record (variable 5) and the hard-disk security store (6): bit 0 set.
UINT8 IsPasswordStorageQuestion(const CONTROL_INFO *Control);

EFI_STATUS ReadDateTimeQuestionValue(const CONTROL_INFO *Control, EFI_TIME *Time);
EFI_STATUS WriteDateTimeQuestionValue(const CONTROL_INFO *Control, const EFI_TIME *Time);

// Brings one control's value from storage into the live cache. When storage holds the
// cached value already, an interactive question's driver is asked for it (RETRIEVE).
EFI_STATUS LoadControlValue(CONTROL_INFO *Control);
// The same; *DriverAsked (optional) tells whether the driver was asked.
EFI_STATUS ReloadControlValue(CONTROL_INFO *Control, BOOLEAN *DriverAsked);

// Sends the configuration string of an ACTION question (an ACTION op of 15 bytes).
EFI_STATUS RouteActionConfigString(const CONTROL_INFO *Control);

// Calls the owning driver's Callback with CHANGED and a 64-bit number.
EFI_STATUS InvokeCallbackChangedNumber(EFI_HII_HANDLE HiiHandle, UINT16 QuestionId, UINT64 Number);

// Sets the string to an empty text in every language of the engine's language list.
VOID ClearHiiStringAllLanguages(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId);
