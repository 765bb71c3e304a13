// Navigation of the advanced mode: opening a form page (rendered on first use), choosing a
// tab, going back to the parent form, putting the focus back on the control that had it,
// sliding the pages, and the shortcut buttons of the advanced header and bottom bar (a
// tooltip while the pointer is over them, their action when pressed).
#pragma once

#include "frontend/form_row_door.h"
#include "frontend/model/layout_nodes.h"
#include "uefi/uefi.h"

// Node keys this navigation looks for.
#define NAV_NODE_KEY_TAB_STRIP 30744
#define NAV_NODE_KEY_FORM_LIST 30747
#define NAV_NODE_KEY_FORM_ROW 30748
#define NAV_NODE_KEY_BACK_HEADER 0x10011
// The favourites tab's form.
#define NAV_FAVORITES_FORM_ID 10003

// Tooltip geometry of the shortcut buttons.
#define SHORTCUT_TIP_WIDTH 115
#define SHORTCUT_TIP_HEIGHT 25
#define SHORTCUT_TIP_POINTER_GAP 32     // below the pointer
#define SHORTCUT_TIP_FIT_X 115          // room the tip needs to the right of the pointer
#define SHORTCUT_TIP_FIT_Y 57           // and below it
#define SHORTCUT_TIP_EDGE_MARGIN 125    // kept on screen: x := W - this
#define SHORTCUT_WIDE_TIP_WIDTH 295
#define SHORTCUT_WIDE_TIP_HEIGHT 200
#define SHORTCUT_WIDE_TIP_LEFT 300      // placed this far left of the button
#define SHORTCUT_BELOW_GAP 3            // gap under a button (wide tip, dialogs)

// The pointer events a shortcut callback gets (its data points at one of these; no data
// means the button was pressed).
#define SHORTCUT_POINTER_ENTERED 0
#define SHORTCUT_POINTER_LEFT 1

// Tooltip string ids.
#define SHORTCUT_TIP_LANGUAGE 525
#define SHORTCUT_TIP_LIGHTING 551
#define SHORTCUT_TIP_HOT_KEYS 520
#define SHORTCUT_TIP_SEARCH 194

// --- Navigation state --------------------------------------------------------------------
// The form row shown before the current one (gCurrentFormRow of the front-end state is the
// current one).
extern LAYOUT_NODE *gPreviousFormRow;
// Set by the page-item rebuild: opening a form puts the focus back on its remembered
// control. Here the same flag as gPageItemsRebuilt (one flag, two names).
extern UINT8 &gRestoreFocusFlag;
// Set while FocusAdvancedTab gives a tab the focus (the tab callback then does not slide).
extern UINT8 gTabFocusFlag;
// Favourites navigation: the form was entered from the favourites tab, how many forms deep
// the user went below it, and whether the current move is a step back.
extern UINT8 gFavoritesNavigation;
extern UINT8 gFavoritesDepth;
extern UINT8 gFavoritesGoingBack;
// The last tab chosen (focused when the advanced page is shown again) and the base focus
// when the user switched to the overview page.
extern NODE_DESCRIPTOR *gAdvancedRememberedFocus;
extern NODE_DESCRIPTOR *gModeSwitchFocus;
// The scrolling ancestor of the control last brought into view.
extern CWidget *gWidgetBroughtIntoView;

// Clears the navigation state (the advanced page is built anew, and in tests).
VOID ResetAdvancedNavigation(VOID);

// --- Moving between forms ----------------------------------------------------------------
// Opens the form page of the engine page (rendering its row on first use). Declared also in
// the engine's door header.
VOID EnterAdvancedForm(UINT32 PageIndex);
// The tab buttons' callback. Always 0.
UINTN OnAdvancedTabSelected(NODE_DESCRIPTOR *Tab, VOID *Data);
// Left and right on the advanced page's forms: the tab Step places before (-1) or after
// (+1) the current form's tab is chosen, wrapping at the ends.
VOID SelectAdjacentTab(INT32 Step);
// The back header's button callback. Always 0.
UINTN OnFormBackButton(NODE_DESCRIPTOR *Button, VOID *Data);
// Gives the focus to the tab of the form id.
VOID FocusAdvancedTab(UINT16 FormId);
// Stores the page index as the page to open in the tab the page belongs to.
VOID RememberTabPage(UINT32 PageIndex);
// Hides every rendered form row.
VOID HideAllFormRows(VOID);
// The widget to focus for the form row's remembered control, or null.
CWidget *FindRememberedControlWidget(LAYOUT_NODE *FormRow);
// Finishes the slide of the previous and the current form row at once.
VOID StopFormPageAnimations(VOID);
// Starts the slide between the previous and the current form row.
VOID StartFormPageSlide(VOID);

// --- Shortcut buttons (record callbacks: descriptor, pointer event or null) ---------------
UINTN OnAdvancedLanguageShortcut(NODE_DESCRIPTOR *Button, VOID *Data);
UINTN OnAdvancedLightingShortcut(NODE_DESCRIPTOR *Button, VOID *Data);
UINTN OnHotKeysShortcut(NODE_DESCRIPTOR *Button, VOID *Data);
UINTN OnSearchShortcut(NODE_DESCRIPTOR *Button, VOID *Data);
UINTN OnAdvancedFaqShortcut(NODE_DESCRIPTOR *Button, VOID *Data);
// "JxMode(F7)" (a 0x10015 button).
UINTN OnJxModeButton(NODE_DESCRIPTOR *Button, VOID *Data);
// The F7 entry of the function-key table.
VOID OnModeSwitchHotkey(UINTN First, UINTN Second, UINTN Third);

// Tooltip placements, shared by the shortcut callbacks of both modes. Pointer entered:
// at the pointer (KeepOnScreen: moved left so that it fits), or under the button.
VOID ShowShortcutTipAtPointer(UINT16 StringId, BOOLEAN KeepOnScreen);
VOID ShowShortcutTipUnderButton(NODE_DESCRIPTOR *Button, UINT16 StringId);
// Pointer left: the tip sent to the back and invalidated.
VOID HideShortcutTip(VOID);
