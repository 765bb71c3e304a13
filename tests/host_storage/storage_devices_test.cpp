// The board's drives as the storage drivers present them: device paths in their text
// forms, the media of disks and partitions, the partition tables on the disks, block and
// disk I/O with the checks UEFI prescribes, the children the partition driver records,
// connecting on demand, disk information and USB descriptors, FAT image files, and the
// board sections that are refused.
#include <cstring>
#include <functional>

#include "platform/host/byte_store.h"
#include "platform/host/fat_volume.h"
#include "tests/host_storage/storage_fixture.h"
#include "uefi/partition_table.h"
#include "uefi/protocol/disk_info.h"
#include "uefi/protocol/disk_io.h"
#include "uefi/protocol/usb_io.h"

using namespace storagetest;

namespace {

// The drives differ on purpose in bus, table kind and media flags, and the tests assert numbers
// worked out from these keys. A partition without a start key begins at block 2048. The disk
// whole0 has no partition table, so its section 1 describes a volume that fills the disk from
// block 0. Changing a size or the order of the disks changes expected paths, last blocks and
// handle order below.
const char *kBoard = R"(
[storage]
disks = nvme0 sata0 usb0 ide0 old0 whole0

[disk:nvme0]
bus = nvme
pci = 0x1.0x2 0x0.0x0
eui64 = 0x0102030405060708
blocks = 4194304
model = Test NVMe

[disk:nvme0:1]
type = esp
blocks = 204800
guid = 0A000000-0000-0000-0000-000000000001
content = dir:disks/nvme-esp

[disk:sata0]
bus = sata
pci = 0x11.0x0
port = 2
blocks = 2097152
model = ZEP SA500 SSD
serial = ZS500B0002
read-only = yes

[disk:sata0:1]
type = basic-data
start = 4096
blocks = 8192
guid = 0B000000-0000-0000-0000-000000000001
name = Data

[disk:usb0]
bus = usb
pci = 0x14.0x0
port = 3
blocks = 1048576
vendor-id = 0x5A45
product-id = 0x5542
manufacturer = ZEP
model = ZEP Flash Disk
serial = ZF8G00000517
table = mbr
signature = 0x5A455542

[disk:usb0:1]
type = fat32
blocks = rest
content = dir:disks/stick
fat = 32

[disk:ide0]
bus = ata
pci = 0x14.0x1
channel = 1
device = 0
blocks = 65536

[disk:old0]
bus = legacy
pci = 0x1.0x3 0x0.0x0
location = 0x3.0x0.0x0
drive = 0x81
blocks = 131072
table = mbr

[disk:whole0]
bus = usb
pci = 0x14.0x0
port = 4
blocks = 65536
table = none

[disk:whole0:1]
content = dir:disks/floppy
)";

// Reads count blocks of 512 bytes with the current media id. A failed read is recorded as a test
// failure but does not stop the caller, which then gets the buffer with whatever it holds, zeros
// if nothing was written.
std::vector<uint8_t> Blocks(EFI_BLOCK_IO_PROTOCOL *b, EFI_LBA lba, size_t count) {
  std::vector<uint8_t> out(count * 512);
  EXPECT_EQ(b->ReadBlocks(b, b->Media->MediaId, lba, out.size(), out.data()), EFI_SUCCESS);
  return out;
}

// Changes the first occurrence only, in a copy of the text. The searched text must be present:
// otherwise find returns npos and replace throws std::out_of_range, so a fixture that no longer
// contains it shows up at once.
std::string Replace(std::string text, const std::string &from, const std::string &to) {
  return text.replace(text.find(from), from.size(), to);
}

class DevicesTest : public StorageTest {
 protected:
  // The three directories that kBoard names as content must exist before Start, because a missing
  // content directory makes Start refuse the board. The floppy directory stays empty, which is
  // enough for its volume to be built.
  void SetUp() override {
    StorageTest::SetUp();
    WriteFile("disks/nvme-esp/EFI/BOOT/BOOTX64.EFI", Loader("bootx64"));
    WriteFile("disks/stick/readme.txt", Bytes{'s', 't', 'i', 'c', 'k'});
    fs::create_directories(fs::path(dir) / "disks/floppy");
  }
};

}  // namespace

