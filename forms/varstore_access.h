// Moving a variable's bytes between the variable cache and where they really live: UEFI
// variables via GetVariable/SetVariable, drivers' buffer varstores via HII config routing,
// and name/value varstores via the owning driver's config-access protocol. For anything
// not stored as a plain variable, the cache's ReadVariableByIndex and WriteVariableByIndex
// go through ExtractVarstoreData and RouteVarstoreData.
#pragma once

#include "forms/form_model.h"

// True when the variable is a plain UEFI variable, read and written with GetVariable and
// SetVariable: EFI varstores (flag 0x1000), and the engine's own variables at index 1 to
// 15, 22 to 25 and 47 to 54.
BOOLEAN UsesDirectVariableAccess(UINT32 Index, const VARIABLE_INFO *Variable);

// Reads Width bytes at Offset of a routed variable into a new pool buffer (*Buffer, at
// least Width bytes, zero-filled beyond what the answer held). A name/value variable is
// read whole (its one name); Offset is then 0.
EFI_STATUS ExtractVarstoreData(VARIABLE_INFO *Variable, UINT8 **Buffer, UINT64 Offset, UINT64 Width);

// Writes a whole routed variable (Size bytes).
EFI_STATUS RouteVarstoreData(VARIABLE_INFO *Variable, const UINT8 *Bytes, UINT64 Size);

// The first variable of the control's package list with that varstore id.
EFI_STATUS FindVariableByVarStoreId(UINT16 VarstoreId, const CONTROL_INFO *Control, UINT32 *Index);

// Raised while a driver or config routing is being called (forms/driver_calls.h).
extern BOOLEAN gInsideDriverCall;

// The variable routing never writes back: its write reports success and sends nothing.
extern EFI_GUID gUndiNvDataGuid;
