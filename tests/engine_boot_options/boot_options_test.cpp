// The boot and driver option tables: which variables become options, the rebuilt orders
// and counts, free option numbers, disk sizes in option names, the boot menu's entries in
// both orders, boot flow 7, and load options that do not hold together.
#include <cstring>

#include "frontend/parent_disk.h"
#include "tests/engine_boot_options/boot_fixture.h"

using namespace boottest;
using loadopt::FilePath;
using loadopt::LegacyPath;
using loadopt::LoadOption;

namespace {

Bytes ShellOption(const std::u16string &description = u"Shell", uint32_t attributes = kActive) {
  return LoadOption(attributes, description, FilePath(u"\\EFI\\Shell.efi"));
}

// A device's path without its end node, then a file on it.
Bytes PathToFile(const Bytes &device, const std::u16string &file) {
  return loadopt::Path({host::DevicePathWithoutEnd(device), host::FilePathNode(file)});
}

}  // namespace

TEST_F(BootOptionsTest, VariableNamesBecomeOptionsByLengthAndPatternIgnoringCase) {
  Start();
  EFI_GUID other = {0x12345678, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
  struct Case {
    const char16_t *name;
    const EFI_GUID *guid;
    bool driver;
    int number;  // -1: no option
  } cases[] = {
      {u"Boot0003", &gEfiGlobalVariableGuid, false, 3},
      {u"boot0003", &gEfiGlobalVariableGuid, false, 3},
      {u"BOOT00aF", &gEfiGlobalVariableGuid, false, 0xAF},
      {u"Boot003", &gEfiGlobalVariableGuid, false, -1},
      {u"BootABCDE", &gEfiGlobalVariableGuid, false, -1},
      {u"Boot00G1", &gEfiGlobalVariableGuid, false, -1},
      {u"Boot0005", &other, false, -1},  // only the global GUID holds load options
      {u"Driver0012", &gEfiGlobalVariableGuid, true, 0x12},
      {u"driverFFFE", &gEfiGlobalVariableGuid, true, 0xFFFE},
      {u"Driver012", &gEfiGlobalVariableGuid, true, -1},
  };
  for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); i++) {
    const Case &c = cases[i];
    Put(c.name, *c.guid, ShellOption());
    ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
    UINTN expected = c.number < 0 ? 0 : 1;
    EXPECT_EQ(c.driver ? gDriverOptionCount : gBootOptionCount, expected) << "case " << i;
    EXPECT_EQ(c.driver ? gBootOptionCount : gDriverOptionCount, 0u) << "case " << i;
    if (c.number >= 0) {
      BOOT_OPTION *o =
          c.driver ? FindDriverOption((UINT16)c.number) : FindBootOption((UINT16)c.number);
      ASSERT_NE(o, nullptr) << c.number;
      EXPECT_EQ(Text(o->Name), u"Shell");
    }
    Delete(c.name, *c.guid);
  }
}

TEST_F(BootOptionsTest, BootOrderIsRebuiltActiveListedThenActiveUnlistedThenInactive) {
  PutOption(1, ShellOption(u"One", 0));
  PutOption(2, ShellOption(u"Two"));
  PutOption(4, ShellOption(u"Four"));
  // An unknown option and a repeated one are dropped.
  PutBootOrder({2, 1, 9, 2});
  PutOption(1, ShellOption(u"Driver one", 0), "Driver");
  PutOption(2, ShellOption(u"Driver two"), "Driver");
  PutOption(3, ShellOption(u"Driver three"), "Driver");
  Start();
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);

  uint32_t attributes = 0;
  Get(u"BootOrder", gEfiGlobalVariableGuid, &attributes);
  EXPECT_EQ(attributes, 7u);
  EXPECT_EQ(Words(u"BootOrder", gEfiGlobalVariableGuid), (std::vector<uint16_t>{2, 4, 1}));
  EXPECT_EQ(loadopt::Words({2, 4, 1}), Cached(VARIABLE_INDEX_BOOT_ORDER));
  Get(u"BootManager", gBootManagerVariableGuid, &attributes);
  EXPECT_EQ(attributes, 2u);
  EXPECT_EQ(Word(u"BootManager", gBootManagerVariableGuid), 3);
  EXPECT_EQ(Word(u"BootNowCount", gBootNowCountVariableGuid), 3);

  // No DriverOrder: the active driver options in table order, then the inactive ones.
  EXPECT_EQ(Words(u"DriverOrder", gEfiGlobalVariableGuid), (std::vector<uint16_t>{2, 3, 1}));
  EXPECT_EQ(loadopt::Words({2, 3, 1}), Cached(VARIABLE_INDEX_DRIVER_ORDER));
  EXPECT_EQ(Word(u"DriverManager", gDriverManagerVariableGuid), 3);
}

