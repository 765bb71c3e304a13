// The start of the graphical setup: on the first run of a visit the engine parses the
// forms and loads its value caches, the setup-start hooks run, the values and the
// language of the entry are kept, and the advanced mode page is built; every run then
// opens the advanced mode on its start form. Leaving setup by an exit action puts the
// language of the entry back. The header's shortcut buttons that need a confirmation are
// here too.
#include "frontend/setup_start.h"

#include <string.h>

#include "common/debug.h"
#include "common/globals.h"
#include "common/pool.h"
#include "engine/boot_flow.h"
#include "engine/defaults.h"
#include "engine/hii_strings.h"
#include "engine/hooks.h"
#include "engine/post_to_boot.h"
#include "forms/driver_calls.h"
#include "forms/form_set_parser.h"
#include "frontend/model/frontend_state.h"
#include "frontend/model/node_binding.h"
#include "frontend/page_navigation.h"
#include "frontend/pages/advanced_navigation.h"
#include "frontend/pages/advanced_page.h"
#include "frontend/pages/confirm_dialog.h"
#include "frontend/setup_entry.h"
#include "frontend/setup_session.h"
#include "resources/string_ids.h"
#include "toolkit/event_loop.h"
#include "toolkit/input_panel.h"

UINT8 gBoardItemByte = 0;
CHAR8 gEntryLanguage[SETUP_LANGUAGE_RECORD_BYTES] = {};
VALUE_BUFFER *gSetupEntryCopies = nullptr;
UINT32 gSetupEntryCopyCount = 0;

static_assert(SETUP_LANGUAGE_RECORD_BYTES == sizeof(gCurrentLanguage));

namespace {

// Byte 9 of "SIBoardItemControl", when the variable reads whole.
VOID ReadBoardItemByte(VOID) {
  if (gRT == nullptr) return;
  UINT8 data[BOARD_ITEM_VARIABLE_BYTES] = {};
  UINTN size = sizeof(data);
  EFI_STATUS status = gRT->GetVariable((CHAR16 *)BOARD_ITEM_VARIABLE_NAME, &gBoardItemControlGuid, nullptr, &size, data);
  if (EFI_ERROR(status) || size <= BOARD_ITEM_BYTE_OFFSET) return;
  gBoardItemByte = data[BOARD_ITEM_BYTE_OFFSET];
}

// "CheckFavDelAll": 0 when it is missing or cannot be read as one byte.
UINT8 ReadFavoritesClearedByte(VOID) {
  if (gRT == nullptr) return 0;
  UINT8 value = 0;
  UINTN size = sizeof(value);
  EFI_STATUS status = gRT->GetVariable((CHAR16 *)FAVORITES_CLEARED_VARIABLE_NAME, &gFavoritesClearedGuid, nullptr, &size,
                                       &value);
  if (EFI_ERROR(status) || size != sizeof(value)) return 0;
  return value;
}

// The entry copy: every variable's cached bytes as they were when setup was entered.
VOID TakeSetupEntryCopies(VOID) {
  if (gSetupEntryCopies != nullptr || gVariableCache == nullptr) return;
  UINT32 count = GetVariableCount();
  if (count == 0) return;
  VALUE_BUFFER *copies = (VALUE_BUFFER *)AllocateZeroedPoolBuffer(sizeof(VALUE_BUFFER) * count);
  if (copies == nullptr) return;
  for (UINT32 i = 0; i < count; i++) {
    const VALUE_BUFFER *entry = &gVariableCache[i];
    if (entry->Buffer == nullptr || entry->Size == 0) continue;
    copies[i].Buffer = (UINT8 *)AllocateCopyPool(entry->Size, entry->Buffer);
    copies[i].Size = copies[i].Buffer != nullptr ? entry->Size : 0;
  }
  gSetupEntryCopies = copies;
  gSetupEntryCopyCount = count;
}

// The variable with varstore id 0xF017 starts its visit with its first word 0.
VOID ClearFixedIdVariableWord(VOID) {
  UINT32 index = 0;
  if (FindFixedIdVariable(&index) == nullptr) return;
  UINT16 zero = 0;
  AccessCacheBytes(TRUE, gVariableCache, index, 0, sizeof(zero), &zero);
}

// The forms and caches of this visit: the forms parsed, the values and defaults loaded, the
// setup-start hooks raised, the advanced mode page built. False when setup cannot go on past
// the blank backdrop.
BOOLEAN LoadSetupForms(VOID) {
  gEnterSetup = 0;
  PrepareSetupConsole();
  EFI_STATUS status = ParseAllFormSets();
  if (EFI_ERROR(status)) {
    DEBUG_PRINT(1, "StartGraphicalSetup: ParseAllFormSets: %r\n", status);
    return FALSE;
  }
  RunCallbackOnLoadQuestions(SETUP_START_CALLBACK_BEFORE_LOAD);
  status = LoadDefaultCaches();
  if (!EFI_ERROR(status)) status = LoadVariableCache(gStandardDefaultCache);
  if (EFI_ERROR(status)) {
    DEBUG_PRINT(1, "StartGraphicalSetup: the value caches were not loaded: %r\n", status);
    FreeVariableCache();
    return FALSE;
  }
  RunCallbackOnLoadQuestions(SETUP_START_CALLBACK_AFTER_LOAD);
  if (gEntryLanguage[0] == 0 && gEntryLanguage[1] == 0) KeepCurrentLanguageAsEntry();
  FreeVariableCache();
  RaiseHook(HOOK_SETUP_UI_INIT, DetachEnginePagesAtSetupStart);
  RaiseHook(HOOK_SETUP_UI_READY, DoNothing);
  ClearFixedIdVariableWord();
  TakeSetupEntryCopies();
  BuildAdvancedModePage();
  if (ReadFavoritesClearedByte() == 0) SeedDefaultFavorites();
  return TRUE;
}

// Shows the advanced mode page on its start form, with the focus on the form's first
// control.
VOID OpenAdvancedStartForm(VOID) {
  LAYOUT_NODE *page = gAdvancedPageNode;
  if (page == nullptr) return;
  gBasePageNode = page;
  gBaseFocus = NodeHasDescriptor(page) ? page->Descriptor : nullptr;
  LAYOUT_NODE *row = FindFormRowByPageKey(SETUP_START_FORM_ID);
  gCurrentFormRow = row;
  PAGE_INFO *rowPage = row != nullptr ? FormPageNodePage(row) : nullptr;
  if (rowPage != nullptr) gFormModel.CurrentPageIndex = rowPage->PageIndex;

  ShowPageNode(page, nullptr);
  HideAllFormRows();
  FocusAdvancedTab(SETUP_START_FORM_ID);
  gCurrentFormId = SETUP_START_FORM_ID;
  CWidget *visual = NodeVisual(row);
  if (visual != nullptr) {
    visual->SetVisible(1);
    visual->BringToFront();
    CWidget *first = visual->FindNextFocusable(visual->GetFirstChild());
    if (first != nullptr) GetEventLoop()->SetFocusWidget(first);
  }
  gModeSwitchFocus = gBaseFocus;
}

}  // namespace

