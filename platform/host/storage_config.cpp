// Reading the board's storage sections, and the device paths of its disks.
#include "platform/host/storage_config.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <set>

#include "platform/host/device_path_text.h"
#include "platform/host/machine.h"
#include "uefi/partition_table.h"
#include "uefi/protocol/usb_io.h"

namespace host {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kAlignment = 2048;  // partitions start on 1 MiB boundaries
// Bounds the index of a [bbs:N] section to 0 through 63, which also bounds the table that
// ParseStorageConfig sizes from the highest index it finds.
constexpr size_t kMaxBbsEntries = 64;

// The keys of one section: "section.key" entries of the board's raw map.
class Section {
 public:
  // The readers below share one contract. An absent key returns true and leaves `*out` alone, so
  // callers store the default first and then read over it. False means a message has been written
  // through `error`, which must not be null because Fail writes to it unconditionally.
  Section(std::string name, std::map<std::string, std::vector<std::string>> keys)
      : name_(std::move(name)), keys_(std::move(keys)) {}
  const std::string &name() const { return name_; }
  bool Has(const std::string &key) const { return keys_.count(key) != 0; }

  // A key keeps every value it was given, and a single-valued setting given twice is refused
  // instead of letting one value win. Keys that may repeat, such as the image rules, are therefore
  // read from the board's raw map and not through here.
  bool Text(const std::string &key, std::string *out, std::string *error) const {
    auto it = keys_.find(key);
    if (it == keys_.end()) return true;
    if (it->second.size() != 1) return Fail(key, "given more than once", error);
    *out = it->second[0];
    return true;
  }
  bool Number(const std::string &key, uint64_t max, uint64_t *out, std::string *error) const {
    std::string text;
    // Absence has to be settled before Text, which also succeeds for an absent key; the empty
    // string it leaves behind would then be parsed as a number.
    if (!Has(key)) return true;
    if (!Text(key, &text, error)) return false;
    uint64_t v;
    if (!ParseUnsigned(text, &v) || v > max)
      return Fail(key, "'" + text + "' is not a number up to " + std::to_string(max), error);
    *out = v;
    return true;
  }
  template <typename T>
  bool Small(const std::string &key, T *out, std::string *error) const {
    // Starts from the current value, so an absent key writes the caller's default back unchanged.
    // The limit comes from the type of `*out`, which makes the narrowing cast lossless: a uint8_t
    // field refuses 256 instead of storing 0.
    uint64_t v = *out;
    if (!Number(key, (uint64_t)std::numeric_limits<T>::max(), &v, error)) return false;
    *out = (T)v;
    return true;
  }
  bool YesNo(const std::string &key, bool *out, std::string *error) const {
    std::string text;
    if (!Has(key)) return true;
    if (!Text(key, &text, error)) return false;
    if (text == "yes")
      *out = true;
    else if (text == "no")
      *out = false;
    else
      return Fail(key, "'" + text + "' is not yes or no", error);
    return true;
  }
  bool Guid(const std::string &key, EFI_GUID *out, std::string *error) const {
    std::string text;
    if (!Has(key)) return true;
    if (!Text(key, &text, error)) return false;
    if (!ParseGuid(text, out)) return Fail(key, "'" + text + "' is not a GUID", error);
    return true;
  }
  // B.D.F or D.F pieces separated by dots, each a number up to `max`.
  bool Dotted(const std::string &text, size_t count, std::vector<uint8_t> *parts,
              const std::string &key, std::string *error) const {
    parts->clear();
    size_t at = 0;
    for (size_t i = 0; i < count; i++) {
      // The last piece runs to the end of the text, so surplus dots stay inside it and go to
      // ParseUnsigned with it. With count 2, "28.0" gives 28 and 0, while "28" fails for want of a
      // dot.
      size_t dot = i + 1 < count ? text.find('.', at) : text.size();
      if (dot == std::string::npos) return Fail(key, "'" + text + "' has too few parts", error);
      uint64_t v;
      std::string piece = text.substr(at, dot - at);
      // Each part must fit a byte, as the parts are returned as bytes. Tighter limits, such as 31
      // for a PCI device, are left to the caller.
      if (!ParseUnsigned(piece, &v) || v > 0xFF)
        return Fail(key, "'" + text + "' has a bad part '" + piece + "'", error);
      parts->push_back((uint8_t)v);
      at = dot + 1;
    }
    return true;
  }
  // Parsers call this before reading any key, so a misspelled key is reported by name instead of
  // silently leaving its setting at the default.
  bool Known(std::initializer_list<const char *> known, std::string *error) const {
    for (const auto &entry : keys_) {
      bool ok = false;
      for (const char *k : known) ok |= entry.first == k;
      if (!ok) return Fail(entry.first, "unknown key", error);
    }
    return true;
  }
  // Returns false in every case, so a parser can report a problem and leave in one statement.
  bool Fail(const std::string &key, const std::string &why, std::string *error) const {
    *error = "[" + name_ + "] " + key + ": " + why;
    return false;
  }

