// The front end's navigation over the engine's form model, the live refresh of the shown
// form's refreshing controls, and the form rows kept bound to the model when the engine
// reassembles it (package lists added or removed while setup runs) or a driver's callback
// changes the length of a special list (a boot order that grew).
//
// Rows refer to engine records by pointer (a form row to its PAGE_INFO, a row group to its
// CONTROL_INFO). Every walk here reads the engine's records through the model's checked
// accessors and skips what they refuse: a removed page, an offset outside the control
// area, a node that is not the kind of row it expected.
#include "frontend/page_navigation.h"

#include <string.h>

#include "common/debug.h"
#include "common/pool.h"
#include "forms/condition_records.h"
#include "forms/driver_calls.h"
#include "forms/question_conditions.h"
#include "forms/question_values.h"
#include "frontend/model/control_rows.h"
#include "frontend/model/frontend_state.h"
#include "frontend/model/node_binding.h"
#include "frontend/pages/advanced_navigation.h"
#include "frontend/pages/confirm_dialog.h"
#include "frontend/setup_session.h"
#include "resources/string_ids.h"
#include "toolkit/event_loop.h"

UINT8 gPageItemsRebuilt = 0;

namespace {

// The node key of the advanced mode's form list, whose children are the form rows.
constexpr INT32 kFormListNodeKey = 30747;
// The memory readout's record, as the advanced mode page fills it.
typedef struct {
  UINT16 PromptStringId;
  UINT16 FormId;
  UINT8 Index;
  CONTROL_INFO *Control;
} MEMORY_READOUT_VIEW;
static_assert(offsetof(MEMORY_READOUT_VIEW, Control) == 8);

LAYOUT_NODE *FormListNode(VOID) {
  if (gAdvancedPageNode == nullptr) return nullptr;
  return FindNodeById(gAdvancedPageNode, kFormListNodeKey);
}

BOOLEAN IsFormRow(const LAYOUT_NODE *Node) {
  return NodeHasDescriptor(Node) && Node->Descriptor->Kind == NODE_KIND_CONTROL &&
         Node->Descriptor->ItemKind == ITEM_KIND_FORM_ROW;
}

BOOLEAN IsRowGroup(const LAYOUT_NODE *Node) {
  return NodeHasDescriptor(Node) && Node->Descriptor->ItemKind == ITEM_KIND_CONTROL_ROW_GROUP;
}

BOOLEAN IsBackHeader(const LAYOUT_NODE *Node) { return Node != nullptr && Node->NodeKey == NODE_KEY_BACK_HEADER; }

// The control a row group stands for (its descriptor's data), or null.
CONTROL_INFO *RowControl(const LAYOUT_NODE *Node) {
  if (!IsRowGroup(Node) || Node->Descriptor->Kind != NODE_KIND_CONTROL) return nullptr;
  return (CONTROL_INFO *)Node->Descriptor->Data;
}

// Instances of a special list are copies of the template's record: they keep its package,
// page, question and kind (their prompt, op copy and compare value are their own).
BOOLEAN IsInstanceOf(const CONTROL_INFO *Instance, const CONTROL_INFO *Template) {
  return Instance != nullptr && Template != nullptr && Instance->HiiHandle == Template->HiiHandle &&
         Instance->PageIndex == Template->PageIndex && Instance->QuestionId == Template->QuestionId &&
         Instance->Kind == Template->Kind && Instance->VariableIndex == Template->VariableIndex;
}

// The control's special-list record when it is the template of one.
BOOLEAN ReadListTemplate(CONTROL_INFO *Control, SPECIAL_ITEM_RECORD *Record) {
  if (Control == nullptr || Control->QuestionOp == nullptr) return FALSE;
  const UINT8 *bytes = nullptr;
  if (GetConditionCompareValue(Control, &bytes) != SPECIAL_LIST_TEMPLATE_COMPARE_VALUE || bytes == nullptr)
    return FALSE;
  return ReadSpecialItemRecord(bytes, Record);
}

// Checks and expressions of a form get no row (the row builders pass over them).
BOOLEAN MakesNoRow(const CONTROL_INFO *Control) {
  switch (Control->Kind) {
    case CONTROL_KIND_NONE:
    case CONTROL_KIND_INCONSISTENT:
    case CONTROL_KIND_INCONSISTENT_IF:
    case CONTROL_KIND_NO_SUBMIT:
    case CONTROL_KIND_RULE: return TRUE;
    default: return Control->QuestionOp == nullptr;
  }
}

// The controls of a page, by position, through the model's checked access.
CONTROL_INFO *PageControlAt(const PAGE_INFO *Page, UINT32 Position) {
  CONTROL_INFO *control = nullptr;
  if (Page == nullptr || EFI_ERROR(GetPageControl(Page->PageIndex, Position, &control))) return nullptr;
  return control;
}

UINT32 PageControlCount(const PAGE_INFO *Page) {
  UINT32 count = 0;
  if (Page == nullptr || EFI_ERROR(GetPageControlCount(Page->PageIndex, &count))) return 0;
  return count;
}

// The first row of a control list, past a leading back header.
LAYOUT_NODE *FirstControlRow(LAYOUT_NODE *List) {
  if (List == nullptr) return nullptr;
  LAYOUT_NODE *row = List->FirstChild;
  if (IsBackHeader(row)) row = row->Next;
  return row;
}

// Links Rows (a chain whose first node is Rows) at the end of Parent's children.
VOID LinkRowsAtEnd(LAYOUT_NODE *Parent, LAYOUT_NODE *Rows) {
  if (Rows == nullptr) return;
  LAYOUT_NODE *last = Parent->FirstChild;
  while (last != nullptr && last->Next != nullptr) last = last->Next;
  Rows->Previous = last;
  if (last != nullptr) last->Next = Rows;
  else Parent->FirstChild = Rows;
  for (LAYOUT_NODE *r = Rows; r != nullptr; r = r->Next) r->Parent = Parent;
}

// Cuts Parent's children before Node: Node and its followers leave the list (they stay
// linked to each other, Node->Previous becomes null).
VOID CutRowsBefore(LAYOUT_NODE *Parent, LAYOUT_NODE *Node) {
  if (Node == nullptr) return;
  if (Node->Previous != nullptr) Node->Previous->Next = nullptr;
  else Parent->FirstChild = nullptr;
  Node->Previous = nullptr;
}

// A live-refresh node's control: the descriptor's data for control-bound nodes (not the
// page-bound form rows), the control of a memory readout's record.
CONTROL_INFO *LiveControl(const NODE_DESCRIPTOR *Descriptor) {
  if (Descriptor->Data == nullptr) return nullptr;
  if (Descriptor->ItemKind == ITEM_KIND_MEMORY_READOUT)
    return Descriptor->Kind == NODE_KIND_OWNED ? ((const MEMORY_READOUT_VIEW *)Descriptor->Data)->Control : nullptr;
  if (Descriptor->Kind != NODE_KIND_CONTROL) return nullptr;
  if (Descriptor->ItemKind == ITEM_KIND_FORM_ROW || Descriptor->ItemKind == ITEM_KIND_FORM_CONTROLS) return nullptr;
  return (CONTROL_INFO *)Descriptor->Data;
}

UINT32 RefreshInterval(const CONTROL_INFO *Control) {
  return (Control->Flags & CONTROL_FLAG_REFRESH_MASK) >> CONTROL_FLAG_REFRESH_SHIFT;
}

UINT8 LiveReloadValue(const NODE_DESCRIPTOR *Descriptor, const CONTROL_INFO *Control) {
  if (Control == nullptr) return Descriptor->LiveReload;
  UINT32 interval = RefreshInterval(Control);
  switch (Control->Kind) {
    case CONTROL_KIND_DATE:
    case CONTROL_KIND_TIME: return (UINT8)(interval / 5);
    case CONTROL_KIND_ACTION: return (UINT8)interval;
    default: return Descriptor->LiveReload != 0 ? Descriptor->LiveReload : (UINT8)(interval / 10);
  }
}

BOOLEAN IsInteractive(const CONTROL_INFO *Control) { return (Control->Flags & CONTROL_FLAG_INTERACTIVE) != 0; }

BOOLEAN PointerReaderPresent(VOID) {
  CEventLoop *loop = PeekEventLoop();
  return loop != nullptr && loop->PointerProvider != nullptr;
}

// The group a live node belongs to: itself when it is a row group, else its parent.
LAYOUT_NODE *OwnGroup(LAYOUT_NODE *Node) { return IsRowGroup(Node) ? Node : Node->Parent; }

// One live node whose countdown ran out.
VOID RefreshLiveNode(LAYOUT_NODE *Node, BOOLEAN *Changed) {
  NODE_DESCRIPTOR *descriptor = Node->Descriptor;
  CONTROL_INFO *control = LiveControl(descriptor);
  EFI_STATUS status = EFI_UNSUPPORTED;
  BOOLEAN driverCalled = FALSE;
  descriptor->LiveCountdown = LiveReloadValue(descriptor, control);

  if (control != nullptr && control->Kind == CONTROL_KIND_ACTION) {
    RaiseNodeLevel(Node, NODE_UPDATE_TEXT);
    if (GetSuppressIfCompareValue(control->Condition, control->QuestionOp) == LIVE_ACTION_CALL_COMPARE_VALUE) {
      if (IsInteractive(control)) InvokeActionQuestionCallback(control, control->QuestionId);
      driverCalled = TRUE;
      LAYOUT_NODE *group = OwnGroup(Node);
      LAYOUT_NODE *before = group != nullptr ? group->Previous : nullptr;
      if (IsRowGroup(before))
        for (LAYOUT_NODE *c = before->FirstChild; c != nullptr; c = c->Next) RaiseNodeLevel(c, NODE_UPDATE_TEXT);
    }
  }

  BOOLEAN questionKind = control != nullptr && (control->Kind == CONTROL_KIND_ONE_OF ||
                                                control->Kind == CONTROL_KIND_CHECKBOX ||
                                                control->Kind == CONTROL_KIND_STRING);
  if (questionKind && descriptor->LiveReload != 0) {
    BOOLEAN heldBack = (gCurrentFormId == LIVE_REFRESH_POINTER_FORM_ID && IsPointerDeviceBusy()) || !gLiveRefreshAllowed;
    if (heldBack) return;
    if (IsInteractive(control) && control->Kind != CONTROL_KIND_STRING) {
      SaveQuestionOldValue(nullptr);
      InvokeQuestionCallback(control, control->QuestionId, QUESTION_REQUEST_CHANGING);
    }
    status = EFI_SUCCESS;
    driverCalled = TRUE;
  } else if (descriptor->ItemKind == ITEM_KIND_MEMORY_READOUT && descriptor->LiveReload != 0) {
    if (!gLiveRefreshAllowed || gEditInProgress) return;
    CWidget *visual = NodeVisual(Node);
    if (!PointerReaderPresent() || (!IsPointerDeviceBusy() && visual != nullptr && visual->IsOnScreen())) {
      RaiseNodeLevel(Node, NODE_UPDATE_TEXT);
      *Changed = TRUE;
    }
    return;
  } else if (control != nullptr) {
    status = LoadControlValue(control);
  }

  if (EFI_ERROR(status)) return;
  *Changed = TRUE;
  if (gLiveRefreshAllowed && driverCalled && gAdvancedPageNode != nullptr && gBasePageNode == gAdvancedPageNode) {
    if (Node->Parent != nullptr) RefreshGroupNodeValues(Node->Parent, TRUE);
    if (Node->NodeKey == NODE_KEY_ONE_OF_VALUE && Node->DataItemKind != 0) RaiseNodeLevel(Node, NODE_UPDATE_CONTENT);
    for (LAYOUT_NODE *c = Node->FirstChild; c != nullptr; c = c->Next) MarkBindingKindNodesForRebuild(c);
  } else if (Node->Parent != nullptr) {
    RefreshGroupNodeValues(Node->Parent, driverCalled);
  }
}

// The rows of a special list's run, freed one by one (each row group frees the control
// copy its descriptor owns with the descriptor).
VOID FreeRowChain(LAYOUT_NODE *First, LAYOUT_NODE *End) {
  LAYOUT_NODE *row = First;
  while (row != nullptr && row != End) {
    LAYOUT_NODE *next = row->Next;
    row->Next = nullptr;
    row->Previous = nullptr;
    row->Parent = nullptr;
    DestroyNodeWidgets(row);
    FreeGuiItemTree(row);
    row = next;
  }
}

// The removed-row list: rows of pages whose package list went away.
LAYOUT_NODE **gRemovedRows = nullptr;
UINT32 gRemovedRowCount = 0;
UINT32 gRemovedRowCapacity = 0;

}  // namespace

