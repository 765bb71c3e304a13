// The setup driver started on a machine with a board of the test's (disks, partitions and
// the legacy BIOS's BBS table), with the driver's own string package, and helpers for the
// variables the boot options live in.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/boot_options.h"
#include "engine/engine_variables.h"
#include "engine/hot_keys.h"
#include "engine/legacy_order.h"
#include "platform/host/device_path_text.h"
#include "platform/host/storage.h"
#include "tests/support/load_option_builder.h"
#include "tests/support/setup_driver.h"

namespace boottest {

using loadopt::Bytes;

// A USB stick of 7,751,680 blocks with an ESP; three SATA disks, a drive only the legacy
// BIOS reaches, and a BBS table with the three SATA disks as hard disks 3, 4 and 5, an
// embedded network device 6 and the legacy-only drive 7.
inline const char kBoard[] = R"(
[storage]
disks = usb0 sata0 sata1 sata2 old0

[disk:usb0]
bus = usb
pci = 0x14.0x0
port = 3
blocks = 7751680
vendor-id = 0x5A45
product-id = 0x5542
model = ZEP Flash Disk
serial = ZF8G00000517

[disk:usb0:1]
type = esp
blocks = 204800
guid = 0C000000-0000-0000-0000-000000000001

[disk:sata0]
bus = sata
pci = 0x11.0x0
port = 0
blocks = 200000

[disk:sata1]
bus = sata
pci = 0x11.0x0
port = 1
blocks = 300000

[disk:sata2]
bus = sata
pci = 0x11.0x0
port = 2
blocks = 400000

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

[bbs:3]
type = hdd
description = P0: Disk A
disk = sata0

[bbs:4]
type = hdd
description = P1: Disk B
disk = sata1

[bbs:5]
type = hdd
disk = sata2

[bbs:6]
type = network
location = 0x5.0x0.0x0

[bbs:7]
type = hdd
description = Old Drive
disk = old0
)";

inline constexpr uint32_t kActive = 0x1;
inline constexpr uint32_t kHidden = 0x8;

class BootOptionsTest : public setup_test::SetupDriverTest {
 protected:
  void SetUp() override {
    SetupDriverTest::SetUp();
    ForgetBootState();
  }
  void TearDown() override {
    // The tables live in the machine's pool: freed while it exists.
    if (gBS) {
      FreeBootOptionTables();
      ClearHotKeyList();
    }
    ForgetBootState();
    SetupDriverTest::TearDown();
  }
  static void ForgetBootState() {
    gLegacyBios = nullptr;
    CurrentLegacyGroup = nullptr;
    gHotKeyList = nullptr;
    gHotKeyCount = gHotKeyCapacity = 0;
  }

  // Replaces the machine by one on the board (before anything else happens on it).
  void UseBoard(const std::string &ini = kBoard) {
    machine.reset();
    host::MachineOptions options;
    std::string error;
    ASSERT_TRUE(host::ParseBoardDescription(ini, FW_SOURCE_DIR, &options.board, &error)) << error;
    machine = std::make_unique<host::Machine>(options);
    bs = machine->boot_services();
    rt = machine->runtime_services();
    with_storage = true;
  }

  // Connects the storage (with a board) and starts the driver with its own strings.
  void Start() {
    Put(u"PlatformLang", gEfiGlobalVariableGuid, {'e', 'n', '-', 'U', 'S', 0});
    ASSERT_TRUE(InstallHii());
    if (with_storage) {
      std::string error;
      ASSERT_TRUE(host::ConnectStorage(*machine, &error)) << error;
      storage = host::FindStorage(*machine);
      ASSERT_NE(storage, nullptr);
    }
    setup_test::DriverImage image;
    std::ifstream in(std::string(FW_BUILD_DIR) + "/resources/driver_strings.hpk", std::ios::binary);
    image.package_list.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    ASSERT_FALSE(image.package_list.empty());
    ASSERT_EQ(StartDriver(image), EFI_SUCCESS);
    ASSERT_NE(gVariableCache, nullptr);
  }

