// The driver's image entry point, as the firmware's image loader calls it.
#pragma once

#include "uefi/uefi.h"

// Runs the library constructors, then the engine's entry; when that fails, the
// destructors run and the status is returned so the firmware unloads the driver.
EFI_STATUS EFIAPI DriverImageEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// Name of the driver module in its firmware file (the CodeView name of its PE image).
#define DRIVER_MODULE_NAME "FwSetupDriver"
