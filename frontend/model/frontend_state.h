// The front end's page state: which page is shown, which page and focus to return to
// when a dialog, box or popup closes, and the flags the binding layer and the node events
// share. Every page reads them; the comments say who writes them.
#pragma once

#include "frontend/model/layout_nodes.h"
#include "uefi/uefi.h"

// The page ShowPageNode showed last and its descriptor (the page's identity); only
// ShowPageNode writes them.
extern LAYOUT_NODE *gShownPageNode;
extern NODE_DESCRIPTOR *gShownPageDescriptor;
// The page to return to and the descriptor to focus on it. ShowPageNode never changes them.
extern LAYOUT_NODE *gBasePageNode;
extern NODE_DESCRIPTOR *gBaseFocus;
// Set while a page counts as just built (ShowPageNode; page builders that rebuilt rows).
extern UINT8 gPageBuilt;
// The widget under which the page trees' widgets live (set when the GUI starts).
extern CWidget *gPageLayerWidget;
// The widget of the hover tip (hidden whenever a page is shown); null when none.
extern CWidget *gHoverTipWidget;
// The advanced mode page and its current form row (set by the pages that build them).
extern LAYOUT_NODE *gAdvancedPageNode;
extern LAYOUT_NODE *gCurrentFormRow;
// The three permanent page trees that RefreshAllPageNodes marks (null while not built).
extern LAYOUT_NODE *gFrontPageNode;
extern LAYOUT_NODE *gBootPriorityPanelNode;
extern LAYOUT_NODE *gBootMenuPopupNode;
// Requests and flags shared by the refresh and the node events.
extern UINT8 gRefreshAllRequested;   // refresh every page at the next base-page refresh
// 1 while the live refresh (event 23) may run: 0 while a drop-down selector's list is open
// and while a page container slides; 1 again when they end.
extern UINT8 gLiveRefreshAllowed;
// The node events' older name of the same flag (one flag, two names).
inline UINT8 &gLiveRefreshEnabled = gLiveRefreshAllowed;
extern UINT8 gEditInProgress;        // set while an edit's refresh runs
extern UINT8 gModalBoxRunning;       // a message box runs in the modal loop
extern UINT8 gPagePathDepthLimited;  // GetPagePathText stops at gPagePathDepthLimit
extern UINT32 gPagePathDepthLimit;
// The current form id of the advanced mode (memory readouts show only on their form).
extern UINT16 gCurrentFormId;
// The front end's copy of the language variable's first word (variable index 1), to
// notice that a language change needs every page refreshed.
extern UINT16 gLanguageSelectionCopy;
// The front end's page timer: the widget-timer entry that ticks the shown page, or -1.
extern INT32 gPageTimerEntry;
// True while the shown page is one of the start pages (front page, confirm dialog, value
// edit popup, message box), for the pointer cursor.
extern UINT8 gStartPageShown;
// The start pages other than the front page (gFrontPageNode): the confirmation dialog, the
// value edit popup and the message box; their pages set them when they build them.
extern LAYOUT_NODE *gConfirmDialogNode;
extern LAYOUT_NODE *gValueEditPopupNode;
extern LAYOUT_NODE *gMessageBoxNode;
// True for the four start pages (front page, confirmation dialog, value edit popup,
// message box).
BOOLEAN IsStartPageNode(const LAYOUT_NODE *Page);

// Clears every global of the front-end state (at the end of a visit and in tests).
VOID ResetFrontEndState(VOID);
// Hangs the front end's steps on the event loop (the posted page switch shows the page).
VOID InstallFrontEndLoopHooks(VOID);