TEST_F(DevicesTest, DrivesHaveTheirStandardDevicePaths) {
  ASSERT_TRUE(Start(kBoard)) << error;
  // The expected numbers are the board's keys in hexadecimal: 0x800 and 0x32000 are start 2048 and
  // 204800 blocks. The USB partition takes the rest of the disk, 1048576 - 2048 = 1046528 blocks,
  // or 0xFF800. For ide0, channel 1 and device 0 read as Secondary and Master. Partition 1 of
  // whole0 adds no HD node, since no table describes it.
  struct Case {
    EFI_HANDLE handle;
    const char *text;
  } cases[] = {
      {storage->ControllerHandle("nvme0"), "PciRoot(0x0)/Pci(0x1,0x2)/Pci(0x0,0x0)"},
      {storage->DiskHandle("nvme0"),
       "PciRoot(0x0)/Pci(0x1,0x2)/Pci(0x0,0x0)/NVMe(0x1,01-02-03-04-05-06-07-08)"},
      {storage->PartitionHandle("nvme0", 1),
       "PciRoot(0x0)/Pci(0x1,0x2)/Pci(0x0,0x0)/NVMe(0x1,01-02-03-04-05-06-07-08)/"
       "HD(1,GPT,0A000000-0000-0000-0000-000000000001,0x800,0x32000)"},
      {storage->DiskHandle("sata0"), "PciRoot(0x0)/Pci(0x11,0x0)/Sata(0x2,0xFFFF,0x0)"},
      {storage->PartitionHandle("sata0", 1),
       "PciRoot(0x0)/Pci(0x11,0x0)/Sata(0x2,0xFFFF,0x0)/"
       "HD(1,GPT,0B000000-0000-0000-0000-000000000001,0x1000,0x2000)"},
      {storage->DiskHandle("usb0"), "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)"},
      {storage->PartitionHandle("usb0", 1),
       "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x3,0x0)/HD(1,MBR,0x5A455542,0x800,0xFF800)"},
      {storage->DiskHandle("ide0"), "PciRoot(0x0)/Pci(0x14,0x1)/Ata(Secondary,Master,0x0)"},
      {storage->DiskHandle("old0"),
       "PciRoot(0x0)/Pci(0x1,0x3)/Pci(0x0,0x0)/Path(5,9,0300008100000000000000)"},
      {storage->PartitionHandle("whole0", 1), "PciRoot(0x0)/Pci(0x14,0x0)/USB(0x4,0x0)"},
  };
  for (const Case &c : cases) {
    // A null handle stops the test here, before PathText is asked for the path of a handle that
    // does not exist.
    ASSERT_NE(c.handle, nullptr) << c.text;
    EXPECT_EQ(PathText(c.handle), c.text);
  }
  // Both USB disks share their controller; the file systems sit where the volumes are, in
  // the order their handles were made.
  EXPECT_EQ(storage->ControllerHandle("usb0"), storage->ControllerHandle("whole0"));
  // The whole0 volume sits on the disk handle itself. It comes before the usb0 partition although
  // usb0 is listed first, because the disk handles of the shared controller are made before the
  // partition handles on them.
  EXPECT_EQ(
      machine->protocols.HandlesWith(gEfiSimpleFileSystemProtocolGuid),
      (std::vector<EFI_HANDLE>{storage->PartitionHandle("nvme0", 1), storage->DiskHandle("whole0"),
                               storage->PartitionHandle("usb0", 1)}));
}

TEST_F(DevicesTest, MediaDescribeDisksAndPartitions) {
  ASSERT_TRUE(Start(kBoard)) << error;
  struct Case {
    EFI_HANDLE handle;
    // The last block is counted from the start of the device itself, so a partition of 8192 blocks
    // ends at 8191 wherever it lies on its disk. The USB partition holds 1046528 blocks and ends
    // at 1046527, which is 1048575 - 2048.
    uint64_t last_block;
    // Partitions take the removable and read-only flags from their disk: the sata0 partition is
    // write-protected only because sata0 has read-only = yes.
    bool removable, read_only, partition;
  } cases[] = {
      {storage->DiskHandle("nvme0"), 4194303, false, false, false},
      {storage->PartitionHandle("nvme0", 1), 204799, false, false, true},
      {storage->DiskHandle("sata0"), 2097151, false, true, false},
      {storage->PartitionHandle("sata0", 1), 8191, false, true, true},
      {storage->DiskHandle("usb0"), 1048575, true, false, false},
      {storage->PartitionHandle("usb0", 1), 1048575 - 2048, true, false, true},
  };
  for (const Case &c : cases) {
    auto *b = Protocol<EFI_BLOCK_IO_PROTOCOL>(c.handle, gEfiBlockIoProtocolGuid);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Revision, (UINT64)EFI_BLOCK_IO_PROTOCOL_REVISION3);
    EXPECT_EQ(b->Media->BlockSize, 512u);
    EXPECT_EQ(b->Media->LastBlock, c.last_block);
    EXPECT_EQ(b->Media->RemovableMedia, c.removable);
    EXPECT_EQ(b->Media->ReadOnly, c.read_only);
    EXPECT_EQ(b->Media->LogicalPartition, c.partition);
    EXPECT_TRUE(b->Media->MediaPresent);
  }
}

