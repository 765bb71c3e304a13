// Variable records of varstore ops and the binding of questions to them. A package list's
// varstore ids are local to it: each varstore op adds a binding {id, variable, handle} for
// the package list being parsed, and its questions find their variable through it.
#include <string.h>

#include "common/debug.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/hii_strings.h"
#include "forms/form_body.h"
#include "forms/form_parser_state.h"
#include "forms/form_set_parser.h"
#include "forms/ifr_walk.h"
#include "forms/varstore_access.h"

namespace {

// Widens an ASCII name that runs from Name to the op's end (or its terminator), keeping
// at most VARIABLE_NAME_CHARS - 1 characters.
VOID WidenName(const UINT8 *Name, const UINT8 *OpEnd, CHAR16 *Out) {
  // The op's end is tested before the byte is read, so a name without a terminator never runs into
  // the next op.
  UINTN n = 0;
  while (Name + n < OpEnd && Name[n] && n < VARIABLE_NAME_CHARS - 1) {
    Out[n] = Name[n];
    n++;
  }
  // n is at most VARIABLE_NAME_CHARS - 1 here, so at least one zero always ends the name.
  memset(Out + n, 0, (VARIABLE_NAME_CHARS - n) * sizeof(CHAR16));
}

// Stops at the first shared terminator, which lets callers pass a literal shorter than the field,
// such as "Setup". Two names that fill the field without a terminator count as equal once all
// characters match.
BOOLEAN SameName(const CHAR16 *A, const CHAR16 *B) {
  for (UINTN i = 0; i < VARIABLE_NAME_CHARS; i++) {
    if (A[i] != B[i]) return FALSE;
    if (!A[i]) return TRUE;
  }
  return TRUE;
}

// Copies a text into a record's name field, cut to the field (39 characters and a zero).
VOID SetRecordName(VARIABLE_INFO *Variable, const CHAR16 *Text) {
  // A null Text leaves the name empty. On a name/value record this means that no question has
  // claimed it yet, which BindQuestionVarstore tests.
  memset(Variable->Name, 0, sizeof(Variable->Name));
  if (Text) CopyWideStringN(Variable->Name, VARIABLE_NAME_CHARS, Text);
}

EFI_STATUS AddBinding(UINT32 VarstoreId, UINT32 Index, UINT64 HiiHandle) {
  VARSTORE_BINDING binding = {VarstoreId, (UINT16)Index, HiiHandle};
  return AppendToRecordBuffer(&gFormParser.Bindings, GROW_BY_RECORD, &binding, sizeof(binding));
}

// The handle is part of the key because two package lists may use the same id for different
// varstores. The first binding added for a pair wins.
const VARSTORE_BINDING *FindBinding(UINT32 VarstoreId, UINT64 HiiHandle) {
  // Used counts bytes, so it is divided by the record size.
  UINT32 count = gFormParser.Bindings.Used / sizeof(VARSTORE_BINDING);
  const VARSTORE_BINDING *b = (const VARSTORE_BINDING *)gFormParser.Bindings.Data;
  for (UINT32 i = 0; i < count; i++)
    if (b[i].VarstoreId == VarstoreId && b[i].HiiHandle == HiiHandle) return &b[i];
  return nullptr;
}

}  // namespace

VOID FreeVarstoreBindings(VOID) { FreeRecordBuffer(&gFormParser.Bindings); }

