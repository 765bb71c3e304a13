// Launching boot options: short-form paths, whole file systems, USB sticks found by their
// identity, the removable-media walk and what a failed start leaves on the screen.
#include <filesystem>
#include <fstream>

#include "engine/boot_launch.h"
#include "engine/post_window.h"
#include "platform/host/consoles.h"
#include "tests/engine_boot_options/boot_fixture.h"
#include "tools/fv/pe_writer.h"

namespace boottest {
namespace {

namespace fs = std::filesystem;

// Four file systems, in this handle order: the SATA ESP with the OS loader, an empty SATA
// partition, a SATA partition with the default boot file, and a USB stick (on port 5)
// with the default boot file.
class LaunchTest : public BootOptionsTest {
 protected:
  void SetUp() override {
    BootOptionsTest::SetUp();
    root = fs::path(testing::TempDir()) / ("launch_" + std::to_string(getpid()));
    fs::remove_all(root);
    Loader(root / "esp" / "EFI" / "zep" / "osloader.efi", "osloader");
    fs::create_directories(root / "empty");
    Loader(root / "boot" / "EFI" / "BOOT" / "BOOTX64.EFI", "satadefault");
    Loader(root / "stick" / "EFI" / "BOOT" / "BOOTX64.EFI", "stickdefault");
    std::string ini = R"(
[storage]
disks = sata0 sata1 sata2 usb0
[disk:sata0]
bus = sata
pci = 0x11.0x0
port = 0
blocks = 400000
[disk:sata0:1]
type = esp
blocks = 200000
content = dir:)" + (root / "esp").string() + R"(
[disk:sata1]
bus = sata
pci = 0x11.0x0
port = 1
blocks = 400000
[disk:sata1:1]
type = basic-data
blocks = 200000
content = dir:)" + (root / "empty").string() + R"(
[disk:sata2]
bus = sata
pci = 0x11.0x0
port = 2
blocks = 400000
[disk:sata2:1]
type = basic-data
blocks = 200000
content = dir:)" + (root / "boot").string() + R"(
[disk:usb0]
bus = usb
pci = 0x14.0x0
port = 5
blocks = 262144
vendor-id = 0x5A45
product-id = 0x5542
serial = ZF8G00000517
table = mbr
[disk:usb0:1]
type = fat32
blocks = rest
content = dir:)" + (root / "stick").string() + "\n";
    UseBoard(ini);
    Start();
    std::string error;
    ASSERT_TRUE(host::ConnectConsoles(*machine, &error)) << error;
    // The loaders come back, so that one test can launch several.
    machine->images.SetOutcome(".efi", {host::Images::Outcome::Return, EFI_SUCCESS});
    machine->images.SetOutcome(".EFI", {host::Images::Outcome::Return, EFI_SUCCESS});
  }
  void TearDown() override {
    BootOptionsTest::TearDown();
    fs::remove_all(root);
  }
  static void Loader(const fs::path &path, const std::string &name) {
    fs::create_directories(path.parent_path());
    fwtools::PeImageSpec pe;
    pe.name = name;
    pe.subsystem = EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION;
    fwtools::Bytes image = fwtools::BuildPe32Image(pe, nullptr);
    std::ofstream(path, std::ios::binary).write((const char *)image.data(), (std::streamsize)image.size());
  }
  Bytes PathOf(EFI_HANDLE handle) {
    EFI_DEVICE_PATH_PROTOCOL *dp = nullptr;
    EXPECT_EQ(bs->HandleProtocol(handle, &gEfiDevicePathProtocolGuid, (void **)&dp), EFI_SUCCESS);
    const uint8_t *p = (const uint8_t *)dp;
    return Bytes(p, p + host::DevicePathSize(dp));
  }
  // The path's nodes without its end node.
  static Bytes Head(const Bytes &path) { return Bytes(path.begin(), path.end() - 4); }
  // The last node before the end.
  static Bytes LastNode(const Bytes &path) {
    size_t at = 0, last = 0;
    while (at + 4 <= path.size() && path[at] != 0x7F) {
      last = at;
      at += path[at + 2] | (path[at + 3] << 8);
    }
    return Bytes(path.begin() + last, path.begin() + at);
  }
  static Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes &b : parts) out.insert(out.end(), b.begin(), b.end());
    out.insert(out.end(), {0x7F, 0xFF, 0x04, 0x00});
    return out;
  }
  EFI_STATUS Launch(Bytes path) {
    return LaunchBootImage((EFI_DEVICE_PATH_PROTOCOL *)path.data(), nullptr, 0, FALSE);
  }
  std::string LastLaunch() {
    return machine->images.launches().empty() ? "" : machine->images.launches().back().name;
  }

  fs::path root;
};

