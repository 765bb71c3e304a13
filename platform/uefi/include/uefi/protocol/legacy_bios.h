// EFI_LEGACY_BIOS_PROTOCOL (the Compatibility Support Module specification): the bridge
// to a legacy BIOS in the board's compatibility support module. Boot managers read the
// BBS table and the IDE drive information through GetBbsInfo, write the boot priorities
// into the BBS table and call LegacyBoot, which boots the highest-priority device and
// normally does not return. The records below keep the CSM specification's packed
// layouts: a BBS_TABLE entry is 69 bytes, an HDD_INFO entry 1045 bytes.
//
// The manufacturer and description strings of a BBS entry are real-mode far pointers
// (segment:offset, physical address segment * 16 + offset) into the legacy region
// (0xC0000-0xFFFFF); software reads them with the memory-access functions of
// uefi/hardware.h. The two vendor words at the end of an entry (IBV1, IBV2) carry the
// EFI handle of the device's controller.
#pragma once

#include "uefi/device_path.h"

inline EFI_GUID gEfiLegacyBiosProtocolGuid = {
    0xDB9A1E3D, 0x45CB, 0x4ABB, {0x85, 0x3B, 0xE5, 0x38, 0x7F, 0xDB, 0x2E, 0x2D}};

// BBS boot priorities: 0 boots first; these values are no priority.
#define BBS_DO_NOT_BOOT_FROM 0xFFFC
#define BBS_LOWEST_PRIORITY 0xFFFD
#define BBS_UNPRIORITIZED_ENTRY 0xFFFE
#define BBS_IGNORE_ENTRY 0xFFFF

// BBS device types (also the DeviceType of a BBS device-path node).
#define BBS_FLOPPY 0x01
#define BBS_HARDDISK 0x02
#define BBS_CDROM 0x03
#define BBS_PCMCIA 0x04
#define BBS_USB 0x05
#define BBS_EMBED_NETWORK 0x06
#define BBS_BEV_DEVICE 0x80
#define BBS_UNKNOWN 0xFF

// BBS_STATUS_FLAGS, a 16-bit field: bits 0-3 old position, 8 enabled, 9 failed, 10-11
// media present (0 no media, 1 unknown, 2 present and bootable).
#define BBS_STATUS_OLD_POSITION_MASK 0x000F
#define BBS_STATUS_ENABLED 0x0100
#define BBS_STATUS_FAILED 0x0200
#define BBS_STATUS_MEDIA_PRESENT_SHIFT 10
#define BBS_STATUS_MEDIA_PRESENT_MASK 0x0C00

// HDD_INFO status bits.
#define HDD_PRIMARY 0x01
#define HDD_SECONDARY 0x02
#define HDD_MASTER_ATAPI_CDROM 0x04
#define HDD_SLAVE_ATAPI_CDROM 0x08
#define HDD_MASTER_IDE 0x20
#define HDD_SLAVE_IDE 0x40
#define HDD_MASTER_ATAPI_ZIPDISK 0x10
#define HDD_SLAVE_ATAPI_ZIPDISK 0x80

// IDE controllers the HDD information covers (each entry: one channel, two drives).
#define MAX_IDE_CONTROLLER 8

#pragma pack(push, 1)
typedef struct {
  UINT16 Raw[256];  // the drive's IDENTIFY DEVICE (or IDENTIFY PACKET DEVICE) words
} ATAPI_IDENTIFY;
static_assert(sizeof(ATAPI_IDENTIFY) == 512);

typedef struct {
  UINT16 Status;  // HDD_* bits
  UINT32 Bus;
  UINT32 Device;
  UINT32 Function;
  UINT16 CommandBaseAddress;
  UINT16 ControlBaseAddress;
  UINT16 BusMasterAddress;
  UINT8 HddIrq;
  ATAPI_IDENTIFY IdentifyDrive[2];  // master, slave
} HDD_INFO;
static_assert(offsetof(HDD_INFO, Bus) == 2);
static_assert(offsetof(HDD_INFO, CommandBaseAddress) == 14);
static_assert(offsetof(HDD_INFO, HddIrq) == 20);
static_assert(offsetof(HDD_INFO, IdentifyDrive) == 21);
static_assert(sizeof(HDD_INFO) == 1045);

