// The engine's text-mode popups: the message boxes (standard or caller-named buttons, hot
// keys), the information box that may close itself on a timer, the progress box, the
// selection list and the popup menu of input fields. Each popup runs a modal loop over one
// popup object of the text-mode classes, with an action source for its input, and draws
// through the text screen buffer. The post manager's box operations lead here when no
// override driver takes them.
#include "engine/popups.h"

#include <string.h>

#include "common/globals.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/hii_strings.h"
#include "engine/hooks.h"
#include "engine/post_status.h"
#include "engine/text_screen.h"
#include "engine/timer_helpers.h"
#include "uefi/ifr.h"
#include "uefi/protocol/key_code.h"

POPUP_WINDOW_OBJECT *gInfoBoxWindow = nullptr;
EFI_EVENT gInfoBoxTimer = nullptr;

namespace {

constexpr UINT8 kModalResultNone = 255;
constexpr EFI_STRING_ID kProgressTitleStringId = 0x0076;
constexpr EFI_STRING_ID kProgressMessageStringId = 0x0077;
constexpr UINT64 kTimerUnitsPerSecond = 10000000ull;  // 100 ns units
constexpr UINTN kProgressBoxSlots = 8;
constexpr UINT8 kAttributeBrightWhiteOnBlack = 0x0F;

// The ids of one popup operation's title and message in the driver's package: made by the
// first call that shows a text, then written over on every later call.
struct POPUP_STRINGS {
  EFI_STRING_ID TitleId;
  EFI_STRING_ID MessageId;
};

POPUP_STRINGS mMessageBoxStrings;
POPUP_STRINGS mMessageBoxExStrings;
POPUP_STRINGS mInfoBoxStrings;
POPUP_TEXT_RECORD mMessageBoxText;
POPUP_TEXT_RECORD mMessageBoxExText;
POPUP_TEXT_RECORD mInfoBoxText;
POPUP_TEXT_RECORD mProgressText;
// The progress boxes between their create and close: a handle a caller passes back must
// be one of these.
POPUP_WINDOW_OBJECT *mProgressWindows[kProgressBoxSlots];
// The action source of the popup that runs; a popup opened from inside another (a
// selection item's callback showing a message box) reads through the same one.
ACTION_SOURCE *mCurrentActionSource;

// --- Strings -------------------------------------------------------------------------------

// Writes Text under *Id in every language of the driver's package. An id that is 0, or one
// the package does not take (a package registered anew), gets a new string.
BOOLEAN PutPopupString(EFI_STRING_ID *Id, const CHAR16 *Text) {
  if (*Id != 0 && SetStringInAllLanguages(gDriverHiiHandle, *Id, Text)) return TRUE;
  EFI_STRING_ID id = NewStringAllLanguages(gDriverHiiHandle, Text);
  if (id == 0xFFFF) return FALSE;
  *Id = id;
  return TRUE;
}

// Puts the caller's title and message into the package and fills the text record that the
// popup window reads them through. A missing title shows none.
VOID PreparePopupText(POPUP_STRINGS *Strings, POPUP_TEXT_RECORD *Record, const CHAR16 *Title,
                      const CHAR16 *Message) {
  Record->TitleStringId = (Title && PutPopupString(&Strings->TitleId, Title)) ? Strings->TitleId : 0;
  Record->MessageHiiHandle = MAX_UINT64;
  Record->MessageStringId = PutPopupString(&Strings->MessageId, Message ? Message : u"") ? Strings->MessageId : 0;
}

// --- Input ---------------------------------------------------------------------------------

// The current TPL (raising to the top and back is the only way to learn it).
EFI_TPL CurrentTpl() {
  EFI_TPL tpl = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(tpl);
  return tpl;
}

// Whether a modal loop can wait for keys. Without the key-code reader on the console input
// no key can ever arrive; above TPL_APPLICATION the wait for a key is refused at once. In
// both cases a loop would spin for ever without letting time pass.
BOOLEAN PopupInputAvailable() {
  if (!gST || !gBS || !gST->ConsoleInHandle) return FALSE;
  if (CurrentTpl() != TPL_APPLICATION) return FALSE;
  VOID *reader = nullptr;
  return !EFI_ERROR(gBS->HandleProtocol(gST->ConsoleInHandle, &gKeyCodeProtocolGuid, &reader)) && reader;
}

// The action source a popup reads its input through: the running popup's, else a new one
// (Created: the caller releases it at its end).
EFI_STATUS AcquireActionSource(ACTION_SOURCE **Source, BOOLEAN *Created) {
  *Source = nullptr;
  *Created = FALSE;
  if (!PopupInputAvailable()) return EFI_NOT_READY;
  if (mCurrentActionSource) {
    *Source = mCurrentActionSource;
    return EFI_SUCCESS;
  }
  EFI_STATUS status = gActionSourceClass.Create(Source);
  if (EFI_ERROR(status)) return status;
  mCurrentActionSource = *Source;
  *Created = TRUE;
  return EFI_SUCCESS;
}

VOID ReleaseActionSource(ACTION_SOURCE *Source, BOOLEAN Created) {
  if (!Created || !Source) return;
  if (mCurrentActionSource == Source) mCurrentActionSource = nullptr;
  gActionSourceClass.Destroy(Source, 1);
}

// Drops an action a previous pass left pending, so every pass starts from a fresh one.
VOID ClearPendingAction(ACTION_SOURCE *Source) {
  if (Source->Action.Kind != ACTION_KIND_NONE) gActionSourceClass.ClearAction(Source);
}

BOOLEAN KeyMatches(const KEY_RECORD *Key, UINT16 ScanCode, UINT16 UnicodeChar, UINT32 ShiftState) {
  return Key->ScanCode == ScanCode && Key->UnicodeChar == UnicodeChar && MatchKeyShiftState(Key->ShiftState, ShiftState);
}

// --- Popup windows -------------------------------------------------------------------------

// The window reports a chosen button through the result cookie; only a cookie tagged as a
// popup result is taken.
VOID PopupResultCallback(VOID *Container, VOID *Object, VOID *Cookie) {
  POPUP_RESULT_COOKIE *result = (POPUP_RESULT_COOKIE *)Cookie;
  if (!result || result->Tag != POPUP_RESULT_TAG || !result->ModalResult) return;
  *result->ModalResult = result->Window.Selection;
}

// The record a popup that is bound to no form question is initialised with: the driver's
// own package, flag bit 0, and the popup's text record as its op.
CONTROL_INFO PopupControlInfo(POPUP_TEXT_RECORD *Text) {
  CONTROL_INFO info;
  memset(&info, 0, sizeof(info));
  info.HiiHandle = MAX_UINT64;
  info.Flags = CONTROL_FLAG_PARSED;
  info.QuestionOp = (UINT8 *)Text;
  return info;
}

EFI_STATUS CreatePopupWindow(POPUP_WINDOW_OBJECT **Window) {
  VOID *object = nullptr;
  EFI_STATUS status = gPopupWindowClass.Base.Create(&object);
  *Window = EFI_ERROR(status) ? nullptr : (POPUP_WINDOW_OBJECT *)object;
  if (!EFI_ERROR(status) && !object) status = EFI_OUT_OF_RESOURCES;
  return status;
}

// Destroys a window with its buffers (inside setup this restores what it covered).
VOID DestroyPopupWindow(POPUP_WINDOW_OBJECT **Window) {
  if (!*Window) return;
  POPUP_WINDOW_OBJECT *window = *Window;
  *Window = nullptr;
  gPopupWindowClass.Base.Destroy(window, 1);
}

EFI_STATUS InitialisePopupWindow(POPUP_WINDOW_OBJECT *Window, POPUP_TEXT_RECORD *Text) {
  CONTROL_INFO info = PopupControlInfo(Text);
  return gPopupWindowClass.Base.Initialise(Window, &info);
}

// The modal loop of a message box: redraws on every pass and ends when the window reports
// a button (Enter on a box with buttons, or Escape).
UINT8 RunMessageBoxLoop(POPUP_WINDOW_OBJECT *Window, ACTION_SOURCE *Source) {
  UINT8 modal = kModalResultNone;
  POPUP_RESULT_COOKIE cookie = {};
  cookie.Tag = POPUP_RESULT_TAG;
  cookie.ModalResult = &modal;
  gPopupWindowClass.Base.SetCallback(Window, nullptr, PopupResultCallback, &cookie);
  while (modal == kModalResultNone) {
    ClearPendingAction(Source);
    gPopupWindowClass.Base.Draw(Window);
    if (EFI_ERROR(gActionSourceClass.GetAction(Source))) continue;
    EFI_STATUS status = gPopupWindowClass.Base.HandleAction(Window, Source);
    FlushScreenBuffer();
    if (EFI_ERROR(status)) modal = kModalResultNone;
  }
  gPopupWindowClass.Base.SetCallback(Window, nullptr, nullptr, nullptr);
  return modal;
}

const POPUP_HOT_KEY *FindHotKey(const POPUP_HOT_KEY *HotKeys, UINT16 Count, const KEY_RECORD *Key) {
  for (UINT16 i = 0; i < Count; i++) {
    if (KeyMatches(Key, HotKeys[i].ScanCode, HotKeys[i].UnicodeChar, HotKeys[i].ShiftState)) return &HotKeys[i];
  }
  return nullptr;
}

// The modal loop of the extended message box: a chosen button goes to Result; with hot keys
// a matching key ends the box (into Key, Result untouched); without them a box with no
// buttons ends on any key.
VOID RunMessageBoxExLoop(POPUP_WINDOW_OBJECT *Window, ACTION_SOURCE *Source, UINT8 Type, const POPUP_HOT_KEY *HotKeys,
                         UINT16 HotKeyCount, UINT8 *Result, POPUP_HOT_KEY *Key) {
  UINT8 modal = kModalResultNone;
  POPUP_RESULT_COOKIE cookie = {};
  cookie.Tag = POPUP_RESULT_TAG;
  cookie.ModalResult = &modal;
  gPopupWindowClass.Base.SetCallback(Window, nullptr, PopupResultCallback, &cookie);
  for (;;) {
    if (modal != kModalResultNone) {
      if (Result) *Result = modal;
      break;
    }
    ClearPendingAction(Source);
    gPopupWindowClass.Base.Draw(Window);
    if (EFI_ERROR(gActionSourceClass.GetAction(Source))) continue;
    // The window may consume the action (Escape), so the key is kept for the checks below.
    ACTION_RECORD action = Source->Action;
    gPopupWindowClass.Base.HandleAction(Window, Source);
    FlushScreenBuffer();
    if (action.Kind != ACTION_KIND_KEY) continue;
    if (HotKeyCount != 0) {
      if (!FindHotKey(HotKeys, HotKeyCount, &action.Data.Key)) continue;
      if (Key) {
        Key->ScanCode = action.Data.Key.ScanCode;
        Key->UnicodeChar = action.Data.Key.UnicodeChar;
        Key->ShiftState = action.Data.Key.ShiftState;
      }
      break;
    }
    if ((Type & POPUP_TYPE_BUTTON_MASK) == POPUP_BUTTONS_NONE) break;
  }
  gPopupWindowClass.Base.SetCallback(Window, nullptr, nullptr, nullptr);
}

// --- Information box -----------------------------------------------------------------------

// Raises the TPL to at least TPL_CALLBACK, where the information box's timer runs; returns
// the level to restore.
EFI_TPL RaiseToCallback() {
  EFI_TPL old = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(old > TPL_CALLBACK ? old : TPL_CALLBACK);
  return old;
}

// Outside setup the window keeps no copy of what it covers; the information box keeps one
// of its own, since it may go away by itself while nobody is there to redraw.
TEXT_SCREEN_BUFFER *mInfoBoxBackground;

// Puts back the cells of a box (its shadow included: two columns right, one row down).
VOID RestoreBoxArea(const TEXT_SCREEN_BUFFER *Copy, UINTN Column, UINTN Row, UINTN Width, UINTN Height) {
  if (!Copy || !gScreenBuffer || Column >= gScreenColumns || Row >= gScreenRows) return;
  UINTN right = Column + Width + 2 < gScreenColumns ? Column + Width + 2 : gScreenColumns;
  UINTN bottom = Row + Height + 1 < gScreenRows ? Row + Height + 1 : gScreenRows;
  for (UINTN r = Row; r < bottom; r++) {
    UINTN at = r * gScreenColumns + Column;
    UINTN cells = right - Column;
    memcpy(&gScreenBuffer->Characters[at], &Copy->Characters[at], cells * sizeof(CHAR16));
    memcpy(&gScreenBuffer->Attributes[at], &Copy->Attributes[at], cells);
  }
  MarkScreenRowsDirty(Row, bottom - 1);
  FlushScreenBuffer();
}

}  // namespace

