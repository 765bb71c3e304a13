// The engine's own members of the hook lists that run before setup.
#pragma once

#include "uefi/uefi.h"

// Default and first member of the engine-start hook: resets the post message window and
// turns the operating system's boot-to-firmware request into a setup request.
VOID CheckOsIndicationsAtPost(VOID);

#define EFI_OS_INDICATIONS_BOOT_TO_FW_UI 0x0000000000000001ull
// The engine's boot-flow request variable (boot-services access, 4 bytes).
#define BOOT_FLOW_VARIABLE_NAME u"BootFlow"
#define BOOT_FLOW_ENTER_SETUP 4
