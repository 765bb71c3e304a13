// Form sets that come and go while setup runs. The HII database reports every forms
// package that is registered, added to a list or removed (FormPackageNotify); the notify
// only queues the change, because it runs inside whatever driver call changed the
// database. Between passes of the setup's main loop, outside any driver call, the queue is
// pruned of changes that cancel or repeat each other and applied oldest first:
// - a new package list gets an entry and its pages are merged into the model;
// - a removed one leaves its pages in place, marked removed, and frees their controls;
//   while that removal is pending, the list's forms coming back (an update replaces its
//   forms package: a removal followed by an addition) take the same page slots, so every
//   REF target and parent that names them stays valid;
// - an extended list is parsed again into the model.
// Merging copies the assembled tables back into the parser's growable buffers, parses the
// one package list and assembles the tables again.
#include "forms/form_set_changes.h"

#include <string.h>

#include "common/debug.h"
#include "common/globals.h"
#include "common/pool.h"
#include "engine/defaults.h"
#include "engine/variable_cache.h"
#include "forms/driver_calls.h"
#include "forms/form_parser_state.h"
#include "forms/form_set_parser.h"
#include "frontend/form_row_door.h"

FORM_UPDATE_QUEUE *gFormUpdateQueue = nullptr;
BOOLEAN gFormUpdatePending = FALSE;
UINT64 gDynamicPageCounter = 0;