VOID KeepCurrentLanguageAsEntry(VOID) { memcpy(gEntryLanguage, gCurrentLanguage, sizeof(gEntryLanguage)); }

VOID FreeSetupEntryCopies(VOID) {
  if (gSetupEntryCopies != nullptr) FreeValueBuffers(&gSetupEntryCopies, gSetupEntryCopyCount);
  gSetupEntryCopies = nullptr;
  gSetupEntryCopyCount = 0;
}

BOOLEAN ReadCachedSetupByte(UINT32 Offset, UINT8 *Value) {
  if (Value == nullptr || gVariableCache == nullptr) return FALSE;
  UINT32 count = GetVariableCount();
  for (UINT32 i = 0; i < count; i++) {
    const VARIABLE_INFO *info = GetVariableInfo(i);
    if (info == nullptr || memcmp(&info->Guid, &gPlatformSetupGuid, sizeof(EFI_GUID)) != 0) continue;
    // The name field is bounded; a name that fills it without a terminator is no match.
    const CHAR16 *name = PLATFORM_SETUP_VARIABLE_NAME;
    UINTN n = 0;
    while (n < VARIABLE_NAME_CHARS && name[n] != 0 && info->Name[n] == name[n]) n++;
    if (n >= VARIABLE_NAME_CHARS || name[n] != 0 || info->Name[n] != 0) continue;
    const VALUE_BUFFER *entry = &gVariableCache[i];
    if (entry->Buffer == nullptr || (UINT64)Offset >= entry->Size) return FALSE;
    *Value = entry->Buffer[Offset];
    return TRUE;
  }
  return FALSE;
}

VOID StartGraphicalSetup(VOID) {
  ReadBoardItemByte();
  ShowBlankPage();
  if (!gSetupFormsLoaded && !LoadSetupForms()) return;
  gSetupFormsLoaded = TRUE;
  OpenAdvancedStartForm();
  // A non-zero byte asks for the simple mode at entry; that page is not part of this
  // build, so the advanced mode stays.
  UINT8 simpleMode = 0;
  if (ReadCachedSetupByte(SETUP_SIMPLE_MODE_OFFSET, &simpleMode) && simpleMode != 0)
    DEBUG_PRINT(1, "StartGraphicalSetup: the simple mode was asked for; the advanced mode is shown\n");
}

VOID FinishGraphicalSetup(VOID) {
  // The on-screen input panel (the pointer support) is hidden while setup is left.
  INPUT_PANEL_PROTOCOL *panel = GetInputPanel();
  if (panel != nullptr && panel->Hide != nullptr) panel->Hide(panel);
  if (memcmp(gCurrentLanguage, gEntryLanguage, sizeof(gEntryLanguage)) == 0) return;
  // The kept copy may fill the record: the record stays terminated.
  memcpy(gCurrentLanguage, gEntryLanguage, sizeof(gEntryLanguage));
  gCurrentLanguage[sizeof(gCurrentLanguage) - 1] = 0;
  RefreshAllPageNodes();
}

UINTN ConfirmLoadPreviousValuesShortcut(NODE_DESCRIPTOR *Descriptor, VOID *Data) {
  (VOID) Descriptor;
  (VOID) Data;
  ShowConfirmBox(STR_LOAD_PREVIOUS_VALUES, STR_LOAD_PREVIOUS_VALUES_QUERY, CONFIRM_ACTION_LOAD_PREVIOUS_VALUES);
  return 0;
}

UINTN ConfirmLoadDefaultsShortcut(NODE_DESCRIPTOR *Descriptor, VOID *Data) {
  (VOID) Descriptor;
  (VOID) Data;
  ShowConfirmBox(STR_LOAD_OPTIMIZED_DEFAULTS, STR_LOAD_OPTIMIZED_DEFAULTS_QUERY, CONFIRM_ACTION_LOAD_OPTIMIZED_DEFAULTS);
  return 0;
}

UINTN ConfirmSaveAndExitShortcut(NODE_DESCRIPTOR *Descriptor, VOID *Data) {
  (VOID) Descriptor;
  (VOID) Data;
  ShowConfirmBox(STR_SAVE_AND_EXIT, STR_SAVE_AND_EXIT_QUERY, CONFIRM_ACTION_SAVE_AND_EXIT);
  return 0;
}