EFI_STATUS OpenMessageWindow(POPUP_TEXT_RECORD *Text, POPUP_WINDOW_OBJECT **Window, TEXT_SCREEN_BUFFER **Background) {
  EFI_STATUS status = CreatePopupWindow(Window);
  if (EFI_ERROR(status)) return status;
  status = InitialisePopupWindow(*Window, Text);
  if (EFI_ERROR(status)) {
    DestroyPopupWindow(Window);
    return status;
  }
  if (gPostStatus != POST_STATUS_IN_SETUP) *Background = SaveScreen();
  gPopupWindowClass.SetType(*Window, POPUP_BUTTONS_NONE);
  gPopupWindowClass.Base.Draw(*Window);
  return EFI_SUCCESS;
}

VOID CloseMessageWindow(POPUP_WINDOW_OBJECT **Window, TEXT_SCREEN_BUFFER **Background) {
  if (*Window) {
    const CONTROL_OBJECT *box = &(*Window)->TextArea.Control;
    UINTN column = box->Column, row = box->Row, width = box->Width, height = box->Height;
    DestroyPopupWindow(Window);
    RestoreBoxArea(*Background, column, row, width, height);
  }
  FreeAndNullPointer(Background);
}

namespace {

// Destroys the information box and gives back what it covered.
VOID TakeDownInfoBox() { CloseMessageWindow(&gInfoBoxWindow, &mInfoBoxBackground); }

// The timer of the information box: takes the box down and closes itself. A later box
// cancels this timer before it replaces the box, so the box destroyed here is this timer's.
VOID EFIAPI InfoBoxTimerNotify(EFI_EVENT Event, VOID *Context) {
  TakeDownInfoBox();
  if (gInfoBoxTimer == Event) gInfoBoxTimer = nullptr;
  gBS->CloseEvent(Event);
}

UINT64 SecondsToTimerUnits(UINTN Seconds) {
  if ((UINT64)Seconds > MAX_UINT64 / kTimerUnitsPerSecond) return MAX_UINT64;
  return (UINT64)Seconds * kTimerUnitsPerSecond;
}

// --- Progress box --------------------------------------------------------------------------

BOOLEAN IsLiveProgressBox(const VOID *Handle) {
  if (!Handle) return FALSE;
  for (UINTN i = 0; i < kProgressBoxSlots; i++) {
    if (mProgressWindows[i] == Handle) return TRUE;
  }
  return FALSE;
}

BOOLEAN RememberProgressBox(POPUP_WINDOW_OBJECT *Window) {
  for (UINTN i = 0; i < kProgressBoxSlots; i++) {
    if (!mProgressWindows[i]) {
      mProgressWindows[i] = Window;
      return TRUE;
    }
  }
  return FALSE;
}

VOID ForgetProgressBox(const POPUP_WINDOW_OBJECT *Window) {
  for (UINTN i = 0; i < kProgressBoxSlots; i++) {
    if (mProgressWindows[i] == Window) mProgressWindows[i] = nullptr;
  }
}

EFI_STATUS CreateProgressBox(CHAR16 *Title, CHAR16 *Message, CHAR16 *Legend, VOID **Handle) {
  if (!Handle) return EFI_INVALID_PARAMETER;
  POPUP_WINDOW_OBJECT *window = nullptr;
  if (EFI_ERROR(CreatePopupWindow(&window))) return EFI_UNSUPPORTED;
  // An empty or missing text keeps the box's standing string.
  if (Title && *Title) SetStringInAllLanguages(gDriverHiiHandle, kProgressTitleStringId, Title);
  if (Message && *Message) SetStringInAllLanguages(gDriverHiiHandle, kProgressMessageStringId, Message);
  mProgressText.TitleStringId = kProgressTitleStringId;
  mProgressText.MessageHiiHandle = MAX_UINT64;
  mProgressText.MessageStringId = kProgressMessageStringId;
  window->Style = 0;
  EFI_STATUS status = InitialisePopupWindow(window, &mProgressText);
  if (!EFI_ERROR(status) && !RememberProgressBox(window)) status = EFI_OUT_OF_RESOURCES;
  if (!EFI_ERROR(status) && Legend) {
    // The window owns its legend and frees it at close: it gets a copy, never the
    // caller's own string.
    window->Legend = DuplicateWideString(Legend);
    if (!window->Legend) status = EFI_OUT_OF_RESOURCES;
  }
  if (EFI_ERROR(status)) {
    ForgetProgressBox(window);
    DestroyPopupWindow(&window);
    return status;
  }
  *Handle = window;
  window->Percentage = 0;
  gPopupWindowClass.SetType(window, POPUP_BUTTONS_PROGRESS);
  gPopupWindowClass.Base.Draw(window);
  FlushScreenBuffer();
  return EFI_SUCCESS;
}

EFI_STATUS UpdateProgressBox(CHAR16 *Message, UINTN Percentage, VOID **Handle, POPUP_HOT_KEY *Key) {
  if (!Handle || !IsLiveProgressBox(*Handle)) return EFI_UNSUPPORTED;
  POPUP_WINDOW_OBJECT *window = (POPUP_WINDOW_OBJECT *)*Handle;
  window->Percentage = Percentage;
  // The message object shows the box's one message string: an update writes over it
  // rather than adding a string to the package each time.
  if (Message && *Message) SetStringInAllLanguages(gDriverHiiHandle, kProgressMessageStringId, Message);
  gPopupWindowClass.Base.Draw(window);
  FlushScreenBuffer();
  ACTION_SOURCE *source = nullptr;
  EFI_STATUS status = gActionSourceClass.Create(&source);
  if (EFI_ERROR(status)) return status;
  if (!EFI_ERROR(gActionSourceClass.GetAction(source)) && source->Action.Kind == ACTION_KIND_KEY && Key) {
    Key->ScanCode = source->Action.Data.Key.ScanCode;
    Key->UnicodeChar = source->Action.Data.Key.UnicodeChar;
    Key->ShiftState = source->Action.Data.Key.ShiftState;
  }
  return gActionSourceClass.Destroy(source, 1);
}

EFI_STATUS CloseProgressBox(VOID **Handle) {
  if (!Handle || !IsLiveProgressBox(*Handle)) return EFI_UNSUPPORTED;
  POPUP_WINDOW_OBJECT *window = (POPUP_WINDOW_OBJECT *)*Handle;
  ForgetProgressBox(window);
  DestroyPopupWindow(&window);
  *Handle = nullptr;
  return EFI_SUCCESS;
}

// --- Selection list ------------------------------------------------------------------------

// One run of the selection list: the caller's items, their order in the popup (shown items
// first, then the hidden ones) and which caller item each popup item is.
struct SELECTION_RUN {
  SELECTION_POPUP_ITEM *CallerItems;
  UINT16 Count;
  SELECTION_POPUP_ITEM *Ordered;  // Count entries
  UINT16 *CallerIndex;            // popup index -> caller index
  SELECTION_POPUP_ITEM *Scratch;  // Count entries, for the comparison of a refresh
  UINT16 *ScratchIndex;
  UINT16 Hidden;
  UINT16 TitleId;
  EFI_HII_HANDLE HiiHandle;
  CONTROL_INFO Info;
  OPTION_LIST_ITEMS List;
  OPTION_LIST_POPUP_OBJECT *Popup;
  BOOLEAN Chosen;       // an item ended the list: ChosenIndex is the caller's index of it
  UINT16 ChosenIndex;
  EFI_STATUS Status;
};

BOOLEAN IsHiddenKind(UINT8 Kind) {
  return Kind == SELECTION_ITEM_HOT_KEY_ONLY || Kind == SELECTION_ITEM_ABORT_HOT_KEY;
}

// An item the selection may rest on: listed, not disabled and not a separator.
BOOLEAN IsSelectableItem(const SELECTION_POPUP_ITEM *Item) {
  return Item->StringId != 0 && Item->Attribute != SELECTION_ITEM_DISABLED && !IsHiddenKind(Item->Attribute);
}

// Orders the caller's items the popup's way: every listed item in the caller's order, then
// the hidden ones (hot key only, abort hot key). An item with string id 1 is one the caller
// keeps out of the list: it becomes a hot-key-only item in the caller's array. Returns the
// number of hidden items.
UINT16 OrderSelectionItems(SELECTION_POPUP_ITEM *Items, UINT16 Count, SELECTION_POPUP_ITEM *Ordered, UINT16 *Index) {
  UINT16 n = 0;
  for (UINT16 i = 0; i < Count; i++) {
    if (IsHiddenKind(Items[i].Attribute)) continue;
    if (Items[i].StringId == 1) {
      Items[i].Attribute = SELECTION_ITEM_HOT_KEY_ONLY;
      continue;
    }
    Ordered[n] = Items[i];
    Index[n++] = i;
  }
  UINT16 shown = n;
  for (UINT16 i = 0; i < Count; i++) {
    if (!IsHiddenKind(Items[i].Attribute)) continue;
    Ordered[n] = Items[i];
    Index[n++] = i;
  }
  return (UINT16)(Count - shown);
}

BOOLEAN SameSelectionItem(const SELECTION_POPUP_ITEM *A, const SELECTION_POPUP_ITEM *B) {
  return A->StringId == B->StringId && A->Attribute == B->Attribute && A->Callback == B->Callback &&
         A->HotKeyScanCode == B->HotKeyScanCode && A->HotKeyChar == B->HotKeyChar &&
         A->HotKeyShiftState == B->HotKeyShiftState;
}

// The first item the selection may rest on, from index From downwards and then from the
// top; Count when there is none.
UINT16 NextSelectableItem(const SELECTION_RUN *Run, UINT16 From) {
  UINT16 shown = (UINT16)(Run->Count - Run->Hidden);
  for (UINT16 i = From; i < shown; i++) {
    if (IsSelectableItem(&Run->Ordered[i])) return i;
  }
  for (UINT16 i = 0; i < From && i < shown; i++) {
    if (IsSelectableItem(&Run->Ordered[i])) return i;
  }
  return Run->Count;
}

// The caller's index of the popup's current item.
UINT16 CurrentCallerIndex(const SELECTION_RUN *Run) {
  UINT16 selected = Run->Popup->Selected;
  return selected < Run->Count ? Run->CallerIndex[selected] : 0;
}

// The popup draws in its colours merged into one attribute, split into a foreground and a
// background nibble.
VOID ApplySelectionColours(OPTION_LIST_POPUP_OBJECT *Popup) {
  UINT8 attribute = (UINT8)(Popup->TextArea.Control.Background | Popup->TextArea.Control.Foreground);
  Popup->TextArea.Control.Foreground = attribute & 0x0F;
  Popup->TextArea.Control.Background = attribute & 0xF0;
}

EFI_STATUS LayOutSelection(SELECTION_RUN *Run) {
  Run->List.Items = Run->Ordered;
  Run->List.HiddenCount = Run->Hidden;
  EFI_STATUS status = gOptionListPopupClass.InitFromItems(Run->Popup, &Run->List);
  if (!EFI_ERROR(status)) ApplySelectionColours(Run->Popup);
  return status;
}

VOID EndSelection(SELECTION_RUN *Run, EFI_STATUS Status) {
  Run->Status = Status;
  Run->Popup->Done = 1;
}

// Brings the popup up to date with the caller's array, which an item's callback may have
// changed; then keeps the selection off a disabled item.
VOID RefreshSelection(SELECTION_RUN *Run) {
  OPTION_LIST_POPUP_OBJECT *popup = Run->Popup;
  UINT16 hidden = OrderSelectionItems(Run->CallerItems, Run->Count, Run->Scratch, Run->ScratchIndex);
  BOOLEAN differ = popup->Total != Run->Count || !popup->Items;
  for (UINT16 i = 0; !differ && i < Run->Count; i++) differ = !SameSelectionItem(&popup->Items[i], &Run->Scratch[i]);
  if (differ) {
    SELECTION_POPUP_ITEM *items = Run->Ordered;
    UINT16 *index = Run->CallerIndex;
    Run->Ordered = Run->Scratch;
    Run->CallerIndex = Run->ScratchIndex;
    Run->Scratch = items;
    Run->ScratchIndex = index;
    Run->Hidden = hidden;
    if (NextSelectableItem(Run, 0) == Run->Count) {
      EndSelection(Run, EFI_UNSUPPORTED);
      return;
    }
    EFI_STATUS status = LayOutSelection(Run);
    if (EFI_ERROR(status)) {
      EndSelection(Run, status);
      return;
    }
    // The list may have shrunk: what the larger box covered comes back first.
    if (popup->SavedScreen && gScreenBuffer) {
      memcpy(gScreenBuffer->Attributes, popup->SavedScreen->Attributes, sizeof(gScreenBuffer->Attributes));
      memcpy(gScreenBuffer->Characters, popup->SavedScreen->Characters, sizeof(gScreenBuffer->Characters));
      MarkAllScreenRowsDirty();
    }
  }
  if (popup->Selected >= Run->Count) return;
  const SELECTION_POPUP_ITEM *current = &Run->Ordered[popup->Selected];
  if (current->Attribute == SELECTION_ITEM_DISABLED) {
    UINT16 next = NextSelectableItem(Run, (UINT16)(popup->Selected + 1));
    if (next < Run->Count) popup->Selected = next;
  } else if (IsHiddenKind(current->Attribute) && !current->Callback) {
    Run->Chosen = TRUE;
    Run->ChosenIndex = Run->CallerIndex[popup->Selected];
    EndSelection(Run, EFI_SUCCESS);
  }
}

// The popup reports Enter or an item's hot key with a pointer to the item's index (Escape
// with none, which is left to the loop). An item with a callback of its own keeps the list
// open; one without ends it with that item chosen.
VOID SelectionCallback(VOID *Container, VOID *Object, VOID *Cookie) {
  SELECTION_RUN *run = (SELECTION_RUN *)Container;
  UINT16 *index = (UINT16 *)Cookie;
  if (!run || !index || *index >= run->Count || !run->Popup->Items) return;
  UINT16 chosen = *index;
  SELECTION_POPUP_ITEM item = run->Popup->Items[chosen];
  if (item.Callback) {
    ((SELECTION_ITEM_CALLBACK)item.Callback)(item.CallbackContext, run->Popup, index);
    RefreshSelection(run);
    return;
  }
  run->Chosen = TRUE;
  run->ChosenIndex = run->CallerIndex[chosen];
  EndSelection(run, EFI_SUCCESS);
}

BOOLEAN HasAbortItems(const SELECTION_RUN *Run) {
  for (UINT16 i = 0; i < Run->Count; i++) {
    if (Run->Ordered[i].Attribute == SELECTION_ITEM_ABORT_HOT_KEY) return TRUE;
  }
  return FALSE;
}

BOOLEAN IsAbortHotKey(const SELECTION_RUN *Run, const KEY_RECORD *Key) {
  for (UINT16 i = 0; i < Run->Count; i++) {
    const SELECTION_POPUP_ITEM *item = &Run->Ordered[i];
    if (item->Attribute != SELECTION_ITEM_ABORT_HOT_KEY) continue;
    if (KeyMatches(Key, item->HotKeyScanCode, item->HotKeyChar, item->HotKeyShiftState)) return TRUE;
  }
  return FALSE;
}

UINTN CountTextLines(const CHAR16 *Text) {
  if (!Text) return 0;
  UINTN lines = 1;
  for (; *Text; Text++) {
    if (*Text == u'\n') lines++;
  }
  return lines;
}

// A click outside the popup's box, title and help sections included.
BOOLEAN ClickOutsideSelection(const OPTION_LIST_POPUP_OBJECT *Popup, const ACTION_RECORD *Click) {
  const CONTROL_OBJECT *box = &Popup->TextArea.Control;
  UINTN top = box->Row >= 2 ? box->Row - 2u : 0;
  UINTN bottom = (UINTN)box->Row + box->Height + CountTextLines(Popup->TextArea.Help);
  UINT32 column = Click->Data.Click.Column;
  UINT32 row = Click->Data.Click.Row;
  return column < box->Column || column >= (UINTN)box->Column + box->Width || row < top || row > bottom;
}

VOID RefetchSelectionTitle(SELECTION_RUN *Run) {
  CHAR16 *title = GetHiiStringWithFallback(Run->HiiHandle, Run->TitleId, nullptr);
  if (!title) return;
  FreePoolBuffer(Run->Popup->TextArea.Title);
  Run->Popup->TextArea.Title = title;
}

// The action code the loop acts on: a key's mapping; inside setup a click outside the box
// that would select or click counts as Escape.
UINT32 SelectionActionCode(const SELECTION_RUN *Run, ACTION_RECORD *Action) {
  if (Action->Kind == ACTION_KIND_KEY) return MapKeyToAction(Action->Data.Key);
  if (Action->Kind != ACTION_KIND_CLICK || gPostStatus != POST_STATUS_IN_SETUP) return ACTION_NONE;
  UINT32 code = MapClickToAction(Action);
  if ((code == ACTION_ABORT || code == ACTION_CLICK) && ClickOutsideSelection(Run->Popup, Action)) return ACTION_ABORT;
  return ACTION_NONE;
}

VOID RunSelectionLoop(SELECTION_RUN *Run, ACTION_SOURCE *Source, UINT16 *Selected) {
  OPTION_LIST_POPUP_OBJECT *popup = Run->Popup;
  BOOLEAN abortItems = HasAbortItems(Run);
  while (!popup->Done) {
    ClearPendingAction(Source);
    gOptionListPopupClass.Base.Draw(popup);
    FlushScreenBuffer();
    if (EFI_ERROR(gActionSourceClass.GetAction(Source))) continue;
    *Selected = CurrentCallerIndex(Run);
    ACTION_RECORD action = Source->Action;
    UINT32 code = SelectionActionCode(Run, &action);
    gOptionListPopupClass.Base.HandleAction(popup, Source);
    *Selected = Run->Chosen ? Run->ChosenIndex : CurrentCallerIndex(Run);
    if (popup->Done) break;
    if (action.Kind == ACTION_KIND_KEY && IsAbortHotKey(Run, &action.Data.Key)) {
      EndSelection(Run, EFI_ABORTED);
      break;
    }
    if (code == ACTION_SELECT) {
      if (Run->TitleId != 0 && popup->TextArea.Title) RefetchSelectionTitle(Run);
      RefreshSelection(Run);
    } else if (code == ACTION_ABORT && !abortItems) {
      EndSelection(Run, EFI_ABORTED);
    }
  }
}

EFI_STATUS AllocateSelectionRun(SELECTION_RUN *Run) {
  UINTN items = (UINTN)Run->Count * sizeof(SELECTION_POPUP_ITEM);
  UINTN index = (UINTN)Run->Count * sizeof(UINT16);
  Run->Ordered = (SELECTION_POPUP_ITEM *)AllocateZeroedPoolBuffer(items);
  Run->Scratch = (SELECTION_POPUP_ITEM *)AllocateZeroedPoolBuffer(items);
  Run->CallerIndex = (UINT16 *)AllocateZeroedPoolBuffer(index);
  Run->ScratchIndex = (UINT16 *)AllocateZeroedPoolBuffer(index);
  if (!Run->Ordered || !Run->Scratch || !Run->CallerIndex || !Run->ScratchIndex) return EFI_OUT_OF_RESOURCES;
  return EFI_SUCCESS;
}

VOID FreeSelectionRun(SELECTION_RUN *Run) {
  FreeAndNullPointer(&Run->Ordered);
  FreeAndNullPointer(&Run->Scratch);
  FreeAndNullPointer(&Run->CallerIndex);
  FreeAndNullPointer(&Run->ScratchIndex);
}

// Creates the popup, lays it out and puts the selection on the caller's item, or on the
// first item the selection may rest on when the caller's is not one.
EFI_STATUS OpenSelection(SELECTION_RUN *Run, UINT16 HelpId, UINT16 Selected) {
  VOID *object = nullptr;
  EFI_STATUS status = gOptionListPopupClass.Base.Create(&object);
  if (EFI_ERROR(status)) return status;
  if (!object) return EFI_OUT_OF_RESOURCES;
  Run->Popup = (OPTION_LIST_POPUP_OBJECT *)object;
  memset(&Run->Info, 0, sizeof(Run->Info));
  Run->Info.HiiHandle = (UINT64)(UINTN)Run->HiiHandle;
  Run->Info.Flags = CONTROL_FLAG_PARSED;
  Run->List.TitleStringId = Run->TitleId;
  Run->List.Count = Run->Count;
  Run->List.HelpStringId = HelpId;
  Run->List.Control = &Run->Info;
  Run->List.HiiHandle = Run->HiiHandle;
  status = LayOutSelection(Run);
  if (EFI_ERROR(status)) return status;
  UINT16 position = Run->Count;
  for (UINT16 i = 0; i < Run->Count; i++) {
    if (Run->CallerIndex[i] == Selected) position = i;
  }
  if (position >= Run->Count || !IsSelectableItem(&Run->Ordered[position])) position = NextSelectableItem(Run, 0);
  Run->Popup->Selected = position;
  Run->Popup->Done = 0;
  return EFI_SUCCESS;
}

// --- Popup menu ----------------------------------------------------------------------------

// The 16-byte STRING op an input field of the menu is initialised from.
#define MENU_FIELD_OP_SIZE 16
#define MENU_FIELD_OP_PROMPT 2
#define MENU_FIELD_OP_MAX_SIZE 14

// The frame's title op: a subtitle with the title string, so the title is drawn plainly.
#define MENU_TITLE_OP_SIZE 8

struct MENU_RUN {
  POPUP_INPUT_FIELD *Fields;
  UINT16 Count;
  POPUP_FIELD_FILTER Filter;
  TEXT_AREA_OBJECT *Frame;
  INPUT_BOX_OBJECT **Boxes;  // Count entries
  UINT8 *Ops;                // Count ops of MENU_FIELD_OP_SIZE bytes
  UINT8 TitleOp[MENU_TITLE_OP_SIZE];
  UINTN PromptWidth;         // L: the widest prompt, cells
  UINTN FieldWidth;          // M: the largest maximum length
  UINTN FieldOffset;         // from the frame's column to the fields' "["
  UINT16 Current;
  TEXT_SCREEN_BUFFER *Background;  // the screen before the menu
};

VOID IgnoreFieldCallback(VOID *Container, VOID *Object, VOID *Cookie) {}

UINTN TextCells(const CHAR16 *Text) { return Text ? GetStringDisplayWidth(Text) / WIDTH_UNITS_PER_CELL : 0; }

BOOLEAN IsDigit(CHAR16 C) { return C >= u'0' && C <= u'9'; }
BOOLEAN IsLetter(CHAR16 C) { return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z'); }

// Whether a typed character may go into the field, by the field's type.
BOOLEAN FieldAccepts(const MENU_RUN *Run, UINT16 Field, CHAR16 Character) {
  switch (Run->Fields[Field].FieldType) {
    case POPUP_FIELD_DIGITS: return IsDigit(Character);
    case POPUP_FIELD_LETTERS: return IsLetter(Character);
    case POPUP_FIELD_ALPHANUMERIC: return IsDigit(Character) || IsLetter(Character);
    case POPUP_FIELD_FILTERED:
      return !Run->Filter || Run->Filter(Field, Character, Run->Boxes[Field]->Text) != 0;
    default: return TRUE;
  }
}

EFI_STATUS CreateMenuFrame(MENU_RUN *Run, EFI_HII_HANDLE HiiHandle, UINT16 TitleId) {
  VOID *object = nullptr;
  EFI_STATUS status = gTextAreaClass.Create(&object);
  if (EFI_ERROR(status)) return status;
  if (!object) return EFI_OUT_OF_RESOURCES;
  Run->Frame = (TEXT_AREA_OBJECT *)object;
  Run->TitleOp[0] = EFI_IFR_SUBTITLE_OP;
  Run->TitleOp[1] = 7;
  memcpy(&Run->TitleOp[2], &TitleId, sizeof(TitleId));
  CONTROL_INFO info;
  memset(&info, 0, sizeof(info));
  info.HiiHandle = (UINT64)(UINTN)HiiHandle;
  info.Flags = CONTROL_FLAG_PARSED;
  info.QuestionOp = Run->TitleOp;
  info.PromptStringId = TitleId;
  status = gTextAreaClass.Initialise(Run->Frame, &info);
  if (EFI_ERROR(status)) return status;
  Run->Frame->Title = TitleId ? GetHiiStringWithFallback(HiiHandle, TitleId, nullptr) : nullptr;
  Run->Frame->Sectioned = 1;
  Run->Frame->Framed = 1;
  // The popup colours: outputs 14 (foreground) and 15 (background), as every popup has.
  UINT8 foreground = 0x0F, background = 0x10;
  GetControlColors(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, nullptr, nullptr, &foreground, &background);
  Run->Frame->Control.Foreground = foreground & 0x0F;
  Run->Frame->Control.Background = background & 0xF0;
  return EFI_SUCCESS;
}

// One input box per field, bound to a STRING op of the field's prompt and maximum length.
EFI_STATUS CreateMenuField(MENU_RUN *Run, EFI_HII_HANDLE HiiHandle, UINT16 Index) {
  POPUP_INPUT_FIELD *field = &Run->Fields[Index];
  UINT8 *op = &Run->Ops[(UINTN)Index * MENU_FIELD_OP_SIZE];
  op[0] = EFI_IFR_STRING_OP;
  op[1] = MENU_FIELD_OP_SIZE;
  memcpy(&op[MENU_FIELD_OP_PROMPT], &field->PromptStringId, sizeof(UINT16));
  op[MENU_FIELD_OP_MAX_SIZE] = field->MaxLength;
  VOID *object = nullptr;
  EFI_STATUS status = gInputBoxClass.Base.Create(&object);
  if (EFI_ERROR(status)) return status;
  if (!object) return EFI_OUT_OF_RESOURCES;
  INPUT_BOX_OBJECT *box = (INPUT_BOX_OBJECT *)object;
  Run->Boxes[Index] = box;
  CONTROL_INFO info;
  memset(&info, 0, sizeof(info));
  info.HiiHandle = (UINT64)(UINTN)HiiHandle;
  info.Kind = CONTROL_KIND_STRING;
  info.Flags = CONTROL_FLAG_PARSED;
  info.QuestionOp = op;
  info.PromptStringId = field->PromptStringId;
  status = gInputBoxClass.Base.Initialise(box, &info);
  if (EFI_ERROR(status)) return status;
  // The caller's text is read up to the field's maximum only.
  CHAR16 initial[256];
  UINTN length = WideStringLengthBounded(field->Text, field->MaxLength);
  memcpy(initial, field->Text, length * sizeof(CHAR16));
  initial[length] = 0;
  gInputBoxClass.SetText(box, initial);
  gInputBoxClass.SetMode(box, field->Masked ? INPUT_BOX_MODE_MASKED : INPUT_BOX_MODE_PLAIN);
  box->TextArea.Framed = 0;
  box->TextArea.Sectioned = 0;
  gInputBoxClass.Base.SetCallback(box, nullptr, IgnoreFieldCallback, nullptr);
  UINTN prompt = TextCells(box->TextArea.Title);
  if (prompt > Run->PromptWidth) Run->PromptWidth = prompt;
  if (field->MaxLength > Run->FieldWidth) Run->FieldWidth = field->MaxLength;
  return EFI_SUCCESS;
}

// Sizes the frame around the fields: prompts right-aligned before their fields, the block
// centred under a wider title. EFI_UNSUPPORTED when it does not fit the screen.
EFI_STATUS LayOutMenu(MENU_RUN *Run) {
  UINTN width = Run->PromptWidth + Run->FieldWidth + 12;
  Run->FieldOffset = Run->PromptWidth + 6;
  UINTN title = TextCells(Run->Frame->Title);
  if (title + 8 > width) {
    width = title + 8;
    Run->FieldOffset = Run->PromptWidth + (width - Run->FieldWidth - Run->PromptWidth - 2) / 2;
  }
  UINTN height = (UINTN)Run->Count + 2;
  UINTN titleRows = Run->Frame->Title ? 2 : 0;
  if (gScreenColumns < 2 || gScreenRows < 2 || width > gScreenColumns - 2u || height + titleRows > gScreenRows - 2u)
    return EFI_UNSUPPORTED;
  return gTextAreaClass.SetDimensions(Run->Frame, (UINT16)width, (UINT16)height);
}

VOID DrawMenuField(const MENU_RUN *Run, UINT16 Index) {
  const INPUT_BOX_OBJECT *box = Run->Boxes[Index];
  const CONTROL_OBJECT *frame = &Run->Frame->Control;
  UINT8 frameAttribute = (UINT8)(frame->Foreground | frame->Background);
  BOOLEAN current = Index == Run->Current;
  UINT8 labelAttribute = current ? kAttributeBrightWhiteOnBlack : frameAttribute;
  UINT8 inputAttribute = current ? (UINT8)(frame->Foreground & 0x0F) : frameAttribute;
  UINTN row = (UINTN)frame->Row + 1 + Index;
  UINTN column = (UINTN)frame->Column + Run->FieldOffset;
  UINTN maximum = Run->Fields[Index].MaxLength;
  UINTN prompt = TextCells(box->TextArea.Title);
  if (box->TextArea.Title && column >= prompt + 2) DrawStringAt(column - 2 - prompt, row, box->TextArea.Title, labelAttribute);
  DrawStringAt(column, row, u"[", labelAttribute);
  DrawStringAt(column + maximum + 1, row, u"]", labelAttribute);
  CHAR16 line[257];
  UINTN shown = box->Text ? CountCharsFittingCells(box->Text, maximum) : 0;
  for (UINTN i = 0; i < maximum; i++) {
    if (i < shown) line[i] = box->Mode == INPUT_BOX_MODE_MASKED ? u'*' : box->Text[i];
    else line[i] = u' ';
  }
  line[maximum] = 0;
  DrawStringAt(column + 1, row, line, inputAttribute);
}

// The cursor after the current field's text, shown while the field has room.
VOID PlaceMenuCursor(const MENU_RUN *Run) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST ? gST->ConOut : nullptr;
  if (!out) return;
  const INPUT_BOX_OBJECT *box = Run->Boxes[Run->Current];
  UINTN maximum = Run->Fields[Run->Current].MaxLength;
  UINTN length = box->Text ? WideStringLengthBounded(box->Text, maximum) : 0;
  UINTN cells = box->Text ? CountCharsFittingCells(box->Text, maximum) : 0;
  UINTN column = (UINTN)Run->Frame->Control.Column + Run->FieldOffset + 1 + (cells < length ? cells : length);
  out->SetCursorPosition(out, column, (UINTN)Run->Frame->Control.Row + 1 + Run->Current);
  out->EnableCursor(out, length < maximum);
}

VOID DrawMenu(MENU_RUN *Run) {
  // An input box redraws itself where it would stand alone; the screen under the menu
  // comes back first so nothing of that stays outside the frame.
  if (Run->Background && gScreenBuffer) {
    memcpy(gScreenBuffer->Attributes, Run->Background->Attributes, sizeof(gScreenBuffer->Attributes));
    memcpy(gScreenBuffer->Characters, Run->Background->Characters, sizeof(gScreenBuffer->Characters));
  }
  gTextAreaClass.Draw(Run->Frame);
  for (UINT16 i = 0; i < Run->Count; i++) DrawMenuField(Run, i);
  MarkAllScreenRowsDirty();
  FlushScreenBuffer();
  PlaceMenuCursor(Run);
}

// One key of the menu: moves between fields, ends it (Enter on the last field 0, Escape 1)
// or goes to the current field when its type lets the character in. Returns the result, or
// -1 while the menu stays open.
INTN HandleMenuKey(MENU_RUN *Run, ACTION_SOURCE *Source) {
  KEY_RECORD key = Source->Action.Data.Key;
  UINT32 code = MapKeyToAction(key);
  UINT16 last = (UINT16)(Run->Count - 1);
  switch (code) {
    case ACTION_UP:
    case ACTION_PREVIOUS_ITEM:  // Shift+Tab: back a field, never a tab character in the text
      if (Run->Current > 0) Run->Current--;
      return -1;
    case ACTION_DOWN:
    case ACTION_NEXT_ITEM:
      if (Run->Current < last) Run->Current++;
      return -1;
    case ACTION_HOME:
      Run->Current = 0;
      return -1;
    case ACTION_END:
      Run->Current = last;
      return -1;
    case ACTION_ABORT:
      return 1;
    case ACTION_SELECT:
      if (Run->Current == last) return 0;
      Run->Current++;
      return -1;
    case ACTION_BACKSPACE:
      break;
    default:
      // Every typed character passes the field's type, punctuation included.
      if (key.UnicodeChar != 0 && !FieldAccepts(Run, Run->Current, key.UnicodeChar)) return -1;
      break;
  }
  gInputBoxClass.Base.HandleAction(Run->Boxes[Run->Current], Source);
  return -1;
}

VOID DestroyMenu(MENU_RUN *Run) {
  // Last box first: each restores the screen it found, the first one the screen before
  // the menu.
  if (Run->Boxes) {
    for (UINT16 i = Run->Count; i > 0; i--) {
      if (Run->Boxes[i - 1]) gInputBoxClass.Base.Destroy(Run->Boxes[i - 1], 1);
    }
  }
  if (Run->Frame) gTextAreaClass.Destroy(Run->Frame, 1);
  FreeAndNullPointer(&Run->Boxes);
  FreeAndNullPointer(&Run->Ops);
  if (Run->Background) {
    RestoreScreen(Run->Background);
    Run->Background = nullptr;
  }
  MarkAllScreenRowsDirty();
  FlushScreenBuffer();
}

EFI_STATUS RunMenu(MENU_RUN *Run, ACTION_SOURCE *Source) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST ? gST->ConOut : nullptr;
  BOOLEAN cursorWasVisible = out && out->Mode ? out->Mode->CursorVisible : FALSE;
  if (out) {
    out->SetAttribute(out, (UINTN)(Run->Frame->Control.Foreground | Run->Frame->Control.Background));
    out->EnableCursor(out, TRUE);
  }
  INTN result = -1;
  while (result < 0) {
    ClearPendingAction(Source);
    DrawMenu(Run);
    if (EFI_ERROR(gActionSourceClass.GetAction(Source))) continue;
    if (Source->Action.Kind != ACTION_KIND_KEY) continue;
    result = HandleMenuKey(Run, Source);
    PlaceMenuCursor(Run);
  }
  if (out) out->EnableCursor(out, cursorWasVisible);
  if (result != 0) return EFI_ABORTED;
  for (UINT16 i = 0; i < Run->Count; i++) {
    const CHAR16 *text = Run->Boxes[i]->Text;
    CopyWideStringN(Run->Fields[i].Text, (UINTN)Run->Fields[i].MaxLength + 1, text ? text : u"");
  }
  return EFI_SUCCESS;
}

}  // namespace

