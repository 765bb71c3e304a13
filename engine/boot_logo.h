// The published boot-logo table (ACPI BGRT) and its invalidation by other drivers: once
// the logo is no longer on the screen the table's displayed status is cleared, so the
// operating system does not take the picture for what the screen shows.
#pragma once

#include "uefi/uefi.h"

inline EFI_GUID gBootLogoInvalidateProtocolGuid = {
    0x73905351, 0xEB4D, 0x4637, {0xA8, 0x3B, 0xD1, 0xBF, 0x6C, 0x1C, 0x48, 0xEB}};

typedef EFI_STATUS(EFIAPI *BOOT_LOGO_INVALIDATE)(VOID);
typedef struct {
  BOOT_LOGO_INVALIDATE InvalidateBootLogo;
} BOOT_LOGO_INVALIDATE_PROTOCOL;

extern BOOT_LOGO_INVALIDATE_PROTOCOL gBootLogoInvalidate;

// The engine's copy of the published table (56 bytes) and its ACPI table key; null and 0
// while no table was published.
extern UINT8 *gPublishedBgrt;
extern UINTN gPublishedBgrtKey;

// Marks the published table as no longer displayed (status byte 0, checksum kept right) and
// installs it again through the ACPI table protocol under a new key. When the protocol is
// missing or refuses the uninstall, nothing is reinstalled; when the reinstall fails, the
// table is gone and the published state is dropped.
VOID ClearBgrtDisplayedStatus(VOID);
// Uninstalls the published table; once the protocol has taken it away, the picture it
// points at and the copy are freed and forgotten.
VOID UninstallBgrt(VOID);