// Decodes one varstore op into a fresh record, then either reuses a known variable or appends the
// record, and finally binds the op's id to the resulting index. Reuse keeps one record for a
// variable that several package lists declare.
EFI_STATUS AddVarstore(const UINT8 *Op, UINT64 HiiHandle) {
  VARIABLE_INFO fresh = {};
  UINT32 minimum;
  UINT16 size = 0;
  switch (Op[0]) {
    case EFI_IFR_VARSTORE_OP:
      minimum = offsetof(EFI_IFR_VARSTORE, Name);
      // Each case stores its minimum before testing it and leaves the switch when the op is too
      // short; the shared test below then reports and rejects it. Fields are read only after the
      // test.
      if (IfrOpLength(Op) < minimum) break;
      IfrGuid(Op, offsetof(EFI_IFR_VARSTORE, Guid), &fresh.Guid);
      fresh.VarstoreId = IfrU16(Op, offsetof(EFI_IFR_VARSTORE, VarStoreId));
      size = IfrU16(Op, offsetof(EFI_IFR_VARSTORE, Size));
      // The name takes whatever follows the fixed part. That part is 22 bytes here, so an op of 28
      // bytes leaves six: "Setup" and its zero.
      WidenName(Op + minimum, IfrNextOp(Op), fresh.Name);
      break;
    case EFI_IFR_VARSTORE_NAME_VALUE_OP:
      minimum = sizeof(EFI_IFR_VARSTORE_NAME_VALUE);
      if (IfrOpLength(Op) < minimum) break;
      fresh.VarstoreId = IfrU16(Op, offsetof(EFI_IFR_VARSTORE_NAME_VALUE, VarStoreId));
      IfrGuid(Op, offsetof(EFI_IFR_VARSTORE_NAME_VALUE, Guid), &fresh.Guid);
      // This op carries neither a name nor a size. Both stay empty until a question supplies them.
      fresh.Flags = VARIABLE_FLAG_NAME_VALUE;
      break;
    case EFI_IFR_VARSTORE_EFI_OP:
      minimum = offsetof(EFI_IFR_VARSTORE_EFI, Name);
      if (IfrOpLength(Op) < minimum) break;
      fresh.VarstoreId = IfrU16(Op, offsetof(EFI_IFR_VARSTORE_EFI, VarStoreId));
      IfrGuid(Op, offsetof(EFI_IFR_VARSTORE_EFI, Guid), &fresh.Guid);
      fresh.Attributes = IfrU32(Op, offsetof(EFI_IFR_VARSTORE_EFI, Attributes));
      size = IfrU16(Op, offsetof(EFI_IFR_VARSTORE_EFI, Size));
      WidenName(Op + minimum, IfrNextOp(Op), fresh.Name);
      fresh.Flags = VARIABLE_FLAG_EFI_VARSTORE;
      break;
    default:
      return EFI_INVALID_PARAMETER;
  }
  if (IfrOpLength(Op) < minimum) {
    DEBUG_PRINT(1, "AddVarstore: varstore op 0x%x of %u bytes is shorter than its layout: skipped\n", Op[0],
                IfrOpLength(Op));
    return EFI_INVALID_PARAMETER;
  }
  fresh.HiiHandle = HiiHandle;
  fresh.Size = size;

  BOOLEAN nameValue = Op[0] == EFI_IFR_VARSTORE_NAME_VALUE_OP;
  UINT32 count = ParserVariableCount();
  UINT32 taken = MAX_UINT32;
  for (UINT32 i = 0; i < count && taken == MAX_UINT32; i++) {
    VARIABLE_INFO *v = ParserVariable(i);
    if (!EfiGuidEqual(&v->Guid, &fresh.Guid)) continue;
    // With no name in the op, the GUID alone selects the record.
    if (nameValue) {
      taken = i;
      break;
    }
    if (!SameName(v->Name, fresh.Name)) continue;
    // A matching GUID and name are enough for this package list's own record, for index 0 and for
    // a directly accessed variable. A record with handle 0 must also agree in size. A routed
    // record of another package list is passed over, so each driver's varstore keeps its own
    // record.
    if (v->HiiHandle == HiiHandle || i == 0) taken = i;
    else if (UsesDirectVariableAccess(i, v) || (v->HiiHandle == 0 && v->Size == size)) taken = i;
  }
  EFI_STATUS status = EFI_SUCCESS;
  if (taken != MAX_UINT32) {
    VARIABLE_INFO *v = ParserVariable(taken);
    // The reused record moves to this package list and takes this op's id, which is what
    // FindVariableByVarStoreId compares later.
    v->HiiHandle = HiiHandle;
    v->Flags = fresh.Flags;
    v->VarstoreId = fresh.VarstoreId;
    if (nameValue) SetRecordName(v, nullptr);
    else v->Size = size;
  } else {
    // The count from before the append is the new record's index.
    taken = count;
    status = AppendVariableRecord(&fresh);
    if (EFI_ERROR(status)) return status;
  }
  return AddBinding(fresh.VarstoreId, taken, HiiHandle);
}