const PROPERTY_TABLE_ROW *gFormRowPropertyTable = nullptr;

// --- Form-page nodes ----------------------------------------------------------------------------

LAYOUT_NODE *FirstFormPageNode(VOID) {
  LAYOUT_NODE *list = FormListNode();
  LAYOUT_NODE *node = list != nullptr ? list->FirstChild : nullptr;
  while (node != nullptr && !IsFormRow(node)) node = node->Next;
  return node;
}

LAYOUT_NODE *NextFormPageNode(LAYOUT_NODE *Node) {
  LAYOUT_NODE *node = Node != nullptr ? Node->Next : nullptr;
  while (node != nullptr && !IsFormRow(node)) node = node->Next;
  return node;
}

// The page of the node's page index, when the model still has it for the node's form:
// the row's stored PAGE_INFO pointer may name a table that was reassembled since.
PAGE_INFO *FormPageNodePage(const LAYOUT_NODE *Node) {
  if (!NodeHasDescriptor(Node) || Node->Descriptor->Data == nullptr) return nullptr;
  const NODE_DESCRIPTOR *descriptor = Node->Descriptor;
  if (descriptor->ItemKind == ITEM_KIND_FORM_ROW) {
    PAGE_INFO *page = GetPageInfo(descriptor->PageIndex);
    if (page == nullptr || page->FormId != descriptor->FormId) return nullptr;
    return page;
  }
  return (PAGE_INFO *)descriptor->Data;
}

