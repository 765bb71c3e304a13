// The board's boot options as NVRAM variables: each form of option becomes the
// EFI_LOAD_OPTION and device path it should, the seed lines read back as those bytes,
// the order and the legacy device groups follow the board, wrong sections are refused,
// and on the x120m board every option names media the machine really has.
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/host/boot_option_config.h"
#include "tests/host_storage/storage_fixture.h"
#include "uefi/protocol/loaded_image.h"
#include "uefi/protocol/usb_io.h"

using namespace storagetest;

namespace {

// An EFI_LOAD_OPTION read back with every length checked.
struct ParsedOption {
  // Stays false until every length has been checked. Fields read before a failure keep their
  // values, so test ok before using them.
  bool ok = false;
  uint32_t attributes = 0;
  std::u16string description;
  std::vector<uint8_t> path;
  std::vector<uint8_t> optional;
};

// Reads 4 bytes of attributes, 2 bytes of path length, a null-terminated UTF-16 description, the
// path, and then whatever is left as optional data. For the description "Full" the path starts at
// 6 + 10 = 16. All values are little-endian and are put together from bytes, so alignment does not
// matter.
ParsedOption ParseLoadOption(const std::vector<uint8_t> &b) {
  ParsedOption o;
  if (b.size() < 6) return o;
  o.attributes = (uint32_t)b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24;
  size_t path_length = b[4] | b[5] << 8;
  size_t at = 6;
  for (;; at += 2) {
    // Checked before both bytes are read, so a description without a terminator ends the parse
    // with ok false instead of running off the buffer.
    if (at + 2 > b.size()) return o;
    char16_t c = (char16_t)(b[at] | b[at + 1] << 8);
    if (!c) break;
    o.description.push_back(c);
  }
  at += 2;
  // The loop guarantees that at is no greater than the size here, so the subtraction cannot wrap,
  // and a path length larger than the remainder is refused before assign uses it.
  if (path_length > b.size() - at) return o;
  o.path.assign(b.begin() + at, b.begin() + at + path_length);
  o.optional.assign(b.begin() + at + path_length, b.end());
  // The path must end exactly where its declared length does; an end node that comes early, or
  // none at all, makes the option invalid.
  o.ok = host::DevicePathSize(o.path.data(), o.path.size()) == o.path.size();
  return o;
}

// One option for each form, plus the disk and BBS entries they need. The order lists three of the
// six options and not in number order, so sorting or adding the others would show. The raw string
// keeps the backslashes of the file paths single.
const char *kOptions = R"(
[boot-option:0000]
description = Full
target = sata0:1:\EFI\zep\osloader.efi
load-options = quiet

[boot-option:0001]
description = Short
target = sata0:1:\EFI\zep\osloader.efi
form = short
active = no

[boot-option:0002]
description = Stick
target = stick:1
form = usb-wwid

[boot-option:0003]
description = Any stick
target = stick
form = usb-class
hidden = yes

[boot-option:000A]
description = File system
target = sata0:1

[boot-option:0010]
description = Hard Drive
legacy = hdd

[boot]
order = 0010 0000 000A

[disk:stick]
bus = usb
pci = 0x14.0x0
port = 3
blocks = 100000
vendor-id = 0x5A45
product-id = 0x5542
serial = SN-77
table = mbr

[disk:stick:1]
blocks = rest

[bbs:0]
type = floppy
priority = 0xFFFF

[bbs:1]
type = hdd
disk = sata0

[bbs:2]
type = network

[bbs:3]
type = hdd
disk = stick
)";

// Runs the three parsers in sequence, as each needs the result of the one before. The first
// failure stops the chain, so the error text is from the stage that failed.
bool Parse(const std::string &ini, const std::string &dir, host::BootConfig *boot,
           std::string *error) {
  host::BoardDescription board;
  host::StorageConfig storage;
  return host::ParseBoardDescription(ini, dir, &board, error) &&
         host::ParseStorageConfig(board, &storage, error) &&
         host::ParseBootConfig(board, storage, boot, error);
}

// The [disk:stick] section in kOptions is not enough: the stick must also be in the board's disk
// list. The 13 characters replaced are exactly "disks = sata0".
std::string WithStick(const std::string &ini) {
  std::string out = ini;
  out.replace(out.find("disks = sata0"), 13, "disks = sata0 stick");
  return out;
}

}  // namespace