TEST_F(BootOptionsTest, FreeNumbersAreTheHighestNumbersNoOptionHas) {
  PutOption(0xFFFF, ShellOption());
  PutOption(0xFFFE, ShellOption());
  PutOption(0xFFFC, ShellOption());
  PutOption(0xFFFF, ShellOption(), "Driver");
  Start();
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  EXPECT_EQ(NextFreeBootOptionNumber, 0xFFFD);
  EXPECT_EQ(NextFreeDriverOptionNumber, 0xFFFE);
}

TEST_F(BootOptionsTest, OptionsOnDisksWithMediaAreNamedWithTheDiskSize) {
  UseBoard();
  Start();
  Bytes usb_partition = HandlePath(storage->PartitionHandle("usb0", 1));
  Bytes sata_disk = HandlePath(Disk("sata0"));
  ASSERT_FALSE(usb_partition.empty());
  struct Case {
    uint16_t number;
    std::u16string description;
    Bytes path;
    std::u16string name;
  } cases[] = {
      // 7,751,680 blocks of 512 bytes: 3785 MB, counted for the whole stick.
      {1, u"ZEP Flash Disk  ", PathToFile(usb_partition, u"\\EFI\\BOOT\\BOOTX64.EFI"),
       u"ZEP Flash Disk (3785MB) "},
      {2, u"SATA Disk", PathToFile(sata_disk, u"\\EFI\\x.efi"), u"SATA Disk (97MB) "},
      // No disk node: the description stays as it is.
      {3, u"Shell  ", FilePath(u"\\Shell.efi"), u"Shell  "},
  };
  for (const Case &c : cases) PutOption(c.number, LoadOption(kActive, c.description, c.path));
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  for (const Case &c : cases) {
    BOOT_OPTION *o = FindBootOption(c.number);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(Text(o->Name), c.name) << c.number;
    EXPECT_EQ(Text(GetBootOptionName(o)), c.name);
  }

  // Without media there is no size to tell.
  ASSERT_TRUE(storage->SetMediaPresent("usb0", false));
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  EXPECT_EQ(Text(FindBootOption(1)->Name), u"ZEP Flash Disk  ");
}

TEST_F(BootOptionsTest, ALegacyGroupOfThreeDevicesIsThreeMenuEntriesNamedByDevice) {
  UseBoard();
  PutOption(1, ShellOption());
  PutOption(2, LoadOption(kActive, u"Hard Drive", LegacyPath(BBS_HARDDISK, "Hard Drive")));
  PutBootOrder({2, 1});
  PutLegacyDevOrder({{BBS_HARDDISK, {3, 4, 5}}});
  Start();
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);

  BOOT_OPTION *legacy = FindBootOption(2);
  ASSERT_NE(legacy, nullptr);
  EXPECT_TRUE(IsLegacyBootOption(legacy));
  EXPECT_FALSE(IsLegacyBootOption(FindBootOption(1)));
  EXPECT_EQ(legacy->LegacyDeviceCount, 3);
  EXPECT_EQ(CountBootMenuEntries(), 4);
  EXPECT_EQ(Word(u"BootNowCount", gBootNowCountVariableGuid), 4);

  // In BootOrder order: the three devices of option 2, then option 1.
  struct Entry {
    uint16_t option;
    UINTN position;
    std::u16string name;
  } expected[] = {
      {2, 0, u"P0: Disk A  (97MB)  "},
      {2, 1, u"P1: Disk B  (146MB)  "},
      // No description: the device path's name and the type, then the size.
      {2, 2, u"USB SATA Device 2 HDD  (195MB)  "},
      {1, 0, u"Shell"},
  };
  for (UINTN n = 0; n < 4; n++) {
    UINTN position = 99;
    BOOT_OPTION *o = FindBootMenuEntry(n, TRUE, &position);
    ASSERT_NE(o, nullptr) << n;
    EXPECT_EQ(o->OptionNumber, expected[n].option) << n;
    EXPECT_EQ(position, expected[n].position) << n;
    EXPECT_EQ(Text(GetBootMenuEntryName(n, TRUE)), expected[n].name) << n;
  }
  EXPECT_EQ(FindBootMenuEntry(4, TRUE, nullptr), nullptr);
  EXPECT_EQ(GetBootMenuEntryName(4, FALSE), nullptr);
  // A legacy option in an order list is named after the first device of its group.
  EXPECT_EQ(Text(GetBootOptionName(legacy)), u"P0: Disk A  (97MB)  ");
}

