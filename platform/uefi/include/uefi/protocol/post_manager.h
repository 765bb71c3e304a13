// POST_MANAGER_PROTOCOL: what the setup engine offers the platform boot manager and other
// drivers. RunPostToBoot carries a boot from the sign-on screen until an operating-system
// loader has been started; the remaining entries draw text, message and progress boxes,
// progress bars and popups. While the graphical front end runs it swaps its own dialogs
// into MessageBox, InitProgressBar, DrawProgressBar, SelectionPopup and ProgressBox, and
// puts the engine's entries back when it leaves.
#pragma once

#include "uefi/uefi.h"

inline EFI_GUID gPostManagerProtocolGuid = {
    0x8A91B1E1, 0x56C7, 0x4ADC, {0xAB, 0xEB, 0x1C, 0x2C, 0xA1, 0x72, 0x9E, 0xFF}};

// One entry of the array a caller hands to SelectionPopup. Other drivers build these, so
// the layout is fixed at 40 bytes; the popup copies every byte as it is, including the
// padding fields, which nothing reads.
typedef struct {
  UINT16 StringId;          // in the caller's HII package; 0 a separator, 1 not available
  UINT16 PadAfterStringId;  // unused
  UINT16 HotKeyScanCode;    // the key that picks this entry directly
  UINT16 HotKeyChar;
  UINT32 HotKeyShiftState;
  UINT32 PadAfterHotKey;  // unused
  VOID *Callback;         // null: none
  VOID *CallbackContext;
  UINT8 Attribute;   // SELECTION_ITEM_NORMAL ... SELECTION_ITEM_ABORT_HOT_KEY
  UINT8 PadTail[7];  // unused
} SELECTION_POPUP_ITEM;
static_assert(sizeof(SELECTION_POPUP_ITEM) == 40);
static_assert(offsetof(SELECTION_POPUP_ITEM, HotKeyScanCode) == 4);
static_assert(offsetof(SELECTION_POPUP_ITEM, HotKeyChar) == 6);
static_assert(offsetof(SELECTION_POPUP_ITEM, HotKeyShiftState) == 8);
static_assert(offsetof(SELECTION_POPUP_ITEM, Callback) == 16);
static_assert(offsetof(SELECTION_POPUP_ITEM, CallbackContext) == 24);
static_assert(offsetof(SELECTION_POPUP_ITEM, Attribute) == 32);

// Values of SELECTION_POPUP_ITEM.Attribute.
#define SELECTION_ITEM_NORMAL 0
#define SELECTION_ITEM_DISABLED 1
#define SELECTION_ITEM_HOT_KEY_ONLY 2   // not listed: reached by its hot key alone
#define SELECTION_ITEM_ABORT_HOT_KEY 3  // not listed: a hot key that aborts the popup

typedef EFI_STATUS(EFIAPI *POST_MGR_RUN_POST_TO_BOOT)(VOID);
typedef EFI_STATUS(EFIAPI *POST_MGR_DISPLAY_POST_MESSAGE)(CHAR16 *Text);
typedef EFI_STATUS(EFIAPI *POST_MGR_DISPLAY_POST_MESSAGE_EX)(CHAR16 *Text, UINT64 Attribute);
typedef EFI_STATUS(EFIAPI *POST_MGR_DISPLAY_TEXT_AT_PIXEL)(CHAR16 *Text, UINTN X, UINTN Y,
                                                          UINT32 Placement, UINT32 Foreground,
                                                          UINT32 Background);
typedef EFI_STATUS(EFIAPI *POST_MGR_MESSAGE_BOX)(CHAR16 *Title, CHAR16 *Message, UINT8 Type,
                                                UINT8 *Result);
typedef EFI_STATUS(EFIAPI *POST_MGR_SWITCH_TO_POST_SCREEN)(VOID);
typedef EFI_STATUS(EFIAPI *POST_MGR_SET_CURSOR_POSITION)(UINTN Column, UINTN Row);
typedef EFI_STATUS(EFIAPI *POST_MGR_GET_CURSOR_POSITION)(UINTN *Column, UINTN *Row);
typedef EFI_STATUS(EFIAPI *POST_MGR_INIT_PROGRESS_BAR)(UINTN X, UINTN Y, UINTN Width, UINTN Height,
                                                      UINTN Steps);
