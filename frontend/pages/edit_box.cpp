// The edit box: a modal dialog with one text field under a title and a prompt. The field's
// data record points at the caller's buffer, so the node events copy the committed text
// straight into it (with its terminator, cut to the buffer) and then run the record's
// callback, which ends the modal loop. "Cancel" and ESC end the loop without a copy, so the
// caller's buffer stays as it was.
#include "frontend/pages/edit_box.h"

#include <string.h>

#include "common/debug.h"
#include "common/pool.h"
#include "engine/hii_strings.h"
#include "frontend/front_utilities.h"
#include "frontend/model/frontend_state.h"
#include "frontend/model/node_events.h"
#include "toolkit/data_items.h"
#include "toolkit/event_loop.h"
#include "toolkit/widgets/option_list.h"

namespace {

// The caller's buffer and its maximum length in characters, kept while the box runs.
CHAR16 *gEditBoxBuffer = nullptr;
UINT16 gEditBoxMaximum = 0;
// The page's node array (pool) and its root while the page exists.
LAYOUT_NODE *gEditBoxNodes = nullptr;
LAYOUT_NODE *gEditBoxRoot = nullptr;


#define EDIT_BOX_WHITE 0xFFFFFFFFu
#define EDIT_BOX_BACKDROP 0x46000000u  // black at alpha 70
#define EDIT_BOX_BAND 0xFF2A2A2Au      // dark grey
#define EDIT_BOX_FIELD 0xFF404040u
#define EDIT_BOX_FOCUS 0xFFC00000u

const PAGE_ROW kEditBoxRows[] = {
    {0, 0, 0, NODE_TYPE_ANIMATED_PAGE, 0, EDIT_BOX_ROW_ROOT, EDIT_BOX_NODE_KEY_ROOT},
    {0, 0, 0, NODE_TYPE_IMAGE_PAIR, EDIT_BOX_ROW_ROOT, 36865, 40961},
    {0, 0, 0, NODE_TYPE_IMAGE_PAIR, EDIT_BOX_ROW_ROOT, 36866, 40962},
    {0, EDIT_BOX_STRING_TITLE, VALUE_KIND_TEXT, NODE_TYPE_TEXT_LABEL, EDIT_BOX_ROW_ROOT, EDIT_BOX_ROW_TITLE, 40964},
    {0, EDIT_BOX_STRING_PROMPT, VALUE_KIND_TEXT, NODE_TYPE_TEXT_LABEL, EDIT_BOX_ROW_ROOT, EDIT_BOX_ROW_PROMPT, 40965},
    {1, 0, VALUE_KIND_TEXT, NODE_TYPE_VALUE_FIELD, EDIT_BOX_ROW_ROOT, EDIT_BOX_ROW_FIELD, EDIT_BOX_NODE_KEY_FIELD},
    {1, 56, VALUE_KIND_TEXT, NODE_TYPE_PUSH_BUTTON, EDIT_BOX_ROW_ROOT, EDIT_BOX_ROW_OK, EDIT_BOX_NODE_KEY_OK},
    {1, 57, VALUE_KIND_TEXT, NODE_TYPE_PUSH_BUTTON, EDIT_BOX_ROW_ROOT, EDIT_BOX_ROW_CANCEL, EDIT_BOX_NODE_KEY_CANCEL},
    {0, 0, 0, 0, 0, 0, 0},
};
static_assert(sizeof(kEditBoxRows) / sizeof(kEditBoxRows[0]) == EDIT_BOX_PAGE_NODES + 1);

const PROPERTY_TABLE_ROW kEditBoxProperties[] = {
    PROP4(40960, PROP_X, 0), PROP4(40960, PROP_Y, 0), PROP4(40960, PROP_WIDTH, 1024), PROP4(40960, PROP_HEIGHT, 786),
    PROP_END(40960),
    PROP4(40961, PROP_X, 0), PROP4(40961, PROP_Y, 0), PROP4(40961, PROP_WIDTH, 1024), PROP4(40961, PROP_HEIGHT, 768),
    PROP4(40961, PROP_BACKGROUND_COLOR, EDIT_BOX_BACKDROP), PROP_END(40961),
    PROP4(40962, PROP_X, 0), PROP4(40962, PROP_Y, 229), PROP4(40962, PROP_WIDTH, 1024), PROP4(40962, PROP_HEIGHT, 400),
    PROP4(40962, PROP_BACKGROUND_COLOR, EDIT_BOX_BAND), PROP_END(40962),
    PROP4(40964, PROP_X, 222), PROP4(40964, PROP_Y, 239), PROP4(40964, PROP_WIDTH, 512), PROP4(40964, PROP_HEIGHT, 28),
    PROP4(40964, PROP_FONT_SIZE, 18), PROP4(40964, PROP_TEXT_COLOR, EDIT_BOX_WHITE), PROP_END(40964),
    PROP4(40965, PROP_X, 222), PROP4(40965, PROP_Y, 275), PROP4(40965, PROP_WIDTH, 512), PROP4(40965, PROP_HEIGHT, 24),
    PROP4(40965, PROP_FONT_SIZE, 14), PROP4(40965, PROP_TEXT_COLOR, EDIT_BOX_WHITE), PROP_END(40965),
    PROP4(40966, PROP_X, 222), PROP4(40966, PROP_Y, 475), PROP4(40966, PROP_WIDTH, 522), PROP4(40966, PROP_HEIGHT, 30),
    PROP4(40966, PROP_FONT_SIZE, 16), PROP4(40966, PROP_TEXT_COLOR, EDIT_BOX_WHITE),
    PROP4(40966, PROP_BACKGROUND_COLOR, EDIT_BOX_FIELD), PROP4(40966, PROP_FOCUSED_BACKGROUND_COLOR, EDIT_BOX_FIELD),
    PROP_END(40966),
    PROP4(40967, PROP_X, 470), PROP4(40967, PROP_Y, 526), PROP4(40967, PROP_WIDTH, 130), PROP4(40967, PROP_HEIGHT, 35),
    PROP4(40967, PROP_TEXT_COLOR, EDIT_BOX_WHITE), PROP4(40967, PROP_FOCUSED_BACKGROUND_COLOR, EDIT_BOX_FOCUS),
    PROP_END(40967),
    PROP4(40968, PROP_X, 610), PROP4(40968, PROP_Y, 526), PROP4(40968, PROP_WIDTH, 130), PROP4(40968, PROP_HEIGHT, 35),
    PROP4(40968, PROP_TEXT_COLOR, EDIT_BOX_WHITE), PROP4(40968, PROP_FOCUSED_BACKGROUND_COLOR, EDIT_BOX_FOCUS),
    PROP_END(40968),
    PROP_END(0),
};

VOID ShowBaseWithFocus() {
  if (gBasePageNode != nullptr) ShowPageNode(gBasePageNode, gBaseFocus);
}

// Replaces a node's owned data by a record of the node events' owned-item layout: the
// string id, a value (the text buffer or the callback), the buffer's size and the callback.
BOOLEAN GiveItemRecord(LAYOUT_NODE *Node, UINT32 ItemKind, UINT64 Value, UINT64 ValueSize,
                       NODE_ITEM_CALLBACK Callback) {
  if (!NodeHasDescriptor(Node)) return FALSE;
  OWNED_ITEM_RECORD *record = (OWNED_ITEM_RECORD *)AllocateZeroedPoolBuffer(sizeof(OWNED_ITEM_RECORD));
  if (record == nullptr) return FALSE;
  NODE_DESCRIPTOR *descriptor = Node->Descriptor;
  const NODE_TEXT_DATA *text = (const NODE_TEXT_DATA *)descriptor->Data;
  record->StringId = text != nullptr ? text->StringId : 0;
  record->Value = Value;
  record->ValueSize = ValueSize;
  record->Callback = Callback;
  FreeAndNullPointer(&descriptor->Data);
  descriptor->Data = record;
  descriptor->ItemKind = ItemKind;
  return TRUE;
}

// Copies string Id of Package into the front end's string Target (every language), so that
// the page's labels show it.
VOID CopyStringIntoOwn(EFI_HII_HANDLE Package, UINT16 Id, UINT16 Target) {
  CHAR16 *text = nullptr;
  UINT64 size = 0;
  EFI_STATUS status = GetHiiStringGrowing(Package, Id, &size, &text);
  if (!EFI_ERROR(status) && text != nullptr) {
    if (!SetStringInAllLanguages(DRIVER_OWN_PACKAGE, Target, text))
      DEBUG_PRINT(1, "Edit box: string %u not stored\n", (UINT32)Target);
  }
  FreePoolBuffer(text);
}

}  // namespace

