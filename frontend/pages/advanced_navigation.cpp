// Navigation of the advanced mode between the engine's forms, and the shortcut buttons of
// its header and bottom bar.
//
// Every rendered engine page is a form row under the advanced page's form list; rows stay
// once rendered, and switching forms only hides the others and shows one. The tabs and the
// back header's button own a PAGE_LINK_DATA that names the page they open; the node events
// call their callbacks (record field 4) when they are activated. The shortcut buttons get
// the same call with no data when pressed, and with a pointer event (0 entered, 1 left)
// while the pointer moves over them.
#include "frontend/pages/advanced_navigation.h"

#include <string.h>

#include "common/pool.h"
#include "engine/hii_strings.h"
#include "forms/form_model.h"
#include "frontend/front_utilities.h"
#include "frontend/model/frontend_state.h"
#include "frontend/model/node_binding.h"
#include "frontend/page_navigation.h"
#include "frontend/pages/advanced_page.h"
#include "frontend/pages/confirm_dialog.h"
#include "toolkit/deferred_updates.h"
#include "toolkit/element.h"
#include "toolkit/event_loop.h"
#include "toolkit/repaint_manager.h"
#include "toolkit/widgets/page_container.h"
#include "toolkit/widgets/text_element.h"
#include "toolkit/widgets/widget_base.h"

LAYOUT_NODE *gPreviousFormRow = nullptr;
UINT8 &gRestoreFocusFlag = gPageItemsRebuilt;
UINT8 gTabFocusFlag = 0;
UINT8 gFavoritesNavigation = 0;
UINT8 gFavoritesDepth = 0;
UINT8 gFavoritesGoingBack = 0;
NODE_DESCRIPTOR *gAdvancedRememberedFocus = nullptr;
NODE_DESCRIPTOR *gModeSwitchFocus = nullptr;
CWidget *gWidgetBroughtIntoView = nullptr;

VOID ResetAdvancedNavigation(VOID) {
  gPreviousFormRow = nullptr;
  gRestoreFocusFlag = 0;
  gTabFocusFlag = 0;
  gFavoritesNavigation = 0;
  gFavoritesDepth = 0;
  gFavoritesGoingBack = 0;
  gAdvancedRememberedFocus = nullptr;
  gModeSwitchFocus = nullptr;
  gWidgetBroughtIntoView = nullptr;
}

