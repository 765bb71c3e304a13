// The confirmation page and what its two buttons do. The page is built once when the
// graphical setup starts; every question fills its title, message and the action number
// of both buttons and shows it. "Ok" carries the action out (save, discard, load
// defaults, leave setup, close a box ...), "Cancel" goes back to the page the user came
// from. The function keys and the exit items of the engine's pages open it.
#include "frontend/pages/confirm_dialog.h"

#include <string.h>

#include "common/debug.h"
#include "common/globals.h"
#include "common/pool.h"
#include "engine/defaults.h"
#include "engine/engine_globals.h"
#include "engine/hii_strings.h"
#include "engine/hooks.h"
#include "engine/setup_values.h"
#include "engine/variable_cache.h"
#include "frontend/model/frontend_state.h"
#include "frontend/model/node_binding.h"
#include "frontend/pages/advanced_navigation.h"
#include "frontend/pages/edit_box.h"
#include "frontend/pages/message_box.h"
#include "frontend/page_navigation.h"
#include "frontend/setup_start.h"
#include "toolkit/event_loop.h"
#include "toolkit/widgets/widget_base.h"

// --- The stored boxes -----------------------------------------------------------------------

#define BOX(title, message) {0, (title), 0, 0, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, (message), {0, 0, 0, 0, 0, 0}}
const BOX_RECORD gSaveAndExitBox = BOX(40, 42);
const BOX_RECORD gExitWithoutSavingBox = BOX(48, 49);
const BOX_RECORD gResetWithoutSavingBox = BOX(50, 51);
const BOX_RECORD gSaveSetupValuesBox = BOX(46, 47);
const BOX_RECORD gLoadPreviousValuesBox = BOX(32, 33);
const BOX_RECORD gLoadOptimizedDefaultsBox = BOX(37, 39);
const BOX_RECORD gSaveUserDefaultsBox = BOX(52, 47);
const BOX_RECORD gRestoreUserDefaultsBox = BOX(53, 54);
const BOX_RECORD gSaveAndResetBox = BOX(43, 45);
const BOX_RECORD gGeneralHelpBox = BOX(177, 179);
const BOX_RECORD gSecureBootWarningBox = BOX(72, 73);
#undef BOX

