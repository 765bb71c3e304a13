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

// A stack starts with room for this many records and doubles its room whenever a push
// finds it full, so that a deep walk costs a few copies rather than one per hundred
// records.
#define EXPRESSION_STACK_FIRST_RECORDS 100
// No stack holds more records than this. A form set nests scopes as form set, form,
// conditions, question, options and defaults: a real one stays below a few dozen levels,
// and an expression keeps as many operands pending as its tree is deep. A package that
// nests deeper is refused as malformed, which also bounds what a hostile package can make
// the walk allocate (1024 records of 23 bytes per stack).
#define EXPRESSION_STACK_LIMIT 1024

typedef struct {
  EXPR_VALUE *Base;
  EXPR_VALUE *Top;  // the next free record
  EXPR_VALUE *End;
} EXPRESSION_STACK;

// The number form of a record: the 64-bit little-endian value of bytes 1-8.
static inline UINT64 ExprNumber(const EXPR_VALUE *Value) { return Value->Value.u64; }
// A cleared record of the given type holding Number.
EXPR_VALUE ExprFromNumber(UINT8 Type, UINT64 Number);

// Grows a stack: EXPRESSION_STACK_FIRST_RECORDS records for an empty one, else twice its
// room, never beyond EXPRESSION_STACK_LIMIT (the contents move to the new block).
// EFI_INVALID_PARAMETER when the stack already holds the limit, EFI_OUT_OF_RESOURCES
// when the block cannot be had.
EFI_STATUS GrowExpressionStack(EXPR_VALUE **Base, EXPR_VALUE **Top, EXPR_VALUE **End);

// Scope stack: push copies the opcode in (EFI_INVALID_PARAMETER, nothing pushed, once
// EXPRESSION_STACK_LIMIT scopes are open); pop gives EFI_ACCESS_DENIED (and opcode 0) when
// the stack is empty.
EFI_STATUS PushScopeOp(UINT8 OpCode);
EFI_STATUS PopScopeOp(UINT8 *OpCode);
UINTN ScopeStackDepth(VOID);
// Empties the scope stack (the start of a new walk).
VOID ResetScopeStack(VOID);

// Value stack (the same limit as the scope stack).
EFI_STATUS PushExpressionValue(const EXPR_VALUE *Value);
EFI_STATUS PopExpressionValue(EXPR_VALUE *Value);
UINTN ExpressionValueCount(VOID);
VOID ResetExpressionValues(VOID);

// Frees both stacks and the IFR evaluator's scratch-string table (the driver's clean-up);
// Forget drops them without freeing.
VOID FreeExpressionStacks(VOID);
VOID ForgetExpressionStacks(VOID);

// Compares two values: numbers by their signed 64-bit difference (-1, 0 or 1), strings
// (type 7) by their text in the package list of HiiHandle, code unit by code unit.
// EFI_INVALID_PARAMETER for a type of 8 or above, a string against a number, a string id
// of 0 or an unreadable text.
EFI_STATUS CompareExpressionValues(const EXPR_VALUE *Left, const EXPR_VALUE *Right, EFI_HII_HANDLE HiiHandle,
                                   INTN *Result);

// --- Operator arithmetic both evaluators share ----------------------------------------------

// True for EQUAL .. LESS_EQUAL, and whether the comparison holds for the order r that
// CompareExpressionValues gave (r = 0, r != 0, r > 0, r >= 0, r < 0, r <= 0).
BOOLEAN IsExprComparisonOp(UINT8 OpCode);
BOOLEAN ExprComparisonHolds(UINT8 OpCode, INTN Order);

// True for BITWISE_AND, BITWISE_OR, SHIFT_LEFT, SHIFT_RIGHT, ADD, SUBTRACT, MULTIPLY,
// DIVIDE and MODULO.
BOOLEAN IsExprArithmeticOp(UINT8 OpCode);
// The 64-bit number of one of those operators: shifts by (Right mod 64), MULTIPLY, DIVIDE
// and MODULO by the low 32 bits of Right. FALSE when the result is undefined: DIVIDE and
// MODULO by a divisor whose low 32 bits are 0 (UEFI leaves that result undefined; each
// evaluator then pushes its own no-value mark instead of trapping).
BOOLEAN ExprArithmetic(UINT8 OpCode, UINT64 Left, UINT64 Right, UINT64 *Result);