TEST_F(LaunchTest, AShortHardDrivePathBootsThePartitionWithItsSignature) {
  Bytes partition = LastNode(PathOf(storage->PartitionHandle("sata0", 1)));
  ASSERT_EQ(partition[0], MEDIA_DEVICE_PATH);
  Bytes file = loadopt::FilePath(u"\\EFI\\zep\\osloader.efi");
  EXPECT_EQ(Launch(Join({partition, Head(file)})), EFI_SUCCESS);
  EXPECT_EQ(LastLaunch(), "osloader");

  // The same partition number on a disk with another signature: nothing to boot.
  size_t launches = machine->images.launches().size();
  Bytes other = partition;
  other[24] ^= 0xFF;  // a byte of the signature
  EXPECT_EQ(Launch(Join({other, Head(file)})), EFI_NOT_FOUND);
  EXPECT_EQ(machine->images.launches().size(), launches);
}

TEST_F(LaunchTest, APathThatNamesAWholeFileSystemBootsItsDefaultFile) {
  EXPECT_EQ(Launch(PathOf(storage->PartitionHandle("sata2", 1))), EFI_SUCCESS);
  EXPECT_EQ(LastLaunch(), "satadefault");
  // A file that is not there behind a file system is not replaced by the default file.
  size_t launches = machine->images.launches().size();
  Bytes missing = Join({Head(PathOf(storage->PartitionHandle("sata2", 1))), Head(loadopt::FilePath(u"\\EFI\\none.efi"))});
  EXPECT_EQ(Launch(missing), EFI_NOT_FOUND);
  EXPECT_EQ(machine->images.launches().size(), launches);
}

TEST_F(LaunchTest, AUsbStickIsFoundByItsIdentityOnAnyPort) {
  auto wwid = [](const std::u16string &serial) {
    Bytes data = loadopt::Fields((uint16_t)0, (uint16_t)0x5A45, (uint16_t)0x5542);
    for (char16_t c : serial) data.insert(data.end(), {(uint8_t)c, (uint8_t)(c >> 8)});
    return loadopt::Node(MESSAGING_DEVICE_PATH, MSG_USB_WWID_DP, data);
  };
  EXPECT_EQ(Launch(Join({wwid(u"ZF8G00000517")})), EFI_SUCCESS);
  EXPECT_EQ(LastLaunch(), "stickdefault");
  EXPECT_EQ(Launch(Join({wwid(u"ZF8G00000999")})), EFI_NOT_FOUND);
  EXPECT_EQ(Launch(Join({wwid(u"")})), EFI_NOT_FOUND);  // the stick has a serial, the node none

  // A class node: mass storage (class 8) is the interface's class, not the device's.
  Bytes mass_storage = loadopt::Node(MESSAGING_DEVICE_PATH, MSG_USB_CLASS_DP,
                                     loadopt::Fields((uint16_t)0xFFFF, (uint16_t)0xFFFF, (uint8_t)0x08,
                                                     (uint8_t)0xFF, (uint8_t)0xFF));
  EXPECT_EQ(Launch(Join({mass_storage})), EFI_SUCCESS);
  EXPECT_EQ(LastLaunch(), "stickdefault");
}

TEST_F(LaunchTest, RemovableMediaBootTriesEveryFileSystemUntilOneStarts) {
  EXPECT_EQ(BootFromRemovableMedia(DEFAULT_REMOVABLE_BOOT_FILE), EFI_SUCCESS);
  // The ESP and the empty partition have no default file: the third file system starts.
  EXPECT_EQ(LastLaunch(), "satadefault");
  EXPECT_EQ(machine->images.launches().size(), 1u);
}

TEST_F(LaunchTest, AnImageThatFailsLeavesABlankScreenReadyForTheNextMessage) {
  machine->images.SetOutcome("Sata(0x2", {host::Images::Outcome::Return, EFI_LOAD_ERROR});
  host::Consoles *consoles = host::FindConsoles(*machine);
  EFI_SIMPLE_TEXT_OUTPUT_PROTOCOL *out = gST->ConOut;
  out->SetAttribute(out, 0x1E);
  out->OutputString(out, (CHAR16 *)u"left over");
  UINT64 status_before = gPostStatus;
  EXPECT_EQ(Launch(PathOf(storage->PartitionHandle("sata2", 1))), EFI_LOAD_ERROR);
  EXPECT_EQ(consoles->text().mode().Attribute, 0x0F);
  EXPECT_FALSE(consoles->text().mode().CursorVisible);
  EXPECT_EQ(consoles->text().RowText(0).find(u"left over"), std::u16string::npos);
  EXPECT_EQ(gPostWindow.CursorRow, consoles->text().rows() - 1);
  EXPECT_EQ(gPostWindow.CursorColumn, 0u);
  EXPECT_EQ(gPostStatus, status_before);  // the phase is put back
}

TEST_F(LaunchTest, BootCurrentNamesTheOptionOnlyWhileItIsLaunched) {
  Bytes path = PathOf(storage->PartitionHandle("sata2", 1));
  PutOption(0x0005, loadopt::LoadOption(kActive, u"Default", path));
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  EXPECT_EQ(LaunchBootOption(0x0005, nullptr, 0), EFI_SUCCESS);
  EXPECT_EQ(machine->images.launches().size(), 1u);
  EXPECT_FALSE(Exists(u"BootCurrent", gEfiGlobalVariableGuid));
  EXPECT_EQ(LaunchBootOption(0x0077, nullptr, 0), EFI_NOT_FOUND);
}

}  // namespace
}  // namespace boottest
