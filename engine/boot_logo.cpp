// Whether the published boot logo is still on screen, and taking it off.
#include "engine/boot_logo.h"

#include <string.h>

#include "common/debug.h"
#include "common/globals.h"
#include "common/pool.h"
#include "uefi/protocol/acpi_table.h"

UINT8 *gPublishedBgrt = nullptr;
UINTN gPublishedBgrtKey = 0;

namespace {

EFI_STATUS EFIAPI InvalidateBootLogo(VOID) {
  ClearBgrtDisplayedStatus();
  return EFI_SUCCESS;
}

EFI_ACPI_TABLE_PROTOCOL *LocateAcpiTable() {
  EFI_ACPI_TABLE_PROTOCOL *acpi = nullptr;
  if (!gBS || EFI_ERROR(gBS->LocateProtocol(&gEfiAcpiTableProtocolGuid, nullptr, (VOID **)&acpi))) return nullptr;
  return acpi;
}

// Frees the picture the published table points at and the copy, and forgets both.
VOID ForgetPublishedBgrt() {
  UINT64 image = 0;
  memcpy(&image, gPublishedBgrt + offsetof(EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE, ImageAddress), sizeof(image));
  if (image) FreePoolBuffer((VOID *)(UINTN)image);
  FreeAndNullPointer(&gPublishedBgrt);
  gPublishedBgrtKey = 0;
}

}  // namespace

BOOT_LOGO_INVALIDATE_PROTOCOL gBootLogoInvalidate = {InvalidateBootLogo};

VOID ClearBgrtDisplayedStatus(VOID) {
  if (!gPublishedBgrt) return;
  const UINTN status_at = offsetof(EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE, Status);
  const UINTN checksum_at = offsetof(EFI_ACPI_DESCRIPTION_HEADER, Checksum);
  // The checksum takes up the change of the status byte, so the table still sums to 0.
  UINT8 old = gPublishedBgrt[status_at];
  gPublishedBgrt[status_at] = 0;
  gPublishedBgrt[checksum_at] = (UINT8)(gPublishedBgrt[checksum_at] + old);

  EFI_ACPI_TABLE_PROTOCOL *acpi = LocateAcpiTable();
  if (!acpi) return;
  EFI_STATUS status = acpi->UninstallAcpiTable(acpi, gPublishedBgrtKey);
  if (EFI_ERROR(status)) {
    PrintDebugMessage(DEBUG_WARN, "ClearBgrtDisplayedStatus: UninstallAcpiTable = %r\n", status);
    return;
  }
  UINTN key = 0;
  status = acpi->InstallAcpiTable(acpi, gPublishedBgrt, sizeof(EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE), &key);
  if (EFI_ERROR(status)) {
    // The table is no longer installed: nothing refers to the picture any more.
    PrintDebugMessage(DEBUG_WARN, "ClearBgrtDisplayedStatus: InstallAcpiTable = %r\n", status);
    ForgetPublishedBgrt();
    return;
  }
  gPublishedBgrtKey = key;
}

VOID UninstallBgrt(VOID) {
  if (!gPublishedBgrt) return;
  EFI_ACPI_TABLE_PROTOCOL *acpi = LocateAcpiTable();
  if (!acpi || EFI_ERROR(acpi->UninstallAcpiTable(acpi, gPublishedBgrtKey))) return;
  ForgetPublishedBgrt();
}
