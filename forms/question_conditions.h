// Small readings of the conditions in front of a question that need no evaluation.
#pragma once

#include "uefi/uefi.h"

// The value of the first EQ_ID_VAL of the innermost SUPPRESS_IF that encloses the question:
// Condition must be a SUPPRESS_IF standing before QuestionOp in the same package; 0xFFFF
// when it is not, when its scope closes before the question or when the SUPPRESS_IF's
// expression holds no EQ_ID_VAL. The walk never passes QuestionOp.
UINT16 GetSuppressIfCompareValue(const UINT8 *Condition, const UINT8 *QuestionOp);