TEST_F(DevicesTest, DisksCarryValidPartitionTables) {
  ASSERT_TRUE(Start(kBoard)) << error;
  auto *nvme =
      Protocol<EFI_BLOCK_IO_PROTOCOL>(storage->DiskHandle("nvme0"), gEfiBlockIoProtocolGuid);
  std::vector<uint8_t> mbr = Blocks(nvme, 0, 1);
  MASTER_BOOT_RECORD protective;
  memcpy(&protective, mbr.data(), sizeof(protective));
  EXPECT_EQ(protective.Signature, MBR_SIGNATURE);
  // The protective entry makes tools that know only the MBR see the disk as occupied.
  EXPECT_EQ(protective.Partition[0].OSIndicator, MBR_TYPE_GPT_PROTECTIVE);

  // A GPT disk has two headers, the primary in block 1 and the backup in the last block. Each
  // names its own position in MyLBA and its own copy of the entry array, so both go through the
  // same checks.
  for (EFI_LBA lba : {(EFI_LBA)1, (EFI_LBA)nvme->Media->LastBlock}) {
    std::vector<uint8_t> block = Blocks(nvme, lba, 1);
    EFI_PARTITION_TABLE_HEADER h;
    memcpy(&h, block.data(), sizeof(h));
    EXPECT_EQ(h.Header.Signature, EFI_PTAB_HEADER_ID);
    EXPECT_EQ(h.MyLBA, lba);
    uint32_t crc = h.Header.CRC32;
    // The header checksum is defined with its own field, 4 bytes at offset 16, set to zero. The
    // stored value was saved in crc first, since this clears it in the block.
    memset(block.data() + 16, 0, 4);
    EXPECT_EQ(host::Crc32(block.data(), h.Header.HeaderSize), crc);
    // The entry array is 128 entries of 128 bytes, 16384 bytes or 32 blocks, and its checksum
    // covers unused entries too.
    std::vector<uint8_t> entries = Blocks(nvme, h.PartitionEntryLBA, 32);
    EXPECT_EQ(host::Crc32(entries.data(), entries.size()), h.PartitionEntryArrayCRC32);
    EFI_PARTITION_ENTRY first;
    memcpy(&first, entries.data(), sizeof(first));
    EXPECT_TRUE(EfiGuidEqual(&first.PartitionTypeGUID, &gEfiPartTypeSystemPartGuid));
    EXPECT_EQ(first.StartingLBA, 2048u);
    // Ending blocks are inclusive: 2048 + 204800 - 1 = 206847.
    EXPECT_EQ(first.EndingLBA, 2048u + 204800 - 1);
    // The backup header takes the last block and its entry array the 32 blocks before it, so
    // partitions may use blocks up to 4194303 - 33 = 4194270.
    EXPECT_EQ(h.LastUsableLBA, nvme->Media->LastBlock - 33);
  }

  auto *usb = Protocol<EFI_BLOCK_IO_PROTOCOL>(storage->DiskHandle("usb0"), gEfiBlockIoProtocolGuid);
  MASTER_BOOT_RECORD record;
  std::vector<uint8_t> block = Blocks(usb, 0, 1);
  memcpy(&record, block.data(), sizeof(record));
  uint32_t signature;
  // The signature is a byte array in the record, so it is copied into an integer before the
  // comparison.
  memcpy(&signature, record.UniqueMbrSignature, 4);
  EXPECT_EQ(signature, 0x5A455542u);
  EXPECT_EQ(record.Partition[0].OSIndicator, MBR_TYPE_FAT32_LBA);
  // The partition's first block is its volume's boot sector.
  auto *part =
      Protocol<EFI_BLOCK_IO_PROTOCOL>(storage->PartitionHandle("usb0", 1), gEfiBlockIoProtocolGuid);
  std::vector<uint8_t> boot = Blocks(part, 0, 1);
  EXPECT_EQ(boot[510], 0x55);
  EXPECT_EQ(boot[511], 0xAA);
  // A FAT32 boot sector carries its type text at offset 82, 8 characters padded with spaces.
  EXPECT_EQ(std::string(boot.begin() + 82, boot.begin() + 90), "FAT32   ");
  // Block 0 of the partition and block 2048 of the disk are the same sector, which checks the
  // offset the partition adds to requests.
  EXPECT_EQ(Blocks(usb, 2048, 1), boot);
}