namespace {

// --- The page's rows and look ----------------------------------------------------------------

#define VALUE_KIND_TEXT_BY_ID 105
#define KEY_BACKDROP 4097
#define KEY_BAND 4098
#define KEY_TITLE 4099
#define KEY_MESSAGE 4100

#define WHITE 0xFFFFFFFFu
#define BACKDROP_COLOUR 0xC0000000u
#define BAND_COLOUR 0xFF3A3A3Au
#define BUTTON_COLOUR 0xFF5A5A5Au
#define BUTTON_FOCUS_COLOUR 0xFFC00000u


// Geometry in the 1024 x 768 design space; ApplyPropertyTable scales it to the screen.
const PROPERTY_TABLE_ROW kConfirmProperties[] = {
    GEOMETRY(CONFIRM_NODE_KEY_ROOT, 0, 0, 1024, 768), PROP_END(CONFIRM_NODE_KEY_ROOT),
    GEOMETRY(KEY_BACKDROP, 0, 0, 1024, 768), PROP4(KEY_BACKDROP, PROP_BACKGROUND_COLOR, BACKDROP_COLOUR),
    PROP_END(KEY_BACKDROP),
    GEOMETRY(KEY_BAND, 0, 229, 1024, 350), PROP4(KEY_BAND, PROP_BACKGROUND_COLOR, BAND_COLOUR), PROP_END(KEY_BAND),
    GEOMETRY(KEY_TITLE, 225, 239, 600, 30), PROP4(KEY_TITLE, PROP_FONT_SIZE, 18),
    PROP4(KEY_TITLE, PROP_TEXT_COLOR, WHITE), PROP_END(KEY_TITLE),
    GEOMETRY(KEY_MESSAGE, 225, 279, 600, 240), PROP4(KEY_MESSAGE, PROP_FONT_SIZE, 14),
    PROP4(KEY_MESSAGE, PROP_TEXT_COLOR, WHITE), PROP_END(KEY_MESSAGE),
    GEOMETRY(CONFIRM_NODE_KEY_OK, 520, 534, 130, 35), PROP4(CONFIRM_NODE_KEY_OK, PROP_FONT_SIZE, 14),
    PROP4(CONFIRM_NODE_KEY_OK, PROP_TEXT_COLOR, WHITE), PROP4(CONFIRM_NODE_KEY_OK, PROP_BACKGROUND_COLOR, BUTTON_COLOUR),
    PROP4(CONFIRM_NODE_KEY_OK, PROP_FOCUSED_TEXT_COLOR, WHITE),
    PROP4(CONFIRM_NODE_KEY_OK, PROP_FOCUSED_BACKGROUND_COLOR, BUTTON_FOCUS_COLOUR), PROP_END(CONFIRM_NODE_KEY_OK),
    GEOMETRY(CONFIRM_NODE_KEY_CANCEL, 660, 534, 130, 35), PROP4(CONFIRM_NODE_KEY_CANCEL, PROP_FONT_SIZE, 14),
    PROP4(CONFIRM_NODE_KEY_CANCEL, PROP_TEXT_COLOR, WHITE),
    PROP4(CONFIRM_NODE_KEY_CANCEL, PROP_BACKGROUND_COLOR, BUTTON_COLOUR),
    PROP4(CONFIRM_NODE_KEY_CANCEL, PROP_FOCUSED_TEXT_COLOR, WHITE),
    PROP4(CONFIRM_NODE_KEY_CANCEL, PROP_FOCUSED_BACKGROUND_COLOR, BUTTON_FOCUS_COLOUR),
    PROP_END(CONFIRM_NODE_KEY_CANCEL),
    PROP_END(0),
};

// Value, string id, value kind, node type, parent row, row id, node key.
const PAGE_ROW kConfirmRows[CONFIRM_PAGE_NODES + 1] = {
    {0, 0, 0, NODE_TYPE_ANIMATED_PAGE, 0, CONFIRM_ROW_ROOT, CONFIRM_NODE_KEY_ROOT},
    {0, 0, 0, NODE_TYPE_IMAGE_PAIR, CONFIRM_ROW_ROOT, 63, KEY_BACKDROP},
    {0, 0, 0, NODE_TYPE_IMAGE_PAIR, CONFIRM_ROW_ROOT, 64, KEY_BAND},
    {0, 0, VALUE_KIND_TEXT_BY_ID, NODE_TYPE_TEXT_LABEL, CONFIRM_ROW_ROOT, CONFIRM_ROW_TITLE, KEY_TITLE},
    {0, 0, VALUE_KIND_TEXT_BY_ID, NODE_TYPE_TEXT_LABEL, CONFIRM_ROW_ROOT, CONFIRM_ROW_MESSAGE, KEY_MESSAGE},
    {(UINT64)(UINTN)&OnConfirmOk, CONFIRM_STRING_OK, VALUE_KIND_TEXT_BY_ID, NODE_TYPE_PUSH_BUTTON, CONFIRM_ROW_ROOT,
     CONFIRM_ROW_OK, CONFIRM_NODE_KEY_OK},
    {(UINT64)(UINTN)&OnConfirmCancel, CONFIRM_STRING_CANCEL, VALUE_KIND_TEXT_BY_ID, NODE_TYPE_PUSH_BUTTON,
     CONFIRM_ROW_ROOT, CONFIRM_ROW_CANCEL, CONFIRM_NODE_KEY_CANCEL},
    {0, 0, 0, 0, 0, 0, 0},
};

// The node array of the page (its first node is the root).
LAYOUT_NODE *gConfirmNodes = nullptr;

CONFIRM_TEXT_DATA *TextOf(LAYOUT_NODE *Node) {
  if (!NodeHasDescriptor(Node) || Node->Descriptor->Kind != NODE_KIND_OWNED) return nullptr;
  return (CONFIRM_TEXT_DATA *)Node->Descriptor->Data;
}

CEventLoop *Loop() { return PeekEventLoop(); }

VOID EndEventLoop() {
  CEventLoop *loop = Loop();
  if (loop != nullptr) loop->MainLoopExit = 1;
}

VOID EndModalLoop() {
  CEventLoop *loop = Loop();
  if (loop != nullptr) loop->ModalExit = 1;
}

VOID ReturnToBasePage() {
  if (gBasePageNode != nullptr) ShowPageNode(gBasePageNode, gBaseFocus);
}

// Back to the base page; on the advanced page the focus goes to the control it remembered.
VOID ReturnWithAdvancedFocus() {
  if (gBasePageNode == nullptr) return;
  NODE_DESCRIPTOR *focus = gBaseFocus;
  if (gBasePageNode == gAdvancedPageNode && gAdvancedRememberedFocus != nullptr) focus = gAdvancedRememberedFocus;
  ShowPageNode(gBasePageNode, focus);
}

BOOLEAN ShownPageIsAdvanced() { return gAdvancedPageNode != nullptr && gShownPageNode == gAdvancedPageNode; }

// Discarding: the values go back to the stored ones. A reset asked for earlier stays only
// when values were saved in this visit (they need it).
VOID DiscardChanges() {
  if (!SavedThisSessionFlag) ResetRequiredFlag = 0;
  EFI_STATUS status = LoadPreviousValues(FALSE);
  if (EFI_ERROR(status)) DEBUG_PRINT(1, "OnConfirmOk: LoadPreviousValues %r\n", status);
  RefreshAllPages();
}

// The engine's stored language (variable 1 as read with the caches) becomes the current
// language record; a value that does not fit the record is cut, and the record stays
// terminated.
VOID TakeStoredLanguage() {
  const VALUE_BUFFER *stored = &gDefaultsLanguageValue;
  if (stored->Buffer == nullptr || stored->Size == 0) return;
  UINTN bytes = stored->Size < sizeof(gCurrentLanguage) - 1 ? (UINTN)stored->Size : sizeof(gCurrentLanguage) - 1;
  memset(gCurrentLanguage, 0, sizeof(gCurrentLanguage));
  memcpy(gCurrentLanguage, stored->Buffer, bytes);
}

// The save of "Save & Exit" (and of its reset variant): the event loop ends only when the
// values were written; a save stopped by a no-submit condition stays in setup, so the
// user does not leave believing the changes were kept.
VOID SaveAndLeave(BOOLEAN Reset) {
  if (!SaveChangesFromFrontEnd()) {
    ReturnToBasePage();
    return;
  }
  if (Reset) ResetRequiredFlag = 1;
  EndEventLoop();
}

VOID WritePendingBootOrder() {
  if (gPendingBootOrderCopy == nullptr) return;
  // The result is not checked: the copy goes either way.
  gRT->SetVariable((CHAR16 *)u"BootOrder", &gEfiGlobalVariableGuid, 7, gPendingBootOrderBytes,
                   gPendingBootOrderCopy);
  FreeAndNullPointer((VOID **)&gPendingBootOrderCopy);
}

UINT32 ActionOf(NODE_DESCRIPTOR *Descriptor, BOOLEAN *Valid) {
  *Valid = FALSE;
  if (Descriptor == nullptr || Descriptor == NODE_NO_DESCRIPTOR || Descriptor->Kind != NODE_KIND_OWNED ||
      Descriptor->Data == nullptr)
    return 0;
  *Valid = TRUE;
  return ((const CONFIRM_TEXT_DATA *)Descriptor->Data)->Action;
}

}  // namespace

