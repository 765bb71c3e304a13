// The platform boot manager's default boot options (see the header for the rules).
#include "platform/host/platform_boot_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/host/boot_option_config.h"
#include "platform/host/device_path_text.h"
#include "platform/host/machine.h"
#include "platform/host/pe_image.h"
#include "platform/host/storage.h"
#include "uefi/partition_table.h"
#include "uefi/protocol/simple_file_system.h"

namespace host {

namespace {

// A loader larger than this is no loader the machine would read whole.
constexpr size_t kMaxLoaderBytes = 64u << 20;
// A directory record larger than this is not believed.
constexpr size_t kMaxDirectoryRecord = 64u << 10;

// Only upper-case digits count, so a variable named Boot000a is not taken for a boot option.
bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'); }

// Boot#### with four upper-case hexadecimal digits, as UEFI names boot options.
bool IsBootOptionName(const std::u16string &name) {
  // The length test comes first so that exactly four characters are left to check. BootNext also
  // has eight characters, but its N is no hexadecimal digit; BootOrder has nine and is compared
  // separately by the caller.
  if (name.size() != 8 || name.compare(0, 4, u"Boot") != 0) return false;
  return std::all_of(name.begin() + 4, name.end(), IsHexDigit);
}

// One match is enough, since a single option or an order without options already means the store
// has been set up. The scan changes nothing.
bool HasBootOptions(const Variables &variables) {
  for (const Variables::Variable &v : variables.all()) {
    // A variable of the same name under another vendor GUID is no boot option.
    if (!EfiGuidEqual(&v.guid, &kGlobalVariableGuid)) continue;
    if (v.name == u"BootOrder" || IsBootOptionName(v.name)) return true;
  }
  return false;
}

// Folds ASCII letters only; other characters pass unchanged, so names that differ in the case of
// an accented letter stay different.
std::u16string Upper(const std::u16string &text) {
  std::u16string out = text;
  for (char16_t &c : out) {
    if (c >= u'a' && c <= u'z') c = char16_t(c - u'a' + u'A');
  }
  return out;
}

// The name must be longer than the extension, so a file called just ".efi" is refused.
bool EndsWithEfi(const std::u16string &name) {
  return name.size() > 4 && Upper(name.substr(name.size() - 4)) == u".EFI";
}

// An open file or directory, closed when it goes.
class OpenFile {
 public:
  OpenFile() = default;
  explicit OpenFile(EFI_FILE_PROTOCOL *file) : file_(file) {}
  ~OpenFile() {
    if (file_) file_->Close(file_);
  }
  // Copying is forbidden because two owners would close the same file protocol twice.
  OpenFile(const OpenFile &) = delete;
  OpenFile &operator=(const OpenFile &) = delete;
  EFI_FILE_PROTOCOL *get() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }

  // Opens `path` (a "\" path from the root) for reading below this directory.
  OpenFile Open(const std::u16string &path) const {
    // The protocol takes a pointer to non-const characters, so it gets a private copy of the path.
    std::u16string name = path;
    EFI_FILE_PROTOCOL *opened = nullptr;
    // An empty parent and a failed open both give an empty OpenFile, so callers need only test the
    // result.
    if (!file_ || EFI_ERROR(file_->Open(file_, &opened, name.data(), EFI_FILE_MODE_READ, 0))) return OpenFile();
    return OpenFile(opened);
  }

  // The source is emptied, or its destructor would close the file that the new object now holds.
  OpenFile(OpenFile &&other) noexcept : file_(other.file_) { other.file_ = nullptr; }

