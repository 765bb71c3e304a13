// SETUP_UI_OVERRIDE_PROTOCOL: another driver's user interface for the setup engine's
// boxes and password prompts. When it is installed the engine hands it its state (each
// item as the address of the engine's own variable) and forwards every box operation to
// it with the operation's own arguments; the override's status is returned unchanged.
#pragma once

#include "uefi/protocol/post_manager.h"
#include "uefi/uefi.h"

inline EFI_GUID gSetupUiOverrideProtocolGuid = {
    0x113FD31A, 0xBE8B, 0x418B, {0xB0, 0x34, 0x7E, 0xAF, 0xE5, 0xC6, 0x0C, 0x99}};

// Items of HandOverItem (slot 14), called as (item, 1, input, output) with the address
// of the engine's variable: the HII handle as input; the language table as input with its
// count as output; every other item as output (the override may write through it).
//   0 EFI_HII_HANDLE            the driver's own package list
//   3 LANGUAGE_ENTRY * / UINT64 the language table and its count
//   4 EFI_GRAPHICS_OUTPUT_PROTOCOL *  the screen's graphics output
//   5 UINT64                    POST_STATUS
//   6 BOOLEAN                   the logo-shown flag
//   7 LOGO_STATE_BLOCK          override placement and keep-logo flag
//   8, 9 UINT16                 the next free Boot#### and Driver#### numbers
//   12 UINT8 *                  the engine's copy of the published boot-graphics table
//   13 UINTN                    that table's ACPI table key
#define SETUP_UI_ITEM_HII_HANDLE 0
#define SETUP_UI_ITEM_LANGUAGES 3
#define SETUP_UI_ITEM_GRAPHICS_OUTPUT 4
#define SETUP_UI_ITEM_POST_STATUS 5
#define SETUP_UI_ITEM_LOGO_SHOWN 6
#define SETUP_UI_ITEM_LOGO_STATE 7
#define SETUP_UI_ITEM_NEXT_BOOT_OPTION 8
#define SETUP_UI_ITEM_NEXT_DRIVER_OPTION 9
#define SETUP_UI_ITEM_BOOT_GRAPHICS_TABLE 12
#define SETUP_UI_ITEM_BOOT_GRAPHICS_KEY 13

// Kinds of PasswordPrompt (slot 15).
#define SETUP_UI_PROMPT_AT_POST 0
#define SETUP_UI_PROMPT_SETUP_ENTRY 1

struct SETUP_UI_OVERRIDE_PROTOCOL;

typedef EFI_STATUS(EFIAPI *SETUP_UI_HAND_OVER_ITEM)(UINTN Item, UINTN Flag, VOID *Input, VOID *Output);
typedef EFI_STATUS(EFIAPI *SETUP_UI_START)(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
typedef EFI_STATUS(EFIAPI *SETUP_UI_DRAW_PASSWORD_BOX)(UINT16 PromptId, UINTN FieldWidth, UINTN *Column,
                                                      UINTN *Row);
typedef EFI_STATUS(EFIAPI *SETUP_UI_PASSWORD_MESSAGE)(UINTN Width, UINT16 StringId, UINTN Column, UINTN Row,
                                                     UINT8 Wait);
typedef EFI_STATUS(EFIAPI *SETUP_UI_READ_PASSWORD_TEXT)(CHAR16 *Buffer, UINTN MaxCharacters, UINTN Column,
                                                       UINTN Row);
// Asks for a password with the given number of tries; the access level granted (0: none).
typedef UINT32(EFIAPI *SETUP_UI_PASSWORD_PROMPT)(UINTN Kind, UINTN Tries);

// Eighteen slots in this order; slots 3, 13, 16 and 17 are the override's own and are not
// called by the engine. A slot left null is treated as absent: the engine then does that
// work itself.
typedef struct SETUP_UI_OVERRIDE_PROTOCOL {
  POST_MGR_MESSAGE_BOX MessageBox;                  // 0
  POST_MGR_INIT_PROGRESS_BAR InitProgressBar;       // 1
  POST_MGR_DRAW_PROGRESS_BAR DrawProgressBar;       // 2
  VOID *Reserved3;                                  // 3
  POST_MGR_INFO_BOX InfoBox;                        // 4
  POST_MGR_SELECTION_POPUP SelectionPopup;          // 5
  POST_MGR_MESSAGE_BOX_EX MessageBoxEx;             // 6
  POST_MGR_PROGRESS_BOX ProgressBox;                // 7
  POST_MGR_POPUP_MENU PopupMenu;                    // 8
  SETUP_UI_READ_PASSWORD_TEXT ReadPasswordText;     // 9
  SETUP_UI_DRAW_PASSWORD_BOX DrawPasswordBox;       // 10
  SETUP_UI_PASSWORD_MESSAGE ShowPasswordMessage;    // 11
  SETUP_UI_START Start;                             // 12
  VOID *Reserved13;                                 // 13
  SETUP_UI_HAND_OVER_ITEM HandOverItem;             // 14
  SETUP_UI_PASSWORD_PROMPT PasswordPrompt;          // 15
  VOID *Reserved16;                                 // 16
  VOID *Reserved17;                                 // 17
} SETUP_UI_OVERRIDE_PROTOCOL;
static_assert(sizeof(SETUP_UI_OVERRIDE_PROTOCOL) == 18 * 8);
