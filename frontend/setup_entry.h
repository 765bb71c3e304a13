// The door between the engine and the graphical setup: entering setup from the boot flow
// or from SendForm, and what happens when a visit ends (the engine's clean-up and, when a
// change needs it, the platform reset).
#pragma once

#include "uefi/uefi.h"

// Cancels the engine's post timer, marks setup as running, refreshes the version line,
// runs one session and returns its status.
EFI_STATUS EnterGraphicalSetup(VOID);
// One visit of setup. EFI_NOT_FOUND when it cannot be shown (no graphics output, no
// pointer device, or no setup pages in this build); the boot flow then goes on.
EFI_STATUS RunSetupSession(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
// The end of a visit: the engine's clean-up when the forms were loaded, and the platform
// reset when a change asked for one (does not return then).
VOID FinishSetupSession(VOID);
// The reset at the end of setup: through the reset-control port when it is set up for a
// full reset, else the cold reset of the runtime services.
VOID ResetPlatformAfterSetup(VOID);

// Set while StartGraphicalSetup has parsed the forms and loaded the caches in this visit.
extern BOOLEAN gSetupFormsLoaded;

#define RESET_CONTROL_PORT 0xCF9
#define RESET_CONTROL_FULL_RESET 0x08
#define RESET_CONTROL_COLD_RESET_VALUE 0x0E
