// Hand-off blocks (UEFI PI specification, volume 3, chapter 5): the list the PEI phase
// leaves for DXE, reached through the configuration table under gEfiHobListGuid.
#pragma once

#include "uefi/base.h"

inline EFI_GUID gEfiHobListGuid = {
    0x7739F24C, 0x93D7, 0x11D4, {0x9A, 0x3A, 0x00, 0x90, 0x27, 0x3F, 0xC1, 0x4D}};

#define EFI_HOB_TYPE_HANDOFF 0x0001
#define EFI_HOB_TYPE_MEMORY_ALLOCATION 0x0002
#define EFI_HOB_TYPE_RESOURCE_DESCRIPTOR 0x0003
#define EFI_HOB_TYPE_GUID_EXTENSION 0x0004
#define EFI_HOB_TYPE_FV 0x0005
#define EFI_HOB_TYPE_CPU 0x0006
#define EFI_HOB_TYPE_MEMORY_POOL 0x0007
#define EFI_HOB_TYPE_FV2 0x0009
#define EFI_HOB_TYPE_UEFI_CAPSULE 0x000B
#define EFI_HOB_TYPE_FV3 0x000C
// Marks a block to be ignored; its HobLength still counts, because a walk has to step over it.
#define EFI_HOB_TYPE_UNUSED 0xFFFE
#define EFI_HOB_TYPE_END_OF_HOB_LIST 0xFFFF

// Boot modes of the hand-off block (PI volume 1, section 4.3).
typedef UINT32 EFI_BOOT_MODE;
// Boot modes are plain numbers, not flags, so they are compared for equality: 0x03 is not a mix of
// 0x01 and 0x02.
#define BOOT_WITH_FULL_CONFIGURATION 0x00
#define BOOT_WITH_MINIMAL_CONFIGURATION 0x01
#define BOOT_ASSUMING_NO_CONFIGURATION_CHANGES 0x02
#define BOOT_WITH_FULL_CONFIGURATION_PLUS_DIAGNOSTICS 0x03
#define BOOT_WITH_DEFAULT_SETTINGS 0x04
#define BOOT_ON_S4_RESUME 0x05
#define BOOT_ON_S5_RESUME 0x06
#define BOOT_WITH_MFG_MODE_SETTINGS 0x07
#define BOOT_ON_S2_RESUME 0x10
#define BOOT_ON_S3_RESUME 0x11
#define BOOT_ON_FLASH_UPDATE 0x12
#define BOOT_IN_RECOVERY_MODE 0x20

typedef struct {
  UINT16 HobType;
  // Includes this header and is a multiple of 8. The next block starts this many bytes further on,
  // so a walk must stop at the end type and cannot advance on a length of 0.
  UINT16 HobLength;
  UINT32 Reserved;
} EFI_HOB_GENERIC_HEADER;
static_assert(sizeof(EFI_HOB_GENERIC_HEADER) == 8);

// The first block of the list, where the walk starts.
typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  UINT32 Version;
  EFI_BOOT_MODE BootMode;
  UINT64 EfiMemoryTop;
  UINT64 EfiMemoryBottom;
  UINT64 EfiFreeMemoryTop;
  UINT64 EfiFreeMemoryBottom;
  UINT64 EfiEndOfHobList;
} EFI_HOB_HANDOFF_INFO_TABLE;
static_assert(offsetof(EFI_HOB_HANDOFF_INFO_TABLE, BootMode) == 12);
static_assert(sizeof(EFI_HOB_HANDOFF_INFO_TABLE) == 56);

// The data follows at offset 24 and takes HobLength - 24 bytes, which may include padding up to a
// multiple of 8.
typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  EFI_GUID Name;
} EFI_HOB_GUID_TYPE;
static_assert(sizeof(EFI_HOB_GUID_TYPE) == 24);

typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  UINT64 BaseAddress;
  UINT64 Length;
} EFI_HOB_FIRMWARE_VOLUME;
static_assert(sizeof(EFI_HOB_FIRMWARE_VOLUME) == 24);

// Has the same layout as EFI_HOB_FIRMWARE_VOLUME, so only HobType tells the two apart.
typedef struct {
  EFI_HOB_GENERIC_HEADER Header;
  UINT64 BaseAddress;
  UINT64 Length;
} EFI_HOB_UEFI_CAPSULE;
static_assert(sizeof(EFI_HOB_UEFI_CAPSULE) == 24);

#define EFI_HOB_HANDOFF_TABLE_VERSION 0x0009
