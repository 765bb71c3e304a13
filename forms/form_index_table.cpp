// Maps each form id of the form set under parse to its page and to the page "back"
// leads to. The map is filled before any form is walked, which lets a REF op refer to a
// form defined further down.
#include <string.h>

#include "common/debug.h"
#include "common/pool.h"
#include "forms/form_parser_state.h"
#include "forms/form_set_parser.h"
#include "forms/ifr_walk.h"

namespace {

// Room for the collected form ids: 100 entries first, 50 more each time.
#define FORM_ID_LIST_FIRST 100
#define FORM_ID_LIST_GROWTH 50

// The form id a REF names, or 0 when the op is too short to hold one (a REF of 13 bytes
// takes its target from its value).
UINT16 RefFormId(const UINT8 *Op) {
  return IfrHasField(Op, offsetof(EFI_IFR_REF, FormId), 2) ? IfrU16(Op, offsetof(EFI_IFR_REF, FormId)) : 0;
}

BOOLEAN IsFormOp(UINT8 OpCode) { return OpCode == EFI_IFR_FORM_OP || OpCode == EFI_IFR_FORM_MAP_OP; }

FORM_INDEX_ENTRY *FindEntry(UINT16 FormId) {
  FORM_INDEX_TABLE *t = &gFormParser.FormIndex;
  for (UINT16 i = 0; i < t->Count; i++)
    if (t->Entries[i].FormId == FormId) return &t->Entries[i];
  return nullptr;
}

FORM_INDEX_ENTRY *FindEntryByPage(UINT16 PageIndex) {
  FORM_INDEX_TABLE *t = &gFormParser.FormIndex;
  for (UINT16 i = 0; i < t->Count; i++)
    if (t->Entries[i].PageIndex == PageIndex && PageIndex != 0) return &t->Entries[i];
  return nullptr;
}

FORM_INDEX_ENTRY *AddEntry(UINT16 FormId, UINT16 Parent, UINT16 Page) {
  FORM_INDEX_TABLE *t = &gFormParser.FormIndex;
  if (t->Count >= t->Capacity) return nullptr;
  FORM_INDEX_ENTRY *e = &t->Entries[t->Count++];
  e->FormId = FormId;
  e->ParentPageIndex = Parent;
  e->PageIndex = Page;
  return e;
}

// Walks the form set's ops (FormSetOp to its END, or End), calling Visit for each form and
// REF op with the op. False when the stream breaks.
template <typename F>
BOOLEAN WalkFormSet(const UINT8 *FormSetOp, const UINT8 *End, F Visit) {
  const UINT8 *p = FormSetOp;
  UINTN depth = 0;
  while (p < End) {
    if (!IfrOpFits(p, End)) return FALSE;
    UINT8 op = p[0];
    if (op == EFI_IFR_END_OP) {
      if (depth <= 1) return TRUE;
      depth--;
    } else {
      if (IsFormOp(op) || op == EFI_IFR_REF_OP) Visit(p);
      if (IfrOpHasScope(p)) depth++;
      if (depth == 0) return TRUE;  // a form set without scope holds nothing
    }
    p = IfrNextOp(p);
  }
  return TRUE;
}

// Counts the distinct form ids (forms and REF targets) of the form set.
UINT32 CountFormIds(const UINT8 *FormSetOp, const UINT8 *End, EFI_STATUS *Status) {
  UINT32 capacity = FORM_ID_LIST_FIRST;
  UINT32 count = 0;
  UINT16 *ids = (UINT16 *)AllocateZeroedPoolBuffer(capacity * sizeof(UINT16));
  if (!ids) {
    *Status = EFI_OUT_OF_RESOURCES;
    return 0;
  }
  *Status = EFI_SUCCESS;
  WalkFormSet(FormSetOp, End, [&](const UINT8 *op) {
    if (EFI_ERROR(*Status)) return;
    UINT16 id = op[0] == EFI_IFR_REF_OP ? RefFormId(op) : IfrU16(op, offsetof(EFI_IFR_FORM, FormId));
    if (op[0] == EFI_IFR_REF_OP && id == 0) return;
    for (UINT32 i = 0; i < count; i++)
      if (ids[i] == id) return;
    if (count == capacity) {
      UINT16 *grown = (UINT16 *)AllocateZeroedPoolBuffer((capacity + FORM_ID_LIST_GROWTH) * sizeof(UINT16));
      if (!grown) {
        *Status = EFI_OUT_OF_RESOURCES;
        return;
      }
      memcpy(grown, ids, capacity * sizeof(UINT16));
      FreePoolBuffer(ids);
      ids = grown;
      capacity += FORM_ID_LIST_GROWTH;
    }
    ids[count++] = id;
  });
  FreePoolBuffer(ids);
  return count;
}

// Breaks parent loops: an entry whose chain of parents comes back to itself is hung under
// the first form's page.
VOID CutParentCycles(UINT16 FirstFormPage) {
  FORM_INDEX_TABLE *t = &gFormParser.FormIndex;
  for (UINT16 i = 0; i < t->Count; i++) {
    FORM_INDEX_ENTRY *e = &t->Entries[i];
    if (e->ParentPageIndex == 0) continue;
    // A chain longer than the table has come back to a page it passed.
    UINT16 page = e->PageIndex;
    UINT16 parent = e->ParentPageIndex;
    UINT32 steps = 0;
    BOOLEAN loops = FALSE;
    while (parent != 0) {
      if (parent == page || ++steps > t->Count) {
        loops = TRUE;
        break;
      }
      FORM_INDEX_ENTRY *up = FindEntryByPage(parent);
      if (!up) break;
      parent = up->ParentPageIndex;
    }
    if (loops) e->ParentPageIndex = FirstFormPage == e->PageIndex ? 0 : FirstFormPage;
  }
}

}  // namespace