TEST_F(DevicesTest, BlockAndDiskRequestsAreChecked) {
  ASSERT_TRUE(Start(kBoard)) << error;
  auto *b =
      Protocol<EFI_BLOCK_IO_PROTOCOL>(storage->PartitionHandle("usb0", 1), gEfiBlockIoProtocolGuid);
  auto *d =
      Protocol<EFI_DISK_IO_PROTOCOL>(storage->PartitionHandle("usb0", 1), gEfiDiskIoProtocolGuid);
  auto *ro = Protocol<EFI_BLOCK_IO_PROTOCOL>(storage->DiskHandle("sata0"), gEfiBlockIoProtocolGuid);
  UINT32 id = b->Media->MediaId;
  EFI_LBA last = b->Media->LastBlock;
  // Two blocks are the largest transfer among the cases, so one buffer serves all of them.
  std::vector<uint8_t> buffer(1024);
  // Each case breaks one rule and keeps the others. The request past the last block starts inside
  // the media but asks for 1024 bytes, so its second block is outside. A request for zero bytes
  // succeeds without a transfer.
  struct Case {
    const char *what;
    EFI_BLOCK_IO_PROTOCOL *device;
    bool write;
    UINT32 media;
    EFI_LBA lba;
    UINTN size;
    EFI_STATUS status;
  } cases[] = {
      {"another media id", b, false, id + 1, 0, 512, EFI_MEDIA_CHANGED},
      {"part of a block", b, false, id, 0, 100, EFI_BAD_BUFFER_SIZE},
      {"past the last block", b, false, id, last, 1024, EFI_INVALID_PARAMETER},
      {"beyond the media", b, false, id, last + 1, 512, EFI_INVALID_PARAMETER},
      {"the last block", b, false, id, last, 512, EFI_SUCCESS},
      {"nothing", b, false, id, 5, 0, EFI_SUCCESS},
      {"write to a read-only disk", ro, true, ro->Media->MediaId, 0, 512, EFI_WRITE_PROTECTED},
  };
  for (const Case &c : cases) {
    EFI_STATUS s = c.write ? c.device->WriteBlocks(c.device, c.media, c.lba, c.size, buffer.data())
                           : c.device->ReadBlocks(c.device, c.media, c.lba, c.size, buffer.data());
    EXPECT_EQ(s, c.status) << c.what;
  }
  // Disk I/O reads any byte range, and only inside the device.
  std::vector<uint8_t> blocks = Blocks(b, 0, 2);
  std::vector<uint8_t> bytes(300);
  // The range 450 to 749 crosses a block boundary: 62 bytes come from block 0 and 238 from block
  // 1.
  ASSERT_EQ(d->ReadDisk(d, id, 450, bytes.size(), bytes.data()), EFI_SUCCESS);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), blocks.begin() + 450));
  uint64_t size = (last + 1) * 512;
  // Eleven bytes from 10 before the end reach one byte too far.
  EXPECT_EQ(d->ReadDisk(d, id, size - 10, 11, bytes.data()), EFI_INVALID_PARAMETER);
  // Offset plus length wraps around to 1 here, so a check that simply adds the two would take the
  // request for a valid one.
  EXPECT_EQ(d->ReadDisk(d, id, MAX_UINT64, 2, bytes.data()), EFI_INVALID_PARAMETER);
  EXPECT_EQ(d->ReadDisk(d, id + 1, 0, 2, bytes.data()), EFI_MEDIA_CHANGED);

  // Pulling the stick: no media, and a new media id when it comes back.
  ASSERT_TRUE(storage->SetMediaPresent("usb0", false));
  // The same interface pointers are used throughout: pulling the stick changes the state behind
  // the partition's protocol and does not replace it. The old id therefore reports missing media
  // first, and changed media after the return.
  EXPECT_EQ(b->ReadBlocks(b, id, 0, 512, buffer.data()), EFI_NO_MEDIA);
  ASSERT_TRUE(storage->SetMediaPresent("usb0", true));
  EXPECT_EQ(b->ReadBlocks(b, id, 0, 512, buffer.data()), EFI_MEDIA_CHANGED);
  // The new id is read from Media at this point, because the copy in id dates from before the
  // stick was pulled.
  EXPECT_EQ(b->ReadBlocks(b, b->Media->MediaId, 0, 512, buffer.data()), EFI_SUCCESS);
  EXPECT_FALSE(storage->SetMediaPresent("sata0", false));  // not removable
}

// The partition driver opens disk I/O on the disk once for itself, by driver, and once for each
// partition, by child controller. The open records link the disk to its children, so the test
// reads them instead of searching by path.
TEST_F(DevicesTest, ThePartitionDriverRecordsItsChildren) {
  ASSERT_TRUE(Start(kBoard)) << error;
  EFI_HANDLE usb = storage->DiskHandle("usb0");
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *entries = nullptr;
  UINTN count = 0;
  ASSERT_EQ(machine->boot_services()->OpenProtocolInformation(usb, &gEfiDiskIoProtocolGuid,
                                                              &entries, &count),
            EFI_SUCCESS);
  std::vector<EFI_HANDLE> children;
  int by_driver = 0;
  for (UINTN i = 0; i < count; i++) {
    // Attributes is a bit mask, so it is tested with a bitwise and. In a child entry
    // ControllerHandle is the partition's handle, not the driver's.
    if (entries[i].Attributes & EFI_OPEN_PROTOCOL_BY_CHILD_CONTROLLER)
      children.push_back(entries[i].ControllerHandle);
    if (entries[i].Attributes & EFI_OPEN_PROTOCOL_BY_DRIVER) by_driver++;
  }
  // OpenProtocolInformation allocates the array from pool and the caller has to free it; the child
  // handles were copied out before.
  machine->boot_services()->FreePool(entries);
  EXPECT_EQ(children, std::vector<EFI_HANDLE>{storage->PartitionHandle("usb0", 1)});
  EXPECT_EQ(by_driver, 1);
  EXPECT_NE(machine->protocols.Find(children[0], gEfiSimpleFileSystemProtocolGuid), nullptr);
}

