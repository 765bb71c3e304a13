// The door between the engine and the graphical setup: entering setup from the boot flow
// or from SendForm, and what happens when a visit ends (the engine's clean-up and, when a
// change needs it, the platform reset).
#pragma once

#include "uefi/uefi.h"

// Cancels the engine's post timer, marks setup as running, refreshes the version line,
// runs one session and returns its status.
EFI_STATUS EnterGraphicalSetup(VOID);
// One visit of setup (frontend/setup_session.cpp). EFI_NOT_FOUND when it cannot be shown
// (no graphics output or no pointer device; nothing is drawn then and the boot flow goes
// on); otherwise 0 when the user left setup, or no return when the platform was reset.
EFI_STATUS RunSetupSession(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
// Makes the console ready for setup, once per driver lifetime: tells listeners that
// setup is being entered (before and after), runs the before-setup hook (by default the
// administrator password check at setup entry) and reports the setup progress code.
VOID PrepareSetupConsole(VOID);
// Signalled around the before-setup hook: setup is being entered.
inline EFI_GUID gSetupEnterSignalGuid = {
    0x71202EEE, 0x5F53, 0x40D9, {0xAB, 0x3D, 0x9E, 0x0C, 0x26, 0xD9, 0x66, 0x57}};
// Progress code of setup entry: software, DXE boot-service driver, user setup.
#define SETUP_ENTRY_PROGRESS_CODE 0x03050007u
// The end of a visit: the engine's clean-up when the forms were loaded, and the platform
// reset when a change asked for one (does not return then).
VOID FinishSetupSession(VOID);
// The reset at the end of setup: through the reset-control port when it is set up for a
// full reset, else the cold reset of the runtime services.
VOID ResetPlatformAfterSetup(VOID);

// The front end's answer to an action request that a driver's callback returned (submit,
// discard, exit, apply); defined with the node events.
EFI_STATUS HandleActionRequest(UINT64 ActionRequest);

// Member of the setup-start hook: the engine's text-mode date, time and numeric control
// classes get the graphical setup's handlers (defined with the front end's utilities).
VOID InstallTextModeControlOverridesMember(VOID);

// Set while StartGraphicalSetup has parsed the forms and loaded the caches in this visit.
extern BOOLEAN gSetupFormsLoaded;
// Set once PrepareSetupConsole has run (it runs once per driver lifetime).
extern BOOLEAN gSetupConsolePrepared;

#define RESET_CONTROL_PORT 0xCF9
#define RESET_CONTROL_FULL_RESET 0x08
#define RESET_CONTROL_COLD_RESET_VALUE 0x0E
