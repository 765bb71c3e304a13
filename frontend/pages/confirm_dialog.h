// The confirmation page: one two-button page that asks every yes/no question of the front
// end (save and exit, exit without saving, load defaults, the general help box, the
// message boxes and the value edit popup's confirmations). A caller fills it from a box
// record and an action number and shows it; "Ok" carries the action out, "Cancel" goes
// back to the page the user came from. Also the function-key handlers and exit items that
// open it, and the refresh of every page tree after values changed wholesale.
#pragma once

#include "frontend/model/layout_nodes.h"
#include "frontend/model/node_events.h"
#include "uefi/uefi.h"

// A stored box record. The engine's text-mode message box reads every field; the front end
// reads only the two string ids.
typedef struct {
  UINT16 Zero0;
  UINT16 TitleId;
  UINT16 Zero1;
  UINT16 Zero2;
  UINT16 Fill[4];  // 0xFFFF in every stored record
  UINT16 MessageId;
  UINT8 Zero3[6];
} BOX_RECORD;
static_assert(sizeof(BOX_RECORD) == 24);
static_assert(offsetof(BOX_RECORD, TitleId) == 2);
static_assert(offsetof(BOX_RECORD, MessageId) == 16);

// The action numbers the two buttons carry.
#define CONFIRM_ACTION_SAVE_AND_EXIT 1
#define CONFIRM_ACTION_EXIT_WITHOUT_SAVING 2
#define CONFIRM_ACTION_SAVE_VALUES 3
#define CONFIRM_ACTION_LOAD_PREVIOUS_VALUES 4
#define CONFIRM_ACTION_LOAD_OPTIMIZED_DEFAULTS 5
#define CONFIRM_ACTION_SAVE_USER_DEFAULTS 6
#define CONFIRM_ACTION_RESTORE_USER_DEFAULTS 7
#define CONFIRM_ACTION_SAVE_AND_RESET 9
#define CONFIRM_ACTION_RESET_WITHOUT_SAVING 10
#define CONFIRM_ACTION_WRITE_BOOT_PRIORITY 15
#define CONFIRM_ACTION_LEAVE_PAGES 16
#define CONFIRM_ACTION_APPLY_VALUE_EDIT 18
#define CONFIRM_ACTION_REOPEN_VALUE_EDIT 19
#define CONFIRM_ACTION_HELP_BOX 20
#define CONFIRM_ACTION_CLOSE 21
#define CONFIRM_ACTION_MODAL_BOX 22
#define CONFIRM_ACTION_CLOSE_2 23
#define CONFIRM_ACTION_BOOT_MENU_BACK 24

// The string ids of the page's own texts and of its boxes.
#define CONFIRM_STRING_OK 56
#define CONFIRM_STRING_CANCEL 57

// Row ids and node keys of the page.
#define CONFIRM_ROW_ROOT 62
#define CONFIRM_ROW_TITLE 65
#define CONFIRM_ROW_MESSAGE 66
#define CONFIRM_ROW_OK 67
#define CONFIRM_ROW_CANCEL 68
#define CONFIRM_NODE_KEY_ROOT 4096
#define CONFIRM_NODE_KEY_OK 4101
#define CONFIRM_NODE_KEY_CANCEL 4102
#define CONFIRM_PAGE_NODES 7

// The owned data of the page's nodes: a NODE_TEXT_DATA (string id, then the row callback
// as its value) whose buttons keep the action as a u32 right after the string id.
typedef struct {
  UINT16 StringId;
  UINT32 Action;
  UINT64 Value;
} CONFIRM_TEXT_DATA;
static_assert(sizeof(CONFIRM_TEXT_DATA) == sizeof(NODE_TEXT_DATA));
static_assert(offsetof(CONFIRM_TEXT_DATA, StringId) == offsetof(NODE_TEXT_DATA, StringId));
static_assert(offsetof(CONFIRM_TEXT_DATA, Value) == offsetof(NODE_TEXT_DATA, Value));
static_assert(offsetof(CONFIRM_TEXT_DATA, Action) == 4);