// --- Message boxes ---------------------------------------------------------------------------

UINT8 ShowMessageBoxString(POPUP_TEXT_RECORD *Text, UINT8 Type) {
  if (!Text) return kModalResultNone;
  ACTION_SOURCE *source = nullptr;
  BOOLEAN created = FALSE;
  if (EFI_ERROR(AcquireActionSource(&source, &created))) return kModalResultNone;
  UINT8 result = kModalResultNone;
  POPUP_WINDOW_OBJECT *window = nullptr;
  if (!EFI_ERROR(CreatePopupWindow(&window))) {
    if (!EFI_ERROR(InitialisePopupWindow(window, Text))) {
      gPopupWindowClass.SetType(window, Type);
      result = RunMessageBoxLoop(window, source);
    }
    DestroyPopupWindow(&window);
  }
  ReleaseActionSource(source, created);
  return result;
}

EFI_STATUS ShowMessageBox(CHAR16 *Title, CHAR16 *Message, UINT8 Type, UINT8 *Result) {
  PreparePopupText(&mMessageBoxStrings, &mMessageBoxText, Title, Message);
  ACTION_SOURCE *source = nullptr;
  BOOLEAN created = FALSE;
  EFI_STATUS status = AcquireActionSource(&source, &created);
  if (EFI_ERROR(status)) {
    if (Result) *Result = kModalResultNone;
    return status;
  }
  UINT8 choice = ShowMessageBoxString(&mMessageBoxText, Type);
  if (Result) *Result = choice;
  ReleaseActionSource(source, created);
  return EFI_SUCCESS;
}

