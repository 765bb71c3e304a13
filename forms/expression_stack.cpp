// The scope and value stacks of the forms engine, and the comparison of two values.
#include "forms/expression_stack.h"

#include <string.h>

#include "common/pool.h"
#include "engine/hii_strings.h"
#include "forms/ifr_expression.h"

namespace {

// Keeps two growable arrays of fixed-size records, one for open scopes and one for operands, and
// does the comparisons and 64-bit arithmetic on such records. Both stacks go through the same Push
// and Pop, and a push that finds its stack full calls GrowExpressionStack first. The stacks are
// shared state, so a walk has to pop what it pushed or reset the stack before the next one starts.
// A comparison takes two steps: CompareExpressionValues gives an order, and ExprComparisonHolds
// turns it into true or false for the opcode.
EXPRESSION_STACK gScopeStack;
EXPRESSION_STACK gValueStack;

// Top equals End both for a full stack and for one never used (all pointers null), so the first
// push allocates. Value must not point into the stack itself, because growing frees the old block
// before the record is copied.
EFI_STATUS Push(EXPRESSION_STACK *Stack, const EXPR_VALUE *Value) {
  if (Stack->Top == Stack->End) {
    EFI_STATUS status = GrowExpressionStack(&Stack->Base, &Stack->Top, &Stack->End);
    if (EFI_ERROR(status)) return status;
  }
  memcpy(Stack->Top, Value, sizeof(EXPR_VALUE));
  Stack->Top++;
  return EFI_SUCCESS;
}

EFI_STATUS Pop(EXPRESSION_STACK *Stack, EXPR_VALUE *Value) {
  if (Stack->Top == Stack->Base) return EFI_ACCESS_DENIED;
  Stack->Top--;
  memcpy(Value, Stack->Top, sizeof(EXPR_VALUE));
  return EFI_SUCCESS;
}

VOID FreeStack(EXPRESSION_STACK *Stack) {
  FreeAndNullPointer(&Stack->Base);
  Stack->Top = nullptr;
  Stack->End = nullptr;
}

}  // namespace

EXPR_VALUE ExprFromNumber(UINT8 Type, UINT64 Number) {
  EXPR_VALUE v;
  memset(&v, 0, sizeof(v));
  v.Type = Type;
  v.Value.u64 = Number;
  return v;
}

EFI_STATUS GrowExpressionStack(EXPR_VALUE **Base, EXPR_VALUE **Top, EXPR_VALUE **End) {
  if (!Base || !Top || !End) return EFI_INVALID_PARAMETER;
  UINTN used = *Base ? (UINTN)(*Top - *Base) : 0;
  UINTN capacity = *Base ? (UINTN)(*End - *Base) : 0;
  // Successive blocks hold 100, 200, 400, 800 and then 1024 records (1600 is cut to the limit);
  // the next call is refused here.
  if (capacity >= EXPRESSION_STACK_LIMIT) return EFI_INVALID_PARAMETER;
  UINTN grown = capacity ? 2 * capacity : EXPRESSION_STACK_FIRST_RECORDS;
  if (grown > EXPRESSION_STACK_LIMIT) grown = EXPRESSION_STACK_LIMIT;
  // Records above the top are written before they are read: the block need not be zeroed.
  EXPR_VALUE *block = (EXPR_VALUE *)AllocatePoolBuffer(grown * sizeof(EXPR_VALUE));
  // The three pointers are still unchanged at this point, so a failed allocation leaves the old
  // stack usable.
  if (!block) return EFI_OUT_OF_RESOURCES;
  if (used) memcpy(block, *Base, used * sizeof(EXPR_VALUE));
  FreePoolBuffer(*Base);
  *Base = block;
  *Top = block + used;
  *End = block + grown;
  return EFI_SUCCESS;
}

EFI_STATUS PushScopeOp(UINT8 OpCode) {
  EXPR_VALUE v = ExprFromNumber(0, 0);
  v.Value.u8 = OpCode;
  return Push(&gScopeStack, &v);
}

EFI_STATUS PopScopeOp(UINT8 *OpCode) {
  EXPR_VALUE v;
  EFI_STATUS status = Pop(&gScopeStack, &v);
  if (OpCode) *OpCode = EFI_ERROR(status) ? 0 : v.Value.u8;
  return status;
}

UINTN ScopeStackDepth(VOID) { return gScopeStack.Base ? (UINTN)(gScopeStack.Top - gScopeStack.Base) : 0; }

// The block is kept, so the next walk reuses its room.
VOID ResetScopeStack(VOID) { gScopeStack.Top = gScopeStack.Base; }

EFI_STATUS PushExpressionValue(const EXPR_VALUE *Value) {
  if (!Value) return EFI_INVALID_PARAMETER;
  return Push(&gValueStack, Value);
}

EFI_STATUS PopExpressionValue(EXPR_VALUE *Value) {
  if (!Value) return EFI_INVALID_PARAMETER;
  return Pop(&gValueStack, Value);
}

UINTN ExpressionValueCount(VOID) { return gValueStack.Base ? (UINTN)(gValueStack.Top - gValueStack.Base) : 0; }

VOID ResetExpressionValues(VOID) { gValueStack.Top = gValueStack.Base; }

VOID FreeExpressionStacks(VOID) {
  FreeStack(&gScopeStack);
  FreeStack(&gValueStack);
  FreeIfrExpressionState();
}

