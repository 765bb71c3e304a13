// The engine's boot menus.
#include "engine/boot_menu.h"

// Placeholders while the menus are written.
VOID ShowBootDevicePopupMember(VOID) {}
VOID ShowTextBootMenu(VOID) {}
VOID BootSelectedMenuEntry(VOID) {}
VOID MarkBbsPopupAndBoot(VOID) {}
VOID RunBootMenuWithoutGraphicalSetup(VOID) {}
