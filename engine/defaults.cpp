// The default caches and the firmware variable store.
#include "engine/defaults.h"

// Placeholder while the defaults are written.
EFI_STATUS ApplyDefaultValues(VOID) { return EFI_SUCCESS; }
