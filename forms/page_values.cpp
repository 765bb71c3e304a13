// Submit and discard of a page's values, and the defaults pass.
//
// A page leads to its sub-pages through REF controls; the walk keeps its own stack of
// (page, position) frames instead of recursing, so a deep chain of pages costs pool, not
// firmware stack, and every page is handled once per request (the visited list).
#include "forms/page_values.h"

#include <string.h>

#include "common/debug.h"
#include "common/pool.h"
#include "common/strings.h"
#include "forms/ifr_walk.h"
#include "forms/question_values.h"
#include "forms/varstore_access.h"

namespace {

#define VISITED_GROWTH 50

// Shared by submit and discard and kept after a walk ends, so until it is cleared a later walk
// skips the linked pages listed here.
UINT32 *gVisited = nullptr;
UINT32 gVisitedCount = 0;
UINT32 gVisitedCapacity = 0;

// Position is the next control to look at, so a page resumes just behind its REF once the sub-page
// is done.
struct Frame {
  UINT32 Page;
  UINT32 Position;
};

// The stored width of a control's question: an ordered list holds MaxContainers entries of
// its option value width.
UINT16 StoredWidth(const CONTROL_INFO *Control) {
  const UINT8 *op = Control->QuestionOp;
  if (op[0] != EFI_IFR_ORDERED_LIST_OP) return GetQuestionWidth(op);
  UINT8 type = 0;
  UINT16 entry = 0;
  if (!GetOneOfOptionValueType(Control, &type, &entry)) return 0;
  // Eight containers of 2-byte options give 16 bytes. Callers take a width of 0 as nothing to
  // store.
  return (UINT16)(entry * IfrU8(op, offsetof(EFI_IFR_ORDERED_LIST, MaxContainers)));
}

VARIABLE_INFO *StorageOf(const CONTROL_INFO *Control) { return GetVariableInfo(Control->VariableIndex); }

EFI_STATUS WriteWholeVariable(UINT32 Index, VARIABLE_INFO *Variable, UINT8 *Bytes, UINT64 Size) {
  // Reported as success, so a variable that is not to be written does not count as a failed
  // submit.
  if (Variable->Flags & (VARIABLE_FLAG_NEVER_WRITTEN | VARIABLE_FLAG_CACHE_ONLY)) return EFI_SUCCESS;
  if (!UsesDirectVariableAccess(Index, Variable)) return RouteVarstoreData(Variable, Bytes, Size);
  CHAR16 name[VARIABLE_NAME_CHARS + 1];
  CopyWideStringN(name, VARIABLE_NAME_CHARS + 1, Variable->Name);
  // SetVariable deletes a variable when it is given no access attributes, so 0 must not be passed
  // on.
  UINT32 attributes = Variable->Attributes ? Variable->Attributes : 7;
  return gRT->SetVariable(name, &Variable->Guid, attributes, (UINTN)Size, Bytes);
}

// Reads the whole stored variable, overlays this question's bytes and writes the whole back.
// Pending edits to other questions in the same variable are not written along with it.
EFI_STATUS SubmitControl(const CONTROL_INFO *Control) {
  VARIABLE_INFO *v = StorageOf(Control);
  if (!v) return EFI_SUCCESS;
  UINT16 width = StoredWidth(Control);
  if (width == 0) return EFI_SUCCESS;
  UINT16 offset = GetControlVarOffset(Control);
  UINT64 size = 0;
  UINT8 *stored = (UINT8 *)ReadVariableByIndex(Control->VariableIndex, &size);
  EFI_STATUS status = EFI_SUCCESS;
  // The sum is made in 64 bits so it cannot wrap: offset 10 with width 2 needs a size of at least
  // 12. A missing or shorter variable is left alone with success.
  if (stored && (UINT64)offset + width <= size) {
    status = GetQuestionValue(Control->VariableIndex, offset, width, stored + offset, 0);
    if (!EFI_ERROR(status)) status = WriteWholeVariable(Control->VariableIndex, v, stored, size);
  }
  FreePoolBuffer(stored);
  return status;
}

EFI_STATUS DiscardControl(const CONTROL_INFO *Control) {
  VARIABLE_INFO *v = StorageOf(Control);
  if (!v) return EFI_SUCCESS;
  UINT16 width = StoredWidth(Control);
  if (width == 0) return EFI_SUCCESS;
  UINT16 offset = GetControlVarOffset(Control);
  UINT64 size = 0;
  UINT8 *stored = (UINT8 *)ReadVariableByIndex(Control->VariableIndex, &size);
  EFI_STATUS status = EFI_SUCCESS;
  // The window only shows whether the question's current value can be read; its bytes are not
  // used. When that read fails, nothing is copied and the status stays success.
  UINT8 *window = (UINT8 *)AllocateZeroedPoolBuffer(width);
  if (!window) status = EFI_OUT_OF_RESOURCES;
  else if (stored && (UINT64)offset + width <= size &&
           !EFI_ERROR(GetQuestionValue(Control->VariableIndex, offset, width, window, 0)))
    status = gVariableCache ? AccessCacheBytes(TRUE, gVariableCache, Control->VariableIndex, offset, width, stored + offset)
                            : EFI_NOT_READY;
  FreePoolBuffer(window);
  FreePoolBuffer(stored);
  return status;
}

BOOLEAN LeadsToPage(const CONTROL_INFO *Control) {
  return Control->Kind == CONTROL_KIND_SUBMENU || Control->Kind == CONTROL_KIND_PAGE_LINK;
}

// Depth-first over the page and the pages its REF controls reach (each page once, in
// control order); every non-REF control that has a question op goes to Handle. Returns
// the status of whatever ran last.
template <typename F>
EFI_STATUS WalkPageValues(UINT32 PageIndex, F Handle) {
  // The start page is marked without asking whether it is listed already, so it is walked in any
  // case; only link targets are filtered. Marking it first keeps a link back to it from being
  // followed.
  EFI_STATUS status = MarkPageVisited(PageIndex);
  if (EFI_ERROR(status)) return status;
  UINT32 count = 0;
  status = GetPageControlCount(PageIndex, &count);
  if (EFI_ERROR(status) || count == 0) return status;
  UINT32 capacity = 16;
  UINT32 depth = 0;
  Frame *frames = (Frame *)AllocateZeroedPoolBuffer(capacity * sizeof(Frame));
  if (!frames) return EFI_OUT_OF_RESOURCES;
  frames[depth++] = {PageIndex, 0};
  while (depth) {
    // Taken anew on each round, because growing the stack frees the block it points into.
    Frame *top = &frames[depth - 1];
    CONTROL_INFO *control = nullptr;
    // A failed lookup is also how the end of a page shows: the position has run past its last
    // control. Popping leaves the status as it was.
    if (EFI_ERROR(GetPageControl(top->Page, top->Position, &control))) {
      depth--;
      continue;
    }
    // Advanced before any descent; otherwise the page would meet the same REF again on its return.
    top->Position++;
    if (!control->QuestionOp) continue;
    if (!LeadsToPage(control)) {
      status = Handle(control);
      // Other errors do not stop the walk, and a later status overwrites them.
      if (status == EFI_OUT_OF_RESOURCES) break;
      continue;
    }
    UINT32 target = control->TargetPageIndex;
    if (target == CONTROL_TARGET_NONE || IsPageVisited(target)) continue;
    // Marked before it is pushed, so pages that link to each other in a circle end the walk.
    status = MarkPageVisited(target);
    if (EFI_ERROR(status)) break;
    UINT32 targetCount = 0;
    status = GetPageControlCount(target, &targetCount);
    if (EFI_ERROR(status) || targetCount == 0) continue;
    if (depth == capacity) {
      // The old block is released only after the copy, so on failure the frames are still valid
      // for the free at the end.
      Frame *grown = (Frame *)AllocateZeroedPoolBuffer(2 * capacity * sizeof(Frame));
      if (!grown) {
        status = EFI_OUT_OF_RESOURCES;
        break;
      }
      memcpy(grown, frames, capacity * sizeof(Frame));
      FreePoolBuffer(frames);
      frames = grown;
      capacity *= 2;
    }
    // The sub-page is now on top and is finished before the remaining controls of the page that
    // links to it.
    frames[depth++] = {target, 0};
  }
  FreePoolBuffer(frames);
  return status;
}

}  // namespace

