// The legacy BIOS as the boot manager uses it: the BBS table of the board with its
// strings in the legacy region (read with the memory-access functions), the handles of
// its devices once they are connected, the drive only the legacy BIOS reaches, the IDE
// drive information, LegacyBoot by the priorities the caller set, and the legacy region
// services.
#include <cstring>

#include "tests/host_storage/storage_fixture.h"
#include "uefi/hardware.h"
#include "uefi/protocol/legacy_bios.h"

using namespace storagetest;

namespace {

// No [bbs:3] section exists, so the table gets a gap at index 3. Entry 0 is switched off by
// priority 0xFFFF, and entry 4 has boots = no, so an attempt to start it fails.
const char *kLegacyBoard = R"(
[storage]
disks = sata0 ide0 old0

[disk:sata0]
bus = sata
pci = 0x11.0x0
blocks = 200000

[disk:ide0]
bus = ata
pci = 0x14.0x1
location = 0x0.0x14.0x1
channel = 0
device = 1
blocks = 100000
model = Test IDE

[disk:old0]
bus = legacy
pci = 0x1.0x3 0x0.0x0
location = 0x3.0x0.0x0
drive = 0x81
blocks = 131072
table = mbr

[bbs:0]
type = floppy
priority = 0xFFFF

[bbs:1]
type = hdd
description = P0: Test SSD
manufacturer = ZEP
disk = sata0

[bbs:2]
type = hdd
description = Old Drive
disk = old0

[bbs:4]
type = bev
description = ZEP Boot Agent
location = 0x5.0x0.0x0
boots = no
)";

// Turns a real-mode segment:offset pair into a linear address, segment times 16 plus offset:
// 0xF000:0x0123 gives 0xF0123. The pair 0:0 yields empty text without reading address 0. The limit
// of 100 characters ends the loop where memory holds no terminator.
std::string MemoryString(uint16_t segment, uint16_t offset) {
  std::string out;
  if (!segment && !offset) return out;  // no string
  for (UINTN at = (UINTN)segment * 16 + offset; out.size() < 100; at++) {
    char c = (char)MmioRead8(at);
    if (!c) break;
    out.push_back(c);
  }
  return out;
}

class LegacyTest : public StorageTest {
 protected:
  EFI_LEGACY_BIOS_PROTOCOL *Bios() {
    void *p = nullptr;
    EXPECT_EQ(machine->boot_services()->LocateProtocol(&gEfiLegacyBiosProtocolGuid, nullptr, &p),
              EFI_SUCCESS);
    return static_cast<EFI_LEGACY_BIOS_PROTOCOL *>(p);
  }
  // Returns the table GetBbsInfo hands out, not a copy: the boot tests write priorities through
  // this pointer, and LegacyBoot, which is given no table, acts on them. The drive information is
  // stored only where the caller passes a pointer for it.
  BBS_TABLE *Table(UINT16 *count, HDD_INFO **hdd = nullptr, UINT16 *hdd_count = nullptr) {
    EFI_LEGACY_BIOS_PROTOCOL *bios = Bios();
    UINT16 hc = 0;
    HDD_INFO *hi = nullptr;
    BBS_TABLE *table = nullptr;
    EXPECT_EQ(bios->GetBbsInfo(bios, &hc, &hi, count, &table), EFI_SUCCESS);
    if (hdd) *hdd = hi;
    if (hdd_count) *hdd_count = hc;
    return table;
  }
  // The default description matches no entry of the board, so the priorities in the table decide
  // what is tried. The vector must outlive the call, since the protocol gets a raw pointer into
  // it. A successful boot leaves by an exception, so a returned status means that nothing booted.
  EFI_STATUS Boot(const char *description = "Hard Drive") {
    std::vector<uint8_t> path = host::JoinDevicePath({host::BbsNode(BBS_HARDDISK, description)});
    EFI_LEGACY_BIOS_PROTOCOL *bios = Bios();
    return bios->LegacyBoot(bios, reinterpret_cast<BBS_BBS_DEVICE_PATH *>(path.data()), 0, nullptr);
  }
};

}  // namespace

