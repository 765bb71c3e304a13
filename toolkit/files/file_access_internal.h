// What the parts of the file-access layer share: the volume lists that every resolution
// rebuilds, and the handle record that frames a FILE_ACCESS_HANDLE with its signatures.
#pragma once

#include "toolkit/files/file_access.h"

// The layer's device lists, in the order LocateHandleBuffer returned them.
typedef struct {
  EFI_HANDLE *BlockDevices;
  UINTN BlockDeviceCount;
  EFI_HANDLE *FirmwareVolumes;
  UINTN FirmwareVolumeCount;
  EFI_HANDLE *LoadFileDevices;
  UINTN LoadFileCount;
  EFI_HANDLE *Volumes;
  UINTN VolumeCount;
  EFI_FILE_SYSTEM_INFO **VolumeInfo;   // one record per volume, null where unreadable
  UINTN *VolumeInfoSize;               // bytes of each record
} FILE_ACCESS_LISTS;

extern FILE_ACCESS_LISTS gFileAccessLists;

// The allocation behind a handle: the leading word stands immediately before the body,
// the trailing word immediately after it.
typedef struct {
  UINT32 Padding;
  UINT32 LeadingSignature;
  FILE_ACCESS_HANDLE Body;
  UINT32 TrailingSignature;
} FILE_ACCESS_HANDLE_RECORD;
static_assert(offsetof(FILE_ACCESS_HANDLE_RECORD, Body) ==
              offsetof(FILE_ACCESS_HANDLE_RECORD, LeadingSignature) + sizeof(UINT32));
static_assert(offsetof(FILE_ACCESS_HANDLE_RECORD, TrailingSignature) ==
              offsetof(FILE_ACCESS_HANDLE_RECORD, Body) + sizeof(FILE_ACCESS_HANDLE));

// A new zeroed handle record with both signatures; null when the pool is exhausted.
FILE_ACCESS_HANDLE *NewFileAccessHandle(VOID);
// Frees a record made by NewFileAccessHandle (by its body).
VOID FreeFileAccessHandle(FILE_ACCESS_HANDLE *Handle);
// Whether both signature words around Handle are intact (false for null).
BOOLEAN FileAccessHandleIsValid(const FILE_ACCESS_HANDLE *Handle);

// Bytes of a device path, end node included; 0 when it is malformed or longer than the
// layer accepts.
UINTN FileAccessDevicePathSize(const EFI_DEVICE_PATH_PROTOCOL *Path);

// Reads an information record of type InfoType with the grow-and-retry call; the pool
// record (caller frees) or null. *Size receives its byte size.
VOID *ReadFileInformation(EFI_FILE_PROTOCOL *File, EFI_GUID *InfoType, UINTN *Size);
