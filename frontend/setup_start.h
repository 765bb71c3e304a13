// The start of the graphical setup and what happens when the user leaves it: the forms
// parsed and the value caches loaded on the first run of a visit, the setup-start hooks,
// the values and the language kept as they were at entry, the advanced mode page built
// and opened on its start form; on leaving, the language of the entry put back. Also the
// shortcut buttons of the advanced mode's header that ask for a confirmation.
#pragma once

#include "engine/variable_cache.h"
#include "frontend/model/layout_nodes.h"
#include "uefi/uefi.h"

// The form the advanced mode opens on ("Main").
#define SETUP_START_FORM_ID 10004
// "SIBoardItemControl": 29 bytes; byte 9 set removes the brand logo.
#define BOARD_ITEM_VARIABLE_NAME u"SIBoardItemControl"
#define BOARD_ITEM_VARIABLE_BYTES 29
#define BOARD_ITEM_BYTE_OFFSET 9
inline EFI_GUID gBoardItemControlGuid = {0x0024FD50, 0x3BC1, 0x436C, {0xBD, 0xDD, 0x2C, 0x92, 0x51, 0x5C, 0x12, 0x85}};
// "CheckFavDelAll": 1 byte; 0 or missing: the default favourites are seeded.
#define FAVORITES_CLEARED_VARIABLE_NAME u"CheckFavDelAll"
inline EFI_GUID gFavoritesClearedGuid = {0x4034591C, 0x48EA, 0x4CDC, {0x86, 0x4F, 0xE7, 0xCB, 0x61, 0xCF, 0xD0, 0xF2}};
// The platform's "Setup" variable and the byte that asks for the simple mode at entry.
#define PLATFORM_SETUP_VARIABLE_NAME u"Setup"
inline EFI_GUID gPlatformSetupGuid = {0xEC87D643, 0xEBA4, 0x4BB5, {0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9}};
#define SETUP_SIMPLE_MODE_OFFSET 448
// Action codes of RunCallbackOnLoadQuestions around the cache loading.
#define SETUP_START_CALLBACK_BEFORE_LOAD 3
#define SETUP_START_CALLBACK_AFTER_LOAD 2

// Starts the graphical setup (run on every visit that does not open the updater).
VOID StartGraphicalSetup(VOID);
// When the user leaves setup by an exit action: pointer support told, and a language
// changed in setup set back to the one of the entry (every page's texts read again).
VOID FinishGraphicalSetup(VOID);

// The byte at Offset of the engine's cached "Setup" variable; false when the variable is
// not in the cache or is not longer than Offset.
BOOLEAN ReadCachedSetupByte(UINT32 Offset, UINT8 *Value);

// The board-item byte (byte 9 of "SIBoardItemControl"); kept when the variable is missing.
extern UINT8 gBoardItemByte;

// The language at entry: a copy of the engine's current-language record, taken on the
// first run when the copy is empty. The confirmation dialog's save actions make the saved
// language the one kept here.
#define SETUP_LANGUAGE_RECORD_BYTES 40
extern CHAR8 gEntryLanguage[SETUP_LANGUAGE_RECORD_BYTES];
// The current-language record becomes the language kept at entry.
VOID KeepCurrentLanguageAsEntry(VOID);

// The copy of every variable's cached bytes taken at the first entry (one VALUE_BUFFER per
// variable index), kept for the change log; null before it is taken.
extern VALUE_BUFFER *gSetupEntryCopies;
extern UINT32 gSetupEntryCopyCount;
// Frees the entry copies (the engine's clean-up at the end of a visit calls it).
VOID FreeSetupEntryCopies(VOID);

// Shortcut buttons of the advanced mode's header (row callbacks of their owned records):
// each fills the confirmation dialog with its box and shows it. Always 0.
UINTN ConfirmLoadPreviousValuesShortcut(NODE_DESCRIPTOR *Descriptor, VOID *Data);
UINTN ConfirmLoadDefaultsShortcut(NODE_DESCRIPTOR *Descriptor, VOID *Data);
UINTN ConfirmSaveAndExitShortcut(NODE_DESCRIPTOR *Descriptor, VOID *Data);