TEST_F(LegacyTest, TheBbsTableComesFromTheBoard) {
  ASSERT_TRUE(Start(kLegacyBoard)) << error;
  UINT16 count = 0;
  BBS_TABLE *table = Table(&count);
  // Four [bbs] sections give five entries: the highest index is 4, and the missing index 3 is
  // filled with an ignored entry of unknown type.
  ASSERT_EQ(count, 5);
  struct Case {
    UINT16 index, type, priority;
    const char *description;
    EFI_HANDLE handle;
    UINT8 drive;
  } cases[] = {
      {0, BBS_FLOPPY, BBS_IGNORE_ENTRY, "", nullptr, 0x80},
      {1, BBS_HARDDISK, BBS_UNPRIORITIZED_ENTRY, "P0: Test SSD", storage->DiskHandle("sata0"),
       0x80},
      {2, BBS_HARDDISK, BBS_UNPRIORITIZED_ENTRY, "Old Drive", nullptr, 0x81},
      {3, BBS_UNKNOWN, BBS_IGNORE_ENTRY, "", nullptr, 0},
      {4, BBS_BEV_DEVICE, BBS_UNPRIORITIZED_ENTRY, "ZEP Boot Agent", nullptr, 0},
  };
  for (const Case &c : cases) {
    const BBS_TABLE &e = table[c.index];
    // The entries are byte-packed: fields are compared as copies.
    EXPECT_EQ((UINT16)e.DeviceType, c.type) << c.index;
    EXPECT_EQ((UINT16)e.BootPriority, c.priority) << c.index;
    EXPECT_EQ(MemoryString(e.DescStringSegment, e.DescStringOffset), c.description) << c.index;
    // The 64-bit handle is split over two 32-bit fields, high half in IBV2: 0x00007F1234567890
    // would be stored as 0x00007F12 and 0x34567890.
    uint64_t handle = (uint64_t)e.IBV2 << 32 | e.IBV1;
    EXPECT_EQ(handle, (uint64_t)(uintptr_t)c.handle) << c.index;
    if (c.index == 1 || c.index == 2) {
      EXPECT_EQ((UINT8)e.AssignedDriveNumber, c.drive);
    }
  }
  EXPECT_EQ(MemoryString(table[1].MfgStringSegment, table[1].MfgStringOffset), "ZEP");
  // Bus 3 comes from the location of disk old0, whereas bus 5 comes from the [bbs:4] section
  // itself, which names no disk.
  EXPECT_EQ((UINT32)table[2].Bus, 3u);
  EXPECT_EQ((UINT32)table[4].Bus, 5u);
  EXPECT_TRUE(table[1].StatusFlags & BBS_STATUS_ENABLED);

  // The drive only the legacy BIOS serves: no handle in its entry, but a block-I/O handle
  // whose type-5 sub-type-9 node carries the entry's location and drive number.
  EFI_HANDLE old = storage->DiskHandle("old0");
  ASSERT_NE(old, nullptr);
  const uint8_t *path =
      static_cast<const uint8_t *>(machine->protocols.Find(old, gEfiDevicePathProtocolGuid));
  size_t size = host::DevicePathSize(path);
  // The path closes with a 4-byte end node, so the last real node starts its own size plus 4
  // before the end.
  const uint8_t *node = path + size - 4 - sizeof(LEGACY_DRIVE_DEVICE_PATH);
  ASSERT_EQ(node[0], BBS_DEVICE_PATH);
  ASSERT_EQ(node[1], BBS_LEGACY_DRIVE_DP);
  uint64_t drive;
  // The 8-byte drive number follows a 4-byte header and three single bytes, so it sits unaligned
  // at offset 7 and is copied out.
  memcpy(&drive, node + 7, 8);
  EXPECT_EQ(
      std::vector<uint64_t>({node[4], node[5], node[6], drive}),
      std::vector<uint64_t>({(uint64_t)table[2].Bus, (uint64_t)table[2].Device,
                             (uint64_t)table[2].Function, (uint64_t)table[2].AssignedDriveNumber}));
}

TEST_F(LegacyTest, HandlesAppearWhenTheDisksAreConnected) {
  std::string ini = kLegacyBoard;
  // The 10 characters replaced are the section header and its line feed, so the new key lands
  // inside [storage].
  ini.replace(ini.find("[storage]\n"), 10, "[storage]\nconnect = none\n");
  ASSERT_TRUE(Start(ini)) << error;
  UINT16 count = 0;
  EXPECT_EQ((UINT32)Table(&count)[1].IBV1, 0u);
  machine->boot_services()->ConnectController(storage->ControllerHandle("sata0"), nullptr, nullptr,
                                              TRUE);
  BBS_TABLE *table = Table(&count);
  EXPECT_EQ((uint64_t)table[1].IBV2 << 32 | table[1].IBV1,
            (uint64_t)(uintptr_t)storage->DiskHandle("sata0"));
}

TEST_F(LegacyTest, IdeDrivesAreInTheDriveInformation) {
  ASSERT_TRUE(Start(kLegacyBoard)) << error;
  UINT16 count = 0, hdd_count = 0;
  HDD_INFO *hdd = nullptr;
  Table(&count, &hdd, &hdd_count);
  // The count is the length of the controller array, not the number of drives: entry 1 is present
  // but has status 0.
  ASSERT_EQ(hdd_count, MAX_IDE_CONTROLLER);
  EXPECT_EQ((UINT16)hdd[0].Status, HDD_PRIMARY | HDD_SLAVE_IDE);
  EXPECT_EQ((UINT16)hdd[0].CommandBaseAddress, 0x1F0);
  EXPECT_EQ((UINT8)hdd[0].HddIrq, 14);
  EXPECT_EQ((UINT32)hdd[0].Device, 0x14u);
  // Word 76 of a parallel drive's identify data has no SATA capabilities.
  EXPECT_EQ((UINT16)hdd[0].IdentifyDrive[1].Raw[76], 0);
  // Identify strings keep the first character of each pair in the high byte. The model starts at
  // word 27, so "Test IDE" begins with 0x5465.
  EXPECT_EQ((UINT16)hdd[0].IdentifyDrive[1].Raw[27], ('T' << 8) | 'e');
  EXPECT_EQ((UINT16)hdd[1].Status, 0);
}

