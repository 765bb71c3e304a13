// The value-expression evaluator of READ, WRITE and a DEFAULT's VALUE: constants, the
// question's own value, varstore reads and writes (GET, SET), comparisons, arithmetic,
// CONDITIONAL and MAP, evaluated on the shared value stack. Other operators are passed
// over; the IFR expression evaluator of conditions is a separate unit.
#include <string.h>

#include "common/debug.h"
#include "engine/variable_cache.h"
#include "forms/expression_stack.h"
#include "forms/form_set_parser.h"
#include "forms/ifr_walk.h"
#include "forms/question_values.h"
#include "forms/varstore_access.h"

namespace {

// Width in bytes of a GET or SET of the given value type.
UINT16 TypeWidth(UINT8 Type) {
  switch (Type) {
    case EFI_IFR_TYPE_NUM_SIZE_8: return 1;
    case EFI_IFR_TYPE_NUM_SIZE_16: return 2;
    case EFI_IFR_TYPE_NUM_SIZE_32: return 4;
    default: return 8;
  }
}

// The value of a constant op (UINT8 to UINT64, TRUE, FALSE, ZERO, ONE, ONES); type 8 for any
// other op.
EXPR_VALUE ConstantOf(const UINT8 *Op) {
  switch (Op[0]) {
    case EFI_IFR_UINT8_OP: return ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_8, IfrU8(Op, 2));
    case EFI_IFR_UINT16_OP: return ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_16, IfrU16(Op, 2));
    case EFI_IFR_UINT32_OP: return ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_32, IfrU32(Op, 2));
    case EFI_IFR_UINT64_OP: return ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_64, IfrU64(Op, 2));
    case EFI_IFR_TRUE_OP: return ExprFromNumber(EFI_IFR_TYPE_BOOLEAN, 1);
    case EFI_IFR_FALSE_OP: return ExprFromNumber(EFI_IFR_TYPE_BOOLEAN, 0);
    case EFI_IFR_ZERO_OP: return ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_8, 0);
    case EFI_IFR_ONE_OP: return ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_8, 1);
    case EFI_IFR_ONES_OP: return ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_64, MAX_UINT64);
    default: return ExprFromNumber(EFI_IFR_TYPE_OTHER, 0);
  }
}

BOOLEAN IsComparison(UINT8 Op) { return Op >= EFI_IFR_EQUAL_OP && Op <= EFI_IFR_LESS_EQUAL_OP; }

