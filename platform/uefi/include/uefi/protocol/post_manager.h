// POST_MANAGER_PROTOCOL {8A91B1E1-56C7-4ADC-ABEB-1C2CA1729EFF}: the setup engine's service
// table for the platform boot manager and other drivers. Slot 0 runs the whole road from
// the sign-on screen to a started operating-system loader; the others put text, boxes,
// progress bars and popups on the screen. Slots 4, 8, 9, 13 and 15 are writable: the
// graphical front end puts its own dialogs there while it runs.
#pragma once

#include "uefi/uefi.h"

inline EFI_GUID gPostManagerProtocolGuid = {
    0x8A91B1E1, 0x56C7, 0x4ADC, {0xAB, 0xEB, 0x1C, 0x2C, 0xA1, 0x72, 0x9E, 0xFF}};

// One item of the selection popup (slot 13), a record that crosses the driver boundary.
typedef struct {
  UINT16 StringId;  // in the caller's HII package; 1 marks an unavailable entry
  UINT16 Reserved1;
  UINT16 Reserved2;
  UINT32 Reserved3;
  VOID *Pointer1;
  VOID *Pointer2;
  UINT8 Attribute;
  UINT8 Reserved4[7];
} SELECTION_POPUP_ITEM;
static_assert(sizeof(SELECTION_POPUP_ITEM) == 40);
static_assert(offsetof(SELECTION_POPUP_ITEM, Attribute) == 32);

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
