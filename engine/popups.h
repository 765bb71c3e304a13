// The engine's text-mode popups: message boxes (with standard or caller-named buttons and
// hot keys), the timed information box, the progress box, the selection list and the
// small form of input fields. The post manager's box operations lead here when no
// override driver takes them; each popup draws through the text screen buffer and
// restores what it covered.
#pragma once

#include "forms/text_popups.h"
#include "uefi/hii.h"
#include "uefi/protocol/post_manager.h"
#include "uefi/uefi.h"

// One caller-named hot key of ShowMessageBoxEx; the out key of ShowMessageBoxEx and
// ShowProgressBox has the same layout.
typedef struct {
  UINT16 ScanCode;
  UINT16 UnicodeChar;
  UINT32 ShiftState;
} POPUP_HOT_KEY;
static_assert(sizeof(POPUP_HOT_KEY) == 8);

// One input field of ShowPopupMenu (post-manager operation 17), 16 bytes.
#define POPUP_FIELD_ANY 0
#define POPUP_FIELD_DIGITS 1
#define POPUP_FIELD_LETTERS 2
#define POPUP_FIELD_ALPHANUMERIC 3
#define POPUP_FIELD_FILTERED 4  // the caller's filter decides
typedef struct {
  UINT16 PromptStringId;
  UINT8 MaxLength;
  UINT8 FieldType;  // POPUP_FIELD_*; other values accept every character
  UINT8 Masked;
  UINT8 Unused[3];
  CHAR16 *Text;  // in: the initial text; out: the entered text
} POPUP_INPUT_FIELD;
static_assert(sizeof(POPUP_INPUT_FIELD) == 16);

// The caller's filter of field type 4: non-zero accepts the character.
typedef UINT8(EFIAPI *POPUP_FIELD_FILTER)(UINT16 FieldIndex, CHAR16 Character, CHAR16 *CurrentText);

// Actions of ShowProgressBox.
#define PROGRESS_BOX_CREATE 1
#define PROGRESS_BOX_UPDATE 2
#define PROGRESS_BOX_CLOSE 3

// Box types of the message boxes: button kind in bits 0-3, message alignment in bits 4-7.
#define POPUP_BUTTONS_NONE 0
#define POPUP_BUTTONS_OK 1
#define POPUP_BUTTONS_OK_CANCEL 2
#define POPUP_BUTTONS_YES_NO 3
#define POPUP_BUTTONS_NAMED 4     // the caller's button strings
#define POPUP_BUTTONS_PROGRESS 5  // a progress bar in place of buttons

// The cookie a popup window reports its chosen button through. The window writes the
// selection into the first byte (POPUP_WINDOW_COOKIE); the tag says the cookie is a popup
// result, and the modal loop that owns the cookie reads the selection through ModalResult.
#define POPUP_RESULT_TAG 3
typedef struct {
  POPUP_WINDOW_COOKIE Window;
  UINT8 PadAfterSelection[3];
  UINT32 Tag;          // POPUP_RESULT_TAG
  UINT8 *ModalResult;  // the byte the loop runs on; 255 while no button is chosen
} POPUP_RESULT_COOKIE;
static_assert(offsetof(POPUP_RESULT_COOKIE, Tag) == 4);

// The callback of a selection item: called with the item's context, the option-list popup
// and a pointer to the popup's index of the item.
typedef VOID(EFIAPI *SELECTION_ITEM_CALLBACK)(VOID *Context, VOID *Popup, UINT16 *Index);

// Style bit of ShowMessageBoxEx: clear the screen before the box is drawn. The style
// argument is one byte wide, so callers of the post manager cannot set it.
#define POPUP_STYLE_CLEAR_SCREEN 0x1000

// The information box on screen (null when none) and the timer that closes it.
extern POPUP_WINDOW_OBJECT *gInfoBoxWindow;
extern EFI_EVENT gInfoBoxTimer;

// Result: 0 Ok/Yes (or the first button), 1 Cancel/No or Escape; 255 when the box could
// not be made.
EFI_STATUS ShowMessageBox(CHAR16 *Title, CHAR16 *Message, UINT8 Type, UINT8 *Result);
// The core of ShowMessageBox over a text record of the caller's: the chosen button, or 255
// when the window could not be made.
UINT8 ShowMessageBoxString(POPUP_TEXT_RECORD *Text, UINT8 Type);
EFI_STATUS ShowMessageBoxEx(CHAR16 *Title, CHAR16 *Message, CHAR16 *Legend, UINT8 Style, UINT8 Type,
                            UINT16 *ButtonIds, UINT16 ButtonCount, POPUP_HOT_KEY *HotKeys, UINT16 HotKeyCount,
                            UINT8 *Result, POPUP_HOT_KEY *Key);
EFI_STATUS ShowInfoBox(CHAR16 *Title, CHAR16 *Message, UINTN Seconds, EFI_EVENT *Event);
// Takes the information box down now (its timer too); nothing when none is shown.
VOID CloseInfoBox(VOID);
// A window with the message of Text and no buttons, drawn at once, that stays up until
// CloseMessageWindow: the information box and the boot flow's message. Outside setup,
// where the window keeps no copy of what it covers, *Background gets one.
EFI_STATUS OpenMessageWindow(POPUP_TEXT_RECORD *Text, POPUP_WINDOW_OBJECT **Window, TEXT_SCREEN_BUFFER **Background);
// Destroys the window (when there is one) and puts back the cells it covered.
VOID CloseMessageWindow(POPUP_WINDOW_OBJECT **Window, TEXT_SCREEN_BUFFER **Background);
EFI_STATUS ShowProgressBox(UINT8 Action, CHAR16 *Title, CHAR16 *Message, CHAR16 *Legend, UINTN Percentage,
                           VOID **Handle, POPUP_HOT_KEY *Key);
EFI_STATUS ShowSelectionPopup(EFI_HII_HANDLE HiiHandle, UINT16 TitleId, UINT16 HelpId, SELECTION_POPUP_ITEM *Items,
                              UINT16 Count, UINT16 *Selected);
EFI_STATUS ShowPopupMenu(EFI_HII_HANDLE HiiHandle, UINT16 TitleId, POPUP_INPUT_FIELD *Fields, UINT16 FieldCount,
                         POPUP_FIELD_FILTER Filter);

// TRUE while a modal popup waits for keys: other key readers (the hot-key poll of the post
// screen) should leave the keys to it.
BOOLEAN PopupIsRunning(VOID);

// Forgets what the popups keep between calls (string ids, the information box, the live
// progress boxes) without touching it: for a new boot on a fresh machine.
VOID ForgetPopupState(VOID);