typedef EFI_STATUS(EFIAPI *POST_MGR_DRAW_PROGRESS_BAR)(VOID);
typedef UINT64(EFIAPI *POST_MGR_GET_POST_STATUS)(VOID);
typedef EFI_STATUS(EFIAPI *POST_MGR_INFO_BOX)(CHAR16 *Title, CHAR16 *Message, UINTN Seconds,
                                             EFI_EVENT *Event);
typedef EFI_STATUS(EFIAPI *POST_MGR_SET_SAVED_ATTRIBUTE)(UINT8 Attribute);
typedef EFI_STATUS(EFIAPI *POST_MGR_SELECTION_POPUP)(EFI_HANDLE HiiHandle, UINT16 TitleId,
                                                    UINT16 HelpId, SELECTION_POPUP_ITEM *Items,
                                                    UINT16 Count, UINT16 *Selection);
typedef EFI_STATUS(EFIAPI *POST_MGR_MESSAGE_BOX_EX)(CHAR16 *Title, CHAR16 *Message, CHAR16 *Legend,
                                                   UINT8 Style, UINT8 Type, UINT16 *ButtonIds,
                                                   UINT16 ButtonCount, VOID *HotKeys,
                                                   UINT16 HotKeyCount, UINT8 *Result, VOID *Key);
typedef EFI_STATUS(EFIAPI *POST_MGR_PROGRESS_BOX)(UINT8 Action, CHAR16 *Title, CHAR16 *Message,
                                                 CHAR16 *Legend, UINTN Percentage, VOID **Handle,
                                                 VOID *Key);
typedef EFI_STATUS(EFIAPI *POST_MGR_GET_SAVED_ATTRIBUTE)(UINT8 *Attribute);
typedef EFI_STATUS(EFIAPI *POST_MGR_POPUP_MENU)(EFI_HANDLE HiiHandle, UINT16 TitleId, VOID *Fields,
                                               UINT16 FieldCount, VOID *Filter);

typedef struct {
  POST_MGR_RUN_POST_TO_BOOT RunPostToBoot;                   // 0
  POST_MGR_DISPLAY_POST_MESSAGE DisplayPostMessage;          // 1
  POST_MGR_DISPLAY_POST_MESSAGE_EX DisplayPostMessageEx;     // 2
  POST_MGR_DISPLAY_TEXT_AT_PIXEL DisplayTextAtPixel;         // 3
  POST_MGR_MESSAGE_BOX MessageBox;                           // 4
  POST_MGR_SWITCH_TO_POST_SCREEN SwitchToPostScreen;         // 5
  POST_MGR_SET_CURSOR_POSITION SetCursorPosition;            // 6
  POST_MGR_GET_CURSOR_POSITION GetCursorPosition;            // 7
  POST_MGR_INIT_PROGRESS_BAR InitProgressBar;                // 8
  POST_MGR_DRAW_PROGRESS_BAR DrawProgressBar;                // 9
  POST_MGR_GET_POST_STATUS GetPostStatus;                    // 10
  POST_MGR_INFO_BOX InfoBox;                                 // 11
  POST_MGR_SET_SAVED_ATTRIBUTE SetSavedAttribute;            // 12
  POST_MGR_SELECTION_POPUP SelectionPopup;                   // 13
  POST_MGR_MESSAGE_BOX_EX MessageBoxEx;                      // 14
  POST_MGR_PROGRESS_BOX ProgressBox;                         // 15
  POST_MGR_GET_SAVED_ATTRIBUTE GetSavedAttribute;            // 16
  POST_MGR_POPUP_MENU PopupMenu;                             // 17
} POST_MANAGER_PROTOCOL;
static_assert(sizeof(POST_MANAGER_PROTOCOL) == 18 * 8);