TEST_F(StorageTest, EachFormOfOptionBecomesItsLoadOption) {
  host::BootConfig boot;
  ASSERT_TRUE(Parse(WithStick(SataBoard(kOptions)), dir, &boot, &error)) << error;
  struct Case {
    uint16_t number;
    // Active is bit 0 and hidden is bit 3: an ordinary option gives 1, "active = no" gives 0, and
    // the hidden one gives 8 + 1 = 9.
    uint32_t attributes;
    const char16_t *description;
    const char *path;
    // Load options are stored with their terminator, so "quiet" is given with length 6 and becomes
    // 12 bytes. An option without any must have no optional data at all, not a lone terminator.
    std::u16string optional;
  } cases[] = {
      {0x0000, 1, u"Full",
       "PciRoot(0x0)/Pci(0x11,0x0)/Sata(0x1,0xFFFF,0x0)/"
       "HD(1,GPT,11111111-2222-3333-4444-555555555501,0x800,0x32000)/"
       "\\EFI\\zep\\osloader.efi",
       std::u16string(u"quiet", 6)},
      {0x0001, 0, u"Short",
       "HD(1,GPT,11111111-2222-3333-4444-555555555501,0x800,0x32000)/\\EFI\\zep\\osloader.efi",
       u""},
      {0x0002, 1, u"Stick", "UsbWwid(0x5A45,0x5542,0x0,\"SN-77\")", u""},
      {0x0003, 9, u"Any stick", "UsbClass(0x5A45,0x5542,0xFF,0xFF,0xFF)", u""},
      {0x000A, 1, u"File system",
       "PciRoot(0x0)/Pci(0x11,0x0)/Sata(0x1,0xFFFF,0x0)/"
       "HD(1,GPT,11111111-2222-3333-4444-555555555501,0x800,0x32000)",
       u""},
      {0x0010, 1, u"Hard Drive", "BBS(HD,Hard Drive,0x0)", u""},
  };
  ASSERT_EQ(boot.options.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); i++) {
    const Case &c = cases[i];
    ASSERT_EQ(boot.options[i].number, c.number);
    // Encodes and then parses with the checker above, so what is compared is the stored byte form
    // and not just the parsed configuration.
    ParsedOption o = ParseLoadOption(host::EncodeLoadOption(boot.options[i]));
    ASSERT_TRUE(o.ok) << c.number;
    EXPECT_EQ(o.attributes, c.attributes) << c.number;
    EXPECT_EQ(o.description, c.description);
    EXPECT_EQ(host::DevicePathText(o.path.data(), o.path.size()), c.path);
    std::vector<uint8_t> optional;
    // Splits each character into low byte and high byte, the order in which the option stores
    // UTF-16.
    for (char16_t ch : c.optional)
      optional.push_back((uint8_t)ch), optional.push_back((uint8_t)(ch >> 8));
    EXPECT_EQ(o.optional, optional) << c.number;
  }
  // The board's order is kept as written. In the group below, 2 is the hard-disk type as four
  // bytes, and 6 is the length, which counts itself and two 2-byte entries; the entries are BBS
  // numbers 1 and 3, without the floppy and the network device.
  EXPECT_EQ(boot.order, (std::vector<uint16_t>{0x0010, 0x0000, 0x000A}));
  // One hard-disk group for the legacy option: the HDD entries in table order.
  EXPECT_EQ(boot.legacy_dev_order, (std::vector<uint8_t>{2, 0, 0, 0, 6, 0, 1, 0, 3, 0}));
}

