// The front end's page state: which page is shown, where to return after a dialog, and the
// flags that the binding layer, the node events and the pages share. One definition of
// each global here, and the reset that a new visit of setup (and every test) starts from.
#include "frontend/model/frontend_state.h"

#include "toolkit/event_loop.h"

LAYOUT_NODE *gShownPageNode = nullptr;
NODE_DESCRIPTOR *gShownPageDescriptor = nullptr;
LAYOUT_NODE *gBasePageNode = nullptr;
NODE_DESCRIPTOR *gBaseFocus = nullptr;
UINT8 gPageBuilt = 0;
CWidget *gPageLayerWidget = nullptr;
CWidget *gHoverTipWidget = nullptr;
LAYOUT_NODE *gAdvancedPageNode = nullptr;
LAYOUT_NODE *gCurrentFormRow = nullptr;
LAYOUT_NODE *gFrontPageNode = nullptr;
LAYOUT_NODE *gBootPriorityPanelNode = nullptr;
LAYOUT_NODE *gBootMenuPopupNode = nullptr;
UINT8 gRefreshAllRequested = 0;
// gLiveRefreshAllowed lives with the page container, whose slide clears and sets it.
UINT8 gEditInProgress = 0;
UINT8 gModalBoxRunning = 0;
UINT8 gPagePathDepthLimited = 0;
UINT32 gPagePathDepthLimit = 0;
UINT16 gCurrentFormId = 0;
UINT16 gLanguageSelectionCopy = 0;
INT32 gPageTimerEntry = -1;
UINT8 gStartPageShown = 0;
LAYOUT_NODE *gConfirmDialogNode = nullptr;
LAYOUT_NODE *gValueEditPopupNode = nullptr;
LAYOUT_NODE *gMessageBoxNode = nullptr;

BOOLEAN IsStartPageNode(const LAYOUT_NODE *Page) {
  if (Page == nullptr) return FALSE;
  return Page == gFrontPageNode || Page == gConfirmDialogNode || Page == gValueEditPopupNode ||
         Page == gMessageBoxNode;
}

VOID ResetFrontEndState(VOID) {
  gShownPageNode = nullptr;
  gShownPageDescriptor = nullptr;
  gBasePageNode = nullptr;
  gBaseFocus = nullptr;
  gPageBuilt = 0;
  gPageLayerWidget = nullptr;
  gHoverTipWidget = nullptr;
  gAdvancedPageNode = nullptr;
  gCurrentFormRow = nullptr;
  gFrontPageNode = nullptr;
  gBootPriorityPanelNode = nullptr;
  gBootMenuPopupNode = nullptr;
  gRefreshAllRequested = 0;
  gLiveRefreshAllowed = 1;
  gEditInProgress = 0;
  gModalBoxRunning = 0;
  gPagePathDepthLimited = 0;
  gPagePathDepthLimit = 0;
  gCurrentFormId = 0;
  gLanguageSelectionCopy = 0;
  gPageTimerEntry = -1;
  gStartPageShown = 0;
  gConfirmDialogNode = nullptr;
  gValueEditPopupNode = nullptr;
  gMessageBoxNode = nullptr;
}

// The main loop's posted page switch: the page set names no focus, so the page is shown
// with none (the focus manager then focuses the page's first target).
static VOID ShowPostedPage(VOID *PageSet, VOID *PageNode) {
  (VOID) PageSet;
  ShowPageNode((LAYOUT_NODE *)PageNode, nullptr);
}

VOID InstallFrontEndLoopHooks(VOID) {
  gEventLoopHooks.ShowPageNode = ShowPostedPage;
}
