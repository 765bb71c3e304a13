// The engine's boot menus: the entry list, the text BBS menu, the boot-device popup and the
// boot of the chosen entry.
#include "engine/boot_menu.h"

#include "common/debug.h"
#include "common/globals.h"
#include "common/pool.h"
#include "common/strings.h"
#include "engine/boot_flow.h"
#include "engine/boot_launch.h"
#include "engine/boot_options.h"
#include "engine/engine_variables.h"
#include "engine/hii_strings.h"
#include "engine/hooks.h"
#include "engine/post_screen.h"
#include "engine/post_to_boot.h"
#include "engine/text_screen.h"
#include "engine/variable_cache.h"
#include "frontend/setup_entry.h"
#include "resources/string_ids.h"
#include "uefi/protocol/post_manager.h"

INT32 gBootMenuCount = 0;
BOOT_MENU_ENTRY *gBootMenuEntries = nullptr;
UINT16 gBootMenuSelection = 0;
UINT8 gBootMenuEnterSetup = 0;

namespace {

#define KEY_SCAN_UP 0x01
#define KEY_SCAN_DOWN 0x02
#define KEY_SCAN_ESCAPE 0x17
#define KEY_CHAR_ENTER 0x000D

#define ATTRIBUTE_ENTRY 0x07
#define ATTRIBUTE_HIGHLIGHT 0x0F

// Where the text menu stands: the selected entry and the row of the highlight inside the
// visible window (0 .. visible - 1). The window starts at Selection - HighlightRow.
struct TextMenuState {
  UINTN Selection;
  UINTN HighlightRow;
  UINTN Visible;
};
TextMenuState gTextMenu;

UINTN MenuCount() { return gBootMenuCount > 0 && gBootMenuEntries ? (UINTN)gBootMenuCount : 0; }

UINTN FirstVisible() { return gTextMenu.Selection - gTextMenu.HighlightRow; }

// "BootNowCount" as stored; the fallback when it cannot be read as a u16.
UINT16 ReadBootNowCount() {
  UINT16 count = 0;
  UINTN size = sizeof(count);
  EFI_STATUS status = gRT->GetVariable((CHAR16 *)u"BootNowCount", &gBootNowCountVariableGuid, nullptr, &size, &count);
  if (EFI_ERROR(status) || size != sizeof(count)) {
    PrintDebugMessage(DEBUG_INFO, "BootNowCount unreadable (%r): %d entries assumed\n", status,
                      BOOT_NOW_FALLBACK_COUNT);
    return BOOT_NOW_FALLBACK_COUNT;
  }
  return count;
}

// One entry of the text menu on its row of the window: a blank name field first, so
// that a shorter name does not leave the end of the previous one behind.
VOID DrawMenuEntry(UINTN Index, UINTN Row, UINT8 Attribute) {
  static const CHAR16 kBlank[BOOT_MENU_NAME_MAX + 1] = u"                            ";
  static_assert(sizeof(kBlank) / sizeof(kBlank[0]) == BOOT_MENU_NAME_MAX + 1);
  DrawStringAt(BOOT_MENU_ENTRY_COLUMN, Row, kBlank, ATTRIBUTE_ENTRY);
  if (Index >= MenuCount() || !gBootMenuEntries[Index].Name) return;
  CHAR16 field[BOOT_MENU_NAME_MAX + 1];
  CopyWideStringPadded(field, gBootMenuEntries[Index].Name, BOOT_MENU_NAME_MAX);
  field[BOOT_MENU_NAME_MAX] = 0;
  DrawStringAt(BOOT_MENU_ENTRY_COLUMN, Row, field, Attribute);
}

// The visible window, every entry in the entry colour and the selection highlighted.
VOID DrawMenuWindow() {
  UINTN first = FirstVisible();
  for (UINTN i = 0; i < gTextMenu.Visible; i++) DrawMenuEntry(first + i, BOOT_MENU_FIRST_ENTRY_ROW + i, ATTRIBUTE_ENTRY);
  DrawMenuEntry(gTextMenu.Selection, BOOT_MENU_FIRST_ENTRY_ROW + gTextMenu.HighlightRow, ATTRIBUTE_HIGHLIGHT);
}

// The title frame, the list frame and the junctions that join them.
VOID DrawMenuFrames() {
  DrawFrame(BOOT_MENU_FRAME_COLUMN, BOOT_MENU_TITLE_ROW - 1, BOOT_MENU_FRAME_WIDTH, 3);
  DrawFrame(BOOT_MENU_FRAME_COLUMN, BOOT_MENU_LIST_FRAME_ROW, BOOT_MENU_FRAME_WIDTH, gTextMenu.Visible + 2);
  if (gScreenRows > BOOT_MENU_LIST_FRAME_ROW) {
    DrawStringAt(BOOT_MENU_FRAME_COLUMN, BOOT_MENU_LIST_FRAME_ROW, u"\x251C", 0);
    DrawStringAt(BOOT_MENU_FRAME_COLUMN + BOOT_MENU_FRAME_WIDTH - 1, BOOT_MENU_LIST_FRAME_ROW, u"\x2524", 0);
  }
}

VOID DrawMenuScrollMarks() {
  if (MenuCount() <= BOOT_MENU_VISIBLE_MAX) return;
  DrawBootMenuScrollMarks(FirstVisible(), BOOT_MENU_UP);
  DrawBootMenuScrollMarks(FirstVisible(), BOOT_MENU_DOWN);
}

VOID FlushMenu() {
  MarkScreenRowsDirty(BOOT_MENU_TITLE_ROW - 1, BOOT_MENU_LIST_FRAME_ROW + gTextMenu.Visible + 1);
  FlushScreenBuffer();
}

// The choice of the boot-device popup, by the item picked: the last item is "Enter Setup".
VOID TakePopupChoice(EFI_STATUS Status, UINT16 Picked, UINTN Count) {
  if (Status == EFI_ABORTED) RaiseHook(HOOK_NORMAL_BOOT, nullptr);
  if (EFI_ERROR(Status)) {
    gBootMenuSelection = 0;
    return;
  }
  if (Picked == Count) {
    gBootMenuEnterSetup = 1;
    PrintDebugMessage(DEBUG_INFO, "Boot menu: Enter Setup chosen\n");
    return;
  }
  // The popup hands back an index into the caller's array; one past the list is refused.
  gBootMenuSelection = Picked < Count ? Picked : 0;
}

// Boots entry Index of the list (it returns when the boot did not take over).
VOID BootListEntry(UINTN Index) {
  PrintDebugMessage(DEBUG_INFO, "Boot menu: booting entry %lu\n", (UINT64)Index);
  EFI_STATUS status = BootFromMenuEntry(gBootMenuEntries[Index].EntryIndex, TRUE);
  PrintDebugMessage(DEBUG_INFO, "Boot menu: entry %lu returned %r\n", (UINT64)Index, status);
}

}  // namespace

