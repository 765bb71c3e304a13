// Firmware volumes of the simulated machine, published as the DXE core publishes the
// volumes it finds (UEFI PI volume 3): each validated volume gets a handle carrying
//  - EFI_FIRMWARE_VOLUME2_PROTOCOL, the file-level reader drivers use (ReadFile,
//    ReadSection by type and instance through encapsulations, GetNextFile); the volume
//    is read-only, so writes are refused as write-protected;
//  - EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL, the block-level view (attributes, the mapped
//    address, the block map, reads within one block);
//  - a device path: Fv(name) when the extended header names the volume, otherwise the
//    memory range it is mapped at.
// Output buffers follow the PI rules: with *Buffer null the data comes in pool memory the
// caller frees with FreePool; with a caller buffer that is too small the data is cut to
// its size and EFI_WARN_BUFFER_TOO_SMALL is returned; *BufferSize always tells the size
// the whole data needs.
#include "platform/host/firmware_volumes.h"

#include <cstdlib>
#include <cstring>

#include "platform/host/device_path_text.h"
#include "platform/host/machine.h"

namespace host {

namespace {
struct AlignedFree {
  void operator()(uint8_t *p) const { free(p); }
};
}  // namespace

struct FirmwareVolumes::Volume {
  EFI_FIRMWARE_VOLUME2_PROTOCOL fv2{};
  EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL fvb2{};
  std::vector<uint8_t> bytes;
  std::unique_ptr<uint8_t, AlignedFree> mapped;
  ParsedVolume parsed;
  std::vector<uint8_t> device_path;
  EFI_HANDLE handle = nullptr;
};

namespace {

using Volume = FirmwareVolumes::Volume;

constexpr size_t kMaxMappingAlignment = 64 * 1024;

Machine *M() {
  return Machine::current();
}

Volume *Fv2Volume(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This) {
  Machine *m = M();
  return m && This ? m->volumes.FromFv2(This) : nullptr;
}

Volume *Fvb2Volume(const EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL *This) {
  Machine *m = M();
  return m && This ? m->volumes.FromFvb2(This) : nullptr;
}

bool ReadEnabled(const Volume &v) {
  return (v.parsed.attributes & EFI_FVB2_READ_STATUS) != 0;
}

// EFI_FV_FILE_ATTRIBUTES of a file: log2 of its data alignment, fixed, memory-mapped.
EFI_FV_FILE_ATTRIBUTES FileAttributes(const Volume &v, const ParsedFile &f) {
  EFI_FV_FILE_ATTRIBUTES a = 0;
  for (uint32_t align = f.data_alignment; align > 1; align >>= 1) a++;
  if (f.attributes & FFS_ATTRIB_FIXED) a |= EFI_FV_FILE_ATTRIB_FIXED;
  if (v.parsed.attributes & EFI_FVB2_MEMORY_MAPPED) a |= EFI_FV_FILE_ATTRIB_MEMORY_MAPPED;
  return a;
}

// Hands `size` bytes at `data` to the caller by the PI buffer rules.
EFI_STATUS ReturnData(const uint8_t *data, size_t size, VOID **buffer, UINTN *buffer_size) {
  if (*buffer == nullptr) {
    void *copy = nullptr;
    if (EFI_ERROR(M()->pool.Allocate(EfiBootServicesData, size, &copy)))
      return EFI_OUT_OF_RESOURCES;
    if (size) memcpy(copy, data, size);
    *buffer = copy;
    *buffer_size = size;
    return EFI_SUCCESS;
  }
  size_t room = *buffer_size;
  if (size) memcpy(*buffer, data, std::min(room, size));
  *buffer_size = size;
  return room < size ? EFI_WARN_BUFFER_TOO_SMALL : EFI_SUCCESS;
}

// --- EFI_FIRMWARE_VOLUME2_PROTOCOL ------------------------------------------------------

EFI_STATUS EFIAPI FvGetVolumeAttributes(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                        EFI_FV_ATTRIBUTES *attributes) {
  Volume *v = Fv2Volume(This);
  if (!v || !attributes) return EFI_INVALID_PARAMETER;
  // The capability and status bits shared with the block protocol; the volume is served
  // read-only whatever its header allows, so the write status is clear.
  constexpr uint32_t kShared = 0x001FF0FFu & ~(uint32_t)EFI_FVB2_WRITE_STATUS;
  *attributes = v->parsed.attributes & kShared;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FvSetVolumeAttributes(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This,
                                        EFI_FV_ATTRIBUTES *attributes) {
  if (!Fv2Volume(This) || !attributes) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI FvReadFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *name,
                             VOID **buffer, UINTN *buffer_size, EFI_FV_FILETYPE *found_type,
                             EFI_FV_FILE_ATTRIBUTES *file_attributes, UINT32 *authentication) {
  Volume *v = Fv2Volume(This);
  if (!v || !name || !buffer_size || !found_type || !file_attributes || !authentication)
    return EFI_INVALID_PARAMETER;
  if (!ReadEnabled(*v)) return EFI_ACCESS_DENIED;
  const ParsedFile *f = v->parsed.FindFile(*name);
  if (!f) return EFI_NOT_FOUND;
  *found_type = f->type;
  *file_attributes = FileAttributes(*v, *f);
  *authentication = 0;
  if (!buffer) {  // only the type, attributes and size are wanted
    *buffer_size = f->data_size;
    return EFI_SUCCESS;
  }
  return ReturnData(f->data, f->data_size, buffer, buffer_size);
}

EFI_STATUS EFIAPI FvReadSection(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *name,
                                EFI_SECTION_TYPE type, UINTN instance, VOID **buffer,
                                UINTN *buffer_size, UINT32 *authentication) {
  Volume *v = Fv2Volume(This);
  if (!v || !name || !buffer || !buffer_size || !authentication) return EFI_INVALID_PARAMETER;
  if (!ReadEnabled(*v)) return EFI_ACCESS_DENIED;
  const ParsedFile *f = v->parsed.FindFile(*name);
  if (!f) return EFI_NOT_FOUND;
  const ParsedSection *s = FindSection(f->sections, type, instance);
  if (!s) return EFI_NOT_FOUND;
  *authentication = 0;
  return ReturnData(s->data(), s->data_size(), buffer, buffer_size);
}

EFI_STATUS EFIAPI FvWriteFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, UINT32 count,
                              EFI_FV_WRITE_POLICY policy, EFI_FV_WRITE_FILE_DATA *data) {
  if (!Fv2Volume(This)) return EFI_INVALID_PARAMETER;
  return EFI_WRITE_PROTECTED;
}

EFI_STATUS EFIAPI FvGetNextFile(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, VOID *key,
                                EFI_FV_FILETYPE *file_type, EFI_GUID *name,
                                EFI_FV_FILE_ATTRIBUTES *attributes, UINTN *size) {
  Volume *v = Fv2Volume(This);
  if (!v || !key || !file_type || !name || !attributes || !size) return EFI_INVALID_PARAMETER;
  if (!ReadEnabled(*v)) return EFI_ACCESS_DENIED;
  // The key holds the index of the file after the one returned last; zero starts over.
  uint64_t next;
  memcpy(&next, key, sizeof(next));
  const std::vector<ParsedFile> &files = v->parsed.files;
  for (uint64_t i = next; i < files.size(); i++) {
    const ParsedFile &f = files[i];
    if (*file_type != EFI_FV_FILETYPE_ALL && f.type != *file_type) continue;
    *file_type = f.type;
    *name = f.name;
    *attributes = FileAttributes(*v, f);
    *size = f.data_size;
    next = i + 1;
    memcpy(key, &next, sizeof(next));
    return EFI_SUCCESS;
  }
  next = files.size();
  memcpy(key, &next, sizeof(next));
  return EFI_NOT_FOUND;
}

EFI_STATUS EFIAPI FvGetInfo(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *type,
                            UINTN *size, VOID *buffer) {
  if (!Fv2Volume(This) || !type || !size) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI FvSetInfo(const EFI_FIRMWARE_VOLUME2_PROTOCOL *This, const EFI_GUID *type,
                            UINTN size, const VOID *buffer) {
  if (!Fv2Volume(This) || !type) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

// --- EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL ------------------------------------------------

EFI_STATUS EFIAPI FvbGetAttributes(EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL *This, UINT32 *attributes) {
  Volume *v = Fvb2Volume(This);
  if (!v || !attributes) return EFI_INVALID_PARAMETER;
  *attributes = v->parsed.attributes;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FvbSetAttributes(EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL *This, UINT32 *attributes) {
  if (!Fvb2Volume(This) || !attributes) return EFI_INVALID_PARAMETER;
  return EFI_UNSUPPORTED;
}

EFI_STATUS EFIAPI FvbGetPhysicalAddress(EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL *This,
                                        EFI_PHYSICAL_ADDRESS *address) {
  Volume *v = Fvb2Volume(This);
  if (!v || !address) return EFI_INVALID_PARAMETER;
  *address = (EFI_PHYSICAL_ADDRESS)(uintptr_t)v->mapped.get();
  return EFI_SUCCESS;
}

// Byte offset of block `lba` and the run of equal blocks from it; false past the end.
bool LocateBlock(const Volume &v, EFI_LBA lba, uint64_t *offset, uint32_t *block_size,
                 uint64_t *run) {
  uint64_t at = 0;
  for (const EFI_FV_BLOCK_MAP_ENTRY &e : v.parsed.blocks) {
    if (lba < e.NumBlocks) {
      *offset = at + lba * e.Length;
      *block_size = e.Length;
      *run = e.NumBlocks - lba;
      return true;
    }
    lba -= e.NumBlocks;
    at += (uint64_t)e.NumBlocks * e.Length;
  }
  return false;
}

EFI_STATUS EFIAPI FvbGetBlockSize(EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL *This, EFI_LBA lba,
                                  UINTN *block_size, UINTN *blocks) {
  Volume *v = Fvb2Volume(This);
  if (!v || !block_size || !blocks) return EFI_INVALID_PARAMETER;
  uint64_t offset, run;
  uint32_t size;
  if (!LocateBlock(*v, lba, &offset, &size, &run)) return EFI_INVALID_PARAMETER;
  *block_size = size;
  *blocks = run;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI FvbRead(EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL *This, EFI_LBA lba, UINTN offset,
                          UINTN *bytes, UINT8 *buffer) {
  Volume *v = Fvb2Volume(This);
  if (!v || !bytes || !buffer) return EFI_INVALID_PARAMETER;
  if (!ReadEnabled(*v)) return EFI_ACCESS_DENIED;
  uint64_t start, run;
  uint32_t size;
  if (!LocateBlock(*v, lba, &start, &size, &run) || offset >= size) {
    *bytes = 0;
    return EFI_BAD_BUFFER_SIZE;
  }
  // A read stops at the end of its block.
  UINTN n = std::min<UINTN>(*bytes, size - offset);
  memcpy(buffer, v->mapped.get() + start + offset, n);
  EFI_STATUS status = n < *bytes ? EFI_BAD_BUFFER_SIZE : EFI_SUCCESS;
  *bytes = n;
  return status;
}

EFI_STATUS EFIAPI FvbWrite(EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL *This, EFI_LBA lba, UINTN offset,
                           UINTN *bytes, UINT8 *buffer) {
  if (!Fvb2Volume(This) || !bytes || !buffer) return EFI_INVALID_PARAMETER;
  *bytes = 0;
  return EFI_ACCESS_DENIED;
}

EFI_STATUS EFIAPI FvbEraseBlocks(EFI_FIRMWARE_VOLUME_BLOCK2_PROTOCOL *This, ...) {
  if (!Fvb2Volume(This)) return EFI_INVALID_PARAMETER;
  return EFI_ACCESS_DENIED;
}

std::vector<uint8_t> VolumeDevicePath(const Volume &v) {
  std::vector<uint8_t> node;
  if (v.parsed.has_name) {
    node =
        DevicePathNode(MEDIA_DEVICE_PATH, MEDIA_PIWG_FW_VOL_DP, &v.parsed.name, sizeof(EFI_GUID));
  } else {
    MEMMAP_DEVICE_PATH mm{};
    mm.MemoryType = EfiMemoryMappedIO;
    mm.StartingAddress = (uintptr_t)v.mapped.get();
    mm.EndingAddress = mm.StartingAddress + v.parsed.length - 1;
    node = DevicePathNode(HARDWARE_DEVICE_PATH, HW_MEMMAP_DP, reinterpret_cast<uint8_t *>(&mm) + 4,
                          sizeof(mm) - 4);
  }
  std::vector<uint8_t> end = DevicePathEnd();
  node.insert(node.end(), end.begin(), end.end());
  return node;
}

}  // namespace

FirmwareVolumes::FirmwareVolumes(Machine &machine) : machine_(machine) {}
FirmwareVolumes::~FirmwareVolumes() = default;

EFI_HANDLE FirmwareVolumes::AddVolume(std::vector<uint8_t> bytes, std::string *error) {
  std::string message;
  auto v = std::make_unique<Volume>();
  v->bytes = std::move(bytes);

  // Map a copy on the volume's own alignment, so file data aligned within the volume is
  // aligned in memory as well.
  size_t alignment = 16;
  EFI_FIRMWARE_VOLUME_HEADER header;
  if (v->bytes.size() >= sizeof(header)) {
    memcpy(&header, v->bytes.data(), sizeof(header));
    uint32_t log2 = (header.Attributes & EFI_FVB2_ALIGNMENT) >> EFI_FVB2_ALIGNMENT_SHIFT;
    if (log2 < 31)
      alignment = std::min(std::max<size_t>(alignment, (size_t)1 << log2), kMaxMappingAlignment);
  }
  size_t mapped_size =
      (std::max<size_t>(v->bytes.size(), 1) + alignment - 1) / alignment * alignment;
  v->mapped.reset(static_cast<uint8_t *>(aligned_alloc(alignment, mapped_size)));
  if (!v->mapped)
    message = "no memory to map the volume";
  else if (!v->bytes.empty())
    memcpy(v->mapped.get(), v->bytes.data(), v->bytes.size());

  if (message.empty() &&
      !ParseFirmwareVolume(v->mapped.get(), v->bytes.size(), &v->parsed, &message) &&
      message.empty())
    message = "the volume is malformed";
  if (!message.empty()) {
    machine_.log.Write("fv", "volume refused: %s", message.c_str());
    if (error) *error = message;
    return nullptr;
  }

  v->fv2 = {FvGetVolumeAttributes, FvSetVolumeAttributes, FvReadFile, FvReadSection, FvWriteFile,
            FvGetNextFile,         sizeof(uint64_t),      nullptr,    FvGetInfo,     FvSetInfo};
  v->fvb2 = {FvbGetAttributes, FvbSetAttributes, FvbGetPhysicalAddress, FvbGetBlockSize,
             FvbRead,          FvbWrite,         FvbEraseBlocks,        nullptr};
  v->device_path = VolumeDevicePath(*v);

  // The volume is listed before its protocols are installed: notify functions that run
  // during the install may already read it.
  Volume *raw = v.get();
  volumes_.push_back(std::move(v));
  EFI_STATUS status = machine_.protocols.InstallMultiple(
      &raw->handle, {{&gEfiFirmwareVolume2ProtocolGuid, &raw->fv2},
                     {&gEfiFirmwareVolumeBlock2ProtocolGuid, &raw->fvb2},
                     {&gEfiDevicePathProtocolGuid, raw->device_path.data()}});
  std::string path = DevicePathText(raw->device_path.data(), raw->device_path.size());
  if (EFI_ERROR(status)) {
    message = status == EFI_ALREADY_STARTED
                  ? "a volume with the device path " + path + " is already published"
                  : "the volume's protocols could not be installed";
    machine_.log.Write("fv", "volume refused: %s", message.c_str());
    volumes_.pop_back();
    if (error) *error = message;
    return nullptr;
  }
  machine_.log.Write("fv", "volume %s published: 0x%llx bytes, %zu files", path.c_str(),
                     (unsigned long long)raw->parsed.length, raw->parsed.files.size());
  return raw->handle;
}

size_t FirmwareVolumes::count() const {
  return volumes_.size();
}
const std::vector<uint8_t> &FirmwareVolumes::bytes(size_t i) const {
  return volumes_.at(i)->bytes;
}
EFI_HANDLE FirmwareVolumes::handle(size_t i) const {
  return volumes_.at(i)->handle;
}
const uint8_t *FirmwareVolumes::mapped(size_t i) const {
  return volumes_.at(i)->mapped.get();
}
const ParsedVolume &FirmwareVolumes::parsed(size_t i) const {
  return volumes_.at(i)->parsed;
}

FirmwareVolumes::Volume *FirmwareVolumes::FromFv2(const void *fv2) const {
  for (const auto &v : volumes_) {
    if (&v->fv2 == fv2) return v.get();
  }
  return nullptr;
}

FirmwareVolumes::Volume *FirmwareVolumes::FromFvb2(const void *fvb2) const {
  for (const auto &v : volumes_) {
    if (&v->fvb2 == fvb2) return v.get();
  }
  return nullptr;
}

}  // namespace host
