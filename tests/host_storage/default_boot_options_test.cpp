// The platform boot manager's default boot options: a machine whose NVRAM holds no boot
// option gets one for each loader on an EFI system partition and for each removable-media
// file, in device order, with BootOrder; a store that holds any boot option is left alone.
#include <cstring>

#include "platform/host/boot_option_config.h"
#include "platform/host/platform_boot_manager.h"
#include "tests/host_storage/storage_fixture.h"

using namespace storagetest;

namespace {

// An EFI_LOAD_OPTION read back with every length checked.
struct Option {
  // Stays false on every early return of ReadOption, so a test has to check it before it looks at
  // the other fields.
  bool ok = false;
  uint32_t attributes = 0;
  std::u16string description;
  std::string path;  // device-path text
};

// Reads the variable as four bytes of attributes, two bytes of path length, a null-terminated
// UTF-16 description and then the device path. A null variable, or one too short for the six
// header bytes, comes back with ok false instead of failing here.
Option ReadOption(const host::Variables::Variable *v) {
  Option o;
  if (!v || v->data.size() < 6) return o;
  const Bytes &b = v->data;
  memcpy(&o.attributes, b.data(), 4);
  // Little-endian, and the shift binds tighter than the or: bytes 2C 01 give 0x2C | 0x100 = 300.
  size_t path_length = b[4] | b[5] << 8;
  size_t at = 6;
  for (;; at += 2) {
    // Checked before both bytes are touched, so a description without a terminator ends here with
    // ok false.
    if (at + 2 > b.size()) return o;
    char16_t c = (char16_t)(b[at] | b[at + 1] << 8);
    if (!c) break;
    o.description.push_back(c);
  }
  // Steps over the terminator. The loop has proved at + 2 <= b.size(), so the subtraction in the
  // next check cannot wrap.
  at += 2;
  if (path_length > b.size() - at) return o;
  // The path has to measure exactly the length the header declares. Bytes after the path are not
  // refused, since the check before this one only asks that the path fits.
  if (host::DevicePathSize(b.data() + at, path_length) != path_length) return o;
  o.path = host::DevicePathText(b.data() + at, path_length);
  o.ok = true;
  return o;
}

// Two SATA disks (a GPT one with an ESP and a data volume, an MBR one with an ESP) and a
// USB stick without a partition table.
const char *kBoard = R"(
[storage]
disks = sata0 mbr0 usb0

[disk:sata0]
bus = sata
pci = 0x11.0x0
port = 0
blocks = 2097152
model = Test SSD

[disk:sata0:1]
type = esp
blocks = 204800
content = dir:disks/esp
fat = 32

[disk:sata0:2]
type = basic-data
blocks = 204800
content = dir:disks/data
fat = 32

[disk:mbr0]
bus = sata
pci = 0x11.0x0
port = 2
blocks = 1048576
model = Old Disk
table = mbr

[disk:mbr0:1]
type = esp
blocks = 204800
content = dir:disks/old
fat = 16

[disk:usb0]
bus = usb
pci = 0x14.0x0
port = 3
blocks = 262144
model = ZEP Stick
table = none

[disk:usb0:1]
content = dir:disks/stick
fat = 16
)";

