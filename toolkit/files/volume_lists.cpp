// The device lists of the file-access layer: block devices, firmware volumes, load-file
// devices and simple-file-system volumes (each with its EFI_FILE_SYSTEM_INFO). They are
// rebuilt at the start of every resolution, so drives that come and go between opens are
// seen, and dropped when it ends, so the layer holds no pool between opens; an open
// handle keeps its own device handle and protocol pointers.
#include "common/pool.h"
#include "toolkit/files/file_access_internal.h"
#include "uefi/protocol/block_io.h"

FILE_ACCESS_LISTS gFileAccessLists;

namespace {

// Longest device path the layer copies (bytes).
constexpr UINTN kMaxDevicePathBytes = 0x10000;
// Largest information record the layer reads.
constexpr UINTN kMaxInfoBytes = 0x10000;

VOID FillHandleList(EFI_GUID *Protocol, EFI_HANDLE **Handles, UINTN *Count) {
  if (*Handles != nullptr) gBS->FreePool(*Handles);
  *Handles = nullptr;
  *Count = 0;
  EFI_HANDLE *found = nullptr;
  UINTN count = 0;
  if (gBS->LocateHandleBuffer(ByProtocol, Protocol, nullptr, &count, &found) != EFI_SUCCESS ||
      found == nullptr) {
    return;
  }
  *Handles = found;
  *Count = count;
}

VOID FreeVolumeList(VOID) {
  FILE_ACCESS_LISTS &l = gFileAccessLists;
  if (l.Volumes != nullptr) gBS->FreePool(l.Volumes);
  l.Volumes = nullptr;
  if (l.VolumeInfo != nullptr) {
    for (UINTN i = 0; i < l.VolumeCount; i++) FreeAndNullPointer(&l.VolumeInfo[i]);
    FreeAndNullPointer(&l.VolumeInfo);
  }
  FreeAndNullPointer(&l.VolumeInfoSize);
  l.VolumeCount = 0;
}

// The file-system information of one volume, or null.
EFI_FILE_SYSTEM_INFO *ReadVolumeInfo(EFI_HANDLE Volume, UINTN *Size) {
  EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *fs = nullptr;
  if (gBS->HandleProtocol(Volume, &gEfiSimpleFileSystemProtocolGuid, (VOID **)&fs) != EFI_SUCCESS ||
      fs == nullptr) {
    return nullptr;
  }
  EFI_FILE_PROTOCOL *root = nullptr;
  if (fs->OpenVolume(fs, &root) != EFI_SUCCESS || root == nullptr) return nullptr;
  VOID *info = ReadFileInformation(root, &gEfiFileSystemInfoGuid, Size);
  root->Close(root);
  return (EFI_FILE_SYSTEM_INFO *)info;
}

}  // namespace

VOID *ReadFileInformation(EFI_FILE_PROTOCOL *File, EFI_GUID *InfoType, UINTN *Size) {
  *Size = 0;
  UINTN size = 0;
  EFI_STATUS status = File->GetInfo(File, InfoType, &size, nullptr);
  if (status != EFI_BUFFER_TOO_SMALL || size == 0 || size > kMaxInfoBytes) return nullptr;
  // The record is zero-padded by one character beyond what the file system reported so
  // that a name it left unterminated still ends inside the record.
  VOID *info = AllocateZeroedPoolBuffer(size + sizeof(CHAR16));
  if (info == nullptr) return nullptr;
  UINTN got = size;
  if (File->GetInfo(File, InfoType, &got, info) != EFI_SUCCESS || got > size) {
    FreePoolBuffer(info);
    return nullptr;
  }
  *Size = got;
  return info;
}

UINTN FileAccessDevicePathSize(const EFI_DEVICE_PATH_PROTOCOL *Path) {
  if (Path == nullptr) return 0;
  UINTN total = 0;
  const UINT8 *p = (const UINT8 *)Path;
  for (;;) {
    const EFI_DEVICE_PATH_PROTOCOL *node = (const EFI_DEVICE_PATH_PROTOCOL *)(p + total);
    UINTN length = DevicePathNodeLength(node);
    if (length < sizeof(EFI_DEVICE_PATH_PROTOCOL) || total + length > kMaxDevicePathBytes) return 0;
    total += length;
    if (IsDevicePathEnd(node)) return total;
  }
}