 private:
  EFI_FILE_PROTOCOL *file_ = nullptr;
};

struct DirectoryEntry {
  std::u16string name;
  bool directory = false;
  // File size from the directory record; IsBootLoader uses it as the number of bytes to read.
  uint64_t size = 0;
};

// Every entry of an open directory but "." and "..". Records are checked against the
// bytes the read returned: a record that claims more, or holds no terminated name, ends
// the listing.
std::vector<DirectoryEntry> ListDirectory(const OpenFile &dir) {
  std::vector<DirectoryEntry> entries;
  std::vector<uint8_t> buffer(1024);
  for (;;) {
    // Read overwrites the size with what it returned or needs, so it is set again to the full
    // capacity on each pass.
    UINTN size = buffer.size();
    EFI_STATUS s = dir.get()->Read(dir.get(), &size, buffer.data());
    // A directory read that finds the buffer too small does not move on, so the retry gets the
    // same entry. Requiring a larger size than the present one makes each retry grow the buffer,
    // and the limit bounds that growth.
    if (s == EFI_BUFFER_TOO_SMALL && size > buffer.size() && size <= kMaxDirectoryRecord) {
      buffer.resize(size);
      continue;
    }
    // A size of zero marks the end of the directory. An error also stops the loop, and the entries
    // gathered so far are still returned.
    if (EFI_ERROR(s) || size == 0) break;
    if (size > buffer.size() || size < SIZE_OF_EFI_FILE_INFO + sizeof(CHAR16)) break;
    EFI_FILE_INFO info;
    memcpy(&info, buffer.data(), SIZE_OF_EFI_FILE_INFO);
    if (info.Size > size || info.Size < SIZE_OF_EFI_FILE_INFO + sizeof(CHAR16)) break;
    // The name fills what follows the fixed part. With a fixed part of 80 bytes, the record for
    // "BOOT" has Size 90, which gives 5 characters including the terminator.
    size_t chars = (size_t)(info.Size - SIZE_OF_EFI_FILE_INFO) / sizeof(CHAR16);
    DirectoryEntry entry;
    bool terminated = false;
    for (size_t i = 0; i < chars; i++) {
      char16_t c;
      memcpy(&c, buffer.data() + SIZE_OF_EFI_FILE_INFO + i * sizeof(CHAR16), sizeof(c));
      if (c == 0) {
        terminated = true;
        break;
      }
      entry.name.push_back(c);
    }
    // The loop above stays within the record, so a name without a terminator is noticed here and
    // not read past the end.
    if (!terminated) break;
    if (entry.name == u"." || entry.name == u"..") continue;
    entry.directory = (info.Attribute & EFI_FILE_DIRECTORY) != 0;
    entry.size = info.FileSize;
    entries.push_back(std::move(entry));
  }
  // Sorting by the upper-case name makes the option order independent of the order in which the
  // file system stores its entries.
  std::sort(entries.begin(), entries.end(),
            [](const DirectoryEntry &a, const DirectoryEntry &b) { return Upper(a.name) < Upper(b.name); });
  return entries;
}

// True when the file is an image the boot manager would start as a loader: a valid x64
// PE32+ EFI application.
bool IsBootLoader(const OpenFile &file, uint64_t size) {
  // The size is checked before the buffer is allocated, so a huge value in a directory record
  // costs no memory.
  if (size == 0 || size > kMaxLoaderBytes) return false;
  std::vector<uint8_t> bytes((size_t)size);
  size_t done = 0;
  // A read may return fewer bytes than asked for, so reading goes on until the buffer is full. A
  // file that ends before its stated size returns zero bytes and is refused.
  while (done < bytes.size()) {
    UINTN n = bytes.size() - done;
    if (EFI_ERROR(file.get()->Read(file.get(), &n, bytes.data() + done)) || n == 0 || n > bytes.size() - done)
      return false;
    done += n;
  }
  PeImageInfo info;
  std::string why;
  // The subsystem is compared as well because a driver can be a valid image without being an
  // application to start.
  return ValidatePeImage(bytes.data(), bytes.size(), &info, &why) == PeCheck::Ok &&
         info.subsystem == EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION;
}

// What the board's storage knows of a file-system device.
struct DeviceIdentity {
  std::u16string name;
  bool system_partition = false;
};

// Finds the configured partition whose handle is the given one and takes its name and type from
// the board's configuration, not from the disk contents.
DeviceIdentity Identify(Machine &m, EFI_HANDLE handle, const void *device_path) {
  DeviceIdentity id;
  if (Storage *storage = FindStorage(m)) {
    for (const DiskConfig &disk : storage->config().disks) {
      for (const PartitionConfig &part : disk.partitions) {
        if (storage->PartitionHandle(disk.name, part.number) != handle) continue;
        std::string name = disk.model.empty() ? disk.name : disk.model;
        // With model "Disk A" and partition 2 the name is "Disk A, Partition 2"; a disk without a
        // partition table keeps the bare "Disk A".
        if (disk.table != PartitionTable::None) name += ", Partition " + std::to_string(part.number);
        id.name = Utf8ToUtf16(name);
        // Each table kind has its own type field, so the kind is tested before the field is
        // compared.
        id.system_partition =
            (disk.table == PartitionTable::Gpt && EfiGuidEqual(&part.type_guid, &gEfiPartTypeSystemPartGuid)) ||
            (disk.table == PartitionTable::Mbr && part.mbr_type == MBR_TYPE_EFI_SYSTEM_PARTITION);
        return id;
      }
    }
  }
  // A device unknown to the storage keeps system_partition false, so only its removable-media file
  // can become an option.
  id.name = Utf8ToUtf16(DevicePathText(device_path));
  return id;
}

struct DefaultOption {
  std::u16string description;
  std::vector<uint8_t> device_path;
};

// The loaders of one device, in the order the header gives.
void CollectOptions(Machine &m, EFI_HANDLE handle, std::vector<DefaultOption> *out) {
  auto *sfs = static_cast<EFI_SIMPLE_FILE_SYSTEM_PROTOCOL *>(m.protocols.Find(handle, gEfiSimpleFileSystemProtocolGuid));
  const void *dp = m.protocols.Find(handle, gEfiDevicePathProtocolGuid);
  size_t dp_size = dp ? DevicePathSize(dp) : 0;
  if (!sfs || !sfs->OpenVolume || dp_size == 0) return;  // a boot option needs the device's path
  std::vector<uint8_t> device(static_cast<const uint8_t *>(dp), static_cast<const uint8_t *>(dp) + dp_size);
  EFI_FILE_PROTOCOL *root_file = nullptr;
  if (EFI_ERROR(sfs->OpenVolume(sfs, &root_file)) || !root_file) return;
  // From here the root is closed on every way out of the function.
  OpenFile root(root_file);
  DeviceIdentity id = Identify(m, handle, dp);
  auto add = [&](const std::u16string &path, const std::u16string &description) {
    out->push_back({description, AppendDevicePath(device, JoinDevicePath({FilePathNode(path)}))});
  };

  if (id.system_partition) {
    OpenFile efi = root.Open(u"\\EFI");
    std::vector<DirectoryEntry> vendors = efi ? ListDirectory(efi) : std::vector<DirectoryEntry>();
    for (const DirectoryEntry &vendor : vendors) {
      // The BOOT directory is skipped in any case of letters; its loader is handled below under
      // its own description.
      if (!vendor.directory || Upper(vendor.name) == u"BOOT") continue;
      // Opened relative to the \EFI directory, so the vendor name alone is the path.
      OpenFile dir = efi.Open(vendor.name);
      if (!dir) continue;
      for (const DirectoryEntry &file : ListDirectory(dir)) {
        if (file.directory || !EndsWithEfi(file.name)) continue;
        std::u16string relative = vendor.name + u"\\" + file.name;
        OpenFile image = dir.Open(file.name);
        // A refused file is logged and passed over; the other files of the directory are still
        // tried.
        if (!image || !IsBootLoader(image, file.size)) {
          m.log.Write("bds", "%s on %s is no boot loader: no boot option", Utf16ToUtf8(relative).c_str(),
                      Utf16ToUtf8(id.name).c_str());
          continue;
        }
        add(u"\\EFI\\" + relative, relative + u" (" + id.name + u")");
      }
    }
  }
  // This step runs for system partitions too, after their vendor loaders, so the removable-media
  // file comes last for its device.
  OpenFile removable = root.Open(u"\\EFI\\BOOT\\BOOTX64.EFI");
  if (removable) {
    // A directory of that name is no file to boot.
    std::vector<uint8_t> record(SIZE_OF_EFI_FILE_INFO + 32 * sizeof(CHAR16));
    UINTN size = record.size();
    EFI_STATUS s = removable.get()->GetInfo(removable.get(), &gEfiFileInfoGuid, &size, record.data());
    // The first buffer has room for a name of 32 characters with its terminator; a longer record
    // gets one retry with the size the call asked for.
    if (s == EFI_BUFFER_TOO_SMALL && size > record.size() && size <= kMaxDirectoryRecord) {
      record.resize(size);
      s = removable.get()->GetInfo(removable.get(), &gEfiFileInfoGuid, &size, record.data());
    }
    bool is_directory = false;
    // When the information cannot be read, is_directory stays false and the option is still added.
    if (!EFI_ERROR(s) && size >= SIZE_OF_EFI_FILE_INFO && size <= record.size()) {
      EFI_FILE_INFO info;
      memcpy(&info, record.data(), SIZE_OF_EFI_FILE_INFO);
      is_directory = (info.Attribute & EFI_FILE_DIRECTORY) != 0;
    }
    if (!is_directory) add(u"\\EFI\\BOOT\\BOOTX64.EFI", u"UEFI: " + id.name);
  }
}

// Number 10 gives "Boot000A", the form IsBootOptionName recognises. The nine bytes hold eight
// characters and the terminator.
std::u16string OptionName(uint16_t number) {
  char name[9];
  snprintf(name, sizeof(name), "Boot%04X", number);
  return Utf8ToUtf16(name);
}

}  // namespace