namespace {

// The slide is wanted only when the board's setup asks for it; the switch that says so is
// not part of this build, so pages switch without sliding.
BOOLEAN PageSlideWanted() { return FALSE; }

BOOLEAN IsFormRow(const LAYOUT_NODE *Node) {
  return Node != nullptr && Node->NodeKey == NAV_NODE_KEY_FORM_ROW && NodeHasDescriptor(Node) &&
         Node->Descriptor->ItemKind == ITEM_KIND_FORM_ROW;
}

// The page a form row is bound to; null for a row whose package list went away.
PAGE_INFO *FormRowPage(const LAYOUT_NODE *Row) {
  if (!IsFormRow(Row)) return nullptr;
  PAGE_INFO *page = (PAGE_INFO *)Row->Descriptor->Data;
  if (page == nullptr || page->HiiHandle == 0 || page->HiiHandle == PAGE_HANDLE_REMOVED) return nullptr;
  return page;
}

BOOLEAN IsPageContainerType(UINT32 Type) {
  return Type == NODE_TYPE_PAGE_CONTAINER || Type == NODE_TYPE_ANIMATED_PAGE || Type == NODE_TYPE_SETUP_PAGE;
}

CPageContainer *FormRowContainer(const LAYOUT_NODE *Row) {
  if (Row == nullptr || !IsPageContainerType(Row->NodeType)) return nullptr;
  return (CPageContainer *)NodeWidgetBase(Row);
}

LAYOUT_NODE *FormListNode() { return GetAdvancedFormList(); }
LAYOUT_NODE *TabStripNode() { return GetAdvancedTabStrip(); }

// The link record of a tab or back button; null when the node owns none.
PAGE_LINK_DATA *LinkOf(const NODE_DESCRIPTOR *Descriptor) {
  if (Descriptor == nullptr || Descriptor == NODE_NO_DESCRIPTOR || Descriptor->Kind != NODE_KIND_OWNED) return nullptr;
  return (PAGE_LINK_DATA *)Descriptor->Data;
}

// The row of a page, rendered first when it has none yet.
LAYOUT_NODE *FindOrRenderFormRow(UINT32 PageIndex) {
  LAYOUT_NODE *row = FindFormRowByIndex(PageIndex);
  if (row != nullptr) return row;
  if (PageIndex == MAX_UINT32) return nullptr;
  RenderFormRows(PageIndex, PageIndex + 1);
  return FindFormRowByIndex(PageIndex);
}

// Brings a row's widgets and values up to date for showing (rebuilt special items, the
// widgets made when the row has none yet).
VOID PrepareFormRow(LAYOUT_NODE *Row, PAGE_INFO *Page) {
  MarkNodesForRefresh(Row);
  RebuildPageItems(Row, Page);
  gPageBuilt = 1;
  if (Row->Widget == nullptr) {
    CreateNodeWidgets(Row);
    ApplyNodeWidgetStep(Row, NODE_STEP_INIT);
    ApplyNodeWidgetStep(Row, NODE_STEP_CONTENT);
  }
}

VOID ShowFormRow(LAYOUT_NODE *Row, const PAGE_INFO *Page) {
  gPreviousFormRow = gCurrentFormRow;
  gCurrentFormRow = Row;
  CWidget *visual = NodeVisual(Row);
  if (visual != nullptr) {
    visual->SetVisible(1);
    visual->BringToFront();
  }
  gCurrentFormId = Page->FormId;
}

// The focus of a form that was just shown: its remembered control when its items were
// rebuilt, else its first focusable widget.
VOID FocusShownFormRow(LAYOUT_NODE *Row) {
  CEventLoop *loop = PeekEventLoop();
  CWidget *target = nullptr;
  if (gRestoreFocusFlag) {
    target = FindRememberedControlWidget(Row);
    if (target != nullptr) {
      if (loop != nullptr) loop->SetFocusWidget(target);
      // The nearest ancestor with a handler is the list that scrolls the control into view.
      CWidget *scroller = target->GetParent();
      while (scroller != nullptr && scroller->GetEventHandler() == nullptr) scroller = scroller->GetParent();
      gWidgetBroughtIntoView = scroller;
      GetDeferredUpdateList()->Flush();
      if (scroller != nullptr) scroller->OnCommand(WIDGET_CMD_SHOW_FOCUSED);
      gRestoreFocusFlag = 0;
      return;
    }
  }
  CWidget *visual = NodeVisual(Row);
  if (visual == nullptr) return;
  CWidget *first = visual->FindNextFocusable(visual->GetFirstChild());
  if (first != nullptr && loop != nullptr) loop->SetFocusWidget(first);
}

// Ends a row's running slide with its end state.
VOID FinishRowSlide(LAYOUT_NODE *Row) {
  CPageContainer *container = FormRowContainer(Row);
  if (container != nullptr) container->FinishSlideAnimation();
}

BOOLEAN AdvancedPageShown() { return gAdvancedPageNode != nullptr && gShownPageNode == gAdvancedPageNode; }

// The data of a shortcut callback: no data when pressed, else the pointer event.
BOOLEAN ShortcutPressed(const VOID *Data) { return Data == nullptr; }
INT32 ShortcutPointerEvent(const VOID *Data) {
  INT32 event;
  memcpy(&event, Data, sizeof(event));
  return event;
}

// The hover tip of the repaint manager, as element and widget; false when the GUI has none.
BOOLEAN GetHoverTip(CHoverTip **Tip, CWidget **Widget) {
  CEventHandler *handler = GetDefaultEventHandler();
  CHoverTip *tip = handler != nullptr ? (CHoverTip *)handler->HoverTipElement : nullptr;
  CWidget *widget = tip != nullptr ? tip->Widget : nullptr;
  if (widget == nullptr) return FALSE;
  *Tip = tip;
  *Widget = widget;
  return TRUE;
}

VOID SetTipText(CHoverTip *Tip, UINT16 StringId) {
  UINT64 size = 0x100;
  CHAR16 *text = nullptr;
  EFI_STATUS status = GetHiiStringGrowing(gDriverHiiHandle, StringId, &size, &text);
  if (!EFI_ERROR(status) && text != nullptr) Tip->SetText(text);
  if (text != nullptr) FreePoolBuffer(text);
}

VOID PlaceTip(CWidget *Widget, INT32 X, INT32 Y, INT32 Width, INT32 Height) {
  Widget->SetX(X);
  Widget->SetY(Y);
  Widget->SetWidth(Width);
  Widget->SetHeight(Height);
  Widget->SetVisible(1);
}

// The screen position of a shortcut button's visual; false when it has no widget.
BOOLEAN ButtonScreenBox(NODE_DESCRIPTOR *Button, INT32 *X, INT32 *Y, INT32 *Height) {
  if (Button == nullptr || gAdvancedPageNode == nullptr) return FALSE;
  LAYOUT_NODE *node = FindNodeByBinding(Button, gAdvancedPageNode);
  CWidget *visual = NodeVisual(node);
  if (visual == nullptr) return FALSE;
  *X = visual->GetScreenX();
  *Y = visual->GetScreenY();
  *Height = visual->GetHeight();
  return TRUE;
}

// The shared handling of a button whose tip shows at the pointer.
UINTN PointerTipShortcut(const VOID *Data, UINT16 StringId, BOOLEAN KeepOnScreen) {
  if (ShortcutPressed(Data)) return 0;
  if (ShortcutPointerEvent(Data) == SHORTCUT_POINTER_ENTERED) ShowShortcutTipAtPointer(StringId, KeepOnScreen);
  else HideShortcutTip();
  return 0;
}

}  // namespace

