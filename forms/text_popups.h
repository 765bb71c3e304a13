// The text-mode popup classes behind the engine's popups: the centred text area (frame,
// shadow, title and help sections), the input box for typed text (plain or masked), the
// popup window of message, information and progress boxes, the option-list popup of
// selection lists, and the multi-line text control that lays out a wrapped string. They
// draw into the text screen buffer; the popup operations create one, run a modal loop over
// it with an action source and destroy it.
#pragma once

#include "engine/text_screen.h"
#include "forms/text_objects.h"
#include "uefi/hii.h"
#include "uefi/protocol/post_manager.h"
#include "uefi/uefi.h"

// --- Records ---------------------------------------------------------------------------------

// What the CONTROL_INFO question-op pointer of a popup points to when the popup is not bound
// to a form question.
typedef struct {
  UINT16 TitleStringId;      // 0: no title
  UINT64 MessageHiiHandle;   // all ones: the driver's own package
  UINT16 MessageStringId;
} POPUP_TEXT_RECORD;
static_assert(offsetof(POPUP_TEXT_RECORD, MessageHiiHandle) == 8);
static_assert(offsetof(POPUP_TEXT_RECORD, MessageStringId) == 16);

// The item list of OptionListPopupInitFromItems.
typedef struct {
  UINT16 TitleStringId;
  UINT16 Count;
  SELECTION_POPUP_ITEM *Items;  // Count entries, copied
  UINT16 HelpStringId;          // 0: no help
  CONTROL_INFO *Control;        // optional; copied when given (its HII handle names the strings)
  UINT16 HiddenCount;           // items at the end of the list that are never shown
  EFI_HII_HANDLE HiiHandle;     // the strings' package when Control is null
} OPTION_LIST_ITEMS;

// The value record an input box fills before it reports Enter or Escape: laid out like the
// engine's 32-byte "write a value" callback record (record kind 2).
typedef struct {
  UINT32 RecordKind;     // 2
  UINT32 RecordSize;     // 32
  UINT32 VariableIndex;
  UINT16 VariableOffset;
  UINT16 PadAfterOffset;
  UINT16 ValueWidth;
  UINT16 PadAfterWidth[3];
  VOID *Value;           // the text
} INPUT_BOX_VALUE_RECORD;
static_assert(sizeof(INPUT_BOX_VALUE_RECORD) == 32);
static_assert(offsetof(INPUT_BOX_VALUE_RECORD, ValueWidth) == 16);
static_assert(offsetof(INPUT_BOX_VALUE_RECORD, Value) == 24);

// The cookie of a popup window: the window writes the chosen button into its first byte
// before it reports (0 Ok/Yes/first button, 1 Cancel/No/Escape). An owner's record may
// begin with it and carry more.
typedef struct {
  UINT8 Selection;
} POPUP_WINDOW_COOKIE;

// --- Objects ---------------------------------------------------------------------------------

typedef struct {
  CONTROL_OBJECT Control;
  CHAR16 *Title;       // owned
  UINT8 Initialised;
  UINT8 Framed;
  UINT16 Sectioned;    // title and help text get sections of their own
  CHAR16 *Help;        // owned; lines joined by CR LF
  VOID *Block1;        // owned blocks released by the text area's Destroy
  VOID *Block2;
} TEXT_AREA_OBJECT;

#define INPUT_BOX_MODE_PLAIN 0
#define INPUT_BOX_MODE_MASKED 1

typedef struct {
  TEXT_AREA_OBJECT TextArea;
  UINT8 Mode;          // INPUT_BOX_MODE_*
  UINT16 LinesShown;
  CHAR16 *BlankLine;   // width - 2 spaces, owned
  UINT16 MaxLength;    // characters
  CHAR16 *Text;        // MaxLength + 1 characters, owned
  CHAR16 *Backup;      // the text before the first change, owned
  UINT8 Edited;
  CHAR16 MaskChar;
  UINT16 CursorColumn; // the text cursor cell published by Draw
  UINT16 CursorRow;
  TEXT_SCREEN_BUFFER *SavedScreen;  // owned; restored by Destroy
} INPUT_BOX_OBJECT;

