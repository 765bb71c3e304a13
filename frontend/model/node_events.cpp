// The node events: what the front end does when a widget reports something it did not
// handle itself, the function-key table, the answers to a driver's action request, the
// front end's save and the actions behind special items.
#include "frontend/model/node_events.h"

#include "engine/hii_strings.h"

#include <string.h>

#include "common/debug.h"
#include "common/format.h"
#include "common/globals.h"
#include "common/pool.h"
#include "engine/boot_launch.h"
#include "engine/boot_options.h"
#include "engine/engine_globals.h"
#include "engine/hooks.h"
#include "engine/legacy_order.h"
#include "engine/logo_display.h"
#include "engine/setup_values.h"
#include "engine/utilities.h"
#include "engine/variable_cache.h"
#include "forms/control_conditions.h"
#include "forms/driver_calls.h"
#include "forms/ifr_walk.h"
#include "forms/page_values.h"
#include "forms/question_conditions.h"
#include "forms/question_values.h"
#include "forms/condition_records.h"
#include "frontend/model/frontend_state.h"
#include "frontend/model/node_binding.h"
#include "frontend/page_navigation.h"
#include "frontend/pages/advanced_navigation.h"
#include "frontend/pages/advanced_page.h"
#include "frontend/pages/confirm_dialog.h"
#include "frontend/pages/edit_box.h"
#include "frontend/pages/message_box.h"
#include "toolkit/event_loop.h"
#include "toolkit/widgets/option_list.h"
#include "toolkit/screen_surface.h"
#include "toolkit/widgets/widget_base.h"
#include "uefi/ifr.h"

EFI_TIME gEditedDateTime;
UINT8 *gPendingBootOrderCopy = nullptr;
UINT32 gPendingBootOrderBytes = 0;
UINT16 *gFrontPageBootList = nullptr;
UINT32 gFrontPageBootListCount = 0;

// --- The function-key table ------------------------------------------------------------------

VOID IgnoreHotkey(UINTN First, UINTN Second, UINTN Third) {
  (VOID) First;
  (VOID) Second;
  (VOID) Third;
}

// The handlers belong to the pages they open; an entry stays null while its page is not
// part of the build (favourites, lighting, boot menu, search, screen capture, fan tuning).
HOTKEY_ENTRY gHotkeyTable[HOTKEY_TABLE_ENTRIES] = {
    {0x0D, 0, 0, nullptr, 0},                    // F3: favourites
    {0x0E, 0, 0, nullptr, 0},                    // F4: lighting on/off
    {0x11, 0, 0, OnModeSwitchHotkey, 0},         // F7: simple / advanced mode
    {0x12, 0, 0, nullptr, 0},                    // F8: boot menu
    {0x13, 0, 0, nullptr, 0},                    // F9: search
    {0x16, 0, 0, nullptr, 0},                    // F12: screen capture
    {0x10, 0, 0, nullptr, 0},                    // F6: fan tuning
    {0x14, 0, 0, OnSaveHotkey, 0},               // F10: save
    {0x0C, 0, 0, OnPreviousValuesHotkey, 1},     // F2: previous values
    {0x0F, 0, 0, OnOptimizedDefaultsHotkey, 1},  // F5: optimized defaults
    {0x0B, 0, 0, ShowGeneralHelp, 1},            // F1: general help
    {0x17, 0, 0, OnEscapeHotkey, 0},             // ESC
    {0x15, 0, 0, IgnoreHotkey, 0},               // F11: nothing
};

BOOLEAN HotKeyDispatch(KEY_RECORD *Key) {
  if (Key == nullptr) return FALSE;
  // Scan code and character are one 32-bit value, compared at once.
  UINT32 pressed = (UINT32)Key->ScanCode | ((UINT32)Key->UnicodeChar << 16);
  for (UINT32 i = 0; i < HOTKEY_TABLE_ENTRIES; i++) {
    const HOTKEY_ENTRY *entry = &gHotkeyTable[i];
    UINT32 wanted = (UINT32)entry->ScanCode | ((UINT32)entry->Character << 16);
    if (wanted != pressed || !MatchKeyShiftState(Key->ShiftState, entry->ShiftState)) continue;
    if (entry->Handler != nullptr) entry->Handler(0, 0, 0);
  }
  return FALSE;
}

