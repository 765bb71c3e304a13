// The front end's message boxes and its selection popup. A message box fills the
// confirmation page (one or two buttons) and runs the modal loop until a button or ESC ends
// it; the selection popup fills the message box page's option list with the caller's shown
// items and runs the modal loop until an entry is chosen, a button is pressed or ESC ends
// it. Texts given as strings are kept under string ids that each purpose owns, created on
// first use and overwritten later, so the front end's string package does not grow.
#include "frontend/pages/message_box.h"

#include <string.h>

#include "common/globals.h"
#include "common/pool.h"
#include "engine/hii_strings.h"
#include "forms/question_conditions.h"
#include "frontend/model/frontend_state.h"
#include "frontend/model/node_binding.h"
#include "frontend/model/node_events.h"
#include "frontend/pages/advanced_navigation.h"
#include "toolkit/event_loop.h"
#include "toolkit/widgets/option_list.h"

UINT32 gBoxResult = MESSAGE_BOX_RESULT_OTHER;

namespace {

// String ids of the front end's package used here.
constexpr UINT16 kStringYes = 58;
constexpr UINT16 kStringNo = 59;
constexpr UINT16 kStringError = 71;
constexpr UINT16 kStringInvalidRange = 74;
constexpr UINT16 kStringNoValidFile = 176;
constexpr UINT16 kStringSelectTitle = 120;
constexpr UINT16 kStringEmpty = 75;
constexpr UINT16 kStringOk = 56;
constexpr UINT16 kStringCancel = 57;
constexpr UINT16 kNoString = 0xFFFF;
// The x of the confirmation page's "Ok" in a one-button box, in the design space.
constexpr UINT32 kSingleOkX = 480;
// The band's column of 512 in the design space: its left edge and the room above and below.
constexpr UINT32 kColumnX = 256;
constexpr UINT32 kBandPadding = 10;
// The colours of the entries and buttons, as the confirmation page has them.
constexpr UINT32 kWhite = 0xFFFFFFFFu;
constexpr UINT32 kButtonColour = 0xFF5A5A5Au;
constexpr UINT32 kFocusColour = 0xFFC00000u;

// A run-time box record: all zero but the four fill words; the ids are rewritten per call.
BOX_RECORD RunTimeRecord() {
  BOX_RECORD record;
  memset(&record, 0, sizeof(record));
  for (UINT16 &word : record.Fill) word = 0xFFFF;
  return record;
}

// The string ids that each run-time purpose owns in the front end's package (0: not made).
struct OWNED_IDS {
  UINT16 Title;
  UINT16 Message;
};
OWNED_IDS sTitledIds;
OWNED_IDS sTextIds;
OWNED_IDS sPopupIds;

// Puts Text under *Id (made on first use); the id to show, or kNoString when it failed.
UINT16 KeepText(UINT16 *Id, const CHAR16 *Text) {
  if (Text == nullptr) Text = u"";
  EFI_STRING_ID id = SetHiiStringAllLanguages(gDriverHiiHandle, *Id, Text);
  if (id == 0 || id == kNoString) return kNoString;
  *Id = id;
  return id;
}

// --- Selection popup state -------------------------------------------------------------------
// Set when ESC ended the popup that runs; cleared as each popup starts.
UINT8 sPopupEscaped;
UINT16 *sVisibleIds;
UINT16 sVisibleCount;
EFI_HII_HANDLE sPopupHiiHandle;
// The option list's own descriptor (owned here: the option-list row's descriptors are not
// freed with the tree) and the copy of a bound control row placed in the node.
NODE_DESCRIPTOR *sListDescriptor;
NODE_DESCRIPTOR *sBoundCopy;
// The last control row bound to the popup, kept for later popups.
NODE_DESCRIPTOR *sKeptDescriptor;
LAYOUT_NODE sMessageBoxNodes[MESSAGE_BOX_PAGE_NODES];

VOID FreeVisibleIds() {
  FreeAndNullPointer(&sVisibleIds);
  sVisibleCount = 0;
}

// The list record's texts (owned by the record's owner, not by the tree).
VOID FreeListDescriptor() {
  if (sListDescriptor == nullptr) return;
  LIST_ITEM_RECORD *record = (LIST_ITEM_RECORD *)sListDescriptor->Data;
  if (record != nullptr) {
    for (UINT16 i = 0; record->Texts != nullptr && i < record->EntryCount; i++) FreePoolBuffer(record->Texts[i]);
    FreePoolBuffer(record->Texts);
    FreePoolBuffer(record);
  }
  FreeAndNullPointer(&sListDescriptor->CachedValue);
  FreeAndNullPointer(&sListDescriptor);
}

// A copy of a descriptor that shares nothing the original frees: the option list and the
// cached value stay with the original, and the copy never owns the control.
NODE_DESCRIPTOR *CopyDescriptor(const NODE_DESCRIPTOR *Source) {
  NODE_DESCRIPTOR *copy = (NODE_DESCRIPTOR *)AllocateZeroedPoolBuffer(sizeof(NODE_DESCRIPTOR));
  if (copy == nullptr) return nullptr;
  *copy = *Source;
  copy->OptionList = nullptr;
  copy->CachedValue = nullptr;
  copy->CachedLength = 0;
  copy->OwnsControlCopy = 0;
  return copy;
}

// A list record holding the texts of the visible string ids in the popup's package.
NODE_DESCRIPTOR *MakeListDescriptor() {
  NODE_DESCRIPTOR *descriptor = AllocateNodeDescriptor(NODE_KIND_OWNED, ITEM_KIND_LIST_ROW, nullptr);
  LIST_ITEM_RECORD *record = (LIST_ITEM_RECORD *)AllocateZeroedPoolBuffer(sizeof(LIST_ITEM_RECORD));
  if (descriptor == nullptr || record == nullptr) {
    FreePoolBuffer(descriptor);
    FreePoolBuffer(record);
    return nullptr;
  }
  descriptor->Data = record;
  if (sVisibleCount != 0) {
    record->Texts = (CHAR16 **)AllocateZeroedPoolBuffer(sVisibleCount * sizeof(CHAR16 *));
    if (record->Texts != nullptr) {
      record->EntryCount = sVisibleCount;
      for (UINT16 i = 0; i < sVisibleCount; i++)
        record->Texts[i] = GetHiiStringWithFallback(sPopupHiiHandle, sVisibleIds[i], nullptr);
    }
  }
  return descriptor;
}

// --- Page tables -----------------------------------------------------------------------------
#define U32(v) {(UINT8)(v), (UINT8)((v) >> 8), (UINT8)((v) >> 16), (UINT8)((v) >> 24)}

const PAGE_ROW kMessageBoxRows[] = {
    {0, 0, 0, NODE_TYPE_ANIMATED_PAGE, 0, MESSAGE_BOX_ROW_ROOT, 16385},
    {0, 0, 0, NODE_TYPE_IMAGE_PAIR, MESSAGE_BOX_ROW_ROOT, 18, 16386},
    {0, 0, 0, NODE_TYPE_LIST_CONTAINER, MESSAGE_BOX_ROW_ROOT, MESSAGE_BOX_ROW_BAND, 24},
    {0, kStringSelectTitle, VALUE_KIND_TEXT, NODE_TYPE_TEXT_LABEL, MESSAGE_BOX_ROW_BAND, MESSAGE_BOX_ROW_TITLE, 16388},
    {0, kStringEmpty, VALUE_KIND_TEXT, NODE_TYPE_TEXT_LABEL, MESSAGE_BOX_ROW_BAND, MESSAGE_BOX_ROW_LEGEND, 16394},
    {0, 0, 0, NODE_TYPE_SEPARATOR, MESSAGE_BOX_ROW_BAND, 26, 16393},
    {0, 0, 0, NODE_TYPE_PAGE_CONTAINER, MESSAGE_BOX_ROW_BAND, 25, 16392},
    {0, 0, VALUE_KIND_OPTION, NODE_TYPE_OPTION_LIST, 25, MESSAGE_BOX_ROW_LIST, MESSAGE_BOX_NODE_KEY_LIST},
    {0, 0, 0, NODE_TYPE_PAGE_CONTAINER, 25, 28, 16395},
    {(UINT64)(UINTN)&OnSelectionPopupOk, kStringOk, VALUE_KIND_TEXT, NODE_TYPE_PUSH_BUTTON, 28, MESSAGE_BOX_ROW_OK,
     MESSAGE_BOX_NODE_KEY_OK},
    {(UINT64)(UINTN)&OnSelectionPopupCancel, kStringCancel, VALUE_KIND_TEXT, NODE_TYPE_PUSH_BUTTON, 28,
     MESSAGE_BOX_ROW_CANCEL, MESSAGE_BOX_NODE_KEY_CANCEL},
    {0, 0, 0, 0, 0, 0, 0},
};

const PROPERTY_TABLE_ROW kMessageBoxProperties[] = {
    {16385, PROP_X, U32(0)}, {16385, PROP_Y, U32(0)}, {16385, PROP_WIDTH, U32(1024)}, {16385, PROP_HEIGHT, U32(786)},
    {16385, 0, {}},
    {16386, PROP_X, U32(0)}, {16386, PROP_Y, U32(0)}, {16386, PROP_WIDTH, U32(1024)}, {16386, PROP_HEIGHT, U32(768)},
    {16386, PROP_BACKGROUND_COLOR, U32(0x46000000u)}, {16386, 0, {}},
    // The band has no height of its own: it grows with its children, which its flow stacks
    // one under the other in a centred column (two 512-wide children never fit side by side
    // behind the left margin of 256).
    {24, PROP_X, U32(0)}, {24, PROP_Y, U32(229)}, {24, PROP_WIDTH, U32(1024)},
    {24, PROP_BACKGROUND_COLOR, U32(0xFF303030u)}, {24, PROP_AUTO_HEIGHT, U32(1)},
    {24, PROP_MARGIN_LEFT, U32(kColumnX)}, {24, PROP_MARGIN_TOP, U32(kBandPadding)}, {24, 0, {}},
    // The title and the legend are as high as their text (an empty legend takes no room).
    {16388, PROP_WIDTH, U32(512)}, {16388, PROP_FONT_SIZE, U32(18)}, {16388, PROP_TEXT_COLOR, U32(0xFFFFFFFFu)},
    {16388, PROP_AUTO_HEIGHT, U32(1)}, {16388, 0, {}},
    {16394, PROP_WIDTH, U32(512)}, {16394, PROP_FONT_SIZE, U32(14)}, {16394, PROP_TEXT_COLOR, U32(0xFFFFFFFFu)},
    {16394, PROP_AUTO_HEIGHT, U32(1)}, {16394, 0, {}},
    {16393, PROP_WIDTH, U32(512)}, {16393, PROP_HEIGHT, U32(10)}, {16393, 0, {}},
    {16392, PROP_WIDTH, U32(512)}, {16392, PROP_HEIGHT, U32(360)}, {16392, 0, {}},
    // The entries in white; the highlighted one (what Enter takes) on the focus colour.
    {16384, PROP_X, U32(0)}, {16384, PROP_Y, U32(0)}, {16384, PROP_WIDTH, U32(512)}, {16384, PROP_HEIGHT, U32(300)},
    {16384, PROP_OPTION_LIST_TEXT_COLOR, U32(kWhite)}, {16384, PROP_OPTION_LIST_FOCUSED_TEXT_COLOR, U32(kWhite)},
    {16384, PROP_OPTION_LIST_FOCUSED_BACKGROUND_COLOR, U32(kFocusColour)},
    {16384, PROP_OPTION_LIST_HOVER_TEXT_COLOR, U32(kWhite)},
    {16384, PROP_OPTION_LIST_HOVER_BACKGROUND_COLOR, U32(kButtonColour)}, {16384, 0, {}},
    {16395, PROP_X, U32(0)}, {16395, PROP_Y, U32(300)}, {16395, PROP_WIDTH, U32(512)}, {16395, PROP_HEIGHT, U32(60)},
    {16395, 0, {}},
    {16389, PROP_X, U32(240)}, {16389, PROP_Y, U32(15)}, {16389, PROP_WIDTH, U32(130)}, {16389, PROP_HEIGHT, U32(35)},
    {16389, PROP_FONT_SIZE, U32(14)}, {16389, PROP_TEXT_COLOR, U32(kWhite)}, {16389, PROP_BACKGROUND_COLOR, U32(kButtonColour)},
    {16389, PROP_FOCUSED_TEXT_COLOR, U32(kWhite)}, {16389, PROP_FOCUSED_BACKGROUND_COLOR, U32(kFocusColour)},
    {16389, 0, {}},
    {16390, PROP_X, U32(380)}, {16390, PROP_Y, U32(15)}, {16390, PROP_WIDTH, U32(130)}, {16390, PROP_HEIGHT, U32(35)},
    {16390, PROP_FONT_SIZE, U32(14)}, {16390, PROP_TEXT_COLOR, U32(kWhite)}, {16390, PROP_BACKGROUND_COLOR, U32(kButtonColour)},
    {16390, PROP_FOCUSED_TEXT_COLOR, U32(kWhite)}, {16390, PROP_FOCUSED_BACKGROUND_COLOR, U32(kFocusColour)},
    {16390, 0, {}},
    {0, 0, {}},
};

CEventLoop *ModalLoop() { return GetEventLoop(); }

// Shows Page, forgets the held left button (the press that opened the box must not go on
// as a drag) and runs the modal loop.
VOID RunPageModally(LAYOUT_NODE *Page) {
  ShowPageNode(Page, nullptr);
  CEventLoop *loop = ModalLoop();
  loop->LeftHeld = 0;
  loop->RunModal();
}

VOID ShowPageBefore(NODE_DESCRIPTOR *Focus) {
  if (gBasePageNode != nullptr) ShowPageNode(gBasePageNode, Focus);
}

VOID BeginBox() {
  gBoxActive = 1;
  gModalBoxRunning = 1;
}
VOID EndBox() {
  gBoxActive = 0;
  gModalBoxRunning = 0;
}

// The direct child of Root with the row id.
LAYOUT_NODE *ChildOfRow(LAYOUT_NODE *Root, UINT32 RowId) {
  for (LAYOUT_NODE *child = Root != nullptr ? Root->FirstChild : nullptr; child != nullptr; child = child->Next)
    if (child->RowId == RowId) return child;
  return nullptr;
}

VOID SetNodeStringId(LAYOUT_NODE *Node, UINT16 StringId) {
  if (!NodeHasDescriptor(Node) || Node->Descriptor->Data == nullptr) return;
  ((NODE_TEXT_DATA *)Node->Descriptor->Data)->StringId = StringId;
  RaiseNodeLevel(Node, NODE_UPDATE_TEXT);
}

// Rebuilds the confirmation page (its widgets go first).
LAYOUT_NODE *RebuildConfirmDialog() {
  if (gConfirmDialogNode != nullptr && NodeVisual(gConfirmDialogNode) != nullptr) DestroyNodeWidgets(gConfirmDialogNode);
  return BuildConfirmDialogPage();
}

// The confirmation page with "Ok" alone, moved to the one-button place.
VOID MakeOneButtonDialog() {
  LAYOUT_NODE *root = RebuildConfirmDialog();
  if (root == nullptr || !NodeHasDescriptor(root) || root->Descriptor->ItemKind != ITEM_KIND_SELECTABLE_FRAME) return;
  LAYOUT_NODE *ok = ChildOfRow(root, CONFIRM_ROW_OK);
  if (ok == nullptr) return;
  while (ok->Next != nullptr) {
    LAYOUT_NODE *dropped = ok->Next;
    RemoveChildNode(root, dropped);
    if (dropped->SingleAllocation) FreeLayoutTree(dropped);
    else DestroyLayoutTree(dropped);
  }
  for (WIDGET_PROPERTY *p = ok->Properties; p != nullptr; p = p->Next) {
    if (p->Id != PROP_X || p->Length != sizeof(UINT32)) continue;
    float product = (float)kSingleOkX * gScaleX;
    UINT32 x = product > 0.0f ? (UINT32)product : 0;
    memcpy((UINT8 *)(p + 1), &x, sizeof(x));
  }
  RaiseNodeLevel(root, NODE_UPDATE_CONTENT);
}

}  // namespace

