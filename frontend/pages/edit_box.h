// The two dialogs of the graphical setup that take typed text.
//
// The edit box: one text field under a title and a prompt, run modally; "Ok" or Enter copy
// the typed text into the caller's buffer, "Cancel" or ESC leave the buffer as it was.
// Other drivers and the front end's own pages ask for a line of text with it.
//
// The value edit popup: the dialog in which a password question is set, changed or
// cleared. It is opened when the user activates a password control; it asks for the
// current password (only when one is installed), the new password and its confirmation,
// checks them and stores the result through the engine's question-value path. Its error
// and warning boxes are the confirmation dialog's (actions 18 and 19).
//
// Typed passwords never outlive the dialog: every copy (the rows' texts, the check's
// texts, the popup's temporary value) is wiped before it is freed, after "Ok" and after
// "Cancel" alike.
#pragma once

#include "engine/key_action.h"
#include "frontend/model/layout_nodes.h"
#include "uefi/hii.h"
#include "uefi/uefi.h"

// --- The edit box ----------------------------------------------------------------------------

// Row ids and node keys of the edit box page.
#define EDIT_BOX_ROW_ROOT 36864
#define EDIT_BOX_ROW_TITLE 36868
#define EDIT_BOX_ROW_PROMPT 36869
#define EDIT_BOX_ROW_FIELD 36870
#define EDIT_BOX_ROW_OK 36871
#define EDIT_BOX_ROW_CANCEL 36872
#define EDIT_BOX_NODE_KEY_ROOT 40960
#define EDIT_BOX_NODE_KEY_FIELD 40966
#define EDIT_BOX_NODE_KEY_OK 40967
#define EDIT_BOX_NODE_KEY_CANCEL 40968
#define EDIT_BOX_PAGE_NODES 8
// The front end's strings that carry the box's title and prompt.
#define EDIT_BOX_STRING_TITLE 503
#define EDIT_BOX_STRING_PROMPT 504
// Item kinds of the edit box's nodes.
#define ITEM_KIND_TEXT_BY_STRING_ID 0x10013
#define ITEM_KIND_BUTTON_WITH_CALLBACK 0x10015
#define ITEM_KIND_EDIT_BOX_FIELD 0x1001F

// Runs the edit box modally over Buffer (room for MaximumLength characters and a
// terminator). Without a handle the front end's own title "Edit Box" and prompt are shown;
// with one, strings TitleId and PromptId of that package. Always EFI_SUCCESS (an invalid
// buffer gives EFI_INVALID_PARAMETER and shows nothing).
EFI_STATUS ShowEditBox(EFI_HII_HANDLE HiiHandle, UINT16 TitleId, UINT16 PromptId, CHAR16 *Buffer,
                       UINT16 MaximumLength);
// Builds the edit box page over the kept buffer (the old page is freed first); its root,
// or null when the allocation failed.
LAYOUT_NODE *BuildEditBoxPage(VOID);
// Frees the edit box page (its widgets are taken down first).
VOID FreeEditBoxPage(VOID);
// The edit box page while it exists, else null.
LAYOUT_NODE *GetEditBoxPage(VOID);
// The field's (after its text was copied) and the "Cancel" button's callback: ends the
// modal loop when the box is active and shows the base page with the base focus.
VOID CloseEditBox(NODE_DESCRIPTOR *Descriptor, VOID *Data);
// The "Ok" button's callback: commits the field (select on its widget), then shows the
// base page with the base focus.
VOID OnEditBoxOk(NODE_DESCRIPTOR *Descriptor, VOID *Data);

// --- The value edit popup ----------------------------------------------------------------------