// --- Moving between forms ----------------------------------------------------------------

VOID EnterAdvancedForm(UINT32 PageIndex) {
  StopFormPageAnimations();
  LAYOUT_NODE *row = FindOrRenderFormRow(PageIndex);
  PAGE_INFO *page = FormRowPage(row);
  if (page == nullptr) return;
  if (gFavoritesNavigation) {
    if (!gFavoritesGoingBack) {
      if (gFavoritesDepth < MAX_UINT8) gFavoritesDepth++;
    } else if (gFavoritesDepth > 0) {
      gFavoritesDepth--;
    }
  }
  gFavoritesGoingBack = 0;
  HideAllFormRows();
  RememberTabPage(PageIndex);
  gBaseFocus = row->Descriptor;
  gFormModel.CurrentPageIndex = page->PageIndex;
  PrepareFormRow(row, page);
  if (gAdvancedPageNode != nullptr) ProcessNodeUpdates(gAdvancedPageNode);
  ShowFormRow(row, page);
  FocusShownFormRow(row);
}

UINTN OnAdvancedTabSelected(NODE_DESCRIPTOR *Tab, VOID *Data) {
  PAGE_LINK_DATA *link = LinkOf(Tab);
  if (link == nullptr || link->PageToOpen >= GetPageCount()) return 0;
  StopFormPageAnimations();
  // The row is found (or rendered) before the shown form is hidden, so that a page that
  // cannot be rendered leaves the current form on the screen instead of an empty area.
  LAYOUT_NODE *row = FindOrRenderFormRow((UINT32)link->PageToOpen);
  PAGE_INFO *page = FormRowPage(row);
  if (page == nullptr) return 0;
  gFavoritesNavigation = 0;
  HideAllFormRows();
  gBaseFocus = Tab;
  gFormModel.CurrentPageIndex = page->PageIndex;
  PrepareFormRow(row, page);
  ProcessNodeUpdates(row);
  BOOLEAN changed = page->FormId != gCurrentFormId;
  ShowFormRow(row, page);
  FocusShownFormRow(row);
  if (PageSlideWanted() && !gTabFocusFlag && changed) StartFormPageSlide();
  gAdvancedRememberedFocus = Tab;
  return 0;
}