TEST_F(DevicesTest, WithoutConnectDrivesAppearWhenTheirControllerIsConnected) {
  std::string ini = kBoard;
  ini.replace(ini.find("[storage]\n"), 10, "[storage]\nconnect = none\n");
  ASSERT_TRUE(Start(ini)) << error;
  EXPECT_EQ(storage->DiskHandle("nvme0"), nullptr);
  // The controller handles exist from the start, but without a connect there is no block device on
  // them, neither disk nor partition.
  EXPECT_TRUE(machine->protocols.HandlesWith(gEfiBlockIoProtocolGuid).empty());
  EFI_BOOT_SERVICES *bs = machine->boot_services();
  // One level: the disk, no partitions yet.
  ASSERT_EQ(bs->ConnectController(storage->ControllerHandle("nvme0"), nullptr, nullptr, FALSE),
            EFI_SUCCESS);
  ASSERT_NE(storage->DiskHandle("nvme0"), nullptr);
  // With the recursive flag FALSE only the controller's driver runs. The partition driver would
  // have to bind to the new disk handle, which takes a further connect.
  EXPECT_EQ(storage->PartitionHandle("nvme0", 1), nullptr);
  // Recursively from the disk: partitions and file systems.
  ASSERT_EQ(bs->ConnectController(storage->DiskHandle("nvme0"), nullptr, nullptr, TRUE),
            EFI_SUCCESS);
  EXPECT_NE(machine->protocols.Find(storage->PartitionHandle("nvme0", 1),
                                    gEfiSimpleFileSystemProtocolGuid),
            nullptr);
  // Connecting one controller leaves the others alone, so the SATA disk is still absent.
  EXPECT_EQ(storage->DiskHandle("sata0"), nullptr);
  // Connecting again changes nothing.
  size_t handles = machine->protocols.AllHandleList().size();
  ASSERT_EQ(bs->ConnectController(storage->ControllerHandle("nvme0"), nullptr, nullptr, TRUE),
            EFI_SUCCESS);
  EXPECT_EQ(machine->protocols.AllHandleList().size(), handles);
}

