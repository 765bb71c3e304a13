// FAT12, FAT16 and FAT32 volumes over the bytes of a partition, after the FAT file
// system specification as published with its long-file-name extension: formatting,
// mounting with every boot-sector field checked against the partition, and the file and
// directory operations a UEFI file-system driver needs (lookup without regard to case,
// create with long names and generated short names, read, write, resize, delete, rename,
// times, attributes, the volume label).
//
// Mounting refuses a volume whose boot sector does not describe a FAT volume that fits
// its partition; after that every cluster number, chain and directory slot read from the
// volume is checked as it is used: a chain that leaves the data area, hits a free or bad
// cluster or loops, or a directory that runs past its chain, gives EFI_VOLUME_CORRUPTED,
// never a read outside the partition. The first copy of the FAT is kept in memory and
// written through to every copy.
//
// Files and directories are FatNode objects, one per entry however often it is open, so
// that every handle sees the same size and name. Changes are written to the volume at
// once; an observer (the host-directory mirror) is told of each.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "uefi/uefi.h"

namespace host {

class ByteStore;

enum class FatType { Fat12, Fat16, Fat32 };

// FAT directory-entry attribute bits (the EFI_FILE_* attributes share bits 0-5).
constexpr uint8_t kFatReadOnly = 0x01;
constexpr uint8_t kFatHidden = 0x02;
constexpr uint8_t kFatSystem = 0x04;
constexpr uint8_t kFatVolumeId = 0x08;
constexpr uint8_t kFatDirectory = 0x10;
constexpr uint8_t kFatArchive = 0x20;
constexpr uint8_t kFatLongName = 0x0F;

struct FatFormatOptions {
  int fat_bits = 0;                  // 12, 16 or 32; 0: chosen from the size
  uint32_t sectors_per_cluster = 0;  // a power of two up to 128; 0: chosen from the size
  std::u16string label;              // at most 11 characters; empty: no label
  uint32_t serial = 0x5A455000;
  EFI_TIME time{2026, 1, 1, 0, 0, 0, 0, 0, EFI_UNSPECIFIED_TIMEZONE, 0, 0};
};

// One file or directory of a mounted volume.
struct FatNode {
  std::u16string name;              // the long name (or the short name); "" for the root
  std::shared_ptr<FatNode> parent;  // null for the root
  bool directory = false;
  uint64_t entry_offset = 0;  // volume byte offset of the short entry (0: the root)
  uint64_t entry_slot = 0;    // slot index of the short entry in the parent directory
  uint64_t first_slot = 0;    // of its first long-name slot (the short entry's when none)
  uint32_t first_cluster = 0;
  uint32_t size = 0;  // files only
  uint8_t attributes = 0;
  EFI_TIME create{}, access{}, modify{};
  bool deleted = false;
};

// Names from the root down to the node (the root itself: empty).
std::vector<std::u16string> FatNodePath(const FatNode &node);

class FatObserver {
 public:
  virtual ~FatObserver() = default;
  virtual void Created(const FatNode &node) = 0;
  virtual void Removed(const std::vector<std::u16string> &path, bool directory) = 0;
  virtual void Renamed(const std::vector<std::u16string> &from, const FatNode &node) = 0;
  virtual void Written(const FatNode &node, uint64_t offset, const void *data, size_t size) = 0;
  virtual void Resized(const FatNode &node) = 0;
  virtual void Touched(const FatNode &node) = 0;  // times or attributes changed
};

class FatVolume {
 public:
  // Writes an empty volume over the whole store. False with a message when the size
  // cannot hold the type asked for.
  static bool Format(ByteStore &store, const FatFormatOptions &options, std::string *error);
  // Null with a message naming the faulty field when the store holds no valid volume.
  static std::unique_ptr<FatVolume> Mount(std::shared_ptr<ByteStore> store, bool read_only,
                                          std::string *error);
  ~FatVolume();