// --- Message boxes ---------------------------------------------------------------------------

UINT8 RunFrontEndMessageBox(const BOX_RECORD *Box, UINT8 Type) {
  gBoxResult = MESSAGE_BOX_RESULT_OTHER;
  if (Box == nullptr) return (UINT8)gBoxResult;
  BeginBox();
  if (Type == MESSAGE_BOX_TYPE_OK) {
    MakeOneButtonDialog();
    FillConfirmDialog(Box, CONFIRM_ACTION_MODAL_BOX);
  } else {
    FillConfirmDialog(Box, CONFIRM_ACTION_MODAL_BOX);
    if (Type == MESSAGE_BOX_TYPE_YES_NO) {
      SetNodeStringId(ChildOfRow(gConfirmDialogNode, CONFIRM_ROW_OK), kStringYes);
      SetNodeStringId(ChildOfRow(gConfirmDialogNode, CONFIRM_ROW_CANCEL), kStringNo);
    }
  }
  if (gConfirmDialogNode != nullptr) RunPageModally(gConfirmDialogNode);
  EndBox();
  ShowPageBefore(gBaseFocus);
  // Two-button boxes find "Ok" at its place and "Cancel" back.
  if (Type == MESSAGE_BOX_TYPE_OK) RebuildConfirmDialog();
  return (UINT8)gBoxResult;
}

