// How a variable's bytes travel between the variable cache and storage: directly with
// GetVariable and SetVariable, through the HII configuration-routing protocol for buffer
// varstores of drivers, or through the owning driver's configuration-access protocol for
// name/value varstores. The variable cache's ReadVariableByIndex and WriteVariableByIndex
// route every variable that is not accessed directly through ExtractVarstoreData and
// RouteVarstoreData.
#pragma once

#include "forms/form_model.h"

// True for an EFI varstore (flag 0x1000) and for the engine's own variables (indexes 1-15,
// 22-25 and 47-54), which are read and written with GetVariable and SetVariable.
BOOLEAN UsesDirectVariableAccess(UINT32 Index, const VARIABLE_INFO *Variable);

// Reads Width bytes at Offset of a routed variable into a new pool buffer (*Buffer, at
// least Width bytes, zero-filled beyond what the answer held). A name/value variable is
// read whole (its one name); Offset is then 0.
EFI_STATUS ExtractVarstoreData(VARIABLE_INFO *Variable, UINT8 **Buffer, UINT64 Offset, UINT64 Width);

// Writes a whole routed variable (Size bytes).
EFI_STATUS RouteVarstoreData(VARIABLE_INFO *Variable, const UINT8 *Bytes, UINT64 Size);

// The first variable of the control's package list with that varstore id.
EFI_STATUS FindVariableByVarStoreId(UINT16 VarstoreId, const CONTROL_INFO *Control, UINT32 *Index);

// Set around every call into a driver or the routing protocol (forms/driver_calls.h).
extern BOOLEAN gInsideDriverCall;

// The variable routing never writes back: its write reports success and sends nothing.
extern EFI_GUID gUndiNvDataGuid;