namespace {

#define ALIGN8(x) (((x) + 7ull) & ~7ull)

// Control records freed by removals (offsets into the control area), candidates for reuse
// while a removal is pending.
UINT32 *gFreedControls = nullptr;
UINT32 gFreedControlCount = 0;
UINT32 gFreedControlCapacity = 0;

// The front end's current page when its package list was removed: selected again once the
// list's forms are back (or the dynamic-page parent when they do not come back).
struct {
  BOOLEAN Pending;
  UINT64 HiiHandle;
  UINT16 FormId;
} gReselect = {};

UINT64 IndexBytes(UINT64 Count) { return 4ull + 4ull * Count; }

// --- Checked access to the assembled model and to the buffers being built -----------------

// A control record of the control area whose whole record lies inside the area.
CONTROL_INFO *AreaControl(UINT32 Offset) {
  const RECORD_BUFFER *area = &gFormParser.ControlArea;
  if (!area->Data || (Offset & 7) || (UINT64)Offset + sizeof(CONTROL_INFO) > area->Used) return nullptr;
  CONTROL_INFO *c = (CONTROL_INFO *)(area->Data + Offset);
  if ((UINT64)Offset + ControlRecordSize(c) > area->Used) return nullptr;
  return c;
}

// A page of the assembled page table whose record and control offsets lie inside the block.
PAGE_INFO *ModelPage(UINT32 Index) {
  const UINT8 *block = (const UINT8 *)gFormModel.PageTable;
  if (!block || block != gFormModel.ModelBase || block != gAssembledTableSizes.PageTable) return nullptr;
  UINT64 size = gAssembledTableSizes.PageTableSize;
  UINT32 count;
  memcpy(&count, block, 4);
  if (Index >= count || IndexBytes(count) > size) return nullptr;
  UINT32 offset;
  memcpy(&offset, block + 4 + 4ull * Index, 4);
  if ((offset & 7) || (UINT64)offset + PAGE_INFO_SIZE(0) > size) return nullptr;
  PAGE_INFO *page = (PAGE_INFO *)(block + offset);
  if ((UINT64)offset + 32ull + 4ull * page->ControlCount > size) return nullptr;
  return page;
}

UINT32 ModelPageCount(VOID) {
  if (!gFormModel.PageTable || (const VOID *)gFormModel.PageTable != gAssembledTableSizes.PageTable) return 0;
  return gFormModel.PageTable->Count;
}

// A page of the page index being built (slot 0, the root record, is not one of them).
PAGE_INFO *BuiltPage(UINT32 Index) {
  const RECORD_BUFFER *index = &gFormParser.PageIndex;
  const RECORD_BUFFER *area = &gFormParser.PageArea;
  if (Index == 0 || Index >= IndexBufferCount(index) || IndexBytes(Index) + 4 > index->Used || !area->Data) return nullptr;
  UINT32 offset = IndexBufferOffset(index, Index);
  if ((offset & 7) || (UINT64)offset + PAGE_INFO_SIZE(0) > area->Used) return nullptr;
  PAGE_INFO *page = (PAGE_INFO *)(area->Data + offset);
  if ((UINT64)offset + 32ull + 4ull * page->ControlCount > area->Used) return nullptr;
  return page;
}

// The root page record being built, when its control offsets lie inside its buffer.
PAGE_INFO *BuiltRootPage(VOID) {
  const RECORD_BUFFER *root = &gFormParser.RootPage;
  if (!root->Data || root->Used < PAGE_INFO_SIZE(0)) return nullptr;
  PAGE_INFO *page = (PAGE_INFO *)root->Data;
  return 32ull + 4ull * page->ControlCount <= root->Used ? page : nullptr;
}

// Calls Visit(control) for every control of Page that lies inside the control area.
template <typename F>
VOID ForEachControl(const PAGE_INFO *Page, F Visit) {
  for (UINT32 i = 0; Page && i < Page->ControlCount; i++) {
    CONTROL_INFO *c = AreaControl(Page->ControlOffsets[i]);
    if (c) Visit(c, Page->ControlOffsets[i]);
  }
}

// Calls Visit(page, index) for every page of the handle in the page index being built,
// but the one at Skip.
template <typename F>
VOID ForEachBuiltPageOf(UINT64 Handle, UINT32 Skip, F Visit) {
  UINT32 count = IndexBufferCount(&gFormParser.PageIndex);
  for (UINT32 p = 1; p < count; p++) {
    PAGE_INFO *page = BuiltPage(p);
    if (page && p != Skip && page->HiiHandle == Handle) Visit(page, p);
  }
}

// --- Package-list entries --------------------------------------------------------------------

// The entry of a handle among the package lists (the last, synthetic entry excepted);
// the last index when none has it.
UINTN FindListIndex(UINT64 Handle) {
  UINTN last = gFormModel.PackageListCount ? gFormModel.PackageListCount - 1 : 0;
  for (UINTN i = 0; gFormModel.PackageLists && i < last; i++)
    if (gFormModel.PackageLists[i].HiiHandle == Handle) return i;
  return last;
}

BOOLEAN IsListed(UINT64 Handle) {
  return gFormModel.PackageListCount > 1 && FindListIndex(Handle) != gFormModel.PackageListCount - 1;
}

// A new entry for a package list, placed before the synthetic root entry, which stays the
// last one (the searches of the model treat the last entry as "none of the lists"); the
// handle joins the handle list. Null when the arrays cannot grow.
PACKAGE_LIST_ENTRY *AppendPackageListEntry(EFI_HII_HANDLE Handle) {
  UINTN count = gFormModel.PackageListCount;
  PACKAGE_LIST_ENTRY *entries = (PACKAGE_LIST_ENTRY *)AllocateZeroedPoolBuffer((count + 1) * sizeof(PACKAGE_LIST_ENTRY));
  EFI_HANDLE *handles = (EFI_HANDLE *)AllocateZeroedPoolBuffer((gFormModel.FormHandleCount + 1) * sizeof(EFI_HANDLE));
  if (!entries || !handles) {
    FreePoolBuffer(entries);
    FreePoolBuffer(handles);
    return nullptr;
  }
  if (count > 1) memcpy(entries, gFormModel.PackageLists, (count - 1) * sizeof(PACKAGE_LIST_ENTRY));
  entries[count] = gFormModel.PackageLists[count - 1];
  if (gFormModel.FormHandleCount) memcpy(handles, gFormModel.FormHandles, gFormModel.FormHandleCount * sizeof(EFI_HANDLE));
  handles[gFormModel.FormHandleCount] = (EFI_HANDLE)Handle;
  FreePoolBuffer(gFormModel.PackageLists);
  FreePoolBuffer(gFormModel.FormHandles);
  gFormModel.PackageLists = entries;
  gFormModel.PackageListCount = count + 1;
  gFormModel.FormHandles = handles;
  gFormModel.FormHandleCount++;
  PACKAGE_LIST_ENTRY *entry = &entries[count - 1];
  entry->HiiHandle = (UINT64)(UINTN)Handle;
  return entry;
}

// --- Freed control records -------------------------------------------------------------------

VOID RememberFreedControl(UINT32 Offset) {
  for (UINT32 i = 0; i < gFreedControlCount; i++)
    if (gFreedControls[i] == Offset) return;
  if (gFreedControlCount == gFreedControlCapacity) {
    UINT32 grown = gFreedControlCapacity ? 2 * gFreedControlCapacity : 32;
    UINT32 *list = (UINT32 *)AllocateZeroedPoolBuffer(grown * sizeof(UINT32));
    if (!list) return;  // the record stays free, only not reused
    if (gFreedControlCount) memcpy(list, gFreedControls, gFreedControlCount * sizeof(UINT32));
    FreePoolBuffer(gFreedControls);
    gFreedControls = list;
    gFreedControlCapacity = grown;
  }
  gFreedControls[gFreedControlCount++] = Offset;
}

// --- Value buffers ---------------------------------------------------------------------------

// The cache entries of a variable that came with a merged package list: its stored value,
// which is also its default in both default caches until the page defaults are stored.
VOID LoadNewVariableValues(UINT32 Index) {
  UINT64 size = 0;
  UINT8 *value = (UINT8 *)ReadVariableByIndex(Index, &size);
  if (!value && size) value = (UINT8 *)AllocateZeroedPoolBuffer((UINTN)size);
  if (!value) size = 0;
  // The defaults are copies; the live cache keeps the value itself.
  VARIABLE_CACHE *caches[] = {gStandardDefaultCache, gManufacturingDefaultCache, gVariableCache};
  for (UINT32 k = 0; k < 3; k++) {
    VARIABLE_CACHE *cache = caches[k];
    if (!cache) continue;
    FreeAndNullPointer(&cache[Index].Buffer);
    cache[Index].Size = 0;
    if (!size) continue;
    UINT8 *copy = cache == gVariableCache ? value : (UINT8 *)AllocateCopyPool((UINTN)size, value);
    if (cache == gVariableCache) value = nullptr;
    if (!copy) continue;
    cache[Index].Buffer = copy;
    cache[Index].Size = size;
  }
  FreePoolBuffer(value);
}

// --- Queue pruning ---------------------------------------------------------------------------

// The nearest older node of the same handle and the given type.
FORM_UPDATE_NODE *FindOlderNode(const FORM_UPDATE_NODE *Node, UINT64 Type) {
  for (FORM_UPDATE_NODE *n = Node->Next; n; n = n->Next)
    if (n->HiiHandle == Node->HiiHandle && n->NotifyType == Type) return n;
  return nullptr;
}

// Unlinks every node older than Node of its handle.
VOID RemoveOlderNodes(FORM_UPDATE_NODE *Node) {
  for (FORM_UPDATE_NODE *n = Node->Next; n;) {
    FORM_UPDATE_NODE *older = n->Next;
    if (n->HiiHandle == Node->HiiHandle) UnlinkFormUpdateNode(n);
    n = older;
  }
}

// --- Applying one node -----------------------------------------------------------------------

// New forms for a listed package list (after its removal, or extending it): they are
// parsed into the model. Forms replaced without a removal first leave their pages as
// removed ones, so the new forms take their slots as after a removal.
EFI_STATUS ReplaceListForms(UINTN Index, UINT8 *Package, UINT64 Size) {
  PACKAGE_LIST_ENTRY *entry = &gFormModel.PackageLists[Index];
  UINT64 handle = entry->HiiHandle;
  if (entry->FormsPackage) {
    // Another list's pending removal is finished first: its slots are not this list's.
    if (gFormParser.RemovalPending && gFormParser.RemovedHandle != handle) ResizeValueBuffersIfGrown();
    RemoveFormSetPages((EFI_HII_HANDLE)handle);
    gFormParser.RemovalPending = TRUE;
    gFormParser.RemovedHandle = handle;
    entry = &gFormModel.PackageLists[Index];
  }
  entry->FormsPackage = Package;
  entry->ExportedSize = Size;
  ReadFormSetClass(entry);
  UINT32 previous = GetVariableCount();
  EFI_STATUS status = MergeFormModel(entry);
  ResizeValueBuffers((EFI_HII_HANDLE)handle, previous);
  if (status == EFI_SUCCESS) gDynamicPageCounter++;
  WriteDynamicPageCounter(gDynamicPageCounter);
  return status;
}

VOID ApplyFormUpdateNode(FORM_UPDATE_NODE *Node) {
  EFI_HII_HANDLE handle = (EFI_HII_HANDLE)Node->HiiHandle;
  switch (Node->NotifyType) {
    case FORM_UPDATE_NEW_LIST: {
      if (gFormParser.RemovalPending) ResizeValueBuffersIfGrown();
      UINT8 *package = Node->FormsPackage;
      Node->FormsPackage = nullptr;
      AddFormSetPages(handle, package, Node->PackageListSize);
      break;
    }
    case FORM_UPDATE_REMOVED:
      if (gFormParser.RemovalPending) ResizeValueBuffersIfGrown();
      RemoveFormSetPages(handle);
      gFormParser.RemovalPending = TRUE;
      gFormParser.RemovedHandle = Node->HiiHandle;
      break;
    case FORM_UPDATE_ADDED: {
      UINTN index = FindListIndex(Node->HiiHandle);
      UINT8 *package = Node->FormsPackage;
      UINT64 size = Node->PackageListSize;
      Node->FormsPackage = nullptr;
      if (!package) {
        UINTN exported = 0;
        package = GetFormPackages(handle, &exported);
        size = exported;
      }
      if (package) {
        if (!IsListed(Node->HiiHandle)) AddFormSetPages(handle, package, size);
        else ReplaceListForms(index, package, size);
      }
      gFormParser.RemovalPending = FALSE;
      gFormParser.RemovedHandle = 0;
      ResizeValueBuffersIfGrown();
      break;
    }
    default:
      break;
  }
}

}  // namespace

