// A simulated machine for the file-access layer: a SATA disk with an ESP, two USB sticks
// without partition tables (each a FAT volume from a host directory), a firmware volume
// built with the volume tools, a load-file device and the driver's library globals. The
// tests find every list index the way the layer does (LocateHandleBuffer order) and check
// at the end of each test that the layer gave back all the pool it took.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/globals.h"
#include "platform/host/device_path_text.h"
#include "platform/host/machine.h"
#include "platform/host/storage.h"
#include "toolkit/files/file_access.h"
#include "tools/fv/sections.h"
#include "tools/fv/volume.h"
#include "uefi/protocol/block_io.h"
#include "uefi/protocol/loaded_image.h"

namespace filetest {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

inline Bytes Pattern(size_t size, uint8_t seed) {
  Bytes b(size);
  for (size_t i = 0; i < size; i++) b[i] = (uint8_t)(seed + i * 13 + (i >> 9));
  return b;
}

inline const EFI_GUID kImageFile = {
    0x5B7E21A4, 0x3C0D, 0x4E6F, {0x91, 0x2A, 0x6B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70}};
inline const EFI_GUID kNamelessFile = {
    0x5B7E21A4, 0x3C0D, 0x4E6F, {0x91, 0x2A, 0x6B, 0x3C, 0x4D, 0x5E, 0x6F, 0x71}};
inline const EFI_GUID kFontFile = {
    0xC0FFEE01, 0x1234, 0x5678, {0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22, 0x33, 0x44}};

inline const char *kBoard = R"(
[storage]
disks = sata0 usb0 usb1

[disk:sata0]
bus = sata
pci = 0x11.0x0
port = 1
blocks = 1048576
model = Test SSD

[disk:sata0:1]
type = esp
blocks = 204800
content = dir:disks/esp
label = TEST ESP
fat = 32

[disk:usb0]
bus = usb
pci = 0x14.0x0
port = 3
blocks = 131072
model = Stick One
table = none
removable = yes

[disk:usb0:1]
content = dir:disks/stick1
label = BACKUP STK
fat = 16

[disk:usb1]
bus = usb
pci = 0x14.0x0
port = 4
blocks = 131072
model = Stick Two
table = none
removable = yes

[disk:usb1:1]
content = dir:disks/stick2
label = SPARE
fat = 16
)";

// A file whose path from the root is 507 characters: it fits the layer's 512-character
// buffers with room for "fsN:".
inline std::string LongFilePath() {
  return "\\" + std::string(200, 'a') + "\\" + std::string(200, 'b') + "\\" + std::string(100, 'c') + ".txt";
}

class FileAccessTest : public ::testing::Test {
 public:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "fw-files-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    WriteFile("disks/esp/EFI/readme.txt", Bytes{'e', 's', 'p', '\n'});
    WriteFile("disks/esp/both.png", Pattern(700, 1));
    WriteFile("disks/stick1/only1.png", Pattern(333, 2));
    WriteFile("disks/stick2/logo.png", Pattern(5000, 3));
    WriteFile("disks/stick2/both.png", Pattern(900, 4));
    // A digit in a file name must not pick a volume: whichever index the second stick
    // has, a file named for it lies there.
    for (int i = 0; i < 4; i++) WriteFile("disks/stick2/x" + std::to_string(i) + ".txt", Pattern(10, 5));
    WriteFile("disks/stick2/" + std::string(200, 'a') + "/" + std::string(200, 'b') + "/" +
                  std::string(100, 'c') + ".txt",
              Pattern(20, 6));

    host::MachineOptions options;
    std::string why;
    ASSERT_TRUE(host::ParseBoardDescription(kBoard, dir, &options.board, &why)) << why;
    machine = std::make_unique<host::Machine>(options);
    ASSERT_TRUE(host::ConnectStorage(*machine, &why)) << why;
    storage = host::FindStorage(*machine);
    ASSERT_NE(storage, nullptr);
    bs = machine->boot_services();
    image = machine->firmware_image_handle();
    ASSERT_EQ(RunLibraryConstructors(image, machine->system_table()), EFI_SUCCESS);

    fwtools::VolumeSpec v;
    v.block_size = 0x1000;
    v.files.push_back({kImageFile, EFI_FV_FILETYPE_FREEFORM,
                       fwtools::SectionStream({fwtools::RawSection(Pattern(1500, 6)),
                                               fwtools::UserInterfaceSection(u"SetupLogo")})});
    v.files.push_back({kNamelessFile, EFI_FV_FILETYPE_FREEFORM,
                       fwtools::SectionStream({fwtools::RawSection(Pattern(64, 7))})});
    v.files.push_back({kFontFile, EFI_FV_FILETYPE_FREEFORM,
                       fwtools::SectionStream({fwtools::RawSection(Pattern(2048, 8)),
                                               fwtools::UserInterfaceSection(u"Font")})});
    fv_handle = machine->volumes.AddVolume(fwtools::BuildVolume(v), &why);
    ASSERT_NE(fv_handle, nullptr) << why;
    fv_host_index = machine->volumes.count() - 1;

    load_file_bytes = Pattern(3000, 9);
    MAC_ADDR_DEVICE_PATH mac{{}, {{0x52, 0x54, 0x00, 0x12, 0x34, 0x56}}, 1};
    Bytes device = host::JoinDevicePath(
        {host::DevicePathWithoutEnd(host::ControllerDevicePath(*host::FindDisk(storage->config(), "sata0"))),
         host::DevicePathNode(MESSAGING_DEVICE_PATH, MSG_MAC_ADDR_DP,
                              reinterpret_cast<uint8_t *>(&mac) + 4, sizeof(mac) - 4)});
    load_file_handle = storage->AddLoadFileDevice(device, u"boot.img", load_file_bytes);
    ASSERT_NE(load_file_handle, nullptr);

