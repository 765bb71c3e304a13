// The image handle and the service tables the driver was started with. They are plain
// pointers (no constructors) set once by the image entry's library constructors.
#include "common/globals.h"

#include "common/debug.h"

EFI_HANDLE gImageHandle = nullptr;
EFI_SYSTEM_TABLE *gST = nullptr;
EFI_BOOT_SERVICES *gBS = nullptr;
EFI_RUNTIME_SERVICES *gRT = nullptr;

EFI_STATUS RunLibraryConstructors(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  if (SystemTable == nullptr || SystemTable->BootServices == nullptr ||
      SystemTable->RuntimeServices == nullptr) {
    return EFI_INVALID_PARAMETER;
  }
  gImageHandle = ImageHandle;
  gST = SystemTable;
  gBS = SystemTable->BootServices;
  gRT = SystemTable->RuntimeServices;
  // A protocol found through earlier tables belongs to another firmware instance.
  ForgetStatusCodeProtocol();
  return EFI_SUCCESS;
}

VOID RunLibraryDestructors(EFI_HANDLE ImageHandle, EFI_SYSTEM_TABLE *SystemTable) {
  ForgetStatusCodeProtocol();
}