namespace {

// Where the back button leads: the favourites page one level below it, else the parent of
// the page the button sits on (named by its link). False when neither exists.
BOOLEAN BackTarget(NODE_DESCRIPTOR *Button, UINT32 *Target) {
  if (gFavoritesNavigation && gFavoritesDepth == 1) {
    PAGE_INFO *favorites = FindPageByFormId(NAV_FAVORITES_FORM_ID, nullptr);
    if (favorites == nullptr) return FALSE;
    *Target = favorites->PageIndex;
    return TRUE;
  }
  PAGE_LINK_DATA *link = LinkOf(Button);
  PAGE_INFO *page = link != nullptr ? GetPageInfo(link->PageIndex) : nullptr;
  if (page == nullptr) return FALSE;
  *Target = page->ParentPageIndex;
  return TRUE;
}

}  // namespace

UINTN OnFormBackButton(NODE_DESCRIPTOR *Button, VOID *Data) {
  UINT32 target;
  if (!BackTarget(Button, &target)) return 0;
  gFavoritesGoingBack = 1;
  EnterAdvancedForm(target);
  // A target that could not be opened must not count the next step forward as a step back.
  gFavoritesGoingBack = 0;
  return 0;
}

VOID FocusAdvancedTab(UINT16 FormId) {
  gTabFocusFlag = 1;
  LAYOUT_NODE *strip = TabStripNode();
  for (LAYOUT_NODE *tab = strip != nullptr ? strip->FirstChild : nullptr; tab != nullptr; tab = tab->Next) {
    PAGE_LINK_DATA *link = NodeHasDescriptor(tab) ? LinkOf(tab->Descriptor) : nullptr;
    if (link == nullptr || link->Name != FormId) continue;
    CWidget *visual = NodeVisual(tab);
    CEventLoop *loop = PeekEventLoop();
    if (visual != nullptr && loop != nullptr) {
      loop->SetFocusWidget(visual);
      GetDeferredUpdateList()->Flush();
    }
    break;
  }
  gTabFocusFlag = 0;
}

// The tab a page belongs to: the tab of its top-level page (or the favourites tab in
// favourites navigation); null when no tab has that form.
static LAYOUT_NODE *TabOfPage(UINT32 PageIndex) {
  PAGE_INFO *page = GetPageInfo(PageIndex);
  if (page == nullptr) return nullptr;
  UINT16 formId = NAV_FAVORITES_FORM_ID;
  if (!gFavoritesNavigation) {
    // Climb to the top-level page; the page table's parent links are bounded by its size,
    // so a loop in them cannot hold the climb.
    UINT32 steps = GetPageCount();
    while (page->ParentPageIndex != gMainPageIndex && page->ParentPageIndex != 0 && steps-- > 0) {
      PAGE_INFO *parent = GetPageInfo(page->ParentPageIndex);
      if (parent == nullptr) return nullptr;
      page = parent;
    }
    formId = page->FormId;
  }
  LAYOUT_NODE *strip = TabStripNode();
  for (LAYOUT_NODE *tab = strip != nullptr ? strip->FirstChild : nullptr; tab != nullptr; tab = tab->Next) {
    PAGE_LINK_DATA *link = NodeHasDescriptor(tab) ? LinkOf(tab->Descriptor) : nullptr;
    if (link != nullptr && link->Name == formId) return tab;
  }
  return nullptr;
}

VOID RememberTabPage(UINT32 PageIndex) {
  LAYOUT_NODE *tab = TabOfPage(PageIndex);
  PAGE_LINK_DATA *link = tab != nullptr ? LinkOf(tab->Descriptor) : nullptr;
  if (link != nullptr) link->PageToOpen = PageIndex;
}

