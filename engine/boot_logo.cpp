// The boot-logo table's displayed status.
#include "engine/boot_logo.h"

#include "common/globals.h"

UINT8 *gPublishedBgrt = nullptr;
UINTN gPublishedBgrtKey = 0;

namespace {
EFI_STATUS EFIAPI InvalidateBootLogo(VOID) {
  ClearBgrtDisplayedStatus();
  return EFI_SUCCESS;
}
}  // namespace

BOOT_LOGO_INVALIDATE_PROTOCOL gBootLogoInvalidate = {InvalidateBootLogo};

VOID ClearBgrtDisplayedStatus(VOID) {
  if (!gPublishedBgrt) return;
  // Status byte +38; checksum byte +9 corrected by the change so the table still sums to 0.
  UINT8 old = gPublishedBgrt[38];
  gPublishedBgrt[38] = 0;
  gPublishedBgrt[9] = (UINT8)(gPublishedBgrt[9] + old);
}