LAYOUT_NODE *GetEditBoxPage(VOID) { return gEditBoxRoot; }

VOID FreeEditBoxPage(VOID) {
  if (gEditBoxRoot != nullptr) {
    DestroyNodeWidgets(gEditBoxRoot);
    DestroyLayoutTree(gEditBoxRoot);
  }
  if (gShownPageNode != nullptr && gShownPageNode == gEditBoxRoot) gShownPageNode = nullptr;
  gEditBoxRoot = nullptr;
  FreeAndNullPointer(&gEditBoxNodes);
}

LAYOUT_NODE *BuildEditBoxPage(VOID) {
  FreeEditBoxPage();
  if (gEditBoxBuffer == nullptr) return nullptr;
  gEditBoxNodes = (LAYOUT_NODE *)AllocateZeroedPoolBuffer(sizeof(LAYOUT_NODE) * EDIT_BOX_PAGE_NODES);
  if (gEditBoxNodes == nullptr) return nullptr;
  LAYOUT_NODE *root = BuildPageFromRows(gEditBoxNodes, EDIT_BOX_PAGE_NODES, kEditBoxRows, kEditBoxProperties);
  if (root == nullptr) {
    FreeAndNullPointer(&gEditBoxNodes);
    return nullptr;
  }
  gEditBoxRoot = root;
  root->Selectable = 1;
  root->Descriptor->ItemKind = ITEM_KIND_SELECTABLE_FRAME;
  BOOLEAN built = TRUE;
  for (UINT32 i = 1; i < EDIT_BOX_PAGE_NODES; i++) {
    LAYOUT_NODE *node = &gEditBoxNodes[i];
    switch (node->RowId) {
      case EDIT_BOX_ROW_TITLE:
      case EDIT_BOX_ROW_PROMPT:
        node->Descriptor->ItemKind = ITEM_KIND_TEXT_BY_STRING_ID;
        break;
      case EDIT_BOX_ROW_FIELD:
        // The field edits the caller's buffer: its longest text and the terminator.
        node->DataItemKind = DATA_ITEM_STRING_LIMITS;
        built = built && GiveItemRecord(node, ITEM_KIND_EDIT_BOX_FIELD, (UINT64)(UINTN)gEditBoxBuffer,
                                        ((UINT64)gEditBoxMaximum + 1) * sizeof(CHAR16), CloseEditBox);
        break;
      case EDIT_BOX_ROW_OK:
        built = built && GiveItemRecord(node, ITEM_KIND_BUTTON_WITH_CALLBACK, (UINT64)(UINTN)OnEditBoxOk, 0, OnEditBoxOk);
        break;
      case EDIT_BOX_ROW_CANCEL:
        built = built && GiveItemRecord(node, ITEM_KIND_BUTTON_WITH_CALLBACK, (UINT64)(UINTN)CloseEditBox, 0, CloseEditBox);
        break;
      default:
        node->Descriptor->ItemKind = 0;
        break;
    }
  }
  if (!built) {
    FreeEditBoxPage();
    return nullptr;
  }
  return root;
}