// The stored boxes.
extern const BOX_RECORD gSaveAndExitBox;
extern const BOX_RECORD gExitWithoutSavingBox;
extern const BOX_RECORD gResetWithoutSavingBox;
extern const BOX_RECORD gSaveSetupValuesBox;
extern const BOX_RECORD gLoadPreviousValuesBox;
extern const BOX_RECORD gLoadOptimizedDefaultsBox;
extern const BOX_RECORD gSaveUserDefaultsBox;
extern const BOX_RECORD gRestoreUserDefaultsBox;
extern const BOX_RECORD gSaveAndResetBox;
extern const BOX_RECORD gGeneralHelpBox;
extern const BOX_RECORD gSecureBootWarningBox;

// Builds the page's seven nodes (again when it exists: the old tree and its widgets are
// freed) and keeps the root in gConfirmDialogNode. Null when the allocation failed.
LAYOUT_NODE *BuildConfirmDialogPage(VOID);
// The same without the rows of the given row ids (a one-button box drops row 68).
LAYOUT_NODE *BuildConfirmDialogPageWithout(const UINT32 *RowIds, UINT32 RowIdCount);
// Frees the page (its widgets must be gone) and clears gConfirmDialogNode.
VOID FreeConfirmDialogPage(VOID);
// Gives the page the box's texts and the action; nothing unless the page exists.
VOID FillConfirmDialog(const BOX_RECORD *Box, UINT32 Action);
// Fills the page with the box of these string ids and shows it without a focus target.
VOID ShowConfirmBox(UINT16 TitleId, UINT16 MessageId, UINT32 Action);
// The action carried by the page's buttons (0 when the page does not exist).
UINT32 GetConfirmDialogAction(VOID);

// The confirm handlers: each fills the page with its box and action and shows it.
VOID ConfirmSaveAndExit(VOID);
VOID ConfirmExitWithoutSaving(VOID);
VOID ConfirmResetWithoutSaving(VOID);
VOID ConfirmSaveSetupValues(VOID);
VOID ConfirmLoadPreviousValues(VOID);
VOID ConfirmLoadOptimizedDefaults(VOID);
VOID ConfirmSaveUserDefaults(VOID);
VOID ConfirmRestoreUserDefaults(VOID);

// The two buttons' callbacks (their NODE_TEXT_DATA value): the action is read from the
// pressed button.
VOID OnConfirmOk(NODE_DESCRIPTOR *Descriptor);
VOID OnConfirmCancel(NODE_DESCRIPTOR *Descriptor);

// Marks the advanced page's tree (and the other mode pages' trees when they exist) for
// refresh. Installed as gRefreshAllPagesHandler.
VOID RefreshAllPages(VOID);

// The function keys.
VOID OnEscapeHotkey(UINTN First, UINTN Second, UINTN Third);
VOID ShowGeneralHelp(UINTN First, UINTN Second, UINTN Third);
VOID OnPreviousValuesHotkey(UINTN First, UINTN Second, UINTN Third);
VOID OnOptimizedDefaultsHotkey(UINTN First, UINTN Second, UINTN Third);
VOID OnSaveHotkey(UINTN First, UINTN Second, UINTN Third);

// Installs RefreshAllPages as gRefreshAllPagesHandler (the page's builder does it too).
VOID InstallConfirmDialogHandlers(VOID);

// The exit items: {item code, handler} pairs ended by code 0xFF.
typedef VOID (*EXIT_ITEM_HANDLER)(VOID);
typedef struct {
  UINT8 Code;
  EXIT_ITEM_HANDLER Handler;
} EXIT_ITEM_ENTRY;
#define EXIT_ITEM_TABLE_END 0xFF
extern const EXIT_ITEM_ENTRY gExitItemTable[];
// Runs the handler of the first entry whose code equals Code; false when none.
BOOLEAN RunExitItem(UINT16 Code);