ASSEMBLED_TABLE_SIZES gAssembledTableSizes = {};

// --- The queue -------------------------------------------------------------------------------

EFI_STATUS QueueFormPackageChange(EFI_HII_HANDLE Handle, EFI_HII_DATABASE_NOTIFY_TYPE NotifyType) {
  if (!gFormUpdateQueue) {
    gFormUpdateQueue = (FORM_UPDATE_QUEUE *)AllocateZeroedPoolBuffer(sizeof(FORM_UPDATE_QUEUE));
    if (!gFormUpdateQueue) return EFI_OUT_OF_RESOURCES;
  }
  FORM_UPDATE_NODE *node = (FORM_UPDATE_NODE *)AllocateZeroedPoolBuffer(sizeof(FORM_UPDATE_NODE));
  if (!node) return EFI_OUT_OF_RESOURCES;
  node->HiiHandle = (UINT64)(UINTN)Handle;
  node->NotifyType = NotifyType;
  if (NotifyType == FORM_UPDATE_NEW_LIST || NotifyType == FORM_UPDATE_ADDED) {
    UINTN size = 0;
    node->FormsPackage = GetFormPackages(Handle, &size);
    node->PackageListSize = size;
  }
  FORM_UPDATE_QUEUE *queue = gFormUpdateQueue;
  node->Next = queue->Newest;
  if (queue->Newest) queue->Newest->Previous = node;
  else queue->Oldest = node;
  queue->Newest = node;
  queue->Count++;
  gFormUpdatePending = TRUE;
  return EFI_SUCCESS;
}