#define VALUE_EDIT_ROW_ROOT 24
#define VALUE_EDIT_ROW_TITLE 27
#define VALUE_EDIT_ROW_CURRENT_GROUP 29
#define VALUE_EDIT_ROW_CURRENT_LABEL 30
#define VALUE_EDIT_ROW_CURRENT 31
#define VALUE_EDIT_ROW_NEW 34
#define VALUE_EDIT_ROW_CONFIRM 37
#define VALUE_EDIT_ROW_OK 38
#define VALUE_EDIT_ROW_CANCEL 39
#define VALUE_EDIT_NODE_KEY_ROOT 8192
#define VALUE_EDIT_NODE_KEY_CURRENT 8199
#define VALUE_EDIT_NODE_KEY_NEW 8208
#define VALUE_EDIT_NODE_KEY_CONFIRM 8211
#define VALUE_EDIT_NODE_KEY_OK 8212
#define VALUE_EDIT_NODE_KEY_CANCEL 8213
#define VALUE_EDIT_PAGE_NODES 16
// The popup's eighth node (the current row): its descriptor is the bound control's copy.
#define VALUE_EDIT_BOUND_NODE_INDEX 7
// Item kinds of the popup.
#define ITEM_KIND_POPUP_FRAME 0x10140
#define ITEM_KIND_PASSWORD_ROW 0x10141

// The password check's results.
#define PASSWORD_CHECK_NOTHING 0
#define PASSWORD_CHECK_STORED 1
#define PASSWORD_CHECK_CLEAR 2
#define PASSWORD_CHECK_INVALID 3
#define PASSWORD_CHECK_WRONG_CURRENT 4

// The state one check keeps between the rows of its walk.
typedef struct {
  CHAR16 *CurrentText;  // width + 2 bytes each, null until a row gave one
  CHAR16 *NewText;
  CHAR16 *ConfirmText;
  UINTN TextBytes;      // the size the three were allocated with
  UINTN CurrentLength;  // characters
  UINTN NewLength;
  UINTN ConfirmLength;
  UINT8 Installed;      // a password is installed for the bound question
  UINT64 Result;
} PASSWORD_CHECK_STATE;
extern PASSWORD_CHECK_STATE gPasswordCheck;

// Builds the popup's sixteen nodes (again when it exists: the old tree is freed, typed
// texts wiped) and keeps the root in gValueEditPopupNode; null when the allocation failed.
LAYOUT_NODE *BuildValueEditPopup(VOID);
// Frees the popup (its widgets taken down, typed texts wiped) and clears
// gValueEditPopupNode.
VOID FreeValueEditPopup(VOID);
// Binds the control row's descriptor to the popup's password rows and decides whether the
// current row is shown (only when a password is installed).
VOID BindControlToNodes(LAYOUT_NODE *Node, NODE_DESCRIPTOR *Descriptor);
// True when the question's stored value starts with a non-zero character.
BOOLEAN IsPasswordInstalled(NODE_DESCRIPTOR *Descriptor);
// Applies one typed key (a printable character, or backspace when *Action is 12) to the
// text of the password row bound to Descriptor. Always true.
BOOLEAN EditControlTextByKey(LAYOUT_NODE *Node, NODE_DESCRIPTOR *Descriptor, KEY_RECORD *Key, INT32 *Action);
// Checks the three rows of the popup under Node and stores the new password when they
// pass: a PASSWORD_CHECK_* result, or EFI_OUT_OF_RESOURCES.
UINT64 ValidatePasswordRows(LAYOUT_NODE *Node);
// The popup's buttons (their row value). A descriptor of all ones is ignored.
VOID OnPasswordDialogOk(NODE_DESCRIPTOR *Descriptor);
VOID OnPasswordDialogCancel(NODE_DESCRIPTOR *Descriptor);
// Wipes and frees the typed text of every password row of the subtree.
VOID FreePasswordTexts(LAYOUT_NODE *Node);
// The typed text of a password row (null while nothing was typed).
CHAR16 *GetPasswordRowText(const LAYOUT_NODE *Row);
// The confirmation dialog's "Ok" of action 18: clears the bound password (an all-zero
// value of its width) and returns to the base page.
VOID ApplyValueEditPopup(VOID);
// The confirmation dialog's action 19: binds the popup again and shows it.
VOID ReopenValueEditPopup(VOID);