namespace {

// Item kinds of the front end's own items that the events treat specially.
enum : UINT32 {
  kItemMainExit = 0x10003,
  kItemMainExit2 = 0x10004,
  kItemButtonsFirst = 0x1000A,
  kItemButtonsLast = 0x1000D,
  kItemButton15 = 0x10015,
  kItemButton18 = 0x10018,
  kItemBoxButtons = 0x1001B,
  kItemBoxKeys = 0x1001C,
  kItemListA = 0x1001E,
  kItemTextA = 0x1001F,
  kItemDateTimeFirst = 0x10020,
  kItemDateTimeLast = 0x10025,
  kItemButton26 = 0x10026,
  kItemFocusReport = 0x10027,
  kItemPointerReport = 0x10028,
  kItemListB = 0x10029,
  kItemListC = 0x1002A,
  kItemFrontBootList = 0x10031,
  kItemButton38 = 0x10038,
  kItemTextB = 0x10039,
  kItemTextC = 0x1003A,
  kItemOctetFirstB = 0x1003B,
  kItemOctetFirst = 0x1003C,
  kItemOctetLast1 = 0x10042,
  kItemOctetFirstC = 0x10043,
  kItemOctetFirst2 = 0x10044,
  kItemOctetLast2 = 0x10046,
  kItemOctetFirstD = 0x10047,
  kItemOctetFirst3 = 0x10048,
  kItemOctetLast3 = 0x1004A,
  kItemTextD = 0x1004B,
  kItemEscapeA = 0x1004C,
  kItemEscapeB = 0x1004D,
  kItemBootPriorityPanel = 0x10050,
  kItemPendingBootOrder = 0x10053,
  kItemButton54 = 0x10054,
  kItemBootMenuPopup = 0x10071,
  kItemBootMenuEntry = 0x10073,
  kItemFrame140 = 0x10140,
  kItemChoice = 0x41002,
  kItemSwitch = 0x41003,
  kItemSwitchWithArgument = 0x41004,
  kItemFeature6 = 0x41006,
  kItemFeature7 = 0x41007,
  kItemFeature8 = 0x41008,
};


BOOLEAN IsDescriptor(const VOID *Descriptor) { return IsValidBinding(Descriptor); }

// The node of a descriptor on the pages an event can come from: the current form row, the
// base page, the page shown last.
LAYOUT_NODE *NodeOfDescriptor(const NODE_DESCRIPTOR *Descriptor) {
  LAYOUT_NODE *pages[] = {gCurrentFormRow, gBasePageNode, gShownPageNode};
  for (LAYOUT_NODE *page : pages) {
    if (page == nullptr) continue;
    LAYOUT_NODE *node = FindNodeByBinding(Descriptor, page);
    if (node != nullptr) return node;
  }
  return nullptr;
}

// A failed driver callback: the node shows again what the driver left.
VOID RaiseDescriptorNode(const NODE_DESCRIPTOR *Descriptor, UINT8 Level) {
  RaiseNodeLevel(NodeOfDescriptor(Descriptor), Level);
}

BOOLEAN IsInteractive(const CONTROL_INFO *Control) { return (Control->Flags & CONTROL_FLAG_INTERACTIVE) != 0; }

// The driver callback of an interactive control: CHANGING, then CHANGED. A failure raises
// the node to level 2.
VOID CallDriverOnChange(NODE_DESCRIPTOR *Descriptor, CONTROL_INFO *Control, UINT16 QuestionId) {
  EFI_STATUS status = InvokeQuestionCallback(Control, QuestionId, QUESTION_REQUEST_CHANGING);
  if (EFI_ERROR(status)) RaiseDescriptorNode(Descriptor, NODE_UPDATE_TEXT);
}

// The question id in the control's question header (the control's own when the op is too
// short to hold one).
UINT16 QuestionIdOfOp(const CONTROL_INFO *Control) {
  const UINT32 offset = sizeof(EFI_IFR_OP_HEADER) + offsetof(EFI_IFR_QUESTION_HEADER, QuestionId);
  if (Control->QuestionOp == nullptr || !IfrHasField(Control->QuestionOp, offset, 2)) return Control->QuestionId;
  return IfrU16(Control->QuestionOp, offset);
}

UINT16 StorageWidth(const CONTROL_INFO *Control) {
  return Control->QuestionOp != nullptr ? GetQuestionWidth(Control->QuestionOp) : 0;
}

// Refresh of the current form row after a change (or of every page when a refresh of all
// pages was requested).
VOID RefreshAfterChange() {
  if (gRefreshAllRequested) {
    gRefreshAllRequested = 0;
    RefreshAllPageNodes();
    if (gBasePageNode != nullptr) ProcessNodeUpdates(gBasePageNode);
    return;
  }
  if (gCurrentFormRow == nullptr) return;
  MarkNodesForRefresh(gCurrentFormRow);
  ProcessNodeUpdates(gCurrentFormRow);
}

VOID RefreshShownPage() {
  if (gShownPageNode == nullptr) return;
  MarkNodesForRefresh(gShownPageNode);
  ProcessNodeUpdates(gShownPageNode);
}

VOID ShowBasePage() {
  if (gBasePageNode != nullptr) ShowPageNode(gBasePageNode, gBaseFocus);
}

VOID EndModalLoop() {
  CEventLoop *loop = PeekEventLoop();
  if (loop != nullptr) loop->ModalExit = 1;
}

// --- The engine path (code 9 on a control) ---------------------------------------------------

VOID ChangeDateOrTime(NODE_DESCRIPTOR *Descriptor, CONTROL_INFO *Control, const UINT8 *Data) {
  // The value lives where the op's storage bits say: the varstore, the clock or the
  // wake-up timer. Only the edited fields change.
  EFI_TIME time;
  if (EFI_ERROR(ReadDateTimeQuestionValue(Control, &time))) memset(&time, 0, sizeof(time));
  if (Control->Kind == CONTROL_KIND_DATE) {
    memcpy(&time.Year, Data, 2);
    time.Month = Data[2];
    time.Day = Data[3];
  } else {
    time.Hour = Data[4];
    time.Minute = Data[5];
    time.Second = Data[6];
  }
  SaveQuestionOldValue(Control);
  EFI_STATUS status = WriteDateTimeQuestionValue(Control, &time);
  if (EFI_ERROR(status)) DEBUG_PRINT(1, "HandleNodeEvent: date/time write %r\n", status);
  UINT8 storage = (UINT8)(IfrU8(Control->QuestionOp, offsetof(EFI_IFR_DATE, Flags)) & EFI_QF_DATE_STORAGE);
  if (IsInteractive(Control) && storage == QF_DATE_STORAGE_NORMAL) CallDriverOnChange(Descriptor, Control, Control->QuestionId);
  RefreshBasePageValues(nullptr);
}

// The base page opened again for the page it is bound to (the current form row's page on
// the advanced page).
VOID ReopenBasePage() {
  if (gBasePageNode == nullptr) return;
  PAGE_INFO *page = nullptr;
  const NODE_DESCRIPTOR *base = NodeHasDescriptor(gBasePageNode) ? gBasePageNode->Descriptor : nullptr;
  if (base != nullptr && base->Kind == NODE_KIND_CONTROL && base->ItemKind == ITEM_KIND_FORM_ROW)
    page = (PAGE_INFO *)base->Data;
  else if (NodeHasDescriptor(gCurrentFormRow))
    page = GetPageInfo(gCurrentFormRow->Descriptor->PageIndex);
  OpenPageNode(gBasePageNode, page);
}

VOID ChooseOneOfOption(NODE_DESCRIPTOR *Descriptor, CONTROL_INFO *Control, const UINT8 *Data) {
  UINT32 index;
  memcpy(&index, Data, sizeof(index));
  const ONE_OF_OPTION_LIST *list = Descriptor->OptionList;
  // The widget and the list come from the same option list; an index past it is refused
  // rather than read past the options.
  if (list == nullptr || list->Options == nullptr || index >= list->Count) return;
  UINT64 value = list->Options[index].Value;
  UINT16 width = StorageWidth(Control);
  if (width > sizeof(value)) width = sizeof(value);
  if (width == 0) return;
  SaveQuestionOldValue(Control);
  SetQuestionValue(Control->VariableIndex, GetControlVarOffset(Control), width, &value);
  if (IsInteractive(Control)) CallDriverOnChange(Descriptor, Control, Control->QuestionId);
  if (Control->VariableIndex == VARIABLE_INDEX_LANGUAGE) {
    UINT16 position = (UINT16)index;
    SetQuestionValueQuiet(VARIABLE_INDEX_LANGUAGE, 0, sizeof(position), &position);
    if (gVariableCache != nullptr && GetVariableCount() > VARIABLE_INDEX_LANGUAGE) {
      const VALUE_BUFFER *entry = &gVariableCache[VARIABLE_INDEX_LANGUAGE];
      UINT16 first = 0;
      if (entry->Buffer != nullptr) memcpy(&first, entry->Buffer, entry->Size < 2 ? entry->Size : 2);
      if (first != gLanguageSelectionCopy) {
        gLanguageSelectionCopy = first;
        // Texts are read in the language just stored from now on.
        ForgetCurrentLanguage();
        gRefreshAllRequested = 1;
      }
    }
  }
  // The delete-option lists: option 0 is "none"; any other deletes the option whose number
  // is the option's value, and the page opens again without it.
  if ((Control->VariableIndex == VARIABLE_INDEX_DELETE_BOOT ||
       Control->VariableIndex == VARIABLE_INDEX_DELETE_DRIVER) &&
      index != 0) {
    if (Control->VariableIndex == VARIABLE_INDEX_DELETE_BOOT) DeleteBootOption((UINT16)value);
    else DeleteDriverOption((UINT16)value);
    ReopenBasePage();
  }
  RefreshAfterChange();
}

VOID ChangeCheckbox(NODE_DESCRIPTOR *Descriptor, CONTROL_INFO *Control, const UINT8 *Data) {
  UINT16 width = StorageWidth(Control);
  if (width == 0 || width > sizeof(UINT32)) width = 1;
  SaveQuestionOldValue(Control);
  SetQuestionValue(Control->VariableIndex, GetControlVarOffset(Control), width, Data);
  if (IsInteractive(Control)) CallDriverOnChange(Descriptor, Control, QuestionIdOfOp(Control));
  if (gCurrentFormRow != nullptr) {
    MarkNodesForRefresh(gCurrentFormRow);
    ProcessNodeUpdates(gCurrentFormRow);
  }
}

// A question keeps a value when its op names a varstore: the variable index alone cannot
// tell, since index 0 is both "none" and the board's platform settings.
BOOLEAN QuestionHasStorage(const CONTROL_INFO *Control) {
  const UINT8 *op = Control->QuestionOp;
  if (op == nullptr || !IfrHasField(op, IFR_QUESTION_VARSTORE_ID_OFFSET, sizeof(UINT16))) return FALSE;
  return IfrU16(op, IFR_QUESTION_VARSTORE_ID_OFFSET) != 0 && GetVariableInfo(Control->VariableIndex) != nullptr;
}

// Numeric, string, ordered list and the rest: the event data holds the value as wide as
// the question. A string comes as a UCS-2 text that may be shorter than the question's
// room: only the text and its terminator are taken, the rest is zero.
VOID ChangeOtherValue(NODE_DESCRIPTOR *Descriptor, CONTROL_INFO *Control, const UINT8 *Data) {
  UINT16 width = StorageWidth(Control);
  if (width == 0 || !QuestionHasStorage(Control)) return;
  UINT8 *value = (UINT8 *)AllocateZeroedPoolBuffer(width);
  if (value == nullptr) return;
  if (Control->Kind == CONTROL_KIND_STRING) {
    const CHAR16 *text = (const CHAR16 *)Data;
    UINTN room = width / sizeof(CHAR16);
    for (UINTN i = 0; i < room && text[i] != 0; i++) memcpy(value + i * sizeof(CHAR16), &text[i], sizeof(CHAR16));
  } else {
    memcpy(value, Data, width);
  }
  SaveQuestionOldValue(Control);
  SetQuestionValue(Control->VariableIndex, GetControlVarOffset(Control), width, value);
  FreePoolBuffer(value);
  if (IsInteractive(Control)) {
    CallDriverOnChange(Descriptor, Control, Control->QuestionId);
    MarkNumericRowsForRebuild(NodeOfDescriptor(Descriptor));
  }
  gEditInProgress = 1;
  RefreshBasePageValues(nullptr);
  gEditInProgress = 0;
}

BOOLEAN KindCanRequireReset(UINT16 Kind) {
  return Kind == CONTROL_KIND_STRING || Kind == CONTROL_KIND_ONE_OF || Kind == CONTROL_KIND_CHECKBOX ||
         Kind == CONTROL_KIND_NUMERIC || Kind == CONTROL_KIND_ORDERED_LIST;
}

// A password is set in the value edit popup: built afresh, bound to this control and
// shown with its own root as the focus target.
VOID OpenValueEditPopup(NODE_DESCRIPTOR *Descriptor) {
  LAYOUT_NODE *popup = BuildValueEditPopup();
  if (popup == nullptr) return;
  CreateNodeWidgets(popup);
  ApplyNodeWidgetStep(popup, NODE_STEP_INIT);
  BindControlToNodes(popup, Descriptor);
  ShowPageNode(popup, NodeHasDescriptor(popup) ? popup->Descriptor : nullptr);
}

VOID RunEnginePath(NODE_DESCRIPTOR *Descriptor, VOID *EventData) {
  CONTROL_INFO *control = (CONTROL_INFO *)Descriptor->Data;
  if (control == nullptr) return;
  const UINT8 *data = (const UINT8 *)EventData;
  switch (control->Kind) {
    case CONTROL_KIND_SUBMENU: {
      BOOLEAN handled = HandleSpecialItemFromFrontEnd(control, Descriptor);
      if (control->TargetPageIndex == CONTROL_TARGET_NONE) return;
      if (IsInteractive(control)) {
        // The driver's callback may ask questions: the message box page is made ready for
        // this control first.
        SaveQuestionOldValue(nullptr);
        LAYOUT_NODE *box = BuildMessageBoxPage();
        if (box != nullptr) BindControlToBoxNodes(box, Descriptor);
        EFI_STATUS status = InvokeQuestionCallback(control, control->QuestionId, QUESTION_REQUEST_CHANGING);
        if (status == EFI_SUCCESS || status == EFI_UNSUPPORTED) EnterAdvancedForm(control->TargetPageIndex);
        else EnterAdvancedForm(control->PageIndex);
      } else if (!handled) {
        EnterAdvancedForm(control->TargetPageIndex);
      }
      return;
    }
    case CONTROL_KIND_DATE:
    case CONTROL_KIND_TIME:
      if (data != nullptr) ChangeDateOrTime(Descriptor, control, data);
      return;
    case CONTROL_KIND_ONE_OF:
      if (data != nullptr) ChooseOneOfOption(Descriptor, control, data);
      break;
    case CONTROL_KIND_CHECKBOX:
      if (data != nullptr) ChangeCheckbox(Descriptor, control, data);
      break;
    case CONTROL_KIND_PASSWORD:
      OpenValueEditPopup(Descriptor);
      return;
    case CONTROL_KIND_ACTION:
      RouteActionConfigString(control);
      if (IsInteractive(control)) {
        SaveQuestionOldValue(nullptr);
        InvokeQuestionCallback(control, control->QuestionId, QUESTION_REQUEST_CHANGING);
      }
      return;
    default:
      if (data != nullptr) ChangeOtherValue(Descriptor, control, data);
      break;
  }
  // The reset-required flag follows the control, whatever the driver answered.
  if (KindCanRequireReset(control->Kind) && (control->Flags & CONTROL_FLAG_RESET_REQUIRED)) ResetRequiredFlag = 1;
}

// --- The item path (code 9 on an owned item) ----------------------------------------------

VOID CallRecordCallback(NODE_DESCRIPTOR *Descriptor, VOID *Argument) {
  OWNED_ITEM_RECORD *record = (OWNED_ITEM_RECORD *)Descriptor->Data;
  if (record != nullptr && record->Callback != nullptr) record->Callback(Descriptor, Argument);
}

VOID CallRowCallback(NODE_DESCRIPTOR *Descriptor) {
  NODE_TEXT_DATA *text = (NODE_TEXT_DATA *)Descriptor->Data;
  if (text == nullptr || text->Value == 0) return;
  ((NODE_ROW_ACTION)(UINTN)text->Value)(Descriptor);
}

VOID CallListCallback(NODE_DESCRIPTOR *Descriptor, INT32 Word, INT32 *EventRecord) {
  LIST_ITEM_RECORD *record = (LIST_ITEM_RECORD *)Descriptor->Data;
  if (record == nullptr || record->Callback == nullptr) return;
  INT32 word = Word;
  record->Callback(Descriptor, &word, Descriptor->ItemKind, EventRecord);
}

BOOLEAN InRange(UINT32 Kind, UINT32 First, UINT32 Last) { return Kind >= First && Kind <= Last; }

// Copies the event's text into the item's text buffer, cut to the buffer with its
// terminator.
VOID CopyTextIntoItem(NODE_DESCRIPTOR *Descriptor, const CHAR16 *Text) {
  OWNED_ITEM_RECORD *record = (OWNED_ITEM_RECORD *)Descriptor->Data;
  if (record == nullptr || Text == nullptr || record->Value == 0) return;
  CHAR16 *buffer = (CHAR16 *)(UINTN)record->Value;
  UINTN room = (UINTN)(record->ValueSize / sizeof(CHAR16));
  if (room == 0) return;
  UINTN i = 0;
  for (; i + 1 < room && Text[i] != 0; i++) buffer[i] = Text[i];
  buffer[i] = 0;
}

VOID KeepOctet(NODE_DESCRIPTOR *Descriptor, const VOID *Data, UINT16 Limit) {
  OWNED_ITEM_RECORD *record = (OWNED_ITEM_RECORD *)Descriptor->Data;
  if (record == nullptr || Data == nullptr) return;
  UINT16 value;
  memcpy(&value, Data, sizeof(value));
  record->Value = value > Limit ? Limit : value;
}

// Copies Bytes of the event into *Buffer, allocated on first use.
VOID CopyIntoKeptBuffer(VOID **Buffer, UINT32 Bytes, const VOID *Data) {
  if (Data == nullptr || Bytes == 0) return;
  if (*Buffer == nullptr) *Buffer = AllocateZeroedPoolBuffer(Bytes);
  if (*Buffer == nullptr) return;
  memcpy(*Buffer, Data, Bytes);
}

VOID RunItemPath(NODE_DESCRIPTOR *Descriptor, INT32 *EventRecord, VOID *EventData) {
  UINT32 kind = Descriptor->ItemKind;
  if (Descriptor->Data == nullptr) return;
  switch (kind) {
    case kItemMainExit:
    case kItemMainExit2:
    case kItemButton15:
    case kItemButton18:
    case kItemButton26:
    case kItemButton38:
    case kItemButton54:
      CallRecordCallback(Descriptor, nullptr);
      return;
    case ITEM_KIND_FAVORITE: {
      FAVORITE_ITEM_FIELDS *record = (FAVORITE_ITEM_FIELDS *)Descriptor->Data;
      if (record->Callback != nullptr) record->Callback(Descriptor, EventData);
      return;
    }
    case kItemChoice: {
      CHOICE_ITEM_RECORD *record = (CHOICE_ITEM_RECORD *)Descriptor->Data;
      if (EventData != nullptr) {
        UINT32 index;
        memcpy(&index, EventData, sizeof(index));
        record->Selected = (UINT16)index;
      }
      RefreshShownPage();
      if (record->Callback != nullptr) record->Callback(Descriptor, EventData);
      return;
    }
    case kItemSwitch:
    case kItemSwitchWithArgument: {
      SWITCH_ITEM_RECORD *record = (SWITCH_ITEM_RECORD *)Descriptor->Data;
      if (EventData != nullptr) record->Value = *(const UINT8 *)EventData;
      RefreshShownPage();
      if (record->Callback != nullptr) record->Callback(Descriptor, nullptr);
      return;
    }
    case kItemListA:
    case kItemListB:
    case kItemListC: {
      INT32 index = 0;
      if (EventData != nullptr) memcpy(&index, EventData, sizeof(index));
      CallListCallback(Descriptor, index, EventRecord);
      return;
    }
    case kItemTextA:
    case kItemTextB:
    case kItemTextC:
    case kItemTextD:
      CopyTextIntoItem(Descriptor, (const CHAR16 *)EventData);
      CallRecordCallback(Descriptor, nullptr);
      return;
    case kItemOctetFirstB:
    case kItemOctetFirstC:
    case kItemOctetFirstD:
      KeepOctet(Descriptor, EventData, 223);
      return;
    case kItemFocusReport:
    case kItemPointerReport:
      CallRecordCallback(Descriptor, EventData);
      return;
    case kItemPendingBootOrder:
      CopyIntoKeptBuffer((VOID **)&gPendingBootOrderCopy, gPendingBootOrderBytes, EventData);
      CallRowCallback(Descriptor);
      return;
    case kItemFrontBootList:
      CopyIntoKeptBuffer((VOID **)&gFrontPageBootList, gFrontPageBootListCount * 2, EventData);
      CallRowCallback(Descriptor);
      return;
    case kItemBootMenuEntry:
      // Booting the chosen entry belongs to the boot menu page, whose record names it.
      CallRowCallback(Descriptor);
      return;
    default:
      break;
  }
  if (InRange(kind, kItemButtonsFirst, kItemButtonsLast)) {
    CallRecordCallback(Descriptor, nullptr);
  } else if (InRange(kind, kItemOctetFirst, kItemOctetLast1) || InRange(kind, kItemOctetFirst2, kItemOctetLast2) ||
             InRange(kind, kItemOctetFirst3, kItemOctetLast3)) {
    KeepOctet(Descriptor, EventData, 255);
  } else if (InRange(kind, kItemDateTimeFirst, kItemDateTimeLast)) {
    if (EventData != nullptr) {
      UINT16 value;
      memcpy(&value, EventData, sizeof(value));
      EditSetupDateTimeField(&gEditedDateTime, kind - kItemDateTimeFirst, value);
    }
    CallRecordCallback(Descriptor, nullptr);
  } else {
    CallRowCallback(Descriptor);
  }
}

// --- Escape -------------------------------------------------------------------------------------

// ESC on the advanced page: from a form reached through the favourites tab back to that
// tab's page, from a second-level form up to its parent, else the question whether to
// quit without saving. On a top-level form a running box is ended first.
VOID EscapeOnAdvancedPage() {
  const NODE_DESCRIPTOR *row = NodeHasDescriptor(gCurrentFormRow) ? gCurrentFormRow->Descriptor : nullptr;
  const PAGE_INFO *page = row != nullptr ? GetPageInfo(row->PageIndex) : nullptr;
  if (page != nullptr && page->ParentPageIndex == 0) {
    gBoxActive = 0;
    gChosenIndex = 0;
    gChoiceConfirmed = 0;
    if (gModalBoxRunning) EndModalLoop();
    ShowBasePage();
  }
  if (gFavoritesNavigation && gFavoritesDepth == 1) {
    const PAGE_INFO *favorites = FindPageByFormId(NAV_FAVORITES_FORM_ID, nullptr);
    if (favorites != nullptr) {
      // A step back, as the back button takes it: the favourites depth goes down.
      gFavoritesGoingBack = 1;
      EnterAdvancedForm(favorites->PageIndex);
      return;
    }
  }
  if (page != nullptr && page->ParentPageIndex >= 2) {
    gFavoritesGoingBack = 1;
    EnterAdvancedForm(page->ParentPageIndex);
    return;
  }
  FillConfirmDialog(&gExitWithoutSavingBox, CONFIRM_ACTION_EXIT_WITHOUT_SAVING);
  if (gConfirmDialogNode != nullptr) ShowPageNode(gConfirmDialogNode, nullptr);
}

BOOLEAN IsDateOrTimeControl(const NODE_DESCRIPTOR *Descriptor) {
  if (Descriptor->Kind != NODE_KIND_CONTROL || Descriptor->Data == nullptr) return FALSE;
  if (Descriptor->ItemKind == ITEM_KIND_FORM_ROW || Descriptor->ItemKind == ITEM_KIND_FORM_CONTROLS) return FALSE;
  const CONTROL_INFO *control = (const CONTROL_INFO *)Descriptor->Data;
  return control->Kind == CONTROL_KIND_DATE || control->Kind == CONTROL_KIND_TIME;
}

VOID HandleEscape(NODE_DESCRIPTOR *Descriptor) {
  if (IsDateOrTimeControl(Descriptor)) RefreshBasePageValues(nullptr);
  // Whichever of the selection popup's nodes has the focus, ESC ends the popup unchosen.
  if (gMessageBoxNode != nullptr && gShownPageNode == gMessageBoxNode) NoteSelectionPopupEscape();
  switch (Descriptor->ItemKind) {
    case kItemFeature6:
    case kItemFeature7:
    case kItemFeature8:
    case kItemEscapeA:
    case kItemEscapeB:
      if (Descriptor->Kind == NODE_KIND_OWNED) CallRecordCallback(Descriptor, nullptr);
      return;
    case kItemListB:
      if (Descriptor->Kind == NODE_KIND_OWNED) CallListCallback(Descriptor, LIST_RECORD_ESCAPE, nullptr);
      return;
    case kItemBootPriorityPanel:
      FillConfirmDialog(&gSaveAndExitBox, CONFIRM_ACTION_WRITE_BOOT_PRIORITY);
      if (gConfirmDialogNode != nullptr) ShowPageNode(gConfirmDialogNode, nullptr);
      return;
    case kItemBootMenuPopup:
      FillConfirmDialog(&gSaveAndExitBox, CONFIRM_ACTION_BOOT_MENU_BACK);
      if (gConfirmDialogNode != nullptr) ShowPageNode(gConfirmDialogNode, nullptr);
      return;
    case ITEM_KIND_ADVANCED_PAGE:
      EscapeOnAdvancedPage();
      return;
    case kItemBoxButtons:
    case kItemBoxKeys:
    case kItemListA:
    case kItemListC:
    case ITEM_KIND_SELECTABLE_FRAME:
    case kItemFrame140:
      // Leaving the password popup takes what was typed into it with it.
      if (gValueEditPopupNode != nullptr && gShownPageNode == gValueEditPopupNode) FreePasswordTexts(gValueEditPopupNode);
      if (gModalBoxRunning) EndModalLoop();
      else ShowBasePage();
      return;
    default:
      // ESC inside the message box closes it without a choice.
      if (gMessageBoxNode != nullptr && gShownPageNode == gMessageBoxNode) {
        gChoiceConfirmed = 0;
        EndModalLoop();
        ShowBasePage();
      }
      return;
  }
}

// --- The page tick --------------------------------------------------------------------------

// On the advanced page the tab item refreshes the live controls of the current form and
// the hardware monitor's item cycles its text. The simple mode's and the fan page's
// periodic work belong to those pages.
VOID TickShownPage(NODE_DESCRIPTOR *Descriptor) {
  if (gAdvancedPageNode == nullptr || gShownPageNode != gAdvancedPageNode) return;
  if (Descriptor->Kind != NODE_KIND_OWNED) return;
  if (Descriptor->ItemKind == ITEM_KIND_ADVANCED_PAGE) {
    if (gBasePageNode == nullptr || !gLiveRefreshEnabled || gCurrentFormRow == nullptr) return;
    BOOLEAN changed = FALSE;
    RefreshLiveControlItem(gCurrentFormRow, &changed);
    if (changed) ProcessNodeUpdates(gBasePageNode);
  } else if (Descriptor->ItemKind == ITEM_KIND_MONITOR_COLUMN) {
    CycleHardwareMonitorText();
  }
}

// --- Keys the widget did not use -------------------------------------------------------------

BOOLEAN IsPasswordControl(const NODE_DESCRIPTOR *Descriptor) {
  if (Descriptor == nullptr || Descriptor->Kind != NODE_KIND_CONTROL || Descriptor->Data == nullptr) return FALSE;
  if (Descriptor->ItemKind == 0 || Descriptor->ItemKind == ITEM_KIND_FORM_ROW ||
      Descriptor->ItemKind == ITEM_KIND_FORM_CONTROLS)
    return FALSE;
  return ((const CONTROL_INFO *)Descriptor->Data)->Kind == CONTROL_KIND_PASSWORD;
}

// A key on a password row types into the value edit popup: printable characters and
// backspace are the row's text. Any other character is masked in the key that goes on to
// the function keys. The character comes from the event loop's key record: the event
// data of a key is the reporting widget's own (a byte it may set), not a character.
VOID TypeIntoPasswordRow(NODE_DESCRIPTOR *Descriptor, INT32 Code, KEY_RECORD *Key) {
  CHAR16 typed = Key->UnicodeChar;
  if ((typed >= 0x20 && typed <= 0x7E) || Code == ACTION_BACKSPACE) {
    KEY_RECORD key = *Key;
    INT32 action = Code;
    EditControlTextByKey(gValueEditPopupNode, Descriptor, &key, &action);
  } else if (typed != 0) {
    Key->UnicodeChar = 0x2000;
  }
}

VOID HandleUnusedKey(NODE_DESCRIPTOR *Descriptor, INT32 Code) {
  UINT32 item = IsDescriptor(Descriptor) ? Descriptor->ItemKind : 0;
  BOOLEAN owned = IsDescriptor(Descriptor) && Descriptor->Kind == NODE_KIND_OWNED;
  CEventLoop *loop = PeekEventLoop();
  KEY_RECORD key;
  memset(&key, 0, sizeof(key));
  if (loop != nullptr) key = loop->KeyRecord;
  if (IsPasswordControl(Descriptor)) TypeIntoPasswordRow(Descriptor, Code, &key);
  if (owned && (item == kItemBoxKeys || item == kItemFeature6 || item == kItemFeature7)) {
    CallRecordCallback(Descriptor, nullptr);
  } else if (loop != nullptr && !gModalBoxRunning && gAdvancedPageNode != nullptr && gShownPageNode == gAdvancedPageNode &&
             (key.ScanCode == SCAN_LEFT || key.ScanCode == SCAN_RIGHT)) {
    // Left and right that no control used move between the advanced page's tabs.
    SelectAdjacentTab(key.ScanCode == SCAN_LEFT ? -1 : 1);
  } else if (loop != nullptr && !gModalBoxRunning && key.ScanCode != SCAN_F12) {
    KEY_RECORD copy = key;
    HotKeyDispatch(&copy);
  }
  // F12 works everywhere, inside modal boxes too.
  if (loop != nullptr && key.ScanCode == SCAN_F12) {
    KEY_RECORD copy = key;
    HotKeyDispatch(&copy);
  }
}

// Code 32: a label of a control row passes the focus on to the next focusable widget.
VOID MoveFocusPastLabel(NODE_DESCRIPTOR *Descriptor) {
  if (Descriptor->Kind != NODE_KIND_CONTROL || gBasePageNode == nullptr) return;
  LAYOUT_NODE *node = FindNodeByBinding(Descriptor, gBasePageNode);
  if (node == nullptr) return;
  BOOLEAN inGroup = FALSE;
  for (LAYOUT_NODE *up = node->Parent; up != nullptr && !inGroup; up = up->Parent)
    inGroup = NodeHasDescriptor(up) && up->Descriptor->ItemKind == ITEM_KIND_CONTROL_ROW_GROUP;
  CWidget *visual = NodeVisual(node);
  if (!inGroup || visual == nullptr) return;
  CWidget *next = visual->FindNextFocusable(visual->GetNextSibling());
  CEventLoop *loop = PeekEventLoop();
  if (next != nullptr && loop != nullptr) loop->SetFocusWidget(next);
}

}  // namespace