VOID FreeFormIndexTable(VOID) {
  FreeAndNullPointer(&gFormParser.FormIndex.Entries);
  gFormParser.FormIndex.Count = 0;
  gFormParser.FormIndex.Capacity = 0;
  gFormParser.FormIndex.HasFirstForm = FALSE;
  gFormParser.FormIndex.FirstFormId = 0;
}

EFI_STATUS BuildFormIndexTable(const UINT8 *FormSetOp, const UINT8 *End, UINT32 FirstPageIndex) {
  FreeFormIndexTable();
  EFI_STATUS status;
  UINT32 ids = CountFormIds(FormSetOp, End, &status);
  if (EFI_ERROR(status)) return status;
  if (ids > 0xFFFF) ids = 0xFFFF;
  // Six bytes an entry, plus the room the table's own header takes.
  FORM_INDEX_TABLE *t = &gFormParser.FormIndex;
  t->Entries = (FORM_INDEX_ENTRY *)AllocateZeroedPoolBuffer(ids * sizeof(FORM_INDEX_ENTRY) + 122);
  if (!t->Entries) return EFI_OUT_OF_RESOURCES;
  t->Capacity = (UINT16)ids;
  UINT32 k = FirstPageIndex;
  UINT16 firstFormPage = 0;
  WalkFormSet(FormSetOp, End, [&](const UINT8 *op) {
    if (IsFormOp(op[0])) {
      UINT16 id = IfrU16(op, offsetof(EFI_IFR_FORM, FormId));
      FORM_INDEX_ENTRY *e = FindEntry(id);
      if (e) e->PageIndex = (UINT16)k;
      else AddEntry(id, 0, (UINT16)k);
      if (!t->HasFirstForm) {
        t->HasFirstForm = TRUE;
        t->FirstFormId = id;
        firstFormPage = (UINT16)k;
      }
      k++;
      return;
    }
    // A REF: the form that holds it (page k - 1) is where going back from its target leads.
    UINT16 target = RefFormId(op);
    UINT16 holder = (UINT16)(k - 1);
    FORM_INDEX_ENTRY *holderEntry = FindEntryByPage(holder);
    if (target == 0 || (holderEntry && holderEntry->FormId == target)) return;  // to itself
    FORM_INDEX_ENTRY *e = FindEntry(target);
    if (e) {
      if (!(t->HasFirstForm && target == t->FirstFormId)) e->ParentPageIndex = holder;
    } else {
      AddEntry(target, holder, 0);
    }
  });
  CutParentCycles(firstFormPage);
  return EFI_SUCCESS;
}

UINT16 GetFormPageIndex(UINT16 FormId) {
  FORM_INDEX_ENTRY *e = FindEntry(FormId);
  return e ? e->PageIndex : 0;
}

// The parent page recorded for a page index (0 when none).
UINT16 GetFormIndexParent(UINT16 PageIndex) {
  FORM_INDEX_ENTRY *e = FindEntryByPage(PageIndex);
  return e ? e->ParentPageIndex : 0;
}
