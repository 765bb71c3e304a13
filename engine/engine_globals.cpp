// The engine's copies of the image handle and the service tables.
#include "engine/engine_globals.h"

EFI_HANDLE gEngineImageHandle = nullptr;
EFI_SYSTEM_TABLE *gEngineSystemTable = nullptr;
EFI_BOOT_SERVICES *gEngineBootServices = nullptr;
EFI_RUNTIME_SERVICES *gEngineRuntimeServices = nullptr;
UINT8 ResetRequiredFlag = 0;
UINT8 SavedThisSessionFlag = 0;
UINT8 gHideNamelessEntries = 0;
