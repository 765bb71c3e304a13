// The value-expression evaluator of READ, WRITE and a DEFAULT's VALUE. Its own rules cover
// constants, the question's own value, varstore reads and writes (GET, SET), comparisons
// and arithmetic (which give 8-bit numbers, and 0 for a type error), CONDITIONAL and MAP.
// Every other expression operator (AND, OR, NOT, BITWISE_NOT, the string operators, the
// question references, TO_*, ...) is applied by the IFR expression evaluator's operator
// routine on the same value stack (forms/ifr_expression.cpp), so both evaluators give one
// meaning to each operator. Ops that are no operator at all are passed over.
#include <string.h>

#include "common/debug.h"
#include "engine/variable_cache.h"
#include "forms/expression_stack.h"
#include "forms/form_set_parser.h"
#include "forms/ifr_expression.h"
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


// The fewest bytes of the ops this evaluator reads fields of itself; 0 for other ops.
UINT8 OwnFieldLength(UINT8 OpCode) {
  switch (OpCode) {
    case EFI_IFR_UINT8_OP: return 3;
    case EFI_IFR_UINT16_OP: return 4;
    case EFI_IFR_UINT32_OP: return 6;
    case EFI_IFR_UINT64_OP: return 10;
    case EFI_IFR_GET_OP: return sizeof(EFI_IFR_GET);
    case EFI_IFR_SET_OP: return sizeof(EFI_IFR_SET);
    default: return 0;
  }
}

// One op of a value expression; Op fits before End.
EFI_STATUS ApplyValueOperator(const UINT8 *Op, const UINT8 *End, const CONTROL_INFO *Control, EXPR_VALUE *Work) {
  UINT8 opcode = Op[0];
  if (IfrOpLength(Op) < OwnFieldLength(opcode)) return EFI_INVALID_PARAMETER;
  EXPR_VALUE left, right;
  if (IsExprComparisonOp(opcode)) {
    if (EFI_ERROR(PopExpressionValue(&right))) return EFI_SUCCESS;
    if (EFI_ERROR(PopExpressionValue(&left))) return EFI_SUCCESS;
    if (right.Type >= EFI_IFR_TYPE_TIME && right.Type != EFI_IFR_TYPE_STRING) return EFI_SUCCESS;
    INTN r;
    if (EFI_ERROR(CompareExpressionValues(&left, &right, (EFI_HII_HANDLE)(UINTN)Control->HiiHandle, &r)))
      return EFI_SUCCESS;
    *Work = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_8, ExprComparisonHolds(opcode, r) ? 1 : 0);
    return PushExpressionValue(Work);
  }
  if (IsExprArithmeticOp(opcode)) {
    BOOLEAN haveRight = !EFI_ERROR(PopExpressionValue(&right));
    BOOLEAN haveLeft = haveRight && !EFI_ERROR(PopExpressionValue(&left));
    UINT64 number = 0;
    if (!haveLeft || left.Type > EFI_IFR_TYPE_DATE || right.Type > EFI_IFR_TYPE_DATE) {
      *Work = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_8, 0);
    } else if (ExprArithmetic(opcode, ExprNumber(&left), ExprNumber(&right), &number)) {
      *Work = ExprFromNumber(EFI_IFR_TYPE_NUM_SIZE_64, number);
    } else {
      // DIVIDE or MODULO by a divisor whose low 32 bits are 0: the result is undefined, as
      // the IFR evaluator says too (type 9 is this evaluator's undefined mark; a SET skips it).
      *Work = ExprFromNumber(EFI_IFR_TYPE_UNDEFINED, 0);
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
    default: {
      // THIS (through the shared question lookup) and every operator this table has no rule
      // of: the IFR evaluator's meaning. Ops that are no operator are passed over.
      BOOLEAN applied = FALSE;
      return ApplyIfrOperator(Op, End, Control, &applied);
    }
  }
}

}  // namespace

EFI_STATUS EvaluateValueOperator(const UINT8 *Op, const CONTROL_INFO *Control, EXPR_VALUE *Work) {
  if (!Op || !Control || !Work) return EFI_INVALID_PARAMETER;
  const UINT8 *end = FindFormsPackageEnd(Op);
  if (!end || !IfrOpFits(Op, end)) return EFI_INVALID_PARAMETER;
  BeginExpressionEvaluation();
  EFI_STATUS status = ApplyValueOperator(Op, end, Control, Work);
  EndExpressionEvaluation();
  return status;
}

EFI_STATUS EvaluateConditionScope(const UINT8 *FirstOp, const CONTROL_INFO *Control, EXPR_VALUE *Result) {
  if (!Result) return EFI_INVALID_PARAMETER;
  *Result = ExprFromNumber(EFI_IFR_TYPE_UNDEFINED, 0);
  if (!FirstOp || !Control) return EFI_INVALID_PARAMETER;
  const UINT8 *end = FindFormsPackageEnd(FirstOp);
  if (!end) return EFI_INVALID_PARAMETER;
  ResetExpressionValues();
  BeginExpressionEvaluation();
  EXPR_VALUE work = ExprFromNumber(EFI_IFR_TYPE_BOOLEAN, 0);
  EFI_STATUS status = EFI_SUCCESS;
  UINTN depth = 0;
  const UINT8 *p = FirstOp;
  while (p < end && IfrOpFits(p, end)) {
    UINT8 opcode = p[0];
    const UINT8 *next = IfrNextOp(p);
    if (opcode == EFI_IFR_UNDEFINED_OP) {
      ResetExpressionValues();  // the result is undefined at once
      EndExpressionEvaluation();
      return EFI_SUCCESS;
    }
    if (opcode == EFI_IFR_END_OP) {
      if (depth) depth--;
    } else if (opcode == EFI_IFR_MAP_OP) {
      next = EvaluateMap(p, end, Control);
    } else {
      status = ApplyValueOperator(p, end, Control, &work);
      if (EFI_ERROR(status)) break;
      if (IfrOpHasScope(p)) depth++;
    }
    p = next;
    if (depth == 0) break;
  }
  EndExpressionEvaluation();
  if (!EFI_ERROR(status) && EFI_ERROR(PopExpressionValue(Result))) *Result = ExprFromNumber(EFI_IFR_TYPE_UNDEFINED, 0);
  ResetExpressionValues();
  return status;
}
