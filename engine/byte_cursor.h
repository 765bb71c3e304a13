// A bounded reader over bytes that come from outside the driver (NVRAM variables, tables
// of other drivers): every read is checked against the end, and a read that does not fit
// fails and leaves the cursor where it was. Values are copied out, so the bytes need no
// alignment.
#pragma once

#include <string.h>

#include "uefi/uefi.h"

typedef struct {
  const UINT8 *Data;
  UINTN Size;
  UINTN Offset;
} BYTE_CURSOR;

static inline BYTE_CURSOR MakeByteCursor(const VOID *Data, UINTN Size) {
  BYTE_CURSOR c = {(const UINT8 *)Data, Data ? Size : 0, 0};
  return c;
}

static inline UINTN CursorRemaining(const BYTE_CURSOR *Cursor) {
  return Cursor->Size - Cursor->Offset;
}

static inline const UINT8 *CursorPosition(const BYTE_CURSOR *Cursor) {
  return Cursor->Data + Cursor->Offset;
}

static inline BOOLEAN CursorSkip(BYTE_CURSOR *Cursor, UINTN Length) {
  if (Length > CursorRemaining(Cursor)) return FALSE;
  Cursor->Offset += Length;
  return TRUE;
}

static inline BOOLEAN CursorRead(BYTE_CURSOR *Cursor, VOID *Out, UINTN Length) {
  if (Length > CursorRemaining(Cursor)) return FALSE;
  if (Length) memcpy(Out, Cursor->Data + Cursor->Offset, Length);
  Cursor->Offset += Length;
  return TRUE;
}

static inline BOOLEAN CursorReadU16(BYTE_CURSOR *Cursor, UINT16 *Value) {
  return CursorRead(Cursor, Value, 2);
}
static inline BOOLEAN CursorReadU32(BYTE_CURSOR *Cursor, UINT32 *Value) {
  return CursorRead(Cursor, Value, 4);
}
static inline BOOLEAN CursorReadU64(BYTE_CURSOR *Cursor, UINT64 *Value) {
  return CursorRead(Cursor, Value, 8);
}

// A value at a fixed offset of a record of Size bytes; false when it does not fit.
static inline BOOLEAN ReadBytesAt(const VOID *Data, UINTN Size, UINTN Offset, VOID *Out,
                                  UINTN Length) {
  if (!Data || Offset > Size || Length > Size - Offset) return FALSE;
  if (Length) memcpy(Out, (const UINT8 *)Data + Offset, Length);
  return TRUE;
}