VOID UnlinkFormUpdateNode(FORM_UPDATE_NODE *Node) {
  FORM_UPDATE_QUEUE *queue = gFormUpdateQueue;
  if (!Node || !queue || queue->Count == 0) return;
  if (queue->Oldest == Node) queue->Oldest = Node->Previous;
  if (queue->Newest == Node) queue->Newest = Node->Next;
  if (Node->Next) Node->Next->Previous = Node->Previous;
  if (Node->Previous) Node->Previous->Next = Node->Next;
  queue->Count--;
  FreePoolBuffer(Node->FormsPackage);
  FreePoolBuffer(Node);
}

EFI_STATUS RemoveFormUpdateNodes(UINT32 Mode, UINT64 Handle, FORM_UPDATE_NODE *Node) {
  FORM_UPDATE_QUEUE *queue = gFormUpdateQueue;
  if (!queue) return EFI_INVALID_PARAMETER;
  if (Handle == 0) {
    if (!Node) return EFI_INVALID_PARAMETER;
    Handle = Node->HiiHandle;
  }
  UINT64 type = Node ? Node->NotifyType : 0;
  BOOLEAN removed = FALSE;
  for (FORM_UPDATE_NODE *n = queue->Oldest; n;) {
    FORM_UPDATE_NODE *newer = n->Previous;
    BOOLEAN match = FALSE;
    switch (Mode) {
      case FORM_UPDATE_REMOVE_NODE: match = n == Node; break;
      case FORM_UPDATE_REMOVE_HANDLE: match = n != Node && n->HiiHandle == Handle; break;
      case FORM_UPDATE_REMOVE_HANDLE_AND_TYPE: match = Node && n != Node && n->HiiHandle == Handle && n->NotifyType == type; break;
      default: break;
    }
    if (match) {
      UnlinkFormUpdateNode(n);
      removed = TRUE;
    }
    n = newer;
  }
  return removed ? EFI_SUCCESS : EFI_NOT_FOUND;
}

EFI_STATUS ProcessFormUpdateNotifications(VOID) {
  FORM_UPDATE_QUEUE *queue = gFormUpdateQueue;
  if (!queue || queue->Count == 0) return EFI_SUCCESS;
  // A removal or an addition repeated for one list counts once: the newest one stays.
  for (FORM_UPDATE_NODE *n = queue->Newest; n; n = n->Next)
    if (n->NotifyType == FORM_UPDATE_REMOVED || n->NotifyType == FORM_UPDATE_ADDED)
      RemoveFormUpdateNodes(FORM_UPDATE_REMOVE_HANDLE_AND_TYPE, 0, n);

  FORM_UPDATE_NODE *n = queue->Newest;
  while (n) {
    FORM_UPDATE_NODE *older = n->Next;
    BOOLEAN listed = IsListed(n->HiiHandle);
    if (n->NotifyType == FORM_UPDATE_REMOVED) {
      // Whatever came before a removal of the list is void (added and removed again before
      // the loop ran leaves nothing); the removal itself only matters to a list the model
      // holds.
      RemoveOlderNodes(n);
      older = n->Next;
      if (!listed) UnlinkFormUpdateNode(n);
    } else if (n->NotifyType == FORM_UPDATE_ADDED && listed) {
      if (gFormParser.RemovalPending && gFormParser.RemovedHandle == n->HiiHandle) {
        // The list's removal was applied already: only these forms are left to merge.
        RemoveFormUpdateNodes(FORM_UPDATE_REMOVE_HANDLE, 0, n);
        older = n->Next;
      } else {
        // The removal that goes with this addition is kept: the walk passes over it.
        FORM_UPDATE_NODE *removed = FindOlderNode(n, FORM_UPDATE_REMOVED);
        if (removed) older = removed->Next;
      }
    }
    // An addition to a list the model does not hold becomes its pages, as a new list does.
    n = older;
  }
  return EFI_SUCCESS;
}

VOID ApplyFormUpdateQueue(VOID) {
  // A driver in the middle of a call may be changing its forms: the queue waits.
  if (gInsideDriverCall) return;
  if (!gFormUpdateQueue) {
    gFormUpdatePending = FALSE;
    return;
  }
  ProcessFormUpdateNotifications();
  while (gFormUpdateQueue && gFormUpdateQueue->Oldest) {
    FORM_UPDATE_NODE *node = gFormUpdateQueue->Oldest;
    ApplyFormUpdateNode(node);
    UnlinkFormUpdateNode(node);
  }
  gFormUpdatePending = FALSE;
}

VOID FreeFormUpdateQueue(VOID) {
  while (gFormUpdateQueue && gFormUpdateQueue->Oldest) UnlinkFormUpdateNode(gFormUpdateQueue->Oldest);
  FreeAndNullPointer(&gFormUpdateQueue);
  gFormUpdatePending = FALSE;
  gFormParser.RemovalPending = FALSE;
  gFormParser.RemovedHandle = 0;
  FreeAndNullPointer(&gFreedControls);
  gFreedControlCount = 0;
  gFreedControlCapacity = 0;
  gReselect = {};
  ForgetRemovedFormRows();
}