static EFI_STATUS RunRecord(const BOX_RECORD *Box, UINT8 Type, UINT8 *Result) {
  UINT8 result = RunFrontEndMessageBox(Box, Type);
  if (Result != nullptr) *Result = result;
  return EFI_SUCCESS;
}

EFI_STATUS ShowTitledMessageBox(UINT16 TitleId, CHAR16 *Text, UINT8 Type, UINT8 *Result) {
  BOX_RECORD box = RunTimeRecord();
  box.TitleId = TitleId;
  box.MessageId = KeepText(&sTitledIds.Message, Text);
  return RunRecord(&box, Type, Result);
}

EFI_STATUS ShowStringIdMessageBox(UINT16 TitleId, UINT16 MessageId, UINT8 Type, UINT8 *Result) {
  BOX_RECORD box = RunTimeRecord();
  box.TitleId = TitleId;
  box.MessageId = MessageId;
  return RunRecord(&box, Type, Result);
}

EFI_STATUS EFIAPI ShowTextMessageBox(CHAR16 *Title, CHAR16 *Message, UINT8 Type, UINT8 *Result) {
  BOX_RECORD box = RunTimeRecord();
  box.TitleId = KeepText(&sTextIds.Title, Title);
  box.MessageId = KeepText(&sTextIds.Message, Message);
  return RunRecord(&box, Type, Result);
}

