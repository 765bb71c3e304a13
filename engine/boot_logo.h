// The published boot-logo table (ACPI BGRT) and its invalidation by other drivers.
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

// Marks the published table as no longer displayed (status byte 0, checksum kept right).
VOID ClearBgrtDisplayedStatus(VOID);
