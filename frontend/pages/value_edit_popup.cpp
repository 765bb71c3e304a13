// The value edit popup: where a password question is set, changed or cleared.
//
// Its three password rows (current, new, confirm) each get a whole copy of the activated
// control row's descriptor, so the binding layer treats them as the control's value; the
// text typed into a row lives in that copy, in the slot that holds the option list for
// one-of controls. "Ok" checks the rows and stores the new password through the engine's
// question-value path; a wrong current password, a mismatch, an out-of-range length or a
// request to clear go through the confirmation dialog (actions 18 and 19).
//
// Every typed text is wiped before its buffer goes back to the pool: the rows' texts, the
// check's copies and the encoded value made for the store.
#include <string.h>

#include "common/debug.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/passwords.h"
#include "engine/utilities.h"
#include "engine/variable_cache.h"
#include "forms/driver_calls.h"
#include "forms/form_model.h"
#include "forms/question_values.h"
#include "forms/text_case.h"
#include "frontend/front_utilities.h"
#include "frontend/model/frontend_state.h"
#include "frontend/model/node_binding.h"
#include "frontend/pages/confirm_dialog.h"
#include "frontend/pages/edit_box.h"
#include "toolkit/data_items.h"
#include "toolkit/event_loop.h"

PASSWORD_CHECK_STATE gPasswordCheck;