typedef struct {
  CONTROL_OBJECT Control;
  UINT8 ScrollMode;    // 2: the k and m keys scroll
  UINT8 Alignment;     // ALIGN_CENTRE, ALIGN_LEFT, ALIGN_RIGHT
  UINT16 LinesDrawn;
  UINT16 FirstLine;
  CHAR16 *BlankLine;   // width spaces, owned
  UINT8 RefreshCountdown;
} SUBTITLE_CONTROL_OBJECT;

// Popup window type: bits 0-3 the button kind, bits 4-7 the message alignment.
#define POPUP_TYPE_BUTTON_MASK 0x0F
#define POPUP_WINDOW_BUTTONS_NONE 0
#define POPUP_WINDOW_BUTTONS_OK 1
#define POPUP_WINDOW_BUTTONS_OK_CANCEL 2
#define POPUP_WINDOW_BUTTONS_YES_NO 3
#define POPUP_WINDOW_BUTTONS_NAMED 4     // ButtonIds, ButtonCount
#define POPUP_WINDOW_BUTTONS_PROGRESS 5  // a progress bar at Percentage
#define POPUP_TYPE_ALIGN_SHIFT 4
#define POPUP_WINDOW_MAX_WIDTH 45
#define POPUP_WINDOW_MAX_BUTTONS 4

// The owner sets Style, Legend (a pool copy the window then owns) and ButtonIds/ButtonCount
// (likewise owned) before Initialise; SetType after it; Percentage before each Draw.
typedef struct {
  TEXT_AREA_OBJECT TextArea;
  TEXT_SCREEN_BUFFER *SavedScreen;   // owned, when opened inside setup
  SUBTITLE_CONTROL_OBJECT *Message;  // created with the window
  UINT8 Type;
  UINT8 Selected;
  UINT8 ButtonWidth[2];
  CHAR16 *Legend;                    // owned
  UINT32 Style;
  UINT16 *ButtonIds;                 // owned
  UINT16 ButtonCount;                // at most POPUP_WINDOW_MAX_BUTTONS
  UINT64 Percentage;
  CONTROL_INFO MessageInfo;          // the message object's record
  UINT8 MessageOp[8];                // its 7-byte SUBTITLE op; bytes 2-3 the message string id
} POPUP_WINDOW_OBJECT;

typedef struct {
  TEXT_AREA_OBJECT TextArea;         // Sectioned set: item mode
  EFI_HII_HANDLE HiiHandle;
  UINT16 Selected;
  UINT16 FirstVisible;
  UINT16 LastVisible;
  UINT16 Total;
  UINT16 Hidden;
  UINT16 *StringIds;                 // one-of mode, owned
  SELECTION_POPUP_ITEM *Items;       // item mode, owned
  UINT8 ScrollBar;
  UINT16 Done;                       // set when the caller's loop is to end
  UINT16 HelpStringId;
  TEXT_SCREEN_BUFFER *SavedScreen;   // owned
} OPTION_LIST_POPUP_OBJECT;

// --- Class tables ----------------------------------------------------------------------------

typedef struct {
  EngineObjectMethods Base;
  EFI_STATUS (*SetMode)(VOID *Object, UINT8 Mode);           // 11: 1 = masked with '*'
  EFI_STATUS (*SetText)(VOID *Object, const CHAR16 *Text);   // 12: copy; null = one blank
} INPUT_BOX_METHODS;

typedef struct {
  EngineObjectMethods Base;
  EFI_STATUS (*SetType)(VOID *Object, UINT8 Type);           // 11
} POPUP_WINDOW_METHODS;

typedef struct {
  EngineObjectMethods Base;
  EFI_STATUS (*InitFromItems)(VOID *Object, OPTION_LIST_ITEMS *Items);  // 11
} OPTION_LIST_POPUP_METHODS;

typedef struct {
  EngineObjectMethods Base;
  EFI_STATUS (*SetAlignment)(VOID *Object, UINT8 Alignment); // 11: 0-2
} SUBTITLE_CONTROL_METHODS;

extern EngineObjectMethods gTextAreaClass;
extern INPUT_BOX_METHODS gInputBoxClass;
extern POPUP_WINDOW_METHODS gPopupWindowClass;
extern OPTION_LIST_POPUP_METHODS gOptionListPopupClass;
extern SUBTITLE_CONTROL_METHODS gSubtitleControlClass;

