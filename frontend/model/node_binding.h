// The binding between a layout node and its widget: a new widget gets its descriptor,
// properties and activate callback; what the node shows (its display value, as text or
// raw data), which data item its widget edits, whether it takes the focus and whether it
// is normal, grayed or hidden are worked out here and kept current. Refresh is lazy:
// changes raise pending levels, and ProcessNodeUpdates applies them.
#pragma once

#include "frontend/model/layout_nodes.h"
#include "toolkit/widgets/date_picker.h"
#include "uefi/uefi.h"

// --- Owned records the binding reads ------------------------------------------------------------
// The pages that own these items fill the records; the binding only reads them (and calls a
// list record's callback to have it filled). The records of the list, choice, favourites
// and text items are those of node_events.h.

// The owned data of the tab buttons and of the back header's button (item kinds 0x10004 and
// 0x10018).
typedef struct {
  UINT64 Name;            // tabs: form id; back button: string id
  EFI_GUID FormSet;
  VOID *Callback;
  UINT64 PageToOpen;
  VOID *PageRecord;       // back button: the PAGE_INFO
  UINT16 PageIndex;
  UINT16 FormId;
  UINT16 ParentPageIndex;
} PAGE_LINK_DATA;
static_assert(offsetof(PAGE_LINK_DATA, FormSet) == 8);
static_assert(offsetof(PAGE_LINK_DATA, Callback) == 24);
static_assert(offsetof(PAGE_LINK_DATA, PageToOpen) == 32);
static_assert(offsetof(PAGE_LINK_DATA, PageRecord) == 40);
static_assert(offsetof(PAGE_LINK_DATA, PageIndex) == 48);
static_assert(offsetof(PAGE_LINK_DATA, FormId) == 50);
static_assert(offsetof(PAGE_LINK_DATA, ParentPageIndex) == 52);

// The row id of the language list, whose option list is the front end's language list.
#define LANGUAGE_LIST_ROW_ID 21
// A data-item kind that stands for a 16-bit range whose limits come from the item kind (the
// date/time dialog's fields and the address octets).
#define NODE_DATA_ITEM_FIELD_RANGE 111

// The first set-up of a new widget (NODE_STEP_INIT): binding, properties, activate callback.
VOID InitNodeWidget(LAYOUT_NODE *Node);
// The second set-up of a widget (NODE_STEP_CONTENT), and what the content update level does:
// data item, then text, focusability and state.
VOID UpdateNodeContent(LAYOUT_NODE *Node);
// Level 2: the display value handed to the widget (nothing when the value kind is 0).
VOID UpdateNodeText(LAYOUT_NODE *Node);
VOID UpdateNodeFocusable(LAYOUT_NODE *Node);
// Level 1: the display state computed, stored in the descriptor and given to the widget.
VOID UpdateNodeState(LAYOUT_NODE *Node);
// Applies and clears the pending levels of a subtree.
VOID ProcessNodeUpdates(LAYOUT_NODE *Node);
// The display state of a descriptor (DISPLAY_STATE_*); null descriptors give 0.
VOID ComputeBindingState(UINT8 *State, const NODE_DESCRIPTOR *Descriptor);
// The DATA_ITEM_* record the node's widget edits (pool, owned by the receiver), or null.
VOID *BuildBindingDataItem(LAYOUT_NODE *Node, VOID **Item);
// The display value of a descriptor (pool, owned by the receiver) and its length in bytes;
// null and 0 when it has none. A node without a descriptor passes the node itself, which
// yields nothing.
VOID *GetBindingDisplayValue(const NODE_DESCRIPTOR *Descriptor, VOID **Value, UINT32 *Length);
// The page's title joined to the titles of the pages above it by "\" (pool), or null. With
// gPagePathDepthLimited set, the pages more than gPagePathDepthLimit levels above the page
// are left out, except the top-level page.
CHAR16 *GetPagePathText(UINT32 PageIndex);
// Raises levels over a subtree after values may have changed.
VOID MarkNodesForRefresh(LAYOUT_NODE *Node);
// Level 4 for the one-of value nodes of a subtree.
VOID MarkBindingKindNodesForRebuild(LAYOUT_NODE *Node);
// Level 4 for numeric and string value nodes, level 2 for their parents.
VOID MarkNumericRowsForRebuild(LAYOUT_NODE *Node);
// Marks the three permanent page trees and refreshes every page.
VOID RefreshAllPageNodes(VOID);
// The shown control list (ITEM_KIND_FORM_CONTROLS) below a form row, or null.
LAYOUT_NODE *FindActiveSubpageNode(LAYOUT_NODE *Node);
VOID RefreshGroupNodeValues(LAYOUT_NODE *Group, BOOLEAN RereadPrompts);
VOID RefreshPageNodeValues(LAYOUT_NODE *Node);
// After an edit (or ESC on a date or time control): the base page's values re-read and its
// levels applied. The argument is not used.
VOID RefreshBasePageValues(VOID *Unused);

// The year range of dates edited in setup, one rule for the date dialog's ranges and for
// the typed or stepped years: 1998 to 2097.
#define SETUP_YEAR_FIRST 1998
#define SETUP_YEAR_LAST 2097
// The calendar is the toolkit's own (toolkit/widgets/date_picker.h), shared with the date
// picker: IsLeapYear(Year) and DaysInMonth(Month, Year) -- the MONTH comes first. For a
// month outside 1-12 it answers 31; callers that take the month from outside check it.

// The page refresh that the confirmation dialog's Part provides (every page tree's values
// re-read); set by that page code, null until then.
extern VOID (*gRefreshAllPagesHandler)(VOID);