namespace {

// The popup's node array (pool) while the popup exists; its root is gValueEditPopupNode.
LAYOUT_NODE *gPopupNodes = nullptr;


#define POPUP_WHITE 0xFFFFFFFFu
#define POPUP_BACKDROP 0x46000000u
#define POPUP_BAND 0xFF2A2A2Au
#define POPUP_FIELD 0xFF404040u
#define POPUP_FOCUS 0xFFC00000u

const PAGE_ROW kPopupRows[] = {
    {0, 0, 0, NODE_TYPE_ANIMATED_PAGE, 0, VALUE_EDIT_ROW_ROOT, VALUE_EDIT_NODE_KEY_ROOT},
    {0, 0, 0, NODE_TYPE_IMAGE_PAIR, 24, 25, 8193},
    {0, 0, 0, NODE_TYPE_IMAGE_PAIR, 24, 26, 8194},
    {0, 19, VALUE_KIND_TEXT, NODE_TYPE_TEXT_LABEL, 24, VALUE_EDIT_ROW_TITLE, 8195},
    {0, 0, 0, NODE_TYPE_VERTICAL_LIST, 24, 28, 8196},
    {0, 0, 0, NODE_TYPE_LIST_CONTAINER, 28, VALUE_EDIT_ROW_CURRENT_GROUP, 8197},
    {0, 67, VALUE_KIND_TEXT, NODE_TYPE_TEXT_LABEL, 29, VALUE_EDIT_ROW_CURRENT_LABEL, 8198},
    {0, 0, VALUE_KIND_PASSWORD, NODE_TYPE_VALUE_FIELD, 29, VALUE_EDIT_ROW_CURRENT, VALUE_EDIT_NODE_KEY_CURRENT},
    {0, 0, 0, NODE_TYPE_LIST_CONTAINER, 28, 32, 8200},
    {0, 68, VALUE_KIND_TEXT, NODE_TYPE_TEXT_LABEL, 32, 33, 8201},
    {0, 0, VALUE_KIND_PASSWORD, NODE_TYPE_VALUE_FIELD, 32, VALUE_EDIT_ROW_NEW, VALUE_EDIT_NODE_KEY_NEW},
    {0, 0, 0, NODE_TYPE_LIST_CONTAINER, 28, 35, 8209},
    {0, 69, VALUE_KIND_TEXT, NODE_TYPE_TEXT_LABEL, 35, 36, 8210},
    {0, 0, VALUE_KIND_PASSWORD, NODE_TYPE_VALUE_FIELD, 35, VALUE_EDIT_ROW_CONFIRM, VALUE_EDIT_NODE_KEY_CONFIRM},
    {0, 56, VALUE_KIND_TEXT, NODE_TYPE_PUSH_BUTTON, 24, VALUE_EDIT_ROW_OK, VALUE_EDIT_NODE_KEY_OK},
    {0, 57, VALUE_KIND_TEXT, NODE_TYPE_PUSH_BUTTON, 24, VALUE_EDIT_ROW_CANCEL, VALUE_EDIT_NODE_KEY_CANCEL},
    {0, 0, 0, 0, 0, 0, 0},
};
static_assert(sizeof(kPopupRows) / sizeof(kPopupRows[0]) == VALUE_EDIT_PAGE_NODES + 1);

#define FIELD_PROPS(key, x, y)                                                                                 \
  PROP4(key, PROP_X, x), PROP4(key, PROP_Y, y), PROP4(key, PROP_WIDTH, 280), PROP4(key, PROP_HEIGHT, 30),     \
      PROP4(key, PROP_FONT_SIZE, 15), PROP4(key, PROP_TEXT_COLOR, POPUP_WHITE),                                \
      PROP4(key, PROP_BACKGROUND_COLOR, POPUP_FIELD), PROP4(key, PROP_FOCUSED_BACKGROUND_COLOR, POPUP_FOCUS), \
      PROP_END(key)
#define LABEL_PROPS(key, x, y)                                                                                 \
  PROP4(key, PROP_X, x), PROP4(key, PROP_Y, y), PROP4(key, PROP_WIDTH, 200), PROP4(key, PROP_HEIGHT, 30),     \
      PROP4(key, PROP_FONT_SIZE, 15), PROP4(key, PROP_TEXT_COLOR, POPUP_WHITE), PROP_END(key)
#define BUTTON_PROPS(key, x)                                                                                   \
  PROP4(key, PROP_X, x), PROP4(key, PROP_Y, 526), PROP4(key, PROP_WIDTH, 100), PROP4(key, PROP_HEIGHT, 36),   \
      PROP4(key, PROP_TEXT_COLOR, POPUP_WHITE), PROP4(key, PROP_FOCUSED_BACKGROUND_COLOR, POPUP_FOCUS),        \
      PROP_END(key)

const PROPERTY_TABLE_ROW kPopupProperties[] = {
    PROP4(8192, PROP_X, 0), PROP4(8192, PROP_Y, 0), PROP4(8192, PROP_WIDTH, 1024), PROP4(8192, PROP_HEIGHT, 768),
    PROP_END(8192),
    PROP4(8193, PROP_X, 0), PROP4(8193, PROP_Y, 0), PROP4(8193, PROP_WIDTH, 1024), PROP4(8193, PROP_HEIGHT, 768),
    PROP4(8193, PROP_BACKGROUND_COLOR, POPUP_BACKDROP), PROP_END(8193),
    PROP4(8194, PROP_X, 0), PROP4(8194, PROP_Y, 229), PROP4(8194, PROP_WIDTH, 1024), PROP4(8194, PROP_HEIGHT, 350),
    PROP4(8194, PROP_BACKGROUND_COLOR, POPUP_BAND), PROP_END(8194),
    PROP4(8195, PROP_X, 200), PROP4(8195, PROP_Y, 244), PROP4(8195, PROP_WIDTH, 600), PROP4(8195, PROP_HEIGHT, 36),
    PROP4(8195, PROP_FONT_SIZE, 25), PROP4(8195, PROP_TEXT_COLOR, POPUP_WHITE), PROP_END(8195),
    PROP4(8196, PROP_X, 200), PROP4(8196, PROP_Y, 350), PROP4(8196, PROP_WIDTH, 800), PROP4(8196, PROP_HEIGHT, 170),
    PROP_END(8196),
    PROP4(8197, PROP_X, 50), PROP4(8197, PROP_Y, 380), PROP4(8197, PROP_WIDTH, 800), PROP4(8197, PROP_HEIGHT, 40),
    PROP_END(8197),
    LABEL_PROPS(8198, 200, 380), FIELD_PROPS(8199, 300, 380),
    PROP4(8200, PROP_X, 50), PROP4(8200, PROP_Y, 450), PROP4(8200, PROP_WIDTH, 600), PROP4(8200, PROP_HEIGHT, 40),
    PROP_END(8200),
    LABEL_PROPS(8201, 100, 450), FIELD_PROPS(8208, 300, 450),
    PROP4(8209, PROP_X, 50), PROP4(8209, PROP_Y, 500), PROP4(8209, PROP_WIDTH, 600), PROP4(8209, PROP_HEIGHT, 40),
    PROP_END(8209),
    LABEL_PROPS(8210, 100, 500), FIELD_PROPS(8211, 300, 500),
    BUTTON_PROPS(8212, 500), BUTTON_PROPS(8213, 636),
    PROP_END(0),
};

// The popup's boxes: the confirmation dialog's stored-record layout.
const BOX_RECORD kClearPasswordBox = {0, 72, 0, 0, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 70, {0}};
const BOX_RECORD kInvalidPasswordBox = {0, 71, 0, 0, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 20, {0}};
const BOX_RECORD kWrongCurrentBox = {0, 71, 0, 0, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, 175, {0}};

BOOLEAN IsPasswordRowId(UINT32 RowId) {
  return RowId == VALUE_EDIT_ROW_CURRENT || RowId == VALUE_EDIT_ROW_NEW || RowId == VALUE_EDIT_ROW_CONFIRM;
}

// The password control a row is bound to, or null.
CONTROL_INFO *RowControl(const LAYOUT_NODE *Row) {
  if (!NodeHasDescriptor(Row)) return nullptr;
  const NODE_DESCRIPTOR *descriptor = Row->Descriptor;
  if (descriptor->Kind != NODE_KIND_CONTROL || descriptor->ItemKind != ITEM_KIND_CONTROL_VALUE) return nullptr;
  CONTROL_INFO *control = (CONTROL_INFO *)descriptor->Data;
  if (control == nullptr || control->Kind != CONTROL_KIND_PASSWORD || control->QuestionOp == nullptr) return nullptr;
  return control;
}

// The typed text's slot of a bound row's descriptor.
CHAR16 **RowTextSlot(LAYOUT_NODE *Row) {
  if (!NodeHasDescriptor(Row) || Row->Descriptor->Kind != NODE_KIND_CONTROL) return nullptr;
  return (CHAR16 **)(VOID *)&Row->Descriptor->OptionList;
}

// Wipes a text up to its terminator (the rest of its buffer is zero) and frees it.
VOID WipeText(CHAR16 **Text) {
  if (Text == nullptr || *Text == nullptr) return;
  WipeAndFreeString(Text);
  *Text = nullptr;
}

VOID ShowBaseWithFocus() {
  if (gBasePageNode != nullptr) ShowPageNode(gBasePageNode, gBaseFocus);
}

// True when the question's stored value (2 x its maximum length in bytes) starts with a
// non-zero character.
BOOLEAN StoredPasswordPresent(CONTROL_INFO *Control) {
  if (Control == nullptr || Control->QuestionOp == nullptr) return FALSE;
  UINT64 bytes = GetQuestionMaximum(Control->QuestionOp) * 2;
  if (bytes == 0 || bytes > 0x20000) return FALSE;
  UINT8 *value = (UINT8 *)AllocateZeroedPoolBuffer((UINTN)bytes + sizeof(CHAR16));
  if (value == nullptr) return FALSE;
  GetQuestionValue(Control->VariableIndex, GetControlVarOffset(Control), bytes, value, 0);
  BOOLEAN installed = value[0] != 0 || value[1] != 0;
  // The stored value may be a password as typed.
  WipeAndFreeBuffer((VOID **)&value, (UINTN)bytes + sizeof(CHAR16));
  return installed;
}

// --- Bind -----------------------------------------------------------------------------------

// Gives the row a whole copy of the control row's descriptor. What the row's own
// descriptor held is released first: its owned record, its cached value and a typed text.
VOID CopyDescriptorIntoRow(LAYOUT_NODE *Row, const NODE_DESCRIPTOR *Descriptor) {
  NODE_DESCRIPTOR *own = Row->Descriptor;
  if (own != Descriptor) {
    if (own->Kind == NODE_KIND_CONTROL) WipeText((CHAR16 **)(VOID *)&own->OptionList);
    else if (own->OptionList != nullptr) FreeAndNullPointer(&own->OptionList);  // owned rows hold none
    if (own->Kind == NODE_KIND_OWNED || own->OwnsControlCopy) FreeAndNullPointer(&own->Data);
    FreeAndNullPointer(&own->CachedValue);
    *own = *Descriptor;
    // The copy shares nothing the original owns: the control's options or copy, the value
    // it cached, a text typed into it.
    own->OptionList = nullptr;
    own->CachedValue = nullptr;
    own->CachedLength = 0;
    own->OwnsControlCopy = 0;
  }
  own->ItemKind = ITEM_KIND_CONTROL_VALUE;
}

VOID HideCurrentRow(LAYOUT_NODE *Current) {
  Current->PendingLevel = NODE_UPDATE_NONE;
  LAYOUT_NODE *group = Current->Parent;
  if (group != nullptr) {
    group->PendingLevel = NODE_UPDATE_NONE;
    for (LAYOUT_NODE *child = group->FirstChild; child != nullptr; child = child->Next)
      if (child->RowId == VALUE_EDIT_ROW_CURRENT_LABEL) child->PendingLevel = NODE_UPDATE_NONE;
  }
  CWidgetBase *widget = NodeWidgetBase(Current);
  if (widget != nullptr) {
    widget->SetState(WIDGET_STATE_HIDDEN);
    widget->RefreshFocusRegistration();
  }
}

VOID BindWalk(LAYOUT_NODE *Node, NODE_DESCRIPTOR *Descriptor) {
  for (; Node != nullptr; Node = Node->Next) {
    Node->PendingLevel = NODE_UPDATE_CONTENT;
    if (NodeHasDescriptor(Node) &&
        (Node->Descriptor->ItemKind == ITEM_KIND_PASSWORD_ROW || Node->Descriptor->ItemKind == ITEM_KIND_CONTROL_VALUE))
      CopyDescriptorIntoRow(Node, Descriptor);
    if (Node->RowId == VALUE_EDIT_ROW_CURRENT) {
      CONTROL_INFO *control = RowControl(Node);
      BOOLEAN installed = FALSE;
      if (control != nullptr && control->VariableIndex == VARIABLE_INDEX_HDD_SECURITY)
        installed = UnlockHddFromPage(control->QuestionOp, nullptr, FALSE) == EFI_SUCCESS;
      else if (control != nullptr)
        installed = IsPasswordInstalled(Node->Descriptor);
      gPasswordCheck.Installed = installed ? 1 : 0;
      if (!installed) HideCurrentRow(Node);
    }
    BindWalk(Node->FirstChild, Descriptor);
  }
}

// --- Typing ---------------------------------------------------------------------------------

VOID TypeIntoRow(LAYOUT_NODE *Row, const KEY_RECORD *Key, BOOLEAN Backspace) {
  CONTROL_INFO *control = RowControl(Row);
  CHAR16 **slot = RowTextSlot(Row);
  if (control == nullptr || slot == nullptr) return;
  UINTN width = GetQuestionWidth(control->QuestionOp);
  UINTN room = width / sizeof(CHAR16);  // characters; the terminator has its own place
  if (room == 0) return;
  if (*slot == nullptr) *slot = (CHAR16 *)AllocateZeroedPoolBuffer(width + sizeof(CHAR16));
  CHAR16 *text = *slot;
  if (text == nullptr) return;
  UINTN length = WideStringLengthBounded(text, room);
  if (Backspace) {
    if (length != 0) text[length - 1] = 0;
    return;
  }
  if (Key == nullptr || Key->UnicodeChar == 0 || length >= room) return;
  text[length] = Key->UnicodeChar;
  text[length + 1] = 0;
}

VOID TypeWalk(LAYOUT_NODE *Node, NODE_DESCRIPTOR *Descriptor, const KEY_RECORD *Key, BOOLEAN Backspace) {
  for (; Node != nullptr; Node = Node->Next) {
    if (NodeHasDescriptor(Node) && Node->Descriptor == Descriptor && IsPasswordRowId(Node->RowId))
      TypeIntoRow(Node, Key, Backspace);
    TypeWalk(Node->FirstChild, Descriptor, Key, Backspace);
  }
}

// --- The check --------------------------------------------------------------------------------

VOID FreeCheckTexts() {
  WipeAndFreeBuffer((VOID **)&gPasswordCheck.CurrentText, gPasswordCheck.TextBytes);
  WipeAndFreeBuffer((VOID **)&gPasswordCheck.NewText, gPasswordCheck.TextBytes);
  WipeAndFreeBuffer((VOID **)&gPasswordCheck.ConfirmText, gPasswordCheck.TextBytes);
  gPasswordCheck.CurrentText = gPasswordCheck.NewText = gPasswordCheck.ConfirmText = nullptr;
  gPasswordCheck.TextBytes = 0;
}

VOID ResetCheckLengths() {
  gPasswordCheck.CurrentLength = 0;
  gPasswordCheck.NewLength = 0;
  gPasswordCheck.ConfirmLength = 0;
}

// Copies the row's typed text into one of the check's texts; false when its buffer could
// not be had.
BOOLEAN TakeRowText(LAYOUT_NODE *Row, UINTN Width, CHAR16 **Text, UINTN *Length) {
  CHAR16 **slot = RowTextSlot(Row);
  if (slot == nullptr || *slot == nullptr) return TRUE;
  if (gPasswordCheck.TextBytes != Width + sizeof(CHAR16)) {
    // Texts of another width (a different question) are not comparable: start afresh.
    FreeCheckTexts();
    gPasswordCheck.TextBytes = Width + sizeof(CHAR16);
  }
  if (*Text == nullptr) *Text = (CHAR16 *)AllocateZeroedPoolBuffer(Width + sizeof(CHAR16));
  if (*Text == nullptr) return FALSE;
  // The row's buffer is Width + 2 bytes and zero past its text.
  memcpy(*Text, *slot, Width);
  (*Text)[Width / sizeof(CHAR16)] = 0;
  *Length = WideStringLengthBounded(*Text, Width / sizeof(CHAR16));
  return TRUE;
}

BOOLEAN TextsEqual(const CHAR16 *A, const CHAR16 *B) {
  const CHAR16 *a = A != nullptr ? A : u"";
  const CHAR16 *b = B != nullptr ? B : u"";
  for (;; a++, b++) {
    if (*a != *b) return FALSE;
    if (*a == 0) return TRUE;
  }
}

BOOLEAN LengthAllowed(UINTN Length, UINT64 Minimum, UINT64 Maximum) { return Length >= Minimum && Length <= Maximum; }

// The engine's own password question keeps its value encoded.
BOOLEAN IsEncodedQuestion(const CONTROL_INFO *Control) { return (IsPasswordStorageQuestion(Control) & 1) != 0; }

// Compares the typed current password with the stored value: TRUE when they match.
// *Failed is set when a buffer could not be had.
BOOLEAN CurrentPasswordMatches(CONTROL_INFO *Control, UINTN Width, BOOLEAN *Failed) {
  UINT8 *stored = (UINT8 *)AllocateZeroedPoolBuffer(Width + sizeof(CHAR16));
  if (stored == nullptr) {
    *Failed = TRUE;
    return FALSE;
  }
  GetQuestionValue(Control->VariableIndex, GetControlVarOffset(Control), Width, stored, 0);
  CHAR16 *typed = gPasswordCheck.CurrentText;
  CHAR16 *compared = IsEncodedQuestion(Control) ? EncodePasswordCopy(typed, Width) : typed;
  BOOLEAN match = FALSE;
  if (compared == nullptr) *Failed = TRUE;
  else match = memcmp(stored, compared, Width) == 0;
  if (compared != nullptr && compared != typed) WipeAndFreeBuffer((VOID **)&compared, Width);
  WipeAndFreeBuffer((VOID **)&stored, Width + sizeof(CHAR16));
  return match;
}

// Stores the confirmed password: a PASSWORD_CHECK_* result, or EFI_OUT_OF_RESOURCES.
UINT64 StorePassword(CONTROL_INFO *Control, UINTN Width) {
  // An empty confirmation is stored as zeros of the question's width.
  CHAR16 *confirm = gPasswordCheck.ConfirmText;
  CHAR16 *blank = nullptr;
  if (confirm == nullptr) {
    blank = (CHAR16 *)AllocateZeroedPoolBuffer(Width + sizeof(CHAR16));
    if (blank == nullptr) return (UINT64)EFI_OUT_OF_RESOURCES;
    confirm = blank;
  }
  SaveQuestionNewString(Control, confirm);
  SaveQuestionOldValue(Control);
  UINT64 result = PASSWORD_CHECK_STORED;
  if (SetHddPasswordFromQuestion(Control, confirm) != EFI_SUCCESS) {
    // Not a drive password: the value goes into the question's variable.
    CHAR16 *value = confirm;
    if (confirm[0] != 0 && IsEncodedQuestion(Control) && gPasswordCheck.NewText != nullptr)
      value = EncodePasswordCopy(gPasswordCheck.NewText, Width);
    EFI_STATUS status = value != nullptr ? SetQuestionValue(Control->VariableIndex, GetControlVarOffset(Control), Width, value)
                                         : EFI_OUT_OF_RESOURCES;
    if (value != nullptr && value != confirm && value != gPasswordCheck.NewText)
      WipeAndFreeBuffer((VOID **)&value, Width);
    if (EFI_ERROR(status)) {
      DEBUG_PRINT(1, "ValidatePasswordRows: store %r\n", status);
      result = PASSWORD_CHECK_NOTHING;
    }
  }
  if (result == PASSWORD_CHECK_STORED && (Control->Flags & CONTROL_FLAG_INTERACTIVE))
    InvokeQuestionCallback(Control, Control->QuestionId, QUESTION_REQUEST_CHANGING);
  FreePoolBuffer(blank);
  return result;
}

// The check itself, at the confirm row.
UINT64 CheckRows(CONTROL_INFO *Control, UINTN Width) {
  const UINT8 *op = Control->QuestionOp;
  UINT64 minimum = GetQuestionMinimum(op), maximum = GetQuestionMaximum(op);
  BOOLEAN hdd = Control->VariableIndex == VARIABLE_INDEX_HDD_SECURITY;
  BOOLEAN newAllowed = LengthAllowed(gPasswordCheck.NewLength, minimum, maximum) &&
                       LengthAllowed(gPasswordCheck.ConfirmLength, minimum, maximum);
  BOOLEAN equal = TextsEqual(gPasswordCheck.NewText, gPasswordCheck.ConfirmText);
  if (gPasswordCheck.CurrentText != nullptr && gPasswordCheck.CurrentLength != 0) {
    if (hdd) {
      if (UnlockHddFromPage(op, gPasswordCheck.CurrentText, TRUE) != EFI_SUCCESS) return PASSWORD_CHECK_WRONG_CURRENT;
    } else {
      BOOLEAN failed = FALSE;
      BOOLEAN match = CurrentPasswordMatches(Control, Width, &failed);
      if (failed) return (UINT64)EFI_OUT_OF_RESOURCES;
      if (!match) return PASSWORD_CHECK_WRONG_CURRENT;
    }
    if (gPasswordCheck.NewLength == 0 && gPasswordCheck.ConfirmLength == 0 && !hdd) {
      FreeCheckTexts();
      gPasswordCheck.CurrentLength = 0;
      return PASSWORD_CHECK_CLEAR;
    }
    return newAllowed && equal ? StorePassword(Control, Width) : PASSWORD_CHECK_INVALID;
  }
  // The installed flag is cleared by every check; a check that runs again without a new
  // bind (a second "Ok" while the popup stays up) still knows the stored password from the
  // question itself, so a password is never replaced without its current text.
  BOOLEAN installed = gPasswordCheck.Installed != 0;
  if (!installed && !hdd) installed = StoredPasswordPresent(Control);
  if (installed || !newAllowed) return PASSWORD_CHECK_INVALID;
  return equal ? StorePassword(Control, Width) : PASSWORD_CHECK_INVALID;
}

VOID ValidateWalk(LAYOUT_NODE *Node) {
  for (; Node != nullptr; Node = Node->Next) {
    CONTROL_INFO *control = IsPasswordRowId(Node->RowId) ? RowControl(Node) : nullptr;
    if (control != nullptr) {
      UINTN width = GetQuestionWidth(control->QuestionOp);
      BOOLEAN taken = TRUE;
      switch (Node->RowId) {
        case VALUE_EDIT_ROW_CURRENT:
          taken = TakeRowText(Node, width, &gPasswordCheck.CurrentText, &gPasswordCheck.CurrentLength);
          break;
        case VALUE_EDIT_ROW_NEW:
          taken = TakeRowText(Node, width, &gPasswordCheck.NewText, &gPasswordCheck.NewLength);
          break;
        default:
          taken = TakeRowText(Node, width, &gPasswordCheck.ConfirmText, &gPasswordCheck.ConfirmLength);
          break;
      }
      if (!taken) {
        gPasswordCheck.Result = (UINT64)EFI_OUT_OF_RESOURCES;
        FreeCheckTexts();
        ResetCheckLengths();
        return;
      }
      // Passwords of the engine's record and of the drive store are case-insensitive.
      if (control->VariableIndex == VARIABLE_INDEX_PASSWORDS || control->VariableIndex == VARIABLE_INDEX_HDD_SECURITY) {
        UpperCaseWide(gPasswordCheck.CurrentText, gPasswordCheck.CurrentLength);
        UpperCaseWide(gPasswordCheck.NewText, gPasswordCheck.NewLength);
        UpperCaseWide(gPasswordCheck.ConfirmText, gPasswordCheck.ConfirmLength);
      }
      if (Node->RowId == VALUE_EDIT_ROW_CONFIRM) {
        gPasswordCheck.Result = CheckRows(control, width);
        ResetCheckLengths();
        FreeCheckTexts();
        gPasswordCheck.Installed = 0;
      }
    }
    ValidateWalk(Node->FirstChild);
    if (gPasswordCheck.Result == (UINT64)EFI_OUT_OF_RESOURCES) return;
  }
}

// Wipes the row's typed text; the row's field gets the control's blank value again, so the
// characters it echoed go from its own buffers too (the field wipes what it replaces).
VOID FreeRowText(LAYOUT_NODE *Row) {
  if (!IsPasswordRowId(Row->RowId)) return;
  CHAR16 **slot = RowTextSlot(Row);
  if (slot != nullptr) WipeText(slot);
  if (NodeWidgetBase(Row) != nullptr && RowControl(Row) != nullptr) UpdateNodeText(Row);
}

VOID FreeTextsWalk(LAYOUT_NODE *Node) {
  for (; Node != nullptr; Node = Node->Next) {
    FreeRowText(Node);
    FreeTextsWalk(Node->FirstChild);
  }
}

LAYOUT_NODE *BoundRow() {
  if (gValueEditPopupNode == nullptr || gPopupNodes == nullptr) return nullptr;
  return &gPopupNodes[VALUE_EDIT_BOUND_NODE_INDEX];
}

}  // namespace

