// ResolveFilePath: turns a path string into an open FILE_ACCESS_HANDLE of the right kind.
// The volume label is tried first, then the form the first letter names (the grammar is
// in file_path_parser.h).
#include "common/pool.h"
#include "common/strings.h"
#include "toolkit/files/file_access_internal.h"
#include "toolkit/files/file_path_parser.h"
#include "uefi/protocol/block_io.h"

namespace {

// Longest path string the resolver reads (bytes, terminator excluded).
constexpr UINTN kMaxPathLength = 0x1000;

// The index of the first volume whose label begins with the text before the colon, or
// the volume count when none does.
UINTN FindVolumeByLabel(const CHAR8 *Name, UINTN NameLength) {
  const FILE_ACCESS_LISTS &l = gFileAccessLists;
  for (UINTN i = 0; i < l.VolumeCount; i++) {
    const EFI_FILE_SYSTEM_INFO *info = l.VolumeInfo[i];
    if (info == nullptr || l.VolumeInfoSize[i] < SIZE_OF_EFI_FILE_SYSTEM_INFO) continue;
    UINTN labelChars = (l.VolumeInfoSize[i] - SIZE_OF_EFI_FILE_SYSTEM_INFO) / sizeof(CHAR16);
    if (VolumeLabelMatches(Name, NameLength, info->VolumeLabel, labelChars)) return i;
  }
  return l.VolumeCount;
}

EFI_DEVICE_PATH_PROTOCOL *CopyDevicePathOf(EFI_HANDLE Device) {
  EFI_DEVICE_PATH_PROTOCOL *path = nullptr;
  if (gBS->HandleProtocol(Device, &gEfiDevicePathProtocolGuid, (VOID **)&path) != EFI_SUCCESS)
    return nullptr;
  UINTN size = FileAccessDevicePathSize(path);
  if (size == 0) return nullptr;
  return (EFI_DEVICE_PATH_PROTOCOL *)AllocateCopyPool(size, path);
}

// Frees what a half-opened handle owns and the handle; always null.
FILE_ACCESS_HANDLE *DropHandle(FILE_ACCESS_HANDLE *Handle) {
  if (Handle->OpenFile != nullptr) Handle->OpenFile->Close(Handle->OpenFile);
  FreeAndNullPointer(&Handle->DevicePath);
  FreeAndNullPointer(&Handle->PathCopy);
  FreeAndNullPointer(&Handle->FileSystemInfo);
  FreeAndNullPointer(&Handle->FileInfo);
  FreeFileAccessHandle(Handle);
  return nullptr;
}

EFI_STATUS OpenOnVolume(FILE_ACCESS_HANDLE *Handle, UINTN Volume, const CHAR8 *File,
                        UINTN FileLength, UINT64 OpenMode) {
  const FILE_ACCESS_LISTS &l = gFileAccessLists;
  if (Volume >= l.VolumeCount) return EFI_NOT_FOUND;
  // The file path is widened into a bounded buffer; a longer one is refused whole rather
  // than cut, which could open another file.
  CHAR16 wide[FILE_ACCESS_WIDE_PATH_CHARS];
  if (FileLength == 0) {
    wide[0] = L'\\';
    wide[1] = 0;
  } else {
    if (FileLength >= FILE_ACCESS_WIDE_PATH_CHARS) return EFI_INVALID_PARAMETER;
    for (UINTN i = 0; i < FileLength; i++) wide[i] = (CHAR16)(UINT8)File[i];
    wide[FileLength] = 0;
  }
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *fs = nullptr;
  EFI_STATUS status =
      gBS->HandleProtocol(l.Volumes[Volume], &gEfiSimpleFileSystemProtocolGuid, (VOID **)&fs);
  if (status != EFI_SUCCESS || fs == nullptr) return EFI_NOT_FOUND;
  EFI_FILE_PROTOCOL *root = nullptr;
  status = fs->OpenVolume(fs, &root);
  if (status != EFI_SUCCESS || root == nullptr) return EFI_ERROR(status) ? status : EFI_NOT_FOUND;
  // Only the read and write bits reach the open: the layer never creates files.
  status = root->Open(root, &Handle->OpenFile, wide, OpenMode & (EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE), 0);
  if (status == EFI_SUCCESS && Handle->OpenFile != nullptr) {
    UINTN size = 0;
    Handle->FileInfo = (EFI_FILE_INFO *)ReadFileInformation(Handle->OpenFile, &gEfiFileInfoGuid, &size);
    if (Handle->FileInfo == nullptr || size < SIZE_OF_EFI_FILE_INFO) status = EFI_DEVICE_ERROR;
    if (l.VolumeInfo[Volume] != nullptr) {
      Handle->FileSystemInfo = (EFI_FILE_SYSTEM_INFO *)AllocateCopyPool(
          l.VolumeInfoSize[Volume] + sizeof(CHAR16), l.VolumeInfo[Volume]);
    }
  } else if (status == EFI_SUCCESS) {
    status = EFI_NOT_FOUND;
  }
  root->Close(root);
  if (status != EFI_SUCCESS) return status;
  Handle->Kind = FILE_HANDLE_KIND_FILE_SYSTEM;
  Handle->DeviceHandle = l.Volumes[Volume];
  Handle->DevicePath = CopyDevicePathOf(Handle->DeviceHandle);
  Handle->Size = Handle->FileInfo->FileSize;
  Handle->Length = Handle->Size;
  return EFI_SUCCESS;
}

EFI_STATUS OpenMemoryRegion(FILE_ACCESS_HANDLE *Handle, const FILE_PATH_FORM &Form) {
  UINT64 start = Form.First;
  UINT64 room = 0xFFFFFFFFFFFFFFFFull - start;  // bytes from start to the top, less one
  UINT64 size = Form.Second;
  if (size == 0) {
    // To the end of the address space: 2^64 - start, which for start 0 does not fit 64
    // bits; the largest size that does stands for it.
    size = start == 0 ? 0xFFFFFFFFFFFFFFFFull : room + 1;
  } else if (size - 1 > room) {
    return EFI_INVALID_PARAMETER;  // the region would wrap past the top of memory
  }
  Handle->Kind = FILE_HANDLE_KIND_MEMORY;
  Handle->Data = (UINT8 *)(UINTN)start;
  Handle->Size = size;
  Handle->Length = size;
  return EFI_SUCCESS;
}

EFI_STATUS OpenBlockRange(FILE_ACCESS_HANDLE *Handle, const FILE_PATH_FORM &Form) {
  const FILE_ACCESS_LISTS &l = gFileAccessLists;
  if (!Form.HasIndex || Form.Index >= l.BlockDeviceCount) return EFI_NOT_FOUND;
  EFI_HANDLE device = l.BlockDevices[Form.Index];
  EFI_BLOCK_IO_PROTOCOL *blockIo = nullptr;
  if (gBS->HandleProtocol(device, &gEfiBlockIoProtocolGuid, (VOID **)&blockIo) != EFI_SUCCESS ||
      blockIo == nullptr || blockIo->Media == nullptr) {
    return EFI_NOT_FOUND;
  }
  Handle->BlockMedia = *blockIo->Media;
  UINT64 blockSize = Handle->BlockMedia.BlockSize;
  UINT64 blocks = Handle->BlockMedia.LastBlock + 1;
  if (blocks == 0 || (blockSize != 0 && blocks > 0xFFFFFFFFFFFFFFFFull / blockSize))
    return EFI_INVALID_PARAMETER;
  UINT64 deviceSize = blockSize * blocks;
  // The range must lie on the device: an offset beyond its end would otherwise leave a
  // size that wrapped below zero.
  if (Form.First > deviceSize) return EFI_INVALID_PARAMETER;
  UINT64 size = Form.Second == 0 ? deviceSize - Form.First : Form.Second;
  if (size > deviceSize - Form.First) return EFI_INVALID_PARAMETER;
  Handle->Kind = FILE_HANDLE_KIND_BLOCK_DEVICE;
  Handle->DeviceHandle = device;
  Handle->DevicePath = CopyDevicePathOf(device);
  Handle->BlockByteOffset = Form.First;
  Handle->Size = size;
  Handle->Length = size;
  return EFI_SUCCESS;
}

EFI_STATUS OpenLoadFileDevice(FILE_ACCESS_HANDLE *Handle, const FILE_PATH_FORM &Form) {
  const FILE_ACCESS_LISTS &l = gFileAccessLists;
  if (!Form.HasIndex || Form.Index >= l.LoadFileCount) return EFI_NOT_FOUND;
  EFI_HANDLE device = l.LoadFileDevices[Form.Index];
  if (gBS->HandleProtocol(device, &gEfiLoadFileProtocolGuid, (VOID **)&Handle->LoadFile) !=
          EFI_SUCCESS ||
      Handle->LoadFile == nullptr) {
    return EFI_NOT_FOUND;
  }
  Handle->DevicePath = CopyDevicePathOf(device);
  if (Handle->DevicePath == nullptr) return EFI_NOT_FOUND;
  Handle->Kind = FILE_HANDLE_KIND_LOAD_FILE;
  Handle->DeviceHandle = device;
  return EFI_SUCCESS;
}

EFI_STATUS OpenVolumeFile(FILE_ACCESS_HANDLE *Handle, const FILE_PATH_FORM &Form,
                          UINT8 DefaultSectionType) {
  const FILE_ACCESS_LISTS &l = gFileAccessLists;
  if (!Form.HasIndex || Form.Index >= l.FirmwareVolumeCount) return EFI_NOT_FOUND;
  // The name is handed on with its own terminator.
  CHAR8 *name = (CHAR8 *)AllocateZeroedPoolBuffer(Form.NameLength + 1);
  if (name == nullptr) return EFI_OUT_OF_RESOURCES;
  for (UINTN i = 0; i < Form.NameLength; i++) name[i] = Form.Name[i];
  EFI_HANDLE volume = l.FirmwareVolumes[Form.Index];
  EFI_STATUS status = OpenFirmwareVolumeFile(
      Handle, volume, name, Form.HasSectionType ? Form.SectionType : DefaultSectionType);
  FreePoolBuffer(name);
  if (status == EFI_SUCCESS) Handle->DevicePath = CopyDevicePathOf(volume);
  return status;
}

}  // namespace