bool RegisterDefaultBootOptions(Machine &m, std::string *error) {
  if (HasBootOptions(m.variables)) {
    m.log.Write("bds", "NVRAM holds boot options: no default options registered");
    return true;
  }
  // All devices are gathered before anything is written, because an option's number is its place
  // in this list.
  std::vector<DefaultOption> options;
  for (EFI_HANDLE handle : m.protocols.HandlesWith(gEfiSimpleFileSystemProtocolGuid)) {
    CollectOptions(m, handle, &options);
  }
  // Keeps the numbers within 16 bits: the last possible option is BootFFFE.
  if (options.size() > 0xFFFF) options.resize(0xFFFF);

  const UINT32 kAttributes = EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS | EFI_VARIABLE_RUNTIME_ACCESS;
  std::vector<uint8_t> order;
  for (size_t i = 0; i < options.size(); i++) {
    BootOptionConfig option;
    option.number = (uint16_t)i;
    option.description = options[i].description;
    option.attributes = kLoadOptionActive;
    option.device_path = options[i].device_path;
    std::vector<uint8_t> record = EncodeLoadOption(option);
    std::u16string name = OptionName(option.number);
    EFI_STATUS s = m.variables.Set(name.c_str(), &kGlobalVariableGuid, kAttributes, record.size(), record.data());
    if (EFI_ERROR(s)) {
      // The caller may pass a null error pointer and still gets the false result.
      if (error) *error = "cannot write the default boot option " + Utf16ToUtf8(name) + ": " + StatusText(s);
      return false;
    }
    // BootOrder is an array of 16-bit numbers stored low byte first, so option 0x0102 is written
    // as 02 01.
    order.push_back(uint8_t(option.number & 0xFF));
    order.push_back(uint8_t(option.number >> 8));
    m.log.Write("bds", "default boot option %s \"%s\": %s", Utf16ToUtf8(name).c_str(),
                Utf16ToUtf8(option.description).c_str(), DevicePathText(option.device_path.data(), option.device_path.size()).c_str());
  }
  // With no options BootOrder is not written at all, so the next call finds the store still empty
  // and looks at the devices again.
  if (order.empty()) {
    m.log.Write("bds", "no bootable device: no default boot options");
    return true;
  }
  // Written after the options, so the order never names one whose write failed.
  EFI_STATUS s = m.variables.Set(u"BootOrder", &kGlobalVariableGuid, kAttributes, order.size(), order.data());
  if (EFI_ERROR(s)) {
    if (error) *error = "cannot write the default BootOrder: " + StatusText(s);
    return false;
  }
  return true;
}

}  // namespace host