VOID ForgetFormUpdateState(VOID) {
  gFormUpdateQueue = nullptr;
  gFormUpdatePending = FALSE;
  gDynamicPageCounter = 0;
  gFreedControls = nullptr;
  gFreedControlCount = 0;
  gFreedControlCapacity = 0;
  gReselect = {};
  gAssembledTableSizes = ASSEMBLED_TABLE_SIZES{};
}

VOID RunFormEngineLoopStep(VOID) {
  RunPendingRefreshes();
  ApplyFormUpdateQueue();
}

// --- Adding and removing package lists -------------------------------------------------------

VOID WriteDynamicPageCounter(UINT64 Count) {
  gDynamicPageCounter = Count;
  if (gRT) {
    EFI_STATUS status = gRT->SetVariable((CHAR16 *)DYNAMIC_PAGE_COUNT_NAME, &gDynamicPageCountGuid,
                                         EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(Count), &Count);
    if (EFI_ERROR(status)) DEBUG_PRINT(1, "DynamicPageCount not written: %r\n", status);
  }
  if (gVariableCache) RefreshCacheEntry(DYNAMIC_PAGE_COUNT_CACHE_INDEX);
}

EFI_STATUS AddFormSetPages(EFI_HII_HANDLE Handle, UINT8 *FormsPackage, UINT64 PackageListSize) {
  if (!gFormModel.PackageLists || gFormModel.PackageListCount == 0) {
    FreePoolBuffer(FormsPackage);
    return EFI_SUCCESS;
  }
  if (!FormsPackage) {
    UINTN size = 0;
    FormsPackage = GetFormPackages(Handle, &size);
    PackageListSize = size;
    if (!FormsPackage) return EFI_SUCCESS;
  }
  if (IsListed((UINT64)(UINTN)Handle)) {
    DEBUG_PRINT(1, "AddFormSetPages: package list %p is in the model already\n", Handle);
    FreePoolBuffer(FormsPackage);
    return EFI_SUCCESS;
  }
  PACKAGE_LIST_ENTRY *entry = AppendPackageListEntry(Handle);
  if (!entry) {
    FreePoolBuffer(FormsPackage);
    return EFI_OUT_OF_RESOURCES;
  }
  entry->FormsPackage = FormsPackage;
  entry->ExportedSize = PackageListSize;
  ReadFormSetClass(entry);
  UINT32 previous = GetVariableCount();
  EFI_STATUS status = MergeFormModel(entry);
  ResizeValueBuffers(Handle, previous);
  if (status == EFI_SUCCESS) gDynamicPageCounter++;
  WriteDynamicPageCounter(gDynamicPageCounter);
  return status;
}

EFI_STATUS RemoveFormSetPages(EFI_HII_HANDLE Handle) {
  if (!gFormModel.PackageLists || gFormModel.PackageListCount == 0) return EFI_SUCCESS;
  UINT64 handle = (UINT64)(UINTN)Handle;
  UINT32 pages = ModelPageCount();
  for (UINT32 p = 1; p < pages; p++) {
    PAGE_INFO *page = ModelPage(p);
    if (!page || page->HiiHandle != handle) continue;
    ForEachControl(page, [&](CONTROL_INFO *c, UINT32 Offset) {
      if (c->HiiHandle != handle) return;
      if (c->Flags & CONTROL_FLAG_REFRESH_ID) CloseControlRefreshEvent(c);
      // The record is free: its ops go with the package copy below.
      c->HiiHandle = 0;
      c->QuestionOp = nullptr;
      c->Condition = nullptr;
      if (Offset != 0 && c->PageIndex != 0) RememberFreedControl(Offset);
    });
    // The front end's row of the page goes with it (the front end frees it).
    LAYOUT_NODE *row = FindFormRowByIndex(p);
    UINT64 rowHandle = 0;
    UINT16 rowFormId = 0;
    if (row && GetFormRowPage(row, &rowHandle, &rowFormId) && rowHandle == handle && rowFormId == page->FormId)
      AddRemovedFormRow(row);
    if (p == gFormModel.CurrentPageIndex) {
      gReselect.Pending = TRUE;
      gReselect.HiiHandle = handle;
      gReselect.FormId = page->FormId;
    }
    page->HiiHandle = PAGE_HANDLE_REMOVED;
  }
  if (gDynamicPageCounter) WriteDynamicPageCounter(gDynamicPageCounter - 1);
  UINTN index = FindListIndex(handle);
  if (index + 1 < gFormModel.PackageListCount) {
    PACKAGE_LIST_ENTRY *entry = &gFormModel.PackageLists[index];
    FreeAndNullPointer(&entry->FormsPackage);
    entry->Class = 0;
    entry->SubClass = 0;
    entry->ExportedSize = 0;
    entry->Parsed = 0;
  }
  return EFI_SUCCESS;
}

// --- Merging into the assembled model --------------------------------------------------------