BOOLEAN IsArithmetic(UINT8 Op) {
  switch (Op) {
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

BOOLEAN Holds(UINT8 Op, INTN r) {
  switch (Op) {
    case EFI_IFR_EQUAL_OP: return r == 0;
    case EFI_IFR_NOT_EQUAL_OP: return r != 0;
    case EFI_IFR_GREATER_THAN_OP: return r > 0;
    case EFI_IFR_GREATER_EQUAL_OP: return r >= 0;
    case EFI_IFR_LESS_THAN_OP: return r < 0;
    default: return r <= 0;
  }
}

UINT64 Arithmetic(UINT8 Op, UINT64 Left, UINT64 Right) {
  UINT32 low = (UINT32)Right;
  switch (Op) {
    case EFI_IFR_BITWISE_AND_OP: return Left & Right;
    case EFI_IFR_BITWISE_OR_OP: return Left | Right;
    case EFI_IFR_SHIFT_LEFT_OP: return Left << (Right & 63);
    case EFI_IFR_SHIFT_RIGHT_OP: return Left >> (Right & 63);
    case EFI_IFR_ADD_OP: return Left + Right;
    case EFI_IFR_SUBTRACT_OP: return Left - Right;
    case EFI_IFR_MULTIPLY_OP: return Left * low;
    // A divisor whose low 32 bits are 0 gives 0 for both: the expression ends with a value.
    case EFI_IFR_DIVIDE_OP: return low ? Left / low : 0;
    default: return low ? Left % low : 0;
  }
}

// The control's own question value as a 64-bit number.
EXPR_VALUE ThisValue(const CONTROL_INFO *Control) {
  EXPR_VALUE v = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_64, 0);
  if (!Control || !Control->QuestionOp) return v;
  UINT16 width = GetQuestionWidth(Control->QuestionOp);
  if (width > 8) width = 8;
  if (width) GetQuestionValue(Control->VariableIndex, GetControlVarOffset(Control), width, &v.Value.u64, 0);
  return v;
}

// MAP: pops the value and pushes the result of the first (match, result) pair of its scope
// whose match equals it, or the last match when none does. Returns the op after MAP's END.
const UINT8 *EvaluateMap(const UINT8 *Op, const UINT8 *End, const CONTROL_INFO *Control) {
  const UINT8 *scopeEnd = IfrOpHasScope(Op) ? IfrScopeEnd(Op, End) : nullptr;
  const UINT8 *after = scopeEnd ? IfrNextOp(scopeEnd) : IfrNextOp(Op);
  EXPR_VALUE value;
  if (EFI_ERROR(PopExpressionValue(&value))) return after;
  EXPR_VALUE lastMatch = ExprFromNumber(EFI_IFR_TYPE_UNDEFINED, 0);
  for (const UINT8 *p = IfrNextOp(Op); scopeEnd && p < scopeEnd; p = IfrNextOp(p)) {
    lastMatch = ConstantOf(p);
    const UINT8 *resultOp = IfrNextOp(p);
    if (resultOp >= scopeEnd) break;
    INTN r = 1;
    if (!EFI_ERROR(CompareExpressionValues(&lastMatch, &value, (EFI_HII_HANDLE)(UINTN)Control->HiiHandle, &r)) &&
        r == 0) {
      EXPR_VALUE result = ConstantOf(resultOp);
      PushExpressionValue(&result);
      return after;
    }
    p = resultOp;
  }
  PushExpressionValue(&lastMatch);
  return after;
}

}  // namespace