VOID ShowValueFieldRangeError(CValueField *Field) {
  (void)Field;
  LAYOUT_NODE *page = gShownPageNode;
  BOX_RECORD box = RunTimeRecord();
  box.TitleId = kStringError;
  box.MessageId = kStringInvalidRange;
  RunFrontEndMessageBox(&box, MESSAGE_BOX_TYPE_OK);
  // The field's page comes back (the confirmation page itself was rebuilt by the box).
  if (page != nullptr && page != gConfirmDialogNode && page != gShownPageNode) ShowPageNode(page, gBaseFocus);
}

// --- The message box page ----------------------------------------------------------------------

LAYOUT_NODE *BuildMessageBoxPage(VOID) {
  if (gMessageBoxNode != nullptr) {
    if (NodeVisual(gMessageBoxNode) != nullptr) DestroyNodeWidgets(gMessageBoxNode);
    DestroyLayoutTree(gMessageBoxNode);
    gMessageBoxNode = nullptr;
  }
  FreeListDescriptor();
  FreeAndNullPointer(&sBoundCopy);
  memset(sMessageBoxNodes, 0, sizeof(sMessageBoxNodes));
  LAYOUT_NODE *root = BuildPageFromRows(sMessageBoxNodes, MESSAGE_BOX_PAGE_NODES, kMessageBoxRows, kMessageBoxProperties);
  if (root == nullptr) return nullptr;
  for (LAYOUT_NODE &node : sMessageBoxNodes) {
    node.DataItemKind = DATA_ITEM_OPTION_LIST;
    node.Selectable = 1;
    if (node.RowId != MESSAGE_BOX_ROW_LIST) continue;
    // The tree does not free the option-list row's descriptor: this page keeps its own.
    if (NodeHasDescriptor(&node)) {
      FreePoolBuffer(node.Descriptor->Data);
      FreePoolBuffer(node.Descriptor);
    }
    sListDescriptor = MakeListDescriptor();
    node.Descriptor = sListDescriptor != nullptr ? sListDescriptor : NODE_NO_DESCRIPTOR;
  }
  if (NodeHasDescriptor(root)) root->Descriptor->ItemKind = ITEM_KIND_BOX_FRAME;
  gMessageBoxNode = root;
  // Numbers out of range typed into a value field get the range error box.
  gValueFieldRangeError = ShowValueFieldRangeError;
  return root;
}