VOID HandleNodeEvent(VOID *Binding, INT32 *EventRecord, VOID *EventData) {
  if (EventRecord == nullptr) return;
  INT32 code = *EventRecord;
  NODE_DESCRIPTOR *descriptor = IsDescriptor(Binding) ? (NODE_DESCRIPTOR *)Binding : nullptr;
  switch (code) {
    case 1:
    case 2:
      return;
    case WIDGET_EVENT_LIST_FOCUS:
      if (descriptor == nullptr) return;
      if (descriptor->Kind == NODE_KIND_CONTROL && descriptor->ItemKind == ITEM_KIND_CONTROL_ROW_GROUP) {
        if (descriptor->RowCallback != nullptr) descriptor->RowCallback(descriptor, EventData, 32, EventRecord);
      } else if (descriptor->Kind == NODE_KIND_OWNED && descriptor->ItemKind == ITEM_KIND_FAVORITE &&
                 descriptor->Data != nullptr) {
        FAVORITE_ITEM_FIELDS *record = (FAVORITE_ITEM_FIELDS *)descriptor->Data;
        if (record->Callback != nullptr) record->Callback(descriptor, EventData);
      }
      return;
    case WIDGET_EVENT_ACTIVATE:
      if (descriptor == nullptr) return;
      // Form rows and their control lists are bound to a PAGE_INFO, not a control.
      if (descriptor->Kind == NODE_KIND_CONTROL && descriptor->ItemKind != 0 &&
          descriptor->ItemKind != ITEM_KIND_FORM_ROW && descriptor->ItemKind != ITEM_KIND_FORM_CONTROLS)
        RunEnginePath(descriptor, EventData);
      else if (descriptor->Kind == NODE_KIND_OWNED)
        RunItemPath(descriptor, EventRecord, EventData);
      return;
    case WIDGET_EVENT_LIST_DISMISSED:
      if (descriptor != nullptr) HandleEscape(descriptor);
      return;
    case WIDGET_EVENT_PAGE_TICK:
      // The live refresh pauses while a picker's popup is open.
      if (EventData != nullptr) {
        INT32 sub;
        memcpy(&sub, EventData, sizeof(sub));
        if (sub == POPUP_CLOSED) gLiveRefreshEnabled = 1;
        else if (sub == POPUP_OPENED) gLiveRefreshEnabled = 0;
      }
      if (descriptor != nullptr) TickShownPage(descriptor);
      return;
    case WIDGET_EVENT_FOCUS_GAINED:
    case WIDGET_EVENT_FOCUS_LOST:
      if (descriptor != nullptr && descriptor->Kind == NODE_KIND_OWNED && descriptor->ItemKind == kItemFocusReport)
        CallRecordCallback(descriptor, EventData);
      return;
    case WIDGET_EVENT_POINTER_ENTERED:
    case WIDGET_EVENT_POINTER_LEFT:
      if (descriptor == nullptr || descriptor->Kind != NODE_KIND_OWNED || descriptor->Data == nullptr) return;
      if (descriptor->ItemKind == kItemPointerReport) {
        CallRecordCallback(descriptor, EventData);
      } else if (descriptor->ItemKind == kItemSwitchWithArgument) {
        SWITCH_ITEM_RECORD *record = (SWITCH_ITEM_RECORD *)descriptor->Data;
        if (record->Callback != nullptr) record->Callback(descriptor, EventData);
      }
      return;
    case WIDGET_EVENT_FOCUS_MOVED:
      gBaseFocus = IsDescriptor(EventData) ? (NODE_DESCRIPTOR *)EventData : nullptr;
      return;
    case WIDGET_EVENT_EDIT_STARTED:
      if (descriptor != nullptr && descriptor->Kind == NODE_KIND_OWNED &&
          InRange(descriptor->ItemKind, kItemDateTimeFirst, kItemDateTimeLast))
        CallRecordCallback(descriptor, EventData);
      return;
    case WIDGET_EVENT_LABEL_CLICKED:
      if (descriptor != nullptr) MoveFocusPastLabel(descriptor);
      return;
    default:
      HandleUnusedKey(descriptor, code);
      return;
  }
}

