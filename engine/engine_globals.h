// The engine's own copies of the image handle and the service tables, kept by its entry.
#pragma once

#include "uefi/uefi.h"

extern EFI_HANDLE gEngineImageHandle;
extern EFI_SYSTEM_TABLE *gEngineSystemTable;
extern EFI_BOOT_SERVICES *gEngineBootServices;
extern EFI_RUNTIME_SERVICES *gEngineRuntimeServices;

// Setup must end with a platform reset; values were saved in this setup session.
extern UINT8 ResetRequiredFlag;
extern UINT8 SavedThisSessionFlag;
// Boot and driver options without a name are left out of the boot menu and of the order
// lists while this is set. Nothing in this build sets it.
extern UINT8 gHideNamelessEntries;
