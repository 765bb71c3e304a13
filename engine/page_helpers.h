// Page lookups in the form model and the page navigation history: which page "back"
// returns to. A page is a page index of the current PAGE_TABLE; the history records the
// pages by package-list handle and form id, so it survives a rebuild of the page table
// that moves a page to another index.
#pragma once

#include "forms/form_model.h"
#include "uefi/uefi.h"

// One history entry: the page that was entered and the page it was entered from (both 0
// for the entry that has no page before it).
typedef struct {
  UINT64 HiiHandle;
  UINT32 FormId;
  UINT32 PadAfterFormId;
  UINT64 PreviousHiiHandle;
  UINT32 PreviousFormId;
  UINT32 PadAfterPreviousFormId;
} PAGE_HISTORY_ENTRY;
static_assert(sizeof(PAGE_HISTORY_ENTRY) == 32);
static_assert(offsetof(PAGE_HISTORY_ENTRY, FormId) == 8);
static_assert(offsetof(PAGE_HISTORY_ENTRY, PreviousHiiHandle) == 16);
static_assert(offsetof(PAGE_HISTORY_ENTRY, PreviousFormId) == 24);

// Entries the history grows by (and keeps spare beyond the page count when first made).
#define PAGE_HISTORY_GROWTH 20u

// The page record of a page index: EFI_NOT_READY without a current page table,
// EFI_INVALID_PARAMETER for an index not below the page count (or a null Page).
EFI_STATUS GetPageRecord(UINT32 PageIndex, PAGE_INFO **Page);
// True when the page exists and holds a MODAL_TAG op (page flag 0x10).
BOOLEAN PageHasFlag10(UINT32 PageIndex);

// The history entry of a page and the page it was entered from. EFI_NOT_FOUND when the
// history is empty, the page is not in it, its entry has no page before it (*EntryIndex 0)
// or that page no longer exists; on success *BackPageIndex is the page to go back to.
EFI_STATUS FindPageHistoryEntry(UINT32 PageIndex, UINT32 *BackPageIndex, UINT32 *EntryIndex);
// Records a move between two pages. Moving to a page already in the history cuts the
// history just after it (EFI_NOT_FOUND when that is the first entry, which has no page
// before it); any other target is appended. EFI_ABORTED for a target that does not exist,
// EFI_OUT_OF_RESOURCES (with the history emptied) when it cannot grow.
EFI_STATUS RecordPageHistory(UINT32 FromPageIndex, UINT32 ToPageIndex);

// The recorded entries (for the text-mode page interface and tests).
UINT32 GetPageHistoryLength(VOID);
const PAGE_HISTORY_ENTRY *GetPageHistoryEntry(UINT32 EntryIndex);
// The page that started the history (0 while there is none).
UINT32 GetPageHistoryStartPage(VOID);

// Frees the history (the engine's clean-up; the next move starts a new one).
VOID FreePageHistory(VOID);
// Forgets the history without freeing it: its pool belonged to a machine that is gone.
VOID ForgetPageHistory(VOID);