namespace {

VOID FreeSplitBuffers(VOID) {
  RECORD_BUFFER *buffers[] = {&gFormParser.FormSetIndex, &gFormParser.FormSetRecords, &gFormParser.PageIndex,
                              &gFormParser.RootPage,     &gFormParser.PageArea,       &gFormParser.VariableIndex,
                              &gFormParser.VariableRecords, &gFormParser.PageScratch};
  for (RECORD_BUFFER *b : buffers) FreeRecordBuffer(b);
  gFormParser.Building = FALSE;
}

// The index of a table block (u32 count, then offsets from the block start) back into an
// index buffer, each offset lowered by Base; every record of RecordSize bytes must lie
// between Base and the block's Size.
EFI_STATUS SplitIndex(const UINT8 *Block, UINT64 Size, UINT64 Base, UINT64 RecordSize, RECORD_BUFFER *Index,
                      RECORD_BUFFER_GROWTH Growth, UINT32 *Count) {
  if (Size < 4) return EFI_INVALID_PARAMETER;
  memcpy(Count, Block, 4);
  if (IndexBytes(*Count) > Base || Base > Size) return EFI_INVALID_PARAMETER;
  for (UINT32 i = 0; i < *Count; i++) {
    UINT32 offset;
    memcpy(&offset, Block + 4 + 4ull * i, 4);
    if (offset < Base || offset + RecordSize > Size) return EFI_INVALID_PARAMETER;
    EFI_STATUS status = AppendIndexOffset(Index, Growth, (UINT32)(offset - Base));
    if (EFI_ERROR(status)) return status;
  }
  return EFI_SUCCESS;
}

EFI_STATUS SplitFormSetTable(VOID) {
  const UINT8 *block = (const UINT8 *)gFormModel.FormSetTable;
  if (!block) return EFI_SUCCESS;
  if (block != gAssembledTableSizes.FormSetTable) return EFI_INVALID_PARAMETER;
  UINT64 size = gAssembledTableSizes.FormSetTableSize;
  UINT32 count = 0;
  if (size < 4) return EFI_INVALID_PARAMETER;
  memcpy(&count, block, 4);
  UINT64 base = IndexBytes(count);
  EFI_STATUS status = SplitIndex(block, size, base, sizeof(FORM_SET_RECORD), &gFormParser.FormSetIndex,
                                 GROW_FORM_SET_INDEX, &count);
  if (EFI_ERROR(status)) return status;
  return AppendToRecordBuffer(&gFormParser.FormSetRecords, GROW_FORM_SET_RECORDS, block + base, (UINT32)(size - base));
}

EFI_STATUS SplitVariableTable(VOID) {
  const UINT8 *block = (const UINT8 *)gFormModel.VariableTable;
  if (!block || block != gAssembledTableSizes.VariableTable) return EFI_INVALID_PARAMETER;
  UINT64 size = gAssembledTableSizes.VariableTableSize;
  UINT32 count = 0;
  if (size < 4) return EFI_INVALID_PARAMETER;
  memcpy(&count, block, 4);
  UINT64 base = ALIGN8(IndexBytes(count));
  EFI_STATUS status = SplitIndex(block, size, base, sizeof(VARIABLE_INFO), &gFormParser.VariableIndex,
                                 GROW_VARIABLE_INDEX, &count);
  if (EFI_ERROR(status)) return status;
  if (size == base) return EFI_SUCCESS;
  return AppendToRecordBuffer(&gFormParser.VariableRecords, GROW_VARIABLE_RECORDS, block + base, (UINT32)(size - base));
}

EFI_STATUS SplitPageTable(VOID) {
  const UINT8 *block = (const UINT8 *)gFormModel.PageTable;
  if (!block || block != gFormModel.ModelBase || block != gAssembledTableSizes.PageTable) return EFI_INVALID_PARAMETER;
  UINT64 size = gAssembledTableSizes.PageTableSize;
  UINT32 count = 0;
  if (size < 8) return EFI_INVALID_PARAMETER;
  memcpy(&count, block, 4);
  UINT64 indexSize = ALIGN8(IndexBytes(count));
  UINT32 rootOffset;
  memcpy(&rootOffset, block + 4, 4);
  if (count == 0 || indexSize > size || rootOffset != indexSize || indexSize + PAGE_INFO_SIZE(0) > size)
    return EFI_INVALID_PARAMETER;
  const PAGE_INFO *root = (const PAGE_INFO *)(block + indexSize);
  UINT64 rootSize = 32ull + 4ull * root->ControlCount;
  UINT64 areaStart = indexSize + ALIGN8(rootSize);
  if (areaStart > size) return EFI_INVALID_PARAMETER;
  EFI_STATUS status = AppendIndexOffset(&gFormParser.PageIndex, GROW_PAGE_INDEX, 0);
  if (EFI_ERROR(status)) return status;
  for (UINT32 i = 1; i < count; i++) {
    UINT32 offset;
    memcpy(&offset, block + 4 + 4ull * i, 4);
    if (offset < areaStart || offset + (UINT64)PAGE_INFO_SIZE(0) > size) return EFI_INVALID_PARAMETER;
    const PAGE_INFO *page = (const PAGE_INFO *)(block + offset);
    if (offset + 32ull + 4ull * page->ControlCount > size) return EFI_INVALID_PARAMETER;
    status = AppendIndexOffset(&gFormParser.PageIndex, GROW_PAGE_INDEX, (UINT32)(offset - areaStart));
    if (EFI_ERROR(status)) return status;
  }
  status = AppendToRecordBuffer(&gFormParser.RootPage, GROW_ROOT_PAGE, root, (UINT32)rootSize);
  if (EFI_ERROR(status) || size == areaStart) return status;
  return AppendToRecordBuffer(&gFormParser.PageArea, GROW_PAGE_AREA, block + areaStart, (UINT32)(size - areaStart));
}

}  // namespace

