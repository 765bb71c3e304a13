// Launching boot options: every start of a boot option, a boot menu entry, a
// firmware-volume file or the default removable-media file ends in LaunchBootImage.
#pragma once

#include "uefi/uefi.h"

#define DEFAULT_REMOVABLE_BOOT_FILE u"\\EFI\\BOOT\\BOOTX64.EFI"

EFI_STATUS LaunchBootOption(UINT16 OptionNumber, const UINT16 *OrderList, UINTN Count);
// Entry N of the boot menu, counted in the cached BootOrder order when InOrder is set (the
// order the menus list them in), else in table order.
EFI_STATUS BootFromMenuEntry(UINTN Entry, BOOLEAN InOrder);
EFI_STATUS BootFromFirmwareVolumeFile(const EFI_GUID *FileGuid);
EFI_STATUS BootFromRemovableMedia(const CHAR16 *FileName);
EFI_STATUS LaunchBootImage(EFI_DEVICE_PATH_PROTOCOL *DevicePath, VOID *LoadOptions, UINT32 LoadOptionsSize,
                           BOOLEAN ReportStatusCodes);
// The full path of the partition a short-form hard-drive path names, or null.
EFI_DEVICE_PATH_PROTOCOL *ExpandHardDriveDevicePath(const EFI_DEVICE_PATH_PROTOCOL *Path);
EFI_STATUS RepairBootDeviceDriverHealth(EFI_DEVICE_PATH_PROTOCOL *Path);
// Gives the screen back to the text console when it is in graphics mode (the quiet-boot
// logo): before a legacy boot and before a message the user must read.
VOID SwitchScreenToText(VOID);
// The file system of the USB stick a USB class or WWID node names (the stick may sit on
// any port) that holds the default boot file; null when none does.
EFI_HANDLE FindUsbBootFileSystem(const EFI_DEVICE_PATH_PROTOCOL *Node);

// Armed for as long as a launched image runs, so that a shell coming up gets the screen.
extern EFI_EVENT gShellStartEvents[2];

inline EFI_GUID gBeforeBootSignalGuid = {0x3677770F, 0xEFB2, 0x43B2, {0xB8, 0xAE, 0xB3, 0x02, 0xE9, 0x60, 0x48, 0x82}};
inline EFI_GUID gAfterBootSignalGuid = {0x8C12A959, 0x70BC, 0x4362, {0xB4, 0x37, 0xB8, 0x05, 0x14, 0xA1, 0x91, 0x6E}};
inline EFI_GUID gBootMenuLaunchProtocolGuid = {0xC8AC3A9A, 0x3AEA, 0x4526, {0xA2, 0xA3, 0xB5, 0x7E, 0x7F, 0x68, 0xC3, 0x7E}};
inline EFI_GUID gDelegatedBootProtocolGuid = {0x30CB7768, 0xECDE, 0x445A, {0xBA, 0xAC, 0x66, 0x54, 0x45, 0x09, 0x55, 0x22}};