VOID RefreshVolumeHandleLists(VOID) {
  FILE_ACCESS_LISTS &l = gFileAccessLists;
  if (gBS == nullptr) return;
  FillHandleList(&gEfiBlockIoProtocolGuid, &l.BlockDevices, &l.BlockDeviceCount);
  FillHandleList(&gEfiFirmwareVolume2ProtocolGuid, &l.FirmwareVolumes, &l.FirmwareVolumeCount);
  FillHandleList(&gEfiLoadFileProtocolGuid, &l.LoadFileDevices, &l.LoadFileCount);

  FreeVolumeList();
  FillHandleList(&gEfiSimpleFileSystemProtocolGuid, &l.Volumes, &l.VolumeCount);
  if (l.VolumeCount == 0) return;
  l.VolumeInfo = (EFI_FILE_SYSTEM_INFO **)AllocateZeroedPoolBuffer(l.VolumeCount * sizeof(VOID *));
  l.VolumeInfoSize = (UINTN *)AllocateZeroedPoolBuffer(l.VolumeCount * sizeof(UINTN));
  if (l.VolumeInfo == nullptr || l.VolumeInfoSize == nullptr) {
    FreeAndNullPointer(&l.VolumeInfo);
    FreeAndNullPointer(&l.VolumeInfoSize);
    l.VolumeCount = 0;
    return;
  }
  for (UINTN i = 0; i < l.VolumeCount; i++) {
    l.VolumeInfo[i] = ReadVolumeInfo(l.Volumes[i], &l.VolumeInfoSize[i]);
  }
}

VOID ReleaseVolumeHandleLists(VOID) {
  FILE_ACCESS_LISTS &l = gFileAccessLists;
  if (gBS == nullptr) return;
  EFI_HANDLE **lists[] = {&l.BlockDevices, &l.FirmwareVolumes, &l.LoadFileDevices};
  for (EFI_HANDLE **list : lists) {
    if (*list != nullptr) gBS->FreePool(*list);
    *list = nullptr;
  }
  l.BlockDeviceCount = l.FirmwareVolumeCount = l.LoadFileCount = 0;
  FreeVolumeList();
}

FILE_ACCESS_HANDLE *NewFileAccessHandle(VOID) {
  FILE_ACCESS_HANDLE_RECORD *record =
      (FILE_ACCESS_HANDLE_RECORD *)AllocateZeroedPoolBuffer(sizeof(FILE_ACCESS_HANDLE_RECORD));
  if (record == nullptr) return nullptr;
  record->LeadingSignature = FILE_ACCESS_LEADING_SIGNATURE;
  record->TrailingSignature = FILE_ACCESS_TRAILING_SIGNATURE;
  return &record->Body;
}

static FILE_ACCESS_HANDLE_RECORD *RecordOf(const FILE_ACCESS_HANDLE *Handle) {
  return (FILE_ACCESS_HANDLE_RECORD *)((UINT8 *)Handle - offsetof(FILE_ACCESS_HANDLE_RECORD, Body));
}

VOID FreeFileAccessHandle(FILE_ACCESS_HANDLE *Handle) {
  if (Handle == nullptr) return;
  FILE_ACCESS_HANDLE_RECORD *record = RecordOf(Handle);
  record->LeadingSignature = 0;
  record->TrailingSignature = 0;
  FreePoolBuffer(record);
}

BOOLEAN FileAccessHandleIsValid(const FILE_ACCESS_HANDLE *Handle) {
  if (Handle == nullptr) return FALSE;
  const FILE_ACCESS_HANDLE_RECORD *record = RecordOf(Handle);
  return record->LeadingSignature == FILE_ACCESS_LEADING_SIGNATURE &&
         record->TrailingSignature == FILE_ACCESS_TRAILING_SIGNATURE;
}
