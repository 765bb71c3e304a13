// OpenFirmwareVolumeFile: finds a file of a firmware volume (EFI_FIRMWARE_VOLUME2_PROTOCOL)
// by the leading digits of its name GUID or by its user-interface name, or takes the whole
// volume (located through EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL, read from its mapped
// memory). The file's bytes are read on the first read of the handle.
#include "common/pool.h"
#include "common/strings.h"
#include "toolkit/files/file_access_internal.h"
#include "toolkit/files/file_path_parser.h"
#include "uefi/pi/firmware_volume.h"

namespace {

// Largest key a volume may ask the walker to keep.
constexpr UINT32 kMaxKeySize = 0x100;

// The volume's base address and total size from its block protocol (both 0 without one).
VOID LocateVolumeBlocks(EFI_HANDLE Volume, UINT64 *Base, UINT64 *Size) {
  *Base = 0;
  *Size = 0;
  EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL *fvb = nullptr;
  if (gBS->HandleProtocol(Volume, &gEfiFirmwareVolumeBlock2ProtocolGuid, (VOID **)&fvb) !=
          EFI_SUCCESS ||
      fvb == nullptr) {
    return;
  }
  EFI_PHYSICAL_ADDRESS address = 0;
  if (fvb->GetPhysicalAddress(fvb, &address) != EFI_SUCCESS) return;
  UINT64 total = 0;
  EFI_LBA lba = 0;
  for (;;) {
    UINTN blockSize = 0, blocks = 0;
    if (fvb->GetBlockSize(fvb, lba, &blockSize, &blocks) != EFI_SUCCESS || blocks == 0) break;
    if (blockSize != 0 && blocks > (0xFFFFFFFFFFFFFFFFull - total) / blockSize) break;
    total += (UINT64)blockSize * blocks;
    if (lba + blocks < lba) break;
    lba += blocks;
  }
  // A volume whose blocks would run past the top of memory is not mapped as reported.
  if (total != 0 && total - 1 > 0xFFFFFFFFFFFFFFFFull - address) return;
  *Base = address;
  *Size = total;
}

// Whether the file's user-interface section names it Name (without case).
BOOLEAN UserInterfaceNameIs(EFI_FIRMWARE_VOLUME2_PROTOCOL *Fv, const EFI_GUID *File,
                            const CHAR8 *Name, UINTN NameLength) {
  VOID *section = nullptr;
  UINTN size = 0;
  UINT32 authentication = 0;
  if (Fv->ReadSection(Fv, File, EFI_SECTION_USER_INTERFACE, 0, &section, &size, &authentication) !=
          EFI_SUCCESS ||
      section == nullptr) {
    return FALSE;
  }
  BOOLEAN same = WideNameEqualsAscii((const CHAR16 *)section, size / sizeof(CHAR16), Name, NameLength);
  FreePoolBuffer(section);
  return same;
}

}  // namespace

EFI_STATUS OpenFirmwareVolumeFile(FILE_ACCESS_HANDLE *Handle, EFI_HANDLE FvHandle,
                                  const CHAR8 *Name, UINT8 SectionType) {
  if (Handle == nullptr || gBS == nullptr) return EFI_INVALID_PARAMETER;
  EFI_FIRMWARE_VOLUME2_PROTOCOL *fv = nullptr;
  if (gBS->HandleProtocol(FvHandle, &gEfiFirmwareVolume2ProtocolGuid, (VOID **)&fv) != EFI_SUCCESS ||
      fv == nullptr) {
    return EFI_NOT_FOUND;
  }
  Handle->Kind = FILE_HANDLE_KIND_FIRMWARE_VOLUME;
  Handle->DeviceHandle = FvHandle;
  Handle->FirmwareVolume = fv;
  Handle->SectionType = SectionType;
  LocateVolumeBlocks(FvHandle, &Handle->VolumeBase, &Handle->VolumeSize);

  UINTN nameLength = AsciiStringLength(Name);
  if (nameLength == 0) {
    Handle->FileName = EFI_GUID{};
    Handle->Size = Handle->VolumeSize;
    Handle->Length = Handle->Size;
    return EFI_SUCCESS;
  }

  if (fv->KeySize == 0 || fv->KeySize > kMaxKeySize) return EFI_UNSUPPORTED;
  VOID *key = AllocateZeroedPoolBuffer(fv->KeySize);
  if (key == nullptr) return EFI_OUT_OF_RESOURCES;
  EFI_STATUS status;
  EFI_GUID file;
  EFI_FV_FILETYPE type;
  EFI_FV_FILE_ATTRIBUTES attributes = 0;
  UINTN size = 0;
  for (;;) {
    type = EFI_FV_FILETYPE_ALL;
    status = fv->GetNextFile(fv, key, &type, &file, &attributes, &size);
    if (status != EFI_SUCCESS) break;
    if (GuidTextMatchesName(&file, Name, nameLength)) break;
    if (UserInterfaceNameIs(fv, &file, Name, nameLength)) break;
  }
  FreePoolBuffer(key);
  if (status != EFI_SUCCESS) return EFI_NOT_FOUND;

  if (SectionType != 0) {
    // One read of the section to learn its size; its bytes are read again on demand.
    VOID *section = nullptr;
    UINTN sectionSize = 0;
    UINT32 authentication = 0;
    status = fv->ReadSection(fv, &file, SectionType, 0, &section, &sectionSize, &authentication);
    FreePoolBuffer(section);
    if (status != EFI_SUCCESS) return status;
    size = sectionSize;
  }
  Handle->FileName = file;
  Handle->FileType = type;
  Handle->FileAttributes = attributes;
  Handle->Size = size;
  Handle->Length = size;
  return EFI_SUCCESS;
}