// The first node of the subtree (the node itself included) with the row id.
static LAYOUT_NODE *FindRow(LAYOUT_NODE *Node, UINT32 RowId) {
  if (Node == nullptr) return nullptr;
  if (Node->RowId == RowId) return Node;
  for (LAYOUT_NODE *child = Node->FirstChild; child != nullptr; child = child->Next)
    if (LAYOUT_NODE *found = FindRow(child, RowId)) return found;
  return nullptr;
}

VOID BindControlToBoxNodes(LAYOUT_NODE *Node, NODE_DESCRIPTOR *Descriptor) {
  if (Node == nullptr || Descriptor == nullptr || Descriptor == NODE_NO_DESCRIPTOR) return;
  if (Descriptor != sKeptDescriptor) {
    NODE_DESCRIPTOR *kept = CopyDescriptor(Descriptor);
    if (kept == nullptr) return;
    FreePoolBuffer(sKeptDescriptor);
    sKeptDescriptor = kept;
  }
  LAYOUT_NODE *list = FindRow(Node, MESSAGE_BOX_ROW_LIST);
  if (list == nullptr) return;
  NODE_DESCRIPTOR *copy = CopyDescriptor(sKeptDescriptor);
  if (copy == nullptr) return;
  copy->ItemKind = ITEM_KIND_CONTROL_VALUE;
  // The option-list row's descriptors are not freed with the tree: the previous copy goes
  // here (the page's own list descriptor stays with this file).
  if (list->Descriptor == sBoundCopy) list->Descriptor = NODE_NO_DESCRIPTOR;
  FreePoolBuffer(sBoundCopy);
  sBoundCopy = copy;
  list->Descriptor = copy;
  RaiseNodeLevel(list, NODE_UPDATE_CONTENT);
}