  FatType type() const { return type_; }
  bool read_only() const { return read_only_; }
  uint32_t cluster_size() const { return cluster_bytes_; }
  uint32_t cluster_count() const { return cluster_count_; }
  uint32_t free_clusters() const { return free_count_; }
  uint32_t serial() const { return serial_; }
  // The label of the root directory's volume entry (or the boot sector's), trailing
  // blanks removed; "" when there is none.
  std::u16string label() const { return label_; }
  EFI_STATUS SetLabel(const std::u16string &label);

  void SetObserver(FatObserver *observer) { observer_ = observer; }
  // The time stamped on new and written entries (the machine's clock).
  void SetClock(std::function<EFI_TIME()> now) { now_ = std::move(now); }

  std::shared_ptr<FatNode> root() { return root_; }

  // The entry named `name` (any case) in `dir`; "." and ".." are the directory itself
  // and its parent. EFI_NOT_FOUND when there is none.
  EFI_STATUS Lookup(const std::shared_ptr<FatNode> &dir, const std::u16string &name,
                    std::shared_ptr<FatNode> *out);
  // The next entry of `dir` at or after slot *cursor (0 starts over); *cursor moves past
  // it. EFI_NOT_FOUND at the end. Entries of a subdirectory include "." and "..".
  EFI_STATUS NextEntry(const std::shared_ptr<FatNode> &dir, uint64_t *cursor, FatNode *entry);
  EFI_STATUS Create(const std::shared_ptr<FatNode> &dir, const std::u16string &name, bool directory,
                    uint8_t attributes, std::shared_ptr<FatNode> *out);
  // Deletes a file, or an empty directory (EFI_ACCESS_DENIED otherwise, and for the root).
  EFI_STATUS Delete(const std::shared_ptr<FatNode> &node);
  // Moves the entry to `name` in `dir`. EFI_ACCESS_DENIED when the name is taken or a
  // directory would move into itself.
  EFI_STATUS Rename(const std::shared_ptr<FatNode> &node, const std::shared_ptr<FatNode> &dir,
                    const std::u16string &name);
  // Reads up to `size` bytes at `offset` (fewer at the end of the file).
  EFI_STATUS Read(const std::shared_ptr<FatNode> &file, uint64_t offset, size_t size, void *data,
                  size_t *done);
  // Writes all bytes or none (EFI_VOLUME_FULL); a gap after the old end reads as zeros.
  EFI_STATUS Write(const std::shared_ptr<FatNode> &file, uint64_t offset, const void *data,
                   size_t size);
  EFI_STATUS Resize(const std::shared_ptr<FatNode> &file, uint64_t size);
  EFI_STATUS SetAttributes(const std::shared_ptr<FatNode> &node, uint8_t attributes);
  // A time whose Year is 0 is left as it is.
  EFI_STATUS SetTimes(const std::shared_ptr<FatNode> &node, const EFI_TIME &create,
                      const EFI_TIME &access, const EFI_TIME &modify);
  // Bytes of the clusters the node holds (a fixed root: its region).
  EFI_STATUS AllocatedBytes(const FatNode &node, uint64_t *bytes);
  // Writes the free-cluster hint of a FAT32 volume.
  EFI_STATUS Flush();

  // Checks a long name: 1 to 255 characters, none of the reserved ones. The name is
  // returned with trailing blanks and dots removed.
  static bool NormalizeName(const std::u16string &name, std::u16string *out);

 private:
  struct Located;
  // The slots of a directory: a cluster chain, or FAT12/16's fixed root region.
  struct DirView {
    std::vector<uint32_t> chain;
    uint64_t slots = 0;
    bool fixed = false;
  };
  FatVolume() = default;

