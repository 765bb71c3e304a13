// The boot menus of the engine: the list of bootable entries, the text BBS menu, the
// boot-device popup and the boot of the chosen entry.
#pragma once

#include "uefi/uefi.h"

// Member of the show-boot-menu hook: the boot-device popup through the post manager's
// selection popup.
VOID ShowBootDevicePopupMember(VOID);
// Default of the show-boot-menu hook: the text BBS menu.
VOID ShowTextBootMenu(VOID);
// Default of the boot-menu-choice hook: boots the chosen entry, then every other enabled
// one; nothing while the enter-setup flag is set.
VOID BootSelectedMenuEntry(VOID);
// Member of the boot-menu-choice hook: records that the boot menu was used, then boots.
VOID MarkBbsPopupAndBoot(VOID);
// The boot menu asked for during POST (F8) when the graphical setup could not show it:
// the entries are listed, the show-boot-menu hook raised and the choice booted.
VOID RunBootMenuWithoutGraphicalSetup(VOID);
