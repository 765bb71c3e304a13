// The engine's start and its clean-up.
#pragma once

#include "uefi/uefi.h"

// Sets the engine up far enough for the platform boot manager to start the handshake
// through the post manager. On an error status the image entry unloads the driver.
EFI_STATUS EngineDriverEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable);

// Releases the engine's large state (live variable cache, form model, glyph widths) and
// resets the console; returns Status unchanged.
EFI_STATUS EngineDriverCleanup(EFI_STATUS Status);

// Gives the setup's main loop (the toolkit's event loop) the forms engine's step of each
// pass, unless another layer has put its own step there already.
VOID InstallFormEngineLoopStep(VOID);

// The handle carrying the engine's protocols (null until they are installed).
extern EFI_HANDLE gEngineProtocolHandle;