// --- Finding pages ------------------------------------------------------------------------------

const EFI_GUID *GetPageFormSetGuid(const PAGE_INFO *Page) {
  const FORM_SET_TABLE *table = gFormModel.FormSetTable;
  if (Page == nullptr || table == nullptr || Page->FormSetIndex >= IndexTableCount(table)) return nullptr;
  return &((const FORM_SET_RECORD *)((const UINT8 *)table + table->Offsets[Page->FormSetIndex]))->Guid;
}

namespace {

PAGE_INFO *FindPageOf(UINT16 FormId, const EFI_GUID *FormSet, PAGE_INFO **Out) {
  if (Out != nullptr) *Out = nullptr;
  UINT32 count = GetPageCount();
  for (UINT32 i = 0; i < count; i++) {
    PAGE_INFO *page = GetPageInfo(i);
    if (page == nullptr || page->HiiHandle == 0 || page->FormId != FormId) continue;
    const EFI_GUID *guid = GetPageFormSetGuid(page);
    if (guid == nullptr || memcmp(guid, FormSet, sizeof(EFI_GUID)) != 0) continue;
    if (Out != nullptr) *Out = page;
    return page;
  }
  return nullptr;
}

}  // namespace

PAGE_INFO *FindPageByFormId(UINT16 FormId, PAGE_INFO **Out) { return FindPageOf(FormId, &gMainSetupFormSetGuid, Out); }

