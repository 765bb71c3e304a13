// Page lookups and the page navigation history. The history is a pool-backed array of
// PAGE_HISTORY_ENTRY records: the first move makes it with room for every page plus a
// margin, and it grows by PAGE_HISTORY_GROWTH entries when full. Pages are matched by
// package-list handle and form id, never by index, because form-set changes rebuild the
// page table while the history is kept.
#include "engine/page_helpers.h"

#include <string.h>

#include "common/pool.h"

namespace {

struct PAGE_HISTORY {
  PAGE_HISTORY_ENTRY *Entries;  // null until the first move
  UINT32 Capacity;
  UINT32 Length;
  UINT32 StartPage;  // the page the first move went to
};

PAGE_HISTORY gHistory;

// True when the page record is the page named by Handle and FormId. A page of a removed
// package list keeps its old form id but is no longer that page.
BOOLEAN PageIs(const PAGE_INFO *Page, UINT64 Handle, UINT32 FormId) {
  return Page->HiiHandle != PAGE_HANDLE_REMOVED && Page->HiiHandle == Handle && Page->FormId == FormId;
}

// The first page, from the start page on and then from page 0, named by Handle and FormId.
BOOLEAN FindPageByName(UINT64 Handle, UINT32 FormId, UINT32 *PageIndex) {
  UINT32 count = GetPageCount();
  UINT32 start = gHistory.StartPage < count ? gHistory.StartPage : 0;
  for (UINT32 n = 0; n < count; n++) {
    UINT32 index = (start + n) % count;
    PAGE_INFO *page = nullptr;
    if (EFI_ERROR(GetPageRecord(index, &page))) continue;
    if (PageIs(page, Handle, FormId)) {
      *PageIndex = index;
      return TRUE;
    }
  }
  return FALSE;
}

// The first entry whose page is the given one.
BOOLEAN FindEntryOf(const PAGE_INFO *Page, UINT32 *EntryIndex) {
  for (UINT32 i = 0; i < gHistory.Length; i++) {
    const PAGE_HISTORY_ENTRY *e = &gHistory.Entries[i];
    if (PageIs(Page, e->HiiHandle, e->FormId)) {
      *EntryIndex = i;
      return TRUE;
    }
  }
  return FALSE;
}

BOOLEAN HasPrevious(const PAGE_HISTORY_ENTRY *Entry) {
  return Entry->PreviousHiiHandle != 0 || Entry->PreviousFormId != 0;
}

// Drops every entry after the first Keep ones (their bytes zeroed).
VOID CutHistory(UINT32 Keep) {
  if (Keep >= gHistory.Length) return;
  memset(&gHistory.Entries[Keep], 0, (UINTN)(gHistory.Length - Keep) * sizeof(PAGE_HISTORY_ENTRY));
  gHistory.Length = Keep;
}

// Makes room for one more entry; FALSE when the pool refuses.
BOOLEAN GrowHistory(VOID) {
  if (gHistory.Length < gHistory.Capacity) return TRUE;
  if (gHistory.Capacity > MAX_UINT32 - PAGE_HISTORY_GROWTH) return FALSE;
  UINT32 capacity = gHistory.Capacity + PAGE_HISTORY_GROWTH;
  PAGE_HISTORY_ENTRY *grown =
      (PAGE_HISTORY_ENTRY *)AllocateZeroedPoolBuffer((UINTN)capacity * sizeof(PAGE_HISTORY_ENTRY));
  if (!grown) return FALSE;
  memcpy(grown, gHistory.Entries, (UINTN)gHistory.Length * sizeof(PAGE_HISTORY_ENTRY));
  FreePoolBuffer(gHistory.Entries);
  gHistory.Entries = grown;
  gHistory.Capacity = capacity;
  return TRUE;
}

}  // namespace

EFI_STATUS GetPageRecord(UINT32 PageIndex, PAGE_INFO **Page) {
  if (!Page) return EFI_INVALID_PARAMETER;
  if (!gFormModel.PageTable || !gFormModel.ModelBase) return EFI_NOT_READY;
  if (PageIndex >= GetPageCount()) return EFI_INVALID_PARAMETER;
  PAGE_INFO *page = GetPageInfo(PageIndex);
  if (!page) return EFI_INVALID_PARAMETER;
  *Page = page;
  return EFI_SUCCESS;
}

BOOLEAN PageHasFlag10(UINT32 PageIndex) {
  PAGE_INFO *page = nullptr;
  if (EFI_ERROR(GetPageRecord(PageIndex, &page))) return FALSE;
  return (page->Flags & PAGE_FLAG_MODAL) ? TRUE : FALSE;
}