EFI_STATUS EvaluateValueOperator(const UINT8 *Op, const CONTROL_INFO *Control, EXPR_VALUE *Work) {
  UINT8 opcode = Op[0];
  EXPR_VALUE left, right;
  if (IsComparison(opcode)) {
    if (EFI_ERROR(PopExpressionValue(&right))) return EFI_SUCCESS;
    if (EFI_ERROR(PopExpressionValue(&left))) return EFI_SUCCESS;
    if (right.Type >= EFI_IFR_TYPE_TIME && right.Type != EFI_IFR_TYPE_STRING) return EFI_SUCCESS;
    INTN r;
    if (EFI_ERROR(CompareExpressionValues(&left, &right, (EFI_HII_HANDLE)(UINTN)Control->HiiHandle, &r)))
      return EFI_SUCCESS;
    *Work = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_8, Holds(opcode, r) ? 1 : 0);
    return PushExpressionValue(Work);
  }
  if (IsArithmetic(opcode)) {
    BOOLEAN haveRight = !EFI_ERROR(PopExpressionValue(&right));
    BOOLEAN haveLeft = haveRight && !EFI_ERROR(PopExpressionValue(&left));
    if (!haveLeft || left.Type > EFI_IFR_TYPE_DATE || right.Type > EFI_IFR_TYPE_DATE) {
      *Work = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_8, 0);
    } else {
      *Work = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_64, Arithmetic(opcode, ExprNumber(&left), ExprNumber(&right)));
    }
    return PushExpressionValue(Work);
  }
  switch (opcode) {
    case EFI_IFR_UINT8_OP:
    case EFI_IFR_UINT16_OP:
    case EFI_IFR_UINT32_OP:
    case EFI_IFR_UINT64_OP:
      *Work = ConstantOf(Op);
      return PushExpressionValue(Work);
    case EFI_IFR_CONDITIONAL_OP: {
      EXPR_VALUE first, second, deepest;
      if (EFI_ERROR(PopExpressionValue(&first)) || EFI_ERROR(PopExpressionValue(&second)) ||
          EFI_ERROR(PopExpressionValue(&deepest)))
        return EFI_SUCCESS;
      *Work = deepest.Value.b ? second : first;
      return PushExpressionValue(Work);
    }
    case EFI_IFR_THIS_OP:
      *Work = ThisValue(Control);
      return PushExpressionValue(Work);
    case EFI_IFR_GET_OP: {
      UINT32 index;
      UINT8 type = IfrU8(Op, offsetof(EFI_IFR_GET, VarStoreType));
      *Work = ExprFromNumber(type <= EFI_IFR_TYPE_NUM_SIZE_64 ? type : EFI_IFR_TYPE_NUM_SIZE_64, 0);
      if (!EFI_ERROR(FindVariableByVarStoreId(IfrU16(Op, offsetof(EFI_IFR_GET, VarStoreId)), Control, &index)))
        GetQuestionValue(index, IfrU16(Op, offsetof(EFI_IFR_GET, VarStoreInfo)), TypeWidth(type), &Work->Value.u64, 0);
      return PushExpressionValue(Work);
    }
    case EFI_IFR_SET_OP: {
      UINT32 index;
      UINT8 type = IfrU8(Op, offsetof(EFI_IFR_SET, VarStoreType));
      if (EFI_ERROR(PopExpressionValue(Work))) return EFI_SUCCESS;
      if (Work->Type != EFI_IFR_TYPE_UNDEFINED &&
          !EFI_ERROR(FindVariableByVarStoreId(IfrU16(Op, offsetof(EFI_IFR_SET, VarStoreId)), Control, &index)))
        SetQuestionValue(index, IfrU16(Op, offsetof(EFI_IFR_SET, VarStoreInfo)), TypeWidth(type), &Work->Value.u64);
      return PushExpressionValue(Work);
    }
    default:
      return EFI_SUCCESS;  // passed over
  }
}

EFI_STATUS EvaluateConditionScope(const UINT8 *FirstOp, const CONTROL_INFO *Control, EXPR_VALUE *Result) {
  if (!Result) return EFI_INVALID_PARAMETER;
  *Result = ExprFromNumber(EFI_IFR_TYPE_UNDEFINED, 0);
  if (!FirstOp || !Control) return EFI_INVALID_PARAMETER;
  const UINT8 *end = FindFormsPackageEnd(FirstOp);
  if (!end) return EFI_INVALID_PARAMETER;
  ResetExpressionValues();
  EXPR_VALUE work = ExprFromNumber(EFI_IFR_TYPE_BOOLEAN, 0);
  UINTN depth = 0;
  const UINT8 *p = FirstOp;
  while (p < end && IfrOpFits(p, end)) {
    UINT8 opcode = p[0];
    const UINT8 *next = IfrNextOp(p);
    if (opcode == EFI_IFR_UNDEFINED_OP) {
      ResetExpressionValues();
      return EFI_SUCCESS;  // the result is undefined at once
    }
    if (opcode == EFI_IFR_END_OP) {
      if (depth) depth--;
    } else if (opcode == EFI_IFR_MAP_OP) {
      next = EvaluateMap(p, end, Control);
    } else {
      EFI_STATUS status = EvaluateValueOperator(p, Control, &work);
      if (EFI_ERROR(status)) {
        ResetExpressionValues();
        return status;
      }
      if (IfrOpHasScope(p)) depth++;
    }
    p = next;
    if (depth == 0) break;
  }
  if (EFI_ERROR(PopExpressionValue(Result))) *Result = ExprFromNumber(EFI_IFR_TYPE_UNDEFINED, 0);
  ResetExpressionValues();
  return EFI_SUCCESS;
}