// --- Date and time editing --------------------------------------------------------------------

VOID EditSetupDateTimeField(EFI_TIME *Time, UINT32 Item, UINT16 Value) {
  if (Time == nullptr) return;
  switch (Item) {
    case 0:
      Time->Year = Value < SETUP_YEAR_FIRST ? SETUP_YEAR_FIRST : Value > SETUP_YEAR_LAST ? SETUP_YEAR_LAST : Value;
      break;
    case 1: {
      Time->Month = (UINT8)(Value > 12 ? 12 : Value == 0 ? 1 : Value);
      UINT8 days = DaysInMonth(Time->Month, Time->Year);
      if (Time->Day > days) Time->Day = days;
      break;
    }
    case 2: {
      UINT8 days = DaysInMonth(Time->Month, Time->Year);
      if (days == 0) days = 31;
      Time->Day = (UINT8)(Value > days ? days : Value == 0 ? 1 : Value);
      break;
    }
    case 3:
      Time->Hour = (UINT8)(Value >= 24 ? 0 : Value);
      break;
    case 4:
      Time->Minute = (UINT8)(Value >= 60 ? 0 : Value);
      break;
    case 5:
      Time->Second = (UINT8)(Value >= 60 ? 0 : Value);
      break;
    default:
      break;
  }
}

