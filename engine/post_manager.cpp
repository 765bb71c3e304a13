// The post manager's table. Operations whose work this build does not offer answer
// EFI_UNSUPPORTED, as the protocol's convention is for operations a provider lacks.
#include "engine/post_manager.h"

#include <string.h>

#include "common/globals.h"
#include "common/pool.h"
#include "engine/boot_logo.h"
#include "engine/hii_strings.h"
#include "engine/logo_display.h"
#include "engine/post_screen.h"
#include "engine/post_status.h"
#include "engine/post_to_boot.h"
#include "engine/post_window.h"
#include "engine/text_screen.h"

PROGRESS_BAR_RECORD *gProgressBar = nullptr;

namespace {

// DisplayPostMessage and DisplayPostMessageEx: a line in the post message window; the Ex
// form leaves the cursor behind the text.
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

// DisplayTextAtPixel draws one line of the system font, 19 pixel rows high.
constexpr UINTN kTextPixelRows = 19;

EFI_GRAPHICS_OUTPUT_BLT_PIXEL PixelFromValue(UINT32 Value) {
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL pixel;
  memcpy(&pixel, &Value, sizeof(pixel));
  return pixel;
}

// DisplayTextAtPixel: the HII font renders the text into a bitmap, which is then placed
// on the logo screen the way an image would be.
EFI_STATUS EFIAPI PostMgrDisplayTextAtPixel(CHAR16 *Text, UINTN X, UINTN Y, UINT32 Placement, UINT32 Foreground,
                                            UINT32 Background) {
  if (!gST || !gST->ConOut) return EFI_NOT_READY;
  LocateConsoleGop();
  if (EFI_ERROR(LocateHiiProtocols()) || !gScreenGop) return EFI_UNSUPPORTED;
  UINT64 width, height;
  if (EFI_ERROR(GetGopResolution(&width, &height)) || !gLogoShown) return EFI_UNSUPPORTED;
  if (!Text || !Text[0]) return EFI_SUCCESS;
  UINTN text_w = 0, text_h = 0;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL *bitmap = nullptr;
  EFI_STATUS status = GetHiiGlyphInfo(Text, PixelFromValue(Foreground), PixelFromValue(Background), &text_w, &bitmap,
                                      &text_h);
  if (EFI_ERROR(status)) return status;
  // One line of 19 rows, never more rows than were rendered.
  BlitImageByPlacement(bitmap, Placement, text_w, text_h < kTextPixelRows ? text_h : kTextPixelRows, X, Y, text_w);
  FreePoolBuffer(bitmap);
  return status;
}
EFI_STATUS EFIAPI UnsupportedMessageBox(CHAR16 *, CHAR16 *, UINT8, UINT8 *) { return EFI_UNSUPPORTED; }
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

// The console's size for the cursor services; 80 x 24 when the mode cannot be queried.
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

// SwitchToPostScreen: leaves the logo screen for the text post screen.
EFI_STATUS EFIAPI PostMgrSwitchToPostScreen() {
  if (!gPostMessagesEnabled || !gLogoShown) return EFI_UNSUPPORTED;
  LocateConsoleGop();
  if (!gScreenGop) return EFI_UNSUPPORTED;
  gLogoShown = FALSE;
  ClearGopScreen();
  ClearBgrtDisplayedStatus();
  MarkAllScreenRowsDirty();
  FlushScreenBuffer();
  ShowBootLogo();
  return EFI_SUCCESS;
}

// InitProgressBar: Width pixels split into Steps equal steps. Nothing is drawn until the
// logo screen enables the bar.
EFI_STATUS EFIAPI PostMgrInitProgressBar(UINTN X, UINTN Y, UINTN Width, UINTN Height, UINTN Steps) {
  if (!gProgressBar) return EFI_NOT_READY;
  if (Steps == 0) return EFI_INVALID_PARAMETER;
  PROGRESS_BAR_RECORD *bar = gProgressBar;
  // A bar started again gets new colour records; the old ones go.
  if (bar->Background) FreeAndNullPointer(&bar->Background);
  if (bar->Frame) FreeAndNullPointer(&bar->Frame);
  if (bar->Bar) FreeAndNullPointer(&bar->Bar);
  bar->Background = (UINT8 *)AllocateZeroedPoolBuffer(sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL));
  bar->Frame = (UINT8 *)AllocateZeroedPoolBuffer(sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL));
  bar->Bar = (UINT8 *)AllocateZeroedPoolBuffer(sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL));
  if (!bar->Background || !bar->Frame || !bar->Bar) {
    if (bar->Background) FreeAndNullPointer(&bar->Background);
    if (bar->Frame) FreeAndNullPointer(&bar->Frame);
    if (bar->Bar) FreeAndNullPointer(&bar->Bar);
    return EFI_OUT_OF_RESOURCES;
  }
  const EFI_GRAPHICS_OUTPUT_BLT_PIXEL grey = {192, 192, 192, 0};
  memcpy(bar->Frame, &grey, sizeof(grey));
  memcpy(bar->Bar, &grey, sizeof(grey));
  bar->X = X;
  bar->Y = Y;
  bar->Height = Height;
  bar->StepWidth = Width / Steps;
  bar->BarWidth = Steps * bar->StepWidth;
  bar->Position = 0;
  bar->DrawingEnabled = 0;
  bar->Initialised = 1;
  return EFI_SUCCESS;
}

// DrawProgressBar: advances the bar by one step.
EFI_STATUS EFIAPI PostMgrDrawProgressBar() {
  if (!gProgressBar || !gProgressBar->Initialised) return EFI_UNSUPPORTED;
  DrawProgressBar();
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

// The dialogs stay unsupported here; the graphical front end fills their slots while it
// runs.
POST_MANAGER_PROTOCOL gPostManager = {
    PostMgrRunPostToBoot,
    PostMgrDisplayPostMessage,
    PostMgrDisplayPostMessageEx,
    PostMgrDisplayTextAtPixel,
    UnsupportedMessageBox,
    PostMgrSwitchToPostScreen,
    PostMgrSetCursorPosition,
    PostMgrGetCursorPosition,
    PostMgrInitProgressBar,
    PostMgrDrawProgressBar,
    PostMgrGetPostStatus,
    UnsupportedInfoBox,
    PostMgrSetSavedAttribute,
    UnsupportedSelection,
    UnsupportedMessageBoxEx,
    UnsupportedProgressBox,
    PostMgrGetSavedAttribute,
    UnsupportedPopupMenu,
};
