// The boot menus of the engine: the list of bootable entries, the text BBS menu, the
// boot-device popup and the boot of the chosen entry.
//
// InitBootNowMenu builds the list once per showing of a menu: one entry per boot menu
// entry (an EFI option, or one device of a legacy group), named in BootOrder order. The
// show-boot-menu hook then lets the user choose; its default is the text BBS menu drawn
// straight into the text screen buffer, and the build lists the boot-device popup (the
// post manager's selection popup) in its place. The boot-menu-choice hook boots the choice.
#pragma once

#include "uefi/uefi.h"

// "BbsPopupCalled": written 0x55AA55AA when a choice of the boot menu is booted.
inline EFI_GUID gBbsPopupCalledGuid = {0xB540A530, 0x6978, 0x4DA7, {0x91, 0xCB, 0x72, 0x07, 0xD7, 0x64, 0xD2, 0x62}};
#define BBS_POPUP_CALLED_MARK 0x55AA55AAu

// Entries assumed when "BootNowCount" cannot be read.
#define BOOT_NOW_FALLBACK_COUNT 2

// One entry of the list: its name (owned) and its boot menu entry number.
typedef struct {
  CHAR16 *Name;
  UINT32 EntryIndex;
} BOOT_MENU_ENTRY;

// The list, from InitBootNowMenu until the next call (or FreeBootNowMenu).
extern INT32 gBootMenuCount;
extern BOOT_MENU_ENTRY *gBootMenuEntries;
// The choice: an index into the list, and the flag set when "Enter Setup" was chosen.
extern UINT16 gBootMenuSelection;
extern UINT8 gBootMenuEnterSetup;

// The text BBS menu's geometry (cells).
#define BOOT_MENU_FRAME_COLUMN 17
#define BOOT_MENU_FRAME_WIDTH 35
#define BOOT_MENU_TITLE_ROW 8
#define BOOT_MENU_TITLE_COLUMN 30
#define BOOT_MENU_LIST_FRAME_ROW 9
#define BOOT_MENU_ENTRY_COLUMN 20
#define BOOT_MENU_FIRST_ENTRY_ROW 10
#define BOOT_MENU_MARK_COLUMN 50
#define BOOT_MENU_VISIBLE_MAX 8
// Names longer than this show as their first BOOT_MENU_NAME_KEEP characters and "...".
#define BOOT_MENU_NAME_MAX 28
#define BOOT_MENU_NAME_KEEP 25

// The directions of the text menu's moves.
#define BOOT_MENU_UP (-1)
#define BOOT_MENU_DOWN 1

// Prepares the console for setup, counts the boot menu entries into "BootNowCount", loads
// the variable cache (its failure is returned), sets the 31 x 100 screen and lists the
// entries. The list never holds more entries than exist, whatever "BootNowCount" says.
EFI_STATUS InitBootNowMenu(VOID);
// Frees the list.
VOID FreeBootNowMenu(VOID);

// Default of the show-boot-menu hook: the text BBS menu; leaves the choice in
// gBootMenuSelection (Escape: 0 and the normal-boot hook). Nothing without a console.
VOID ShowTextBootMenu(VOID);
// The boot-device popup through the post manager's selection popup: leaves the choice in
// gBootMenuSelection, or sets gBootMenuEnterSetup. Returns the locate failure of the post
// manager, else the status of resetting "BootFlow" to 0.
EFI_STATUS ShowBootDevicePopup(VOID);
// Member of the show-boot-menu hook: the boot-device popup.
VOID ShowBootDevicePopupMember(VOID);

// The text menu's parts.
VOID ShortenBootMenuNames(VOID);
// Draws (or blanks) the scroll mark of one direction for a window that starts at
// FirstVisible: BOOT_MENU_DOWN the mark below the window, BOOT_MENU_UP the one above.
VOID DrawBootMenuScrollMarks(UINTN FirstVisible, INTN Direction);
VOID ScrollBootMenuUp(VOID);
VOID ScrollBootMenuDown(VOID);
VOID MoveBootMenuHighlight(INTN Direction, UINTN VisibleCount);
// Copies at most Count characters of Source and fills the rest of the Count with zeros
// (Target holds Count characters; it is not terminated beyond them).
VOID CopyWideStringPadded(CHAR16 *Target, const CHAR16 *Source, UINTN Count);

// Default of the boot-menu-choice hook: boots the chosen entry, then every other enabled
// one in list order; nothing while the enter-setup flag is set.
VOID BootSelectedMenuEntry(VOID);
// Member of the boot-menu-choice hook: records in "BbsPopupCalled" that the boot menu was
// used, then boots.
VOID MarkBbsPopupAndBoot(VOID);
// The boot menu asked for during POST (F8) when the graphical setup could not show it:
// the entries are listed, the show-boot-menu hook raised and the choice booted.
VOID RunBootMenuWithoutGraphicalSetup(VOID);
