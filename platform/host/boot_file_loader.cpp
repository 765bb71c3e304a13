// LoadImage's loader for files on simple file systems and load-file devices, and the
// expansion of short-form hard-drive paths (UEFI 2.x section 3.1.2: a boot option may
// start with the partition's hard-drive node; the partition is found by its number and
// signature on whatever disk it now sits).
#include <cstring>

#include "platform/host/device_path_text.h"
#include "platform/host/machine.h"
#include "platform/host/storage.h"
#include "uefi/protocol/block_io.h"
#include "uefi/protocol/load_file.h"
#include "uefi/protocol/simple_file_system.h"

namespace host {

namespace {

// Turns a device path into the bytes of a boot image. LoadBootFile has ExpandHardDrivePath
// complete a path that starts with a partition node, asks the machine's protocols which device the
// path leads to, and passes the unmatched remainder to LoadFromFileSystem or, where no file system
// matches, to LoadFromLoadFile. Both fill the caller's ResolvedFile with bytes, device, remaining
// path and a name, and both refuse an image above this limit of 512 MiB before they allocate its
// buffer.
constexpr uint64_t kMaxBootFile = 512ull << 20;

uint16_t NodeLength(const uint8_t *node) {
  return (uint16_t)(node[2] | node[3] << 8);
}

// The last node before the end of a well-formed path, or null.
const uint8_t *LastNode(const uint8_t *path, size_t size) {
  const uint8_t *last = nullptr;
  for (size_t at = 0; at + 4 <= size;) {
    uint16_t length = NodeLength(path + at);
    // A length under 4 would stall the walk or leave it inside a header, and one beyond the bytes
    // left would lead out of the buffer, so either makes the whole path invalid. Null also comes
    // back for an end node alone.
    if (length < 4 || length > size - at) return nullptr;
    if (path[at] == END_DEVICE_PATH_TYPE) return last;
    last = path + at;
    at += length;
  }
  return nullptr;
}

// The file name that file-path nodes spell, joined with "\"; false when another node
// comes before the end.
bool FileName(const uint8_t *rest, size_t size, std::u16string *name) {
  name->clear();
  for (size_t at = 0; at + 4 <= size;) {
    uint16_t length = NodeLength(rest + at);
    if (length < 4 || length > size - at) return false;
    if (rest[at] == END_DEVICE_PATH_TYPE) return true;
    if (rest[at] != MEDIA_DEVICE_PATH || rest[at + 1] != MEDIA_FILEPATH_DP) return false;
    std::u16string part;
    // The text ends at a NUL or at the node's end, so an unterminated node stays bounded; the i +
    // 1 test skips an odd last byte.
    for (size_t i = at + 4; i + 1 < (size_t)at + length; i += 2) {
      char16_t c = (char16_t)(rest[i] | rest[i + 1] << 8);
      if (!c) break;
      part.push_back(c);
    }
    // A separator is added when neither side brings one: "\EFI" and "BOOT" give "\EFI\BOOT", while
    // "\EFI\" and "BOOT" are joined as they are.
    if (!name->empty() && !part.empty() && name->back() != u'\\' && part[0] != u'\\')
      name->push_back(u'\\');
    *name += part;
    at += length;
  }
  return false;
}

EFI_STATUS LoadFromFileSystem(Machine &m, EFI_HANDLE device, const uint8_t *rest, size_t rest_size,
                              Images::ResolvedFile *file) {
  std::u16string name;
  if (!FileName(rest, rest_size, &name) || name.empty()) return EFI_NOT_FOUND;
  auto *sfs = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *>(
      m.protocols.Find(device, gEfiSimpleFileSystemProtocolGuid));
  if (!sfs) return EFI_NOT_FOUND;
  EFI_FILE_PROTOCOL *root = nullptr, *f = nullptr;
  EFI_STATUS s = sfs->OpenVolume(sfs, &root);
  if (EFI_ERROR(s)) return s;
  s = root->Open(root, &f, const_cast<CHAR16 *>(name.c_str()), EFI_FILE_MODE_READ, 0);
  root->Close(root);
  if (EFI_ERROR(s)) return s;
  // Room for the fixed part and a name of 259 characters with its NUL. For a longer name GetInfo
  // puts the needed size in info_size for a second call.
  std::vector<uint8_t> info(SIZE_OF_EFI_FILE_INFO + 2 * 260);
  UINTN info_size = info.size();
  s = f->GetInfo(f, &gEfiFileInfoGuid, &info_size, info.data());
  if (s == EFI_BUFFER_TOO_SMALL) {
    info.resize(info_size);
    s = f->GetInfo(f, &gEfiFileInfoGuid, &info_size, info.data());
  }
  EFI_FILE_INFO header;
  if (!EFI_ERROR(s)) memcpy(&header, info.data(), SIZE_OF_EFI_FILE_INFO);
  if (EFI_ERROR(s) || (header.Attribute & EFI_FILE_DIRECTORY)) {
    f->Close(f);
    return EFI_ERROR(s) ? s : EFI_NOT_FOUND;
  }
  if (header.FileSize > kMaxBootFile) {
    f->Close(f);
    return EFI_OUT_OF_RESOURCES;
  }
  file->bytes.resize((size_t)header.FileSize);
  size_t done = 0;
  while (done < file->bytes.size()) {
    UINTN n = file->bytes.size() - done;
    s = f->Read(f, &n, file->bytes.data() + done);
    // Read may deliver less than asked, so the loop goes on from done. Zero bytes before the
    // expected size means the file ended early, reported below as EFI_LOAD_ERROR.
    if (EFI_ERROR(s) || n == 0) break;
    done += n;
  }
  f->Close(f);
  if (EFI_ERROR(s)) return s;
  if (done != file->bytes.size()) return EFI_LOAD_ERROR;
  file->device = device;
  file->file_path.assign(rest, rest + rest_size);
  size_t slash = name.rfind(u'\\');
  file->name = Utf16ToUtf8(slash == std::u16string::npos ? name : name.substr(slash + 1));
  return EFI_SUCCESS;
}

EFI_STATUS LoadFromLoadFile(Machine &m, const EFI_GUID &guid, BOOLEAN boot_policy,
                            EFI_HANDLE device, uint8_t *rest, size_t rest_size,
                            Images::ResolvedFile *file) {
  auto *lf = static_cast<EFI_LOAD_FILE_PROTOCOL *>(m.protocols.Find(device, guid));
  if (!lf) return EFI_NOT_FOUND;
  auto *dp = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(rest);
  UINTN size = 0;
  // A call without a buffer asks for the size, so EFI_BUFFER_TOO_SMALL is the answer wanted here.
  // Success at this point would come with no image data and is turned into EFI_LOAD_ERROR.
  EFI_STATUS s = lf->LoadFile(lf, dp, boot_policy, &size, nullptr);
  if (s != EFI_BUFFER_TOO_SMALL) return EFI_ERROR(s) ? s : EFI_LOAD_ERROR;
  if (size > kMaxBootFile) return EFI_OUT_OF_RESOURCES;
  file->bytes.resize(size);
  s = lf->LoadFile(lf, dp, boot_policy, &size, file->bytes.data());
  if (EFI_ERROR(s)) return s;
  if (size < file->bytes.size()) file->bytes.resize(size);
  file->device = device;
  file->file_path.assign(rest, rest + rest_size);
  std::u16string name;
  file->name = FileName(rest, rest_size, &name) && !name.empty() ? Utf16ToUtf8(name) : "load file";
  return EFI_SUCCESS;
}

}  // namespace

bool ExpandHardDrivePath(Machine &machine, const uint8_t *path, size_t path_size,
                         std::vector<uint8_t> *full) {
  if (path_size < sizeof(HARDDRIVE_DEVICE_PATH) || path[0] != MEDIA_DEVICE_PATH ||
      path[1] != MEDIA_HARDDRIVE_DP || NodeLength(path) != sizeof(HARDDRIVE_DEVICE_PATH))
    return false;
  HARDDRIVE_DEVICE_PATH want;
  memcpy(&want, path, sizeof(want));
  for (EFI_HANDLE h : machine.protocols.HandlesWith(gEfiBlockIoProtocolGuid)) {
    auto *block =
        static_cast<EFI_BLOCK_IO_PROTOCOL *>(machine.protocols.Find(h, gEfiBlockIoProtocolGuid));
    auto *dp = static_cast<const uint8_t *>(machine.protocols.Find(h, gEfiDevicePathProtocolGuid));
    if (!block || !block->Media || !block->Media->LogicalPartition || !dp) continue;
    size_t size = DevicePathSize(dp);
    const uint8_t *last = LastNode(dp, size);
    if (!last || last[0] != MEDIA_DEVICE_PATH || last[1] != MEDIA_HARDDRIVE_DP ||
        NodeLength(last) != sizeof(HARDDRIVE_DEVICE_PATH))
      continue;
    HARDDRIVE_DEVICE_PATH have;
    memcpy(&have, last, sizeof(have));
    // Number, signature type and signature decide the match; the partition's start and size are
    // not compared. The first matching handle wins.
    if (have.PartitionNumber != want.PartitionNumber || have.SignatureType != want.SignatureType ||
        memcmp(have.Signature, want.Signature, sizeof(want.Signature)) != 0)
      continue;
    // The partition's own path without its end node, then what followed the short path's first
    // node, end node included: HD(2)/\A.EFI becomes DISK/HD(2)/\A.EFI. The input path must not lie
    // inside *full, because assign would overwrite it before insert reads it.
    full->assign(dp, dp + size - END_DEVICE_PATH_LENGTH);
    full->insert(full->end(), path + sizeof(HARDDRIVE_DEVICE_PATH), path + path_size);
    return true;
  }
  return false;
}

EFI_STATUS LoadBootFile(Machine &machine, BOOLEAN boot_policy, const EFI_DEVICE_PATH_PROTOCOL *path,
                        size_t path_size, Images::ResolvedFile *file) {
  if (!path || path_size < END_DEVICE_PATH_LENGTH) return EFI_NOT_FOUND;
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(path);
  std::vector<uint8_t> full(bytes, bytes + path_size);
  if (bytes[0] == MEDIA_DEVICE_PATH && bytes[1] == MEDIA_HARDDRIVE_DP &&
      !ExpandHardDrivePath(machine, bytes, path_size, &full))
    return EFI_NOT_FOUND;

  EFI_HANDLE device = nullptr;
  auto *rest = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(full.data());
  if (!EFI_ERROR(
          machine.protocols.LocateDevicePath(&gEfiSimpleFileSystemProtocolGuid, &rest, &device))) {
    size_t offset = (size_t)(reinterpret_cast<uint8_t *>(rest) - full.data());
    // Once a file system matches the path its result is final, even an error; the load-file
    // protocols are tried for paths on which no file system was located.
    return LoadFromFileSystem(machine, device, full.data() + offset, full.size() - offset, file);
  }
  std::vector<const EFI_GUID *> kinds;
  // LoadFile2 does not serve boot-manager loads, so it is left out when boot_policy is set and
  // otherwise tried before LoadFile.
  if (!boot_policy) kinds.push_back(&gEfiLoadFile2ProtocolGuid);
  kinds.push_back(&gEfiLoadFileProtocolGuid);
  for (const EFI_GUID *guid : kinds) {
    // Each search starts at the head of the path again, since an earlier one may have moved rest.
    rest = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(full.data());
    if (EFI_ERROR(machine.protocols.LocateDevicePath(guid, &rest, &device))) continue;
    size_t offset = (size_t)(reinterpret_cast<uint8_t *>(rest) - full.data());
    return LoadFromLoadFile(machine, *guid, boot_policy, device, full.data() + offset,
                            full.size() - offset, file);
  }
  return EFI_NOT_FOUND;
}

}  // namespace host