typedef struct {
  UINT16 BootPriority;
  UINT32 Bus;
  UINT32 Device;
  UINT32 Function;
  UINT8 Class;
  UINT8 SubClass;
  UINT16 MfgStringOffset;
  UINT16 MfgStringSegment;
  UINT16 DeviceType;
  UINT16 StatusFlags;  // BBS_STATUS_FLAGS
  UINT16 BootHandlerOffset;
  UINT16 BootHandlerSegment;
  UINT16 DescStringOffset;
  UINT16 DescStringSegment;
  UINT32 InitPerReserved;
  UINT32 AdditionalIrq13Handler;
  UINT32 AdditionalIrq18Handler;
  UINT32 AdditionalIrq19Handler;
  UINT32 AdditionalIrq40Handler;
  UINT8 AssignedDriveNumber;
  UINT32 AdditionalIrq41Handler;
  UINT32 AdditionalIrq46Handler;
  UINT32 IBV1;  // with IBV2: the EFI handle of the device (low word first)
  UINT32 IBV2;
} BBS_TABLE;
static_assert(offsetof(BBS_TABLE, Bus) == 2);
static_assert(offsetof(BBS_TABLE, Class) == 14);
static_assert(offsetof(BBS_TABLE, MfgStringOffset) == 16);
static_assert(offsetof(BBS_TABLE, DeviceType) == 20);
static_assert(offsetof(BBS_TABLE, StatusFlags) == 22);
static_assert(offsetof(BBS_TABLE, DescStringOffset) == 28);
static_assert(offsetof(BBS_TABLE, DescStringSegment) == 30);
static_assert(offsetof(BBS_TABLE, AssignedDriveNumber) == 52);
static_assert(offsetof(BBS_TABLE, IBV1) == 61);
static_assert(sizeof(BBS_TABLE) == 69);

// Register views of a real-mode thunk (Int86, FarCall86): 32-bit, 16-bit and 8-bit.
typedef struct {
  UINT32 EAX, EBX, ECX, EDX, ESI, EDI;
  UINT32 EFlags;
  UINT16 ES, CS, SS, DS, FS, GS;
  UINT32 EBP, ESP;
} EFI_DWORD_REGS;
static_assert(sizeof(EFI_DWORD_REGS) == 48);

typedef struct {
  UINT16 AX, ReservedAX, BX, ReservedBX, CX, ReservedCX, DX, ReservedDX;
  UINT16 SI, ReservedSI, DI, ReservedDI;
  UINT16 Flags, ReservedFlags;
  UINT16 ES, CS, SS, DS, FS, GS;
  UINT16 BP, ReservedBP, SP, ReservedSP;
} EFI_WORD_REGS;
static_assert(sizeof(EFI_WORD_REGS) == 48);

typedef struct {
  UINT8 AL, AH;
  UINT16 ReservedAX;
  UINT8 BL, BH;
  UINT16 ReservedBX;
  UINT8 CL, CH;
  UINT16 ReservedCX;
  UINT8 DL, DH;
  UINT16 ReservedDX;
} EFI_BYTE_REGS;
static_assert(sizeof(EFI_BYTE_REGS) == 16);

typedef union {
  EFI_DWORD_REGS E;
  EFI_WORD_REGS X;
  EFI_BYTE_REGS H;
} EFI_IA32_REGISTER_SET;
static_assert(sizeof(EFI_IA32_REGISTER_SET) == 48);

// Attributes of BootUnconventionalDevice: bit 0 directory service valid, bit 1 RABCA
// used, bit 2 execute HDD diagnostics.
typedef struct {
  UINT8 Bits;
} UDC_ATTRIBUTES;
static_assert(sizeof(UDC_ATTRIBUTES) == 1);
#pragma pack(pop)

struct EFI_LEGACY_BIOS_PROTOCOL;

// Int86 and FarCall86 return TRUE when the real-mode code reported an error (carry set).
typedef BOOLEAN(EFIAPI *EFI_LEGACY_BIOS_INT86)(EFI_LEGACY_BIOS_PROTOCOL *This, UINT8 BiosInt,
                                               EFI_IA32_REGISTER_SET *Regs);
typedef BOOLEAN(EFIAPI *EFI_LEGACY_BIOS_FARCALL86)(EFI_LEGACY_BIOS_PROTOCOL *This, UINT16 Segment,
                                                   UINT16 Offset, EFI_IA32_REGISTER_SET *Regs,
                                                   VOID *Stack, UINTN StackSize);
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_BIOS_CHECK_ROM)(EFI_LEGACY_BIOS_PROTOCOL *This,
                                                      EFI_HANDLE PciHandle, VOID **RomImage,
                                                      UINTN *RomSize, UINTN *Flags);
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_BIOS_INSTALL_ROM)(EFI_LEGACY_BIOS_PROTOCOL *This,
                                                        EFI_HANDLE PciHandle, VOID **RomImage,
                                                        UINTN *Flags, UINT8 *DiskStart,
                                                        UINT8 *DiskEnd, VOID **RomShadowAddress,
                                                        UINT32 *ShadowedRomSize);