PAGE_INFO *FindPageByFormIdAndFormSet(const FORM_PAGE_KEY *Key, PAGE_INFO **Out) {
  if (Out != nullptr) *Out = nullptr;
  // A form id wider than a page's 16 bits names no page.
  if (Key == nullptr || Key->FormId > MAX_UINT16) return nullptr;
  return FindPageOf((UINT16)Key->FormId, &Key->FormSet, Out);
}

// --- Navigation ---------------------------------------------------------------------------------

EFI_STATUS GoBackOnePage(UINTN Ignored) {
  (VOID) Ignored;
  for (LAYOUT_NODE *node = FirstFormPageNode(); node != nullptr; node = NextFormPageNode(node)) {
    PAGE_INFO *page = FormPageNodePage(node);
    if (page == nullptr || page->HiiHandle == PAGE_HANDLE_REMOVED) continue;
    if (page->PageIndex != gFormModel.CurrentPageIndex) continue;
    if (page->ParentPageIndex > 1) {
      GoToFormPage(page->ParentPageIndex);
      return EFI_UNSUPPORTED;
    }
    ShowConfirmBox(STR_EXIT_WITHOUT_SAVING, STR_EXIT_WITHOUT_SAVING_QUERY, CONFIRM_ACTION_LEAVE_PAGES);
    return EFI_SUCCESS;
  }
  return EFI_UNSUPPORTED;
}