TEST_F(StorageTest, SeedLinesReadBackAsTheVariables) {
  host::BootConfig boot;
  ASSERT_TRUE(Parse(WithStick(SataBoard(kOptions)), dir, &boot, &error)) << error;
  std::vector<host::SeedVariable> variables;
  ASSERT_TRUE(host::ParseNvramSeed(host::BootSeedLines(boot), "seed", &variables, &error)) << error;
  // The two extra variables are BootOrder and LegacyDevOrder, which follow the options at indexes
  // 6 and 7.
  ASSERT_EQ(variables.size(), boot.options.size() + 2);
  for (size_t i = 0; i < boot.options.size(); i++) {
    // 7 is non-volatile, boot-service and runtime access together: 1 + 2 + 4.
    EXPECT_EQ(variables[i].attributes, 7u);
    EXPECT_TRUE(EfiGuidEqual(&variables[i].guid, &host::kGlobalVariableGuid));
    EXPECT_EQ(variables[i].data, host::EncodeLoadOption(boot.options[i]));
  }
  EXPECT_EQ(variables[0].name, u"Boot0000");
  // Index 4 is option 000A, since the options come in rising number order; the name uses four
  // upper-case hexadecimal digits.
  EXPECT_EQ(variables[4].name, u"Boot000A");
  EXPECT_EQ(variables[6].name, u"BootOrder");
  // Each number takes two bytes, low byte first, so 0x0010 becomes 10 00.
  EXPECT_EQ(variables[6].data, (std::vector<uint8_t>{0x10, 0, 0, 0, 0x0A, 0}));
  EXPECT_EQ(variables[7].name, u"LegacyDevOrder");
  EXPECT_TRUE(EfiGuidEqual(&variables[7].guid, &host::kLegacyDevOrderGuid));
}

TEST_F(StorageTest, WrongBootOptionsAreRefused) {
  struct Case {
    const char *what;
    const char *section;
    // A part of the expected error. Matching it makes sure the section is refused for the reason
    // under test and not for some other mistake in it.
    const char *message;
  } cases[] = {
      {"no description", "[boot-option:0001]\ntarget = sata0:1\n", "description: missing"},
      {"both kinds", "[boot-option:0001]\ndescription = x\ntarget = sata0:1\nlegacy = hdd\n",
       "either target or legacy"},
      {"missing partition", "[boot-option:0001]\ndescription = x\ntarget = sata0:7\n",
       "no partition '7'"},
      {"unknown disk", "[boot-option:0001]\ndescription = x\ntarget = nvme3:1\n",
       "no disk 'nvme3'"},
      {"relative file", "[boot-option:0001]\ndescription = x\ntarget = sata0:1:EFI\\a.efi\n",
       "does not start with \\"},
      {"USB form on SATA", "[boot-option:0001]\ndescription = x\ntarget = sata0\nform = usb-wwid\n",
       "needs a USB disk"},
      {"number", "[boot-option:12345]\ndescription = x\ntarget = sata0:1\n",
       "four hexadecimal digits"},
      {"unknown key", "[boot-option:0001]\ndescription = x\ntarget = sata0:1\npriority = 1\n",
       "priority: unknown key"},
      {"order", "[boot]\norder = 0001 xyz\n", "'xyz' is not four hexadecimal digits"},
  };
  for (const Case &c : cases) {
    host::BootConfig boot;
    EXPECT_FALSE(Parse(SataBoard(c.section), dir, &boot, &error)) << c.what;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
  }
}

