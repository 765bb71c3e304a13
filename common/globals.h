// The driver's view of the firmware: image handle and the service tables, stored by the
// image entry's library constructors before any other code runs.
#pragma once

#include "uefi/uefi.h"

extern EFI_HANDLE gImageHandle;
extern EFI_SYSTEM_TABLE *gST;
extern EFI_BOOT_SERVICES *gBS;
extern EFI_RUNTIME_SERVICES *gRT;

// Library constructors and destructors of the image entry (run around the driver's own
// entry function). The constructor stores the handle and the tables; it refuses a null
// system table, or one without boot or runtime services, with EFI_INVALID_PARAMETER and
// then leaves the globals as they were. Both drop the cached status-code protocol. The
// destructor leaves the globals set: the image's unload path may still free pool.
EFI_STATUS RunLibraryConstructors(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
VOID RunLibraryDestructors(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);