VOID FreeBootNowMenu(VOID) {
  for (UINTN i = 0; i < MenuCount(); i++) FreeAndNullPointer(&gBootMenuEntries[i].Name);
  FreeAndNullPointer(&gBootMenuEntries);
  gBootMenuCount = 0;
}

EFI_STATUS InitBootNowMenu(VOID) {
  PrepareSetupConsole();
  UINT16 entries = CountBootMenuEntries();
  gRT->SetVariable((CHAR16 *)u"BootNowCount", &gBootNowCountVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS,
                   sizeof(entries), &entries);
  EFI_STATUS status = LoadVariableCache(nullptr);
  if (EFI_ERROR(status)) {
    PrintDebugMessage(DEBUG_ERROR, "InitBootNowMenu: LoadVariableCache: %r\n", status);
    return status;
  }
  gScreenRows = 31;
  gScreenColumns = 100;

  FreeBootNowMenu();
  gBootMenuSelection = 0;
  gBootMenuEnterSetup = 0;
  // "BootNowCount" is a volatile variable anyone may write: it only bounds the list, which
  // holds the entries that exist and no more.
  UINT16 wanted = ReadBootNowCount();
  if (wanted > entries) {
    PrintDebugMessage(DEBUG_INFO, "Boot menu: BootNowCount %d, but %d entries exist\n", wanted, entries);
    wanted = entries;
  }
  if (wanted == 0) return EFI_SUCCESS;
  gBootMenuEntries = (BOOT_MENU_ENTRY *)AllocateZeroedPoolBuffer(wanted * sizeof(BOOT_MENU_ENTRY));
  if (!gBootMenuEntries) return EFI_OUT_OF_RESOURCES;
  INT32 count = 0;
  for (UINT16 i = 0; i < wanted; i++) {
    const CHAR16 *name = GetBootMenuEntryName(i, TRUE);
    if (!name) break;
    CHAR16 *copy = DuplicateWideString(name);
    if (!copy) {
      status = EFI_OUT_OF_RESOURCES;
      break;
    }
    gBootMenuEntries[count].Name = copy;
    gBootMenuEntries[count].EntryIndex = i;
    count++;
  }
  gBootMenuCount = count;
  return status;
}