BOOLEAN IsPageVisited(UINT32 PageIndex) {
  for (UINT32 i = 0; i < gVisitedCount; i++)
    if (gVisited[i] == PageIndex) return TRUE;
  return FALSE;
}

// Adds without looking for duplicates; callers ask IsPageVisited first where that matters.
// Capacity grows 0, 50, 100, and a failed growth leaves the list intact.
EFI_STATUS MarkPageVisited(UINT32 PageIndex) {
  if (gVisitedCount == gVisitedCapacity) {
    UINT32 *grown = (UINT32 *)AllocateZeroedPoolBuffer((gVisitedCapacity + VISITED_GROWTH) * sizeof(UINT32));
    if (!grown) return EFI_OUT_OF_RESOURCES;
    if (gVisitedCount) memcpy(grown, gVisited, gVisitedCount * sizeof(UINT32));
    FreePoolBuffer(gVisited);
    gVisited = grown;
    gVisitedCapacity += VISITED_GROWTH;
  }
  gVisited[gVisitedCount++] = PageIndex;
  return EFI_SUCCESS;
}

VOID ClearVisitedPages(VOID) {
  FreeAndNullPointer(&gVisited);
  gVisitedCount = 0;
  // Must drop to 0 together with the count, so that the next mark allocates instead of writing
  // through the null pointer.
  gVisitedCapacity = 0;
}

