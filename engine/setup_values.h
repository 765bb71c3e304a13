// Whole-setup actions on the variable cache: discard the edits (load the stored values),
// load the optimized defaults, save every change, leave without saving, and delete a boot
// or driver option. The boot and driver orders need more than a byte copy at each step:
// their cached values carry the disabled marker (NextFree...OptionNumber) and the options'
// active bits live in the Boot#### and Driver#### variables.
//
// Deleting an option takes it out of the table and of the cached order at once; its load
// option variable is deleted only when the values are saved (DeletePendingOptionVariables),
// so that discarding the edits brings the option back.
#pragma once

#include "engine/variable_cache.h"
#include "forms/form_model.h"
#include "uefi/uefi.h"

// Signalled after the stored values were loaded again, after the defaults were loaded,
// before the values are written and after they were written.
inline EFI_GUID AFTER_LOAD_PREVIOUS_SIGNAL_GUID = {
    0xAD138458, 0xC1BF, 0x4D2A, {0xA8, 0x06, 0x6D, 0xFD, 0xA0, 0x04, 0x02, 0x4F}};
inline EFI_GUID AFTER_LOAD_DEFAULTS_SIGNAL_GUID = {
    0x855FBEB3, 0x0535, 0x4A69, {0x9B, 0x6C, 0x2A, 0x90, 0xE5, 0x73, 0x97, 0x07}};
inline EFI_GUID BEFORE_SAVE_SIGNAL_GUID = {
    0xF7AE935C, 0xE0CF, 0x42C6, {0xA6, 0x34, 0xE9, 0x2D, 0x73, 0xAE, 0xB1, 0x07}};
inline EFI_GUID AFTER_SAVE_SIGNAL_GUID = {
    0xD84BEFF0, 0x159A, 0x4B60, {0x9A, 0xB9, 0xAC, 0x5C, 0x47, 0x4B, 0xD3, 0xB1}};

// The prompts' strings in the driver's own package (title, text).
#define STRING_ID_LOAD_PREVIOUS_TITLE 0x0020
#define STRING_ID_LOAD_PREVIOUS_TEXT 0x0021
#define STRING_ID_LOAD_DEFAULTS_TITLE 0x0025
#define STRING_ID_LOAD_DEFAULTS_TEXT 0x0027
#define STRING_ID_SAVE_EXIT_TITLE 0x0028
#define STRING_ID_SAVE_EXIT_TEXT 0x002A
#define STRING_ID_SAVE_RESET_TITLE 0x002B
#define STRING_ID_SAVE_RESET_TEXT 0x002D
#define STRING_ID_EXIT_NO_SAVE_TITLE 0x0030
#define STRING_ID_EXIT_NO_SAVE_TEXT 0x0031
#define STRING_ID_SECURE_BOOT_WARNING_TITLE 0x0048
#define STRING_ID_SECURE_BOOT_WARNING_TEXT 0x0049

// The varstore id of the variable that records a pending reset when the values are saved.
#define RESET_RECORD_VARSTORE_ID 0xF017

// Set while the defaults are copied: the engine's BrowserCallback then serves the drivers
// that answer the standard-defaults callback.
extern BOOLEAN gBrowserCallbackOpen;

// A yes/no box of two strings of the driver's package: TRUE when the first button (yes)
// was chosen.
BOOLEAN AskSetupQuestion(UINT16 TitleId, UINT16 TextId);

// Drops the edits: the cache is loaded again from storage. With Ask the user is asked
// first; a declining answer is returned as EFI_ABORTED and nothing changes. Otherwise the
// status of the final signal.
EFI_STATUS LoadPreviousValues(BOOLEAN Ask);
// Copies each question's default from Defaults (an array indexed by variable index, as
// gStandardDefaultCache; null takes the standard defaults) into the live cache. With
// Prompt the user is asked first.
VOID LoadOptimizedDefaults(VALUE_BUFFER *Defaults, BOOLEAN Prompt);
// The default and member of HOOK_LOAD_OPTIMIZED_DEFAULTS: Context is the defaults array,
// Value the prompt flag.
VOID RunLoadOptimizedDefaults(VOID *Context, UINT64 Value);
// Writes every changed variable; TRUE when the values were written.
BOOLEAN SaveChanges(BOOLEAN Prompt);
// SaveChanges with the save-and-reset prompt; on success the setup ends with a reset.
VOID SaveAndRequestReset(VOID);
// Asks; on yes drops the edits and returns 1, on no returns 0.
UINT8 ExitWithoutSaving(VOID);
// Takes an EFI boot option out of the table and the cached BootOrder; its Boot####
// variable goes at the next save.
VOID DeleteBootOption(UINT16 OptionNumber);
// The same for a driver option, DriverOrder and Driver####.
VOID DeleteDriverOption(UINT16 OptionNumber);
// Deletes the Boot#### and Driver#### variables of the options deleted since the last
// save or discard, and forgets them. Every save calls it.
VOID DeletePendingOptionVariables(VOID);
// Forgets the deleted options without touching their variables (discarding the edits).
VOID ForgetPendingOptionDeletions(VOID);
// Number of deletions waiting for the save (tests and the save's callers).
UINTN PendingOptionDeletionCount(VOID);
// The special items of the text-mode pages: TRUE when the control was handled.
BOOLEAN HandleBootOverride(CONTROL_INFO *Control);