EFI_STATUS SplitFormModel(VOID) {
  if (!gFormModel.Parsed || gFormParser.Building) return EFI_NOT_READY;
  FreeSplitBuffers();
  gFormParser.Building = TRUE;
  EFI_STATUS status = SplitFormSetTable();
  if (!EFI_ERROR(status)) status = SplitVariableTable();
  if (!EFI_ERROR(status)) status = SplitPageTable();
  if (EFI_ERROR(status)) {
    DEBUG_PRINT(1, "SplitFormModel: %r\n", status);
    FreeSplitBuffers();
  }
  return status;
}

EFI_STATUS MergeFormModel(PACKAGE_LIST_ENTRY *Entry) {
  if (!Entry) return EFI_INVALID_PARAMETER;
  FORM_SET_TABLE *formSets = gFormModel.FormSetTable;
  VARIABLE_TABLE *variables = gFormModel.VariableTable;
  UINT8 *pages = gFormModel.ModelBase;
  EFI_STATUS status = SplitFormModel();
  if (EFI_ERROR(status)) return status;
  EFI_STATUS parsed = ParseFormPackage(Entry);
  status = AssembleFormSetTable();
  if (!EFI_ERROR(status)) status = AssembleVariableTable();
  if (!EFI_ERROR(status)) status = AssemblePageTable();
  // The control area may have moved while it grew, whatever became of the page table.
  gFormModel.ControlArea = gFormParser.ControlArea.Data;
  // The front end's rows still name the old tables' records: they take the new ones
  // before the old tables are freed.
  if (!EFI_ERROR(status)) BindControlsToPageItems(0);
  if (EFI_ERROR(status)) {
    DEBUG_PRINT(1, "MergeFormModel: the tables were not assembled again: %r\n", status);
    FreeSplitBuffers();
  }
  if (formSets && gFormModel.FormSetTable != formSets && formSets != gFormModel.TemplateFormSetTable)
    FreePoolBuffer(formSets);
  if (variables && gFormModel.VariableTable != variables && variables != gFormModel.TemplateVariableTable)
    FreePoolBuffer(variables);
  if (pages && gFormModel.ModelBase != pages && pages != gFormModel.TemplateBase) FreePoolBuffer(pages);
  return EFI_ERROR(status) ? status : parsed;
}

VOID ResizeValueBuffers(EFI_HII_HANDLE Handle, UINT32 PreviousVariableCount) {
  // The cache arrays already have an entry per variable (the variable table's assembly
  // resized them); the new ones are filled here.
  UINT32 count = GetVariableCount();
  if (gVariableCache)
    for (UINT32 i = PreviousVariableCount; i < count; i++) LoadNewVariableValues(i);
  UINT64 handle = (UINT64)(UINTN)Handle;
  // Rows of removed pages go before rows are rendered again: a page that took its old
  // slot back must not find its old row bound to the record it replaced.
  DisposeRemovedFormRows();
  UINT32 pages = ModelPageCount();
  for (UINT32 p = 1; p < pages; p++) {
    PAGE_INFO *page = ModelPage(p);
    if (!page || page->HiiHandle != handle) continue;
    if ((page->Flags & PAGE_FLAG_DRIVER_TOP) && page->ParentPageIndex == 0)
      page->ParentPageIndex = gFormModel.DynamicPageParent;
    RenderFormRows(p, p + 1);
    // The new page's control defaults join the default caches (and the live values of the
    // variables that came with it).
    StoreControlDefaults(page, PreviousVariableCount);
  }
  if (!gReselect.Pending) return;
  UINT32 target = gFormModel.DynamicPageParent;
  for (UINT32 p = 1; p < pages; p++) {
    PAGE_INFO *page = ModelPage(p);
    if (page && page->HiiHandle == gReselect.HiiHandle && page->FormId == gReselect.FormId) {
      target = p;
      break;
    }
  }
  gReselect.Pending = FALSE;
  EnterAdvancedForm(target);
}

EFI_STATUS ResizeValueBuffersIfGrown(VOID) {
  if (gFormParser.RemovalPending) {
    ResizeValueBuffers((EFI_HII_HANDLE)gFormParser.RemovedHandle, GetVariableCount());
    gFormParser.RemovalPending = FALSE;
    gFormParser.RemovedHandle = 0;
  }
  if (!gFormModel.Parsed || !gFormModel.PackageLists || gFormModel.PackageListCount == 0) return EFI_UNSUPPORTED;
  // Removed pages no new page took are given up for good.
  UINT32 pages = ModelPageCount();
  for (UINT32 p = 1; p < pages; p++) {
    PAGE_INFO *page = ModelPage(p);
    if (page && page->HiiHandle == PAGE_HANDLE_REMOVED) page->HiiHandle = 0;
  }
  return EFI_SUCCESS;
}

