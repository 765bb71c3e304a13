// The graphical message boxes, the selection popup and the progress box. While graphical
// setup runs these answer the post manager's message box, selection popup and progress box
// operations, and every front-end page shows its boxes through RunFrontEndMessageBox.
// Message boxes run on the confirmation page; the selection popup has the message box page
// (title, legend, option list, "Ok" and "Cancel"); the progress box has a page of its own.
// Boxes are modal: they run the event loop's modal loop and then show the page that was
// shown before again. The progress box runs one pass per call.
#pragma once

#include "frontend/model/layout_nodes.h"
#include "frontend/pages/confirm_dialog.h"
#include "toolkit/widgets/value_field.h"
#include "uefi/hii.h"
#include "uefi/protocol/post_manager.h"
#include "uefi/uefi.h"

// Box types of RunFrontEndMessageBox.
#define MESSAGE_BOX_TYPE_OK 1      // one button "Ok"
#define MESSAGE_BOX_TYPE_YES_NO 3  // "Yes" / "No"; any other type: "Ok" / "Cancel"
// Results: the first button, or the second button / ESC / any other end.
#define MESSAGE_BOX_RESULT_FIRST 0
#define MESSAGE_BOX_RESULT_OTHER 1

// States of the progress box.
#define PROGRESS_BOX_OPEN 1
#define PROGRESS_BOX_UPDATE 2
#define PROGRESS_BOX_CLOSE 3

// Row ids and node keys of the message box page.
#define MESSAGE_BOX_ROW_ROOT 17
#define MESSAGE_BOX_ROW_BAND 24
#define MESSAGE_BOX_ROW_TITLE 20
#define MESSAGE_BOX_ROW_LEGEND 27
#define MESSAGE_BOX_ROW_LIST 21
#define MESSAGE_BOX_ROW_OK 22
#define MESSAGE_BOX_ROW_CANCEL 23
#define MESSAGE_BOX_NODE_KEY_LIST 16384
#define MESSAGE_BOX_NODE_KEY_OK 16389
#define MESSAGE_BOX_NODE_KEY_CANCEL 16390
#define MESSAGE_BOX_PAGE_NODES 11
#define ITEM_KIND_BOX_FRAME 0x10160
#define ITEM_KIND_LIST_ROW 0x1001E

// Row ids and node keys of the progress dialog page.
#define PROGRESS_ROW_ROOT 69
#define PROGRESS_ROW_TITLE 72
#define PROGRESS_ROW_MESSAGE 73
#define PROGRESS_ROW_PERCENT 74
#define PROGRESS_ROW_BAR 75
#define PROGRESS_NODE_KEY_BAR 4102
#define PROGRESS_PAGE_NODES 7
#define ITEM_KIND_PROGRESS_FRAME 0x10120
#define ITEM_KIND_PROGRESS_VALUE 0x10121
// The percentage text holds at most this many characters.
#define PROGRESS_TEXT_CHARS 16

// The box result: 0 when the first button ended the box, 1 otherwise (default 1). The
// confirmation page's buttons set it for the modal box action.
extern UINT32 gBoxResult;
// The message box page and the progress dialog page (null while not built).
extern LAYOUT_NODE *gProgressDialogNode;

// The selection popup's working record: the caller's items reordered (the shown ones
// first) and, for each working item, the index of the caller's item it copies.
typedef struct {
  UINT16 TitleId;
  UINT16 Count;
  SELECTION_POPUP_ITEM *Items;
  UINT16 LegendId;
  UINT16 HiddenCount;
  UINT16 *CallerIndex;
} SELECTION_POPUP_RECORD;

// The texts of the selection popup's title and legend (string ids of the front end's
// package).
typedef struct {
  UINT16 TitleId;
  UINT16 LegendId;
} SELECTION_POPUP_TEXTS;

// Runs a modal message box on the confirmation page: 0 for the first button, 1 otherwise.
UINT8 RunFrontEndMessageBox(const BOX_RECORD *Box, UINT8 Type);
// The three wrappers: the title as a string id and the message as a text; both as string
// ids of the front end's package; both as texts (post-manager message box operation).
EFI_STATUS ShowTitledMessageBox(UINT16 TitleId, CHAR16 *Text, UINT8 Type, UINT8 *Result);
EFI_STATUS ShowStringIdMessageBox(UINT16 TitleId, UINT16 MessageId, UINT8 Type, UINT8 *Result);
EFI_STATUS EFIAPI ShowTextMessageBox(CHAR16 *Title, CHAR16 *Message, UINT8 Type, UINT8 *Result);

// The post-manager selection popup: *Selection names the chosen item of the caller's array.
// EFI_SUCCESS for a choice, EFI_ABORTED when ESC ended it, EFI_UNSUPPORTED when a button
// ended it or there was nothing to show.
EFI_STATUS EFIAPI ShowFrontEndSelectionPopup(EFI_HANDLE HiiHandle, UINT16 TitleId, UINT16 HelpId,
                                             SELECTION_POPUP_ITEM *Items, UINT16 Count, UINT16 *Selection);
// The body of the popup: the index of the chosen working item (or the fallback index).
UINT16 RunSelectionPopup(EFI_HII_HANDLE HiiHandle, SELECTION_POPUP_RECORD *Record);
// The popup's buttons (their NODE_TEXT_DATA values). "Ok" chooses the highlighted entry.
VOID OnSelectionPopupOk(NODE_DESCRIPTOR *Descriptor);
VOID OnSelectionPopupCancel(NODE_DESCRIPTOR *Descriptor);
VOID SetSelectionPopupTexts(const SELECTION_POPUP_TEXTS *Texts);
// The key handler's word that ESC ends the selection popup shown: the popup then reports
// EFI_ABORTED (no choice, and neither of its buttons).
VOID NoteSelectionPopupEscape(VOID);

// The post-manager progress box (EFI_NOT_READY without a console output) and its body.
EFI_STATUS EFIAPI ShowFrontEndProgress(UINT8 Action, CHAR16 *Title, CHAR16 *Message, CHAR16 *Legend,
                                       UINTN Percentage, VOID **Handle, VOID *Key);
EFI_STATUS ShowFrontEndProgressBox(UINT8 Action, CHAR16 *Title, CHAR16 *Message, CHAR16 *Legend,
                                   UINTN Percentage, VOID **Handle);
VOID SetProgressDialogTexts(const BOX_RECORD *Box, UINT16 PercentId);
// The percentage text of an update (at most PROGRESS_TEXT_CHARS characters and the
// terminator in Buffer); Dots is the number of dots added for 100 and more.
VOID FormatProgressText(UINTN Percentage, UINT32 Dots, CHAR16 *Buffer);

// Build (or rebuild, reusing the tree) the two pages.
LAYOUT_NODE *BuildMessageBoxPage(VOID);
LAYOUT_NODE *BuildProgressDialogPage(VOID);
// Binds a control row's descriptor to the option-list node of the subtree (a copy), and
// keeps a copy for later popups.
VOID BindControlToBoxNodes(LAYOUT_NODE *Node, NODE_DESCRIPTOR *Descriptor);
// The value field's range-error hook: the "ERROR" / "Invalid Input Range" box, then the
// page again.
VOID ShowValueFieldRangeError(CValueField *Field);
// Frees the pages' widgets and trees and every state of the boxes (end of graphical setup).
VOID ReleaseMessageBoxState(VOID);
