// The advanced mode page: the full setup with its header (clock, shortcut buttons), the tab
// strip (one tab per top-level engine page), the form area where every rendered engine page
// is a form row (a scrollable list of control rows), the help line under it, the hardware
// monitor column and the bottom bar. Also the lookups of form rows, the focused control's
// help, the monitor column's once-a-second tick and the built-in default favourites.
#pragma once

#include "forms/form_model.h"
#include "frontend/form_row_door.h"
#include "frontend/model/layout_nodes.h"
#include "frontend/model/node_binding.h"
#include "uefi/uefi.h"

// --- Node keys and item kinds of the page --------------------------------------------------
#define ADVANCED_NODE_KEY_ROOT 30720
#define ADVANCED_NODE_KEY_VERSION 30726
#define ADVANCED_NODE_KEY_FORM_AREA 30743
#define ADVANCED_NODE_KEY_TAB_STRIP 30744
#define ADVANCED_NODE_KEY_TAB 30745
#define ADVANCED_NODE_KEY_BACK_BUTTON 30746
#define ADVANCED_NODE_KEY_FORM_LIST 30747
#define ADVANCED_NODE_KEY_FORM_ROW 30748
#define ADVANCED_NODE_KEY_FORM_BACKGROUND 30749
#define ADVANCED_NODE_KEY_CONTROL_LIST 30750
#define ADVANCED_NODE_KEY_HELP_LABEL 30753
#define ADVANCED_NODE_KEY_MONITOR_COLUMN 30754
#define ADVANCED_NODE_KEY_MONITOR_LIST 30755
#define ADVANCED_NODE_KEY_MONITOR_SECTION 30756
#define ADVANCED_NODE_KEY_MONITOR_TITLE 30759
#define ADVANCED_NODE_KEY_MONITOR_ROW 30760
#define ADVANCED_NODE_KEY_MONITOR_ROW_LAST 30761
#define ADVANCED_NODE_KEY_MONITOR_LABEL 30762
#define ADVANCED_NODE_KEY_MONITOR_LABEL_LAST 30763
#define ADVANCED_NODE_KEY_MONITOR_VALUE 30764
#define ADVANCED_NODE_KEY_MONITOR_VALUE_LAST 30765
#define ADVANCED_NODE_KEY_MONITOR_SEPARATOR 30766
#define ADVANCED_NODE_KEY_SEPARATOR 30789
#define ADVANCED_NODE_KEY_SUBMENU_ARROW 30790
#define ADVANCED_NODE_KEY_BACK_ARROW 30791

// Row keys of the control rows (widths in the form-row property table).
#define FORM_ROW_KEY_GROUP 0x10000
#define FORM_ROW_KEY_PROMPT 0x10001
#define FORM_ROW_KEY_BUTTON 0x10002
#define FORM_ROW_KEY_SUBTITLE_OP 0x10005
#define FORM_ROW_KEY_TEXT 0x10006
#define FORM_ROW_KEY_CHECKBOX 0x10009
#define FORM_ROW_KEY_ONE_OF 0x1000B
#define FORM_ROW_KEY_SUBTITLE 0x1000D
#define FORM_ROW_KEY_BACK_HEADER 0x10011
#define FORM_ROW_KEY_PROMPT_LEVEL 0x10013    // 0x10013-0x10017: prompt level variants
#define FORM_ROW_KEY_ONE_OF_LEVEL 0x10018    // 0x10018-0x1001C: one-of level variants
#define FORM_ROW_KEY_WIDE_SUBTITLE 0x1001D
#define FORM_ROW_KEY_WIDE_TEXT 0x1001E
#define FORM_ROW_KEY_WIDE_TEXT_VALUE 0x1001F
#define FORM_ROW_KEY_TEXT_GROUP 0x10020      // subtitles and texts
#define FORM_ROW_KEY_DATE_GROUP 0x10021      // dates and times
#define FORM_ROW_KEY_SUBMENU_GROUP 0x10022

#define ITEM_KIND_ADVANCED_TAB 0x10004
#define ITEM_KIND_ADVANCED_SHORTCUT 0x10028
#define ITEM_KIND_ADVANCED_BUTTON 0x10015
#define ITEM_KIND_ADVANCED_LABEL 0x10013
#define ITEM_KIND_ADVANCED_TAB_STRIP 0x1000F
#define ITEM_KIND_MONITOR_COLUMN 0x10019
#define ITEM_KIND_BACK_BUTTON 0x10018

// The form ids the page treats specially.
#define ADVANCED_MAIN_FORM_ID 10001       // the main page: its index groups the top pages
#define ADVANCED_START_FORM_ID 10004      // "Main", the form the advanced mode opens on
#define ADVANCED_SKIPPED_FORM_ID 10005    // never rendered
#define ADVANCED_FAVORITES_FORM_ID 10003
#define ADVANCED_WIDE_TEXT_FORM_ID 10082  // subtitles and texts use the wide keys
#define ADVANCED_LIVE_ONE_OF_FORM_ID 10013
// A page whose flags have this bit gets no tab.
#define ADVANCED_PAGE_HIDDEN_FLAG 0x01