// --- Building and filling -----------------------------------------------------------------------

VOID FreeConfirmDialogPage(VOID) {
  if (gConfirmNodes == nullptr) return;
  LAYOUT_NODE *root = gConfirmDialogNode != nullptr ? gConfirmDialogNode : gConfirmNodes;
  if (NodeVisual(root) != nullptr) DestroyNodeWidgets(root);
  DestroyLayoutTree(root);
  FreeAndNullPointer((VOID **)&gConfirmNodes);
  if (gShownPageNode == gConfirmDialogNode) gShownPageNode = nullptr;
  gConfirmDialogNode = nullptr;
}

LAYOUT_NODE *BuildConfirmDialogPageWithout(const UINT32 *RowIds, UINT32 RowIdCount) {
  FreeConfirmDialogPage();
  PAGE_ROW rows[CONFIRM_PAGE_NODES + 1];
  memcpy(rows, kConfirmRows, sizeof(rows));
  UINT32 count = CONFIRM_PAGE_NODES + 1;
  if (RowIds != nullptr && RowIdCount != 0) RemoveItemsByIdList(rows, &count, RowIds, RowIdCount);
  gConfirmNodes = (LAYOUT_NODE *)AllocateZeroedPoolBuffer(sizeof(LAYOUT_NODE) * CONFIRM_PAGE_NODES);
  if (gConfirmNodes == nullptr) return nullptr;
  LAYOUT_NODE *root = BuildPageFromRows(gConfirmNodes, CONFIRM_PAGE_NODES, rows, kConfirmProperties);
  if (root == nullptr) {
    FreeAndNullPointer((VOID **)&gConfirmNodes);
    return nullptr;
  }
  // The root is a selectable frame; the texts and buttons show their string ids.
  root->Descriptor->ItemKind = ITEM_KIND_SELECTABLE_FRAME;
  root->Selectable = 1;
  gConfirmDialogNode = root;
  InstallConfirmDialogHandlers();
  return root;
}

