// EFI_LOAD_FILE_PROTOCOL and EFI_LOAD_FILE2_PROTOCOL (UEFI 2.x section 13.1): a device
// that hands out a file without a file system (a network boot server, a firmware
// store). LoadImage asks it when no simple file system serves the path; readers call it
// once with no buffer to learn the size (EFI_BUFFER_TOO_SMALL) and again to load.
#pragma once

#include "uefi/device_path.h"

inline EFI_GUID gEfiLoadFileProtocolGuid = {
    0x56EC3091, 0x954C, 0x11D2, {0x8E, 0x3F, 0x00, 0xA0, 0xC9, 0x69, 0x72, 0x3B}};
inline EFI_GUID gEfiLoadFile2ProtocolGuid = {
    0x4006C0C1, 0xFCB3, 0x403E, {0x99, 0x6D, 0x4A, 0x6C, 0x87, 0x24, 0xE0, 0x6D}};

struct EFI_LOAD_FILE_PROTOCOL;

// FilePath is the rest of the device path after the device's own nodes. BootPolicy TRUE
// asks for the boot file the device chooses itself (load file 2 refuses it).
typedef EFI_STATUS(EFIAPI *EFI_LOAD_FILE)(EFI_LOAD_FILE_PROTOCOL *This,
                                          EFI_DEVICE_PATH_PROTOCOL *FilePath, BOOLEAN BootPolicy,
                                          UINTN *BufferSize, VOID *Buffer);

struct EFI_LOAD_FILE_PROTOCOL {
  EFI_LOAD_FILE LoadFile;
};
static_assert(sizeof(EFI_LOAD_FILE_PROTOCOL) == 8);

typedef EFI_LOAD_FILE_PROTOCOL EFI_LOAD_FILE2_PROTOCOL;