VOID CopyWideStringPadded(CHAR16 *Target, const CHAR16 *Source, UINTN Count) {
  if (!Target) return;
  UINTN i = 0;
  for (; Source && i < Count && Source[i]; i++) Target[i] = Source[i];
  for (; i < Count; i++) Target[i] = 0;
}

VOID ShortenBootMenuNames(VOID) {
  for (UINTN i = 0; i < MenuCount(); i++) {
    CHAR16 *name = gBootMenuEntries[i].Name;
    if (!name || WideStringLength(name) <= BOOT_MENU_NAME_MAX) continue;
    // The owned name is longer than the shortened form, so it holds it in place.
    name[BOOT_MENU_NAME_KEEP] = u'.';
    name[BOOT_MENU_NAME_KEEP + 1] = u'.';
    name[BOOT_MENU_NAME_KEEP + 2] = u'.';
    name[BOOT_MENU_NAME_KEEP + 3] = 0;
  }
}

VOID DrawBootMenuScrollMarks(UINTN FirstVisible, INTN Direction) {
  UINTN count = MenuCount();
  if (count <= BOOT_MENU_VISIBLE_MAX) return;
  UINTN row;
  BOOLEAN shown;
  CHAR16 mark;
  if (Direction == BOOT_MENU_DOWN) {
    row = BOOT_MENU_FIRST_ENTRY_ROW + gTextMenu.Visible - 1;
    if (row >= gScreenRows) return;
    shown = FirstVisible + gTextMenu.Visible < count;
    mark = 0x25BC;
  } else {
    row = BOOT_MENU_FIRST_ENTRY_ROW;
    if (gScreenRows <= row) return;
    shown = FirstVisible > 0;
    mark = 0x25B2;
  }
  if (shown) {
    PutHighlightedChar(mark, row * gScreenColumns + BOOT_MENU_MARK_COLUMN);
  } else {
    DrawStringAt(BOOT_MENU_MARK_COLUMN, row, u" ", ATTRIBUTE_ENTRY);
  }
}

VOID ScrollBootMenuUp(VOID) {
  if (gTextMenu.Selection == 0) return;
  gTextMenu.Selection--;
  DrawMenuWindow();
}

VOID ScrollBootMenuDown(VOID) {
  if (gTextMenu.Selection + 1 >= MenuCount()) return;
  gTextMenu.Selection++;
  DrawMenuWindow();
}

