// The value records of IFR expressions and the two stacks every walk of the forms engine
// shares: the scope stack (the opcode of each open scope of the op stream being walked)
// and the value stack (the operands of an expression). The form-set parser keeps its scopes
// here; the value-expression evaluator and the IFR expression evaluator keep their operands.
#pragma once

#include "uefi/hii.h"
#include "uefi/ifr.h"
#include "uefi/uefi.h"

#pragma pack(push, 1)
// One operand or result: an EFI_IFR_TYPE_* code, then the value as EFI_IFR_TYPE_VALUE lays
// it out (numbers little-endian from byte 1). A scope-stack entry keeps an opcode in byte 1.
typedef struct {
  UINT8 Type;
  EFI_IFR_TYPE_VALUE Value;
} EXPR_VALUE;
#pragma pack(pop)
static_assert(sizeof(EXPR_VALUE) == 23);
static_assert(offsetof(EXPR_VALUE, Value) == 1);

// Grows by this many records whenever a push finds a stack full.
#define EXPRESSION_STACK_GROWTH 100

typedef struct {
  EXPR_VALUE *Base;
  EXPR_VALUE *Top;  // the next free record
  EXPR_VALUE *End;
} EXPRESSION_STACK;

// The number form of a record: the 64-bit little-endian value of bytes 1-8.
static inline UINT64 ExprNumber(const EXPR_VALUE *Value) { return Value->Value.u64; }
// A cleared record of the given type holding Number.
EXPR_VALUE ExprFromNumber(UINT8 Type, UINT64 Number);

// Grows a stack by EXPRESSION_STACK_GROWTH records (the contents move to the new block).
EFI_STATUS GrowExpressionStack(EXPR_VALUE **Base, EXPR_VALUE **Top, EXPR_VALUE **End);

// Scope stack: push copies the opcode in; pop gives EFI_ACCESS_DENIED (and opcode 0) when
// the stack is empty.
EFI_STATUS PushScopeOp(UINT8 OpCode);
EFI_STATUS PopScopeOp(UINT8 *OpCode);
UINTN ScopeStackDepth(VOID);
// Empties the scope stack (the start of a new walk).
VOID ResetScopeStack(VOID);

// Value stack.
EFI_STATUS PushExpressionValue(const EXPR_VALUE *Value);
EFI_STATUS PopExpressionValue(EXPR_VALUE *Value);
UINTN ExpressionValueCount(VOID);
VOID ResetExpressionValues(VOID);

// Frees both stacks (the driver's clean-up); Forget drops them without freeing.
VOID FreeExpressionStacks(VOID);
VOID ForgetExpressionStacks(VOID);

// Compares two values: numbers by their signed 64-bit difference (-1, 0 or 1), strings
// (type 7) by their text in the package list of HiiHandle, code unit by code unit.
// EFI_INVALID_PARAMETER for a type of 8 or above, a string against a number, a string id
// of 0 or an unreadable text.
EFI_STATUS CompareExpressionValues(const EXPR_VALUE *Left, const EXPR_VALUE *Right, EFI_HII_HANDLE HiiHandle,
                                   INTN *Result);
