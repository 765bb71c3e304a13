// FAT volumes: the boot sector (format and mount), the allocation table, cluster chains,
// file data, the volume label and time stamps. Directory entries and names are in
// fat_directory.cpp.
#include "platform/host/fat_volume.h"

#include <algorithm>
#include <cstring>

#include "platform/host/byte_store.h"
#include "platform/host/little_endian.h"

namespace host {

namespace {

constexpr uint32_t kSectorBytes = 512;           // what Format writes
constexpr uint64_t kMaxFatBytes = 256ull << 20;  // largest FAT copy kept in memory
// The marks of a FAT32 FSInfo sector, at byte offsets 0, 484 and 508. Format writes them, and
// WriteFsInfo updates the sector only when all three are in place.
constexpr uint32_t kFsInfoLead = 0x41615252, kFsInfoStruct = 0x61417272, kFsInfoTrail = 0xAA550000;

// v & (v - 1) clears the lowest set bit, so nothing is left of a power of two: 8 & 7 is 0, while 6
// & 5 is 4. Zero is refused separately; Mount relies on that, since it divides by the value it
// checks here.
bool IsPowerOfTwo(uint32_t v) {
  return v && !(v & (v - 1));
}

// The cluster-count ranges of the three types (FAT specification: fewer than 4085
// clusters is FAT12, fewer than 65525 FAT16, else FAT32).
FatType TypeForClusters(uint64_t clusters) {
  if (clusters < 4085) return FatType::Fat12;
  if (clusters < 65525) return FatType::Fat16;
  return FatType::Fat32;
}

// The width of an entry in the table, not of its value: a FAT32 entry takes 32 bits although
// FatEntry uses just the low 28.
uint32_t FatBits(FatType t) {
  return t == FatType::Fat12 ? 12 : t == FatType::Fat16 ? 16 : 32;
}

// The label as the 11 blank-padded upper-case bytes of an entry; false for a label that
// is too long or holds characters a short name may not.
bool LabelBytes(const std::u16string &label, uint8_t out[11]) {
  if (label.size() > 11) return false;
  memset(out, ' ', 11);
  for (size_t i = 0; i < label.size(); i++) {
    char16_t c = label[i];
    if (c >= 'a' && c <= 'z') c = (char16_t)(c - 'a' + 'A');
    // The range test comes before the cast to char, or a wide character such as U+0141 could be
    // cut down to an ASCII one. strchr also finds the terminating zero of its string, so a NUL
    // needs its own test.
    bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' ||
              (c < 0x80 && strchr("!#$%&'()-@^_`{}~", (char)c) && c != 0);
    if (!ok) return false;
    out[i] = (uint8_t)c;
  }
  return true;
}

// The reverse of LabelBytes: blanks inside the label stay and those at the end go, so eleven
// blanks give an empty string, which SetLabel takes as no label.
std::u16string LabelText(const uint8_t bytes[11]) {
  std::u16string text;
  for (int i = 0; i < 11; i++) text.push_back((char16_t)bytes[i]);
  while (!text.empty() && text.back() == u' ') text.pop_back();
  return text;
}

}  // namespace

// Out-of-range fields are clamped, so no field spills into its neighbour's bits. The 15th of March
// 2026 becomes 46 << 9 | 3 << 5 | 15 = 0x5C6F. The time has only five bits for seconds and stores
// them halved; the odd second goes into tenths, which counts hundredths from 0 to 199: second 37
// with 250000000 ns gives 18 and 125.
void EfiTimeToFat(const EFI_TIME &t, uint16_t *date, uint16_t *dos_time, uint8_t *tenths) {
  unsigned year = std::clamp<unsigned>(t.Year, 1980, 2107);
  unsigned month = std::clamp<unsigned>(t.Month, 1, 12);
  unsigned day = std::clamp<unsigned>(t.Day, 1, 31);
  *date = (uint16_t)((year - 1980) << 9 | month << 5 | day);
  unsigned second = std::min<unsigned>(t.Second, 59);
  *dos_time = (uint16_t)(std::min<unsigned>(t.Hour, 23) << 11 |
                         std::min<unsigned>(t.Minute, 59) << 5 | second / 2);
  if (tenths)
    *tenths =
        (uint8_t)((second % 2) * 100 + std::min<uint32_t>(t.Nanosecond, 999999999) / 10000000);
}

// The inverse of EfiTimeToFat: a stored 18 with tenths 125 gives second 36 + 1 = 37 and 25 *
// 10000000 = 250000000 ns. Tenths of 200 or more are ignored and the rest of the stamp is kept. An
// invalid date or time gives a zero Year, which SetTimes reads as "leave unchanged".
EFI_TIME FatToEfiTime(uint16_t date, uint16_t dos_time, uint8_t tenths) {
  EFI_TIME t{};
  unsigned month = (date >> 5) & 15, day = date & 31;
  unsigned hour = dos_time >> 11, minute = (dos_time >> 5) & 63, second = (dos_time & 31) * 2;
  if (date == 0 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 58)
    return t;  // no valid stamp: all zero
  t.Year = (UINT16)(1980 + (date >> 9));
  t.Month = (UINT8)month;
  t.Day = (UINT8)day;
  t.Hour = (UINT8)hour;
  t.Minute = (UINT8)minute;
  t.Second = (UINT8)(second + (tenths < 200 ? tenths / 100 : 0));
  t.Nanosecond = tenths < 200 ? (tenths % 100) * 10000000u : 0;
  t.TimeZone = EFI_UNSPECIFIED_TIMEZONE;
  return t;
}

std::vector<std::u16string> FatNodePath(const FatNode &node) {
  std::vector<std::u16string> path;
  // The walk stops at the node without a parent, so the root adds no name; the names come out leaf
  // first and are reversed below.
  for (const FatNode *n = &node; n && n->parent; n = n->parent.get()) path.push_back(n->name);
  std::reverse(path.begin(), path.end());
  return path;
}

// ---------------------------------------------------------------------------------------
// Format

bool FatVolume::Format(ByteStore &store, const FatFormatOptions &options, std::string *error) {
  // Bytes after the last whole sector are left out of the volume.
  uint64_t total64 = store.size() / kSectorBytes;
  if (total64 < 64) {
    *error = "a FAT volume needs at least 64 sectors";
    return false;
  }
  if (total64 > 0xFFFFFFFFull) {
    *error = "a FAT volume holds at most 2^32 - 1 sectors";
    return false;
  }
  uint32_t total = (uint32_t)total64;
  int bits = options.fat_bits;
  // With 512-byte sectors the limits are about 4.1 MiB for FAT12 and 512 MiB for FAT16. This picks
  // only the type; the loop below must still find a cluster size that gives it.
  if (bits == 0) bits = total < 8400 ? 12 : total < 1048576 ? 16 : 32;
  if (bits != 12 && bits != 16 && bits != 32) {
    *error = "FAT type must be 12, 16 or 32";
    return false;
  }
  FatType want = bits == 12 ? FatType::Fat12 : bits == 16 ? FatType::Fat16 : FatType::Fat32;
  uint8_t label[11];
  if (!LabelBytes(options.label, label)) {
    *error = "the volume label must be at most 11 characters a short name may hold";
    return false;
  }

  // FAT32 needs room before its tables for FSInfo (sector 1) and the copies of the boot sector and
  // FSInfo (sectors 6 and 7). The other types reserve the boot sector alone.
  uint32_t reserved = bits == 32 ? 32 : 1;
  uint32_t root_entries = bits == 32 ? 0 : bits == 12 ? 224 : 512;
  // Both fixed root sizes fill whole sectors: 224 entries take 14 and 512 take 32. FAT32 has none,
  // because its root is an ordinary cluster chain.
  uint32_t root_sectors = root_entries * 32 / kSectorBytes;
  // The smallest cluster (from the size table's starting points) whose count falls in
  // the type's range; an explicit cluster size is taken as given.
  uint32_t spc_first = options.sectors_per_cluster;
  if (spc_first && (!IsPowerOfTwo(spc_first) || spc_first > 128)) {
    *error = "sectors per cluster must be a power of two up to 128";
    return false;
  }
  // spc stays 0 until a cluster size is accepted, and the check after the loop takes 0 as failure.
  uint32_t spc = 0, fat_sectors = 0, clusters = 0;
  for (uint32_t s = spc_first ? spc_first : 1; s <= 128; s *= 2) {
    if (!spc_first) {
      // Cluster sizes of the common size table: small clusters on small volumes.
      if (bits == 16 && total > 32680 && s < 4) continue;
      // For example, FAT32 on 600000 sectors skips 1, 2 and 4 and tries 8, which gives 74849
      // clusters, enough for the type.
      if (bits == 32 && total > 532480 && s < 8) continue;
      if (bits == 32 && total > 16777216 && s < 16) continue;
      if (bits == 32 && total > 33554432 && s < 32) continue;
    }
    // The FAT size depends on the cluster count, which depends on the space the FATs leave, so
    // both are found by repetition. For 2880 sectors, FAT12 and one sector per cluster: a
    // one-sector FAT leaves 2863 clusters, which need 4298 bytes or 9 sectors; with 9 sectors 2847
    // clusters remain, which still need 9.
    uint32_t fs = 1;
    for (int round = 0; round < 8; round++) {  // the FAT size and the cluster count settle
      uint64_t meta = (uint64_t)reserved + 2ull * fs + root_sectors;
      if (meta >= total) break;
      uint64_t count = (total - meta) / s;
      // The two extra entries are FAT[0] and FAT[1], which stand for no cluster. Adding 7 rounds
      // the bits up to whole bytes, since two FAT12 entries share three bytes.
      uint64_t need = ((count + 2) * bits + 7) / 8;
      fs = (uint32_t)((need + kSectorBytes - 1) / kSectorBytes);
    }
    uint64_t meta = (uint64_t)reserved + 2ull * fs + root_sectors;
    if (meta >= total) break;
    uint64_t count = (total - meta) / s;
    // Mount derives the type from the cluster count alone, so a count outside the wanted range
    // would be mounted as another type. The FAT32 limit keeps the highest cluster number, count +
    // 1 = 0x0FFFFFF6, below the bad-cluster mark 0x0FFFFFF7.
    if (count >= 1 && TypeForClusters(count) == want && (bits != 32 || count <= 0x0FFFFFF5)) {
      spc = s, fat_sectors = fs, clusters = (uint32_t)count;
      break;
    }
    // An explicit cluster size gets this one try and is not replaced by a larger one.
    if (spc_first) break;
  }
  if (!spc) {
    *error = "a FAT" + std::to_string(bits) + " volume cannot have " + std::to_string(total) +
             " sectors" + (spc_first ? " with that cluster size" : "");
    return false;
  }

  // Metadata starts zeroed.
  std::vector<uint8_t> zeros(64 * 1024, 0);
  uint64_t meta_bytes = ((uint64_t)reserved + 2ull * fat_sectors + root_sectors) * kSectorBytes;
  // Zeros in the FATs mean free clusters, and a zero first byte in a root slot ends the directory,
  // so old contents would otherwise show up as used clusters or entries. This must come before the
  // boot sector, the FAT heads and the label are written, as it covers the same area.
  for (uint64_t at = 0; at < meta_bytes; at += zeros.size()) {
    if (!store.Write(at, zeros.data(), (size_t)std::min<uint64_t>(zeros.size(), meta_bytes - at))) {
      *error = "cannot write the volume";
      return false;
    }
  }

  uint8_t bs[kSectorBytes] = {};
  bs[0] = 0xEB, bs[1] = bits == 32 ? 0x58 : 0x3C, bs[2] = 0x90;
  memcpy(bs + 3, "ZEPFAT  ", 8);
  Put16(bs + 11, kSectorBytes);
  bs[13] = (uint8_t)spc;
  Put16(bs + 14, (uint16_t)reserved);
  bs[16] = 2;
  Put16(bs + 17, (uint16_t)root_entries);
  // Only one of the two sector counts is set. Mount takes the 32-bit one when the 16-bit one is 0,
  // and refuses a FAT32 volume whose 16-bit count is set.
  if (total < 0x10000 && bits != 32)
    Put16(bs + 19, (uint16_t)total);
  else
    Put32(bs + 32, total);
  bs[21] = 0xF8;
  Put16(bs + 24, 63);
  Put16(bs + 26, 255);
  // The fields from the drive number on are laid out alike for all types but start at byte 36 for
  // FAT12/16 and at 64 for FAT32, after its extra fields. Serial, label and type text are
  // addressed from ext, in Mount and SetLabel too.
  size_t ext = 36;
  if (bits == 32) {
    Put32(bs + 36, fat_sectors);
    Put32(bs + 44, 2);  // root cluster
    Put16(bs + 48, 1);  // FSInfo sector
    Put16(bs + 50, 6);  // backup boot sector
    ext = 64;
  } else {
    Put16(bs + 22, (uint16_t)fat_sectors);
  }
  bs[ext] = 0x80;
  bs[ext + 2] = 0x29;
  Put32(bs + ext + 3, options.serial);
  memcpy(bs + ext + 7, options.label.empty() ? (const uint8_t *)"NO NAME    " : label, 11);
  memcpy(bs + ext + 18, bits == 12 ? "FAT12   " : bits == 16 ? "FAT16   " : "FAT32   ", 8);
  bs[510] = 0x55, bs[511] = 0xAA;
  bool ok = store.Write(0, bs, sizeof(bs));
  if (bits == 32) {
    uint8_t info[kSectorBytes] = {};
    Put32(info, kFsInfoLead);
    Put32(info + 484, kFsInfoStruct);
    Put32(info + 488, clusters - 1);  // the root takes cluster 2
    // The search hint: cluster 2 belongs to the root, so 3 is the first free one.
    Put32(info + 492, 3);
    Put32(info + 508, kFsInfoTrail);
    ok = ok && store.Write(1 * kSectorBytes, info, sizeof(info)) &&
         store.Write(6 * kSectorBytes, bs, sizeof(bs)) &&
         store.Write(7 * kSectorBytes, info, sizeof(info));
  }
  // FAT[0] holds the media byte, FAT[1] an end of chain; FAT32's root takes cluster 2.
  uint8_t head[12] = {};
  size_t head_size;
  if (bits == 12) {
    head[0] = 0xF8, head[1] = 0xFF, head[2] = 0xFF, head_size = 3;
  } else if (bits == 16) {
    Put16(head, 0xFFF8), Put16(head + 2, 0xFFFF), head_size = 4;
  } else {
    Put32(head, 0x0FFFFFF8), Put32(head + 4, 0x0FFFFFFF), Put32(head + 8, 0x0FFFFFFF),
        head_size = 12;
  }
  // Both copies get the same head; their other entries are still zero from the clearing above, so
  // those clusters are free.
  for (uint32_t i = 0; i < 2; i++)
    ok = ok && store.Write(((uint64_t)reserved + (uint64_t)i * fat_sectors) * kSectorBytes, head,
                           head_size);
  // The data area begins right after the metadata. FAT32 has no fixed root region, so its root
  // directory, cluster 2, starts exactly here.
  uint64_t data = meta_bytes;
  if (bits == 32) {
    // The root directory's cluster.
    for (uint32_t i = 0; ok && i < spc; i++)
      ok = store.Write(data + (uint64_t)i * kSectorBytes, zeros.data(), kSectorBytes);
  }
  // The label becomes the first root entry, in the root's cluster for FAT32 and in the fixed
  // region behind the FATs for the others. Without a label the root stays empty.
  if (ok && !options.label.empty()) {
    uint8_t entry[32] = {};
    memcpy(entry, label, 11);
    entry[11] = kFatVolumeId;
    uint16_t date, time;
    EfiTimeToFat(options.time, &date, &time, nullptr);
    Put16(entry + 22, time);
    Put16(entry + 24, date);
    ok = store.Write(bits == 32 ? data : ((uint64_t)reserved + 2ull * fat_sectors) * kSectorBytes,
                     entry, 32);
  }
  if (!ok) *error = "cannot write the volume";
  return ok;
}

// ---------------------------------------------------------------------------------------
// Mount

std::unique_ptr<FatVolume> FatVolume::Mount(std::shared_ptr<ByteStore> store, bool read_only,
                                            std::string *error) {
  auto fail = [error](const std::string &why) -> std::unique_ptr<FatVolume> {
    *error = why;
    return nullptr;
  };
  if (!store || store->size() < kSectorBytes)
    return fail("the partition is smaller than one sector");
  uint8_t bs[kSectorBytes];
  if (!store->Read(0, bs, sizeof(bs))) return fail("cannot read the boot sector");
  if (bs[510] != 0x55 || bs[511] != 0xAA) return fail("the boot sector has no 55 AA signature");
  if (!(bs[0] == 0xEB && bs[2] == 0x90) && bs[0] != 0xE9)
    return fail("the boot sector does not start with a jump instruction: not a FAT volume");
  uint32_t bps = Get16(bs + 11);
  if (bps != 512 && bps != 1024 && bps != 2048 && bps != 4096)
    return fail("bytes per sector " + std::to_string(bps) + " is not 512, 1024, 2048 or 4096");
  uint32_t spc = bs[13];
  // This also refuses 0, which the cluster division below could not take.
  if (!IsPowerOfTwo(spc))
    return fail("sectors per cluster " + std::to_string(spc) + " is not a power of two");
  if ((uint64_t)spc * bps > 65536)
    return fail("a cluster of " + std::to_string(spc * bps) + " bytes is larger than 64 KiB");
  uint32_t reserved = Get16(bs + 14);
  if (reserved == 0) return fail("the reserved sector count is 0");
  uint32_t fats = bs[16];
  if (fats == 0 || fats > 4)
    return fail("the FAT count " + std::to_string(fats) + " is not 1 to 4");
  uint32_t root_entries = Get16(bs + 17);
  // The total is 64 bits wide so that its product with the sector size, compared with the store's
  // size next, cannot wrap.
  uint64_t total = Get16(bs + 19) ? Get16(bs + 19) : Get32(bs + 32);
  if (total == 0) return fail("the sector count is 0");
  if (total * bps > store->size())
    return fail("the volume's " + std::to_string(total) + " sectors do not fit the partition of " +
                std::to_string(store->size()) + " bytes");
  uint32_t fat16_sectors = Get16(bs + 22);
  // A zero 16-bit FAT size sends the reader to the FAT32 field. On a FAT12/16 volume that field
  // means something else, but such a volume is refused below once its type is known.
  uint64_t fat_sectors = fat16_sectors ? fat16_sectors : Get32(bs + 36);
  if (fat_sectors == 0) return fail("the FAT size is 0");
  uint64_t root_sectors = ((uint64_t)root_entries * 32 + bps - 1) / bps;
  uint64_t first_data = reserved + (uint64_t)fats * fat_sectors + root_sectors;
  if (first_data >= total) return fail("the FATs and the root directory leave no room for data");
  // Sectors at the end that do not fill a cluster are ignored. The type follows from this count,
  // not from the type text in the boot sector.
  uint64_t clusters = (total - first_data) / spc;
  if (clusters == 0) return fail("the volume has no data cluster");
  FatType type = TypeForClusters(clusters);
  if (type == FatType::Fat32) {
    if (fat16_sectors != 0 || root_entries != 0 || Get16(bs + 19) != 0)
      return fail("a volume of " + std::to_string(clusters) +
                  " clusters is FAT32, but its boot sector has FAT12/16 fields");
    if (Get16(bs + 42) != 0) return fail("unknown FAT32 version " + std::to_string(Get16(bs + 42)));
    if (clusters > 0x0FFFFFF5) return fail("too many clusters for FAT32");
  } else if (root_entries == 0 || fat16_sectors == 0) {
    return fail("a FAT12/16 volume (" + std::to_string(clusters) +
                " clusters) without root entries or FAT size");
  }
  uint64_t fat_bytes = fat_sectors * bps;
  if (fat_bytes > kMaxFatBytes)
    return fail("the FAT of " + std::to_string(fat_bytes) +
                " bytes is larger than this machine keeps");
  // The table must hold clusters + 2 entries; this is what keeps FatEntry and SetFatEntry inside
  // fat_. Nine sectors of 512 bytes hold 4608 * 8 / 12 = 3072 FAT12 entries, enough for 2847
  // clusters.
  if (fat_bytes * 8 / FatBits(type) < clusters + 2)
    return fail("the FAT of " + std::to_string(fat_sectors) + " sectors cannot hold " +
                std::to_string(clusters) + " clusters");

  // The constructor is private, so make_unique cannot be used. From here on, a failure simply
  // drops the half-filled volume.
  std::unique_ptr<FatVolume> v(new FatVolume());
  v->store_ = std::move(store);
  v->read_only_ = read_only;
  v->type_ = type;
  v->bytes_per_sector_ = bps;
  v->cluster_bytes_ = spc * bps;
  v->reserved_sectors_ = reserved;
  v->fat_count_ = fats;
  v->fat_bytes_ = fat_bytes;
  v->root_entries_ = type == FatType::Fat32 ? 0 : root_entries;
  v->root_offset_ = (reserved + (uint64_t)fats * fat_sectors) * bps;
  v->data_offset_ = first_data * bps;
  v->cluster_count_ = (uint32_t)clusters;
  size_t ext = type == FatType::Fat32 ? 64 : 36;
  v->serial_ = Get32(bs + ext + 3);
  if (type == FatType::Fat32) {
    v->root_cluster_ = Get32(bs + 44);
    if (v->root_cluster_ < 2 || v->root_cluster_ > clusters + 1)
      return fail("the root directory's cluster " + std::to_string(v->root_cluster_) +
                  " lies outside the data area");
    uint32_t info = Get16(bs + 48);
    // A sector number outside the reserved area is treated as no FSInfo, so that WriteFsInfo
    // cannot write into the FATs or the data.
    if (info != 0 && info != 0xFFFF && info < reserved) v->fs_info_sector_ = info;
  }
  v->fat_.resize(fat_bytes);
  if (!v->store_->Read(reserved * (uint64_t)bps, v->fat_.data(), fat_bytes))
    return fail("cannot read the FAT");
  // Free clusters are counted from the table itself; the count in FSInfo is never read, so a stale
  // one does no harm. Allocate and EnsureCapacity depend on this number.
  for (uint32_t c = 2; c < clusters + 2; c++) {
    if (v->FatEntry(c) == 0) v->free_count_++;
  }

  v->root_ = std::make_shared<FatNode>();
  v->root_->directory = true;
  v->root_->attributes = kFatDirectory;
  v->root_->first_cluster = v->root_cluster_;
  if (type == FatType::Fat32) {
    std::vector<uint32_t> chain;
    if (v->Chain(v->root_cluster_, &chain) != EFI_SUCCESS)
      return fail("the root directory's cluster chain is broken");
  }

  // The label: the root's volume entry, else the boot sector's.
  uint8_t bpb_label[11];
  memcpy(bpb_label, bs + ext + 7, 11);
  v->label_ = memcmp(bpb_label, "NO NAME    ", 11) == 0 ? u"" : LabelText(bpb_label);
  DirView view;
  if (v->View(*v->root_, &view) != EFI_SUCCESS) return fail("the root directory cannot be read");
  for (uint64_t slot = 0; slot < view.slots; slot++) {
    uint8_t e[32];
    if (!v->ReadBytes(v->SlotAt(view, slot), e, 32)) return fail("cannot read the root directory");
    if (e[0] == 0) break;
    // A long-name slot has attribute 0x0F, which includes the volume bit 0x08, so it has to be
    // excluded before that bit means a label. 0xE5 marks a deleted slot and 0 the end of the
    // directory.
    if (e[0] != 0xE5 && e[11] != kFatLongName && (e[11] & kFatVolumeId)) {
      v->label_ = LabelText(e);
      break;
    }
  }
  return v;
}

FatVolume::~FatVolume() = default;

// ---------------------------------------------------------------------------------------
// Bytes, the FAT and chains

bool FatVolume::ReadBytes(uint64_t offset, void *data, size_t size) {
  return store_->Read(offset, data, size);
}

// Refuses every write on a read-only volume, though as a plain failure that callers turn into
// EFI_DEVICE_ERROR. Public methods therefore call CheckWritable first, to report
// EFI_WRITE_PROTECTED.
bool FatVolume::WriteBytes(uint64_t offset, const void *data, size_t size) {
  return !read_only_ && store_->Write(offset, data, size);
}

EFI_STATUS FatVolume::CheckWritable() const {
  return read_only_ ? EFI_WRITE_PROTECTED : EFI_SUCCESS;
}

// Without a clock the stamp is a fixed date, so results do not depend on the host's time.
EFI_TIME FatVolume::Now() const {
  if (now_) return now_();
  return EFI_TIME{2026, 1, 1, 0, 0, 0, 0, 0, EFI_UNSPECIFIED_TIMEZONE, 0, 0};
}

// The cluster must lie in 0 to cluster_count_ + 1, as nothing is checked here. FAT12 packs two
// entries into three bytes: cluster 2 is the low 12 bits of the word at byte 3, cluster 3 the high
// 12 bits of the word at byte 4. The top four bits of a FAT32 entry are reserved and masked off.
uint32_t FatVolume::FatEntry(uint32_t cluster) const {
  switch (type_) {
    case FatType::Fat12: {
      size_t at = cluster + cluster / 2;
      uint32_t v = Get16(&fat_[at]);
      return cluster & 1 ? v >> 4 : v & 0xFFF;
    }
    case FatType::Fat16:
      return Get16(&fat_[cluster * 2ull]);
    case FatType::Fat32:
      return Get32(&fat_[cluster * 4ull]) & 0x0FFFFFFF;
  }
  return 0;
}

// Changes the table in memory, then writes the same bytes to every FAT copy. A FAT12 word also
// holds four bits of the neighbouring entry, which must survive: setting cluster 3 to 0xABC stores
// 0xABC0 plus the old low four bits. The reserved top bits of a FAT32 entry are kept likewise.
// Callers keep free_count_ in step themselves.
bool FatVolume::SetFatEntry(uint32_t cluster, uint32_t value) {
  size_t at, width;
  switch (type_) {
    case FatType::Fat12: {
      at = cluster + cluster / 2, width = 2;
      uint16_t v = Get16(&fat_[at]);
      v = cluster & 1 ? (uint16_t)((v & 0x000F) | (value & 0xFFF) << 4)
                      : (uint16_t)((v & 0xF000) | (value & 0xFFF));
      Put16(&fat_[at], v);
      break;
    }
    case FatType::Fat16:
      at = cluster * 2ull, width = 2;
      Put16(&fat_[at], (uint16_t)value);
      break;
    default:
      at = cluster * 4ull, width = 4;
      Put32(&fat_[at], (Get32(&fat_[at]) & 0xF0000000) | (value & 0x0FFFFFFF));
      break;
  }
  for (uint32_t copy = 0; copy < fat_count_; copy++) {
    uint64_t base = (uint64_t)reserved_sectors_ * bytes_per_sector_ + copy * fat_bytes_;
    if (!WriteBytes(base + at, &fat_[at], width)) return false;
  }
  return true;
}

// The eight highest values all end a chain, as other systems may write any of them; EndOfChain
// gives the one written here.
bool FatVolume::IsEndOfChain(uint32_t value) const {
  switch (type_) {
    case FatType::Fat12:
      return value >= 0xFF8;
    case FatType::Fat16:
      return value >= 0xFFF8;
    default:
      return value >= 0x0FFFFFF8;
  }
}

static uint32_t EndOfChain(FatType t) {
  return t == FatType::Fat12 ? 0xFFF : t == FatType::Fat16 ? 0xFFFF : 0x0FFFFFFF;
}

// Data clusters are numbered from 2: with 4096-byte clusters, cluster 5 starts 12288 bytes into
// the data area. A number below 2 would wrap, so callers pass numbers that Chain or Allocate has
// produced.
uint64_t FatVolume::ClusterOffset(uint32_t cluster) const {
  return data_offset_ + (uint64_t)(cluster - 2) * cluster_bytes_;
}

// Lists the clusters from first in file order, so that callers can index by offset /
// cluster_bytes_. First 0 is an empty file and gives an empty list. After an error the list holds
// just the part walked so far.
EFI_STATUS FatVolume::Chain(uint32_t first, std::vector<uint32_t> *chain) const {
  chain->clear();
  if (first == 0) return EFI_SUCCESS;
  for (uint32_t c = first;;) {
    if (c < 2 || c > cluster_count_ + 1) return EFI_VOLUME_CORRUPTED;
    // A chain without repeats cannot be longer than the number of clusters, so no record of
    // visited clusters is needed.
    if (chain->size() >= cluster_count_) return EFI_VOLUME_CORRUPTED;  // a loop
    chain->push_back(c);
    uint32_t next = FatEntry(c);
    if (IsEndOfChain(next)) return EFI_SUCCESS;
    c = next;  // free, reserved, bad and out-of-range values fail at the top
  }
}

EFI_STATUS FatVolume::ZeroRange(uint64_t offset, uint64_t size) {
  static const uint8_t zeros[4096] = {};
  while (size) {
    size_t n = (size_t)std::min<uint64_t>(size, sizeof(zeros));
    if (!WriteBytes(offset, zeros, n)) return EFI_DEVICE_ERROR;
    offset += n, size -= n;
  }
  return EFI_SUCCESS;
}

// Takes count free clusters, zeroes them and links them in order after link_after; with 0 they
// form a new chain, whose first cluster the caller must store. The search goes once round the
// volume from next_free_. With next_free_ 5, count 2 and cluster 6 in use, it takes 5 and 7, links
// 5 to 7 and leaves next_free_ at 8.
EFI_STATUS FatVolume::Allocate(uint32_t count, uint32_t link_after, std::vector<uint32_t> *fresh) {
  fresh->clear();
  if (count > free_count_) return EFI_VOLUME_FULL;
  uint32_t previous = link_after;
  uint32_t c = next_free_ >= 2 && next_free_ <= cluster_count_ + 1 ? next_free_ : 2;
  for (uint32_t scanned = 0; fresh->size() < count && scanned < cluster_count_; scanned++) {
    if (FatEntry(c) == 0) {
      // The new cluster is marked as the end before the previous one points to it, so the chain
      // never leads to a cluster still marked free.
      if (!SetFatEntry(c, EndOfChain(type_))) return EFI_DEVICE_ERROR;
      if (previous && !SetFatEntry(previous, c)) return EFI_DEVICE_ERROR;
      EFI_STATUS s = ZeroRange(ClusterOffset(c), cluster_bytes_);
      if (EFI_ERROR(s)) return s;
      free_count_--;
      fresh->push_back(c);
      previous = c;
    }
    c = c == cluster_count_ + 1 ? 2 : c + 1;
  }
  next_free_ = c;
  // The count was checked at the start, so finding too few means that free_count_ and the table
  // disagree.
  return fresh->size() == count ? EFI_SUCCESS : EFI_VOLUME_CORRUPTED;
}

// The chain is listed in full before anything is cleared, since clearing an entry destroys the
// link to the next. An entry that pointed at first is left alone; the caller must end or drop that
// chain, as Resize does.
EFI_STATUS FatVolume::FreeChain(uint32_t first) {
  std::vector<uint32_t> chain;
  EFI_STATUS s = Chain(first, &chain);
  if (EFI_ERROR(s)) return s;
  for (uint32_t c : chain) {
    if (!SetFatEntry(c, 0)) return EFI_DEVICE_ERROR;
    free_count_++;
  }
  return EFI_SUCCESS;
}

EFI_STATUS FatVolume::WriteFsInfo() {
  if (type_ != FatType::Fat32 || !fs_info_sector_ || read_only_) return EFI_SUCCESS;
  uint8_t info[512];
  uint64_t at = (uint64_t)fs_info_sector_ * bytes_per_sector_;
  if (!ReadBytes(at, info, sizeof(info))) return EFI_DEVICE_ERROR;
  // The boot sector may name a sector that is not FSInfo, so its contents are tested before two of
  // its fields are overwritten.
  if (Get32(info) != kFsInfoLead || Get32(info + 484) != kFsInfoStruct ||
      Get32(info + 508) != kFsInfoTrail)
    return EFI_SUCCESS;  // no valid FSInfo: nothing to keep current
  Put32(info + 488, free_count_);
  Put32(info + 492, next_free_);
  return WriteBytes(at, info, sizeof(info)) ? EFI_SUCCESS : EFI_DEVICE_ERROR;
}

// Data, FAT and entries are written as they change, so only the free-cluster hint is left to bring
// up to date.
EFI_STATUS FatVolume::Flush() {
  return WriteFsInfo();
}

// ---------------------------------------------------------------------------------------
// File data

EFI_STATUS FatVolume::Read(const std::shared_ptr<FatNode> &file, uint64_t offset, size_t size,
                           void *data, size_t *done) {
  *done = 0;
  if (file->directory) return EFI_UNSUPPORTED;
  if (offset >= file->size || size == 0) return EFI_SUCCESS;
  size_t n = (size_t)std::min<uint64_t>(size, file->size - offset);
  std::vector<uint32_t> chain;
  EFI_STATUS s = Chain(file->first_cluster, &chain);
  if (EFI_ERROR(s)) return s;
  // The recorded size must be covered by the chain; without this test chain[index] below could run
  // past the list.
  if ((uint64_t)chain.size() * cluster_bytes_ < file->size) return EFI_VOLUME_CORRUPTED;
  uint8_t *out = static_cast<uint8_t *>(data);
  // Copies cluster by cluster, because neighbours in the file may lie apart on the volume. With
  // 4096-byte clusters, 8000 bytes from offset 5000 come as 3192 from index 1, 4096 from index 2
  // and 712 from index 3.
  for (size_t copied = 0; copied < n;) {
    uint64_t at = offset + copied;
    size_t index = (size_t)(at / cluster_bytes_);
    uint32_t within = (uint32_t)(at % cluster_bytes_);
    size_t piece = std::min<size_t>(n - copied, cluster_bytes_ - within);
    if (!ReadBytes(ClusterOffset(chain[index]) + within, out + copied, piece))
      return EFI_DEVICE_ERROR;
    copied += piece;
  }
  *done = n;
  return EFI_SUCCESS;
}

// Makes the file's chain hold `end` bytes: stale bytes after the old end of its last
// cluster are zeroed and new clusters come zeroed, so a gap reads as zeros.
EFI_STATUS FatVolume::EnsureCapacity(const std::shared_ptr<FatNode> &file, uint64_t end) {
  std::vector<uint32_t> chain;
  EFI_STATUS s = Chain(file->first_cluster, &chain);
  if (EFI_ERROR(s)) return s;
  uint64_t have = (uint64_t)chain.size() * cluster_bytes_;
  if (have < file->size) return EFI_VOLUME_CORRUPTED;
  if (end <= file->size) return EFI_SUCCESS;
  uint64_t stale_end = std::min(have, end);
  // Resize leaves old bytes in the last cluster it keeps, and a chain may be longer than the size
  // needs, so this can run over several clusters.
  for (uint64_t at = file->size; at < stale_end;) {
    uint32_t within = (uint32_t)(at % cluster_bytes_);
    uint64_t piece = std::min<uint64_t>(stale_end - at, cluster_bytes_ - within);
    s = ZeroRange(ClusterOffset(chain[at / cluster_bytes_]) + within, piece);
    if (EFI_ERROR(s)) return s;
    at += piece;
  }
  if (end <= have) return EFI_SUCCESS;
  uint64_t more = (end - have + cluster_bytes_ - 1) / cluster_bytes_;
  // This keeps a request that cannot fit from taking part of the space, and makes the cast to 32
  // bits below lossless.
  if (more > free_count_) return EFI_VOLUME_FULL;
  std::vector<uint32_t> fresh;
  s = Allocate((uint32_t)more, chain.empty() ? 0 : chain.back(), &fresh);
  if (EFI_ERROR(s)) return s;
  // An empty file gets its first cluster in the node only; the caller's WriteEntry has to put it
  // on the volume.
  if (chain.empty()) file->first_cluster = fresh.front();
  return EFI_SUCCESS;
}

EFI_STATUS FatVolume::Write(const std::shared_ptr<FatNode> &file, uint64_t offset, const void *data,
                            size_t size) {
  EFI_STATUS s = CheckWritable();
  if (EFI_ERROR(s)) return s;
  if (file->directory) return EFI_UNSUPPORTED;
  if (file->deleted) return EFI_DEVICE_ERROR;
  if (size == 0) return EFI_SUCCESS;
  // A FAT file holds at most 4 GiB - 1 bytes.
  if (offset > 0xFFFFFFFFull || size > 0xFFFFFFFFull - offset) return EFI_VOLUME_FULL;
  // The size test above subtracts only after offset is known to be in range, so this sum is at
  // most 0xFFFFFFFF and fits the 32-bit size.
  uint64_t end = offset + size;
  s = EnsureCapacity(file, end);
  if (EFI_ERROR(s)) return s;
  // The chain is read again because EnsureCapacity may have extended it or given the file its
  // first cluster.
  std::vector<uint32_t> chain;
  s = Chain(file->first_cluster, &chain);
  if (EFI_ERROR(s)) return s;
  const uint8_t *in = static_cast<const uint8_t *>(data);
  for (size_t written = 0; written < size;) {
    uint64_t at = offset + written;
    uint32_t within = (uint32_t)(at % cluster_bytes_);
    size_t piece = std::min<size_t>(size - written, cluster_bytes_ - within);
    if (!WriteBytes(ClusterOffset(chain[at / cluster_bytes_]) + within, in + written, piece))
      return EFI_DEVICE_ERROR;
    written += piece;
  }
  // Writing inside the file must not shorten it, so the larger of old size and new end is kept.
  // The entry goes out after the data, so the recorded size does not cover bytes still unwritten.
  file->size = (uint32_t)std::max<uint64_t>(file->size, end);
  file->modify = Now();
  file->attributes |= kFatArchive;
  s = WriteEntry(*file);
  if (EFI_ERROR(s)) return s;
  // The result is ignored: data and entry are already written, and Mount counts free clusters
  // without FSInfo.
  WriteFsInfo();
  // The observer is told last, when node and volume agree. It gets the caller's bytes alone, so it
  // has to account for a zeroed gap before offset itself.
  if (observer_) observer_->Written(*file, offset, data, size);
  return EFI_SUCCESS;
}

EFI_STATUS FatVolume::Resize(const std::shared_ptr<FatNode> &file, uint64_t size) {
  EFI_STATUS s = CheckWritable();
  if (EFI_ERROR(s)) return s;
  if (file->directory) return EFI_UNSUPPORTED;
  if (file->deleted) return EFI_DEVICE_ERROR;
  if (size > 0xFFFFFFFFull) return EFI_VOLUME_FULL;
  if (size == file->size) return EFI_SUCCESS;
  if (size > file->size) {
    s = EnsureCapacity(file, size);
    if (EFI_ERROR(s)) return s;
  } else {
    std::vector<uint32_t> chain;
    s = Chain(file->first_cluster, &chain);
    if (EFI_ERROR(s)) return s;
    // Clusters to keep, rounded up: with 4096-byte clusters, size 5000 keeps 2, 4096 keeps 1 and 0
    // keeps none.
    size_t keep = (size_t)((size + cluster_bytes_ - 1) / cluster_bytes_);
    if (keep < chain.size()) {
      // The tail is released first, then the last kept cluster is made the end. Without that
      // second step it would still point at a free cluster, and Chain would report the file as
      // corrupted. With nothing kept, first_cluster 0 marks the file as empty.
      s = FreeChain(chain[keep]);
      if (EFI_ERROR(s)) return s;
      if (keep == 0)
        file->first_cluster = 0;
      else if (!SetFatEntry(chain[keep - 1], EndOfChain(type_)))
        return EFI_DEVICE_ERROR;
    }
  }
  file->size = (uint32_t)size;
  file->modify = Now();
  file->attributes |= kFatArchive;
  s = WriteEntry(*file);
  if (EFI_ERROR(s)) return s;
  WriteFsInfo();
  if (observer_) observer_->Resized(*file);
  return EFI_SUCCESS;
}

EFI_STATUS FatVolume::AllocatedBytes(const FatNode &node, uint64_t *bytes) {
  // The fixed root has no chain to count; 224 entries take 7168 bytes.
  if (node.directory && !node.parent && type_ != FatType::Fat32) {
    *bytes = (uint64_t)root_entries_ * 32;
    return EFI_SUCCESS;
  }
  std::vector<uint32_t> chain;
  EFI_STATUS s = Chain(node.first_cluster, &chain);
  *bytes = (uint64_t)chain.size() * cluster_bytes_;
  return s;
}

// Only the read-only, hidden, system and archive bits can be changed. The directory bit is carried
// over from the node, so a file cannot become a directory or the reverse. The root is refused
// because it has no entry to hold attributes.
EFI_STATUS FatVolume::SetAttributes(const std::shared_ptr<FatNode> &node, uint8_t attributes) {
  EFI_STATUS s = CheckWritable();
  if (EFI_ERROR(s)) return s;
  if (!node->parent) return EFI_ACCESS_DENIED;
  if (node->deleted) return EFI_DEVICE_ERROR;
  uint8_t kept = node->attributes & kFatDirectory;
  uint8_t changed =
      (uint8_t)((attributes & (kFatReadOnly | kFatHidden | kFatSystem | kFatArchive)) | kept);
  if (changed == node->attributes) return EFI_SUCCESS;
  node->attributes = changed;
  s = WriteEntry(*node);
  if (!EFI_ERROR(s) && observer_) observer_->Touched(*node);
  return s;
}

EFI_STATUS FatVolume::SetTimes(const std::shared_ptr<FatNode> &node, const EFI_TIME &create,
                               const EFI_TIME &access, const EFI_TIME &modify) {
  EFI_STATUS s = CheckWritable();
  if (EFI_ERROR(s)) return s;
  if (!node->parent) return EFI_ACCESS_DENIED;
  if (node->deleted) return EFI_DEVICE_ERROR;
  if (create.Year) node->create = create;
  if (access.Year) node->access = access;
  if (modify.Year) node->modify = modify;
  // The three times are stored together in one entry, so a single write covers whichever of them
  // changed.
  s = WriteEntry(*node);
  if (!EFI_ERROR(s) && observer_) observer_->Touched(*node);
  return s;
}

// ---------------------------------------------------------------------------------------
// The label

EFI_STATUS FatVolume::SetLabel(const std::u16string &label) {
  EFI_STATUS s = CheckWritable();
  if (EFI_ERROR(s)) return s;
  uint8_t bytes[11];
  if (!LabelBytes(label, bytes)) return EFI_INVALID_PARAMETER;
  // An empty or all-blank label means removal.
  bool present = LabelText(bytes).size() > 0;
  s = WriteLabelEntry(bytes, present);
  if (EFI_ERROR(s)) return s;
  // The boot sector (and FAT32's backup) carry the label too.
  uint8_t bs[512];
  size_t ext = type_ == FatType::Fat32 ? 64 : 36;
  // The sector is read, changed in its label bytes and written back, so all other fields stay as
  // they were.
  if (!ReadBytes(0, bs, sizeof(bs))) return EFI_DEVICE_ERROR;
  memcpy(bs + ext + 7, present ? bytes : (const uint8_t *)"NO NAME    ", 11);
  if (!WriteBytes(0, bs, sizeof(bs))) return EFI_DEVICE_ERROR;
  if (type_ == FatType::Fat32) {
    uint32_t backup = Get16(bs + 50);
    // The backup number comes from the volume, so it is used only inside the reserved area; a
    // larger one could overwrite the FATs or data.
    if (backup && backup < reserved_sectors_ &&
        !WriteBytes((uint64_t)backup * bytes_per_sector_, bs, sizeof(bs)))
      return EFI_DEVICE_ERROR;
  }
  // Set only after the entry and the boot sectors are written, so label() does not report a label
  // whose write failed.
  label_ = LabelText(bytes);
  return EFI_SUCCESS;
}

// Renames the first volume entry of the root in place, or marks it deleted when present is false.
// If there is none, a new entry is made, or nothing is done when the label is being removed. An
// entry that is renamed keeps its old time stamp.
EFI_STATUS FatVolume::WriteLabelEntry(const uint8_t label[11], bool present) {
  DirView view;
  EFI_STATUS s = View(*root_, &view);
  if (EFI_ERROR(s)) return s;
  for (uint64_t slot = 0; slot < view.slots; slot++) {
    uint8_t e[32];
    if (!ReadBytes(SlotAt(view, slot), e, 32)) return EFI_DEVICE_ERROR;
    if (e[0] == 0) break;
    // Long-name slots contain the volume bit as well and must be passed over, or part of a file's
    // name would be overwritten.
    if (e[0] == 0xE5 || e[11] == kFatLongName || !(e[11] & kFatVolumeId)) continue;
    if (present)
      memcpy(e, label, 11);
    else
      e[0] = 0xE5;
    return WriteBytes(SlotAt(view, slot), e, 32) ? EFI_SUCCESS : EFI_DEVICE_ERROR;
  }
  if (!present) return EFI_SUCCESS;
  uint64_t slot;
  s = FindFreeSlots(root_, 1, &slot);
  if (EFI_ERROR(s)) return s;
  uint8_t e[32] = {};
  memcpy(e, label, 11);
  e[11] = kFatVolumeId;
  uint16_t date, time;
  EfiTimeToFat(Now(), &date, &time, nullptr);
  Put16(e + 22, time);
  Put16(e + 24, date);
  return WriteSlot(*root_, slot, e);
}

}  // namespace host
