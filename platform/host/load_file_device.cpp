// The load-file device.
#include "platform/host/load_file_device.h"

#include <cstring>

#include "platform/host/device_path_text.h"

namespace host {

namespace {

char16_t Fold(char16_t c) {
  return c >= 'a' && c <= 'z' ? (char16_t)(c - 32) : c;
}

// The file name the path after the device names: its file-path nodes joined; false when
// another node comes before the end or the path is malformed.
bool PathName(const EFI_DEVICE_PATH_PROTOCOL *path, std::u16string *name) {
  name->clear();
  if (!path) return true;
  size_t size = DevicePathSize(path);
  if (!size) return false;
  const uint8_t *p = reinterpret_cast<const uint8_t *>(path);
  for (size_t at = 0; at + 4 < size;) {
    size_t length = p[at + 2] | p[at + 3] << 8;
    if (p[at] != MEDIA_DEVICE_PATH || p[at + 1] != MEDIA_FILEPATH_DP) return false;
    for (size_t i = at + 4; i + 1 < at + length; i += 2) {
      char16_t c = (char16_t)(p[i] | p[i + 1] << 8);
      if (!c) break;
      name->push_back(c);
    }
    at += length;
  }
  return true;
}

// Whether the path holds device nodes and no file-path node: a reader that knows only the
// device (and passes the device's own path) asks for the one file the device serves.
bool NamesOnlyTheDevice(const EFI_DEVICE_PATH_PROTOCOL *path) {
  if (!path) return false;
  size_t size = DevicePathSize(path);
  if (size <= 4) return false;
  const uint8_t *p = reinterpret_cast<const uint8_t *>(path);
  for (size_t at = 0; at + 4 < size;) {
    size_t length = p[at + 2] | p[at + 3] << 8;
    if (length < 4) return false;
    if (p[at] == MEDIA_DEVICE_PATH && p[at + 1] == MEDIA_FILEPATH_DP) return false;
    at += length;
  }
  return true;
}

}  // namespace

EFI_STATUS EFIAPI LoadFileDevice::LoadFile(EFI_LOAD_FILE_PROTOCOL *This,
                                           EFI_DEVICE_PATH_PROTOCOL *FilePath, BOOLEAN BootPolicy,
                                           UINTN *BufferSize, VOID *Buffer) {
  if (!This || !BufferSize) return EFI_INVALID_PARAMETER;
  LoadFileDevice *d = reinterpret_cast<Instance *>(This)->owner;
  d->calls_++;
  std::u16string name;
  bool device_only = NamesOnlyTheDevice(FilePath);
  if (!device_only && !PathName(FilePath, &name)) return EFI_INVALID_PARAMETER;
  if (!BootPolicy && !device_only) {
    while (!name.empty() && name[0] == u'\\') name.erase(0, 1);
    std::u16string want = d->name_;
    while (!want.empty() && want[0] == u'\\') want.erase(0, 1);
    bool same = name.size() == want.size();
    for (size_t i = 0; same && i < name.size(); i++) same = Fold(name[i]) == Fold(want[i]);
    if (!same) return EFI_NOT_FOUND;
  }
  if (*BufferSize < d->bytes_.size() || !Buffer) {
    *BufferSize = d->bytes_.size();
    return EFI_BUFFER_TOO_SMALL;
  }
  memcpy(Buffer, d->bytes_.data(), d->bytes_.size());
  *BufferSize = d->bytes_.size();
  return EFI_SUCCESS;
}

}  // namespace host