TEST_F(DevicesTest, DiskInformationIdentifiesTheDrives) {
  ASSERT_TRUE(Start(kBoard)) << error;
  auto *sata =
      Protocol<EFI_DISK_INFO_PROTOCOL>(storage->DiskHandle("sata0"), gEfiDiskInfoProtocolGuid);
  ASSERT_NE(sata, nullptr);
  EXPECT_TRUE(EfiGuidEqual(&sata->Interface, &gEfiDiskInfoAhciInterfaceGuid));
  UINT32 size = 0;
  // Identify is called twice: with size 0 it fails but reports the 512 bytes needed, and the
  // second call fills a buffer of 256 words.
  EXPECT_EQ(sata->Identify(sata, nullptr, &size), EFI_BUFFER_TOO_SMALL);
  ASSERT_EQ(size, 512u);
  std::vector<uint16_t> words(256);
  ASSERT_EQ(sata->Identify(sata, words.data(), &size), EFI_SUCCESS);
  std::string model;
  // The model fills words 27 to 46 with two characters each, the first in the high byte. That
  // makes 40 characters, so only the 13 given ones are compared and the padding is ignored.
  for (int w = 27; w < 47; w++) model += (char)(words[w] >> 8), model += (char)(words[w] & 0xFF);
  EXPECT_EQ(model.substr(0, 13), "ZEP SA500 SSD");
  // Bit 10 of word 83 announces 48-bit addressing, which goes with the long sector count in words
  // 100 to 103.
  EXPECT_EQ(words[83] & (1 << 10), 1 << 10);
  uint64_t sectors = 0;
  // The count is stored lowest word first, so the loop goes from word 103 down to 100. For 2097152
  // sectors, or 0x200000, word 101 is 0x20 and the other three are 0.
  for (int i = 3; i >= 0; i--) sectors = sectors << 16 | words[100 + i];
  EXPECT_EQ(sectors, 2097152u);
  // Both start at 9, a value that is not expected back, so the checks also prove that WhichIde
  // wrote them.
  UINT32 channel = 9, device = 9;
  ASSERT_EQ(sata->WhichIde(sata, &channel, &device), EFI_SUCCESS);
  // For a SATA drive the channel is its port, here port = 2 from the board.
  EXPECT_EQ(channel, 2u);
  EXPECT_EQ(device, 0u);
  EXPECT_EQ(sata->Inquiry(sata, nullptr, &size), EFI_NOT_FOUND);

  auto *ide =
      Protocol<EFI_DISK_INFO_PROTOCOL>(storage->DiskHandle("ide0"), gEfiDiskInfoProtocolGuid);
  ASSERT_EQ(ide->WhichIde(ide, &channel, &device), EFI_SUCCESS);
  EXPECT_EQ(std::make_pair(channel, device), std::make_pair(1u, 0u));
  auto *nvme =
      Protocol<EFI_DISK_INFO_PROTOCOL>(storage->DiskHandle("nvme0"), gEfiDiskInfoProtocolGuid);
  EXPECT_TRUE(EfiGuidEqual(&nvme->Interface, &gEfiDiskInfoNvmeInterfaceGuid));
  EXPECT_EQ(nvme->WhichIde(nvme, &channel, &device), EFI_UNSUPPORTED);
  auto *usb =
      Protocol<EFI_DISK_INFO_PROTOCOL>(storage->DiskHandle("usb0"), gEfiDiskInfoProtocolGuid);
  // Inquiry takes the buffer size through the same variable as Identify; 36 bytes are the standard
  // inquiry data.
  size = 36;
  std::vector<uint8_t> inquiry(36);
  ASSERT_EQ(usb->Inquiry(usb, inquiry.data(), &size), EFI_SUCCESS);
  EXPECT_EQ(inquiry[1], 0x80);  // removable
  // The product field starts at byte 16 and is 16 bytes long; the model has 14 characters, so the
  // padding is left out.
  EXPECT_EQ(std::string(inquiry.begin() + 16, inquiry.begin() + 30), "ZEP Flash Disk");
  EXPECT_EQ(Protocol<EFI_DISK_INFO_PROTOCOL>(storage->DiskHandle("old0"), gEfiDiskInfoProtocolGuid),
            nullptr);
}

TEST_F(DevicesTest, UsbSticksDescribeThemselves) {
  ASSERT_TRUE(Start(kBoard)) << error;
  auto *io = Protocol<EFI_USB_IO_PROTOCOL>(storage->DiskHandle("usb0"), gEfiUsbIoProtocolGuid);
  ASSERT_NE(io, nullptr);
  EFI_USB_DEVICE_DESCRIPTOR device;
  ASSERT_EQ(io->UsbGetDeviceDescriptor(io, &device), EFI_SUCCESS);
  EXPECT_EQ(device.IdVendor, 0x5A45);
  EXPECT_EQ(device.IdProduct, 0x5542);
  EXPECT_EQ(device.DeviceClass, 0);  // the class is the interface's
  EFI_USB_INTERFACE_DESCRIPTOR interface;
  ASSERT_EQ(io->UsbGetInterfaceDescriptor(io, &interface), EFI_SUCCESS);
  EXPECT_EQ(std::vector<int>({interface.InterfaceClass, interface.InterfaceSubClass,
                              interface.InterfaceProtocol}),
            std::vector<int>({USB_CLASS_MASS_STORAGE, USB_MASS_STORE_SUBCLASS_SCSI,
                              USB_MASS_STORE_PROTOCOL_BOT}));
  UINT16 *languages = nullptr, table_size = 0;
  ASSERT_EQ(io->UsbGetSupportedLanguages(io, &languages, &table_size), EFI_SUCCESS);
  // The size is in bytes: 2 bytes are one 16-bit language id, so languages[0] is the only valid
  // element.
  ASSERT_EQ(table_size, 2u);
  CHAR16 *serial = nullptr;
  // The string index comes from the device descriptor read above. The returned string is allocated
  // from pool and is freed after the comparison.
  ASSERT_EQ(io->UsbGetStringDescriptor(io, languages[0], device.StrSerialNumber, &serial),
            EFI_SUCCESS);
  EXPECT_EQ(std::u16string(serial), u"ZF8G00000517");
  machine->boot_services()->FreePool(serial);
  // The stick offers a single language, so another id finds no string even with a valid index; the
  // next check does the reverse, an index without a string.
  EXPECT_EQ(io->UsbGetStringDescriptor(io, 0x0407, device.StrSerialNumber, &serial), EFI_NOT_FOUND);
  EXPECT_EQ(io->UsbGetStringDescriptor(io, languages[0], 9, &serial), EFI_NOT_FOUND);

  // The same descriptor over the control pipe.
  EFI_USB_DEVICE_REQUEST request{USB_REQ_TYPE_STANDARD_DEVICE_IN, USB_REQ_GET_DESCRIPTOR,
                                 USB_DESC_TYPE_DEVICE << 8, 0, sizeof(EFI_USB_DEVICE_DESCRIPTOR)};
  EFI_USB_DEVICE_DESCRIPTOR wire{};
  // The start value 0xFF is not the expected result, so the check shows that the transfer stored a
  // status.
  UINT32 status = 0xFF;
  ASSERT_EQ(io->UsbControlTransfer(io, &request, EfiUsbDataIn, 1000, &wire, sizeof(wire), &status),
            EFI_SUCCESS);
  EXPECT_EQ(status, (UINT32)EFI_USB_NOERROR);
  EXPECT_EQ(memcmp(&wire, &device, sizeof(device)), 0);
  // A request code the device does not handle is answered with a stall: the call fails, and status
  // tells why.
  request.Request = 0x33;
  EXPECT_EQ(io->UsbControlTransfer(io, &request, EfiUsbDataIn, 1000, &wire, sizeof(wire), &status),
            EFI_DEVICE_ERROR);
  EXPECT_EQ(status, (UINT32)EFI_USB_ERR_STALL);
}