VOID MoveBootMenuHighlight(INTN Direction, UINTN VisibleCount) {
  UINTN row = gTextMenu.HighlightRow;
  if (Direction == BOOT_MENU_UP) {
    if (row == 0 || gTextMenu.Selection == 0) return;
    DrawMenuEntry(gTextMenu.Selection, BOOT_MENU_FIRST_ENTRY_ROW + row, ATTRIBUTE_ENTRY);
    gTextMenu.Selection--;
    gTextMenu.HighlightRow--;
  } else {
    if (row + 1 >= VisibleCount || gTextMenu.Selection + 1 >= MenuCount()) return;
    DrawMenuEntry(gTextMenu.Selection, BOOT_MENU_FIRST_ENTRY_ROW + row, ATTRIBUTE_ENTRY);
    gTextMenu.Selection++;
    gTextMenu.HighlightRow++;
  }
  DrawMenuEntry(gTextMenu.Selection, BOOT_MENU_FIRST_ENTRY_ROW + gTextMenu.HighlightRow, ATTRIBUTE_HIGHLIGHT);
}

VOID ShowTextBootMenu(VOID) {
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST ? gST->ConOut : nullptr;
  if (!out) return;
  SelectTextModeForScreen();
  ClearGopScreen();
  ClearScreen();
  if (EFI_ERROR(AllocScreenBuffers())) return;
  ShortenBootMenuNames();

  UINTN count = MenuCount();
  gTextMenu.Selection = 0;
  gTextMenu.HighlightRow = 0;
  gTextMenu.Visible = count < BOOT_MENU_VISIBLE_MAX ? count : BOOT_MENU_VISIBLE_MAX;
  DrawStringAt(BOOT_MENU_TITLE_COLUMN, BOOT_MENU_TITLE_ROW, u"BBS MENU", ATTRIBUTE_HIGHLIGHT);
  DrawMenuWindow();
  DrawMenuFrames();
  out->SetCursorPosition(out, BOOT_MENU_ENTRY_COLUMN, BOOT_MENU_FIRST_ENTRY_ROW);
  DrawMenuScrollMarks();
  MarkAllScreenRowsDirty();
  FlushScreenBuffer();

  EFI_SIMPLE_TEXT_INPUT_PROTOCOL *in = gST->ConIn;
  if (!in) return;
  for (;;) {
    EFI_INPUT_KEY key;
    EFI_STATUS status = in->ReadKeyStroke(in, &key);
    if (status == EFI_NOT_READY) {
      UINTN index = 0;
      if (!in->WaitForKey || EFI_ERROR(gBS->WaitForEvent(1, &in->WaitForKey, &index))) return;
      status = in->ReadKeyStroke(in, &key);
    }
    if (status == EFI_NOT_READY) continue;
    if (EFI_ERROR(status)) return;  // the input is gone: the selection stays as it was

    if (key.ScanCode == KEY_SCAN_ESCAPE) {
      gBootMenuSelection = 0;
      RaiseHook(HOOK_NORMAL_BOOT, nullptr);
      return;
    }
    if (key.UnicodeChar == KEY_CHAR_ENTER) {
      if (gTextMenu.Selection < count) {
        gBootMenuSelection = (UINT16)gTextMenu.Selection;
        FlushMenu();
        return;
      }
      continue;
    }
    if (key.ScanCode == KEY_SCAN_UP && gTextMenu.Selection > 0) {
      if (gTextMenu.HighlightRow == 0) ScrollBootMenuUp();
      else MoveBootMenuHighlight(BOOT_MENU_UP, gTextMenu.Visible);
    } else if (key.ScanCode == KEY_SCAN_DOWN && gTextMenu.Selection + 1 < count) {
      if (gTextMenu.HighlightRow + 1 >= gTextMenu.Visible) ScrollBootMenuDown();
      else MoveBootMenuHighlight(BOOT_MENU_DOWN, gTextMenu.Visible);
    }
    DrawMenuFrames();
    DrawMenuScrollMarks();
    FlushMenu();
  }
}

