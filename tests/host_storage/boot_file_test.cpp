// LoadImage of boot files on the board's drives: full paths and short-form hard-drive
// paths with boot policy true, files that are missing or not images, paths that name
// only a file system, drives not yet connected, images from a buffer, load-file
// devices, and what a started operating-system loader does (it takes the machine over
// with its load options recorded, or returns what the board's image rules say).
#include <cstring>

#include "tests/host_storage/storage_fixture.h"
#include "uefi/protocol/driver_health.h"
#include "uefi/protocol/load_file.h"
#include "uefi/protocol/loaded_image.h"

using namespace storagetest;

namespace {

// Adds three files under disks/esp, two loaders and a text file, and helpers that build device
// paths to them. The path helpers read the storage configuration, so the tests call them after
// Start.
class BootFileTest : public StorageTest {
 protected:
  void SetUp() override {
    StorageTest::SetUp();
    WriteFile("disks/esp/EFI/zep/osloader.efi", Loader("osloader"));
    WriteFile("disks/esp/EFI/BOOT/BOOTX64.EFI", Loader("bootx64"));
    WriteFile("disks/esp/EFI/zep/readme.txt",
              Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
  }
  // Full path of the first partition on sata0, from the PCI root down to the HD node. The index 0
  // here is the partition that PartitionHandle calls number 1.
  std::vector<uint8_t> PartitionPath() {
    const host::DiskConfig *disk = host::FindDisk(storage->config(), "sata0");
    return host::PartitionDevicePath(*disk, disk->partitions[0]);
  }
  // Appends one file-path node for each name. The device path's end node has to come off first, or
  // a reader would stop there and never see the file.
  std::vector<uint8_t> FilePath(const std::vector<uint8_t> &device,
                                std::initializer_list<std::u16string> names) {
    std::vector<std::vector<uint8_t>> nodes{host::DevicePathWithoutEnd(device)};
    for (const std::u16string &n : names) nodes.push_back(host::FilePathNode(n));
    return host::JoinDevicePath(nodes);
  }
  // Starts directly at the hard-drive node, with no controller in front, so the firmware has to
  // find the partition by its signature. A non-zero delta changes that signature to make a path
  // that should match nothing.
  std::vector<uint8_t> ShortPath(const std::u16string &file,
                                 uint8_t last_signature_byte_delta = 0) {
    const host::DiskConfig *disk = host::FindDisk(storage->config(), "sata0");
    std::vector<uint8_t> hd = host::HardDriveNode(*disk, disk->partitions[0]);
    // The signature follows the 4-byte node header, the 4-byte partition number and the 16 bytes
    // of start and size, so it begins at offset 24 and ends at 39. A delta of 1 turns the final 01
    // into 02.
    hd[4 + 4 + 16 + 15] += last_signature_byte_delta;  // the signature's last byte
    return host::JoinDevicePath({hd, host::FilePathNode(file)});
  }
  // Takes the path by value, which gives a writable copy that lives through the call and leaves
  // the caller's vector unchanged. With no source buffer, the image must come from the path
  // itself.
  EFI_STATUS Load(std::vector<uint8_t> path, EFI_HANDLE *image, BOOLEAN boot_policy = TRUE) {
    return machine->boot_services()->LoadImage(
        boot_policy, machine->firmware_image_handle(),
        reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(path.data()), nullptr, 0, image);
  }
  EFI_LOADED_IMAGE_PROTOCOL *Loaded(EFI_HANDLE image) {
    return Protocol<EFI_LOADED_IMAGE_PROTOCOL>(image, gEfiLoadedImageProtocolGuid);
  }
};

}  // namespace

TEST_F(BootFileTest, FullAndShortFormPathsLoadFromThePartition) {
  ASSERT_TRUE(Start(SataBoard())) << error;
  // Partition numbers count from 1. Every path form below, the short one included, must resolve to
  // this same handle.
  EFI_HANDLE esp = storage->PartitionHandle("sata0", 1);
  struct Case {
    const char *what;
    std::vector<uint8_t> path;
  } cases[] = {
      {"full path", FilePath(PartitionPath(), {u"\\EFI\\zep\\osloader.efi"})},
      {"full path in two file-path nodes",
       FilePath(PartitionPath(), {u"\\EFI", u"ZEP\\OSLOADER.EFI"})},
      {"short form", ShortPath(u"\\EFI\\zep\\osloader.efi")},
  };
  for (const Case &c : cases) {
    EFI_HANDLE image = nullptr;
    ASSERT_EQ(Load(c.path, &image), EFI_SUCCESS) << c.what;
    EFI_LOADED_IMAGE_PROTOCOL *li = Loaded(image);
    ASSERT_NE(li, nullptr);
    EXPECT_EQ(li->DeviceHandle, esp) << c.what;
    // Either spelling is accepted because the two-node case asks for "ZEP\OSLOADER.EFI" while the
    // file was written in lower case. That case also shows that lookup ignores case and that a
    // separator is supplied between "\EFI" and the next node.
    EXPECT_EQ(host::DevicePathText(li->FilePath).find("osloader.efi") != std::string::npos ||
                  host::DevicePathText(li->FilePath).find("OSLOADER.EFI") != std::string::npos,
              true)
        << host::DevicePathText(li->FilePath);
    // Unloaded before the next case, so no image from an earlier path form is still loaded when
    // the next one is tried.
    EXPECT_EQ(machine->boot_services()->UnloadImage(image), EFI_SUCCESS);
  }
}

TEST_F(BootFileTest, PathsThatServeNoImageAreRefused) {
  ASSERT_TRUE(Start(SataBoard())) << error;
  struct Case {
    const char *what;
    std::vector<uint8_t> path;
    // EFI_NOT_FOUND means that nothing could be read at the path; EFI_LOAD_ERROR means that a file
    // was read but is not an image, as with readme.txt. The data-partition case names a file that
    // exists on the first partition, so a full path must not fall back to another partition.
    EFI_STATUS status;
  } cases[] = {
      {"missing file", FilePath(PartitionPath(), {u"\\EFI\\zep\\gone.efi"}), EFI_NOT_FOUND},
      {"a directory", FilePath(PartitionPath(), {u"\\EFI\\zep"}), EFI_NOT_FOUND},
      {"only the file system", PartitionPath(), EFI_NOT_FOUND},
      {"not an image", FilePath(PartitionPath(), {u"\\EFI\\zep\\readme.txt"}), EFI_LOAD_ERROR},
      {"short form of no partition", ShortPath(u"\\EFI\\zep\\osloader.efi", 1), EFI_NOT_FOUND},
      {"the data partition (no file system)",
       FilePath(
           host::PartitionDevicePath(*host::FindDisk(storage->config(), "sata0"),
                                     host::FindDisk(storage->config(), "sata0")->partitions[1]),
           {u"\\EFI\\BOOT\\BOOTX64.EFI"}),
       EFI_NOT_FOUND},
  };
  for (const Case &c : cases) {
    EFI_HANDLE image = nullptr;
    EXPECT_EQ(Load(c.path, &image), c.status) << c.what;
    // These failures leave the handle untouched, unlike a security violation, which does return
    // one.
    EXPECT_EQ(image, nullptr);
  }
}

TEST_F(BootFileTest, DrivesNotConnectedServeNothingUntilTheyAre) {
  std::string ini = SataBoard();
  // Replaces the 10 characters of the section header and its newline with the same header plus a
  // connect setting, so the key lands inside [storage].
  ini.replace(ini.find("[storage]\n"), 10, "[storage]\nconnect = none\n");
  ASSERT_TRUE(Start(ini)) << error;
  EFI_HANDLE image = nullptr;
  std::vector<uint8_t> path = ShortPath(u"\\EFI\\BOOT\\BOOTX64.EFI");
  EXPECT_EQ(Load(path, &image), EFI_NOT_FOUND);
  // The last argument asks for a recursive connect. The path needs the disk, its partition and the
  // file system on it, not just the controller, and the same path that failed above must then
  // load.
  ASSERT_EQ(machine->boot_services()->ConnectController(storage->ControllerHandle("sata0"), nullptr,
                                                        nullptr, TRUE),
            EFI_SUCCESS);
  EXPECT_EQ(Load(path, &image), EFI_SUCCESS);
}

TEST_F(BootFileTest, AStartedLoaderTakesOverWithItsLoadOptions) {
  ASSERT_TRUE(Start(SataBoard())) << error;
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(Load(FilePath(PartitionPath(), {u"\\EFI\\zep\\osloader.efi"}), &image), EFI_SUCCESS);
  EFI_LOADED_IMAGE_PROTOCOL *li = Loaded(image);
  // LoadOptions is a bare pointer into this array, and the array is static so that it outlives the
  // test body.
  static char16_t options[] = u"boot-profile=default";
  li->LoadOptions = options;
  // Size in bytes with the terminator: 20 characters and the null make 21 units, or 42 bytes.
  li->LoadOptionsSize = sizeof(options);
  try {
    // A loader that takes the machine over does not return; the host ends the boot by throwing
    // BootEnded. Reaching the next line therefore means failure.
    machine->boot_services()->StartImage(image, nullptr, nullptr);
    FAIL() << "the loader returned";
  } catch (const host::BootEnded &ended) {
    // The end names the loader by its full device path: controller, partition and file together.
    EXPECT_EQ(ended.end.kind, host::BootEnd::Booted);
    EXPECT_EQ(ended.end.detail,
              "PciRoot(0x0)/Pci(0x11,0x0)/Sata(0x1,0xFFFF,0x0)/"
              "HD(1,GPT,11111111-2222-3333-4444-555555555501,0x800,0x32000)/"
              "\\EFI\\zep\\osloader.efi");
  }
  ASSERT_EQ(machine->images.launches().size(), 1u);
  const host::Images::Launch &launch = machine->images.launches()[0];
  EXPECT_EQ(launch.name, "osloader");
  // The text form drops the terminator, while the raw bytes checked next keep all 42.
  EXPECT_EQ(launch.load_options_text, u"boot-profile=default");
  EXPECT_EQ(launch.load_options.size(), sizeof(options));
}

TEST_F(BootFileTest, TheBoardsImageRulesDecideWhatLoadersDo) {
  // Rules can name an image by file path or by the loader's own name. For osloader both an outcome
  // and a load failure are set, and the load failure wins: its start gives EFI_SECURITY_VIOLATION,
  // never EFI_ABORTED.
  ASSERT_TRUE(
      Start(SataBoard("[images]\noutcome = EFI_SUCCESS \\EFI\\BOOT\\BOOTX64.EFI\n"
                      "outcome = EFI_ABORTED osloader\n"
                      "load-failure = EFI_SECURITY_VIOLATION \\EFI\\zep\\osloader.efi\n")))
      << error;
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(Load(FilePath(PartitionPath(), {u"\\EFI\\BOOT\\BOOTX64.EFI"}), &image), EFI_SUCCESS);
  EXPECT_EQ(machine->boot_services()->StartImage(image, nullptr, nullptr),
            EFI_SUCCESS);  // back to the caller
  // A security violation leaves the image loaded but refuses its start.
  EXPECT_EQ(Load(FilePath(PartitionPath(), {u"\\EFI\\zep\\osloader.efi"}), &image),
            EFI_SECURITY_VIOLATION);
  // The handle is returned despite the error status, so a caller that drops it on failure would
  // leave the image loaded.
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(machine->boot_services()->StartImage(image, nullptr, nullptr), EFI_SECURITY_VIOLATION);
  // The refused start is not counted as a launch; the single entry is from BOOTX64.EFI.
  EXPECT_EQ(machine->images.launches().size(), 1u);
}

TEST_F(BootFileTest, ImagesFromABufferNameTheirDevice) {
  ASSERT_TRUE(Start(SataBoard())) << error;
  Bytes bytes = Loader("frombuffer");
  // SetUp writes no copy.efi, so the image can come only from the buffer. The path just tells
  // where the image is said to come from.
  std::vector<uint8_t> path = FilePath(PartitionPath(), {u"\\EFI\\zep\\copy.efi"});
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(
      machine->boot_services()->LoadImage(FALSE, machine->firmware_image_handle(),
                                          reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(path.data()),
                                          bytes.data(), bytes.size(), &image),
      EFI_SUCCESS);
  // The path is split in two: the part that matches a handle becomes DeviceHandle, and the
  // remaining file node becomes FilePath.
  EXPECT_EQ(Loaded(image)->DeviceHandle, storage->PartitionHandle("sata0", 1));
  EXPECT_EQ(host::DevicePathText(Loaded(image)->FilePath), "\\EFI\\zep\\copy.efi");
}

TEST_F(BootFileTest, LoadFileDevicesServeTheirBootFile) {
  ASSERT_TRUE(Start(SataBoard())) << error;
  // The node header is left empty here because DevicePathNode gets the type and subtype as
  // arguments; the + 4 and - 4 below pass just the body that follows the header.
  MAC_ADDR_DEVICE_PATH mac{{}, {{0x52, 0x54, 0x00, 0x12, 0x34, 0x56}}, 1};
  std::vector<uint8_t> device = host::JoinDevicePath(
      {host::DevicePathWithoutEnd(
           host::ControllerDevicePath(*host::FindDisk(storage->config(), "sata0"))),
       host::DevicePathNode(MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP,
                            reinterpret_cast<uint8_t *>(&mac) + 4, sizeof(mac) - 4)});
  Bytes netboot = Loader("netboot");
  // The device sits on the controller's path with a MAC node added, so it has a path of its own
  // and no file system behind it.
  ASSERT_NE(storage->AddLoadFileDevice(device, u"netboot.efi", netboot), nullptr);
  EFI_HANDLE image = nullptr;
  ASSERT_EQ(Load(device, &image), EFI_SUCCESS);  // boot policy: the device's own boot file
  EXPECT_EQ(Loaded(image)->DeviceHandle,
            machine->protocols.HandlesWith(gEfiLoadFileProtocolGuid).at(0));
  // With boot policy false the device no longer picks its file: the path must name it. A different
  // name is not found, and the right one matches in upper case too.
  EXPECT_EQ(Load(FilePath(device, {u"\\other.efi"}), &image, FALSE), EFI_NOT_FOUND);
  EXPECT_EQ(Load(FilePath(device, {u"\\NETBOOT.EFI"}), &image, FALSE), EFI_SUCCESS);
}

TEST_F(BootFileTest, AControllerInNeedOfRepairServesItsFilesOnceRepaired) {
  std::string ini = SataBoard();
  // Puts the health key in the section that holds the port, by replacing the 9 characters of that
  // line with the line and the new key.
  ini.replace(ini.find("port = 1\n"), 9, "port = 1\nhealth = repair-required\n");
  ASSERT_TRUE(Start(ini)) << error;
  std::vector<uint8_t> path = ShortPath(u"\\EFI\\zep\\osloader.efi");
  std::vector<uint8_t> full = FilePath(PartitionPath(), {u"\\EFI\\zep\\osloader.efi"});
  EFI_HANDLE image = nullptr;
  // The full path fails because the disk below the controller has no handle yet, as the next check
  // shows.
  EXPECT_EQ(Load(full, &image), EFI_NOT_FOUND);
  EXPECT_EQ(storage->DiskHandle("sata0"), nullptr);

  // The handle nearest the boot device is the controller; its driver holds it and
  // carries driver health.
  EFI_DEVICE_PATH_PROTOCOL *rest = reinterpret_cast<EFI_DEVICE_PATH_PROTOCOL *>(full.data());
  EFI_HANDLE nearest = nullptr;
  // LocateDevicePath moves rest past the part it matched. It is a separate pointer into full,
  // whose bytes stay as they were and are used again after the repair.
  ASSERT_EQ(
      machine->boot_services()->LocateDevicePath(&gEfiDevicePathProtocolGuid, &rest, &nearest),
      EFI_SUCCESS);
  EXPECT_EQ(nearest, storage->ControllerHandle("sata0"));
  EFI_OPEN_PROTOCOL_INFORMATION_ENTRY *entries = nullptr;
  UINTN count = 0;
  ASSERT_EQ(machine->boot_services()->OpenProtocolInformation(nearest, &gEfiDevicePathProtocolGuid,
                                                              &entries, &count),
            EFI_SUCCESS);
  // Exactly one open is expected, and by a driver, so entry 0 is certain to name the driver that
  // manages the controller.
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(entries[0].Attributes, (UINT32)EFI_OPEN_PROTOCOL_BY_DRIVER);
  EFI_HANDLE driver = entries[0].AgentHandle;
  // The caller owns the returned array; the driver handle is copied out before the array is freed.
  machine->boot_services()->FreePool(entries);
  auto *health = Protocol<EFI_DRIVER_HEALTH_PROTOCOL>(driver, gEfiDriverHealthProtocolGuid);
  ASSERT_NE(health, nullptr);
  // Starts as a value that is not expected, so the check below passes only if the call really
  // writes the status.
  EFI_DRIVER_HEALTH_STATUS status = EfiDriverHealthStatusFailed;
  ASSERT_EQ(health->GetHealthStatus(health, nearest, nullptr, &status, nullptr, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(status, EfiDriverHealthStatusRepairRequired);
  EXPECT_EQ(health->GetHealthStatus(health, driver, nullptr, &status, nullptr, nullptr),
            EFI_UNSUPPORTED);  // not its controller

  // The repair alone brings up the disk and its file system: both loads below succeed without the
  // test calling ConnectController.
  ASSERT_EQ(health->Repair(health, nearest, nullptr, nullptr), EFI_SUCCESS);
  ASSERT_EQ(health->GetHealthStatus(health, nearest, nullptr, &status, nullptr, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(status, EfiDriverHealthStatusHealthy);
  EXPECT_EQ(Load(full, &image), EFI_SUCCESS);
  EXPECT_EQ(Load(path, &image), EFI_SUCCESS);

  // A failed controller stays failed.
  machine.reset();
  // Run after the first machine is gone; the 15 characters of "repair-required" give way to
  // "failed" and a new board is started from the text.
  ini.replace(ini.find("repair-required"), 15, "failed");
  ASSERT_TRUE(Start(ini)) << error;
  // The earlier health pointer belonged to the destroyed machine, so the protocol is looked up
  // again in the new one.
  health = static_cast<EFI_DRIVER_HEALTH_PROTOCOL *>(
      machine->protocols.Find(machine->protocols.HandlesWith(gEfiDriverHealthProtocolGuid).at(0),
                              gEfiDriverHealthProtocolGuid));
  EXPECT_EQ(health->Repair(health, storage->ControllerHandle("sata0"), nullptr, nullptr),
            EFI_DEVICE_ERROR);
  // A null controller asks for the health of the driver as a whole, and one failed controller is
  // enough to make that Failed.
  ASSERT_EQ(health->GetHealthStatus(health, nullptr, nullptr, &status, nullptr, nullptr),
            EFI_SUCCESS);
  EXPECT_EQ(status, EfiDriverHealthStatusFailed);
}
