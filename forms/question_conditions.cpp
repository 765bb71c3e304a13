// Condition readings without evaluation, private IFR copies of controls and string helpers
// of controls.
//
// Every op read here lies in a forms package copy of the model (bounded by its end) or in
// one of the IFR copies this unit makes (bounded by the copy's end); a control whose
// pointers lie in neither is not read at all. Walks over a condition stop at the control's
// question op, which the condition stands before.
#include "forms/question_conditions.h"

#include <string.h>

#include "common/pool.h"
#include "engine/hii_strings.h"
#include "engine/language_table.h"
#include "forms/form_set_parser.h"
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

namespace {

// --- Private IFR copies -------------------------------------------------------------------

// A copy's header; its IFR bytes follow it.
struct IFR_COPY {
  IFR_COPY *Next;
  UINTN Size;  // bytes of IFR after the header
};
static_assert(sizeof(IFR_COPY) % 8 == 0);

IFR_COPY *gIfrCopies;

UINT8 *CopyBytes(IFR_COPY *Copy) { return (UINT8 *)(Copy + 1); }

// The end of what holds Op: one of our copies, or a forms package of the model.
const UINT8 *IfrHolderEnd(const UINT8 *Op) {
  const UINT8 *end = FindControlIfrCopyEnd(Op);
  return end ? end : FindFormsPackageEnd(Op);
}

// The question op of a control when it is a whole op inside a known holder (*End).
const UINT8 *ReadableQuestionOp(const CONTROL_INFO *Control, const UINT8 **End) {
  if (!Control || !Control->QuestionOp) return nullptr;
  const UINT8 *end = IfrHolderEnd(Control->QuestionOp);
  if (!end || !IfrOpFits(Control->QuestionOp, end)) return nullptr;
  *End = end;
  return Control->QuestionOp;
}

// The control's condition op and question op when the condition stands before the
// question in the same holder and its op fits there.
BOOLEAN ConditionAhead(const CONTROL_INFO *Control, const UINT8 **Condition, const UINT8 **QuestionOp) {
  const UINT8 *end = nullptr;
  const UINT8 *question = ReadableQuestionOp(Control, &end);
  const UINT8 *condition = Control ? Control->Condition : nullptr;
  if (!question || !condition || condition >= question) return FALSE;
  if (IfrHolderEnd(condition) != end || !IfrOpFits(condition, question)) return FALSE;
  *Condition = condition;
  *QuestionOp = question;
  return TRUE;
}

BOOLEAN IsEqualityOp(UINT8 OpCode) {
  return OpCode == EFI_IFR_EQ_ID_VAL_OP || OpCode == EFI_IFR_EQ_ID_VAL_LIST_OP;
}

BOOLEAN IsTestingCondition(UINT8 OpCode) {
  return OpCode == EFI_IFR_SUPPRESS_IF_OP || OpCode == EFI_IFR_GRAY_OUT_IF_OP;
}

// Ops that make up an expression (as opposed to the statements and conditions a condition
// governs).
BOOLEAN IsExpressionOp(UINT8 OpCode) {
  if (OpCode >= EFI_IFR_EQ_ID_VAL_OP && OpCode <= EFI_IFR_NOT_OP) return TRUE;
  if (OpCode >= EFI_IFR_EQUAL_OP && OpCode <= EFI_IFR_THIS_OP) return TRUE;
  switch (OpCode) {
    case EFI_IFR_TO_LOWER_OP:
    case EFI_IFR_TO_UPPER_OP:
    case EFI_IFR_MAP_OP:
    case EFI_IFR_MATCH_OP:
    case EFI_IFR_GET_OP:
    case EFI_IFR_SET_OP:
    case EFI_IFR_SPAN_OP:
    case EFI_IFR_CATENATE_OP:
    case EFI_IFR_SECURITY_OP:
    case EFI_IFR_MATCH2_OP:
      return TRUE;
    default:
      return FALSE;
  }
}

// The first EQ_ID_VAL or EQ_ID_VAL_LIST inside the scope of Condition, before QuestionOp.
const UINT8 *FirstEqualityOp(const UINT8 *Condition, const UINT8 *QuestionOp) {
  if (!IfrOpHasScope(Condition)) return nullptr;
  UINTN depth = 1;
  for (const UINT8 *p = IfrNextOp(Condition); p < QuestionOp; p = IfrNextOp(p)) {
    if (!IfrOpFits(p, QuestionOp)) return nullptr;
    if (IsEqualityOp(p[0])) return p;
    if (p[0] == EFI_IFR_END_OP) {
      if (--depth == 0) return nullptr;
    } else if (IfrOpHasScope(p)) {
      depth++;
    }
  }
  return nullptr;
}

// The op just after the expression of Condition (null when the expression runs up to the
// question op or an op does not fit).
const UINT8 *AfterExpression(const UINT8 *Condition, const UINT8 *QuestionOp) {
  UINTN depth = 0;
  for (const UINT8 *p = IfrNextOp(Condition); p < QuestionOp; p = IfrNextOp(p)) {
    if (!IfrOpFits(p, QuestionOp)) return nullptr;
    if (p[0] == EFI_IFR_END_OP) {
      if (depth == 0) return p;
      depth--;
      continue;
    }
    if (depth == 0 && !IsExpressionOp(p[0])) return p;
    if (IfrOpHasScope(p)) depth++;
  }
  return nullptr;
}

// True when Size bytes at At lie inside the engine data section (when its size is known).
BOOLEAN InsideEngineData(const VOID *At, UINT64 Size) {
  const UINT8 *base = gFormModel.TemplateBase;
  if (!base || gFormModel.TemplateSize == 0) return TRUE;
  const UINT8 *p = (const UINT8 *)At;
  if (p < base) return FALSE;
  UINT64 offset = (UINT64)(p - base);
  return offset <= gFormModel.TemplateSize && Size <= gFormModel.TemplateSize - offset;
}

// The first record of the GUID-keyed table whose GUID is that of the variable.
const UINT8 *FindGuidKeyedRecord(UINT32 VariableIndex) {
  if (VariableIndex == 0) return nullptr;  // 0 names no variable
  const VARIABLE_INFO *variable = GetVariableInfo(VariableIndex);
  const INDEX_TABLE *table = gFormModel.GuidKeyedTable;
  if (!variable || !table || !InsideEngineData(table, sizeof(UINT32))) return nullptr;
  UINT32 count = table->Count;
  if (!InsideEngineData(table, sizeof(UINT32) + (UINT64)count * sizeof(UINT32))) return nullptr;
  for (UINT32 i = 0; i < count; i++) {
    const UINT8 *record = (const UINT8 *)table + table->Offsets[i];
    if (!InsideEngineData(record, sizeof(EFI_GUID))) continue;
    if (memcmp(record, &variable->Guid, sizeof(EFI_GUID)) == 0) return record;
  }
  return nullptr;
}

// The variable of the first control with that question id on the page (its record must
// be a question's: a rule's id is of another kind). FALSE when none has it.
BOOLEAN FindVariableOnPage(const PAGE_INFO *Page, UINT16 QuestionId, UINT32 *VariableIndex) {
  if (!gFormModel.ControlArea) return FALSE;
  for (UINT32 i = 0; i < Page->ControlCount; i++) {
    const CONTROL_INFO *c = (const CONTROL_INFO *)(gFormModel.ControlArea + Page->ControlOffsets[i]);
    if (!c->QuestionOp || c->Kind == CONTROL_KIND_RULE || c->QuestionId != QuestionId) continue;
    *VariableIndex = c->VariableIndex;
    return TRUE;
  }
  return FALSE;
}

}  // namespace