namespace {

FILE_ACCESS_HANDLE *ResolveWithLists(const CHAR8 *Path, UINT64 OpenMode, UINT8 DefaultSectionType) {
  UINTN length = FilePathLength(Path, kMaxPathLength);
  if (length == 0 || length > kMaxPathLength) return nullptr;
  FILE_PATH_FORM form;
  BOOLEAN parsed = ParseFilePathForm(Path, length, &form);
  if (form.Rest == nullptr) return nullptr;  // a path without a colon names nothing

  FILE_ACCESS_HANDLE *handle = NewFileAccessHandle();
  if (handle == nullptr) return nullptr;
  handle->PathCopy = (CHAR8 *)AllocateZeroedPoolBuffer(form.ColonOffset + 1);
  if (handle->PathCopy == nullptr) return DropHandle(handle);
  for (UINTN i = 0; i < form.ColonOffset; i++) handle->PathCopy[i] = Path[i];

  EFI_STATUS status = EFI_NOT_FOUND;
  UINTN labelled = FindVolumeByLabel(Path, form.ColonOffset);
  if (labelled < gFileAccessLists.VolumeCount) {
    status = OpenOnVolume(handle, labelled, form.Rest, form.RestLength, OpenMode);
  } else if (parsed) {
    switch (form.Form) {
      case FILE_PATH_FORM_FILE_SYSTEM:
        status = form.HasIndex ? OpenOnVolume(handle, form.Index, form.Rest, form.RestLength, OpenMode)
                               : EFI_NOT_FOUND;
        break;
      case FILE_PATH_FORM_FIRMWARE_VOLUME:
        status = OpenVolumeFile(handle, form, DefaultSectionType);
        break;
      case FILE_PATH_FORM_MEMORY:
        status = OpenMemoryRegion(handle, form);
        break;
      case FILE_PATH_FORM_BLOCK_DEVICE:
        status = OpenBlockRange(handle, form);
        break;
      case FILE_PATH_FORM_LOAD_FILE:
        status = OpenLoadFileDevice(handle, form);
        break;
      default:
        break;
    }
  }
  if (status != EFI_SUCCESS) return DropHandle(handle);
  return handle;
}

}  // namespace

FILE_ACCESS_HANDLE *ResolveFilePath(const CHAR8 *Path, UINT64 OpenMode, UINT8 DefaultSectionType) {
  if (gBS == nullptr) return nullptr;
  RefreshVolumeHandleLists();
  FILE_ACCESS_HANDLE *handle = ResolveWithLists(Path, OpenMode, DefaultSectionType);
  // The lists are rebuilt before every resolution, so nothing needs them afterwards; an
  // open handle keeps its own device handle and protocols.
  ReleaseVolumeHandleLists();
  return handle;
}
