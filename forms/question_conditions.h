// Small readings of the conditions in front of a question that need no evaluation, a
// private copy of a control's IFR with room for more options, and string helpers of
// controls: display widths of HII strings and one string set in every language.
#pragma once

#include "forms/form_model.h"
#include "uefi/hii.h"
#include "uefi/uefi.h"

// Looks into the SUPPRESS_IF at Condition that encloses QuestionOp and returns the value
// its first EQ_ID_VAL compares with. 0xFFFF if Condition is not such a SUPPRESS_IF ahead
// of the question in the same package, if its scope ends before the question, or if its
// expression has no EQ_ID_VAL. Reading stops at QuestionOp.
UINT16 GetSuppressIfCompareValue(const UINT8 *Condition, const UINT8 *QuestionOp);

// The value of GetConditionCompareValue for a control without a recognised test.
#define CONDITION_COMPARE_NONE 0xFFFE

// The variable index of the question that the control's SUPPRESS_IF or GRAY_OUT_IF tests
// (its expression begins with EQ_ID_VAL or EQ_ID_VAL_LIST, or NOT and one of them): that
// question is looked for on the control's own page first, then on the other pages of the
// same package list. 0 when there is no such test or no such question.
UINT32 GetConditionQuestionVarIndex(const CONTROL_INFO *Control);

// The equality op of the control's condition whose variable has a record in the engine
// data's GUID-keyed table. *VariableIndex names the variable on entry; when the search
// moves on to a nested condition it becomes that condition's variable. *Record (may be
// null) receives the record's bytes, which begin with the variable's GUID. Null when the
// control has no condition ahead of its question op, or nothing matches.
const UINT8 *FindConditionEqualityOp(const CONTROL_INFO *Control, UINT32 *VariableIndex, const UINT8 **Record);

// The value that the control's condition compares its tested question with (EQ_ID_VAL's
// value, or the first value of EQ_ID_VAL_LIST) when that question's variable has a
// GUID-keyed record, which goes to *Record (may be null); CONDITION_COMPARE_NONE otherwise.
UINT16 GetConditionCompareValue(const CONTROL_INFO *Control, const UINT8 **Record);

// Gives the control a private copy of its IFR: the bytes from its condition op to its
// question op, the question op itself, and zeroed room after it for OptionCount option ops
// (28 bytes each) and their END. The control's condition and question op pointers move
// into the copy; the address of the question op in it is returned. Null (and the control
// unchanged) when the control's IFR is not readable or the pool refuses. The copies
// belong to the form model: FreeControlIfrCopies frees them.
UINT8 *ExtendControlIfrBuffer(UINT32 OptionCount, CONTROL_INFO *Control);
// The end of the copy that holds Op, or null when Op is in none (walks over a copied
// question's options are bounded by it, as walks in a forms package are by its end).
const UINT8 *FindControlIfrCopyEnd(const UINT8 *Op);
// Frees every copy (with the form model they belong to).
VOID FreeControlIfrCopies(VOID);
// Forgets the copies without freeing them: their pool belonged to a machine that is gone.
VOID ForgetControlIfrCopies(VOID);

// The width of a string in character cells (0 for id 0xFFFF or a missing string).
UINTN GetStringIdDisplayWidth(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId);
// The width of the widest line of a string whose lines are joined by CR LF, in cells.
UINTN GetStringIdMaxLineWidth(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId);

// Sets Text under StringId in every language of the engine's language list, in order; an
// id of 0 is created by the first language that accepts the text and that id is used for
// the rest. A language that refuses leaves the id as it was. Returns the last id.
EFI_STRING_ID SetHiiStringAllLanguages(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR16 *Text);