VOID CloseEditBox(NODE_DESCRIPTOR *Descriptor, VOID *Data) {
  (VOID) Descriptor;
  (VOID) Data;
  if (gBoxActive) {
    gBoxActive = 0;
    CEventLoop *loop = PeekEventLoop();
    if (loop != nullptr) loop->ModalExit = 1;
  }
  ShowBaseWithFocus();
}

VOID OnEditBoxOk(NODE_DESCRIPTOR *Descriptor, VOID *Data) {
  (VOID) Descriptor;
  (VOID) Data;
  // Select on the field commits it: the node events copy its text into the buffer and run
  // the field's callback, which ends the box.
  LAYOUT_NODE *field = gEditBoxRoot != nullptr ? FindNodeById(gEditBoxRoot, EDIT_BOX_NODE_KEY_FIELD) : nullptr;
  CWidgetBase *widget = NodeWidgetBase(field);
  if (widget != nullptr) widget->HandleKey(ACTION_SELECT);
  ShowBaseWithFocus();
}

EFI_STATUS ShowEditBox(EFI_HII_HANDLE HiiHandle, UINT16 TitleId, UINT16 PromptId, CHAR16 *Buffer,
                       UINT16 MaximumLength) {
  if (Buffer == nullptr) return EFI_INVALID_PARAMETER;
  gEditBoxBuffer = Buffer;
  gEditBoxMaximum = MaximumLength;
  gBoxActive = 1;
  FreeEditBoxPage();

  EFI_HII_HANDLE package = HiiHandle;
  if (package == nullptr) {
    package = DRIVER_OWN_PACKAGE;
    TitleId = EDIT_BOX_STRING_TITLE;
    PromptId = EDIT_BOX_STRING_PROMPT;
  }
  CopyStringIntoOwn(package, TitleId, EDIT_BOX_STRING_TITLE);
  CopyStringIntoOwn(package, PromptId, EDIT_BOX_STRING_PROMPT);

  LAYOUT_NODE *page = BuildEditBoxPage();
  CEventLoop *loop = GetEventLoop();
  if (page != nullptr && loop != nullptr) {
    // ESC on the frame ends a running modal box; the flag is the node events' sign of one.
    UINT8 modalBefore = gModalBoxRunning;
    gModalBoxRunning = 1;
    ShowPageNode(page, nullptr);
    loop->LeftHeld = 0;
    loop->ModalExit = 0;
    loop->RunModal();
    loop->ModalExit = 0;
    gModalBoxRunning = modalBefore;
  } else {
    DEBUG_PRINT(1, "Edit box: page not built\n");
  }
  gBoxActive = 0;
  ShowBaseWithFocus();
  // The page lives on until the next box; its buffer is the caller's and is forgotten.
  LAYOUT_NODE *field = gEditBoxRoot != nullptr ? FindNodeById(gEditBoxRoot, EDIT_BOX_NODE_KEY_FIELD) : nullptr;
  if (NodeHasDescriptor(field) && field->Descriptor->Data != nullptr) {
    OWNED_ITEM_RECORD *record = (OWNED_ITEM_RECORD *)field->Descriptor->Data;
    record->Value = 0;
    record->ValueSize = 0;
  }
  gEditBoxBuffer = nullptr;
  gEditBoxMaximum = 0;
  return EFI_SUCCESS;
}
