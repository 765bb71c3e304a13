// The default values of the engine's variables: the standard and manufacturing default
// caches, built from the stored values, the defaults the board's controls carry and the
// "StdDefaults"/"MfgDefaults" images of a firmware variable store; the user's own default
// image; and the password record rebuilt when it is missing.
#pragma once

#include "uefi/uefi.h"

// Used by the handshake before booting when the password record is shorter than 81
// bytes: parses the forms, loads the caches with the standard defaults and rebuilds the
// record.
EFI_STATUS ApplyDefaultValues(VOID);
