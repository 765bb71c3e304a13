// What the conditions of the form model say about each control: shown, greyed or hidden,
// whether a page may be left or saved; value expressions and expression defaults; the
// targets of REF questions once the model is built.
#pragma once

#include "forms/form_model.h"
#include "uefi/uefi.h"

// Condition codes of EvaluateControlCondition.
#define CONDITION_NONE 0
#define CONDITION_SUPPRESS 1
#define CONDITION_GRAYOUT 3
#define CONDITION_INCONSISTENT 4
#define CONDITION_NO_SUBMIT 5

UINT8 EvaluateControlCondition(CONTROL_INFO *Control);
// The code of an option that stands inside a SUPPRESS_IF of its question's scope.
UINT8 EvaluateOptionSuppress(CONTROL_INFO *Control, const UINT8 *SuppressIf, const UINT8 *Option);

BOOLEAN ShowInconsistencyError(UINT32 PageIndex);
BOOLEAN ShowNoSubmitError(VOID);

EFI_STATUS ApplyQuestionDefault(CONTROL_INFO *Control, UINT16 DefaultStoreId);
// Width of the value a DEFAULT's VALUE expression gives, its number in *Number.
UINT16 EvaluateDefaultCondition(CONTROL_INFO *Control, UINT64 *Number);

EFI_STATUS BuildRefTarget(UINT32 PageIndex, CONTROL_INFO *Control);