// --- Shared slot bodies ----------------------------------------------------------------------

EFI_STATUS SetCallbackViaControl(VOID *Object, VOID *Container, OBJECT_CALLBACK Callback, VOID *Cookie);
EFI_STATUS SetAttributesViaControl(VOID *Object, UINT8 Foreground, UINT8 Background);
EFI_STATUS SetFocusFlag(VOID *Object, UINT8 Focus);
EFI_STATUS ControlSetPositionViaBase(VOID *Object, UINT16 Column, UINT16 Row);
EFI_STATUS ControlSetDimensionsViaBase(VOID *Object, UINT16 Width, UINT16 Height);
EFI_STATUS ReturnSuccess(VOID *Object, UINT8 Flag);

// --- Operations ------------------------------------------------------------------------------

// Text area.
EFI_STATUS TextAreaCreate(VOID **Object);
EFI_STATUS TextAreaDestroy(VOID *Object, UINT8 FreeFlag);
EFI_STATUS TextAreaInitialise(VOID *Object, VOID *Record);
EFI_STATUS TextAreaDraw(VOID *Object);
// Draws a title or help line of the text area on Row.
VOID TextAreaDrawTitle(TEXT_AREA_OBJECT *Area, const CHAR16 *Text, UINTN Row, BOOLEAN IsHelp);

// Input box.
EFI_STATUS InputBoxCreate(VOID **Object);
EFI_STATUS InputBoxDestroy(VOID *Object, UINT8 FreeFlag);
EFI_STATUS InputBoxInitialise(VOID *Object, VOID *Record);  // Record: CONTROL_INFO of a STRING op
EFI_STATUS InputBoxDraw(VOID *Object);
EFI_STATUS InputBoxHandleAction(VOID *Object, ACTION_SOURCE *Source);
EFI_STATUS InputBoxSetPosition(VOID *Object, UINT16 Column, UINT16 Row);
EFI_STATUS InputBoxSetDimensions(VOID *Object, UINT16 Width, UINT16 Height);
EFI_STATUS InputBoxSetMode(VOID *Object, UINT8 Mode);
EFI_STATUS InputBoxSetText(VOID *Object, const CHAR16 *Text);

// Popup window.
EFI_STATUS PopupWindowCreate(VOID **Object);
EFI_STATUS PopupWindowDestroy(VOID *Object, UINT8 FreeFlag);
EFI_STATUS PopupWindowInitialise(VOID *Object, VOID *Record);  // Record: CONTROL_INFO -> POPUP_TEXT_RECORD
EFI_STATUS PopupWindowDraw(VOID *Object);
EFI_STATUS PopupWindowHandleAction(VOID *Object, ACTION_SOURCE *Source);
EFI_STATUS PopupWindowSetType(VOID *Object, UINT8 Type);

// Option-list popup.
EFI_STATUS OptionListPopupCreate(VOID **Object);
EFI_STATUS OptionListPopupDestroy(VOID *Object, UINT8 FreeFlag);
EFI_STATUS OptionListPopupInitialise(VOID *Object, VOID *Record);  // Record: CONTROL_INFO of a one-of
EFI_STATUS OptionListPopupInitFromItems(VOID *Object, OPTION_LIST_ITEMS *Items);
EFI_STATUS OptionListPopupDraw(VOID *Object);
EFI_STATUS OptionListPopupHandleAction(VOID *Object, ACTION_SOURCE *Source);

// Multi-line text.
EFI_STATUS SubtitleControlCreate(VOID **Object);
EFI_STATUS SubtitleControlDestroy(VOID *Object, UINT8 FreeFlag);
EFI_STATUS SubtitleControlInitialise(VOID *Object, VOID *Record);
EFI_STATUS SubtitleControlDraw(VOID *Object);
EFI_STATUS SubtitleControlHandleAction(VOID *Object, ACTION_SOURCE *Source);
EFI_STATUS SubtitleControlSetDimensions(VOID *Object, UINT16 Width, UINT16 Height);
EFI_STATUS SubtitleControlGetHeight(VOID *Object, VOID *Frame, UINT16 *Height);
EFI_STATUS SubtitleControlSetAlignment(VOID *Object, UINT8 Alignment);
