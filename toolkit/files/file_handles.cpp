// The operations of an open FILE_ACCESS_HANDLE: size, seek, read and close, by kind. A
// read either fits whole between the position and the size or reads nothing.
#include <string.h>

#include "common/pool.h"
#include "toolkit/files/file_access_internal.h"
#include "uefi/protocol/disk_io.h"

namespace {

const EFI_GUID kWholeVolume = {};

// Whether Length bytes fit between Position and Size (without wrapping).
BOOLEAN ReadFits(const FILE_ACCESS_HANDLE *Handle, UINT64 Length) {
  return Handle->Position <= Handle->Size && Length <= Handle->Size - Handle->Position;
}

// Loads a firmware-volume file (or its section) into a buffer the volume allocates.
EFI_STATUS LoadVolumeFile(FILE_ACCESS_HANDLE *Handle) {
  EFI_FIRMWARE_VOLUME2_PROTOCOL *fv = Handle->FirmwareVolume;
  VOID *data = nullptr;
  UINTN size = 0;
  UINT32 authentication = 0;
  EFI_STATUS status;
  if (Handle->SectionType != 0) {
    status = fv->ReadSection(fv, &Handle->FileName, Handle->SectionType, 0, &data, &size,
                             &authentication);
  } else {
    EFI_FV_FILETYPE type = 0;
    EFI_FV_FILE_ATTRIBUTES attributes = 0;
    status = fv->ReadFile(fv, &Handle->FileName, &data, &size, &type, &attributes, &authentication);
  }
  if (status != EFI_SUCCESS) {
    FreePoolBuffer(data);
    return status;
  }
  if (data == nullptr) return EFI_DEVICE_ERROR;
  Handle->Data = (UINT8 *)data;
  Handle->DataOwned = 1;
  // The bytes the volume gave are all there is to copy from, whatever the walk reported.
  if (size < Handle->Size) {
    Handle->Size = size;
    Handle->Length = size;
  }
  return EFI_SUCCESS;
}

EFI_STATUS ReadLoadFile(FILE_ACCESS_HANDLE *Handle, VOID *Buffer, UINTN *Length) {
  GetFileHandleSize(Handle);
  UINTN size = *Length;
  EFI_STATUS status = Handle->LoadFile->LoadFile(Handle->LoadFile, Handle->DevicePath, FALSE, &size, Buffer);
  // The device loads the whole file from its start; a failed load read nothing.
  *Length = (status == EFI_SUCCESS && size <= *Length) ? size : 0;
  return status;
}

EFI_STATUS ReadFileSystem(FILE_ACCESS_HANDLE *Handle, VOID *Buffer, UINTN *Length) {
  UINTN got = *Length;
  EFI_STATUS status = Handle->OpenFile->Read(Handle->OpenFile, &got, Buffer);
  if (got > *Length) got = *Length;
  Handle->Position += got;
  *Length = got;
  return status;
}

EFI_STATUS ReadBlockDevice(FILE_ACCESS_HANDLE *Handle, VOID *Buffer, UINTN *Length) {
  EFI_DISK_IO_PROTOCOL *diskIo = nullptr;
  if (gBS->HandleProtocol(Handle->DeviceHandle, &gEfiDiskIoProtocolGuid, (VOID **)&diskIo) !=
          EFI_SUCCESS ||
      diskIo == nullptr) {
    *Length = 0;
    return EFI_UNSUPPORTED;
  }
  EFI_STATUS status = diskIo->ReadDisk(diskIo, Handle->BlockMedia.MediaId,
                                       Handle->BlockByteOffset + Handle->Position, *Length, Buffer);
  // Only bytes that arrived move the position.
  if (status != EFI_SUCCESS) {
    *Length = 0;
    return status;
  }
  Handle->Position += *Length;
  return EFI_SUCCESS;
}

// Memory and firmware-volume kinds: a copy from Source at the position.
EFI_STATUS CopyAtPosition(FILE_ACCESS_HANDLE *Handle, const UINT8 *Source, VOID *Buffer, UINTN Length) {
  if (Length != 0) memcpy(Buffer, Source + Handle->Position, Length);
  Handle->Position += Length;
  return EFI_SUCCESS;
}

}  // namespace

UINT64 GetFileHandleSize(FILE_ACCESS_HANDLE *Handle) {
  if (!FileAccessHandleIsValid(Handle)) return 0;
  if (Handle->Kind != FILE_HANDLE_KIND_LOAD_FILE) return Handle->Length;
  UINTN size = 0;
  EFI_STATUS status = Handle->LoadFile->LoadFile(Handle->LoadFile, Handle->DevicePath, FALSE, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL) return 0;
  Handle->Size = size;
  Handle->Length = size;
  return size;
}