// --- The page ---------------------------------------------------------------------------------

VOID FreeValueEditPopup(VOID) {
  if (gValueEditPopupNode != nullptr) {
    if (gValueEditPopupNode->Widget != nullptr) DestroyNodeWidgets(gValueEditPopupNode);
    // A typed text sits where a one-of control keeps its options: it must go (wiped)
    // before the tree releases what its descriptors own.
    FreePasswordTexts(gValueEditPopupNode);
    // A password row that was never bound still has the descriptor the page builder gave
    // it, under the item kind the tree walk takes for a borrowed one: it goes here.
    for (UINT32 i = 0; gPopupNodes != nullptr && i < VALUE_EDIT_PAGE_NODES; i++) {
      LAYOUT_NODE *node = &gPopupNodes[i];
      if (IsPasswordRowId(node->RowId) && NodeHasDescriptor(node) && node->Descriptor->ItemKind == ITEM_KIND_PASSWORD_ROW) {
        FreeAndNullPointer(&node->Descriptor->Data);
        FreePoolBuffer(node->Descriptor);
        node->Descriptor = NODE_NO_DESCRIPTOR;
      }
    }
    DestroyLayoutTree(gValueEditPopupNode);
  }
  if (gShownPageNode != nullptr && gShownPageNode == gValueEditPopupNode) gShownPageNode = nullptr;
  gValueEditPopupNode = nullptr;
  FreeAndNullPointer(&gPopupNodes);
  FreeCheckTexts();
  ResetCheckLengths();
  gPasswordCheck.Installed = 0;
}