TEST_F(LegacyTest, LegacyBootFollowsThePrioritiesTheCallerSet) {
  ASSERT_TRUE(Start(kLegacyBoard)) << error;
  UINT16 count = 0;
  BBS_TABLE *table = Table(&count);
  // Nothing prioritized: nothing boots, and the board's fail status comes back.
  EXPECT_EQ(Boot(), EFI_DEVICE_ERROR);
  host::LegacyBios *bios = storage->legacy_bios();
  EXPECT_TRUE(bios->launches().empty());

  // The boot agent first (it finds no server), then the old drive.
  table[4].BootPriority = 0;
  table[2].BootPriority = 1;
  // Smaller values are tried earlier, so entry 1 is not reached once entry 2 has booted.
  table[1].BootPriority = 2;
  try {
    Boot();
    FAIL() << "the legacy boot returned";
  } catch (const host::BootEnded &ended) {
    EXPECT_EQ(ended.end.kind, host::BootEnd::Booted);
    EXPECT_EQ(ended.end.detail, "legacy boot of BBS entry 2 \"Old Drive\"");
  }
  ASSERT_EQ(bios->launches().size(), 2u);
  EXPECT_EQ(bios->launches()[0].bbs_index, 4);
  EXPECT_FALSE(bios->launches()[0].booted);
  EXPECT_TRUE(table[4].StatusFlags & BBS_STATUS_FAILED);
  EXPECT_EQ(bios->launches()[1].bbs_index, 2);
}

TEST_F(LegacyTest, WithoutADevicePathTheTableStillDecides) {
  ASSERT_TRUE(Start(std::string(kLegacyBoard) + "[legacy]\nfail-status = EFI_NOT_FOUND\n"))
      << error;
  UINT16 count = 0;
  BBS_TABLE *table = Table(&count);
  // BBS_LOWEST_PRIORITY is still a bootable priority, so entry 4 is tried. Entry 1 is excluded by
  // its value and entry 2 is still unprioritized, which leaves one launch.
  table[4].BootPriority = BBS_LOWEST_PRIORITY;
  table[1].BootPriority = BBS_DO_NOT_BOOT_FROM;
  EFI_LEGACY_BIOS_PROTOCOL *bios = Bios();
  EXPECT_EQ(bios->LegacyBoot(bios, nullptr, 0, nullptr), EFI_NOT_FOUND);
  ASSERT_EQ(storage->legacy_bios()->launches().size(), 1u);
  EXPECT_EQ(storage->legacy_bios()->launches()[0].bbs_index, 4);
}

TEST_F(LegacyTest, TheLegacyRegionHandsOutAndTakesBytes) {
  ASSERT_TRUE(Start(kLegacyBoard)) << error;
  EFI_LEGACY_BIOS_PROTOCOL *bios = Bios();
  VOID *at = nullptr;
  ASSERT_EQ(bios->GetLegacyRegion(bios, 36, 2, 16, &at), EFI_SUCCESS);
  UINTN address = (UINTN)at;
  EXPECT_GE(address, 0xF0000u);
  EXPECT_EQ(address % 16, 0u);
  const char rsdp[] = "RSD PTR ";
  ASSERT_EQ(bios->CopyLegacyRegion(bios, 8, at, const_cast<char *>(rsdp)), EFI_SUCCESS);
  // The address is split back into segment and offset, 0xF1230 into 0xF123:0. Only 8 characters
  // are compared because the copy left out the terminator.
  EXPECT_EQ(MemoryString((uint16_t)(address >> 4), (uint16_t)(address & 15)).substr(0, 8),
            "RSD PTR ");
  // Sixteen bytes from 0xFFFF8 would end at 0x100008, beyond the first megabyte; 0x90000 in the
  // next check lies below the legacy region.
  EXPECT_EQ(bios->CopyLegacyRegion(bios, 16, (VOID *)(uintptr_t)0xFFFF8, const_cast<char *>(rsdp)),
            EFI_ACCESS_DENIED);
  EXPECT_EQ(bios->CopyLegacyRegion(bios, 4, (VOID *)(uintptr_t)0x90000, const_cast<char *>(rsdp)),
            EFI_ACCESS_DENIED);
  EXPECT_EQ(bios->GetLegacyRegion(bios, 0x20000, 1, 0, &at), EFI_OUT_OF_RESOURCES);
  EXPECT_EQ(bios->GetLegacyRegion(bios, 16, 0, 3, &at), EFI_INVALID_PARAMETER);
  EFI_IA32_REGISTER_SET regs{};
  EXPECT_TRUE(bios->Int86(bios, 0x13, &regs));  // no real-mode code here: the call fails
}