// --- Reuse of removed slots ------------------------------------------------------------------

UINT32 TakeFreedControlRecord(UINT32 Size) {
  UINT32 best = MAX_UINT32;
  UINT32 bestAt = 0;
  for (UINT32 i = 0; i < gFreedControlCount; i++) {
    CONTROL_INFO *c = AreaControl(gFreedControls[i]);
    if (!c || c->HiiHandle != 0 || ControlRecordSize(c) != Size || gFreedControls[i] >= best) continue;
    best = gFreedControls[i];
    bestAt = i;
  }
  if (best != MAX_UINT32) gFreedControls[bestAt] = gFreedControls[--gFreedControlCount];
  return best;
}

namespace {

// The page of a form set took slot Slot instead of its provisional index: that index now
// names the slot, and the form set's later pages move down by one.
VOID RenumberAfterReuse(UINT64 Handle, UINT16 Provisional, UINT16 Slot) {
  auto renumber = [&](UINT16 *Index) {
    if (*Index == CONTROL_TARGET_NONE) return;
    if (*Index == Provisional) *Index = Slot;
    else if (*Index > Provisional) (*Index)--;
  };
  FORM_INDEX_TABLE *table = &gFormParser.FormIndex;
  for (UINT16 i = 0; table->Entries && i < table->Count; i++) {
    renumber(&table->Entries[i].PageIndex);
    renumber(&table->Entries[i].ParentPageIndex);
  }
  ForEachBuiltPageOf(Handle, 0, [&](PAGE_INFO *Page, UINT32) {
    renumber(&Page->ParentPageIndex);
    ForEachControl(Page, [&](CONTROL_INFO *c, UINT32) { renumber(&c->TargetPageIndex); });
  });
  // The root page's entry of the form set leads to its first page.
  ForEachControl(BuiltRootPage(), [&](CONTROL_INFO *c, UINT32) {
    if (c->HiiHandle == Handle) renumber(&c->TargetPageIndex);
  });
}

}  // namespace

EFI_STATUS ReuseRemovedPage(PAGE_INFO *Page, UINT32 Size) {
  if (!Page || Size < PAGE_INFO_SIZE(0) || (UINT64)PAGE_INFO_SIZE(0) + 4ull * Page->ControlCount != Size)
    return EFI_INVALID_PARAMETER;
  UINT32 count = IndexBufferCount(&gFormParser.PageIndex);
  for (UINT32 s = 1; s < count; s++) {
    PAGE_INFO *slot = BuiltPage(s);
    // A slot is the same form of the same form set (form ids repeat across form sets).
    if (!slot || slot->HiiHandle != PAGE_HANDLE_REMOVED || slot->FormId != Page->FormId ||
        slot->FormSetIndex != Page->FormSetIndex)
      continue;
    if (slot->ControlCount != Page->ControlCount) {
      RetargetPageReferences(Page);
      return EFI_NOT_FOUND;
    }
    UINT16 provisional = Page->PageIndex;
    slot->HiiHandle = Page->HiiHandle;
    MovePageIntoSlot(s, Page, Size);
    RenumberAfterReuse(Page->HiiHandle, provisional, (UINT16)s);
    return EFI_SUCCESS;
  }
  return EFI_NOT_FOUND;
}

VOID MovePageIntoSlot(UINT32 Slot, PAGE_INFO *Page, UINT32 Size) {
  PAGE_INFO *slot = BuiltPage(Slot);
  if (!slot || !Page || PAGE_INFO_SIZE(slot->ControlCount) != Size) return;
  UINT16 own = Page->PageIndex;
  UINT16 target = GetFormPageIndex(Page->FormId);
  ForEachControl(Page, [&](CONTROL_INFO *c, UINT32) {
    if (c->TargetPageIndex == own) c->TargetPageIndex = (UINT16)Slot;
    c->PageIndex = (UINT16)Slot;
  });
  // The slot's old record is about to be overwritten: its controls are not the form's.
  ForEachBuiltPageOf(Page->HiiHandle, Slot, [&](PAGE_INFO *Other, UINT32) {
    if (target != 0)
      ForEachControl(Other, [&](CONTROL_INFO *c, UINT32) {
        if (c->TargetPageIndex == target) c->TargetPageIndex = (UINT16)Slot;
      });
    if (Other->ParentPageIndex == own) Other->ParentPageIndex = (UINT16)Slot;
  });
  Page->PageIndex = (UINT16)Slot;
  memcpy(slot, Page, Size);
}

VOID RetargetPageReferences(const PAGE_INFO *Page) {
  if (!Page) return;
  UINT16 target = GetFormPageIndex(Page->FormId);
  if (target == 0 || target == Page->PageIndex) return;
  auto retarget = [&](CONTROL_INFO *c, UINT32) {
    if (c->TargetPageIndex == target) c->TargetPageIndex = Page->PageIndex;
  };
  ForEachBuiltPageOf(Page->HiiHandle, 0, [&](PAGE_INFO *Other, UINT32) { ForEachControl(Other, retarget); });
  ForEachControl(Page, retarget);
}
