// The driver's image entry: library constructors, the engine's entry, and the
// destructors when the entry fails.
#include "engine/image_entry.h"

#include "common/globals.h"
#include "engine/engine_entry.h"

EFI_STATUS EFIAPI DriverImageEntry(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  EFI_STATUS Status = RunLibraryConstructors(ImageHandle, SystemTable);
  if (EFI_ERROR(Status)) return Status;
  Status = EngineDriverEntry(ImageHandle, SystemTable);
  if (EFI_ERROR(Status)) RunLibraryDestructors(ImageHandle, SystemTable);
  return Status;
}