 private:
  std::string name_;
  std::map<std::string, std::vector<std::string>> keys_;
};

// Groups the flat raw map by section, so that a parser can look up its section by name and check
// that section's full key set.
std::map<std::string, Section> Sections(const BoardDescription &board) {
  std::map<std::string, std::map<std::string, std::vector<std::string>>> grouped;
  for (const auto &entry : board.raw) {
    // Splits at the last dot, so "disk:sys:1.start" becomes key "start" of section "disk:sys:1".
    // An entry without a dot belongs to no section and is skipped.
    size_t dot = entry.first.rfind('.');
    if (dot == std::string::npos) continue;
    grouped[entry.first.substr(0, dot)][entry.first.substr(dot + 1)] = entry.second;
  }
  std::map<std::string, Section> out;
  for (auto &g : grouped) out.emplace(g.first, Section(g.first, std::move(g.second)));
  return out;
}

std::vector<std::string> Words(const std::string &text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      // A run of blanks ends at most one word, so repeated or leading blanks add no empty words.
      // The word still open at the end of the text is pushed after the loop.
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word.push_back(c);
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

// Names become part of section names, so ':' and '.' must stay out: ':' separates a disk from its
// partition number and '.' a section from its key.
bool GoodName(const std::string &name) {
  if (name.empty()) return false;
  for (char c : name) {
    // The cast matters for bytes of 0x80 and above: where char is signed they would reach isalnum
    // as negative values, which is undefined.
    if (!isalnum((unsigned char)c) && c != '-' && c != '_') return false;
  }
  return true;
}

// Derives the default disk GUID from the name alone, so a board gets the same GUIDs on every run
// and boot options that hold them keep matching. The last two bytes stay 0, and ParsePartition
// adds the partition number to the final one.
EFI_GUID GuidFromName(const std::string &name) {
  std::string a = "disk:" + name, b = name + ":disk";
  uint32_t x = Crc32(a.data(), a.size()), y = Crc32(b.data(), b.size());
  EFI_GUID g{
      x,
      0x5A45,
      0x4450,
      {0x80, 0x00, (uint8_t)y, (uint8_t)(y >> 8), (uint8_t)(y >> 16), (uint8_t)(y >> 24), 0, 0}};
  return g;
}

// Turns a device path struct into node bytes. The first 4 bytes, the common header, are skipped
// because DevicePathNode gets the type and subtype as arguments and the payload size separately;
// this is why callers leave the header as `{}`.
template <typename T>
std::vector<uint8_t> NodeBytes(uint8_t type, uint8_t subtype, const T &node) {
  return DevicePathNode(type, subtype, reinterpret_cast<const uint8_t *>(&node) + 4, sizeof(T) - 4);
}

bool ParseContent(const Section &s, const BoardDescription &board, PartitionConfig *p,
                  std::string *error) {
  std::string text;
  if (!s.Text("content", &text, error)) return false;
  if (text.empty() || text == "none") return true;
  // Splits at the first colon only, so the path itself may contain more of them. The check below
  // refuses a text without a colon and one with nothing after it, such as "dir:".
  std::string kind = text.substr(0, text.find(':'));
  if (text.find(':') == std::string::npos || text.size() <= kind.size() + 1)
    return s.Fail("content", "'" + text + "' is not none, dir:PATH or fat:PATH", error);
  std::string path = text.substr(kind.size() + 1);
  // A relative path is taken from the board's directory, not the working directory, so a board
  // means the same files wherever the program is started.
  fs::path full = fs::path(path).is_absolute() ? fs::path(path) : fs::path(board.dir) / path;
  p->content_path = full.lexically_normal().string();
  if (kind == "dir")
    p->content = PartitionContent::Directory;
  else if (kind == "fat")
    p->content = PartitionContent::FatImage;
  else
    return s.Fail("content", "'" + kind + "' is not dir or fat", error);
  return true;
}

// Settles both the GPT type GUID and the MBR type byte from one name, so the named types work with
// either table. A raw value is accepted only in the form the disk's own table uses: a byte for
// MBR, a GUID for GPT.
bool ParsePartitionType(const Section &s, PartitionTable table, PartitionConfig *p,
                        std::string *error) {
  std::string type = "basic-data";
  if (!s.Text("type", &type, error)) return false;
  struct Named {
    const char *name;
    const EFI_GUID *guid;
    uint8_t mbr;
  };
  static const Named kNamed[] = {
      {"esp", &gEfiPartTypeSystemPartGuid, MBR_TYPE_EFI_SYSTEM_PARTITION},
      {"basic-data", &gPartTypeBasicDataGuid, MBR_TYPE_FAT32_LBA},
      {"fat32", &gPartTypeBasicDataGuid, MBR_TYPE_FAT32_LBA},
      {"fat16", &gPartTypeBasicDataGuid, MBR_TYPE_FAT16_LBA},
      {"fat12", &gPartTypeBasicDataGuid, MBR_TYPE_FAT12}};
  for (const Named &n : kNamed) {
    if (type == n.name) {
      p->type_guid = *n.guid, p->mbr_type = n.mbr;
      return true;
    }
  }
  uint64_t v;
  // Zero is refused because a type byte of 0 marks an MBR record as unused, and the partition
  // would vanish from the table.
  if (table == PartitionTable::Mbr && ParseUnsigned(type, &v) && v > 0 && v <= 0xFF) {
    p->mbr_type = (uint8_t)v;
    return true;
  }
  if (table == PartitionTable::Gpt && ParseGuid(type, &p->type_guid)) return true;
  return s.Fail("type",
                "'" + type + "' is not esp, basic-data, fat12, fat16, fat32 or a " +
                    (table == PartitionTable::Mbr ? "type byte" : "GUID"),
                error);
}

// Reads one [disk:NAME:N] section. The caller must already have set `p->number` and the disk's
// table and GUID, since the type rules and the default partition GUID depend on them. Starts and
// sizes may still be open on return; LayOut settles them once all partitions are known.
bool ParsePartition(const Section &s, const BoardDescription &board, const DiskConfig &disk,
                    PartitionConfig *p, std::string *error) {
  if (!s.Known({"type", "start", "blocks", "guid", "name", "content", "label", "fat",
                "volume-serial", "files"},
               error))
    return false;
  // Without a partition table there is no record to hold a type, so none is worked out.
  if (disk.table != PartitionTable::None && !ParsePartitionType(s, disk.table, p, error))
    return false;
  if (!s.Number("start", MAX_UINT64, &p->start, error)) return false;
  std::string blocks;
  if (!s.Text("blocks", &blocks, error)) return false;
  if (blocks == "rest") {
    // MAX_UINT64 serves as the mark for "rest", while 0 means that no size was given. Both have to
    // be kept apart from real sizes until LayOut replaces them, which is why a written size of 0
    // is an error.
    p->blocks = MAX_UINT64;  // settled by the layout
  } else if (!blocks.empty() && (!ParseUnsigned(blocks, &p->blocks) || p->blocks == 0)) {
    return s.Fail("blocks", "'" + blocks + "' is not a block count or rest", error);
  }
  p->unique_guid = disk.disk_guid;
  // Adding the partition number to the last byte gives each partition of a disk its own GUID,
  // stable between runs. With the derived disk GUID, which ends in 0, partition 3 ends in 3.
  // Numbers stop at 128, so even when a given disk GUID makes the byte wrap, no two partitions
  // meet.
  p->unique_guid.Data4[7] = (uint8_t)(p->unique_guid.Data4[7] + p->number);
  if (!s.Guid("guid", &p->unique_guid, error)) return false;
  std::string name;
  if (!s.Text("name", &name, error)) return false;
  p->gpt_name = Utf8ToUtf16(name);
  // The name field of a GPT entry holds 36 UTF-16 units, and this limit leaves one for the
  // terminator. The count is taken after conversion, so a character outside the basic plane uses
  // two.
  if (p->gpt_name.size() > 35) return s.Fail("name", "longer than 35 characters", error);
  if (!ParseContent(s, board, p, error)) return false;
  std::string label;
  if (!s.Text("label", &label, error)) return false;
  p->label = Utf8ToUtf16(label);
  uint64_t bits = 0;
  if (!s.Number("fat", 32, &bits, error)) return false;
  // A value of 0, the default when the key is absent, passes and leaves the FAT width unspecified.
  if (bits && bits != 12 && bits != 16 && bits != 32)
    return s.Fail("fat", "not 12, 16 or 32", error);
  p->fat_bits = (int)bits;
  // Seeding the default serial with the section name, which includes disk and partition number,
  // keeps it the same from run to run and tied to this partition.
  p->volume_serial = Crc32(s.name().data(), s.name().size());
  if (!s.Small("volume-serial", &p->volume_serial, error)) return false;
  if (p->content == PartitionContent::FatImage) {
    struct stat st {};
    // An image that does not exist is no error at this point. It only loses the chance to supply
    // the size, so on a partitioned disk `blocks` must then be given.
    bool exists = stat(p->content_path.c_str(), &st) == 0;
    if (exists && st.st_size % 512)
      return s.Fail("content", "the image's size is not a multiple of 512 bytes", error);
    // The image decides the size when none was given: a file of 1048576 bytes makes 2048 blocks.
    // This has to come before the comparison below, which would otherwise see 0 and refuse the
    // image.
    if (exists && p->blocks == 0) p->blocks = (uint64_t)st.st_size / 512;
    if (exists && p->blocks != (uint64_t)st.st_size / 512)
      return s.Fail("blocks", "the image holds " + std::to_string(st.st_size / 512) + " blocks",
                    error);
  }
  // On a disk without a table a missing size is fine, because LayOut gives the single volume the
  // whole disk.
  if (p->blocks == 0 && disk.table != PartitionTable::None)
    return s.Fail("blocks", "missing (or give an existing fat: image)", error);
  return true;
}

// Places the partitions: each start on the next 1 MiB boundary unless given, every one
// inside the usable blocks and apart from the others.
bool LayOut(DiskConfig *disk, std::string *error) {
  auto fail = [&](const std::string &why) {
    *error = "[disk:" + disk->name + "] " + why;
    return false;
  };
  if (disk->table == PartitionTable::None) {
    if (disk->partitions.size() > 1)
      return fail("a disk without a partition table holds only [disk:" + disk->name + ":1]");
    if (!disk->partitions.empty()) {
      PartitionConfig &p = disk->partitions[0];
      if (p.number != 1) return fail("a disk without a partition table holds only partition 1");
      if (p.blocks != 0 && p.blocks != MAX_UINT64 && p.blocks != disk->blocks)
        return fail("its content covers the whole disk of " + std::to_string(disk->blocks) +
                    " blocks");
      // The volume is the disk, so it starts at block 0 whatever `start` said, and an open size or
      // "rest" becomes the disk's size. An explicit size has already been checked to equal it.
      p.start = 0, p.blocks = disk->blocks;
    }
    return true;
  }
  // A GPT disk keeps block 0 for the protective MBR, block 1 for the header and blocks 2 to 33 for
  // the 128 entries, so 34 is the first usable block. An MBR takes only block 0.
  uint64_t first = disk->table == PartitionTable::Gpt ? 34 : 1;
  // The backup GPT takes the last 33 blocks, so 100000 blocks leave 99966 as the last usable one.
  // MBR addresses have 32 bits, hence the cap. On a tiny disk the subtraction may wrap, but the
  // size check below returns before `last` is used.
  uint64_t last = disk->table == PartitionTable::Gpt
                      ? disk->blocks - 34
                      : std::min<uint64_t>(disk->blocks - 1, 0xFFFFFFFFull);
  if (disk->blocks < 128) return fail("a partitioned disk needs at least 128 blocks");
  // Rounds up to the boundary: (34 + 2047) / 2048 * 2048 is 2048. After a partition of 1000 blocks
  // at 2048, the same sum in the loop gives 4096 as the next start.
  uint64_t next = (first + kAlignment - 1) / kAlignment * kAlignment;
  // Partitions are placed in number order, each open start following the end of the one before it.
  // The vector must therefore be sorted already, and an explicit start also moves the partitions
  // after it that give none.
  for (PartitionConfig &p : disk->partitions) {
    if (p.start == 0) p.start = next;
    if (p.start < first)
      return fail("partition " + std::to_string(p.number) + " starts before block " +
                  std::to_string(first));
    if (p.blocks == MAX_UINT64) {
      if (p.start > last)
        return fail("partition " + std::to_string(p.number) +
                    " starts after the last usable block");
      // With a last usable block of 99966 and a start of 4096 this gives 95871 blocks. A later
      // partition without its own start then lands past `last` and is refused, so "rest" suits the
      // final partition.
      p.blocks = last - p.start + 1;
    }
    // Compares against the room left instead of adding start and size, as that sum could overflow
    // for a huge size. Testing the start first keeps the subtraction from wrapping.
    if (p.start > last || p.blocks > last - p.start + 1)
      return fail("partition " + std::to_string(p.number) + " runs past the last usable block " +
                  std::to_string(last));
    if (disk->table == PartitionTable::Mbr && (p.start > 0xFFFFFFFFull || p.blocks > 0xFFFFFFFFull))
      return fail("partition " + std::to_string(p.number) + " does not fit an MBR record");
    next = (p.start + p.blocks + kAlignment - 1) / kAlignment * kAlignment;
  }
  // Explicit starts may come in any order, so neighbours alone would not be enough and every pair
  // is compared. Ranges are half open: a partition ending at block 4096 and one starting there do
  // not overlap.
  for (size_t i = 0; i < disk->partitions.size(); i++) {
    for (size_t k = i + 1; k < disk->partitions.size(); k++) {
      const PartitionConfig &a = disk->partitions[i], &b = disk->partitions[k];
      if (a.start < b.start + b.blocks && b.start < a.start + a.blocks)
        return fail("partitions " + std::to_string(a.number) + " and " + std::to_string(b.number) +
                    " overlap");
    }
  }
  return true;
}

// Builds one disk from its own section and then from its partition sections. The table kind and
// the disk GUID are read before the partitions because they set the number limit, the type format
// and the default GUIDs. LayOut runs last, when every partition is present.
bool ParseDisk(const std::map<std::string, Section> &sections, const BoardDescription &board,
               const std::string &name, DiskConfig *disk, std::string *error) {
  auto it = sections.find("disk:" + name);
  if (it == sections.end()) {
    *error = "[storage] disks: no [disk:" + name + "] section";
    return false;
  }
  const Section &s = it->second;
  if (!s.Known({"bus",       "pci",       "port",       "channel",      "device", "location",
                "drive",     "blocks",    "removable",  "read-only",    "model",  "serial",
                "firmware",  "vendor-id", "product-id", "manufacturer", "eui64",  "table",
                "disk-guid", "signature", "health"},
               error))
    return false;
  disk->name = name;
  std::string bus;
  if (!s.Text("bus", &bus, error)) return false;
  static const std::pair<const char *, DiskBus> kBuses[] = {{"sata", DiskBus::Sata},
                                                            {"nvme", DiskBus::Nvme},
                                                            {"usb", DiskBus::Usb},
                                                            {"ata", DiskBus::Ata},
                                                            {"legacy", DiskBus::Legacy}};
  bool known = false;
  for (const auto &b : kBuses) {
    if (bus == b.first) disk->bus = b.second, known = true;
  }
  if (!known) return s.Fail("bus", "'" + bus + "' is not sata, nvme, usb, ata or legacy", error);
  std::string pci;
  if (!s.Text("pci", &pci, error)) return false;
  // The words form the chain of PCI nodes below the root bridge, the controller last. "28.0 0.0"
  // means device 28 function 0 and behind it device 0 function 0, and yields two Pci nodes in the
  // device path.
  for (const std::string &w : Words(pci)) {
    std::vector<uint8_t> df;
    if (!s.Dotted(w, 2, &df, "pci", error)) return false;
    if (df[0] > 31 || df[1] > 7)
      return s.Fail("pci", "'" + w + "' is not a device (0-31) and function (0-7)", error);
    disk->pci.push_back({df[0], df[1]});
  }
  if (disk->pci.empty()) return s.Fail("pci", "missing", error);
  // DiskDevicePath uses `port` as the namespace id on NVMe, where ids count from 1; on the other
  // buses the default is 0.
  disk->port = disk->bus == DiskBus::Nvme ? 1 : 0;
  if (!s.Small("port", &disk->port, error)) return false;
  // The USB and SATA limits match the field widths in DiskDevicePath, which casts the port to 8
  // and 16 bits. A larger value would be cut there and could give two disks the same path.
  if (disk->bus == DiskBus::Usb && disk->port > 255)
    return s.Fail("port", "a USB port is at most 255", error);
  if (disk->bus == DiskBus::Sata && disk->port > 0xFFFF)
    return s.Fail("port", "a SATA port is at most 65535", error);
  if (!s.Small("channel", &disk->ata_channel, error) ||
      !s.Small("device", &disk->ata_device, error))
    return false;
  if (disk->ata_channel > 1 || disk->ata_device > 1)
    return s.Fail("channel", "channel and device are 0 or 1", error);
  std::string location;
  if (!s.Text("location", &location, error)) return false;
  if (!location.empty()) {
    std::vector<uint8_t> bdf;
    if (!s.Dotted(location, 3, &bdf, "location", error)) return false;
    disk->location_bus = bdf[0], disk->location_device = bdf[1], disk->location_function = bdf[2];
  } else {
    // Without a location, device and function come from the controller, the last PCI entry, and
    // the bus number keeps its default. Reading `back()` relies on the check above that the list
    // is not empty.
    disk->location_device = disk->pci.back().first,
    disk->location_function = disk->pci.back().second;
  }
  // 0x80 is the BIOS number of the first hard disk.
  disk->drive_number = 0x80;
  if (!s.Small("drive", &disk->drive_number, error)) return false;
  // The limit keeps the disk's size in bytes, blocks times 512, within 64 bits.
  if (!s.Number("blocks", MAX_UINT64 / 512, &disk->blocks, error)) return false;
  if (disk->blocks == 0) return s.Fail("blocks", "missing or 0", error);
  // The default depends on the bus, so `bus` must have been read by now; the board can still
  // override it either way.
  disk->removable = disk->bus == DiskBus::Usb;
  if (!s.YesNo("removable", &disk->removable, error) ||
      !s.YesNo("read-only", &disk->read_only, error))
    return false;
  disk->model = "Disk " + name;
  disk->serial = name;
  if (!s.Text("model", &disk->model, error) || !s.Text("serial", &disk->serial, error) ||
      !s.Text("firmware", &disk->firmware, error) ||
      !s.Text("manufacturer", &disk->manufacturer, error))
    return false;
  if (!s.Small("vendor-id", &disk->usb_vendor, error) ||
      !s.Small("product-id", &disk->usb_product, error) ||
      !s.Number("eui64", MAX_UINT64, &disk->eui64, error))
    return false;
  std::string table = "gpt";
  if (!s.Text("table", &table, error)) return false;
  if (table == "gpt")
    disk->table = PartitionTable::Gpt;
  else if (table == "mbr")
    disk->table = PartitionTable::Mbr;
  else if (table == "none")
    disk->table = PartitionTable::None;
  else
    return s.Fail("table", "'" + table + "' is not gpt, mbr or none", error);
  disk->disk_guid = GuidFromName(name);
  if (!s.Guid("disk-guid", &disk->disk_guid, error)) return false;
  std::string health = "healthy";
  if (!s.Text("health", &health, error)) return false;
  if (health == "repair-required")
    disk->health = DriveHealth::RepairRequired;
  else if (health == "failed")
    disk->health = DriveHealth::Failed;
  else if (health != "healthy")
    return s.Fail("health", "'" + health + "' is not healthy, repair-required or failed", error);
  // The signature is derived from the name under its own prefix, so it is stable between runs and
  // does not repeat the checksum used in the disk GUID.
  std::string sig_seed = "signature:" + name;
  disk->mbr_signature = Crc32(sig_seed.data(), sig_seed.size());
  if (!s.Small("signature", &disk->mbr_signature, error)) return false;

  // Partitions: [disk:NAME:N].
  std::string prefix = "disk:" + name + ":";
  // The prefix ends in a colon, so disk "a" does not pick up the sections of disk "ab", and the
  // disk's own section is passed over as well.
  for (const auto &entry : sections) {
    if (entry.first.compare(0, prefix.size(), prefix) != 0) continue;
    uint64_t number;
    std::string tail = entry.first.substr(prefix.size());
    // An MBR has four primary records and the GPT layout used here 128 entries; without a table
    // there is just the one volume.
    uint32_t limit = disk->table == PartitionTable::Mbr   ? 4
                     : disk->table == PartitionTable::Gpt ? 128
                                                          : 1;
    if (!ParseUnsigned(tail, &number) || number < 1 || number > limit) {
      *error = "[" + entry.first + "] is not a partition 1 to " + std::to_string(limit) +
               " of this disk";
      return false;
    }
    PartitionConfig p;
    p.number = (uint32_t)number;
    if (!ParsePartition(entry.second, board, *disk, &p, error)) return false;
    disk->partitions.push_back(p);
  }
  // The map orders section names as text, which puts "10" before "2". LayOut places partitions in
  // vector order, so they are sorted by number here.
  std::sort(disk->partitions.begin(), disk->partitions.end(),
            [](const PartitionConfig &a, const PartitionConfig &b) { return a.number < b.number; });
  return LayOut(disk, error);
}

// Fills one BBS entry in layers: a named disk supplies location, drive number and class codes,
// then explicit keys override them one by one. `config.disks` must already be complete, because
// the disk is looked up there.
bool ParseBbs(const Section &s, const StorageConfig &config, BbsConfig *e, std::string *error) {
  if (!s.Known({"type", "description", "manufacturer", "disk", "location", "class", "subclass",
                "drive", "priority", "boots"},
               error))
    return false;
  std::string type;
  if (!s.Text("type", &type, error)) return false;
  static const std::pair<const char *, uint16_t> kTypes[] = {
      {"floppy", 1}, {"hdd", 2},     {"cdrom", 3}, {"pcmcia", 4},
      {"usb", 5},    {"network", 6}, {"bev", 0x80}};
  bool known = false;
  for (const auto &t : kTypes) {
    if (type == t.first) e->type = t.second, known = true;
  }
  uint64_t v;
  // A type that matches no name is taken as a raw number, limited to one byte.
  if (!known && ParseUnsigned(type, &v) && v <= 0xFF) e->type = (uint16_t)v, known = true;
  if (!known)
    return s.Fail("type",
                  "'" + type + "' is not floppy, hdd, cdrom, pcmcia, usb, network, bev or a number",
                  error);
  if (!s.Text("description", &e->description, error) ||
      !s.Text("manufacturer", &e->manufacturer, error) || !s.Text("disk", &e->disk, error))
    return false;
  for (const std::string *text : {&e->description, &e->manufacturer}) {
    for (char c : *text) {
      if ((unsigned char)c >= 0x80) return s.Fail("description", "BBS strings are ASCII", error);
    }
    if (text->size() > 200) return s.Fail("description", "longer than 200 characters", error);
  }
  if (!e->disk.empty()) {
    const DiskConfig *disk = FindDisk(config, e->disk);
    if (!disk) return s.Fail("disk", "no disk '" + e->disk + "' in [storage] disks", error);
    e->bus = disk->location_bus, e->device = disk->location_device,
    e->function = disk->location_function;
    e->drive_number = disk->drive_number;
    // These are the PCI class codes for the controller: 0x01 is mass storage and 0x0C serial bus.
    // The subclass below goes with it: 0x06 SATA, 0x08 NVMe, 0x03 USB, and 0x01 (IDE) for the
    // other buses.
    e->class_code = disk->bus == DiskBus::Usb ? 0x0C : 0x01;
    e->subclass = disk->bus == DiskBus::Sata   ? 0x06
                  : disk->bus == DiskBus::Nvme ? 0x08
                  : disk->bus == DiskBus::Usb  ? 0x03
                                               : 0x01;
  }
  std::string location;
  if (!s.Text("location", &location, error)) return false;
  // An explicit location replaces all three numbers taken from the disk, never just some of them.
  if (!location.empty()) {
    std::vector<uint8_t> bdf;
    if (!s.Dotted(location, 3, &bdf, "location", error)) return false;
    e->bus = bdf[0], e->device = bdf[1], e->function = bdf[2];
  }
  return s.Small("class", &e->class_code, error) && s.Small("subclass", &e->subclass, error) &&
         s.Small("drive", &e->drive_number, error) && s.Small("priority", &e->priority, error) &&
         s.YesNo("boots", &e->boots, error);
}

}  // namespace

// Accepts a listed status name or any number ParseUnsigned can read, which covers codes the table
// does not name. `*status` is written only on success, so a caller's default survives a bad text.
bool ParseStatusName(const std::string &text, EFI_STATUS *status) {
  static const std::pair<const char *, EFI_STATUS> kNames[] = {
      {"EFI_SUCCESS", EFI_SUCCESS},
      {"EFI_LOAD_ERROR", EFI_LOAD_ERROR},
      {"EFI_INVALID_PARAMETER", EFI_INVALID_PARAMETER},
      {"EFI_UNSUPPORTED", EFI_UNSUPPORTED},
      {"EFI_BAD_BUFFER_SIZE", EFI_BAD_BUFFER_SIZE},
      {"EFI_BUFFER_TOO_SMALL", EFI_BUFFER_TOO_SMALL},
      {"EFI_NOT_READY", EFI_NOT_READY},
      {"EFI_DEVICE_ERROR", EFI_DEVICE_ERROR},
      {"EFI_WRITE_PROTECTED", EFI_WRITE_PROTECTED},
      {"EFI_OUT_OF_RESOURCES", EFI_OUT_OF_RESOURCES},
      {"EFI_VOLUME_CORRUPTED", EFI_VOLUME_CORRUPTED},
      {"EFI_VOLUME_FULL", EFI_VOLUME_FULL},
      {"EFI_NO_MEDIA", EFI_NO_MEDIA},
      {"EFI_MEDIA_CHANGED", EFI_MEDIA_CHANGED},
      {"EFI_NOT_FOUND", EFI_NOT_FOUND},
      {"EFI_ACCESS_DENIED", EFI_ACCESS_DENIED},
      {"EFI_NO_RESPONSE", EFI_NO_RESPONSE},
      {"EFI_TIMEOUT", EFI_TIMEOUT},
      {"EFI_NOT_STARTED", EFI_NOT_STARTED},
      {"EFI_ALREADY_STARTED", EFI_ALREADY_STARTED},
      {"EFI_ABORTED", EFI_ABORTED},
      {"EFI_SECURITY_VIOLATION", EFI_SECURITY_VIOLATION},
      {"EFI_CRC_ERROR", EFI_CRC_ERROR},
  };
  for (const auto &n : kNames) {
    if (text == n.first) {
      *status = n.second;
      return true;
    }
  }
  uint64_t v;
  if (ParseUnsigned(text, &v)) {
    *status = v;
    return true;
  }
  return false;
}

// The result points into `config.disks`, so it holds only as long as that vector is neither
// changed nor destroyed. An unknown name gives null.
const DiskConfig *FindDisk(const StorageConfig &config, const std::string &name) {
  for (const DiskConfig &d : config.disks) {
    if (d.name == name) return &d;
  }
  return nullptr;
}

// Reads disks first, then the BBS table that may refer to them, then the [legacy] settings and the
// image rules. All work goes into a local, which is moved to `*config` at the very end, so a
// failure leaves the caller's configuration as it was.
bool ParseStorageConfig(const BoardDescription &board, StorageConfig *config, std::string *error) {
  StorageConfig out;
  std::map<std::string, Section> sections = Sections(board);
  auto storage = sections.find("storage");
  std::set<std::string> listed;
  if (storage != sections.end()) {
    const Section &s = storage->second;
    if (!s.Known({"disks", "connect"}, error)) return false;
    std::string disks, connect = "all";
    if (!s.Text("disks", &disks, error) || !s.Text("connect", &connect, error)) return false;
    if (connect != "all" && connect != "none")
      return s.Fail("connect", "'" + connect + "' is not all or none", error);
    out.connect_all = connect == "all";
    for (const std::string &name : Words(disks)) {
      if (!GoodName(name))
        return s.Fail("disks", "'" + name + "' is not a disk name (letters, digits, - and _)",
                      error);
      // The set catches repeated names here and is used again below to find disk sections that
      // nothing lists.
      if (!listed.insert(name).second)
        return s.Fail("disks", "'" + name + "' is listed twice", error);
      DiskConfig disk;
      if (!ParseDisk(sections, board, name, &disk, error)) return false;
      out.disks.push_back(std::move(disk));
    }
  }
  // Every disk section belongs to a listed disk.
  for (const auto &entry : sections) {
    if (entry.first.compare(0, 5, "disk:") != 0) continue;
    // Cuts the disk name out of both forms: "disk:sys" and "disk:sys:1" each give "sys".
    std::string name = entry.first.substr(5, entry.first.find(':', 5) == std::string::npos
                                                 ? std::string::npos
                                                 : entry.first.find(':', 5) - 5);
    if (!listed.count(name)) {
      *error = "[" + entry.first + "] names a disk that [storage] disks does not list";
      return false;
    }
  }

  // The BBS table.
  std::map<uint64_t, const Section *> bbs;
  for (const auto &entry : sections) {
    if (entry.first.compare(0, 4, "bbs:") != 0) continue;
    uint64_t index;
    if (!ParseUnsigned(entry.first.substr(4), &index) || index >= kMaxBbsEntries) {
      *error =
          "[" + entry.first + "] is not a BBS entry 0 to " + std::to_string(kMaxBbsEntries - 1);
      return false;
    }
    bbs[index] = &entry.second;
  }
  if (!bbs.empty()) {
    // The table is indexed by BBS number, so gaps need entries too. With only [bbs:0] and [bbs:3]
    // it gets four entries, and 1 and 2 keep the filler values set below.
    out.bbs.resize(bbs.rbegin()->first + 1);
    for (size_t i = 0; i < out.bbs.size(); i++) {
      out.bbs[i].index = (uint16_t)i;
      out.bbs[i].priority = 0xFFFF;  // a gap: an ignored entry
      out.bbs[i].type = 0xFF;
      out.bbs[i].boots = false;
    }
    for (const auto &entry : bbs) {
      // Starts from a fresh entry, not the filler in the table, so that keys the section leaves
      // out get the ordinary defaults.
      BbsConfig e;
      e.index = (uint16_t)entry.first;
      if (!ParseBbs(*entry.second, out, &e, error)) return false;
      out.bbs[entry.first] = e;
    }
    // A BBS table implies a legacy BIOS. The [legacy] section is read after this so that its
    // `present` key has the last word.
    out.legacy_present = true;
  }
  auto legacy = sections.find("legacy");
  if (legacy != sections.end()) {
    const Section &s = legacy->second;
    if (!s.Known({"present", "fail-status"}, error) ||
        !s.YesNo("present", &out.legacy_present, error))
      return false;
    std::string status;
    if (!s.Text("fail-status", &status, error)) return false;
    if (!status.empty() && !ParseStatusName(status, &out.legacy_fail_status))
      return s.Fail("fail-status", "'" + status + "' is not a status", error);
  }

  // Image rules, in the order given.
  auto images = sections.find("images");
  if (images != sections.end()) {
    const Section &s = images->second;
    if (!s.Known({"outcome", "load-failure"}, error)) return false;
    // These keys may be repeated, one rule per value, so the values come from the raw map. All
    // outcome rules end up before the load-failure rules, and within each key the board's order is
    // kept.
    for (const char *key : {"outcome", "load-failure"}) {
      auto values = board.raw.find(std::string("images.") + key);
      if (values == board.raw.end()) continue;
      for (const std::string &value : values->second) {
        ImageRule rule;
        rule.kind = std::string(key) == "outcome" ? ImageRule::Outcome : ImageRule::LoadFailure;
        // The first word is the result and everything after the blanks is the text to match, which
        // may itself contain blanks.
        size_t blank = value.find(' ');
        std::string first = value.substr(0, blank);
        rule.match =
            blank == std::string::npos ? "" : value.substr(value.find_first_not_of(' ', blank));
        if (rule.match.empty())
          return s.Fail(key, "'" + value + "' gives no device-path text to match", error);
        // "take-over" counts only for outcome rules. For a load failure the word falls through to
        // the status parser and is reported as an error.
        if (rule.kind == ImageRule::Outcome && first == "take-over") {
          rule.take_over = true;
        } else if (ParseStatusName(first, &rule.status)) {
          rule.take_over = false;
        } else {
          return s.Fail(key,
                        "'" + first + "' is not " +
                            (rule.kind == ImageRule::Outcome ? "take-over or " : "") + "a status",
                        error);
        }
        out.image_rules.push_back(rule);
      }
    }
  }
  *config = std::move(out);
  return true;
}

// ---------------------------------------------------------------------------------------
// Device paths

std::vector<uint8_t> JoinDevicePath(const std::vector<std::vector<uint8_t>> &nodes) {
  std::vector<uint8_t> out;
  for (const auto &n : nodes) out.insert(out.end(), n.begin(), n.end());
  std::vector<uint8_t> end = DevicePathEnd();
  out.insert(out.end(), end.begin(), end.end());
  return out;
}

// Makes a finished path ready to be extended. The end node is 4 bytes long; when the measured size
// is below that, the result is empty instead of the subtraction wrapping.
std::vector<uint8_t> DevicePathWithoutEnd(const std::vector<uint8_t> &path) {
  size_t size = DevicePathSize(path.data(), path.size());
  return std::vector<uint8_t>(path.begin(), path.begin() + (size >= 4 ? size - 4 : 0));
}

// The part of the path that a controller and its disk share. Both device paths start from it, so
// the disk's path is the controller's plus one node, which makes the disk recognisable as its
// child.
static std::vector<std::vector<uint8_t>> ControllerNodes(const DiskConfig &disk) {
  std::vector<std::vector<uint8_t>> nodes;
  ACPI_HID_DEVICE_PATH root{{}, EISA_PNP_ID(0x0A03), 0};
  nodes.push_back(NodeBytes(ACPI_DEVICE_PATH, ACPI_DP, root));
  for (const auto &df : disk.pci) {
    // The PCI node stores the function before the device, whereas the configured pair holds the
    // device first, hence the swapped order.
    PCI_DEVICE_PATH pci{{}, df.second, df.first};
    nodes.push_back(NodeBytes(HARDWARE_DEVICE_PATH, HW_PCI_DP, pci));
  }
  return nodes;
}

std::vector<uint8_t> ControllerDevicePath(const DiskConfig &disk) {
  return JoinDevicePath(ControllerNodes(disk));
}

// Appends the one node that tells this disk from others on the same controller. The narrowing
// casts lose nothing, because ParseDisk has limited the port for the bus in question.
std::vector<uint8_t> DiskDevicePath(const DiskConfig &disk) {
  std::vector<std::vector<uint8_t>> nodes = ControllerNodes(disk);
  switch (disk.bus) {
    case DiskBus::Sata: {
      // 0xFFFF in the port multiplier field says that the disk is attached directly to the
      // controller's port.
      SATA_DEVICE_PATH n{{}, (UINT16)disk.port, 0xFFFF, 0};
      nodes.push_back(NodeBytes(MESSAGING_DEVICE_PATH, MSG_SATA_DP, n));
      break;
    }
    case DiskBus::Nvme: {
      NVME_NAMESPACE_DEVICE_PATH n{{}, disk.port, disk.eui64};
      nodes.push_back(NodeBytes(MESSAGING_DEVICE_PATH, MSG_NVME_NAMESPACE_DP, n));
      break;
    }
    case DiskBus::Usb: {
      USB_DEVICE_PATH n{{}, (UINT8)disk.port, 0};
      nodes.push_back(NodeBytes(MESSAGING_DEVICE_PATH, MSG_USB_DP, n));
      break;
    }
    case DiskBus::Ata: {
      ATAPI_DEVICE_PATH n{{}, disk.ata_channel, disk.ata_device, 0};
      nodes.push_back(NodeBytes(MESSAGING_DEVICE_PATH, MSG_ATAPI_DP, n));
      break;
    }
    case DiskBus::Legacy: {
      LEGACY_DRIVE_DEVICE_PATH n{
          {}, disk.location_bus, disk.location_device, disk.location_function, disk.drive_number};
      nodes.push_back(NodeBytes(BBS_DEVICE_PATH, BBS_LEGACY_DRIVE_DP, n));
      break;
    }
  }
  return JoinDevicePath(nodes);
}

// Describes a partition by number, range and signature, which is what lets a short-form boot
// option be matched to it. Start and size must be settled, so this is for partitions that LayOut
// has already placed.
std::vector<uint8_t> HardDriveNode(const DiskConfig &disk, const PartitionConfig &part) {
  HARDDRIVE_DEVICE_PATH n{};
  n.PartitionNumber = part.number;
  n.PartitionStart = part.start;
  n.PartitionSize = part.blocks;
  if (disk.table == PartitionTable::Gpt) {
    memcpy(n.Signature, &part.unique_guid, 16);
    n.MBRType = MBR_TYPE_EFI_PARTITION_TABLE_HEADER;
    n.SignatureType = SIGNATURE_TYPE_GUID;
  } else {
    // An MBR signature fills only 4 of the 16 bytes. The rest stay zero from the initialiser, so
    // nodes for the same partition compare equal byte for byte.
    memcpy(n.Signature, &disk.mbr_signature, 4);
    n.MBRType = MBR_TYPE_PCAT;
    n.SignatureType = SIGNATURE_TYPE_MBR;
  }
  return NodeBytes(MEDIA_DEVICE_PATH, MEDIA_HARDDRIVE_DP, n);
}

std::vector<uint8_t> PartitionDevicePath(const DiskConfig &disk, const PartitionConfig &part) {
  std::vector<uint8_t> path = DevicePathWithoutEnd(DiskDevicePath(disk));
  // Without a table the volume sits on the disk's own handle, so its path is the disk's path and
  // no hard-drive node is added.
  if (disk.table == PartitionTable::None) return JoinDevicePath({path});
  return JoinDevicePath({path, HardDriveNode(disk, part)});
}

std::vector<uint8_t> FilePathNode(const std::u16string &path) {
  std::vector<uint8_t> data;
  // Characters are written low byte first, as UTF-16 in a device path requires, and the two zero
  // bytes after the loop are the terminator that counts as part of the node.
  for (char16_t c : path) data.push_back((uint8_t)c), data.push_back((uint8_t)(c >> 8));
  data.push_back(0), data.push_back(0);
  return DevicePathNode(MEDIA_DEVICE_PATH, MEDIA_FILEPATH_DP, data.data(), data.size());
}

std::vector<uint8_t> UsbWwidNode(const DiskConfig &disk) {
  std::vector<uint8_t> data(6);
  // The payload begins with the interface number, 0 here, then vendor and product id, 16 bits
  // each; the serial number follows directly.
  uint16_t fields[3] = {0, disk.usb_vendor, disk.usb_product};
  memcpy(data.data(), fields, 6);
  // The last 64 characters of the serial number, without a terminator.
  std::u16string serial = Utf8ToUtf16(disk.serial);
  if (serial.size() > 64) serial = serial.substr(serial.size() - 64);
  for (char16_t c : serial) data.push_back((uint8_t)c), data.push_back((uint8_t)(c >> 8));
  return DevicePathNode(MESSAGING_DEVICE_PATH, MSG_USB_WWID_DP, data.data(), data.size());
}

std::vector<uint8_t> UsbClassNode(uint16_t vendor, uint16_t product, uint8_t cls, uint8_t subclass,
                                  uint8_t protocol) {
  USB_CLASS_DEVICE_PATH n{{}, vendor, product, cls, subclass, protocol};
  return NodeBytes(MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP, n);
}

std::vector<uint8_t> BbsNode(uint16_t device_type, const std::string &description) {
  // The payload opens with the 16-bit device type, low byte first, and a 16-bit status flag that
  // stays 0. The description follows as a string of single bytes with its terminator.
  std::vector<uint8_t> data(4, 0);
  data[0] = (uint8_t)device_type, data[1] = (uint8_t)(device_type >> 8);
  data.insert(data.end(), description.begin(), description.end());
  data.push_back(0);
  return DevicePathNode(BBS_DEVICE_PATH, BBS_BBS_DP, data.data(), data.size());
}

}  // namespace host
