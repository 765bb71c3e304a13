// The form model's tables and the IFR accessors.
#include "forms/form_model.h"

#include <string.h>

// Gives the rest of the engine numbered access to the form model and decodes fields straight out
// of IFR op bytes. Page, variable and control lookups add a stored offset to a base held in the
// shared gFormModel, so they return pointers into the model's own memory, not copies. The zeroed
// start state makes the table lookups answer null, 0 or an error status until the tables are set.
// The IFR accessors switch on the opcode at byte 0 and read fixed offsets without checking the
// op's length byte, so callers must pass a complete op. An accessor's 0 can mean either a stored
// zero or an op that lacks the field.
FORM_MODEL gFormModel = {};

namespace {

// IFR opcodes the accessors know.
enum : UINT8 {
  OP_FORM = 0x01,
  OP_SUBTITLE = 0x02,
  OP_TEXT = 0x03,
  OP_ONE_OF = 0x05,
  OP_CHECKBOX = 0x06,
  OP_NUMERIC = 0x07,
  OP_PASSWORD = 0x08,
  OP_ACTION = 0x0C,
  OP_RESET_BUTTON = 0x0D,
  OP_FORM_SET = 0x0E,
  OP_REF = 0x0F,
  OP_DATE = 0x1A,
  OP_TIME = 0x1B,
  OP_STRING = 0x1C,
  OP_ORDERED_LIST = 0x23,
};

// IFR ops are byte-packed, so a field may sit at an odd address; memcpy avoids an unaligned or
// aliasing read.
UINT16 U16(const UINT8 *p) {
  UINT16 v;
  memcpy(&v, p, 2);
  return v;
}
UINT32 U32(const UINT8 *p) {
  UINT32 v;
  memcpy(&v, p, 4);
  return v;
}
UINT64 U64(const UINT8 *p) {
  UINT64 v;
  memcpy(&v, p, 8);
  return v;
}

// Ops with a statement header whose help string is at +4.
bool HasHelp(UINT8 op) {
  switch (op) {
    case OP_TEXT: case OP_ONE_OF: case OP_CHECKBOX: case OP_NUMERIC: case OP_PASSWORD:
    case OP_ACTION: case OP_RESET_BUTTON: case OP_REF: case OP_DATE: case OP_TIME:
    case OP_STRING: case OP_ORDERED_LIST:
      return true;
    default:
      return false;
  }
}

// Ops with a question header (prompt at +2, question id at +6, varstore at +8 and +10).
bool IsQuestionOp(UINT8 op) { return HasHelp(op) && op != OP_TEXT; }

// Numeric and one-of ops keep their size in bits 0-1 of the flags at +13.
UINT8 SizeBits(const UINT8 *op) { return op[13] & 0x3; }

}  // namespace

UINT32 IndexTableCount(const INDEX_TABLE *Table) { return Table ? Table->Count : 0; }

UINT32 GetPageCount(VOID) { return IndexTableCount(gFormModel.PageTable); }
UINT32 GetVariableCount(VOID) { return IndexTableCount(gFormModel.VariableTable); }

PAGE_INFO *GetPageInfo(UINT32 PageIndex) {
  PAGE_TABLE *t = gFormModel.PageTable;
  if (!t || !gFormModel.ModelBase || PageIndex >= t->Count) return nullptr;
  // Page offsets count from ModelBase, not from the table as variable offsets do, so both pointers
  // must be set and belong together.
  return (PAGE_INFO *)(gFormModel.ModelBase + t->Offsets[PageIndex]);
}

VARIABLE_INFO *GetVariableInfo(UINT32 VariableIndex) {
  VARIABLE_TABLE *t = gFormModel.VariableTable;
  if (!t || VariableIndex >= t->Count) return nullptr;
  return (VARIABLE_INFO *)((UINT8 *)t + t->Offsets[VariableIndex]);
}

UINT16 GetHelpStringId(const UINT8 *Op) { return Op && HasHelp(Op[0]) ? U16(Op + 4) : 0; }

UINT16 GetPromptStringId(const UINT8 *Op) { return Op && IsQuestionOp(Op[0]) ? U16(Op + 2) : 0; }

UINT16 GetTitleStringId(const UINT8 *Op) {
  if (!Op) return 0;
  switch (Op[0]) {
    case OP_FORM: return U16(Op + 4);
    case OP_SUBTITLE: return U16(Op + 2);
    case OP_FORM_SET: return U16(Op + 18);
    default: return 0;
  }
}

UINT64 GetQuestionMinimum(const UINT8 *Op) {
  if (!Op) return 0;
  switch (Op[0]) {
    case OP_NUMERIC:
      // Minimum, maximum and step follow the flags byte, each as wide as the value: with 4-byte
      // values they sit at +14, +18 and +22. Results are zero-extended, so a one-byte 0xFF comes
      // back as 255 even if the question is signed.
      switch (SizeBits(Op)) {
        case 0: return Op[14];
        case 1: return U16(Op + 14);
        case 2: return U32(Op + 14);
        default: return U64(Op + 14);
      }
    case OP_PASSWORD: return U16(Op + 13);
    case OP_STRING: return Op[13];
    default: return 0;
  }
}