    pool_before = machine->pool.Outstanding().size();
  }

  void TearDown() override {
    if (machine) {
      ReleaseVolumeHandleLists();
      // Everything the layer took from the pool during the test is back.
      EXPECT_EQ(machine->pool.Outstanding().size(), pool_before) << machine->pool.LeakReport();
      RunLibraryDestructors(image, machine->system_table());
    }
    gImageHandle = nullptr;
    gST = nullptr;
    gBS = nullptr;
    gRT = nullptr;
    machine.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  void WriteFile(const std::string &relative, const Bytes &bytes) {
    fs::path p = fs::path(dir) / relative;
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), (std::streamsize)bytes.size());
  }

  // The index of `handle` among the handles that carry `guid`, in the layer's order.
  size_t IndexOf(EFI_GUID &guid, EFI_HANDLE handle) {
    EFI_HANDLE *handles = nullptr;
    UINTN count = 0;
    EXPECT_EQ(bs->LocateHandleBuffer(ByProtocol, &guid, nullptr, &count, &handles), EFI_SUCCESS);
    size_t index = count;
    for (UINTN i = 0; i < count; i++) {
      if (handles[i] == handle) index = i;
    }
    bs->FreePool(handles);
    EXPECT_LT(index, count);
    return index;
  }
  size_t VolumeIndex(const std::string &disk) {
    return IndexOf(gEfiSimpleFileSystemProtocolGuid, storage->PartitionHandle(disk, 1));
  }
  size_t FvIndex() { return IndexOf(gEfiFirmwareVolume2ProtocolGuid, fv_handle); }
  size_t LoadFileIndex() { return IndexOf(gEfiLoadFileProtocolGuid, load_file_handle); }
  size_t BlockIndex(const std::string &disk) {
    return IndexOf(gEfiBlockIoProtocolGuid, storage->DiskHandle(disk));
  }

  // Replaces every "{key}" of a path template with the index that key names.
  std::string Expand(std::string path) {
    const std::pair<std::string, std::function<size_t()>> keys[] = {
        {"{esp}", [&] { return VolumeIndex("sata0"); }},
        {"{usb0}", [&] { return VolumeIndex("usb0"); }},
        {"{usb1}", [&] { return VolumeIndex("usb1"); }},
        {"{fv}", [&] { return FvIndex(); }},
        {"{lf}", [&] { return LoadFileIndex(); }},
        {"{sata}", [&] { return BlockIndex("sata0"); }},
        {"{usb0blk}", [&] { return BlockIndex("usb0"); }},
    };
    for (const auto &[key, index] : keys) {
      for (size_t at; (at = path.find(key)) != std::string::npos;) {
        path.replace(at, key.size(), std::to_string(index()));
      }
    }
    return path;
  }

  // The whole content of a handle, read from its position in one call.
  Bytes ReadAll(FILE_ACCESS_HANDLE *h, EFI_STATUS *status = nullptr) {
    Bytes out((size_t)GetFileHandleSize(h));
    UINTN length = out.size();
    EFI_STATUS s = ReadFileHandle(h, out.data(), &length);
    if (status) *status = s;
    out.resize(s == EFI_SUCCESS ? length : 0);
    return out;
  }

  // What a firmware-volume read of the host gives for a file or one of its sections.
  Bytes VolumeRead(const EFI_GUID &file, EFI_SECTION_TYPE section) {
    EFI_FIRMWARE_VOLUME2_PROTOCOL *fv = nullptr;
    EXPECT_EQ(bs->HandleProtocol(fv_handle, &gEfiFirmwareVolume2ProtocolGuid, (VOID **)&fv), EFI_SUCCESS);
    VOID *data = nullptr;
    UINTN size = 0;
    UINT32 auth = 0;
    EFI_STATUS s;
    if (section == 0) {
      EFI_FV_FILETYPE type;
      EFI_FV_FILE_ATTRIBUTES attributes;
      s = fv->ReadFile(fv, &file, &data, &size, &type, &attributes, &auth);
    } else {
      s = fv->ReadSection(fv, &file, section, 0, &data, &size, &auth);
    }
    EXPECT_EQ(s, EFI_SUCCESS);
    Bytes out((uint8_t *)data, (uint8_t *)data + size);
    bs->FreePool(data);
    return out;
  }

  // Makes the driver's image look loaded from `volume` (null: from no volume).
  void SetOwnVolume(EFI_HANDLE volume) {
    EFI_LOADED_IMAGE_PROTOCOL *loaded = nullptr;
    ASSERT_EQ(bs->HandleProtocol(image, &gEfiLoadedImageProtocolGuid, (VOID **)&loaded), EFI_SUCCESS);
    loaded->DeviceHandle = volume;
  }

  std::string dir;
  std::unique_ptr<host::Machine> machine;
  host::Storage *storage = nullptr;
  EFI_BOOT_SERVICES *bs = nullptr;
  EFI_HANDLE image = nullptr;
  EFI_HANDLE fv_handle = nullptr;
  size_t fv_host_index = 0;
  EFI_HANDLE load_file_handle = nullptr;
  Bytes load_file_bytes;
  size_t pool_before = 0;
};

}  // namespace filetest