LAYOUT_NODE *BuildValueEditPopup(VOID) {
  FreeValueEditPopup();
  gPopupNodes = (LAYOUT_NODE *)AllocateZeroedPoolBuffer(sizeof(LAYOUT_NODE) * VALUE_EDIT_PAGE_NODES);
  if (gPopupNodes == nullptr) return nullptr;
  LAYOUT_NODE *root = BuildPageFromRows(gPopupNodes, VALUE_EDIT_PAGE_NODES, kPopupRows, kPopupProperties);
  if (root == nullptr) {
    FreeAndNullPointer(&gPopupNodes);
    return nullptr;
  }
  root->Selectable = 1;
  root->Descriptor->ItemKind = ITEM_KIND_POPUP_FRAME;
  for (UINT32 i = 1; i < VALUE_EDIT_PAGE_NODES; i++) {
    LAYOUT_NODE *node = &gPopupNodes[i];
    if (IsPasswordRowId(node->RowId)) {
      node->Selectable = 1;
      node->DataItemKind = DATA_ITEM_STRING_LIMITS;
      node->Descriptor->ItemKind = ITEM_KIND_PASSWORD_ROW;
    } else if (node->NodeType == NODE_TYPE_TEXT_LABEL || node->NodeType == NODE_TYPE_PUSH_BUTTON) {
      node->Descriptor->ItemKind = ITEM_KIND_STATIC_TEXT;
    } else {
      node->Descriptor->ItemKind = 0;
    }
  }
  // The buttons' row values are the dialog's callbacks.
  ((NODE_TEXT_DATA *)gPopupNodes[14].Descriptor->Data)->Value = (UINT64)(UINTN)OnPasswordDialogOk;
  ((NODE_TEXT_DATA *)gPopupNodes[15].Descriptor->Data)->Value = (UINT64)(UINTN)OnPasswordDialogCancel;
  gPopupNodes[14].Selectable = 1;
  gPopupNodes[15].Selectable = 1;
  gValueEditPopupNode = root;
  return root;
}

