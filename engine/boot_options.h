// The engine's copy of the platform's load options: a table of boot options from the
// Boot#### variables and one of driver options from the Driver#### variables.
#pragma once

#include "uefi/uefi.h"

#define LOAD_OPTION_ACTIVE 0x00000001u
#define LOAD_OPTION_FORCE_RECONNECT 0x00000002u
#define LOAD_OPTION_HIDDEN 0x00000008u
#define LOAD_OPTION_CATEGORY 0x00001F00u

struct LEGACY_DEVICE_RECORD;

typedef struct {
  UINT16 OptionNumber;
  UINT32 Attributes;
  CHAR16 *Name;
  EFI_DEVICE_PATH_PROTOCOL *DevicePath;   // the whole file-path list
  UINT64 FilePathListLength;
  UINT8 *OptionalData;
  UINT64 OptionalDataSize;
  UINT64 LegacyGroupOffset;               // legacy options: offset of the group in LegacyDevOrder
  UINT16 LegacyDeviceCount;
  struct LEGACY_DEVICE_RECORD *LegacyDevices;
} BOOT_OPTION;
static_assert(offsetof(BOOT_OPTION, Attributes) == 4);
static_assert(offsetof(BOOT_OPTION, Name) == 8);
static_assert(sizeof(BOOT_OPTION) == 72);

extern BOOT_OPTION *gBootOptions;
extern UINTN gBootOptionCount;
extern BOOT_OPTION *gDriverOptions;
extern UINTN gDriverOptionCount;
// The highest option numbers no option uses; also the disabled marker in cached orders.
extern UINT16 NextFreeBootOptionNumber;
extern UINT16 NextFreeDriverOptionNumber;

BOOT_OPTION *FindBootOption(UINT16 OptionNumber);
BOOT_OPTION *FindDriverOption(UINT16 OptionNumber);
