// Bounded reading of IFR: the ops of a forms package and the fields inside one op. Every
// walk of the forms engine goes through these, so no walk trusts an op's length or a
// package's length: an op shorter than its header or reaching past the end of what holds
// it stops the walk, and a field is read only when the op is long enough to hold it.
#pragma once

#include <string.h>

#include "uefi/ifr.h"
#include "uefi/uefi.h"

// Length of an op (low seven bits of byte 1) and whether it opens a scope.
static inline UINT8 IfrOpLength(const UINT8 *Op) { return (UINT8)(Op[1] & EFI_IFR_LENGTH_MASK); }
static inline BOOLEAN IfrOpHasScope(const UINT8 *Op) { return (Op[1] & EFI_IFR_SCOPE_BIT) ? TRUE : FALSE; }

// True when a whole op starts at Op and ends no later than End: at least the two header
// bytes, a length of at least 2, and the length within the remaining bytes.
static inline BOOLEAN IfrOpFits(const UINT8 *Op, const UINT8 *End) {
  if (!Op || !End || Op >= End || End - Op < 2) return FALSE;
  UINT8 length = IfrOpLength(Op);
  return length >= 2 && (UINTN)(End - Op) >= length;
}

// True when the op holds Size bytes at Offset.
static inline BOOLEAN IfrHasField(const UINT8 *Op, UINT32 Offset, UINT32 Size) {
  return (UINT32)IfrOpLength(Op) >= Offset + Size;
}

// Field reads of an op whose length was checked (IfrHasField); 0 when the op is too short.
static inline UINT8 IfrU8(const UINT8 *Op, UINT32 Offset) {
  return IfrHasField(Op, Offset, 1) ? Op[Offset] : 0;
}
static inline UINT16 IfrU16(const UINT8 *Op, UINT32 Offset) {
  UINT16 v = 0;
  if (IfrHasField(Op, Offset, 2)) memcpy(&v, Op + Offset, 2);
  return v;
}
static inline UINT32 IfrU32(const UINT8 *Op, UINT32 Offset) {
  UINT32 v = 0;
  if (IfrHasField(Op, Offset, 4)) memcpy(&v, Op + Offset, 4);
  return v;
}
static inline UINT64 IfrU64(const UINT8 *Op, UINT32 Offset) {
  UINT64 v = 0;
  if (IfrHasField(Op, Offset, 8)) memcpy(&v, Op + Offset, 8);
  return v;
}
// Copies the GUID at Offset; false (and a zero GUID) when the op is too short.
static inline BOOLEAN IfrGuid(const UINT8 *Op, UINT32 Offset, EFI_GUID *Guid) {
  memset(Guid, 0, sizeof(*Guid));
  if (!IfrHasField(Op, Offset, sizeof(EFI_GUID))) return FALSE;
  memcpy(Guid, Op + Offset, sizeof(EFI_GUID));
  return TRUE;
}

// The values an EQ_ID_VAL_LIST holds: its ListLength, but no more than its own length has
// room for (a list that claims more values than it carries is read as far as it goes).
static inline UINT32 IfrEqIdValListCount(const UINT8 *Op) {
  UINT32 count = IfrU16(Op, offsetof(EFI_IFR_EQ_ID_VAL_LIST, ListLength));
  UINT32 length = IfrOpLength(Op);
  UINT32 room = length > offsetof(EFI_IFR_EQ_ID_VAL_LIST, ValueList)
                    ? (length - (UINT32)offsetof(EFI_IFR_EQ_ID_VAL_LIST, ValueList)) / 2u
                    : 0u;
  return count < room ? count : room;
}

// The op after Op (Op must fit).
static inline const UINT8 *IfrNextOp(const UINT8 *Op) { return Op + IfrOpLength(Op); }

// The op just after the END that closes the scope Op opens, or Op's successor for an op
// without scope. Null when the scope does not close before End or an op inside it does not
// fit. Op must fit.
const UINT8 *IfrSkipScope(const UINT8 *Op, const UINT8 *End);

// The END that closes the scope Op opens (null as above, or for an op without scope).
const UINT8 *IfrScopeEnd(const UINT8 *Op, const UINT8 *End);

// Checks a whole op stream [Start, End): every op fits and the last ends exactly at End.
// On failure *BadOffset is the offset (from Start) of the op that does not fit.
BOOLEAN IfrStreamIsSound(const UINT8 *Start, const UINT8 *End, UINTN *BadOffset);

// The fewest bytes a statement, question or check op must have for the fields the forms
// engine reads of it (the op's fixed layout; for NUMERIC the layout of its value size).
// 2 for ops whose fields are not read; 0 for ops that are never made into records.
UINT8 IfrMinimumRecordLength(const UINT8 *Op);

// True for the ops with a question header (prompt, help, question id, varstore).
BOOLEAN IfrIsQuestionOp(UINT8 OpCode);
// True for ops that close a condition scope when their END is met.
BOOLEAN IfrIsConditionOp(UINT8 OpCode);