EFI_STATUS ShowMessageBoxEx(CHAR16 *Title, CHAR16 *Message, CHAR16 *Legend, UINT8 Style, UINT8 Type,
                            UINT16 *ButtonIds, UINT16 ButtonCount, POPUP_HOT_KEY *HotKeys, UINT16 HotKeyCount,
                            UINT8 *Result, POPUP_HOT_KEY *Key) {
  if (!gST || !gST->ConOut) return EFI_NOT_READY;
  UINT8 kind = Type & POPUP_TYPE_BUTTON_MASK;
  if (!Title || !Message) return EFI_INVALID_PARAMETER;
  if ((kind == POPUP_BUTTONS_NAMED || ButtonCount != 0) && !ButtonIds) return EFI_INVALID_PARAMETER;
  if (HotKeyCount != 0 && !HotKeys) return EFI_INVALID_PARAMETER;
  if (kind == POPUP_BUTTONS_NAMED && ButtonCount > POPUP_WINDOW_MAX_BUTTONS) return EFI_UNSUPPORTED;
  // The row of named buttons is shared out among them: it needs at least one.
  if (kind == POPUP_BUTTONS_NAMED && ButtonCount == 0) return EFI_INVALID_PARAMETER;

  PreparePopupText(&mMessageBoxExStrings, &mMessageBoxExText, Title, Message);
  ACTION_SOURCE *source = nullptr;
  BOOLEAN created = FALSE;
  EFI_STATUS status = AcquireActionSource(&source, &created);
  if (EFI_ERROR(status)) return status;
  POPUP_WINDOW_OBJECT *window = nullptr;
  status = CreatePopupWindow(&window);
  if (EFI_ERROR(status)) {
    ReleaseActionSource(source, created);
    return status;
  }
  UINT32 style = Style;
  window->Style = style & ~(UINT32)POPUP_STYLE_CLEAR_SCREEN;
  if (Legend) {
    window->Legend = DuplicateWideString(Legend);
    if (!window->Legend) status = EFI_OUT_OF_RESOURCES;
  }
  if (!EFI_ERROR(status) && ButtonCount != 0) {
    UINT16 count = ButtonCount < POPUP_WINDOW_MAX_BUTTONS ? ButtonCount : (UINT16)POPUP_WINDOW_MAX_BUTTONS;
    window->ButtonIds = (UINT16 *)AllocateCopyPool(count * sizeof(UINT16), ButtonIds);
    window->ButtonCount = window->ButtonIds ? count : 0;
    if (!window->ButtonIds) status = EFI_OUT_OF_RESOURCES;
  }
  if (!EFI_ERROR(status)) status = InitialisePopupWindow(window, &mMessageBoxExText);
  if (!EFI_ERROR(status)) {
    gPopupWindowClass.SetType(window, Type);
    if (style & POPUP_STYLE_CLEAR_SCREEN) ClearScreen();
    RunMessageBoxExLoop(window, source, Type, HotKeys, HotKeyCount, Result, Key);
  }
  DestroyPopupWindow(&window);
  ReleaseActionSource(source, created);
  return status;
}