VOID GoToFormPage(UINT32 PageIndex) {
  for (LAYOUT_NODE *node = FirstFormPageNode(); node != nullptr; node = NextFormPageNode(node)) {
    PAGE_INFO *page = FormPageNodePage(node);
    if (page == nullptr || page->HiiHandle == PAGE_HANDLE_REMOVED || page->PageIndex != PageIndex) continue;
    // A form row lives inside the advanced mode page: it is opened there, as its own
    // navigation does, not shown as a page of its own.
    if (IsFormRow(node)) EnterAdvancedForm(PageIndex);
    else OpenPageNode(node, page);
    return;
  }
}

VOID OpenPageNode(LAYOUT_NODE *Node, PAGE_INFO *Page) {
  if (Node == nullptr || Page == nullptr) return;
  gBasePageNode = Node;
  gBaseFocus = NodeHasDescriptor(Node) ? Node->Descriptor : nullptr;
  gFormModel.CurrentPageIndex = Page->PageIndex;
  if (Node->FirstChild != nullptr) RefreshPageNodeValues(Node->FirstChild);
  RebuildPageItems(Node, Page);
  LAYOUT_NODE *tabs = Node->FirstChild != nullptr ? FindNodeById(Node->FirstChild, NODE_KEY_PAGE_TAB_LIST) : nullptr;
  for (LAYOUT_NODE *tab = tabs != nullptr ? tabs->FirstChild : nullptr; tab != nullptr; tab = tab->Next) {
    if (!NodeHasDescriptor(tab) || tab->Descriptor->Data == nullptr) continue;
    UINT64 name = 0;
    memcpy(&name, tab->Descriptor->Data, sizeof(name));
    if (name == Page->FormId) {
      gBaseFocus = tab->Descriptor;
      break;
    }
  }
  ShowPageNode(Node, gBaseFocus);
}

// --- Live refresh -------------------------------------------------------------------------------

VOID RefreshLiveControlItem(LAYOUT_NODE *Node, BOOLEAN *Changed) {
  if (Node == nullptr || Changed == nullptr) return;
  if (NodeHasDescriptor(Node) && Node->Descriptor->LiveCountdown != 0) {
    Node->Descriptor->LiveCountdown--;
    if (Node->Descriptor->LiveCountdown == 0) RefreshLiveNode(Node, Changed);
  }
  for (LAYOUT_NODE *child = Node->FirstChild; child != nullptr; child = child->Next)
    RefreshLiveControlItem(child, Changed);
}

// --- Special lists expanded again ---------------------------------------------------------------