// Boots by the BBS priorities of the table; BootOption (may be null) names the BBS device
// type being booted. Returns only when no device could be booted.
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_BIOS_BOOT)(EFI_LEGACY_BIOS_PROTOCOL *This,
                                                 BBS_BBS_DEVICE_PATH *BootOption,
                                                 UINT32 LoadOptionsSize, VOID *LoadOptions);
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_BIOS_UPDATE_KEYBOARD_LED_STATUS)(
    EFI_LEGACY_BIOS_PROTOCOL *This, UINT8 Leds);
// The HDD information and the BBS table stay owned by the legacy BIOS; callers write the
// BootPriority fields in place.
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_BIOS_GET_BBS_INFO)(EFI_LEGACY_BIOS_PROTOCOL *This,
                                                         UINT16 *HddCount, HDD_INFO **HddInfo,
                                                         UINT16 *BbsCount, BBS_TABLE **BbsTable);
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_BIOS_SHADOW_ALL_LEGACY_OPROMS)(
    EFI_LEGACY_BIOS_PROTOCOL *This);
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_BIOS_PREPARE_TO_BOOT_EFI)(EFI_LEGACY_BIOS_PROTOCOL *This,
                                                                UINT16 *BbsCount,
                                                                BBS_TABLE **BbsTable);
// Region: bit 0 the 0xE0000-0xEFFFF area, bit 1 the 0xF0000-0xFFFFF area (0: either).
// *LegacyMemoryAddress receives a physical address in the legacy region.
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_BIOS_GET_LEGACY_REGION)(EFI_LEGACY_BIOS_PROTOCOL *This,
                                                              UINTN LegacyMemorySize, UINTN Region,
                                                              UINTN Alignment,
                                                              VOID **LegacyMemoryAddress);
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_BIOS_COPY_LEGACY_REGION)(EFI_LEGACY_BIOS_PROTOCOL *This,
                                                               UINTN LegacyMemorySize,
                                                               VOID *LegacyMemoryAddress,
                                                               VOID *LegacyMemorySourceAddress);
typedef EFI_STATUS(EFIAPI *EFI_LEGACY_BIOS_BOOT_UNCONVENTIONAL_DEVICE)(
    EFI_LEGACY_BIOS_PROTOCOL *This, UDC_ATTRIBUTES Attributes, UINTN BbsEntry, VOID *BeerData,
    VOID *ServiceAreaData);

struct EFI_LEGACY_BIOS_PROTOCOL {
  EFI_LEGACY_BIOS_INT86 Int86;
  EFI_LEGACY_BIOS_FARCALL86 FarCall86;
  EFI_LEGACY_BIOS_CHECK_ROM CheckPciRom;
  EFI_LEGACY_BIOS_INSTALL_ROM InstallPciRom;
  EFI_LEGACY_BIOS_BOOT LegacyBoot;
  EFI_LEGACY_BIOS_UPDATE_KEYBOARD_LED_STATUS UpdateKeyboardLedStatus;
  EFI_LEGACY_BIOS_GET_BBS_INFO GetBbsInfo;
  EFI_LEGACY_BIOS_SHADOW_ALL_LEGACY_OPROMS ShadowAllLegacyOproms;
  EFI_LEGACY_BIOS_PREPARE_TO_BOOT_EFI PrepareToBootEfi;
  EFI_LEGACY_BIOS_GET_LEGACY_REGION GetLegacyRegion;
  EFI_LEGACY_BIOS_COPY_LEGACY_REGION CopyLegacyRegion;
  EFI_LEGACY_BIOS_BOOT_UNCONVENTIONAL_DEVICE BootUnconventionalDevice;
};
static_assert(offsetof(EFI_LEGACY_BIOS_PROTOCOL, LegacyBoot) == 32);
static_assert(offsetof(EFI_LEGACY_BIOS_PROTOCOL, GetBbsInfo) == 48);
static_assert(sizeof(EFI_LEGACY_BIOS_PROTOCOL) == 96);