LAYOUT_NODE *BuildConfirmDialogPage(VOID) { return BuildConfirmDialogPageWithout(nullptr, 0); }

VOID FillConfirmDialog(const BOX_RECORD *Box, UINT32 Action) {
  LAYOUT_NODE *root = gConfirmDialogNode;
  if (Box == nullptr || !NodeHasDescriptor(root) || root->Descriptor->ItemKind != ITEM_KIND_SELECTABLE_FRAME) return;
  for (LAYOUT_NODE *child = root->FirstChild; child != nullptr; child = child->Next) {
    CONFIRM_TEXT_DATA *text = TextOf(child);
    if (text == nullptr) continue;
    switch (child->RowId) {
      case CONFIRM_ROW_TITLE:
        text->StringId = Box->TitleId;
        break;
      case CONFIRM_ROW_MESSAGE:
        text->StringId = Box->MessageId;
        break;
      case CONFIRM_ROW_OK:
        text->StringId = CONFIRM_STRING_OK;
        text->Action = Action;
        break;
      case CONFIRM_ROW_CANCEL:
        text->StringId = CONFIRM_STRING_CANCEL;
        text->Action = Action;
        break;
      default:
        continue;
    }
    RaiseNodeLevel(child, NODE_UPDATE_TEXT);
  }
}

UINT32 GetConfirmDialogAction(VOID) {
  if (gConfirmDialogNode == nullptr) return 0;
  LAYOUT_NODE *ok = FindNodeById(gConfirmDialogNode, CONFIRM_NODE_KEY_OK);
  if (ok == nullptr) ok = FindNodeById(gConfirmDialogNode, CONFIRM_NODE_KEY_CANCEL);
  CONFIRM_TEXT_DATA *text = TextOf(ok);
  return text != nullptr ? text->Action : 0;
}

namespace {

VOID OpenBox(const BOX_RECORD *Box, UINT32 Action) {
  if (gConfirmDialogNode == nullptr) return;
  FillConfirmDialog(Box, Action);
  ShowPageNode(gConfirmDialogNode, nullptr);
}

}  // namespace

VOID ShowConfirmBox(UINT16 TitleId, UINT16 MessageId, UINT32 Action) {
  BOX_RECORD box = {0, TitleId, 0, 0, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, MessageId, {0, 0, 0, 0, 0, 0}};
  OpenBox(&box, Action);
}

VOID ConfirmSaveAndExit(VOID) { OpenBox(&gSaveAndExitBox, CONFIRM_ACTION_SAVE_AND_EXIT); }
VOID ConfirmExitWithoutSaving(VOID) { OpenBox(&gExitWithoutSavingBox, CONFIRM_ACTION_EXIT_WITHOUT_SAVING); }
VOID ConfirmResetWithoutSaving(VOID) { OpenBox(&gResetWithoutSavingBox, CONFIRM_ACTION_RESET_WITHOUT_SAVING); }
VOID ConfirmSaveSetupValues(VOID) { OpenBox(&gSaveSetupValuesBox, CONFIRM_ACTION_SAVE_VALUES); }
VOID ConfirmLoadPreviousValues(VOID) { OpenBox(&gLoadPreviousValuesBox, CONFIRM_ACTION_LOAD_PREVIOUS_VALUES); }
VOID ConfirmLoadOptimizedDefaults(VOID) {
  OpenBox(&gLoadOptimizedDefaultsBox, CONFIRM_ACTION_LOAD_OPTIMIZED_DEFAULTS);
}
VOID ConfirmSaveUserDefaults(VOID) { OpenBox(&gSaveUserDefaultsBox, CONFIRM_ACTION_SAVE_USER_DEFAULTS); }
VOID ConfirmRestoreUserDefaults(VOID) { OpenBox(&gRestoreUserDefaultsBox, CONFIRM_ACTION_RESTORE_USER_DEFAULTS); }