TEST_F(BootOptionsTest, BothWalksVisitEveryOptionOnceAndAgreeOnDisabledEntries) {
  PutOption(1, ShellOption(u"One"));
  PutOption(2, ShellOption(u"Two", 0));
  PutOption(3, ShellOption(u"Three"));
  Start();
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  UINT16 m = NextFreeBootOptionNumber;
  // Setup left option 3 enabled and disabled the rest: the cached order names 3, then the
  // marker, and is shorter than the table.
  SetCached(VARIABLE_INDEX_BOOT_ORDER, loadopt::Words({3, m}));

  std::vector<uint16_t> in_order, in_table;
  for (UINTN n = 0; n < CountBootMenuEntries(); n++) {
    BOOT_OPTION *a = FindBootMenuEntry(n, TRUE, nullptr);
    BOOT_OPTION *b = FindBootMenuEntry(n, FALSE, nullptr);
    ASSERT_NE(a, nullptr) << n;
    ASSERT_NE(b, nullptr) << n;
    in_order.push_back(a->OptionNumber);
    in_table.push_back(b->OptionNumber);
    EXPECT_EQ(Text(GetBootMenuEntryName(n, TRUE)), Text(a->Name));
  }
  // From the marker on the unlisted options follow in table order (1 takes the marker's
  // place); the one that found no place comes last. The table walk has the same options.
  EXPECT_EQ(in_order, (std::vector<uint16_t>{3, 1, 2}));
  EXPECT_EQ(in_table, (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(FindBootMenuEntry(3, TRUE, nullptr), nullptr);

  for (UINTN n = 0; n < 3; n++) {
    uint16_t number = in_order[n];
    // With the cache: only option 3 is among the enabled entries.
    EXPECT_EQ(IsBootMenuEntryDisabled(n, TRUE, TRUE), number != 3) << number;
    // Without: the active bits decide.
    EXPECT_EQ(IsBootMenuEntryDisabled(n, TRUE, FALSE), number == 2) << number;
  }
  EXPECT_FALSE(IsBootMenuEntryDisabled(3, TRUE, TRUE));

  // Without a cached order the ordered walk has nothing to follow: every entry counts as
  // disabled and has no name; the table walk still works.
  SetCached(VARIABLE_INDEX_BOOT_ORDER, {});
  EXPECT_EQ(GetBootMenuEntryName(0, TRUE), nullptr);
  EXPECT_TRUE(IsBootMenuEntryDisabled(0, TRUE, FALSE));
  EXPECT_TRUE(IsBootMenuEntryDisabled(0, FALSE, TRUE));
  EXPECT_NE(GetBootMenuEntryName(0, FALSE), nullptr);
}

TEST_F(BootOptionsTest, LegacyDevicesAreDisabledByTheirSlotOrByLeavingTheCachedGroup) {
  UseBoard();
  PutOption(2, LoadOption(kActive, u"Hard Drive", LegacyPath(BBS_HARDDISK, "Hard Drive")));
  PutBootOrder({2});
  PutLegacyDevOrder({{BBS_HARDDISK, {3, 4, 5}}});
  Start();
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  UINT16 m = NextFreeBootOptionNumber;
  // Setup took device 5 out of the group.
  SetCached(VARIABLE_INDEX_LEGACY_ORDER, loadopt::LegacyDevOrder({{BBS_HARDDISK, {3, 4, m}}}));
  bool by_slot[] = {false, false, true};
  bool by_cache[] = {false, false, true};
  for (UINTN n = 0; n < 3; n++) {
    EXPECT_EQ(IsBootMenuEntryDisabled(n, FALSE, FALSE), by_slot[n]) << n;
    EXPECT_EQ(IsBootMenuEntryDisabled(n, FALSE, TRUE), by_cache[n]) << n;
  }
  // The devices moved within the group: the slot and the membership no longer agree.
  SetCached(VARIABLE_INDEX_LEGACY_ORDER, loadopt::LegacyDevOrder({{BBS_HARDDISK, {5, 3, m}}}));
  EXPECT_TRUE(IsBootMenuEntryDisabled(2, FALSE, FALSE));  // slot 2 holds the marker
  EXPECT_FALSE(IsBootMenuEntryDisabled(2, FALSE, TRUE));  // device 5 is in the group
  EXPECT_TRUE(IsBootMenuEntryDisabled(1, FALSE, TRUE));   // device 4 is not
}

TEST_F(BootOptionsTest, BootFlowSevenReadsOnlyTheFirstOrderedOptionAndWritesNothing) {
  PutOption(1, ShellOption(u"One"));
  PutOption(2, ShellOption(u"Two"));
  PutOption(3, ShellOption(u"Three"));
  PutBootOrder({2, 1, 9});
  Put(u"BootFlow", gBootFlowVariableGuid, {7, 0, 0, 0}, 2);
  Start();
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  ASSERT_EQ(gBootOptionCount, 1u);
  EXPECT_EQ(gBootOptions[0].OptionNumber, 2);
  EXPECT_EQ(Words(u"BootOrder", gEfiGlobalVariableGuid), (std::vector<uint16_t>{2, 1, 9}));
  EXPECT_FALSE(Exists(u"BootManager", gBootManagerVariableGuid));
  EXPECT_FALSE(Exists(u"BootNowCount", gBootNowCountVariableGuid));
  EXPECT_FALSE(Exists(u"DriverOrder", gEfiGlobalVariableGuid));
}

TEST_F(BootOptionsTest, LoadOptionsThatDoNotHoldTogetherAreSkipped) {
  Bytes valid = LoadOption(kActive, u"Bad", FilePath(u"\\a.efi"), {0xAA, 0xBB});
  const size_t list_at = 6 + 4 * 2;  // after "Bad" and its terminator
  const uint16_t list_length = (uint16_t)(valid[4] | valid[5] << 8);
  auto with_length = [&](uint16_t length) {
    Bytes b = valid;
    b[4] = (uint8_t)length, b[5] = (uint8_t)(length >> 8);
    return b;
  };
  auto with_node_length = [&](uint16_t length) {
    Bytes b = valid;
    b[list_at + 2] = (uint8_t)length, b[list_at + 3] = (uint8_t)(length >> 8);
    return b;
  };
  struct Case {
    const char *what;
    Bytes record;
  } cases[] = {
      {"shorter than attributes and list length", Bytes(valid.begin(), valid.begin() + 5)},
      {"description without its terminator", Bytes(valid.begin(), valid.begin() + 6 + 6)},
      {"list longer than the rest of the variable", with_length(list_length + 3)},
      {"list too short for its end node", with_length(list_length - 4)},
      {"empty list", with_length(0)},
      {"node shorter than a node header", with_node_length(2)},
      {"node reaching past the list", with_node_length(list_length + 2)},
      {"path without an end node", LoadOption(kActive, u"Bad", host::FilePathNode(u"\\a.efi"))},
  };
  PutOption(1, ShellOption());
  Start();
  for (const Case &c : cases) {
    PutOption(5, c.record);
    ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS) << c.what;
    EXPECT_EQ(gBootOptionCount, 1u) << c.what;
    EXPECT_EQ(FindBootOption(5), nullptr) << c.what;
    EXPECT_NE(FindBootOption(1), nullptr) << c.what;
    EXPECT_EQ(Words(u"BootOrder", gEfiGlobalVariableGuid), (std::vector<uint16_t>{1})) << c.what;
  }

  // The well-formed record: every part where it belongs.
  PutOption(5, valid);
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  BOOT_OPTION *o = FindBootOption(5);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->Attributes, kActive);
  EXPECT_EQ(Text(o->Name), u"Bad");
  EXPECT_EQ(o->FilePathListLength, list_length);
  EXPECT_EQ(Bytes((uint8_t *)o->DevicePath, (uint8_t *)o->DevicePath + list_length),
            FilePath(u"\\a.efi"));
  ASSERT_EQ(o->OptionalDataSize, 2u);
  EXPECT_EQ(o->OptionalData[0], 0xAA);
  EXPECT_EQ(o->OptionalData[1], 0xBB);
}