// --- Condition readings ---------------------------------------------------------------------

UINT32 GetConditionQuestionVarIndex(const CONTROL_INFO *Control) {
  const UINT8 *condition = nullptr;
  const UINT8 *question = nullptr;
  if (!ConditionAhead(Control, &condition, &question) || !IsTestingCondition(condition[0])) return 0;
  const UINT8 *test = IfrNextOp(condition);
  if (!IfrOpFits(test, question)) return 0;
  if (test[0] == EFI_IFR_NOT_OP) {
    test = IfrNextOp(test);
    if (!IfrOpFits(test, question)) return 0;
  }
  if (!IsEqualityOp(test[0]) || !IfrHasField(test, offsetof(EFI_IFR_EQ_ID_VAL, QuestionId), 2)) return 0;
  UINT16 tested = IfrU16(test, offsetof(EFI_IFR_EQ_ID_VAL, QuestionId));
  if (tested == 0) return 0;  // not a question id

  const PAGE_INFO *own = GetPageInfo(Control->PageIndex);
  if (!own || own->HiiHandle == 0) return 0;
  UINT32 variable = 0;
  if (FindVariableOnPage(own, tested, &variable)) return variable;
  // The tested question may sit on another form of the same package list.
  if (Control->HiiHandle == 0) return 0;
  UINT32 pages = GetPageCount();
  for (UINT32 p = 0; p < pages; p++) {
    if (p == Control->PageIndex) continue;
    const PAGE_INFO *page = GetPageInfo(p);
    if (!page || page->HiiHandle != Control->HiiHandle) continue;
    if (FindVariableOnPage(page, tested, &variable)) return variable;
  }
  return 0;
}