  void Put(const char16_t *name, const EFI_GUID &guid, const Bytes &data, uint32_t attributes = 7) {
    ASSERT_EQ(rt->SetVariable((CHAR16 *)name, (EFI_GUID *)&guid, attributes, data.size(),
                              (void *)data.data()),
              EFI_SUCCESS)
        << "putting a variable";
  }
  void Delete(const char16_t *name, const EFI_GUID &guid) {
    rt->SetVariable((CHAR16 *)name, (EFI_GUID *)&guid, 0, 0, nullptr);
  }
  bool Exists(const char16_t *name, const EFI_GUID &guid) {
    UINTN size = 0;
    return rt->GetVariable((CHAR16 *)name, (EFI_GUID *)&guid, nullptr, &size, nullptr) ==
           EFI_BUFFER_TOO_SMALL;
  }
  Bytes Get(const char16_t *name, const EFI_GUID &guid, uint32_t *attributes = nullptr) {
    UINTN size = 0;
    if (rt->GetVariable((CHAR16 *)name, (EFI_GUID *)&guid, nullptr, &size, nullptr) !=
        EFI_BUFFER_TOO_SMALL)
      return {};
    Bytes data(size);
    UINT32 a = 0;
    if (rt->GetVariable((CHAR16 *)name, (EFI_GUID *)&guid, &a, &size, data.data()) != EFI_SUCCESS)
      return {};
    if (attributes) *attributes = a;
    return data;
  }
  std::vector<uint16_t> Words(const char16_t *name, const EFI_GUID &guid) {
    Bytes data = Get(name, guid);
    std::vector<uint16_t> words(data.size() / 2);
    if (!words.empty()) memcpy(words.data(), data.data(), words.size() * 2);
    return words;
  }
  uint16_t Word(const char16_t *name, const EFI_GUID &guid) {
    std::vector<uint16_t> w = Words(name, guid);
    return w.empty() ? 0xDEAD : w[0];
  }

  // Boot#### (or Driver####) with the number in upper-case hexadecimal.
  void PutOption(uint16_t number, const Bytes &record, const std::string &prefix = "Boot") {
    char name[16];
    snprintf(name, sizeof(name), "%s%04X", prefix.c_str(), number);
    std::u16string wide(name, name + strlen(name));
    Put(wide.c_str(), gEfiGlobalVariableGuid, record);
  }
  void PutBootOrder(const std::vector<uint16_t> &order) {
    Put(u"BootOrder", gEfiGlobalVariableGuid, loadopt::Words(order));
  }
  void PutLegacyDevOrder(const std::vector<loadopt::Group> &groups) {
    Put(u"LegacyDevOrder", gLegacyDevOrderVariableGuid, loadopt::LegacyDevOrder(groups));
  }
  std::vector<loadopt::Group> StoredGroups() {
    return loadopt::ParseLegacyDevOrder(Get(u"LegacyDevOrder", gLegacyDevOrderVariableGuid));
  }
  // The cached value of a variable index.
  Bytes Cached(UINT32 index) {
    const VALUE_BUFFER &e = gVariableCache[index];
    return e.Buffer ? Bytes(e.Buffer, e.Buffer + e.Size) : Bytes();
  }
  // Puts a value into the live cache entry (the pool copy belongs to the cache).
  void SetCached(UINT32 index, const Bytes &data) {
    VALUE_BUFFER &e = gVariableCache[index];
    if (e.Buffer) bs->FreePool(e.Buffer);
    e.Buffer = nullptr;
    e.Size = 0;
    if (data.empty()) return;
    ASSERT_EQ(bs->AllocatePool(EfiBootServicesData, data.size(), (void **)&e.Buffer), EFI_SUCCESS);
    memcpy(e.Buffer, data.data(), data.size());
    e.Size = data.size();
  }

  EFI_HANDLE Disk(const std::string &name) { return storage->DiskHandle(name); }
  Bytes HandlePath(EFI_HANDLE handle) {
    const uint8_t *p =
        static_cast<const uint8_t *>(machine->protocols.Find(handle, gEfiDevicePathProtocolGuid));
    return p ? Bytes(p, p + host::DevicePathSize(p)) : Bytes();
  }
  BBS_TABLE *Bbs() { return storage->legacy_bios()->bbs_table().data(); }
  UINT16 Priority(size_t index) { return Bbs()[index].BootPriority; }

  std::u16string Text(const CHAR16 *text) {
    return text ? std::u16string((const char16_t *)text) : u"<null>";
  }

  bool with_storage = false;
  host::Storage *storage = nullptr;
};

}  // namespace boottest