VOID BindControlToNodes(LAYOUT_NODE *Node, NODE_DESCRIPTOR *Descriptor) {
  gPasswordCheck.Installed = 0;
  if (Node == nullptr || !IsValidBinding(Descriptor)) return;
  Node->PendingLevel = NODE_UPDATE_CONTENT;
  BindWalk(Node->FirstChild, Descriptor);
}

BOOLEAN IsPasswordInstalled(NODE_DESCRIPTOR *Descriptor) {
  if (!IsValidBinding(Descriptor) || Descriptor->Kind != NODE_KIND_CONTROL) return FALSE;
  return StoredPasswordPresent((CONTROL_INFO *)Descriptor->Data);
}

BOOLEAN EditControlTextByKey(LAYOUT_NODE *Node, NODE_DESCRIPTOR *Descriptor, KEY_RECORD *Key, INT32 *Action) {
  if (Node == nullptr || !IsValidBinding(Descriptor)) return TRUE;
  BOOLEAN backspace = Action != nullptr && *Action == ACTION_BACKSPACE;
  TypeWalk(Node, Descriptor, Key, backspace);
  return TRUE;
}

UINT64 ValidatePasswordRows(LAYOUT_NODE *Node) {
  gPasswordCheck.Result = PASSWORD_CHECK_NOTHING;
  ResetCheckLengths();
  if (Node == nullptr) return PASSWORD_CHECK_NOTHING;
  // The root itself is no password row: the walk starts at its children.
  ValidateWalk(Node->FirstChild);
  FreeCheckTexts();
  ResetCheckLengths();
  return gPasswordCheck.Result;
}