const UINT8 *FindConditionEqualityOp(const CONTROL_INFO *Control, UINT32 *VariableIndex, const UINT8 **Record) {
  if (Record) *Record = nullptr;
  if (!Control || !VariableIndex) return nullptr;
  // A nested condition is examined through a copy of the control's head that has it as
  // the condition; the control itself is left as it is.
  CONTROL_INFO probe;
  const CONTROL_INFO *current = Control;
  for (;;) {
    const UINT8 *condition = nullptr;
    const UINT8 *question = nullptr;
    if (!ConditionAhead(current, &condition, &question)) return nullptr;
    const UINT8 *candidate = condition;
    if (IsTestingCondition(condition[0])) {
      candidate = FirstEqualityOp(condition, question);
      if (!candidate) return nullptr;
    }
    const UINT8 *record = FindGuidKeyedRecord(*VariableIndex);
    if (record) {
      if (Record) *Record = record;
      return candidate;
    }
    const UINT8 *nested = AfterExpression(condition, question);
    if (!nested || !IfrIsConditionOp(nested[0])) return nullptr;
    memcpy(&probe, current, sizeof(probe));
    probe.Condition = (UINT8 *)nested;
    current = &probe;
    *VariableIndex = GetConditionQuestionVarIndex(current);
  }
}

UINT16 GetConditionCompareValue(const CONTROL_INFO *Control, const UINT8 **Record) {
  const UINT8 *record = nullptr;
  if (Record) *Record = nullptr;
  UINT32 variable = GetConditionQuestionVarIndex(Control);
  const UINT8 *op = FindConditionEqualityOp(Control, &variable, &record);
  if (!op) return CONDITION_COMPARE_NONE;
  UINT16 value = CONDITION_COMPARE_NONE;
  if (op[0] == EFI_IFR_EQ_ID_VAL_OP && IfrHasField(op, offsetof(EFI_IFR_EQ_ID_VAL, Value), 2))
    value = IfrU16(op, offsetof(EFI_IFR_EQ_ID_VAL, Value));
  else if (op[0] == EFI_IFR_EQ_ID_VAL_LIST_OP && IfrEqIdValListCount(op) > 0)
    value = IfrU16(op, offsetof(EFI_IFR_EQ_ID_VAL_LIST, ValueList));
  if (value != CONDITION_COMPARE_NONE && Record) *Record = record;
  return value;
}

// --- Private IFR copies ---------------------------------------------------------------------