// --- The buttons --------------------------------------------------------------------------------

VOID OnConfirmOk(NODE_DESCRIPTOR *Descriptor) {
  BOOLEAN valid = FALSE;
  UINT32 action = ActionOf(Descriptor, &valid);
  if (!valid) return;
  switch (action) {
    case CONFIRM_ACTION_SAVE_AND_EXIT:
      SaveAndLeave(FALSE);
      return;
    case CONFIRM_ACTION_SAVE_AND_RESET:
      SaveAndLeave(TRUE);
      return;
    case CONFIRM_ACTION_EXIT_WITHOUT_SAVING:
      DiscardChanges();
      SavedThisSessionFlag = 0;
      EndEventLoop();
      return;
    case CONFIRM_ACTION_SAVE_VALUES:
      // The saved language is the one that leaving setup keeps.
      if (SaveChangesFromFrontEnd()) {
        KeepCurrentLanguageAsEntry();
        SavedThisSessionFlag = 1;
      }
      ReturnToBasePage();
      return;
    case CONFIRM_ACTION_LOAD_PREVIOUS_VALUES: {
      EFI_STATUS status = LoadPreviousValues(FALSE);
      if (EFI_ERROR(status)) DEBUG_PRINT(1, "OnConfirmOk: LoadPreviousValues %r\n", status);
      TakeStoredLanguage();
      RefreshAllPageNodes();
      ReturnWithAdvancedFocus();
      return;
    }
    case CONFIRM_ACTION_LOAD_OPTIMIZED_DEFAULTS:
      // The hook's default loads the optimized (standard) defaults without asking again.
      RaiseHookWithArgs(HOOK_LOAD_OPTIMIZED_DEFAULTS, RunLoadOptimizedDefaults, nullptr, 0);
      RefreshAllPages();
      ReturnWithAdvancedFocus();
      return;
    case CONFIRM_ACTION_SAVE_USER_DEFAULTS: {
      EFI_STATUS status = SaveUserDefaults();
      if (EFI_ERROR(status)) DEBUG_PRINT(1, "OnConfirmOk: SaveUserDefaults %r\n", status);
      else KeepCurrentLanguageAsEntry();
      ReturnToBasePage();
      return;
    }
    case CONFIRM_ACTION_RESTORE_USER_DEFAULTS: {
      EFI_STATUS status = RestoreUserDefaults();
      if (EFI_ERROR(status)) DEBUG_PRINT(1, "OnConfirmOk: RestoreUserDefaults %r\n", status);
      RefreshAllPages();
      ReturnWithAdvancedFocus();
      return;
    }
    case CONFIRM_ACTION_RESET_WITHOUT_SAVING:
      ResetRequiredFlag = 1;
      SavedThisSessionFlag = 0;
      EndEventLoop();
      return;
    case CONFIRM_ACTION_WRITE_BOOT_PRIORITY:
      WritePendingBootOrder();
      ReturnToBasePage();
      return;
    case CONFIRM_ACTION_LEAVE_PAGES:
      // Without a front page to go to, leaving the setup pages ends the visit.
      DiscardChanges();
      FinishGraphicalSetup();
      SavedThisSessionFlag = 0;
      EndEventLoop();
      return;
    case CONFIRM_ACTION_APPLY_VALUE_EDIT:
      ApplyValueEditPopup();
      return;
    case CONFIRM_ACTION_REOPEN_VALUE_EDIT:
      ReopenValueEditPopup();
      return;
    case CONFIRM_ACTION_MODAL_BOX:
      gBoxResult = 0;
      EndModalLoop();
      // A box whose caller rebuilt the page's items leaves the page as it is.
      if (gPageItemsRebuilt) return;
      if (gBasePageNode != nullptr) {
        for (LAYOUT_NODE *child = gBasePageNode->FirstChild; child != nullptr; child = child->Next)
          RefreshPageNodeValues(child);
      }
      ReturnToBasePage();
      return;
    case CONFIRM_ACTION_HELP_BOX:
    case CONFIRM_ACTION_CLOSE:
    case CONFIRM_ACTION_CLOSE_2:
    case CONFIRM_ACTION_BOOT_MENU_BACK:
    default:
      // An action outside the table starts nothing: the number came with the box, and no
      // box of this front end asks for a launch.
      ReturnToBasePage();
      return;
  }
}