// --- Action requests ------------------------------------------------------------------------

EFI_STATUS HandleActionRequest(UINT64 ActionRequest) {
  UINT32 page = gFormModel.CurrentPageIndex;
  switch (ActionRequest) {
    case EFI_BROWSER_ACTION_REQUEST_RESET:
      ConfirmResetWithoutSaving();
      break;
    case EFI_BROWSER_ACTION_REQUEST_SUBMIT:
      ConfirmSaveAndExit();
      break;
    case EFI_BROWSER_ACTION_REQUEST_EXIT:
      ConfirmExitWithoutSaving();
      break;
    case EFI_BROWSER_ACTION_REQUEST_FORM_SUBMIT_EXIT:
      SubmitPageValues(page);
      break;
    case EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD_EXIT:
      gActionDiscarded = TRUE;
      DiscardPageValues(page);
      break;
    case EFI_BROWSER_ACTION_REQUEST_FORM_APPLY:
      SubmitPageValues(page);
      break;
    case EFI_BROWSER_ACTION_REQUEST_FORM_DISCARD:
      gActionDiscarded = TRUE;
      DiscardPageValues(page);
      break;
    default:
      break;
  }
  ClearVisitedPages();
  return EFI_SUCCESS;
}

// --- The save -----------------------------------------------------------------------------------