VOID RebuildPageItems(LAYOUT_NODE *Node, PAGE_INFO *Page) {
  gPageItemsRebuilt = 0;
  if (Node == nullptr || Page == nullptr) return;
  LAYOUT_NODE *list = FindActiveSubpageNode(Node);
  if (list == nullptr) return;
  LAYOUT_NODE *cursor = FirstControlRow(list);
  BOOLEAN rebuilt = FALSE;
  UINT32 count = PageControlCount(Page);
  for (UINT32 position = 0; position < count; position++) {
    CONTROL_INFO *control = PageControlAt(Page, position);
    // The cursor moves by one row per control that has a row.
    if (control != nullptr && MakesNoRow(control)) continue;
    SPECIAL_ITEM_RECORD record;
    if (control != nullptr && ReadListTemplate(control, &record)) {
      // The run of rows that are instances of this template, from the cursor on.
      LAYOUT_NODE *runEnd = cursor;
      while (runEnd != nullptr && IsInstanceOf(RowControl(runEnd), control)) runEnd = runEnd->Next;
      LAYOUT_NODE *followers = runEnd;
      CutRowsBefore(list, cursor);
      if (cursor != runEnd) FreeRowChain(cursor, runEnd);
      if (followers != nullptr) followers->Previous = nullptr;
      LAYOUT_NODE *parent = list;
      BuildGuiItemsForControl(&parent, control, &record, TRUE);
      LinkRowsAtEnd(list, followers);
      cursor = followers;
      rebuilt = TRUE;
      continue;
    }
    if (cursor != nullptr) cursor = cursor->Next;
  }
  if (!rebuilt) return;
  if (gFormRowPropertyTable != nullptr) ApplyPropertyTable(list, gFormRowPropertyTable);
  gPageItemsRebuilt = 1;
  RaiseNodeLevel(Node, NODE_UPDATE_REBUILD);
}

VOID FreeGuiItemTree(LAYOUT_NODE *Node) {
  // Every node a row tree holds was allocated on its own, and its descriptor (with the
  // control copy an instance owns) goes with it, whatever its item kind.
  FreeLayoutTree(Node);
}

// --- Binding again after the engine rebuilt its model ---------------------------------------------

namespace {

// The row groups that follow Cursor (the next one, past any other node), or null.
LAYOUT_NODE *NextRowGroup(LAYOUT_NODE *Node) {
  while (Node != nullptr && !IsRowGroup(Node)) Node = Node->Next;
  return Node;
}

VOID BindGroupToControl(LAYOUT_NODE *Group, CONTROL_INFO *Control) {
  Group->Descriptor->Data = Control;
  UINT32 n = 0;
  for (LAYOUT_NODE *c = Group->FirstChild; c != nullptr && n < 3; c = c->Next, n++)
    if (NodeHasDescriptor(c) && c->Descriptor->Kind == NODE_KIND_CONTROL) c->Descriptor->Data = Control;
}

VOID BindFormRow(LAYOUT_NODE *Row, PAGE_INFO *Page) {
  Row->Descriptor->Data = Page;
  LAYOUT_NODE *list = FindActiveSubpageNode(Row);
  if (list == nullptr) return;
  if (NodeHasDescriptor(list) && list->Descriptor->ItemKind == ITEM_KIND_FORM_CONTROLS) list->Descriptor->Data = Page;
  LAYOUT_NODE *row = list->FirstChild;
  if (IsBackHeader(row)) {
    for (LAYOUT_NODE *c = row->FirstChild; c != nullptr; c = c->Next) {
      if (!NodeHasDescriptor(c) || c->Descriptor->ItemKind != ITEM_KIND_PAGE_PATH || c->Descriptor->Data == nullptr)
        continue;
      ((PAGE_LINK_DATA *)c->Descriptor->Data)->PageRecord = Page;
    }
    row = row->Next;
  }
  // Groups and controls are walked together; a node that is not a row group is passed
  // over, and a position that names no control leaves its group as it was.
  UINT32 count = PageControlCount(Page);
  for (UINT32 position = 0; position < count; position++) {
    LAYOUT_NODE *group = NextRowGroup(row);
    if (group == nullptr) break;
    CONTROL_INFO *control = PageControlAt(Page, position);
    if (control != nullptr && MakesNoRow(control)) continue;
    SPECIAL_ITEM_RECORD record;
    if (control != nullptr && ReadListTemplate(control, &record)) {
      // The instances bind to the groups after the cursor; the cursor starts just before
      // the first one.
      LAYOUT_NODE *before = group->Previous;
      LAYOUT_NODE *cursor = before;
      if (cursor == nullptr) {
        // No node before the group: bind through a stand-in whose Next is the group.
        LAYOUT_NODE anchor = {};
        anchor.Next = group;
        cursor = &anchor;
        BuildGuiItemsForControl(&cursor, control, &record, FALSE);
        row = cursor == &anchor ? group : cursor->Next;
      } else {
        BuildGuiItemsForControl(&cursor, control, &record, FALSE);
        // No instance bound: the group is the next control's.
        row = cursor == before ? group : cursor->Next;
      }
      continue;
    }
    if (control != nullptr && RowControl(group) != nullptr && !group->Descriptor->OwnsControlCopy)
      BindGroupToControl(group, control);
    row = group->Next;
  }
}

}  // namespace

