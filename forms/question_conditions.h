// Small readings of the conditions in front of a question that need no evaluation.
#pragma once

#include "uefi/uefi.h"

// Looks into the SUPPRESS_IF at Condition that encloses QuestionOp and returns the value
// its first EQ_ID_VAL compares with. 0xFFFF if Condition is not such a SUPPRESS_IF ahead
// of the question in the same package, if its scope ends before the question, or if its
// expression has no EQ_ID_VAL. Reading stops at QuestionOp.
UINT16 GetSuppressIfCompareValue(const UINT8 *Condition, const UINT8 *QuestionOp);