// The prompt that turns a text into a separator line.
#define FORM_ROW_SEPARATOR_PROMPT u":--:"

// --- The page ------------------------------------------------------------------------------
// Builds the page once (frame, tabs, FAQ popup, monitor column and the pre-rendered form
// rows); the root is kept in gAdvancedPageNode. Null when the frame could not be built.
LAYOUT_NODE *BuildAdvancedModePage(VOID);
// The frame's 36 rows (the brand logo left out when the board item byte asks for it).
LAYOUT_NODE *BuildAdvancedPageFrame(VOID);
// The tab buttons under the tab strip; sets gMainPageIndex.
VOID BuildAdvancedTabs(VOID);
// The FAQ popup of the advanced mode (kept in gAdvancedFaqPopupNode).
LAYOUT_NODE *BuildAdvancedFaqPopup(VOID);
// The monitor sections under the monitor list.
VOID BuildHardwareMonitorPanel(VOID);
// Frees the page, its popup and every form row (the end of a driver life, and tests).
VOID FreeAdvancedModePage(VOID);

// The page index of the main page (form id 10001); 0 until the tabs are built.
extern UINT16 gMainPageIndex;
// The advanced FAQ popup's root, or null.
extern LAYOUT_NODE *gAdvancedFaqPopupNode;

// The form list (node key 30747), the tab strip (30744) and the help label (30753) of the
// built page; null before it is built.
LAYOUT_NODE *GetAdvancedFormList(VOID);
LAYOUT_NODE *GetAdvancedTabStrip(VOID);
LAYOUT_NODE *GetAdvancedHelpLabel(VOID);

// --- Form rows -----------------------------------------------------------------------------
// RenderFormRows and FindFormRowByIndex are declared in the door header.
// The first form row whose form id is FormId, or null.
LAYOUT_NODE *FindFormRowByPageKey(UINT16 FormId);
// Adds the back header (arrow and back button) at the end of the control list.
VOID AddFormBackHeader(LAYOUT_NODE *ControlList, PAGE_INFO *Page);
// Switches a prompt's node key to its readout-level variant.
VOID MapRowStyleByState(LAYOUT_NODE *Label, UINT8 Level);

// The form-row fields of a form row's descriptor. Null-safe: a node that is not a form row
// gives 0 and is not changed.
BOOLEAN IsAdvancedFormRow(const LAYOUT_NODE *Node);
UINT16 GetFormRowPageIndex(const LAYOUT_NODE *Row);
UINT16 GetFormRowFormId(const LAYOUT_NODE *Row);
// The remembered control of the row (the one that showed its help last).
UINT64 GetFormRowRememberedOrdinal(const LAYOUT_NODE *Row);
UINT64 GetFormRowRememberedInstanceKey(const LAYOUT_NODE *Row);
VOID SetFormRowRememberedControl(LAYOUT_NODE *Row, UINT64 Ordinal, UINT64 InstanceKey);

// The two keys that, with the page's form id, find a control again after the form model
// was rebuilt.
UINT64 GetControlOrdinal(const CONTROL_INFO *Control);
UINT64 GetControlInstanceKey(const CONTROL_INFO *Control);

// The row callback of every control-row group: shows the control's help in the help label
// (event data null or a zero flag: the group took the focus; a non-zero flag: cleared).
VOID OnFormControlHelp(NODE_DESCRIPTOR *Descriptor, VOID *EventData, UINT32 Size, INT32 *EventRecord);

// --- Hardware monitor ----------------------------------------------------------------------
// The once-a-second tick of the monitor column.
VOID CycleHardwareMonitorText(VOID);
// The position of the rotation (0-10), for tests and the page's own refresh.
extern UINT8 gHardwareMonitorPosition;

// --- Default favourites --------------------------------------------------------------------
// One favourite: the control's ordinal and instance key, and its page's form id.
typedef struct {
  UINT16 Ordinal;
  UINT16 InstanceKey;
  UINT16 FormId;
} FAVORITE_RECORD;
static_assert(sizeof(FAVORITE_RECORD) == 6);
#define FAVORITE_LIST_CAPACITY 100
#define FAVORITE_VARIABLE_NAME u"MyFav"
inline EFI_GUID gFavoritesVariableGuid = {0x4034591C, 0x48EA, 0x4CDC, {0x86, 0x4F, 0xE7, 0xCB, 0x61, 0xCF, 0xD0, 0xF2}};

// Seeds the favourites list with the built-in defaults when "MyFav" does not exist (or a
// reseed was asked for).
VOID SeedDefaultFavorites(VOID);
// The favourites list (FAVORITE_LIST_CAPACITY records, pool) and its count; null before a
// seed made it. The favourites page takes it over.
extern FAVORITE_RECORD *gFavoriteList;
extern UINT16 gFavoriteCount;
// Set by the favourites page to seed again although "MyFav" exists.
extern UINT8 gFavoritesReseedRequested;
// Frees the favourites list.
VOID FreeFavoriteList(VOID);