VOID ForgetExpressionStacks(VOID) {
  gScopeStack = {};
  gValueStack = {};
  ForgetIfrExpressionState();
}

EFI_STATUS CompareExpressionValues(const EXPR_VALUE *Left, const EXPR_VALUE *Right, EFI_HII_HANDLE HiiHandle,
                                   INTN *Result) {
  if (!Left || !Right || !Result) return EFI_INVALID_PARAMETER;
  if (Left->Type >= EFI_IFR_TYPE_OTHER || Right->Type >= EFI_IFR_TYPE_OTHER) return EFI_INVALID_PARAMETER;
  BOOLEAN leftString = Left->Type == EFI_IFR_TYPE_STRING;
  BOOLEAN rightString = Right->Type == EFI_IFR_TYPE_STRING;
  if (!leftString && !rightString) {
    // The subtraction wraps as unsigned and is then read as signed: 3 against 5 gives -2 and so
    // -1, and 0xFFFFFFFFFFFFFFFF against 0 also gives -1.
    INT64 difference = (INT64)(ExprNumber(Left) - ExprNumber(Right));
    *Result = difference > 0 ? 1 : (difference < 0 ? -1 : 0);
    return EFI_SUCCESS;
  }
  if (leftString != rightString) return EFI_INVALID_PARAMETER;
  if (Left->Value.string == 0 || Right->Value.string == 0) return EFI_INVALID_PARAMETER;
  // Equal ids name the same text, so this succeeds without fetching it.
  if (Left->Value.string == Right->Value.string) {
    *Result = 0;
    return EFI_SUCCESS;
  }
  CHAR16 *left = GetHiiStringWithFallback(HiiHandle, Left->Value.string, nullptr);
  CHAR16 *right = GetHiiStringWithFallback(HiiHandle, Right->Value.string, nullptr);
  EFI_STATUS status = EFI_INVALID_PARAMETER;
  if (left && right) {
    // The order is the difference of the first unequal code units, not just -1, 0 or 1: "AC"
    // against "AA" gives 2, and "AB" against "A" gives 66 because the shorter text ends in 0.
    // Callers should test only its sign.
    UINTN i = 0;
    while (left[i] && left[i] == right[i]) i++;
    *Result = (INTN)left[i] - (INTN)right[i];
    status = EFI_SUCCESS;
  }
  FreePoolBuffer(left);
  FreePoolBuffer(right);
  return status;
}

// A range test is enough because the six comparison opcodes are consecutive.
BOOLEAN IsExprComparisonOp(UINT8 OpCode) { return OpCode >= EFI_IFR_EQUAL_OP && OpCode <= EFI_IFR_LESS_EQUAL_OP; }

BOOLEAN ExprComparisonHolds(UINT8 OpCode, INTN Order) {
  switch (OpCode) {
    case EFI_IFR_EQUAL_OP: return Order == 0;
    case EFI_IFR_NOT_EQUAL_OP: return Order != 0;
    case EFI_IFR_GREATER_THAN_OP: return Order > 0;
    case EFI_IFR_GREATER_EQUAL_OP: return Order >= 0;
    case EFI_IFR_LESS_THAN_OP: return Order < 0;
    // LESS_EQUAL, but an opcode outside the six also lands here, so check with IsExprComparisonOp
    // first.
    default: return Order <= 0;
  }
}

BOOLEAN IsExprArithmeticOp(UINT8 OpCode) {
  switch (OpCode) {
    case EFI_IFR_BITWISE_AND_OP:
    case EFI_IFR_BITWISE_OR_OP:
    case EFI_IFR_SHIFT_LEFT_OP:
    case EFI_IFR_SHIFT_RIGHT_OP:
    case EFI_IFR_ADD_OP:
    case EFI_IFR_SUBTRACT_OP:
    case EFI_IFR_MULTIPLY_OP:
    case EFI_IFR_DIVIDE_OP:
    case EFI_IFR_MODULO_OP:
      return TRUE;
    default:
      return FALSE;
  }
}

BOOLEAN ExprArithmetic(UINT8 OpCode, UINT64 Left, UINT64 Right, UINT64 *Result) {
  UINT32 low = (UINT32)Right;
  switch (OpCode) {
    case EFI_IFR_BITWISE_AND_OP: *Result = Left & Right; return TRUE;
    case EFI_IFR_BITWISE_OR_OP: *Result = Left | Right; return TRUE;
    // The count is masked because C++ leaves a 64-bit shift by 64 or more undefined; a count of 64
    // returns Left unchanged and 65 shifts by one.
    case EFI_IFR_SHIFT_LEFT_OP: *Result = Left << (Right & 63); return TRUE;
    case EFI_IFR_SHIFT_RIGHT_OP: *Result = Left >> (Right & 63); return TRUE;
    case EFI_IFR_ADD_OP: *Result = Left + Right; return TRUE;
    case EFI_IFR_SUBTRACT_OP: *Result = Left - Right; return TRUE;
    case EFI_IFR_MULTIPLY_OP: *Result = Left * low; return TRUE;
    case EFI_IFR_DIVIDE_OP:
      // Only the low half is tested, so a divisor of 0x100000000 counts as zero too; *Result is
      // then left unwritten.
      if (low == 0) return FALSE;
      *Result = Left / low;
      return TRUE;
    case EFI_IFR_MODULO_OP:
      if (low == 0) return FALSE;
      *Result = Left % low;
      return TRUE;
    default: return FALSE;
  }
}