// The front end's save is the engine's: the same steps, the same signals, the orders with
// their active bits and "Disabled" slots, and the variables of options deleted in this
// visit removed only now.
BOOLEAN SaveChangesFromFrontEnd(VOID) { return SaveChanges(FALSE); }

// --- Special items --------------------------------------------------------------------------

namespace {

// Before a boot attempt: the screen is kept and the pointer device is held back.
VOID PrepareBootAttempt() {
  CScreenSurface *screen = GetScreenSurface();
  if (screen != nullptr) screen->SaveScreen();
  CEventLoop *loop = PeekEventLoop();
  if (loop != nullptr && loop->PointerProvider != nullptr && loop->PointerProvider->Device != nullptr) {
    POINTER_DEVICE_PROTOCOL *device = loop->PointerProvider->Device;
    if (device->Suspend != nullptr) device->Suspend(device);
    if (device->Release != nullptr) device->Release(device);
  }
}

// After a boot attempt: the pointer flows again, the graphics mode and the screen come back
// and the base page is shown again.
VOID RecoverFromBootAttempt(UINT64 Width, UINT64 Height) {
  CEventLoop *loop = PeekEventLoop();
  if (loop != nullptr && loop->PointerProvider != nullptr && loop->PointerProvider->Device != nullptr) {
    POINTER_DEVICE_PROTOCOL *device = loop->PointerProvider->Device;
    if (device->SetSpeed != nullptr) device->SetSpeed(device, 3);
    if (device->Resume != nullptr) device->Resume(device);
  }
  if (Width != 0 && Height != 0) SetClosestGopMode(&Width, &Height);
  CScreenSurface *screen = GetScreenSurface();
  if (screen != nullptr) screen->RestoreScreen();
  if (gBasePageNode != nullptr) {
    MarkNodesForRefresh(gBasePageNode);
    ProcessNodeUpdates(gBasePageNode);
    ShowPageNode(gBasePageNode, gBaseFocus);
  }
}

VOID OpenSaveAndResetBox() {
  FillConfirmDialog(&gSaveAndResetBox, CONFIRM_ACTION_SAVE_AND_RESET);
  if (gConfirmDialogNode != nullptr) ShowPageNode(gConfirmDialogNode, nullptr);
}

// The message box page made anew for the control behind an exit item whose handler asks
// questions of its own.
VOID PrepareMessageBoxFor(NODE_DESCRIPTOR *Descriptor) {
  if (gBasePageNode != nullptr) ShowPageNode(gBasePageNode, gBaseFocus);
  // The builder takes the old page and its widgets down itself.
  LAYOUT_NODE *box = BuildMessageBoxPage();
  if (box == nullptr) return;
  CreateNodeWidgets(box);
  ApplyNodeWidgetStep(box, NODE_STEP_INIT);
  if (Descriptor != nullptr) BindControlToBoxNodes(box, Descriptor);
}

}  // namespace