VOID FreePasswordTexts(LAYOUT_NODE *Node) {
  if (Node == nullptr) return;
  FreeRowText(Node);
  FreeTextsWalk(Node->FirstChild);
}

CHAR16 *GetPasswordRowText(const LAYOUT_NODE *Row) {
  if (!IsPasswordRowId(Row != nullptr ? Row->RowId : 0) || !NodeHasDescriptor(Row) ||
      Row->Descriptor->Kind != NODE_KIND_CONTROL)
    return nullptr;
  return (CHAR16 *)(VOID *)Row->Descriptor->OptionList;
}

VOID OnPasswordDialogOk(NODE_DESCRIPTOR *Descriptor) {
  if (Descriptor == NODE_NO_DESCRIPTOR) return;
  UINT64 result = ValidatePasswordRows(gValueEditPopupNode);
  const BOX_RECORD *box = nullptr;
  UINT32 action = CONFIRM_ACTION_REOPEN_VALUE_EDIT;
  switch (result) {
    case PASSWORD_CHECK_STORED:
      FreePasswordTexts(gValueEditPopupNode);
      if (gBasePageNode != nullptr) RefreshPageNodeValues(gBasePageNode->FirstChild);
      ShowBaseWithFocus();
      return;
    case PASSWORD_CHECK_CLEAR:
      box = &kClearPasswordBox;
      action = CONFIRM_ACTION_APPLY_VALUE_EDIT;
      break;
    case PASSWORD_CHECK_INVALID:
      box = &kInvalidPasswordBox;
      break;
    case PASSWORD_CHECK_WRONG_CURRENT:
      box = &kWrongCurrentBox;
      break;
    default:
      // Nothing stored (a failed write or no memory): the popup stays as it is.
      return;
  }
  FreePasswordTexts(gValueEditPopupNode);
  if (gConfirmDialogNode != nullptr) {
    FillConfirmDialog(box, action);
    ShowPageNode(gConfirmDialogNode, nullptr);
  }
}