// --- Information box -----------------------------------------------------------------------

VOID CloseInfoBox(VOID) {
  if (gInfoBoxTimer && gBS) {
    gBS->SetTimer(gInfoBoxTimer, TimerCancel, 0);
    CloseEventAndClear(&gInfoBoxTimer);
  }
  gInfoBoxTimer = nullptr;
  TakeDownInfoBox();
}

EFI_STATUS ShowInfoBox(CHAR16 *Title, CHAR16 *Message, UINTN Seconds, EFI_EVENT *Event) {
  if (!gBS) return EFI_NOT_READY;
  PreparePopupText(&mInfoBoxStrings, &mInfoBoxText, Title, Message);
  // A box still shown is replaced. Its timer is cancelled first (at the timer's own level,
  // so it cannot fire half-way): it must not destroy the new box, nor the old one twice.
  EFI_TPL tpl = RaiseToCallback();
  CloseInfoBox();
  gBS->RestoreTPL(tpl);

  EFI_STATUS status = OpenMessageWindow(&mInfoBoxText, &gInfoBoxWindow, &mInfoBoxBackground);
  if (EFI_ERROR(status)) return status;
  if (Event) *Event = nullptr;
  if (Seconds == 0) return EFI_SUCCESS;
  status = CreateTimerEvent(&gInfoBoxTimer, InfoBoxTimerNotify, nullptr, TimerRelative, SecondsToTimerUnits(Seconds),
                            TPL_CALLBACK);
  if (Event) *Event = gInfoBoxTimer;
  return status;
}