TEST_F(BootOptionsTest, TheParentDiskOfAPartitionIsTheWholeDisk) {
  UseBoard();
  Start();
  EFI_HANDLE disk = Disk("usb0");
  EFI_HANDLE partition = storage->PartitionHandle("usb0", 1);
  ASSERT_NE(partition, nullptr);
  ASSERT_NE(partition, disk);
  EXPECT_EQ(GetParentDiskHandle(partition), disk);
  EXPECT_EQ(GetParentDiskHandle(disk), disk);
  // Handles without block I/O come back as they are.
  EXPECT_EQ(GetParentDiskHandle(driver_image), driver_image);
  EXPECT_EQ(GetParentDiskHandle(nullptr), nullptr);
}

TEST_F(BootOptionsTest, NoFailedAllocationDropsAnOptionFromTheOrders) {
  UseBoard();
  PutOption(1, ShellOption(u"One"));
  PutOption(2, ShellOption(u"Two"));
  PutOption(3, ShellOption(u"Three"));
  PutOption(4, LoadOption(kActive, u"Hard Drive", LegacyPath(BBS_HARDDISK, "Hard Drive")));
  Bytes groups = loadopt::LegacyDevOrder({{BBS_HARDDISK, {3, 0xFF05, 4}}});
  Start();
  Bytes sata2 = HandlePath(Disk("sata2"));
  const std::vector<uint16_t> before = {3, 1, 4}, after = {3, 1, 4, 2};
  // Every allocation of one enumeration fails in turn; whatever is left undone, the order
  // variables are either as they were or complete, and the disabled device stays disabled.
  for (uint64_t k = 1; k < 5000; k++) {
    PutBootOrder(before);
    Put(u"LegacyDevOrder", gLegacyDevOrderVariableGuid, groups);
    Put(u"DisabledDevs", gDisabledDevsVariableGuid, sata2, 3);
    uint64_t failing = machine->pool.allocation_count() + k;
    machine->pool.FailAllocationNumber(failing);
    EFI_STATUS status = EnumerateBootOptions();
    machine->pool.FailAllocationNumber(0);
    bool reached = machine->pool.allocation_count() >= failing;
    EXPECT_TRUE(status == EFI_SUCCESS || status == EFI_OUT_OF_RESOURCES) << k;
    std::vector<uint16_t> order = Words(u"BootOrder", gEfiGlobalVariableGuid);
    EXPECT_TRUE(order == before || order == after) << "allocation " << k;
    std::vector<loadopt::Group> stored = StoredGroups();
    EXPECT_TRUE(stored == (std::vector<loadopt::Group>{{BBS_HARDDISK, {3, 0xFF05, 4}}}) ||
                stored == (std::vector<loadopt::Group>{{BBS_HARDDISK, {3, 4, 0xFF05}}}))
        << "allocation " << k;
    if (!reached) {
      EXPECT_EQ(status, EFI_SUCCESS);
      EXPECT_EQ(order, after);
      break;
    }
  }
}

TEST_F(BootOptionsTest, EnumeratingAgainReplacesTheTablesWithoutKeepingOldMemory) {
  UseBoard();
  PutOption(1, ShellOption(u"One"));
  PutOption(4, LoadOption(kActive, u"Hard Drive", LegacyPath(BBS_HARDDISK, "Hard Drive")));
  PutOption(2, ShellOption(u"Driver"), "Driver");
  PutLegacyDevOrder({{BBS_HARDDISK, {3, 4, 5}}});
  Start();
  ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  size_t outstanding = machine->pool.Outstanding().size();
  for (int i = 0; i < 3; i++) ASSERT_EQ(EnumerateBootOptions(), EFI_SUCCESS);
  EXPECT_EQ(machine->pool.Outstanding().size(), outstanding);
  FreeBootOptionTables();
  EXPECT_EQ(gBootOptions, nullptr);
  EXPECT_LT(machine->pool.Outstanding().size(), outstanding);
}