VOID SelectAdjacentTab(INT32 Step) {
  LAYOUT_NODE *strip = TabStripNode();
  if (strip == nullptr || strip->FirstChild == nullptr) return;
  LAYOUT_NODE *current = TabOfPage(gFormModel.CurrentPageIndex);
  UINT32 count = 0, at = 0;
  for (LAYOUT_NODE *tab = strip->FirstChild; tab != nullptr; tab = tab->Next, count++)
    if (tab == current) at = count;
  if (count == 0) return;
  // Step from the current tab, wrapping at the ends, over tabs that open nothing.
  for (UINT32 tried = 1; tried < count + (current == nullptr ? 1 : 0); tried++) {
    UINT32 next = (UINT32)(((INT64)at + (INT64)Step * (INT64)tried % (INT64)count + (INT64)count) % (INT64)count);
    LAYOUT_NODE *tab = strip->FirstChild;
    for (UINT32 i = 0; i < next && tab != nullptr; i++) tab = tab->Next;
    PAGE_LINK_DATA *link = tab != nullptr && NodeHasDescriptor(tab) ? LinkOf(tab->Descriptor) : nullptr;
    if (link == nullptr || link->Callback == nullptr) continue;
    OnAdvancedTabSelected(tab->Descriptor, nullptr);
    return;
  }
}

VOID HideAllFormRows(VOID) {
  LAYOUT_NODE *list = FormListNode();
  for (LAYOUT_NODE *row = list != nullptr ? list->FirstChild : nullptr; row != nullptr; row = row->Next) {
    if (row->NodeKey != NAV_NODE_KEY_FORM_ROW) continue;
    CWidget *visual = NodeVisual(row);
    if (visual != nullptr) visual->SetVisible(0);
  }
}

CWidget *FindRememberedControlWidget(LAYOUT_NODE *FormRow) {
  if (!IsFormRow(FormRow)) return nullptr;
  LAYOUT_NODE *controls = FindActiveSubpageNode(FormRow);
  if (controls == nullptr) return nullptr;
  LAYOUT_NODE *group = controls->FirstChild;
  if (group != nullptr && group->NodeKey == NAV_NODE_KEY_BACK_HEADER) group = group->Next;
  UINT64 ordinal = GetFormRowRememberedOrdinal(FormRow);
  UINT64 instance = GetFormRowRememberedInstanceKey(FormRow);
  for (; group != nullptr; group = group->Next) {
    if (!NodeHasDescriptor(group) || group->Descriptor->Kind != NODE_KIND_CONTROL ||
        group->Descriptor->ItemKind != ITEM_KIND_CONTROL_ROW_GROUP)
      continue;
    const CONTROL_INFO *control = (const CONTROL_INFO *)group->Descriptor->Data;
    if (control == nullptr) continue;
    if (GetControlOrdinal(control) != ordinal || GetControlInstanceKey(control) != instance) continue;
    CWidget *visual = NodeVisual(group);
    return visual != nullptr ? visual->FindNextFocusable(visual->GetFirstChild()) : nullptr;
  }
  return nullptr;
}

VOID StopFormPageAnimations(VOID) {
  FinishRowSlide(gPreviousFormRow);
  FinishRowSlide(gCurrentFormRow);
}

VOID StartFormPageSlide(VOID) {
  CPageContainer *leaving = gPreviousFormRow != gCurrentFormRow ? FormRowContainer(gPreviousFormRow) : nullptr;
  StopAdvancedPageAnimations(leaving, FormRowContainer(gCurrentFormRow));
  CEventLoop *loop = PeekEventLoop();
  if (loop != nullptr && loop->AnimationRunning) {
    loop->AnimationRunning = 0;
    loop->RunTickCallbacks(TICK_TYPE_ANIMATION);
  }
}

// --- Tooltips ------------------------------------------------------------------------------

VOID ShowShortcutTipAtPointer(UINT16 StringId, BOOLEAN KeepOnScreen) {
  CHoverTip *tip;
  CWidget *widget;
  if (!GetHoverTip(&tip, &widget)) return;
  CEventHandler *handler = GetDefaultEventHandler();
  CWidget *cursor = handler->CursorElement != nullptr ? handler->CursorElement->Widget : nullptr;
  CWidget *root = handler->RootWidget;
  if (cursor != nullptr && root != nullptr) {
    INT32 x = cursor->GetScreenX();
    INT32 y = cursor->GetScreenY();
    INT32 w = root->GetWidth();
    BOOLEAN fits = x + SHORTCUT_TIP_FIT_X < w && y + SHORTCUT_TIP_FIT_Y < root->GetHeight();
    if (!fits && KeepOnScreen) {
      x = w - SHORTCUT_TIP_EDGE_MARGIN;
      fits = TRUE;
    }
    if (fits) {
      PlaceTip(widget, x, y + SHORTCUT_TIP_POINTER_GAP, SHORTCUT_TIP_WIDTH, SHORTCUT_TIP_HEIGHT);
      SetTipText(tip, StringId);
    }
  }
  // The tip stays where it was when it does not fit; it comes to the front in any case.
  widget->BringToFront();
}

