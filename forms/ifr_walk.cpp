// Bounded walks over IFR op streams.
#include "forms/ifr_walk.h"

// Depth counts the scopes still open, starting at 1 for Op's own; the END that brings it to 0 is
// the partner. For an Op holding one nested scope it runs 1, 2, 1, 0, so the second END is
// returned.
const UINT8 *IfrScopeEnd(const UINT8 *Op, const UINT8 *End) {
  if (!IfrOpFits(Op, End) || !IfrOpHasScope(Op)) return nullptr;
  UINTN depth = 1;
  const UINT8 *p = IfrNextOp(Op);
  while (p < End) {
    if (!IfrOpFits(p, End)) return nullptr;
    // Tested before the scope bit, so an END closes a scope even if its own scope bit is set.
    if (p[0] == EFI_IFR_END_OP) {
      if (--depth == 0) return p;
    } else if (IfrOpHasScope(p)) {
      depth++;
    }
    p = IfrNextOp(p);
  }
  return nullptr;
}

const UINT8 *IfrSkipScope(const UINT8 *Op, const UINT8 *End) {
  if (!IfrOpFits(Op, End)) return nullptr;
  if (!IfrOpHasScope(Op)) return IfrNextOp(Op);
  const UINT8 *end = IfrScopeEnd(Op, End);
  // The END was checked to fit, so the result is at most End; it can equal End, and callers must
  // compare before reading there.
  return end ? IfrNextOp(end) : nullptr;
}

// An empty stream is sound. BadOffset may be null and is left untouched on success. Only op
// lengths are checked, not whether scopes are balanced.
BOOLEAN IfrStreamIsSound(const UINT8 *Start, const UINT8 *End, UINTN *BadOffset) {
  const UINT8 *p = Start;
  while (p < End) {
    if (!IfrOpFits(p, End)) {
      if (BadOffset) *BadOffset = (UINTN)(p - Start);
      return FALSE;
    }
    p = IfrNextOp(p);
  }
  return TRUE;
}

BOOLEAN IfrIsQuestionOp(UINT8 OpCode) {
  switch (OpCode) {
    case EFI_IFR_ONE_OF_OP:
    case EFI_IFR_CHECKBOX_OP:
    case EFI_IFR_NUMERIC_OP:
    case EFI_IFR_PASSWORD_OP:
    case EFI_IFR_ACTION_OP:
    case EFI_IFR_REF_OP:
    case EFI_IFR_DATE_OP:
    case EFI_IFR_TIME_OP:
    case EFI_IFR_STRING_OP:
    case EFI_IFR_ORDERED_LIST_OP:
      return TRUE;
    default:
      return FALSE;
  }
}

BOOLEAN IfrIsConditionOp(UINT8 OpCode) {
  switch (OpCode) {
    case EFI_IFR_SUPPRESS_IF_OP:
    case EFI_IFR_NO_SUBMIT_IF_OP:
    case EFI_IFR_INCONSISTENT_IF_OP:
    case EFI_IFR_GRAY_OUT_IF_OP:
    case EFI_IFR_DISABLE_IF_OP:
      return TRUE;
    default:
      return FALSE;
  }
}

UINT8 IfrMinimumRecordLength(const UINT8 *Op) {
  switch (Op[0]) {
    case EFI_IFR_SUBTITLE_OP: return sizeof(EFI_IFR_SUBTITLE);
    case EFI_IFR_TEXT_OP: return sizeof(EFI_IFR_TEXT);
    case EFI_IFR_ONE_OF_OP:
    case EFI_IFR_NUMERIC_OP:
      // The flags byte says how wide the minimum, maximum and step are; without it the op
      // is not even a whole question.
      if (IfrOpLength(Op) < IFR_QUESTION_HEADER_END + 1) return IFR_QUESTION_HEADER_END + 1;
      // The size bits are an exponent: 2 gives 1 << 2 = 4, the layout with 4-byte minimum, maximum
      // and step.
      return (UINT8)EFI_IFR_NUMERIC_LENGTH(1u << (Op[IFR_QUESTION_HEADER_END] & EFI_IFR_NUMERIC_SIZE));
    case EFI_IFR_CHECKBOX_OP: return sizeof(EFI_IFR_CHECKBOX);
    case EFI_IFR_PASSWORD_OP: return sizeof(EFI_IFR_PASSWORD);
    case EFI_IFR_ACTION_OP: return sizeof(EFI_IFR_ACTION_1);
    case EFI_IFR_RESET_BUTTON_OP: return sizeof(EFI_IFR_RESET_BUTTON);
    // REF5 is the shortest REF form, so fields of the longer forms still need their own length
    // check.
    case EFI_IFR_REF_OP: return sizeof(EFI_IFR_REF5);
    case EFI_IFR_DATE_OP:
    case EFI_IFR_TIME_OP: return sizeof(EFI_IFR_DATE);
    case EFI_IFR_STRING_OP: return sizeof(EFI_IFR_STRING);
    case EFI_IFR_ORDERED_LIST_OP: return sizeof(EFI_IFR_ORDERED_LIST);
    case EFI_IFR_RULE_OP: return sizeof(EFI_IFR_RULE);
    case EFI_IFR_NO_SUBMIT_IF_OP:
    case EFI_IFR_INCONSISTENT_IF_OP: return sizeof(EFI_IFR_INCONSISTENT_IF);
    case EFI_IFR_LOCKED_OP:
    case EFI_IFR_MODAL_TAG_OP: return 2;
    default: return 0;
  }
}