UINT64 GetQuestionMaximum(const UINT8 *Op) {
  if (!Op) return 0;
  switch (Op[0]) {
    case OP_NUMERIC:
      switch (SizeBits(Op)) {
        case 0: return Op[15];
        case 1: return U16(Op + 16);
        case 2: return U32(Op + 18);
        default: return U64(Op + 22);
      }
    case OP_PASSWORD: return U16(Op + 15);
    case OP_STRING: return Op[14];
    default: return 0;
  }
}

UINT64 GetNumericStep(const UINT8 *Op) {
  if (!Op || Op[0] != OP_NUMERIC) return 0;
  switch (SizeBits(Op)) {
    case 0: return Op[16];
    case 1: return U16(Op + 18);
    case 2: return U32(Op + 22);
    default: return U64(Op + 30);
  }
}

UINT16 GetQuestionWidth(const UINT8 *Op) {
  if (!Op) return 0;
  switch (Op[0]) {
    case OP_ONE_OF:
    // Size bits 0 to 3 give 1, 2, 4 or 8 bytes.
    case OP_NUMERIC: return (UINT16)(1u << SizeBits(Op));
    case OP_CHECKBOX: return 1;
    // The maximum counts CHAR16 characters, so a limit of 20 gives 40 bytes.
    case OP_PASSWORD: return (UINT16)(2u * U16(Op + 15));
    case OP_DATE: return 4;
    case OP_TIME: return 3;
    case OP_STRING: return (UINT16)(2u * Op[14]);
    default: return 0;
  }
}

UINT16 GetQuestionVarOffset(const UINT8 *Op) {
  // The answer depends on CurrentPageIndex as well as Op, so that must name a page of the
  // question's own package list. If there is no such page, the op's raw field is returned.
  if (!Op || !IsQuestionOp(Op[0])) return 0;
  // A name/value varstore keeps each name as a separate variable, so the offset is 0.
  PAGE_INFO *page = GetPageInfo(gFormModel.CurrentPageIndex);
  if (page) {
    UINT32 varstore = U16(Op + 8);
    UINT32 count = GetVariableCount();
    for (UINT32 i = 0; i < count; i++) {
      VARIABLE_INFO *v = GetVariableInfo(i);
      // Varstore ids can repeat between package lists, so the handle must match too. For such a
      // varstore the word at +10 is a name string id and must not be used as an offset.
      if ((v->Flags & VARIABLE_FLAG_NAME_VALUE) && v->HiiHandle == page->HiiHandle && v->VarstoreId == varstore)
        return 0;
    }
  }
  return U16(Op + 10);
}

EFI_STATUS GetPageControlCount(UINT32 PageIndex, UINT32 *Count) {
  if (!Count) return EFI_INVALID_PARAMETER;
  if (!gFormModel.PageTable) return EFI_NOT_READY;
  PAGE_INFO *page = GetPageInfo(PageIndex);
  if (!page) return EFI_INVALID_PARAMETER;
  *Count = page->ControlCount;
  return EFI_SUCCESS;
}

EFI_STATUS GetPageControl(UINT32 PageIndex, UINT32 Position, CONTROL_INFO **Control) {
  if (!Control) return EFI_INVALID_PARAMETER;
  if (!gFormModel.PageTable || !gFormModel.ControlArea) return EFI_NOT_READY;
  PAGE_INFO *page = GetPageInfo(PageIndex);
  if (!page) return EFI_INVALID_PARAMETER;
  // A page without a package list handle reports EFI_NOT_FOUND before Position is even checked.
  if (page->HiiHandle == 0) return EFI_NOT_FOUND;
  if (Position >= page->ControlCount) return EFI_INVALID_PARAMETER;
  *Control = (CONTROL_INFO *)(gFormModel.ControlArea + page->ControlOffsets[Position]);
  return EFI_SUCCESS;
}

EFI_STATUS FindPageControlByQuestionId(UINT32 PageIndex, UINT16 QuestionId, UINT32 *Position) {
  if (!Position) return EFI_INVALID_PARAMETER;
  PAGE_INFO *page = GetPageInfo(PageIndex);
  if (!page || !gFormModel.ControlArea) return EFI_NOT_FOUND;
  for (UINT32 i = 0; i < page->ControlCount; i++) {
    CONTROL_INFO *c = (CONTROL_INFO *)(gFormModel.ControlArea + page->ControlOffsets[i]);
    const UINT8 *op = c->QuestionOp;
    if (!op) continue;
    // Only ops with a question id at +6 are compared; in others, such as a reset button, those
    // bytes mean something else and could match by accident. The first match on the page wins, and
    // Position stays untouched when there is none.
    switch (op[0]) {
      case OP_ONE_OF: case OP_CHECKBOX: case OP_NUMERIC: case OP_PASSWORD: case OP_ACTION:
      case OP_REF: case OP_DATE: case OP_TIME: case OP_STRING: case OP_ORDERED_LIST:
        if (U16(op + 6) == QuestionId) {
          *Position = i;
          return EFI_SUCCESS;
        }
        break;
      default:
        break;
    }
  }
  return EFI_NOT_FOUND;
}