class DefaultBootOptionsTest : public StorageTest {
 protected:
  // Lays out thirteen host files, of which six should become options; the others each break one
  // rule. The files are written before Start because kBoard names these directories as partition
  // contents.
  void StartBoard() {
    WriteFile("disks/esp/EFI/zep/osloader.efi", Loader("osloader"));
    WriteFile("disks/esp/EFI/zep/readme.txt", Bytes{'h', 'i'});
    WriteFile("disks/esp/EFI/zep/broken.efi", Pattern(600, 3));  // no PE image
    WriteFile("disks/esp/EFI/zep/driver.efi", fwtools::BuildPe32Image({"driver"}));  // a driver
    WriteFile("disks/esp/EFI/zep/tools/deeper.efi", Loader("deeper"));  // not directly in the vendor's directory
    WriteFile("disks/esp/EFI/Acme/grub.EFI", Loader("grub"));
    WriteFile("disks/esp/EFI/BOOT/BOOTX64.EFI", Loader("bootx64"));
    WriteFile("disks/esp/EFI/BOOT/extra.efi", Loader("extra"));  // the removable path is the one file there
    WriteFile("disks/data/EFI/BOOT/BOOTX64.EFI", Loader("databoot"));
    WriteFile("disks/data/EFI/other/other.efi", Loader("other"));  // not on a system partition
    WriteFile("disks/old/EFI/old/old.efi", Loader("old"));
    WriteFile("disks/stick/EFI/BOOT/BOOTX64.EFI", Loader("stick"));
    WriteFile("disks/stick/EFI/stick/stick.efi", Loader("stickvendor"));  // not a system partition
    ASSERT_TRUE(Start(kBoard)) << error;
  }
  // Looks only under the global variable GUID, so a variable of the same name from another vendor
  // is not found; a missing one gives nullptr.
  const host::Variables::Variable *Var(const std::u16string &name) {
    return machine->variables.Find(name, host::kGlobalVariableGuid);
  }
  // Gives the text of the partition's own device path, so the expected paths follow the board
  // instead of repeating its PCI and port numbers.
  std::string Partition(const char *disk, uint32_t n) { return PathText(storage->PartitionHandle(disk, n)); }
};

TEST_F(DefaultBootOptionsTest, AnEmptyStoreGetsAnOptionForEveryLoaderInDeviceOrder) {
  StartBoard();
  ASSERT_TRUE(host::RegisterDefaultBootOptions(*machine, &error)) << error;
  struct Expected {
    std::u16string description;
    std::string path;
  };
  // Within a partition the vendor loaders come first, then the removable file. sata0's second
  // partition is plain data, so only its BOOTX64.EFI counts; mbr0 has no such file and gives just
  // the vendor option; the stick has no partition table and its description names no partition.
  const Expected expected[] = {
      {u"Acme\\grub.EFI (Test SSD, Partition 1)", Partition("sata0", 1) + "/\\EFI\\Acme\\grub.EFI"},
      {u"zep\\osloader.efi (Test SSD, Partition 1)", Partition("sata0", 1) + "/\\EFI\\zep\\osloader.efi"},
      {u"UEFI: Test SSD, Partition 1", Partition("sata0", 1) + "/\\EFI\\BOOT\\BOOTX64.EFI"},
      {u"UEFI: Test SSD, Partition 2", Partition("sata0", 2) + "/\\EFI\\BOOT\\BOOTX64.EFI"},
      {u"old\\old.efi (Old Disk, Partition 1)", Partition("mbr0", 1) + "/\\EFI\\old\\old.efi"},
      {u"UEFI: ZEP Stick", Partition("usb0", 1) + "/\\EFI\\BOOT\\BOOTX64.EFI"},
  };
  Bytes order;
  for (size_t i = 0; i < std::size(expected); i++) {
    char name[16];
    // Option numbers are four upper-case hex digits, counted from Boot0000 without gaps.
    snprintf(name, sizeof(name), "Boot%04X", (unsigned)i);
    SCOPED_TRACE(name);
    const host::Variables::Variable *v = Var(host::Utf8ToUtf16(name));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->attributes, (UINT32)(EFI_VARIABLE_NON_VOLATILE | EFI_VARIABLE_BOOTSERVICE_ACCESS |
                                      EFI_VARIABLE_RUNTIME_ACCESS));
    Option o = ReadOption(v);
    ASSERT_TRUE(o.ok);
    EXPECT_EQ(o.attributes, host::kLoadOptionActive);
    EXPECT_EQ(host::Utf16ToUtf8(o.description), host::Utf16ToUtf8(expected[i].description));
    EXPECT_EQ(o.path, expected[i].path);
    // BootOrder is an array of little-endian 16-bit numbers, so option 1 adds the bytes 01 00. The
    // six options make twelve bytes, 00 00 up to 05 00.
    order.push_back((uint8_t)i);
    order.push_back(0);
  }
  // The number after the last expected option must be free, which catches a file that got an
  // option it should not have.
  EXPECT_EQ(Var(u"Boot0006"), nullptr);
  ASSERT_NE(Var(u"BootOrder"), nullptr);
  EXPECT_EQ(Var(u"BootOrder")->data, order);

  // Each option's path loads its loader.
  const host::Variables::Variable *first = Var(u"Boot0001");
  // The path starts after the six header bytes and the description with its terminator. Boot0001's
  // description has 40 characters, so at = 6 + 2 * 41 = 88.
  size_t at = 6 + 2 * (ReadOption(first).description.size() + 1);
  EFI_HANDLE image = nullptr;
  // With no source buffer and size 0, LoadImage has to find the file through the device path, so
  // success shows that the stored path leads to a loadable image.
  EXPECT_EQ(machine->boot_services()->LoadImage(
                FALSE, machine->firmware_image_handle(),
                reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(const_cast<uint8_t *>(first->data.data() + at)), nullptr,
                0, &image),
            EFI_SUCCESS);
}