VOID ShowShortcutTipUnderButton(NODE_DESCRIPTOR *Button, UINT16 StringId) {
  CHoverTip *tip;
  CWidget *widget;
  INT32 x, y, height;
  if (!GetHoverTip(&tip, &widget) || !ButtonScreenBox(Button, &x, &y, &height)) return;
  PlaceTip(widget, x - SHORTCUT_WIDE_TIP_LEFT, y + height + SHORTCUT_BELOW_GAP, SHORTCUT_WIDE_TIP_WIDTH,
           SHORTCUT_WIDE_TIP_HEIGHT);
  SetTipText(tip, StringId);
  widget->BringToFront();
}

VOID HideShortcutTip(VOID) {
  CHoverTip *tip;
  CWidget *widget;
  if (!GetHoverTip(&tip, &widget)) return;
  widget->SendToBack();
  widget->Invalidate();
}

// --- Shortcut buttons ----------------------------------------------------------------------

UINTN OnAdvancedLanguageShortcut(NODE_DESCRIPTOR *Button, VOID *Data) {
  // Pressed: the language dialog is not part of this build.
  return PointerTipShortcut(Data, SHORTCUT_TIP_LANGUAGE, FALSE);
}

UINTN OnAdvancedLightingShortcut(NODE_DESCRIPTOR *Button, VOID *Data) {
  // Pressed: the lighting dialog is not part of this build.
  if (ShortcutPressed(Data)) return 0;
  if (ShortcutPointerEvent(Data) == SHORTCUT_POINTER_ENTERED) ShowShortcutTipUnderButton(Button, SHORTCUT_TIP_LIGHTING);
  else HideShortcutTip();
  return 0;
}

UINTN OnHotKeysShortcut(NODE_DESCRIPTOR *Button, VOID *Data) {
  if (ShortcutPressed(Data)) {
    ShowGeneralHelp(0, 0, 0);
    return 0;
  }
  return PointerTipShortcut(Data, SHORTCUT_TIP_HOT_KEYS, TRUE);
}

UINTN OnSearchShortcut(NODE_DESCRIPTOR *Button, VOID *Data) {
  // Pressed: the search page is not part of this build.
  return PointerTipShortcut(Data, SHORTCUT_TIP_SEARCH, TRUE);
}

UINTN OnAdvancedFaqShortcut(NODE_DESCRIPTOR *Button, VOID *Data) {
  LAYOUT_NODE *popup = gAdvancedFaqPopupNode;
  if (popup == nullptr) return 0;
  if (popup->Widget == nullptr) {
    CreateNodeWidgets(popup);
    ApplyNodeWidgetStep(popup, NODE_STEP_INIT);
  }
  MarkNodesForRefresh(popup);
  ProcessNodeUpdates(popup);
  CWidget *visual = NodeVisual(popup);
  if (ShortcutPressed(Data)) {
    ShowPageNode(popup, nullptr);
    if (gAdvancedPageNode != nullptr) ShowPageNode(gAdvancedPageNode, Button);
    if (visual != nullptr) visual->BringToFront();
  } else if (visual != nullptr) {
    if (ShortcutPointerEvent(Data) == SHORTCUT_POINTER_ENTERED) visual->BringToFront();
    else visual->SendToBack();
  }
  return 0;
}

UINTN OnJxModeButton(NODE_DESCRIPTOR *Button, VOID *Data) {
  // The overview page is not part of this build: only the focus to come back to is kept.
  gModeSwitchFocus = gBaseFocus;
  return 0;
}

VOID OnModeSwitchHotkey(UINTN First, UINTN Second, UINTN Third) {
  if (AdvancedPageShown()) OnJxModeButton(nullptr, nullptr);
}
