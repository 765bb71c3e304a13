// EFI_DISK_IO_PROTOCOL (UEFI 2.x section 13.7): byte-addressed reads and writes over a
// block device, for file-system drivers and for readers of raw device bytes. Installed
// beside block I/O on disks and partitions.
#pragma once

#include "uefi/base.h"

inline EFI_GUID gEfiDiskIoProtocolGuid = {
    0xCE345171, 0xBA0B, 0x11D2, {0x8E, 0x4F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};

#define EFI_DISK_IO_PROTOCOL_REVISION 0x00010000

struct EFI_DISK_IO_PROTOCOL;

// Offset is a byte offset from the start of the device; any alignment.
typedef EFI_STATUS(EFIAPI *EFI_DISK_READ)(EFI_DISK_IO_PROTOCOL *This, UINT32 MediaId, UINT64 Offset,
                                          UINTN BufferSize, VOID *Buffer);
typedef EFI_STATUS(EFIAPI *EFI_DISK_WRITE)(EFI_DISK_IO_PROTOCOL *This, UINT32 MediaId,
                                           UINT64 Offset, UINTN BufferSize, VOID *Buffer);

struct EFI_DISK_IO_PROTOCOL {
  UINT64 Revision;
  EFI_DISK_READ ReadDisk;
  EFI_DISK_WRITE WriteDisk;
};
static_assert(sizeof(EFI_DISK_IO_PROTOCOL) == 24);