  bool ReadBytes(uint64_t offset, void *data, size_t size);
  bool WriteBytes(uint64_t offset, const void *data, size_t size);
  EFI_STATUS CheckWritable() const;
  EFI_TIME Now() const;
  uint32_t FatEntry(uint32_t cluster) const;
  bool SetFatEntry(uint32_t cluster, uint32_t value);
  bool IsEndOfChain(uint32_t value) const;
  uint64_t ClusterOffset(uint32_t cluster) const;
  EFI_STATUS Chain(uint32_t first, std::vector<uint32_t> *chain) const;
  EFI_STATUS Allocate(uint32_t count, uint32_t link_after, std::vector<uint32_t> *fresh);
  EFI_STATUS FreeChain(uint32_t first);
  EFI_STATUS ZeroRange(uint64_t offset, uint64_t size);
  EFI_STATUS EnsureCapacity(const std::shared_ptr<FatNode> &file, uint64_t end);
  EFI_STATUS WriteFsInfo();
  EFI_STATUS WriteLabelEntry(const uint8_t label[11], bool present);

  EFI_STATUS View(const FatNode &dir, DirView *view) const;
  uint64_t SlotAt(const DirView &view, uint64_t slot) const;
  EFI_STATUS WriteSlot(const FatNode &dir, uint64_t slot, const uint8_t bytes[32]);
  EFI_STATUS WriteEntry(const FatNode &node);
  EFI_STATUS NextLocated(const FatNode &dir, uint64_t *cursor, Located *out);
  EFI_STATUS FindByName(const FatNode &dir, const std::u16string &name, Located *out);
  EFI_STATUS ShortNames(const FatNode &dir, std::set<std::string> *names);
  EFI_STATUS MakeShortName(const FatNode &dir, const std::u16string &name, uint8_t short_name[11],
                           uint8_t *case_flags, bool *needs_long);
  EFI_STATUS FindFreeSlots(const std::shared_ptr<FatNode> &dir, size_t count, uint64_t *first);
  EFI_STATUS WriteNewEntry(const std::shared_ptr<FatNode> &dir, const std::u16string &name,
                           bool with_long_name, const uint8_t entry[32], uint64_t *first_slot,
                           uint64_t *short_slot, uint64_t *short_offset);
  EFI_STATUS MarkDeleted(const FatNode &parent, uint64_t first_slot, uint64_t entry_slot);
  EFI_STATUS IsEmptyDirectory(const std::shared_ptr<FatNode> &dir, bool *empty);
  std::shared_ptr<FatNode> NodeFor(const std::shared_ptr<FatNode> &dir, const Located &located);
  void FillFromEntry(const uint8_t entry[32], FatNode *node) const;

  std::shared_ptr<ByteStore> store_;
  bool read_only_ = false;
  FatType type_ = FatType::Fat32;
  uint32_t bytes_per_sector_ = 512;
  uint32_t cluster_bytes_ = 0;
  uint32_t reserved_sectors_ = 0;
  uint32_t fat_count_ = 0;
  uint64_t fat_bytes_ = 0;     // one copy
  uint64_t root_offset_ = 0;   // FAT12/16: the fixed root region
  uint32_t root_entries_ = 0;  // FAT12/16
  uint32_t root_cluster_ = 0;  // FAT32
  uint64_t data_offset_ = 0;
  uint32_t cluster_count_ = 0;   // data clusters 2 .. cluster_count_ + 1
  uint32_t fs_info_sector_ = 0;  // FAT32, 0: none
  uint32_t serial_ = 0;
  std::u16string label_;
  std::vector<uint8_t> fat_;  // the first FAT copy
  uint32_t free_count_ = 0;
  uint32_t next_free_ = 2;
  std::shared_ptr<FatNode> root_;
  std::map<uint64_t, std::weak_ptr<FatNode>> nodes_;  // by short-entry offset
  FatObserver *observer_ = nullptr;
  std::function<EFI_TIME()> now_;
};

// DOS date and time stamps and back (years 1980-2107; others are clamped).
void EfiTimeToFat(const EFI_TIME &time, uint16_t *date, uint16_t *dos_time, uint8_t *tenths);
EFI_TIME FatToEfiTime(uint16_t date, uint16_t dos_time, uint8_t tenths);

}  // namespace host