VOID BindControlsToPageItems(UINTN Ignored) {
  (VOID) Ignored;
  UINT32 count = GetPageCount();
  for (UINT32 i = 0; i < count; i++) {
    PAGE_INFO *page = GetPageInfo(i);
    if (page == nullptr || page->HiiHandle == 0 || page->HiiHandle == PAGE_HANDLE_REMOVED) continue;
    LAYOUT_NODE *row = FindFormRowByIndex(page->PageIndex);
    if (!IsFormRow(row)) continue;
    if (row->Descriptor->FormId != page->FormId || row->Descriptor->PageIndex != page->PageIndex) continue;
    BindFormRow(row, page);
  }
}

// --- Rows of removed pages ----------------------------------------------------------------------

BOOLEAN GetFormRowPage(LAYOUT_NODE *Row, UINT64 *HiiHandle, UINT16 *FormId) {
  if (!IsFormRow(Row)) return FALSE;
  // The row's page as the model holds it now (the row's own pointer may name a record of
  // tables that were reassembled since).
  const PAGE_INFO *page = GetPageInfo(Row->Descriptor->PageIndex);
  if (page == nullptr) return FALSE;
  if (HiiHandle != nullptr) *HiiHandle = page->HiiHandle;
  if (FormId != nullptr) *FormId = Row->Descriptor->FormId;
  return TRUE;
}

VOID AddRemovedFormRow(LAYOUT_NODE *Row) {
  if (Row == nullptr) return;
  for (UINT32 i = 0; i < gRemovedRowCount; i++)
    if (gRemovedRows[i] == Row) return;
  if (gRemovedRowCount == gRemovedRowCapacity) {
    UINT32 capacity = gRemovedRowCapacity ? gRemovedRowCapacity * 2 : 8;
    LAYOUT_NODE **grown = (LAYOUT_NODE **)AllocateZeroedPoolBuffer(sizeof(LAYOUT_NODE *) * capacity);
    if (grown == nullptr) return;
    if (gRemovedRows != nullptr) memcpy(grown, gRemovedRows, sizeof(LAYOUT_NODE *) * gRemovedRowCount);
    FreePoolBuffer(gRemovedRows);
    gRemovedRows = grown;
    gRemovedRowCapacity = capacity;
  }
  gRemovedRows[gRemovedRowCount++] = Row;
}

UINT32 GetRemovedFormRowCount(VOID) { return gRemovedRowCount; }

VOID DisposeRemovedFormRows(VOID) {
  for (UINT32 i = 0; i < gRemovedRowCount; i++) {
    LAYOUT_NODE *row = gRemovedRows[i];
    // The shown form goes with its page; the form the engine reselects takes its place.
    if (row == gCurrentFormRow) gCurrentFormRow = nullptr;
    if (row == gPreviousFormRow) gPreviousFormRow = nullptr;
    if (gBaseFocus != nullptr && FindNodeByBinding(gBaseFocus, row) != nullptr)
      gBaseFocus = NodeHasDescriptor(gAdvancedPageNode) ? gAdvancedPageNode->Descriptor : nullptr;
    DestroyNodeWidgets(row);
    FreeGuiItemTree(row);
  }
  ForgetRemovedFormRows();
}

VOID ForgetRemovedFormRows(VOID) {
  FreeAndNullPointer(&gRemovedRows);
  gRemovedRowCount = 0;
  gRemovedRowCapacity = 0;
}
