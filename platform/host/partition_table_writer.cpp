// Partition tables of the simulated disks.
#include "platform/host/partition_table_writer.h"

#include <cstring>
#include <vector>

#include "platform/host/machine.h"
#include "uefi/partition_table.h"

namespace host {

namespace {

// Lays out the GPT or MBR of a simulated disk in memory and writes it to a ByteStore, assuming
// 512-byte blocks. WritePartitionTable picks WriteGpt or WriteMbr by the configured table kind and
// turns a false result into a message naming the disk. Both fill their records from DiskConfig's
// partitions, whose one-based numbers choose the slots, so the numbers must already fit the table.
constexpr uint32_t kEntries = 128;
constexpr uint64_t kEntryBlocks = kEntries * sizeof(EFI_PARTITION_ENTRY) / 512;  // 32

// Stores the low 32 bits, least significant byte first, whatever the host's order: 0x12345678
// becomes 78 56 34 12.
void PutLba32(UINT8 out[4], uint64_t v) {
  for (int i = 0; i < 4; i++) out[i] = (UINT8)(v >> (8 * i));
}

void SetChsBeyond(MBR_PARTITION_RECORD *r) {
  r->StartHead = r->EndHead = 0xFE;
  r->StartSector = r->EndSector = 0xFF;
  r->StartTrack = r->EndTrack = 0xFF;
}

bool WriteGpt(ByteStore &bytes, const DiskConfig &disk) {
  // The disk must have room for both copies. With 204800 blocks, last is 204799, usable blocks run
  // from 34 to 204766, the backup entries start at 204767 and the backup header sits at 204799.
  uint64_t last = disk.blocks - 1;
  MASTER_BOOT_RECORD mbr{};
  mbr.Partition[0].OSIndicator = MBR_TYPE_GPT_PROTECTIVE;
  mbr.Partition[0].StartHead = 0, mbr.Partition[0].StartSector = 2, mbr.Partition[0].StartTrack = 0;
  mbr.Partition[0].EndHead = 0xFF, mbr.Partition[0].EndSector = 0xFF,
  mbr.Partition[0].EndTrack = 0xFF;
  PutLba32(mbr.Partition[0].StartingLBA, 1);
  // The protective record starts at LBA 1, so its size equals last; a disk too large for 32 bits
  // gets 0xFFFFFFFF.
  PutLba32(mbr.Partition[0].SizeInLBA, std::min<uint64_t>(last, 0xFFFFFFFFull));
  mbr.Signature = MBR_SIGNATURE;

  std::vector<EFI_PARTITION_ENTRY> entries(kEntries);
  memset(entries.data(), 0, entries.size() * sizeof(EFI_PARTITION_ENTRY));
  for (const PartitionConfig &p : disk.partitions) {
    EFI_PARTITION_ENTRY &e = entries[p.number - 1];
    e.PartitionTypeGUID = p.type_guid;
    e.UniquePartitionGUID = p.unique_guid;
    e.StartingLBA = p.start;
    // The end is inclusive: start 2048 with 100 blocks ends at 2147.
    e.EndingLBA = p.start + p.blocks - 1;
    for (size_t i = 0; i < p.gpt_name.size() && i < 36; i++) e.PartitionName[i] = p.gpt_name[i];
  }
  uint32_t entries_crc = Crc32(entries.data(), entries.size() * sizeof(EFI_PARTITION_ENTRY));

  auto header = [&](uint64_t my, uint64_t alternate, uint64_t entry_lba) {
    std::vector<uint8_t> block(512, 0);
    EFI_PARTITION_TABLE_HEADER h{};
    h.Header.Signature = EFI_PTAB_HEADER_ID;
    h.Header.Revision = EFI_PTAB_REVISION;
    h.Header.HeaderSize = EFI_PTAB_HEADER_SIZE;
    h.MyLBA = my;
    h.AlternateLBA = alternate;
    h.FirstUsableLBA = 2 + kEntryBlocks;
    h.LastUsableLBA = last - 1 - kEntryBlocks;
    h.DiskGUID = disk.disk_guid;
    h.PartitionEntryLBA = entry_lba;
    h.NumberOfPartitionEntries = kEntries;
    h.SizeOfPartitionEntry = sizeof(EFI_PARTITION_ENTRY);
    h.PartitionEntryArrayCRC32 = entries_crc;
    memcpy(block.data(), &h, EFI_PTAB_HEADER_SIZE);
    // The CRC is taken while its own field is still zero and then patched in. The two copies get
    // different values because their LBAs differ.
    uint32_t crc = Crc32(block.data(), EFI_PTAB_HEADER_SIZE);
    memcpy(block.data() + offsetof(EFI_TABLE_HEADER, CRC32), &crc, 4);
    return block;
  };
  std::vector<uint8_t> primary = header(1, last, 2);
  std::vector<uint8_t> backup = header(last, 1, last - kEntryBlocks);
  size_t entry_bytes = entries.size() * sizeof(EFI_PARTITION_ENTRY);
  // The first failed write stops the chain; what was written before it stays in place.
  return bytes.Write(0, &mbr, sizeof(mbr)) && bytes.Write(512, primary.data(), 512) &&
         bytes.Write(2 * 512, entries.data(), entry_bytes) &&
         bytes.Write((last - kEntryBlocks) * 512, entries.data(), entry_bytes) &&
         bytes.Write(last * 512, backup.data(), 512);
}

bool WriteMbr(ByteStore &bytes, const DiskConfig &disk) {
  MASTER_BOOT_RECORD mbr{};
  memcpy(mbr.UniqueMbrSignature, &disk.mbr_signature, 4);
  for (const PartitionConfig &p : disk.partitions) {
    MBR_PARTITION_RECORD &r = mbr.Partition[p.number - 1];
    r.BootIndicator = p.number == 1 ? 0x80 : 0x00;
    r.OSIndicator = p.mbr_type;
    SetChsBeyond(&r);
    PutLba32(r.StartingLBA, p.start);
    PutLba32(r.SizeInLBA, p.blocks);
  }
  mbr.Signature = MBR_SIGNATURE;
  return bytes.Write(0, &mbr, sizeof(mbr));
}

}  // namespace

bool WritePartitionTable(ByteStore &disk_bytes, const DiskConfig &disk, std::string *error) {
  // A table kind other than these two writes nothing and counts as success.
  bool ok = true;
  if (disk.table == PartitionTable::Gpt) ok = WriteGpt(disk_bytes, disk);
  if (disk.table == PartitionTable::Mbr) ok = WriteMbr(disk_bytes, disk);
  if (!ok) *error = "[disk:" + disk.name + "] the partition table cannot be written";
  return ok;
}

}  // namespace host