VOID OnConfirmCancel(NODE_DESCRIPTOR *Descriptor) {
  BOOLEAN valid = FALSE;
  UINT32 action = ActionOf(Descriptor, &valid);
  if (!valid) return;
  switch (action) {
    case CONFIRM_ACTION_MODAL_BOX:
      gBoxResult = 1;
      EndModalLoop();
      ReturnToBasePage();
      return;
    case CONFIRM_ACTION_APPLY_VALUE_EDIT:
      ReopenValueEditPopup();
      return;
    default:
      ReturnToBasePage();
      return;
  }
}

// --- Refresh of every page ------------------------------------------------------------------

VOID RefreshAllPages(VOID) {
  if (gAdvancedPageNode != nullptr) MarkNodesForRefresh(gAdvancedPageNode);
}

// --- Function keys --------------------------------------------------------------------------

VOID OnEscapeHotkey(UINTN First, UINTN Second, UINTN Third) {
  (VOID) First;
  (VOID) Second;
  (VOID) Third;
  if (ShownPageIsAdvanced()) {
    OpenBox(&gExitWithoutSavingBox, CONFIRM_ACTION_LEAVE_PAGES);
    return;
  }
  ReturnToBasePage();
}

VOID ShowGeneralHelp(UINTN First, UINTN Second, UINTN Third) {
  (VOID) First;
  (VOID) Second;
  (VOID) Third;
  if (ShownPageIsAdvanced()) OpenBox(&gGeneralHelpBox, CONFIRM_ACTION_HELP_BOX);
}

VOID OnPreviousValuesHotkey(UINTN First, UINTN Second, UINTN Third) {
  (VOID) First;
  (VOID) Second;
  (VOID) Third;
  if (ShownPageIsAdvanced()) ConfirmLoadPreviousValues();
}

VOID OnOptimizedDefaultsHotkey(UINTN First, UINTN Second, UINTN Third) {
  (VOID) First;
  (VOID) Second;
  (VOID) Third;
  if (ShownPageIsAdvanced()) ConfirmLoadOptimizedDefaults();
}

// F10: the save question (it stands in for the list of the last changes, which this build
// does not have).
VOID OnSaveHotkey(UINTN First, UINTN Second, UINTN Third) {
  (VOID) First;
  (VOID) Second;
  (VOID) Third;
  if (ShownPageIsAdvanced()) ConfirmSaveAndExit();
}

VOID InstallConfirmDialogHandlers(VOID) { gRefreshAllPagesHandler = RefreshAllPages; }

// --- Exit items -------------------------------------------------------------------------------

// Item 9 (the list of the last changes) asks the save question in this build.
const EXIT_ITEM_ENTRY gExitItemTable[] = {
    {1, ConfirmSaveAndExit},
    {2, ConfirmExitWithoutSaving},
    {9, ConfirmSaveAndExit},
    {10, ConfirmResetWithoutSaving},
    {3, ConfirmSaveSetupValues},
    {4, ConfirmLoadPreviousValues},
    {5, ConfirmLoadOptimizedDefaults},
    {6, ConfirmSaveUserDefaults},
    {7, ConfirmRestoreUserDefaults},
    {EXIT_ITEM_TABLE_END, nullptr},
};

BOOLEAN RunExitItem(UINT16 Code) {
  for (const EXIT_ITEM_ENTRY *entry = gExitItemTable; entry->Code != EXIT_ITEM_TABLE_END; entry++) {
    if (entry->Code != Code) continue;
    if (entry->Handler != nullptr) entry->Handler();
    return TRUE;
  }
  return FALSE;
}