VOID OnPasswordDialogCancel(NODE_DESCRIPTOR *Descriptor) {
  if (Descriptor == NODE_NO_DESCRIPTOR) return;
  // What was typed goes now, not at the next opening.
  FreePasswordTexts(gValueEditPopupNode);
  ShowBaseWithFocus();
}

VOID ApplyValueEditPopup(VOID) {
  LAYOUT_NODE *row = BoundRow();
  CONTROL_INFO *control = RowControl(row);
  if (gValueEditPopupNode != nullptr) FreePasswordTexts(gValueEditPopupNode);
  if (control != nullptr) {
    UINTN width = GetQuestionWidth(control->QuestionOp);
    UINT16 offset = GetControlVarOffset(control);
    CHAR16 *text = width != 0 ? (CHAR16 *)AllocateZeroedPoolBuffer(2 * width) : nullptr;
    SaveQuestionNewString(control, text);
    SaveQuestionOldValue(control);
    if (SetHddPasswordFromQuestion(control, text) != EFI_SUCCESS && text != nullptr) {
      EFI_STATUS status = SetQuestionValue(control->VariableIndex, offset, width, text);
      if (EFI_ERROR(status)) DEBUG_PRINT(1, "ApplyValueEditPopup: clear %r\n", status);
    }
    if (control->Flags & CONTROL_FLAG_INTERACTIVE)
      InvokeQuestionCallback(control, control->QuestionId, QUESTION_REQUEST_CHANGING);
    FreePoolBuffer(text);
  }
  if (gBasePageNode != nullptr) RefreshPageNodeValues(gBasePageNode->FirstChild);
  ShowBaseWithFocus();
}

VOID ReopenValueEditPopup(VOID) {
  LAYOUT_NODE *row = BoundRow();
  if (!NodeHasDescriptor(row)) return;
  NODE_DESCRIPTOR *descriptor = row->Descriptor;
  CHAR16 **slot = RowTextSlot(row);
  if (slot != nullptr) WipeText(slot);
  BindControlToNodes(gValueEditPopupNode, descriptor);
  ShowPageNode(gValueEditPopupNode, gValueEditPopupNode->Descriptor);
}
