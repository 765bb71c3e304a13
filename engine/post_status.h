// POST_STATUS: the engine's phase, read by every subsystem.
#pragma once

#include "uefi/uefi.h"

#define POST_STATUS_STARTED 0
#define POST_STATUS_LOGO_SHOWN 1
#define POST_STATUS_QUIET_LOGO 2        // quiet-boot logo being drawn
#define POST_STATUS_POST_SCREEN 3       // post screen ready, key wait running
#define POST_STATUS_ENTERING_SETUP 4
#define POST_STATUS_IN_SETUP 5
#define POST_STATUS_BOOT_MENU 6         // boot menu requested
#define POST_STATUS_BOOTING 7

extern UINT64 gPostStatus;

// Post messages are shown while POST runs and refused during setup.
extern BOOLEAN gPostMessagesEnabled;
