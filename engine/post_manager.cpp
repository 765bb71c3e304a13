// The post manager's table. Operations whose work this build does not offer answer
// EFI_UNSUPPORTED, as the protocol's convention is for operations a provider lacks.
#include "engine/post_manager.h"

#include "common/globals.h"
#include "engine/post_screen.h"
#include "engine/post_status.h"
#include "engine/post_window.h"

PROGRESS_BAR_RECORD *gProgressBar = nullptr;

namespace {

EFI_STATUS EFIAPI Unsupported0() { return EFI_UNSUPPORTED; }
// Operations 1 and 2: a post message, with or without a line break after it.
EFI_STATUS EFIAPI PostMgrDisplayPostMessage(CHAR16 *Text) {
  if (!gPostMessagesEnabled) return EFI_UNSUPPORTED;
  if (!gST || !gST->ConOut) return EFI_NOT_READY;
  return PrintPostMessage(Text, TRUE);
}

EFI_STATUS EFIAPI PostMgrDisplayPostMessageEx(CHAR16 *Text, UINT64 Attribute) {
  if (!gPostMessagesEnabled || Attribute != 1) return EFI_UNSUPPORTED;
  if (!gST || !gST->ConOut) return EFI_NOT_READY;
  return PrintPostMessage(Text, FALSE);
}
EFI_STATUS EFIAPI UnsupportedTextAtPixel(CHAR16 *, UINTN, UINTN, UINT32, UINT32, UINT32) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI UnsupportedMessageBox(CHAR16 *, CHAR16 *, UINT8, UINT8 *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI UnsupportedProgressBar(UINTN, UINTN, UINTN, UINTN, UINTN) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI UnsupportedInfoBox(CHAR16 *, CHAR16 *, UINTN, EFI_EVENT *) { return EFI_UNSUPPORTED; }
EFI_STATUS EFIAPI UnsupportedSelection(EFI_HANDLE, UINT16, UINT16, SELECTION_POPUP_ITEM *, UINT16, UINT16 *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI UnsupportedMessageBoxEx(CHAR16 *, CHAR16 *, CHAR16 *, UINT8, UINT8, UINT16 *, UINT16, VOID *, UINT16,
                                          UINT8 *, VOID *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI UnsupportedProgressBox(UINT8, CHAR16 *, CHAR16 *, CHAR16 *, UINTN, VOID **, VOID *) {
  return EFI_UNSUPPORTED;
}
EFI_STATUS EFIAPI UnsupportedPopupMenu(EFI_HANDLE, UINT16, VOID *, UINT16, VOID *) { return EFI_UNSUPPORTED; }

// Operation 6: the console's size, 80 by 24 when the mode cannot be queried.
VOID ConsoleSize(UINTN *Columns, UINTN *Rows) {
  *Columns = 80;
  *Rows = 24;
  if (!gST || !gST->ConOut || !gST->ConOut->Mode) return;
  UINTN c, r;
  if (!EFI_ERROR(gST->ConOut->QueryMode(gST->ConOut, (UINTN)gST->ConOut->Mode->Mode, &c, &r))) {
    *Columns = c;
    *Rows = r;
  }
}

EFI_STATUS EFIAPI PostMgrSetCursorPosition(UINTN Column, UINTN Row) {
  UINTN columns, rows;
  ConsoleSize(&columns, &rows);
  if (Column >= columns || Row >= rows) return EFI_UNSUPPORTED;
  gPostWindow.CursorColumn = Column;
  gPostWindow.CursorRow = Row;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PostMgrGetCursorPosition(UINTN *Column, UINTN *Row) {
  if (!Column || !Row) return EFI_INVALID_PARAMETER;
  UINTN columns, rows;
  ConsoleSize(&columns, &rows);
  *Column = gPostWindow.CursorColumn < columns ? gPostWindow.CursorColumn : columns - 1;
  *Row = gPostWindow.CursorRow < rows ? gPostWindow.CursorRow : rows - 1;
  return EFI_SUCCESS;
}

UINT64 EFIAPI PostMgrGetPostStatus() { return gPostStatus; }

EFI_STATUS EFIAPI PostMgrSetSavedAttribute(UINT8 Attribute) {
  gPostWindow.Attribute = Attribute;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PostMgrGetSavedAttribute(UINT8 *Attribute) {
  if (Attribute) *Attribute = gPostWindow.Attribute;
  return EFI_SUCCESS;
}

}  // namespace

POST_MANAGER_PROTOCOL gPostManager = {
    Unsupported0,             // 0 run post to boot
    PostMgrDisplayPostMessage,   // 1
    PostMgrDisplayPostMessageEx, // 2
    UnsupportedTextAtPixel,   // 3 text at a pixel position
    UnsupportedMessageBox,    // 4 message box
    Unsupported0,             // 5 switch to the post screen
    PostMgrSetCursorPosition, // 6
    PostMgrGetCursorPosition, // 7
    UnsupportedProgressBar,   // 8 progress bar start
    Unsupported0,             // 9 progress bar draw
    PostMgrGetPostStatus,     // 10
    UnsupportedInfoBox,       // 11 timed info box
    PostMgrSetSavedAttribute, // 12
    UnsupportedSelection,     // 13 selection popup
    UnsupportedMessageBoxEx,  // 14 extended message box
    UnsupportedProgressBox,   // 15 progress box
    PostMgrGetSavedAttribute, // 16
    UnsupportedPopupMenu,     // 17 popup menu
};
