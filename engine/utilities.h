// Small services shared by the engine: device paths, UCS-2 strings, the hexadecimal text
// forms of configuration strings, variable reads into new buffers, growing buffers, flag
// timers, protocol-notify signals and raw files of the firmware volumes. Every result
// buffer comes from the pool and belongs to the caller.
#pragma once

#include "uefi/uefi.h"

// --- Device paths --------------------------------------------------------------------------
// Every walk is bounded: nodes of at least 4 bytes, the end node within the limit.
#define MAX_DEVICE_PATH_SIZE (64u * 1024u)

// Bytes of the path including its end node; 0 when it is malformed (a node shorter than
// its header, or no end node within MaxSize bytes).
UINTN DevicePathSizeWithin(const EFI_DEVICE_PATH_PROTOCOL *Path, UINTN MaxSize);
static inline UINTN DevicePathSize(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  return DevicePathSizeWithin(Path, MAX_DEVICE_PATH_SIZE);
}
EFI_DEVICE_PATH_PROTOCOL *DuplicateDevicePath(const EFI_DEVICE_PATH_PROTOCOL *Path);

// Second appended to First (First's end node dropped). With one of them null, a copy of
// the other; with both null, just an end node. Null when allocation fails.
EFI_DEVICE_PATH_PROTOCOL *ConcatDevicePaths(const EFI_DEVICE_PATH_PROTOCOL *First,
                                            const EFI_DEVICE_PATH_PROTOCOL *Second);
// A media file-path node for FileName and an end node, after the handle's own device path
// when a handle is given.
EFI_DEVICE_PATH_PROTOCOL *BuildFilePathDevicePath(EFI_HANDLE Device, const CHAR16 *FileName);

// --- UCS-2 strings -------------------------------------------------------------------------
// Appends Source to the text in Destination (DestinationSize bytes), terminator included.
// EFI_BUFFER_TOO_SMALL, with Destination unchanged, when the whole text does not fit;
// EFI_INVALID_PARAMETER for a null argument or a Destination without a terminator in its
// size.
EFI_STATUS ConcatWideString(CHAR16 *Destination, UINTN DestinationSize, const CHAR16 *Source);
INTN CompareWideStringN(const CHAR16 *A, const CHAR16 *B, UINTN Length);
CHAR16 *FindWideSubstring(const CHAR16 *Text, const CHAR16 *Pattern);
// Overwrites the characters with zeros (passwords), frees the string, clears the pointer.
VOID WipeAndFreeString(CHAR16 **String);
// Zeroes Size bytes in a way the compiler keeps (they may hold a password); a null buffer
// is passed over.
VOID WipeBytes(VOID *Buffer, UINTN Size);
// Overwrites Size bytes with zeros, frees the buffer and clears the pointer: for secrets
// without a terminator (an encoded password is encoded through its padding).
VOID WipeAndFreeBuffer(VOID **Buffer, UINTN Size);

// --- Configuration hex ---------------------------------------------------------------------
EFI_STATUS ConfigHexToValue(UINT8 *Buffer, UINTN *BufferSize, const CHAR16 *Text, UINTN *DigitCount);
EFI_STATUS ConfigHexToBytes(UINT8 *Buffer, UINTN *BufferSize, const CHAR16 *Text, UINTN *DigitCount);
VOID BytesToConfigHex(CHAR16 *String, UINTN *Length, const UINT8 *Bytes, UINTN Count, UINTN EndIndex);
EFI_STATUS StringToConfigHexAlloc(CHAR16 **String, UINTN *Size, const VOID *Data, UINTN Length);
EFI_STATUS StringToConfigHex(CHAR16 *Buffer, UINTN *BufferSize, const CHAR16 *String);
EFI_STATUS BufferToConfigHex(CHAR16 *String, const UINT8 *Bytes, UINTN Count);

// --- Variables and buffers -----------------------------------------------------------------
VOID *ReadVariableAlloc(const CHAR16 *Name, const EFI_GUID *Guid, UINT32 *Attributes, UINTN *Size);
VOID *ReallocBuffer(VOID *OldBuffer, UINTN OldSize, UINTN NewSize);

// --- Events and protocols ------------------------------------------------------------------
VOID EFIAPI SetFlagCallback(EFI_EVENT Event, VOID *Context);
EFI_STATUS SignalProtocolGuid(const EFI_GUID *Guid);
EFI_STATUS NotifyProtocolListeners(const EFI_GUID *Guid);
EFI_STATUS FindFileInFirmwareVolumes(const EFI_GUID *FileGuid, VOID **Buffer, UINTN *Size,
                                     UINTN HandleCount, EFI_HANDLE *Handles);
// The raw section of the file from the first firmware volume that holds it (pool memory,
// the caller frees it), or null with *Size 0 when no volume holds it or it is empty.
VOID *ReadFirmwareVolumeFile(const EFI_GUID *FileGuid, UINTN *Size);

// --- Configuration tables and hand-off blocks ----------------------------------------------
// The table the system table lists under Guid, or null.
VOID *FindConfigurationTable(const EFI_GUID *Guid);
// The hand-off block list of the boot (configuration table gEfiHobListGuid), looked up once
// and kept. Its first block is the hand-off information (EFI_HOB_HANDOFF_INFO_TABLE, boot
// mode at byte 12); a list whose first block is not a whole one of those, or whose end
// lies before it, counts as absent (null).
VOID *GetCachedConfigurationTable(VOID);
// Forgets the kept list (its machine is gone); the next call looks it up again.
VOID ForgetCachedConfigurationTable(VOID);
// Moves *Cursor, a block of the kept list, to the next block of the given type after it
// (start with the list itself: its first block is never of a searched type). A block of
// type EFI_HOB_TYPE_UEFI_CAPSULE must be long enough for its base and length to count.
// EFI_NOT_FOUND at the end of the list, or where a block's length is shorter than a block
// header or runs past the list's end; EFI_INVALID_PARAMETER for a null cursor or one
// outside the list. *Cursor changes only on success.
EFI_STATUS FindCapsuleHob(UINT16 Type, VOID **Cursor);