// --- Progress box --------------------------------------------------------------------------

EFI_STATUS ShowProgressBox(UINT8 Action, CHAR16 *Title, CHAR16 *Message, CHAR16 *Legend, UINTN Percentage,
                           VOID **Handle, POPUP_HOT_KEY *Key) {
  switch (Action) {
    case PROGRESS_BOX_CREATE: return CreateProgressBox(Title, Message, Legend, Handle);
    case PROGRESS_BOX_UPDATE: return UpdateProgressBox(Message, Percentage, Handle, Key);
    case PROGRESS_BOX_CLOSE: return CloseProgressBox(Handle);
    default: return EFI_SUCCESS;
  }
}

// --- Selection list ------------------------------------------------------------------------

EFI_STATUS ShowSelectionPopup(EFI_HII_HANDLE HiiHandle, UINT16 TitleId, UINT16 HelpId, SELECTION_POPUP_ITEM *Items,
                              UINT16 Count, UINT16 *Selected) {
  if (!Items || !Selected) return EFI_INVALID_PARAMETER;
  if (*Selected >= Count) return EFI_INVALID_PARAMETER;
  SELECTION_RUN run;
  memset(&run, 0, sizeof(run));
  run.CallerItems = Items;
  run.Count = Count;
  run.TitleId = TitleId;
  run.HiiHandle = HiiHandle ? HiiHandle : DRIVER_OWN_PACKAGE;
  EFI_STATUS status = AllocateSelectionRun(&run);
  if (EFI_ERROR(status)) {
    FreeSelectionRun(&run);
    return status;
  }
  run.Hidden = OrderSelectionItems(Items, Count, run.Ordered, run.CallerIndex);
  // Nothing listed, or nothing the selection could rest on: the list could never end.
  if (NextSelectableItem(&run, 0) == Count) {
    FreeSelectionRun(&run);
    return EFI_UNSUPPORTED;
  }
  ACTION_SOURCE *source = nullptr;
  BOOLEAN created = FALSE;
  status = AcquireActionSource(&source, &created);
  if (EFI_ERROR(status)) {
    FreeSelectionRun(&run);
    return status;
  }
  status = OpenSelection(&run, HelpId, *Selected);
  if (!EFI_ERROR(status)) {
    run.Status = EFI_SUCCESS;
    gOptionListPopupClass.Base.SetCallback(run.Popup, &run, SelectionCallback, nullptr);
    gOptionListPopupClass.Base.Draw(run.Popup);
    FlushScreenBuffer();
    RunSelectionLoop(&run, source, Selected);
    status = run.Status;
  }
  if (run.Popup) gOptionListPopupClass.Base.Destroy(run.Popup, 1);
  ReleaseActionSource(source, created);
  FreeSelectionRun(&run);
  MarkAllScreenRowsDirty();
  FlushScreenBuffer();
  return status;
}

