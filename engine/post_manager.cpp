// The post manager's table: the post-to-boot handshake, text on the sign-on screen, the
// progress bar, and the boxes and popups other drivers ask for. Each box operation is
// handed to the outside override driver when one is installed (after the engine has
// published its state to it); otherwise the engine's own text popups run.
#include "engine/post_manager.h"

#include <string.h>

#include "common/globals.h"
#include "common/pool.h"
#include "engine/boot_logo.h"
#include "engine/boot_options.h"
#include "engine/hii_strings.h"
#include "engine/language_table.h"
#include "engine/logo_display.h"
#include "engine/post_screen.h"
#include "engine/post_status.h"
#include "engine/post_to_boot.h"
#include "engine/popups.h"
#include "engine/post_window.h"
#include "engine/text_screen.h"
#include "uefi/protocol/setup_ui_override.h"

PROGRESS_BAR_RECORD *gProgressBar = nullptr;

// --- The outside override ------------------------------------------------------------------

namespace {
// Kept for the rest of the boot once found; other drivers' tables are never freed.
SETUP_UI_OVERRIDE_PROTOCOL *gSetupUiOverride = nullptr;

// One hand-over through slot 14: the item id, flag 1, and the engine variable's address
// as input or output.
EFI_STATUS HandOver(SETUP_UI_OVERRIDE_PROTOCOL *Override, UINTN Item, VOID *Input, VOID *Output) {
  if (!Override->HandOverItem) return EFI_UNSUPPORTED;
  return Override->HandOverItem(Item, 1, Input, Output);
}

// Locates the override when it is not known yet; a failed locate leaves it unknown, so
// the next need tries again.
EFI_STATUS FindOverride(VOID) {
  if (gSetupUiOverride) return EFI_SUCCESS;
  if (!gBS) return EFI_NOT_FOUND;
  SETUP_UI_OVERRIDE_PROTOCOL *found = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(&gSetupUiOverrideProtocolGuid, nullptr, (VOID **)&found);
  if (EFI_ERROR(status)) return status;
  if (!found) return EFI_NOT_FOUND;
  gSetupUiOverride = found;
  return EFI_SUCCESS;
}
}  // namespace

SETUP_UI_OVERRIDE_PROTOCOL *LocateSetupUiOverride(VOID) {
  FindOverride();
  return gSetupUiOverride;
}

VOID ForgetSetupUiOverride(VOID) { gSetupUiOverride = nullptr; }

EFI_STATUS PublishSetupContext(VOID) {
  EFI_STATUS status = FindOverride();
  if (EFI_ERROR(status)) return status;
  SETUP_UI_OVERRIDE_PROTOCOL *ui = gSetupUiOverride;
  // Addresses, not values: the override reads and writes the engine's own state. Every
  // call hands everything over again, so the override always has the current places.
  HandOver(ui, SETUP_UI_ITEM_HII_HANDLE, &gDriverHiiHandle, nullptr);
  HandOver(ui, SETUP_UI_ITEM_LANGUAGES, &gLanguageTable, &gLanguageCount);
  HandOver(ui, SETUP_UI_ITEM_GRAPHICS_OUTPUT, nullptr, &gScreenGop);
  HandOver(ui, SETUP_UI_ITEM_POST_STATUS, nullptr, &gPostStatus);
  HandOver(ui, SETUP_UI_ITEM_LOGO_SHOWN, nullptr, &gLogoShown);
  HandOver(ui, SETUP_UI_ITEM_LOGO_STATE, nullptr, &gLogoState);
  HandOver(ui, SETUP_UI_ITEM_NEXT_BOOT_OPTION, nullptr, &NextFreeBootOptionNumber);
  HandOver(ui, SETUP_UI_ITEM_NEXT_DRIVER_OPTION, nullptr, &NextFreeDriverOptionNumber);
  HandOver(ui, SETUP_UI_ITEM_BOOT_GRAPHICS_TABLE, nullptr, &gPublishedBgrt);
  status = HandOver(ui, SETUP_UI_ITEM_BOOT_GRAPHICS_KEY, nullptr, &gPublishedBgrtKey);
  if (ui->Start) ui->Start(gImageHandle, gST);
  return status;
}