VOID SetSelectionPopupTexts(const SELECTION_POPUP_TEXTS *Texts) {
  if (Texts == nullptr || !NodeHasDescriptor(gMessageBoxNode) ||
      gMessageBoxNode->Descriptor->ItemKind != ITEM_KIND_BOX_FRAME)
    return;
  LAYOUT_NODE *band = ChildOfRow(gMessageBoxNode, MESSAGE_BOX_ROW_BAND);
  SetNodeStringId(ChildOfRow(band, MESSAGE_BOX_ROW_TITLE), Texts->TitleId);
  SetNodeStringId(ChildOfRow(band, MESSAGE_BOX_ROW_LEGEND), Texts->LegendId);
}

// --- The selection popup -------------------------------------------------------------------

VOID NoteSelectionPopupEscape(VOID) {
  if (gBoxActive && gMessageBoxNode != nullptr && gShownPageNode == gMessageBoxNode) sPopupEscaped = 1;
}

// Closes the popup from a button: the state of the list goes, the page before comes back.
static VOID CloseSelectionPopup(NODE_DESCRIPTOR *Focus) {
  FreeVisibleIds();
  ModalLoop()->ModalExit = 1;
  ShowPageBefore(Focus);
}

VOID OnSelectionPopupOk(NODE_DESCRIPTOR *Descriptor) {
  (void)Descriptor;
  // "Ok" takes the entry the list highlights, as Enter on it would.
  LAYOUT_NODE *listNode = FindNodeById(gMessageBoxNode, MESSAGE_BOX_NODE_KEY_LIST);
  COptionList *list = (COptionList *)NodeWidgetBase(listNode);
  gChoiceConfirmed = 0;
  gChosenIndex = 0;
  if (list != nullptr && list->HighlightedIndex >= 0 && list->HighlightedIndex < list->OptionCount &&
      (UINT32)list->HighlightedIndex < sVisibleCount) {
    gChosenIndex = (UINT16)list->HighlightedIndex;
    gChoiceConfirmed = 1;
  }
  CloseSelectionPopup(nullptr);
}