VOID ForgetVisitedPages(VOID) {
  gVisited = nullptr;
  gVisitedCount = 0;
  gVisitedCapacity = 0;
}

EFI_STATUS SubmitPageValues(UINT32 PageIndex) { return WalkPageValues(PageIndex, SubmitControl); }

EFI_STATUS DiscardPageValues(UINT32 PageIndex) { return WalkPageValues(PageIndex, DiscardControl); }

EFI_STATUS ApplyControlDefaults(VARIABLE_CACHE **Array, UINT32 Selector) {
  if (!Array) return EFI_INVALID_PARAMETER;
  // Has to come first: the defaults are laid over the stored values, and bytes without a default
  // keep what was read.
  EFI_STATUS status = ReadAllVariables(Array);
  if (EFI_ERROR(status)) return status;
  UINT32 pages = GetPageCount();
  UINT32 variables = GetVariableCount();
  for (UINT32 p = 0; p < pages; p++) {
    PAGE_INFO *page = GetPageInfo(p);
    if (!page || page->HiiHandle == 0 || !gFormModel.ControlArea) continue;
    for (UINT32 i = 0; i < page->ControlCount; i++) {
      CONTROL_INFO *c = (CONTROL_INFO *)(gFormModel.ControlArea + page->ControlOffsets[i]);
      if (c->DefaultWidth == 0 || !c->QuestionOp || c->VariableIndex >= variables) continue;
      // Variables accessed directly keep their stored values.
      if (UsesDirectVariableAccess(c->VariableIndex, GetVariableInfo(c->VariableIndex))) continue;
      UINT16 width = GetQuestionWidth(c->QuestionOp);
      // The narrower width wins, so the copy stays within one default and within the question.
      if (width > c->DefaultWidth) width = c->DefaultWidth;
      if (width == 0) continue;
      // Defaults holds two values back to back: with DefaultWidth 2, manufacturing is bytes 0 and
      // 1, standard bytes 2 and 3.
      UINT8 *value = c->Defaults + (Selector == DEFAULTS_SELECTOR_MANUFACTURING ? 0 : c->DefaultWidth);
      // The status is not looked at, so one default that cannot be placed does not end the pass.
      AccessCacheBytes(TRUE, *Array, c->VariableIndex, GetControlVarOffset(c), width, value);
    }
  }
  return EFI_SUCCESS;
}
