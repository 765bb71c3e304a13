// Condition readings without evaluation.
#include "forms/question_conditions.h"

#include "forms/ifr_walk.h"

UINT16 GetSuppressIfCompareValue(const UINT8 *Condition, const UINT8 *QuestionOp) {
  if (!Condition || !QuestionOp || Condition >= QuestionOp) return 0xFFFF;
  if (!IfrOpFits(Condition, QuestionOp) || Condition[0] != EFI_IFR_SUPPRESS_IF_OP) return 0xFFFF;
  // The last SUPPRESS_IF passed on the way to the question encloses it most closely.
  const UINT8 *last = nullptr;
  UINTN depth = 0;
  const UINT8 *p = Condition;
  while (p < QuestionOp) {
    if (!IfrOpFits(p, QuestionOp)) return 0xFFFF;
    if (p[0] == EFI_IFR_END_OP) {
      if (depth == 0) return 0xFFFF;
      if (--depth == 0) return 0xFFFF;  // the outermost scope closed before the question
    } else {
      if (p[0] == EFI_IFR_SUPPRESS_IF_OP) last = p;
      if (IfrOpHasScope(p)) depth++;
    }
    p = IfrNextOp(p);
  }
  if (!last) return 0xFFFF;
  // Its first EQ_ID_VAL, before its own scope closes.
  depth = 0;
  for (p = last; p < QuestionOp; p = IfrNextOp(p)) {
    if (!IfrOpFits(p, QuestionOp)) return 0xFFFF;
    if (p[0] == EFI_IFR_EQ_ID_VAL_OP)
      return IfrHasField(p, offsetof(EFI_IFR_EQ_ID_VAL, Value), 2) ? IfrU16(p, offsetof(EFI_IFR_EQ_ID_VAL, Value))
                                                                 : 0xFFFF;
    if (p[0] == EFI_IFR_END_OP) {
      if (depth == 0 || --depth == 0) return 0xFFFF;
    } else if (IfrOpHasScope(p)) {
      depth++;
    }
  }
  return 0xFFFF;
}