// Returns the variable index for a question, or 0 when its varstore was not bound or a new record
// could not be added. For name/value varstores it may also name, size or append records, so it
// changes the table as well as searching it.
UINT32 BindQuestionVarstore(UINT32 VarstoreId, UINT64 HiiHandle, const UINT8 *Op) {
  const VARSTORE_BINDING *binding = FindBinding(VarstoreId, HiiHandle);
  if (!binding) return 0;
  UINT32 index = binding->VariableIndex;
  VARIABLE_INFO *v = ParserVariable(index);
  if (!v || !(v->Flags & VARIABLE_FLAG_NAME_VALUE)) return index;

  // A name/value varstore keeps each name as a separate variable.
  UINT16 nameId = IfrU16(Op, IFR_QUESTION_VARSTORE_INFO_OFFSET);
  CHAR16 name[VARIABLE_NAME_CHARS];
  memset(name, 0, sizeof(name));
  // In a name/value question the varstore info field holds the string id of the name, not a byte
  // offset.
  CHAR16 *text = GetHiiStringWithFallback((EFI_HII_HANDLE)(UINTN)HiiHandle, nameId, nullptr);
  if (text) CopyWideStringN(name, VARIABLE_NAME_CHARS, text);
  FreePoolBuffer(text);
  UINT16 width = GetQuestionWidth(Op);
  // The first question to arrive claims the empty record that AddVarstore left and gives it a name
  // and a width.
  if (v->Name[0] == 0) {
    SetRecordName(v, name);
    v->Size = width;
    return index;
  }
  // A second question of the same name shares its record.
  UINT32 count = ParserVariableCount();
  // This search includes v itself. Handle, varstore id and GUID must agree as well as the name, so
  // equal names in different varstores stay apart.
  for (UINT32 i = 0; i < count; i++) {
    VARIABLE_INFO *other = ParserVariable(i);
    if ((other->Flags & VARIABLE_FLAG_NAME_VALUE) && other->HiiHandle == HiiHandle &&
        other->VarstoreId == v->VarstoreId && EfiGuidEqual(&other->Guid, &v->Guid) && SameName(other->Name, name))
      return i;
  }
  // The copy inherits GUID, handle, flags and varstore id, so later searches find it as part of
  // the same varstore; v keeps its own name and size. With 12 records and a new name, the copy
  // lands at index 12, the count taken before the append.
  VARIABLE_INFO copy;
  memcpy(&copy, v, sizeof(copy));
  SetRecordName(&copy, name);
  copy.Size = width;
  if (EFI_ERROR(AppendVariableRecord(&copy))) return 0;
  return count;
}

BOOLEAN FindSetupVariable(const EFI_GUID *Guid, UINT32 *Index) {
  UINT32 count = ParserVariableCount();
  for (UINT32 i = 0; i < count; i++) {
    VARIABLE_INFO *v = ParserVariable(i);
    if (!EfiGuidEqual(&v->Guid, Guid)) continue;
    // Only these two spellings match, and the whole name must be equal: "SetupData" is not taken.
    // Index may be null when the caller only needs to know whether one exists.
    if (SameName(v->Name, u"Setup") || SameName(v->Name, u"setup")) {
      if (Index) *Index = i;
      return TRUE;
    }
  }
  return FALSE;
}

EFI_STATUS FindVariableByVarStoreId(UINT16 VarstoreId, const CONTROL_INFO *Control, UINT32 *Index) {
  if (!Control || !Index) return EFI_INVALID_PARAMETER;
  UINT32 count = GetVariableCount();
  for (UINT32 i = 0; i < count; i++) {
    // Compares the records themselves, not the parser's bindings. The names of a name/value
    // varstore share one handle and id, so the lowest index among them is returned.
    VARIABLE_INFO *v = GetVariableInfo(i);
    if (v->HiiHandle == Control->HiiHandle && v->VarstoreId == VarstoreId) {
      *Index = i;
      return EFI_SUCCESS;
    }
  }
  return EFI_NOT_FOUND;
}
