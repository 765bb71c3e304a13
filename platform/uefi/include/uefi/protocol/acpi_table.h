// EFI_ACPI_TABLE_PROTOCOL (UEFI 2.x section 20.2): installs ACPI tables for the operating
// system and takes them away again. InstallAcpiTable copies the table it is given (its
// Length field must equal the buffer size) and answers a key; UninstallAcpiTable takes
// the table of a key away. Also the ACPI description header every table starts with and
// the Boot Graphics Resource Table (ACPI 6.x section 5.2.22), which points the operating
// system at the picture the firmware left on the screen.
#pragma once

#include "uefi/base.h"

inline EFI_GUID gEfiAcpiTableProtocolGuid = {
    0xFFE06BDD, 0x6107, 0x46A6, {0x7B, 0xB2, 0x5A, 0x9C, 0x7E, 0xC5, 0x27, 0x5C}};

struct EFI_ACPI_TABLE_PROTOCOL;

typedef EFI_STATUS(EFIAPI *EFI_ACPI_TABLE_INSTALL_ACPI_TABLE)(EFI_ACPI_TABLE_PROTOCOL *This,
                                                             VOID *AcpiTableBuffer,
                                                             UINTN AcpiTableBufferSize,
                                                             UINTN *TableKey);
typedef EFI_STATUS(EFIAPI *EFI_ACPI_TABLE_UNINSTALL_ACPI_TABLE)(EFI_ACPI_TABLE_PROTOCOL *This,
                                                               UINTN TableKey);

struct EFI_ACPI_TABLE_PROTOCOL {
  EFI_ACPI_TABLE_INSTALL_ACPI_TABLE InstallAcpiTable;
  EFI_ACPI_TABLE_UNINSTALL_ACPI_TABLE UninstallAcpiTable;
};
static_assert(sizeof(EFI_ACPI_TABLE_PROTOCOL) == 16);

#pragma pack(push, 1)
// The 36-byte header of every ACPI description table; the byte sum of the whole table
// (Length bytes) is 0 modulo 256.
typedef struct {
  UINT32 Signature;  // four ASCII characters, the first in the lowest byte
  UINT32 Length;     // of the whole table, header included
  UINT8 Revision;
  UINT8 Checksum;
  UINT8 OemId[6];
  UINT64 OemTableId;
  UINT32 OemRevision;
  UINT32 CreatorId;
  UINT32 CreatorRevision;
} EFI_ACPI_DESCRIPTION_HEADER;

// BGRT: where the boot picture is and whether it is still on the screen.
typedef struct {
  EFI_ACPI_DESCRIPTION_HEADER Header;
  UINT16 Version;       // 1
  UINT8 Status;         // bit 0: the image is displayed
  UINT8 ImageType;      // 0: a bitmap (BMP file)
  UINT64 ImageAddress;  // of the BMP file, in boot-services data memory
  UINT32 ImageOffsetX;  // of the picture's top-left corner on the screen
  UINT32 ImageOffsetY;
} EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE;
#pragma pack(pop)

static_assert(sizeof(EFI_ACPI_DESCRIPTION_HEADER) == 36);
static_assert(offsetof(EFI_ACPI_DESCRIPTION_HEADER, Checksum) == 9);
static_assert(offsetof(EFI_ACPI_DESCRIPTION_HEADER, OemTableId) == 16);
static_assert(offsetof(EFI_ACPI_DESCRIPTION_HEADER, CreatorRevision) == 32);
static_assert(sizeof(EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE) == 56);
static_assert(offsetof(EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE, Status) == 38);
static_assert(offsetof(EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE, ImageAddress) == 40);
static_assert(offsetof(EFI_ACPI_BOOT_GRAPHICS_RESOURCE_TABLE, ImageOffsetY) == 52);

#define EFI_ACPI_BGRT_SIGNATURE 0x54524742u  // "BGRT"
#define EFI_ACPI_BGRT_STATUS_DISPLAYED 0x01
#define EFI_ACPI_BGRT_IMAGE_TYPE_BMP 0