// --- Boxes and popups ----------------------------------------------------------------------

namespace {

BOOLEAN HaveConsoleOutput() { return gST && gST->ConOut; }

// The override when it is installed (its state freshly handed over), else null: the
// engine's own popup runs.
SETUP_UI_OVERRIDE_PROTOCOL *OverrideForBox() {
  PublishSetupContext();
  return gSetupUiOverride;
}

// The message box over the logo screen: the whole screen is saved before and put back
// after, so the logo looks as it did once the box is gone. When the buffer cannot be had
// the box does not run at all: drawn without a copy, it would stay on the logo screen.
EFI_STATUS MessageBoxOverLogo(CHAR16 *Title, CHAR16 *Message, UINT8 Type, UINT8 *Result) {
  LocateConsoleGop();
  EFI_GRAPHICS_OUTPUT_PROTOCOL *gop = gScreenGop;
  if (!gop || !gop->Mode || !gop->Mode->Info) return ShowMessageBox(Title, Message, Type, Result);
  UINTN width = gop->Mode->Info->HorizontalResolution;
  UINTN height = gop->Mode->Info->VerticalResolution;
  if (width == 0 || height == 0) return ShowMessageBox(Title, Message, Type, Result);
  UINTN pixels = width * height;
  EFI_GRAPHICS_OUTPUT_BLT_PIXEL *saved =
      (EFI_GRAPHICS_OUTPUT_BLT_PIXEL *)AllocatePoolBuffer(pixels * sizeof(EFI_GRAPHICS_OUTPUT_BLT_PIXEL));
  if (!saved) {
    if (Result) *Result = 255;  // no button was chosen
    return EFI_OUT_OF_RESOURCES;
  }
  EFI_STATUS copied = gop->Blt(gop, saved, EfiBltVideoToBltBuffer, 0, 0, 0, 0, width, height, 0);
  EFI_STATUS status = ShowMessageBox(Title, Message, Type, Result);
  // A copy that failed holds no screen; putting it back would blank the logo.
  if (!EFI_ERROR(copied)) gop->Blt(gop, saved, EfiBltBufferToVideo, 0, 0, 0, 0, width, height, 0);
  FreePoolBuffer(saved);
  return status;
}

EFI_STATUS EFIAPI PostMgrMessageBox(CHAR16 *Title, CHAR16 *Message, UINT8 Type, UINT8 *Result) {
  if (!HaveConsoleOutput()) return EFI_NOT_READY;
  SETUP_UI_OVERRIDE_PROTOCOL *ui = OverrideForBox();
  if (ui && ui->MessageBox) return ui->MessageBox(Title, Message, Type, Result);
  if (gPostStatus == POST_STATUS_LOGO_SHOWN) return MessageBoxOverLogo(Title, Message, Type, Result);
  return ShowMessageBox(Title, Message, Type, Result);
}

EFI_STATUS EFIAPI PostMgrInfoBox(CHAR16 *Title, CHAR16 *Message, UINTN Seconds, EFI_EVENT *Event) {
  if (!HaveConsoleOutput()) return EFI_NOT_READY;
  SETUP_UI_OVERRIDE_PROTOCOL *ui = OverrideForBox();
  if (ui && ui->InfoBox) return ui->InfoBox(Title, Message, Seconds, Event);
  return ShowInfoBox(Title, Message, Seconds, Event);
}

// The selection list needs the post screen up: before the key wait it is refused.
EFI_STATUS EFIAPI PostMgrSelectionPopup(EFI_HANDLE HiiHandle, UINT16 TitleId, UINT16 HelpId,
                                        SELECTION_POPUP_ITEM *Items, UINT16 Count, UINT16 *Selected) {
  if (!HaveConsoleOutput() || gPostStatus < POST_STATUS_POST_SCREEN) return EFI_NOT_READY;
  SETUP_UI_OVERRIDE_PROTOCOL *ui = OverrideForBox();
  if (ui && ui->SelectionPopup) return ui->SelectionPopup(HiiHandle, TitleId, HelpId, Items, Count, Selected);
  return ShowSelectionPopup((EFI_HII_HANDLE)HiiHandle, TitleId, HelpId, Items, Count, Selected);
}

EFI_STATUS EFIAPI PostMgrMessageBoxEx(CHAR16 *Title, CHAR16 *Message, CHAR16 *Legend, UINT8 Style, UINT8 Type,
                                      UINT16 *ButtonIds, UINT16 ButtonCount, VOID *HotKeys, UINT16 HotKeyCount,
                                      UINT8 *Result, VOID *Key) {
  if (!HaveConsoleOutput()) return EFI_NOT_READY;
  SETUP_UI_OVERRIDE_PROTOCOL *ui = OverrideForBox();
  if (ui && ui->MessageBoxEx)
    return ui->MessageBoxEx(Title, Message, Legend, Style, Type, ButtonIds, ButtonCount, HotKeys, HotKeyCount, Result,
                            Key);
  return ShowMessageBoxEx(Title, Message, Legend, Style, Type, ButtonIds, ButtonCount, (POPUP_HOT_KEY *)HotKeys,
                          HotKeyCount, Result, (POPUP_HOT_KEY *)Key);
}

EFI_STATUS EFIAPI PostMgrProgressBox(UINT8 Action, CHAR16 *Title, CHAR16 *Message, CHAR16 *Legend,
                                     UINTN Percentage, VOID **Handle, VOID *Key) {
  if (!HaveConsoleOutput()) return EFI_NOT_READY;
  SETUP_UI_OVERRIDE_PROTOCOL *ui = OverrideForBox();
  if (ui && ui->ProgressBox) return ui->ProgressBox(Action, Title, Message, Legend, Percentage, Handle, Key);
  return ShowProgressBox(Action, Title, Message, Legend, Percentage, Handle, (POPUP_HOT_KEY *)Key);
}

EFI_STATUS EFIAPI PostMgrPopupMenu(EFI_HANDLE HiiHandle, UINT16 TitleId, VOID *Fields, UINT16 FieldCount,
                                   VOID *Filter) {
  if (!HaveConsoleOutput()) return EFI_NOT_READY;
  SETUP_UI_OVERRIDE_PROTOCOL *ui = OverrideForBox();
  if (ui && ui->PopupMenu) return ui->PopupMenu(HiiHandle, TitleId, Fields, FieldCount, Filter);
  return ShowPopupMenu((EFI_HII_HANDLE)HiiHandle, TitleId, (POPUP_INPUT_FIELD *)Fields, FieldCount,
                       (POPUP_FIELD_FILTER)Filter);
}

}  // namespace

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
  SETUP_UI_OVERRIDE_PROTOCOL *ui = LocateSetupUiOverride();
  if (ui && ui->InitProgressBar) return ui->InitProgressBar(X, Y, Width, Height, Steps);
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
  SETUP_UI_OVERRIDE_PROTOCOL *ui = LocateSetupUiOverride();
  if (ui && ui->DrawProgressBar) return ui->DrawProgressBar();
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

// The graphical front end puts its own dialogs into slots 4, 8, 9, 13 and 15 while it
// runs and restores these entries when it leaves.
POST_MANAGER_PROTOCOL gPostManager = {
    PostMgrRunPostToBoot,
    PostMgrDisplayPostMessage,
    PostMgrDisplayPostMessageEx,
    PostMgrDisplayTextAtPixel,
    PostMgrMessageBox,
    PostMgrSwitchToPostScreen,
    PostMgrSetCursorPosition,
    PostMgrGetCursorPosition,
    PostMgrInitProgressBar,
    PostMgrDrawProgressBar,
    PostMgrGetPostStatus,
    PostMgrInfoBox,
    PostMgrSetSavedAttribute,
    PostMgrSelectionPopup,
    PostMgrMessageBoxEx,
    PostMgrProgressBox,
    PostMgrGetSavedAttribute,
    PostMgrPopupMenu,
};