EFI_STATUS SeekFileHandle(FILE_ACCESS_HANDLE *Handle, UINT64 Offset, UINT32 Origin) {
  if (!FileAccessHandleIsValid(Handle)) return EFI_INVALID_PARAMETER;
  if (Handle->Kind == FILE_HANDLE_KIND_LOAD_FILE) return EFI_UNSUPPORTED;
  UINT64 target;
  switch (Origin) {
    case FILE_SEEK_FROM_START:
      target = Offset;
      break;
    case FILE_SEEK_FROM_CURRENT:
      // A sum that wraps past 2^64 would land inside the file: it is beyond the size.
      if (Offset > 0xFFFFFFFFFFFFFFFFull - Handle->Position) return EFI_NOT_FOUND;
      target = Handle->Position + Offset;
      break;
    case FILE_SEEK_FROM_END:
      if (Offset != 0) return EFI_UNSUPPORTED;
      target = Handle->Size;
      break;
    default:
      return EFI_NOT_FOUND;
  }
  if (target > Handle->Size) return EFI_NOT_FOUND;
  if (Handle->Kind == FILE_HANDLE_KIND_FILE_SYSTEM) {
    EFI_STATUS status = Handle->OpenFile->SetPosition(Handle->OpenFile, target);
    if (status != EFI_SUCCESS) return status;
  }
  Handle->Position = target;
  return EFI_SUCCESS;
}

EFI_STATUS ReadFileHandle(FILE_ACCESS_HANDLE *Handle, VOID *Buffer, UINTN *Length) {
  if (!FileAccessHandleIsValid(Handle) || Length == nullptr) return EFI_INVALID_PARAMETER;
  if (Buffer == nullptr && *Length != 0) return EFI_INVALID_PARAMETER;
  // A load-file handle learns its size from the device before the bound is checked.
  if (Handle->Kind == FILE_HANDLE_KIND_LOAD_FILE && Handle->Size == 0) GetFileHandleSize(Handle);
  if (!ReadFits(Handle, *Length)) {
    *Length = 0;
    return EFI_END_OF_FILE;
  }
  switch (Handle->Kind) {
    case FILE_HANDLE_KIND_LOAD_FILE:
      return ReadLoadFile(Handle, Buffer, Length);
    case FILE_HANDLE_KIND_MEMORY:
      return CopyAtPosition(Handle, Handle->Data, Buffer, *Length);
    case FILE_HANDLE_KIND_FIRMWARE_VOLUME: {
      BOOLEAN wholeVolume = CompareMemory(&Handle->FileName, &kWholeVolume, sizeof(EFI_GUID)) == 0;
      if (wholeVolume) return CopyAtPosition(Handle, (const UINT8 *)(UINTN)Handle->VolumeBase, Buffer, *Length);
      if (Handle->Data == nullptr) {
        EFI_STATUS status = LoadVolumeFile(Handle);
        if (status != EFI_SUCCESS) {
          *Length = 0;
          return status;
        }
        if (!ReadFits(Handle, *Length)) {
          *Length = 0;
          return EFI_END_OF_FILE;
        }
      }
      return CopyAtPosition(Handle, Handle->Data, Buffer, *Length);
    }
    case FILE_HANDLE_KIND_FILE_SYSTEM:
      return ReadFileSystem(Handle, Buffer, Length);
    case FILE_HANDLE_KIND_BLOCK_DEVICE:
      return ReadBlockDevice(Handle, Buffer, Length);
    default:
      *Length = 0;
      return EFI_INVALID_PARAMETER;
  }
}

EFI_STATUS CloseFileHandle(FILE_ACCESS_HANDLE *Handle) {
  if (!FileAccessHandleIsValid(Handle)) return EFI_INVALID_PARAMETER;
  if (Handle->Kind == FILE_HANDLE_KIND_LOAD_FILE ||
      (Handle->Kind == FILE_HANDLE_KIND_FIRMWARE_VOLUME && Handle->DataOwned == 1)) {
    FreeAndNullPointer(&Handle->Data);
  }
  FreeAndNullPointer(&Handle->DevicePath);
  FreeAndNullPointer(&Handle->PathCopy);
  FreeAndNullPointer(&Handle->FileInfo);
  FreeAndNullPointer(&Handle->FileSystemInfo);
  if (Handle->OpenFile != nullptr) Handle->OpenFile->Close(Handle->OpenFile);
  Handle->OpenFile = nullptr;
  FreeFileAccessHandle(Handle);
  return EFI_SUCCESS;
}