// The board as the build made it: its seed's boot options name the media its disks hold.
TEST(X120mBoard, EveryBootOptionNamesMediaTheBoardHas) {
  std::string board_dir = std::string(FW_BUILD_DIR) + "/boards/x120m";
  host::MachineOptions options;
  std::string error;
  ASSERT_TRUE(host::LoadBoardDescription(board_dir, &options.board, &error)) << error;
  auto machine = std::make_unique<host::Machine>(options);
  ASSERT_TRUE(host::ConnectStorage(*machine, &error)) << error;
  // Stores the seed variables in the machine before any image is loaded, with the attributes and
  // data the board gives them.
  for (const host::SeedVariable &v : options.board.seed_variables)
    machine->variables.Put(v.name, v.guid, v.attributes, v.data);

  // Points into options.board.seed_variables, like the list below, so that vector must not change
  // while these are in use.
  const host::SeedVariable *order = nullptr;
  std::vector<const host::SeedVariable *> boot;
  for (const host::SeedVariable &v : options.board.seed_variables) {
    if (v.name == u"BootOrder") order = &v;
    // Takes names of eight characters that begin with "Boot", such as Boot0000; BootOrder has nine
    // and is left out.
    if (v.name.size() == 8 && v.name.compare(0, 4, u"Boot") == 0) boot.push_back(&v);
  }
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->data, (std::vector<uint8_t>{0, 0, 1, 0, 2, 0, 3, 0}));
  ASSERT_EQ(boot.size(), 4u);
  std::vector<std::u16string> descriptions;
  for (const host::SeedVariable *v : boot) {
    ParsedOption o = ParseLoadOption(v->data);
    ASSERT_TRUE(o.ok);
    // Added before the branches below that skip ahead, so the final comparison covers all four
    // options.
    descriptions.push_back(o.description);
    EXPECT_EQ(o.attributes, 1u);
    // A device-path node starts with its type, its subtype and a 2-byte length; the first node is
    // enough to tell the forms of option apart.
    const uint8_t *first = o.path.data();
    if (first[0] == BBS_DEVICE_PATH) continue;  // the legacy option: below
    if (first[0] == MESSAGING_DEVICE_PATH && first[1] == MSG_USB_WWID_DP) {
      // The stick's descriptor and serial number match the short USB form.
      host::Storage *storage = host::FindStorage(*machine);
      auto *io = static_cast<EFI_USB_IO_PROTOCOL *>(
          machine->protocols.Find(storage->DiskHandle("usb0"), gEfiUsbIoProtocolGuid));
      ASSERT_NE(io, nullptr);
      EFI_USB_DEVICE_DESCRIPTOR d;
      io->UsbGetDeviceDescriptor(io, &d);
      uint16_t vendor, product;
      // In the USB WWID node the vendor follows the 4-byte header and the 2-byte interface number.
      // Copying the bytes avoids reading through a pointer that may not be aligned.
      memcpy(&vendor, first + 6, 2);
      memcpy(&product, first + 8, 2);
      EXPECT_EQ(vendor, d.IdVendor);
      EXPECT_EQ(product, d.IdProduct);
      CHAR16 *serial = nullptr;
      // 0x0409 is the language ID for US English, and the descriptor holds the index of the serial
      // string, not the string itself.
      ASSERT_EQ(io->UsbGetStringDescriptor(io, 0x0409, d.StrSerialNumber, &serial), EFI_SUCCESS);
      std::u16string node_serial;
      // The serial fills the node from offset 10 to its length and has no terminator, so the node
      // length sets the end. Five characters would make a node of 20 bytes, read at offsets 10 to
      // 18.
      for (size_t i = 10; i + 1 < (size_t)(first[2] | first[3] << 8); i += 2)
        node_serial.push_back((char16_t)(first[i] | first[i + 1] << 8));
      EXPECT_EQ(node_serial, std::u16string(serial));
      // The string was allocated for the caller and is freed after the comparison has copied it.
      machine->boot_services()->FreePool(serial);
      continue;
    }
    EFI_HANDLE image = nullptr;
    EXPECT_EQ(machine->boot_services()->LoadImage(
                  TRUE, machine->firmware_image_handle(),
                  reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(o.path.data()), nullptr, 0, &image),
              EFI_SUCCESS)
        << host::DevicePathText(o.path.data(), o.path.size());
  }
  EXPECT_EQ(descriptions, (std::vector<std::u16string>{u"OS Loader", u"OS Loader (SATA)",
                                                       u"UEFI: ZEP Flash Disk", u"Hard Drive"}));
  // Every file system also has the removable-media default file.
  for (EFI_HANDLE fs : machine->protocols.HandlesWith(gEfiSimpleFileSystemProtocolGuid)) {
    // The protocol gives just a pointer to the path, so the length is found by walking the nodes
    // to the end node.
    std::vector<uint8_t> path(
        static_cast<const uint8_t *>(machine->protocols.Find(fs, gEfiDevicePathProtocolGuid)),
        static_cast<const uint8_t *>(machine->protocols.Find(fs, gEfiDevicePathProtocolGuid)) +
            host::DevicePathSize(machine->protocols.Find(fs, gEfiDevicePathProtocolGuid)));
    path = host::JoinDevicePath(
        {host::DevicePathWithoutEnd(path), host::FilePathNode(u"\\EFI\\BOOT\\BOOTX64.EFI")});
    EFI_HANDLE image = nullptr;
    EXPECT_EQ(machine->boot_services()->LoadImage(
                  TRUE, machine->firmware_image_handle(),
                  reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(path.data()), nullptr, 0, &image),
              EFI_SUCCESS)
        << host::DevicePathText(path.data(), path.size());
  }
  // Fixes the number of file systems, so the loop above cannot pass by finding none.
  EXPECT_EQ(machine->protocols.HandlesWith(gEfiSimpleFileSystemProtocolGuid).size(), 3u);
}