TEST_F(DefaultBootOptionsTest, AStoreWithAnyBootOptionIsLeftAlone) {
  const EFI_GUID kOther = {0x4034591C, 0x48EA, 0x4CDC, {0x86, 0x4F, 0xE7, 0xCB, 0x61, 0xCF, 0xD0, 0xF2}};
  struct Case {
    const char *what;
    std::u16string name;
    EFI_GUID guid;
    bool registers;  // the defaults come all the same
  };
  const Case cases[] = {
      {"a boot option", u"Boot0003", host::kGlobalVariableGuid, false},
      {"a boot option with letters", u"Boot00A0", host::kGlobalVariableGuid, false},
      {"a BootOrder alone", u"BootOrder", host::kGlobalVariableGuid, false},
      {"BootNext is no option", u"BootNext", host::kGlobalVariableGuid, true},
      {"lower-case digits are no option", u"Boot000a", host::kGlobalVariableGuid, true},
      {"another vendor's Boot0003", u"Boot0003", kOther, true},
      {"Boot with five digits", u"Boot00001", host::kGlobalVariableGuid, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // The variables belong to the machine, so dropping it keeps one case's variables out of the
    // next.
    machine.reset();
    StartBoard();
    // Attributes 7 are non-volatile, boot-service and runtime access. The two data bytes are too
    // short for a load option, so the cases turn on the name and the GUID, not on the content.
    ASSERT_TRUE(machine->variables.Put(c.name, c.guid, 7, {1, 0}));
    size_t before = machine->variables.all().size();
    ASSERT_TRUE(host::RegisterDefaultBootOptions(*machine, &error)) << error;
    if (c.registers) {
      EXPECT_NE(Var(u"Boot0000"), nullptr);
      EXPECT_NE(Var(u"BootOrder"), nullptr);
    } else {
      // An equal count shows that nothing was added, and the bytes below show that the existing
      // variable was not rewritten.
      EXPECT_EQ(machine->variables.all().size(), before);
      EXPECT_EQ(machine->variables.Find(c.name, c.guid)->data, (Bytes{1, 0}));
    }
  }
}

// Every volume holds a file but no loader. Registration still reports success, and it leaves no
// variable behind, not even an empty BootOrder.
TEST_F(DefaultBootOptionsTest, NoBootableDeviceWritesNothing) {
  WriteFile("disks/esp/EFI/zep/readme.txt", Bytes{'h', 'i'});
  WriteFile("disks/data/empty.txt", Bytes{});
  WriteFile("disks/old/x.txt", Bytes{});
  WriteFile("disks/stick/x.txt", Bytes{});
  ASSERT_TRUE(Start(kBoard)) << error;
  ASSERT_TRUE(host::RegisterDefaultBootOptions(*machine, &error)) << error;
  EXPECT_TRUE(machine->variables.all().empty());
}

}  // namespace