TEST_F(DevicesTest, FatImageFilesKeepWhatIsWrittenAndBadOnesHaveNoFileSystem) {
  // A FAT16 image made with the volume writer, and a damaged copy of it.
  {
    // 32768 blocks of 512 bytes make an image of 16 MiB, a size that suits FAT16.
    host::SparseStore blank(32768ull * 512);
    host::FatFormatOptions options;
    options.fat_bits = 16;
    options.label = u"IMAGE";
    std::string why;
    ASSERT_TRUE(host::FatVolume::Format(blank, options, &why)) << why;
    Bytes bytes(blank.size());
    blank.Read(0, bytes.data(), bytes.size());
    WriteFile("images/good.img", bytes);
    // The sector size is stored low byte first: 0x10 and 0x02 read as 0x0210, or 528, the number
    // expected in the log below. FAT needs a power of two here, so the volume cannot be mounted.
    bytes[11] = 0x10;  // bytes per sector 0x0210
    bytes[12] = 0x02;
    WriteFile("images/bad.img", bytes);
  }
  std::string ini = R"(
[storage]
disks = stick

[disk:stick]
bus = usb
pci = 0x14.0x0
port = 1
blocks = 100000
table = mbr

[disk:stick:1]
type = fat16
content = fat:images/good.img

[disk:stick:2]
type = fat16
content = fat:images/bad.img
)";
  // The damaged image does not stop the start. Its partition exists without a file system, unlike
  // the faults in the board sections, which make Start fail.
  ASSERT_TRUE(Start(ini)) << error;
  EXPECT_EQ(machine->protocols.Find(storage->PartitionHandle("stick", 2),
                                    gEfiSimpleFileSystemProtocolGuid),
            nullptr);
  EXPECT_TRUE(machine->log.Contains("bytes per sector 528"));
  EFI_FILE_PROTOCOL *root = Root(storage->PartitionHandle("stick", 1));
  ASSERT_NE(root, nullptr);
  EFI_FILE_PROTOCOL *f = nullptr;
  ASSERT_EQ(root->Open(root, &f, const_cast<CHAR16 *>(u"update.cap"),
                       EFI_FILE_MODE_READ | EFI_FILE_MODE_WRITE | EFI_FILE_MODE_CREATE, 0),
            EFI_SUCCESS);
  Bytes capsule = Pattern(5000, 8);
  UINTN size = capsule.size();
  ASSERT_EQ(f->Write(f, &size, capsule.data()), EFI_SUCCESS);
  f->Close(f);
  root->Close(root);
  // The machine is destroyed before the image is opened again, so the check below reads what
  // reached the file on the host and not something still held in memory.
  machine.reset();

  // The image file itself now holds the file.
  std::string why;
  auto image =
      host::FileImageStore::Open((fs::path(dir) / "images/good.img").string(), false, &why);
  ASSERT_TRUE(image) << why;
  // The store passes from image to the volume, which shares its ownership; image is empty
  // afterwards.
  auto volume =
      host::FatVolume::Mount(std::shared_ptr<host::ByteStore>(std::move(image)), true, &why);
  ASSERT_TRUE(volume) << why;
  EXPECT_EQ(volume->label(), u"IMAGE");
  std::shared_ptr<host::FatNode> node;
  // The file was created as update.cap and is found as UPDATE.CAP, because FAT names are looked up
  // without regard to case.
  ASSERT_EQ(volume->Lookup(volume->root(), u"UPDATE.CAP", &node), EFI_SUCCESS);
  Bytes back(node->size);
  size_t done = 0;
  ASSERT_EQ(volume->Read(node, 0, back.size(), back.data(), &done), EFI_SUCCESS);
  EXPECT_EQ(back, capsule);
}