VOID OnSelectionPopupCancel(NODE_DESCRIPTOR *Descriptor) {
  if (Descriptor == NODE_NO_DESCRIPTOR) return;
  gChosenIndex = 0;
  gChoiceConfirmed = 0;
  CloseSelectionPopup(gBasePageNode != nullptr && gBasePageNode == gAdvancedPageNode ? gAdvancedRememberedFocus : nullptr);
}

UINT16 RunSelectionPopup(EFI_HII_HANDLE HiiHandle, SELECTION_POPUP_RECORD *Record) {
  sPopupEscaped = 0;
  FreeVisibleIds();
  if (Record == nullptr || Record->Count == 0 || Record->Count <= Record->HiddenCount) {
    gChoiceConfirmed = 0;
    BOX_RECORD box = RunTimeRecord();
    box.TitleId = kStringError;
    box.MessageId = kStringNoValidFile;
    FillConfirmDialog(&box, CONFIRM_ACTION_CLOSE);
    if (gConfirmDialogNode != nullptr) ShowPageNode(gConfirmDialogNode, nullptr);
    return gChosenIndex;
  }
  UINT16 visible = (UINT16)(Record->Count - Record->HiddenCount);
  sVisibleIds = (UINT16 *)AllocateZeroedPoolBuffer(visible * sizeof(UINT16));
  if (sVisibleIds == nullptr) {
    gChoiceConfirmed = 0;
    return gChosenIndex;
  }
  for (UINT16 i = 0; i < visible; i++) sVisibleIds[i] = Record->Items[i].StringId;
  sVisibleCount = visible;
  sPopupHiiHandle = HiiHandle;

  BeginBox();
  gChoiceConfirmed = 0;
  LAYOUT_NODE *root = BuildMessageBoxPage();
  if (root == nullptr) {
    EndBox();
    FreeVisibleIds();
    return gChosenIndex;
  }
  CreateNodeWidgets(root);
  ApplyNodeWidgetStep(root, NODE_STEP_INIT);
  if (sKeptDescriptor != nullptr) BindControlToBoxNodes(root, sKeptDescriptor);

  SELECTION_POPUP_TEXTS texts = {kNoString, kNoString};
  if (Record->TitleId != kNoString) {
    CHAR16 *text = GetHiiStringWithFallback(HiiHandle, Record->TitleId, nullptr);
    texts.TitleId = KeepText(&sPopupIds.Title, text);
    FreePoolBuffer(text);
  }
  if (Record->LegendId != kNoString) {
    CHAR16 *text = GetHiiStringWithFallback(HiiHandle, Record->LegendId, nullptr);
    texts.LegendId = KeepText(&sPopupIds.Message, text);
    FreePoolBuffer(text);
  }
  SetSelectionPopupTexts(&texts);

  RunPageModally(root);
  EndBox();
  // ESC or an entry chosen leave the popup's page up: the page before comes back.
  if (gShownPageNode == gMessageBoxNode) ShowPageBefore(gBaseFocus);
  FreeVisibleIds();
  return gChosenIndex;
}