// --- Popup menu ----------------------------------------------------------------------------

EFI_STATUS ShowPopupMenu(EFI_HII_HANDLE HiiHandle, UINT16 TitleId, POPUP_INPUT_FIELD *Fields, UINT16 FieldCount,
                         POPUP_FIELD_FILTER Filter) {
  if (!HiiHandle) return EFI_UNSUPPORTED;
  if (!Fields || FieldCount == 0) return EFI_INVALID_PARAMETER;
  for (UINT16 i = 0; i < FieldCount; i++) {
    if (!Fields[i].Text || Fields[i].MaxLength < 1) return EFI_INVALID_PARAMETER;
  }
  if (!gBS) return EFI_NOT_READY;
  // More fields than rows can never fit: refused before a box is made for each.
  if (gScreenRows < 4 || (UINTN)FieldCount + 2 > gScreenRows - 2u) return EFI_UNSUPPORTED;
  // The dialog runs at TPL_APPLICATION whatever the caller's level.
  EFI_TPL callerTpl = gBS->RaiseTPL(TPL_HIGH_LEVEL);
  gBS->RestoreTPL(TPL_APPLICATION);
  ACTION_SOURCE *source = nullptr;
  BOOLEAN created = FALSE;
  EFI_STATUS status = AcquireActionSource(&source, &created);
  if (EFI_ERROR(status)) {
    if (callerTpl > TPL_APPLICATION) gBS->RaiseTPL(callerTpl);
    return status;
  }

  MENU_RUN run;
  memset(&run, 0, sizeof(run));
  run.Fields = Fields;
  run.Count = FieldCount;
  run.Filter = Filter;
  run.Background = SaveScreen();
  run.Boxes = (INPUT_BOX_OBJECT **)AllocateZeroedPoolBuffer((UINTN)FieldCount * sizeof(INPUT_BOX_OBJECT *));
  run.Ops = (UINT8 *)AllocateZeroedPoolBuffer((UINTN)FieldCount * MENU_FIELD_OP_SIZE);
  status = (run.Boxes && run.Ops) ? CreateMenuFrame(&run, HiiHandle, TitleId) : EFI_OUT_OF_RESOURCES;
  for (UINT16 i = 0; !EFI_ERROR(status) && i < FieldCount; i++) status = CreateMenuField(&run, HiiHandle, i);
  if (!EFI_ERROR(status)) status = LayOutMenu(&run);
  if (!EFI_ERROR(status)) status = RunMenu(&run, source);
  DestroyMenu(&run);
  ReleaseActionSource(source, created);
  if (callerTpl > TPL_APPLICATION) gBS->RaiseTPL(callerTpl);
  return status;
}

BOOLEAN PopupIsRunning(VOID) { return mCurrentActionSource != nullptr; }

VOID ForgetPopupState(VOID) {
  gInfoBoxWindow = nullptr;
  mInfoBoxBackground = nullptr;
  gInfoBoxTimer = nullptr;
  mMessageBoxStrings = POPUP_STRINGS{};
  mMessageBoxExStrings = POPUP_STRINGS{};
  mInfoBoxStrings = POPUP_STRINGS{};
  for (UINTN i = 0; i < kProgressBoxSlots; i++) mProgressWindows[i] = nullptr;
  mCurrentActionSource = nullptr;
}
