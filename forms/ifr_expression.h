// The IFR expression evaluator: the boolean of a SUPPRESS_IF, GRAY_OUT_IF, DISABLE_IF,
// INCONSISTENT_IF or NO_SUBMIT_IF condition and the value of a VALUE op, computed from the
// IFR bytes of the model's forms packages on the shared value stack. Question values come
// from the variable cache, strings from the question's package list; string results go
// into scratch strings of that package list that later evaluations reuse.
//
// The operators live here once: the value-expression evaluator of READ, WRITE and a
// DEFAULT's VALUE (forms/value_expression.cpp) applies every operator its own table does
// not handle through ApplyIfrOperator.
#pragma once

#include "forms/expression_stack.h"
#include "forms/form_model.h"
#include "uefi/device_path.h"
#include "uefi/hii.h"

// Scratch string ids one package list keeps for string results: slot k of an evaluation
// (its k-th string result) is the same id in every evaluation. An evaluation that needs
// more string results than this fails with EFI_OUT_OF_RESOURCES.
#define IFR_SCRATCH_STRING_SLOTS 32
// How deep RULE_REF may nest (a rule that refers to itself stops here with
// EFI_INVALID_PARAMETER).
#define IFR_RULE_NESTING_LIMIT 8

// Evaluates the expression headed by the op at Control->Condition (the first 64 bytes of a
// CONTROL_INFO are read: handle, question id, page index, condition pointer). *Length is
// the number of bytes consumed from the head op on.
EFI_STATUS EvaluateIfrExpression(const CONTROL_INFO *Control, EXPR_VALUE *Result, UINTN *Length);

// Bytes of a condition op's header plus the first op behind it with that op's own nested
// scope; 0 for an op that is not a condition. Steps over a condition that failed.
UINTN GetConditionScopeLength(const UINT8 *Op);

// The value of a question (searched on PageIndex first, then on every page of the same
// package list) into *Value; no such question is success with the value 0.
EFI_STATUS GetQuestionRefValue(UINT16 QuestionId, UINT32 PageIndex, EXPR_VALUE *Value);
// Writes the record's number into a question (the first control with the id on the page,
// else on a page of the same package list); no such question is success.
EFI_STATUS SetQuestionValueById(UINT16 QuestionId, UINT32 PageIndex, const EXPR_VALUE *Value);

// The first page whose form set has the GUID (and the form id); EFI_INVALID_PARAMETER
// when none does or the model is empty.
EFI_STATUS FindPageByFormSetGuid(const EFI_GUID *Guid, UINT32 *PageIndex);
EFI_STATUS FindPageByFormSetAndFormId(const EFI_GUID *Guid, UINT16 FormId, UINT32 *PageIndex);

// The device path of the driver that registered a package list.
EFI_STATUS GetHiiHandleDevicePath(EFI_HII_HANDLE HiiHandle, EFI_DEVICE_PATH_PROTOCOL **DevicePath);
// The text form of a device path (a pool copy the caller frees).
EFI_STATUS DevicePathToText(const EFI_DEVICE_PATH_PROTOCOL *DevicePath, CHAR16 **Text);

// --- Shared operator application -------------------------------------------------------------

// Applies the expression operator at Op for Control: pops its operands from the value
// stack and pushes its result. Op must lie in the forms package that ends at End; an op
// that does not fit there, or is too short for its operand fields, is EFI_INVALID_PARAMETER.
// *Applied is FALSE (and nothing is touched) when Op is not an operator of the evaluator.
EFI_STATUS ApplyIfrOperator(const UINT8 *Op, const UINT8 *End, const CONTROL_INFO *Control, BOOLEAN *Applied);
// Brackets one evaluation made of ApplyIfrOperator calls (the value-expression evaluator):
// its string results take the scratch slots from 0 on.
VOID BeginExpressionEvaluation(VOID);
VOID EndExpressionEvaluation(VOID);

// The string operators: each pops its operands, writes its result record and returns the
// status of the operator (see ApplyIfrOperator for the rules each follows).
EFI_STATUS EvaluateToString(EFI_HII_HANDLE HiiHandle, UINT8 Format, EXPR_VALUE *Result);
EFI_STATUS EvaluateToUint(EFI_HII_HANDLE HiiHandle, EXPR_VALUE *Result);
EFI_STATUS EvaluateCatenate(EFI_HII_HANDLE HiiHandle, EXPR_VALUE *Result);
EFI_STATUS EvaluateMatch(EFI_HII_HANDLE HiiHandle, EXPR_VALUE *Result);
EFI_STATUS EvaluateFind(EFI_HII_HANDLE HiiHandle, UINT8 Format, EXPR_VALUE *Result);
EFI_STATUS EvaluateMid(EFI_HII_HANDLE HiiHandle, EXPR_VALUE *Result);
EFI_STATUS EvaluateToken(EFI_HII_HANDLE HiiHandle, EXPR_VALUE *Result);
EFI_STATUS EvaluateSpan(EFI_HII_HANDLE HiiHandle, UINT8 Flags, EXPR_VALUE *Result);

// --- Module state ----------------------------------------------------------------------------

// Drops the scratch ids kept for a package list (call when the list leaves the database,
// so that a later list given the same handle does not have its strings rewritten).
VOID ForgetScratchStrings(EFI_HII_HANDLE HiiHandle);
// Frees the scratch-string table and forgets the located protocols (FreeExpressionStacks
// calls it); Forget drops them without freeing (ForgetExpressionStacks).
VOID FreeIfrExpressionState(VOID);
VOID ForgetIfrExpressionState(VOID);