UINT8 *ExtendControlIfrBuffer(UINT32 OptionCount, CONTROL_INFO *Control) {
  const UINT8 *end = nullptr;
  const UINT8 *question = ReadableQuestionOp(Control, &end);
  if (!question) return nullptr;
  const UINT8 *from = question;
  if (Control->Condition) {
    const UINT8 *condition = nullptr;
    if (!ConditionAhead(Control, &condition, &question)) return nullptr;
    from = condition;
  }
  UINTN lead = (UINTN)(question - from);
  UINTN length = IfrOpLength(question);
  // Room after the condition bytes: the question op and an END, at least 40 bytes, then
  // one option op per option.
  UINTN tail = length + 2 > 40 ? length + 2 : 40;
  UINT64 size = (UINT64)OptionCount * sizeof(EFI_IFR_ONE_OF_OPTION) + lead + tail;
  if (size > MAX_UINTN - sizeof(IFR_COPY)) return nullptr;
  IFR_COPY *copy = (IFR_COPY *)AllocateZeroedPoolBuffer(sizeof(IFR_COPY) + (UINTN)size);
  if (!copy) return nullptr;
  copy->Size = (UINTN)size;
  UINT8 *bytes = CopyBytes(copy);
  memcpy(bytes, from, lead + length);
  // A copy that an earlier extension made stays allocated: copies of the control taken
  // meanwhile may still point into it. All copies go with the model.
  copy->Next = gIfrCopies;
  gIfrCopies = copy;
  if (Control->Condition) Control->Condition = bytes;
  Control->QuestionOp = bytes + lead;
  return Control->QuestionOp;
}

const UINT8 *FindControlIfrCopyEnd(const UINT8 *Op) {
  if (!Op) return nullptr;
  for (IFR_COPY *c = gIfrCopies; c; c = c->Next) {
    const UINT8 *bytes = CopyBytes(c);
    if (Op >= bytes && Op < bytes + c->Size) return bytes + c->Size;
  }
  return nullptr;
}

VOID FreeControlIfrCopies(VOID) {
  while (gIfrCopies) {
    IFR_COPY *next = gIfrCopies->Next;
    FreePoolBuffer(gIfrCopies);
    gIfrCopies = next;
  }
}

VOID ForgetControlIfrCopies(VOID) { gIfrCopies = nullptr; }

// --- Strings --------------------------------------------------------------------------------

UINTN GetStringIdDisplayWidth(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId) {
  if (StringId == 0xFFFF) return 0;
  CHAR16 *text = GetHiiStringWithFallback(HiiHandle, StringId, nullptr);
  if (!text) return 0;
  UINTN cells = GetStringDisplayWidth(text) / WIDTH_UNITS_PER_CELL;
  FreePoolBuffer(text);
  return cells;
}

UINTN GetStringIdMaxLineWidth(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId) {
  if (StringId == 0xFFFF) return 0;
  CHAR16 *text = GetHiiStringWithFallback(HiiHandle, StringId, nullptr);
  if (!text) return 0;
  // Each line is cut off in place at its CR LF and measured on its own.
  UINTN widest = 0;
  CHAR16 *line = text;
  for (;;) {
    CHAR16 *p = line;
    while (*p && !(p[0] == u'\r' && p[1] == u'\n')) p++;
    BOOLEAN more = *p != 0;
    *p = 0;
    UINTN cells = GetStringDisplayWidth(line) / WIDTH_UNITS_PER_CELL;
    if (cells > widest) widest = cells;
    if (!more) break;
    line = p + 2;
  }
  FreePoolBuffer(text);
  return widest;
}

EFI_STRING_ID SetHiiStringAllLanguages(EFI_HII_HANDLE HiiHandle, EFI_STRING_ID StringId, const CHAR16 *Text) {
  EFI_STRING_ID id = StringId;
  for (UINT64 i = 0; gLanguageTable && i < gLanguageCount; i++) {
    const CHAR16 *language = gLanguageTable[i].WideCode;
    if (!language) continue;
    EFI_STRING_ID written = SetHiiString(HiiHandle, id, language, Text);
    if (written != 0xFFFF) id = written;
  }
  return id;
}