EFI_STATUS FindPageHistoryEntry(UINT32 PageIndex, UINT32 *BackPageIndex, UINT32 *EntryIndex) {
  if (!BackPageIndex || !EntryIndex) return EFI_INVALID_PARAMETER;
  if (!gHistory.Entries || gHistory.Length == 0) return EFI_NOT_FOUND;
  PAGE_INFO *page = nullptr;
  EFI_STATUS status = GetPageRecord(PageIndex, &page);
  if (EFI_ERROR(status)) return status;
  UINT32 entry = 0;
  if (!FindEntryOf(page, &entry)) return EFI_NOT_FOUND;
  const PAGE_HISTORY_ENTRY *e = &gHistory.Entries[entry];
  if (!HasPrevious(e)) {
    *EntryIndex = 0;
    return EFI_NOT_FOUND;
  }
  UINT32 back = 0;
  if (!FindPageByName(e->PreviousHiiHandle, e->PreviousFormId, &back)) return EFI_NOT_FOUND;
  *EntryIndex = entry;
  *BackPageIndex = back;
  return EFI_SUCCESS;
}

EFI_STATUS RecordPageHistory(UINT32 FromPageIndex, UINT32 ToPageIndex) {
  if (FromPageIndex == ToPageIndex) return EFI_SUCCESS;
  if (!gHistory.Entries) {
    UINT32 pages = GetPageCount();
    if (pages > MAX_UINT32 - PAGE_HISTORY_GROWTH) return EFI_OUT_OF_RESOURCES;
    UINT32 capacity = pages + PAGE_HISTORY_GROWTH;
    gHistory.Entries =
        (PAGE_HISTORY_ENTRY *)AllocateZeroedPoolBuffer((UINTN)capacity * sizeof(PAGE_HISTORY_ENTRY));
    if (!gHistory.Entries) return EFI_OUT_OF_RESOURCES;
    gHistory.Capacity = capacity;
    gHistory.Length = 0;
    gHistory.StartPage = ToPageIndex;
  }
  PAGE_INFO *target = nullptr;
  if (EFI_ERROR(GetPageRecord(ToPageIndex, &target))) return EFI_ABORTED;

  // A page already in the history: going there again forgets what came after it. This
  // holds even when the page it was entered from has gone (its entry still names it).
  UINT32 entry = 0;
  if (FindEntryOf(target, &entry)) {
    if (!HasPrevious(&gHistory.Entries[entry])) {
      CutHistory(1);
      return EFI_NOT_FOUND;
    }
    CutHistory(entry + 1);
    return EFI_SUCCESS;
  }

  if (!GrowHistory()) {
    FreePageHistory();
    return EFI_OUT_OF_RESOURCES;
  }
  PAGE_HISTORY_ENTRY *e = &gHistory.Entries[gHistory.Length];
  memset(e, 0, sizeof(*e));
  e->HiiHandle = target->HiiHandle;
  e->FormId = target->FormId;
  if (gHistory.Length == 0) {
    // The first entry starts the history (a first move to a page that does not exist
    // made the history but recorded nothing).
    gHistory.StartPage = ToPageIndex;
  } else {
    const PAGE_HISTORY_ENTRY *last = &gHistory.Entries[gHistory.Length - 1];
    e->PreviousHiiHandle = last->HiiHandle;
    e->PreviousFormId = last->FormId;
  }
  gHistory.Length++;
  return EFI_SUCCESS;
}

UINT32 GetPageHistoryLength(VOID) { return gHistory.Entries ? gHistory.Length : 0; }

const PAGE_HISTORY_ENTRY *GetPageHistoryEntry(UINT32 EntryIndex) {
  if (!gHistory.Entries || EntryIndex >= gHistory.Length) return nullptr;
  return &gHistory.Entries[EntryIndex];
}

UINT32 GetPageHistoryStartPage(VOID) { return gHistory.Entries ? gHistory.StartPage : 0; }

VOID FreePageHistory(VOID) {
  FreeAndNullPointer(&gHistory.Entries);
  gHistory.Capacity = 0;
  gHistory.Length = 0;
  gHistory.StartPage = 0;
}

VOID ForgetPageHistory(VOID) {
  gHistory.Entries = nullptr;
  gHistory.Capacity = 0;
  gHistory.Length = 0;
  gHistory.StartPage = 0;
}
