// How a variable's bytes travel between the variable cache and storage: directly with
// GetVariable and SetVariable, through the HII configuration-routing protocol for buffer
// varstores of drivers, or through the owning driver's configuration-access protocol for
// name/value varstores.
#pragma once

#include "forms/form_model.h"

// True for an EFI varstore (flag 0x1000) and for the engine's own variables (indexes 1-15,
// 22-25 and 47-54), which are read and written with GetVariable and SetVariable.
BOOLEAN UsesDirectVariableAccess(UINT32 Index, const VARIABLE_INFO *Variable);

// Reads Width bytes at Offset of a routed variable into a new pool buffer (*Buffer).
EFI_STATUS ExtractVarstoreData(VARIABLE_INFO *Variable, UINT8 **Buffer, UINT64 Offset, UINT64 Width);

// Writes a whole routed variable.
EFI_STATUS RouteVarstoreData(VARIABLE_INFO *Variable, const UINT8 *Bytes, UINT64 Size);

// Set around every call into a driver or the routing protocol: BrowserCallback and the
// form-set change queue tell from it that a driver is being called.
extern BOOLEAN gInsideDriverCall;

// Configuration strings (UCS-2; header digits lower case, value digits upper case).
// The header "GUID=...&NAME=...&PATH=..." of a variable, in a new pool buffer (*Buffer,
// *Size bytes), replacing what the caller had there.
EFI_STATUS BuildConfigRequestHeader(VARIABLE_INFO *Variable, CHAR16 **Buffer, UINTN *Size);
EFI_STATUS FormatConfigRequestHeader(CHAR16 *Buffer, UINTN *Size, const EFI_GUID *Guid, const CHAR16 *Name,
                                     EFI_HANDLE DriverHandle);
EFI_STATUS AppendOffsetWidthToConfig(CHAR16 **Request, UINTN *Size, UINT64 Offset, UINT64 Width);
EFI_STATUS CheckConfigAnswerFields(const CHAR16 *Answer, BOOLEAN NameValue);
// Hex digits as a number into bytes (the last two digits give byte 0); *Buffer (of *Size
// bytes) is replaced by a larger pool buffer when it is too small.
EFI_STATUS GetConfigValueBytes(UINT8 **Buffer, UINTN *Size, const CHAR16 *Hex);
EFI_STATUS GetConfigNameValueBytes(UINT8 **Buffer, UINTN *Size, const CHAR16 *Hex, UINTN Width);