EFI_STATUS EFIAPI ShowFrontEndSelectionPopup(EFI_HANDLE HiiHandle, UINT16 TitleId, UINT16 HelpId,
                                             SELECTION_POPUP_ITEM *Items, UINT16 Count, UINT16 *Selection) {
  if (Selection == nullptr || Items == nullptr) return EFI_INVALID_PARAMETER;
  UINTN slots = Count != 0 ? Count : 1;
  SELECTION_POPUP_RECORD record;
  memset(&record, 0, sizeof(record));
  record.Items = (SELECTION_POPUP_ITEM *)AllocateZeroedPoolBuffer(slots * sizeof(SELECTION_POPUP_ITEM));
  record.CallerIndex = (UINT16 *)AllocateZeroedPoolBuffer(slots * sizeof(UINT16));
  if (record.Items == nullptr || record.CallerIndex == nullptr) {
    FreePoolBuffer(record.Items);
    FreePoolBuffer(record.CallerIndex);
    return EFI_OUT_OF_RESOURCES;
  }
  record.TitleId = TitleId;
  record.LegendId = HelpId;
  record.Count = Count;
  EFI_HII_HANDLE handle = HiiHandle != nullptr ? (EFI_HII_HANDLE)HiiHandle : gDriverHiiHandle;

  // The shown items first, then the hidden ones, each in the caller's order; an item that
  // is not available is hidden in the caller's array too.
  UINT16 filled = 0;
  for (UINT16 pass = 0; pass < 2; pass++) {
    for (UINT16 i = 0; i < Count; i++) {
      if (pass == 0 && Items[i].StringId == 1) Items[i].Attribute = SELECTION_ITEM_HOT_KEY_ONLY;
      BOOLEAN hidden = Items[i].Attribute == SELECTION_ITEM_HOT_KEY_ONLY || Items[i].Attribute == SELECTION_ITEM_ABORT_HOT_KEY;
      if (hidden != (pass == 1)) continue;
      memcpy(&record.Items[filled], &Items[i], sizeof(SELECTION_POPUP_ITEM));
      record.CallerIndex[filled] = i;
      filled++;
    }
    if (pass == 0) record.HiddenCount = (UINT16)(Count - filled);
  }

  UINT16 index = RunSelectionPopup(handle, &record);
  *Selection = index;
  // The working index names the caller's item by position, so items of the same name keep
  // their own index.
  if (index < Count) *Selection = record.CallerIndex[index];
  BOOLEAN confirmed = gChoiceConfirmed != 0;
  BOOLEAN escaped = sPopupEscaped != 0;
  sPopupEscaped = 0;
  FreePoolBuffer(record.Items);
  FreePoolBuffer(record.CallerIndex);
  if (confirmed) return EFI_SUCCESS;
  // ESC is the user's "no choice, go on as usual"; the buttons and an empty list are not.
  return escaped ? EFI_ABORTED : EFI_UNSUPPORTED;
}

// --- End of graphical setup ------------------------------------------------------------------

VOID ReleaseProgressDialogState(VOID);

VOID ReleaseMessageBoxState(VOID) {
  if (gMessageBoxNode != nullptr) {
    if (NodeVisual(gMessageBoxNode) != nullptr) DestroyNodeWidgets(gMessageBoxNode);
    DestroyLayoutTree(gMessageBoxNode);
    gMessageBoxNode = nullptr;
  }
  FreeListDescriptor();
  FreeAndNullPointer(&sBoundCopy);
  FreeAndNullPointer(&sKeptDescriptor);
  FreeVisibleIds();
  memset(sMessageBoxNodes, 0, sizeof(sMessageBoxNodes));
  sPopupHiiHandle = nullptr;
  sPopupEscaped = 0;
  // The string ids belong to the package of this visit; the next visit makes its own.
  memset(&sTitledIds, 0, sizeof(sTitledIds));
  memset(&sTextIds, 0, sizeof(sTextIds));
  memset(&sPopupIds, 0, sizeof(sPopupIds));
  gBoxResult = MESSAGE_BOX_RESULT_OTHER;
  if (gValueFieldRangeError == ShowValueFieldRangeError) gValueFieldRangeError = nullptr;
  ReleaseProgressDialogState();
}
