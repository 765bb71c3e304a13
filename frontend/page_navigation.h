// The front end's navigation over the engine's form model: one page back, to a form page
// by its page index, opening a form page node, finding a page by its form id; the live
// refresh of date, time and refreshing controls on every page tick; the form rows bound
// again to a model the engine rebuilt, and the special controls of a page expanded anew.
#pragma once

#include "forms/form_model.h"
#include "frontend/form_row_door.h"
#include "frontend/model/layout_nodes.h"
#include "uefi/uefi.h"

// The main setup form set, whose pages FindPageByFormId looks at.
inline EFI_GUID gMainSetupFormSetGuid = {0x7B59104A, 0xC00D, 0x4158, {0x87, 0xFF, 0xF0, 0x4D, 0x63, 0x96, 0xA9, 0x15}};

// Node keys of this navigation.
#define NODE_KEY_PAGE_TAB_LIST 0x1003     // a page's tab list (below its first child)
#define NODE_KEY_BACK_HEADER 0x10011      // the back header leading a control list
#define ITEM_KIND_PAGE_PATH 0x10018       // the back header's button (its page link)
// The form id of the form whose readouts the pointer device's busy state holds back.
#define LIVE_REFRESH_POINTER_FORM_ID 10013
// The suppress-if compare value of an action control whose driver is called on each tick.
#define LIVE_ACTION_CALL_COMPARE_VALUE 11
// The special-item compare value of the template of a special list.
#define SPECIAL_LIST_TEMPLATE_COMPARE_VALUE 0xFFFF

// A form id and form set, as FindPageByFormIdAndFormSet looks them up.
typedef struct {
  UINT64 FormId;
  EFI_GUID FormSet;
} FORM_PAGE_KEY;
static_assert(offsetof(FORM_PAGE_KEY, FormSet) == 8);

// One page back from the current page: to the parent page (EFI_UNSUPPORTED), or at a
// top-level page the "Exit Without Saving" confirmation (0). EFI_UNSUPPORTED when the
// current page has no form page node.
EFI_STATUS GoBackOnePage(UINTN Ignored);
// Opens the form page node whose page has that page index (nothing when none).
VOID GoToFormPage(UINT32 PageIndex);
// Makes the node the base page for the page and shows it.
VOID OpenPageNode(LAYOUT_NODE *Node, PAGE_INFO *Page);
// The first page with a handle of the main setup form set with the form id; null when
// none. *Out gets it too (when Out is given).
PAGE_INFO *FindPageByFormId(UINT16 FormId, PAGE_INFO **Out);
// The first page with a handle whose form id and form set are the key's; null when none.
PAGE_INFO *FindPageByFormIdAndFormSet(const FORM_PAGE_KEY *Key, PAGE_INFO **Out);
// The form set GUID of a page; null when the page's form-set index names none.
const EFI_GUID *GetPageFormSetGuid(const PAGE_INFO *Page);

// One tick of the live refresh over a subtree; *Changed is set when a value may have
// changed.
VOID RefreshLiveControlItem(LAYOUT_NODE *Node, BOOLEAN *Changed);
// Re-expands the special controls of one form page in place.
VOID RebuildPageItems(LAYOUT_NODE *Node, PAGE_INFO *Page);
// Frees a row tree (children first, then the node's own records and the node).
VOID FreeGuiItemTree(LAYOUT_NODE *Node);

// The form-page nodes GoBackOnePage and GoToFormPage look through: the form rows of the
// advanced mode's form list. A node is skipped when it is excluded from navigation.
// The page list and the exclusion test are the advanced mode page's; until it is built
// no node is found.
LAYOUT_NODE *FirstFormPageNode(VOID);
LAYOUT_NODE *NextFormPageNode(LAYOUT_NODE *Node);
// The page a form-page node is bound to (its descriptor's data), or null.
PAGE_INFO *FormPageNodePage(const LAYOUT_NODE *Node);
// The advanced mode's form-row property table, which RebuildPageItems applies to a rebuilt
// control list; the advanced mode page sets it when it builds (null: not applied).
extern const PROPERTY_TABLE_ROW *gFormRowPropertyTable;
// Set by RebuildPageItems when it rebuilt rows (the restore-focus flag of the navigation).
extern UINT8 gPageItemsRebuilt;