BOOLEAN NextSpecialItemPath(const CHAR16 *List, UINTN ListChars, UINTN *Cursor, CHAR16 *Path, BOOLEAN *Fits) {
  *Fits = FALSE;
  if (List == nullptr || *Cursor >= ListChars || List[*Cursor] == 0) return FALSE;
  UINTN start = *Cursor;
  UINTN end = start;
  while (end < ListChars && List[end] != 0 && List[end] != u'|') end++;
  *Cursor = (end < ListChars && List[end] == u'|') ? end + 1 : end;
  UINTN length = end - start;
  *Fits = length > 0 && length <= SPECIAL_ITEM_BOOT_PATH_CHARS;
  if (*Fits) {
    memcpy(Path, List + start, length * sizeof(CHAR16));
    Path[length] = 0;
  }
  return TRUE;
}

BOOLEAN HandleSpecialItemFromFrontEnd(CONTROL_INFO *Control, NODE_DESCRIPTOR *Descriptor) {
  (VOID) Descriptor;
  if (Control == nullptr) return FALSE;
  UINT64 width = 0, height = 0;
  GetGopResolution(&width, &height);
  const UINT8 *bytes = nullptr;
  UINT16 value = GetConditionCompareValue(Control, &bytes);
  if (value == CONDITION_COMPARE_NONE || bytes == nullptr) return FALSE;
  SPECIAL_ITEM_RECORD record;
  if (!ReadSpecialItemRecord(bytes, &record)) return FALSE;

  if (record.Flags & SPECIAL_ITEM_FLAG_TYPE_DRIVEN) {
    switch (record.Type) {
      case SPECIAL_ITEM_TYPE_BOOT_OPTION:
        // With a reset pending the "Save & reset" confirm dialog answers instead.
        if (ResetRequiredFlag) {
          OpenSaveAndResetBox();
          return TRUE;
        }
        PrepareBootAttempt();
        BootFromMenuEntry(value, TRUE);
        RecoverFromBootAttempt(width, height);
        return TRUE;
      case SPECIAL_ITEM_TYPE_FRONT_END_ACTION:
        if (value == 12 || value == 13) PrepareMessageBoxFor(Descriptor);
        RunExitItem(value);
        return TRUE;
      case SPECIAL_ITEM_TYPE_RECORD_LIST:
        InvokeCallbackChangedNumber((EFI_HII_HANDLE)(UINTN)Control->HiiHandle, value, (UINT64)(UINTN)bytes);
        return FALSE;
      case SPECIAL_ITEM_TYPE_LEGACY_GROUP: {
        SelectLegacyGroup(value);
        UINT16 devices = CurrentLegacyGroup != nullptr ? CurrentLegacyGroup->LegacyDeviceCount : 0;
        SetQuestionValue(VARIABLE_INDEX_LEGACY_GROUP_SIZE, 0, sizeof(devices), &devices);
        return FALSE;
      }
      default:
        // Disk security and driver health are served by their own pages.
        return FALSE;
    }
  }

  BOOLEAN handled = FALSE;
  BOOLEAN failed = FALSE;
  BOOLEAN attempted = FALSE;
  if (record.Flags & SPECIAL_ITEM_FLAG_BOOT_BY_PROTOCOL) {
    // Booting from the handles of a protocol belongs to the boot pages.
  }
  if ((record.Flags & SPECIAL_ITEM_FLAG_REMOVABLE_MEDIA) && !handled) {
    if (ResetRequiredFlag) {
      OpenSaveAndResetBox();
      return TRUE;
    }
    failed = TRUE;
    UINTN cursor = 0;
    CHAR16 path[SPECIAL_ITEM_BOOT_PATH_CHARS + 1];
    BOOLEAN fits = FALSE;
    while (!handled && NextSpecialItemPath(record.PathList, SPECIAL_ITEM_PATH_CHARS, &cursor, path, &fits)) {
      // A path longer than the buffer is skipped rather than cut to another file's name.
      if (!fits) continue;
      if (!attempted) PrepareBootAttempt();
      attempted = TRUE;
      if (!EFI_ERROR(BootFromRemovableMedia(path))) {
        handled = TRUE;
        failed = FALSE;
      }
    }
  }
  if (attempted) RecoverFromBootAttempt(width, height);
  // A failed boot shows the Secure Boot warning and counts as handled.
  if (failed) {
    FillConfirmDialog(&gSecureBootWarningBox, CONFIRM_ACTION_HELP_BOX);
    if (gConfirmDialogNode != nullptr) ShowPageNode(gConfirmDialogNode, nullptr);
    return TRUE;
  }
  return handled;
}