EFI_STATUS ShowBootDevicePopup(VOID) {
  POST_MANAGER_PROTOCOL *post_manager = nullptr;
  EFI_STATUS status = gBS->LocateProtocol(&gPostManagerProtocolGuid, nullptr, (VOID **)&post_manager);
  if (EFI_ERROR(status) || !post_manager) {
    PrintDebugMessage(DEBUG_ERROR, "ShowBootDevicePopup: no post manager: %r\n", status);
    return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
  }
  ClearScreen();
  // The popup needs the console text mode that fits the screen, and the screen size
  // that goes with it.
  SelectTextModeForScreen();

  UINTN count = MenuCount();
  // The popup counts its items in 16 bits, "Enter Setup" included.
  if (count > 0xFFFE) count = 0xFFFE;
  SELECTION_POPUP_ITEM *items = (SELECTION_POPUP_ITEM *)AllocateZeroedPoolBuffer((count + 1) * sizeof(*items));
  if (!items) return EFI_OUT_OF_RESOURCES;
  for (UINTN i = 0; i < count; i++) {
    EFI_STRING_ID id = 1;  // an entry the popup keeps hidden
    if (!IsBootMenuEntryDisabled(gBootMenuEntries[i].EntryIndex, TRUE, FALSE)) {
      id = NewStringAllLanguages(gDriverHiiHandle, gBootMenuEntries[i].Name);
      // A name that could not be added has no text to show: it stays hidden.
      if (id == 0xFFFF) id = 1;
    }
    items[i].StringId = id;
    items[i].Attribute = SELECTION_ITEM_NORMAL;
  }
  items[count].StringId = STR_ENTER_SETUP;
  items[count].Attribute = SELECTION_ITEM_NORMAL;

  gBootMenuSelection = 0;
  UINT16 picked = 0;
  status = post_manager->SelectionPopup(gDriverHiiHandle, STR_SELECT_BOOT_DEVICE, STR_BOOT_MENU_HELP, items,
                                        (UINT16)(count + 1), &picked);
  PrintDebugMessage(DEBUG_INFO, "Boot menu: selection popup: %r, item %d\n", status, picked);
  TakePopupChoice(status, picked, count);
  FreePoolBuffer(items);

  UINT32 flow = 0;
  return gRT->SetVariable((CHAR16 *)u"BootFlow", &gBootFlowVariableGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS,
                          sizeof(flow), &flow);
}

VOID ShowBootDevicePopupMember(VOID) { ShowBootDevicePopup(); }

VOID BootSelectedMenuEntry(VOID) {
  if (gBootMenuEnterSetup) return;
  UINTN count = MenuCount();
  // The selection is an index into the list; anything beyond it boots nothing by itself.
  UINTN selected = gBootMenuSelection;
  if (selected < count) BootListEntry(selected);
  for (UINTN i = 0; i < count; i++) {
    if (i == selected) continue;
    if (IsBootMenuEntryDisabled(gBootMenuEntries[i].EntryIndex, TRUE, FALSE)) continue;
    BootListEntry(i);
  }
}

VOID MarkBbsPopupAndBoot(VOID) {
  UINT32 mark = BBS_POPUP_CALLED_MARK;
  gRT->SetVariable((CHAR16 *)u"BbsPopupCalled", &gBbsPopupCalledGuid, EFI_VARIABLE_BOOTSERVICE_ACCESS, sizeof(mark),
                   &mark);
  BootSelectedMenuEntry();
}

VOID RunBootMenuWithoutGraphicalSetup(VOID) {
  gEnterSetup = 0;
  // The quiet-boot logo may still own the screen: the menu is text.
  SwitchScreenToText();
  EFI_STATUS status = InitBootNowMenu();
  if (EFI_ERROR(status)) {
    // Without a complete list the boot goes on as if no menu had been asked for.
    PrintDebugMessage(DEBUG_WARN, "Boot menu not shown: InitBootNowMenu: %r\n", status);
    return;
  }
  RaiseHook(HOOK_SHOW_BOOT_MENU, ShowTextBootMenu);
  RaiseHook(HOOK_BOOT_MENU_CHOICE, BootSelectedMenuEntry);
  // The choice has been acted on; the choice itself (and the enter-setup flag) stays.
  FreeBootNowMenu();
}
