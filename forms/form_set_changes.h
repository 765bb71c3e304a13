// Package lists that drivers add, extend and remove while setup runs: the HII database's
// notifications are queued, and the setup's main loop merges them into the form model
// between passes, outside any driver call.
//
// New package lists become new pages. The pages of a removed list keep their slots
// (handle PAGE_HANDLE_REMOVED) while the removal is pending, so that the list's forms,
// when they come back, take the same page indexes and every REF target and parent that
// names them stays valid. An extended list is parsed again into the model.
#pragma once

#include "forms/form_model.h"
#include "uefi/protocol/hii_database.h"

// Notification types the queue acts on (the HII database's notify types).
#define FORM_UPDATE_NEW_LIST 1      // a package list with forms was registered
#define FORM_UPDATE_REMOVED 2       // a forms package was removed from a list
#define FORM_UPDATE_ADDED 8         // a forms package was added to an existing list

// One queued notification. Next leads towards older nodes, Previous towards newer ones.
typedef struct FORM_UPDATE_NODE {
  UINT64 HiiHandle;
  UINT64 NotifyType;
  UINT8 *FormsPackage;       // copy of the list's forms package (types 1 and 8; may be null)
  UINT64 PackageListSize;    // bytes of the exported package list
  struct FORM_UPDATE_NODE *Next;
  struct FORM_UPDATE_NODE *Previous;
} FORM_UPDATE_NODE;
static_assert(offsetof(FORM_UPDATE_NODE, NotifyType) == 8);
static_assert(offsetof(FORM_UPDATE_NODE, FormsPackage) == 16);
static_assert(offsetof(FORM_UPDATE_NODE, PackageListSize) == 24);
static_assert(offsetof(FORM_UPDATE_NODE, Next) == 32);
static_assert(offsetof(FORM_UPDATE_NODE, Previous) == 40);
static_assert(sizeof(FORM_UPDATE_NODE) == 48);

typedef struct {
  UINT64 Count;
  FORM_UPDATE_NODE *Oldest;
  FORM_UPDATE_NODE *Newest;
} FORM_UPDATE_QUEUE;
static_assert(offsetof(FORM_UPDATE_QUEUE, Oldest) == 8);
static_assert(offsetof(FORM_UPDATE_QUEUE, Newest) == 16);
static_assert(sizeof(FORM_UPDATE_QUEUE) == 24);

// The queue (null until the first notification), its pending-update flag and the number
// of package lists parsed from IFR that "DynamicPageCount" holds.
extern FORM_UPDATE_QUEUE *gFormUpdateQueue;
extern BOOLEAN gFormUpdatePending;
extern UINT64 gDynamicPageCounter;

// Modes of RemoveFormUpdateNodes.
#define FORM_UPDATE_REMOVE_NODE 0             // the given node
#define FORM_UPDATE_REMOVE_HANDLE 1           // every node of the handle but the given one
#define FORM_UPDATE_REMOVE_HANDLE_AND_TYPE 3  // of the handle and the given node's type, but it

// Queues one notification (the notify function's work): a node with a copy of the list's
// forms package for types 1 and 8. EFI_OUT_OF_RESOURCES queues nothing.
EFI_STATUS QueueFormPackageChange(EFI_HII_HANDLE Handle, EFI_HII_DATABASE_NOTIFY_TYPE NotifyType);
// Unlinks a node of the queue and frees it with the package copy it still holds.
VOID UnlinkFormUpdateNode(FORM_UPDATE_NODE *Node);
// Unlinks nodes (modes above); Handle 0 takes the node's handle. EFI_NOT_FOUND when
// nothing was unlinked, EFI_INVALID_PARAMETER without a queue.
EFI_STATUS RemoveFormUpdateNodes(UINT32 Mode, UINT64 Handle, FORM_UPDATE_NODE *Node);
// Prunes the queue of notifications that cancel or repeat each other; changes nothing in
// the model.
EFI_STATUS ProcessFormUpdateNotifications(VOID);
// Applies the queue, oldest node first, then clears the pending flag. Does nothing while
// a driver call is in progress: the queue waits for a later pass.
VOID ApplyFormUpdateQueue(VOID);
// Drops every queued node and the removal state (the model is freed or built anew).
VOID FreeFormUpdateQueue(VOID);
// Forgets the queue without freeing it (its pool belonged to a machine that is gone).
VOID ForgetFormUpdateState(VOID);

// A package list that was not part of the model: a new entry, its pages merged, the value
// buffers grown and the dynamic page counter raised on success. The forms package copy
// (null: fetched here) is taken over in every case.
EFI_STATUS AddFormSetPages(EFI_HII_HANDLE Handle, UINT8 *FormsPackage, UINT64 PackageListSize);
// Marks the pages of a removed list removed, frees their controls (closing their refresh
// events), lowers the counter and drops the entry's package copy. Always EFI_SUCCESS.
EFI_STATUS RemoveFormSetPages(EFI_HII_HANDLE Handle);
// Parses one package list into the assembled model; the status of the parse.
EFI_STATUS MergeFormModel(PACKAGE_LIST_ENTRY *Entry);
// Copies the assembled tables back into the parser's growable buffers.
EFI_STATUS SplitFormModel(VOID);
// After a merge: value buffers of the new variables read from storage, and the dynamic
// top pages of the handle given their parent.
VOID ResizeValueBuffers(EFI_HII_HANDLE Handle, UINT32 PreviousVariableCount);
// After a driver call or a pass over the queue: finishes a pending removal and frees the
// slots of removed pages that no new page took. EFI_UNSUPPORTED without a model.
EFI_STATUS ResizeValueBuffersIfGrown(VOID);
// Writes the counter to "DynamicPageCount" and refreshes its cache entry.
VOID WriteDynamicPageCounter(UINT64 Count);

// Bytes of the blocks the last assembly made: a split checks every offset of a table
// against the size recorded for it (a table it does not know is not split).
typedef struct {
  const VOID *FormSetTable;
  UINT32 FormSetTableSize;
  const VOID *VariableTable;
  UINT32 VariableTableSize;
  const VOID *PageTable;
  UINT32 PageTableSize;
} ASSEMBLED_TABLE_SIZES;
extern ASSEMBLED_TABLE_SIZES gAssembledTableSizes;

// Slot reuse while a removal is pending (the parser's append operations):
// places the page in a removed page's slot of the same form id (EFI_SUCCESS: not to be
// appended); anything else appends it.
EFI_STATUS ReuseRemovedPage(PAGE_INFO *Page, UINT32 Size);
VOID MovePageIntoSlot(UINT32 Slot, PAGE_INFO *Page, UINT32 Size);
VOID RetargetPageReferences(const PAGE_INFO *Page);
// The offset of the first freed control record of exactly Size bytes, taken for reuse;
// MAX_UINT32 when there is none.
UINT32 TakeFreedControlRecord(UINT32 Size);