TEST_F(DevicesTest, WrongStorageSectionsAreRefusedWithTheirPlace) {
  // Each message is a fragment that must occur in the error text, so the wording around it may
  // change. Most cases add a faulty section to the valid SATA board. The label case uses 21
  // characters where a FAT label holds 11, and the MBR case asks for partition 5 of a table with
  // four slots.
  struct Case {
    const char *what;
    std::string ini;
    const char *message;
  } cases[] = {
      {"unknown key", SataBoard("[disk:sata0:3]\nblocks = 100\ncolour = blue\n"),
       "[disk:sata0:3] colour: unknown key"},
      {"unknown bus", "[storage]\ndisks = a\n[disk:a]\nbus = scsi\npci = 0x1.0x0\nblocks = 1000\n",
       "not sata, nvme"},
      {"no pci path", "[storage]\ndisks = a\n[disk:a]\nbus = sata\nblocks = 1000\n",
       "[disk:a] pci: missing"},
      {"disk not listed", SataBoard("[disk:other]\nbus = sata\n"), "[disk:other] names a disk"},
      {"overlap", SataBoard("[disk:sata0:3]\nstart = 4096\nblocks = 100\n"), "overlap"},
      {"past the end", SataBoard("[disk:sata0:3]\nstart = 2097100\nblocks = 100\n"),
       "runs past the last usable block"},
      {"MBR partition 5",
       "[storage]\ndisks = a\n[disk:a]\nbus = usb\npci = 0x14.0x0\nblocks = 100000\ntable = "
       "mbr\n[disk:a:5]\nblocks = 10\n",
       "not a partition 1 to 4"},
      {"bad BBS type", SataBoard("[bbs:1]\ntype = tape\n"), "[bbs:1] type"},
      {"BBS disk unknown", SataBoard("[bbs:1]\ntype = hdd\ndisk = nvme9\n"), "no disk 'nvme9'"},
      {"bad image rule", SataBoard("[images]\noutcome = EFI_WHATEVER x\n"), "[images] outcome"},
      {"missing content directory", Replace(SataBoard(), "dir:disks/esp", "dir:nowhere"),
       "nowhere does not exist"},
      {"label too long", Replace(SataBoard(), "TEST ESP", "MUCH TOO LONG A LABEL"), "volume label"},
  };
  // The valid board takes content from this directory. Without it, cases meant to fail for another
  // reason could stop at the missing directory instead.
  fs::create_directories(fs::path(dir) / "disks/esp");
  for (const Case &c : cases) {
    machine.reset();
    EXPECT_FALSE(Start(c.ini)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

// Here the board is valid and only the directory behind its volume changes, so Start has to fail
// while it builds the volume.
TEST_F(DevicesTest, HostDirectoriesThatCannotBeFatVolumesAreRefused) {
  struct Case {
    const char *what;
    // Fills the content directory for one case. The path it gets is relative to the test
    // directory: WriteFile takes it as it is, while direct fs calls must put dir in front.
    std::function<void(const fs::path &)> make;
    const char *message;
  } cases[] = {
      {"names differing only in case",
       [this](const fs::path &d) {
         WriteFile((d / "Readme.txt").string(), Bytes{1});
         // The two files can exist side by side only on a host file system that tells case apart;
         // a FAT directory would hold them under one name.
         WriteFile((d / "README.TXT").string(), Bytes{2});
       },
       "differs from it only in case"},
      {"a name FAT cannot hold",
       [this](const fs::path &d) { WriteFile((d / "a:b").string(), Bytes{1}); },
       "cannot be a FAT name"},
      {"a linked directory",
       [this](const fs::path &d) {
         fs::create_directories(fs::path(dir) / d);
         // The link points to the directory that contains it, so a walk that followed it would go
         // round without end.
         fs::create_directory_symlink(".", fs::path(dir) / d / "loop");
       },
       "symbolic link to a directory"},
      {"more than the volume holds",
       [this](const fs::path &d) {
         WriteFile((d / "big.bin").string(), Bytes{7});
         // Growing the file by resize gives it 120 MiB without writing that much data; its size
         // alone exceeds the volume.
         fs::resize_file(fs::path(dir) / d / "big.bin", 120u << 20);
       },
       "the volume is full"},
  };
  for (const Case &c : cases) {
    machine.reset();
    // The directory is emptied for each case, as files left from the one before would trigger the
    // earlier error again.
    fs::remove_all(fs::path(dir) / "disks/esp");
    c.make("disks/esp");
    EXPECT_FALSE(Start(SataBoard())) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}
