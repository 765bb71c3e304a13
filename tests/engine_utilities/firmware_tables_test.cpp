// Configuration tables and the hand-off block list: the capsule blocks an update looks for.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/utilities.h"
#include "tests/support/driver_fixture.h"
#include "uefi/pi/hob.h"

namespace {

// A hand-off block list laid out the way the PEI phase leaves it: the hand-off information
// first, the blocks, then the end block whose address the first block records.
class HobListBuilder {
 public:
  HobListBuilder() {
    EFI_HOB_HANDOFF_INFO_TABLE handoff{};
    handoff.Header.HobType = EFI_HOB_TYPE_HANDOFF;
    handoff.Header.HobLength = sizeof(handoff);
    handoff.Version = EFI_HOB_HANDOFF_TABLE_VERSION;
    handoff.BootMode = BOOT_ON_FLASH_UPDATE;
    Append(&handoff, sizeof(handoff));
  }
  HobListBuilder &Capsule(uint64_t base, uint64_t length) {
    EFI_HOB_UEFI_CAPSULE hob{};
    hob.Header.HobType = EFI_HOB_TYPE_UEFI_CAPSULE;
    hob.Header.HobLength = sizeof(hob);
    hob.BaseAddress = base;
    hob.Length = length;
    return Append(&hob, sizeof(hob));
  }
  // A block of any type and declared length, with Bytes bytes actually present.
  HobListBuilder &Block(uint16_t type, uint16_t declared_length, size_t bytes) {
    std::vector<uint8_t> block(bytes, 0);
    EFI_HOB_GENERIC_HEADER header{type, declared_length, 0};
    memcpy(block.data(), &header, sizeof(header));
    return Append(block.data(), block.size());
  }
  // Finishes the list into Storage (8-byte aligned) and returns its start.
  void *Finish(std::vector<uint64_t> *storage) {
    size_t end_offset = bytes_.size();
    EFI_HOB_GENERIC_HEADER end{EFI_HOB_TYPE_END_OF_HOB_LIST, sizeof(EFI_HOB_GENERIC_HEADER), 0};
    Append(&end, sizeof(end));
    storage->assign((bytes_.size() + 7) / 8, 0);
    memcpy(storage->data(), bytes_.data(), bytes_.size());
    uint8_t *start = reinterpret_cast<uint8_t *>(storage->data());
    auto *handoff = reinterpret_cast<EFI_HOB_HANDOFF_INFO_TABLE *>(start);
    handoff->EfiEndOfHobList = (uint64_t)(uintptr_t)(start + end_offset);
    return start;
  }

 private:
  HobListBuilder &Append(const void *p, size_t n) {
    const uint8_t *b = static_cast<const uint8_t *>(p);
    bytes_.insert(bytes_.end(), b, b + n);
    return *this;
  }
  std::vector<uint8_t> bytes_;
};

struct Found {
  uint64_t base;
  uint64_t length;
  bool operator==(const Found &o) const { return base == o.base && length == o.length; }
};

}  // namespace

class FirmwareTablesTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    ForgetCachedConfigurationTable();
  }
  void TearDown() override {
    ForgetCachedConfigurationTable();
    DriverTest::TearDown();
  }
  void Install(void *list) { ASSERT_EQ(bs->InstallConfigurationTable(&gEfiHobListGuid, list), EFI_SUCCESS); }

  // Every capsule block the walk reaches from the list's start.
  std::vector<Found> WalkCapsules() {
    std::vector<Found> found;
    VOID *cursor = GetCachedConfigurationTable();
    if (!cursor) return found;
    while (FindCapsuleHob(EFI_HOB_TYPE_UEFI_CAPSULE, &cursor) == EFI_SUCCESS) {
      EFI_HOB_UEFI_CAPSULE hob;  // copied: after an odd-length block it is not aligned
      memcpy(&hob, cursor, sizeof(hob));
      found.push_back({hob.BaseAddress, hob.Length});
      if (found.size() > 16) break;  // a walk that does not move
    }
    return found;
  }

  std::vector<uint64_t> storage_;
};

TEST_F(FirmwareTablesTest, ConfigurationTablesAreFoundByGuid) {
  static uint32_t table = 0x5AA5;
  EFI_GUID guid = {0x1D2C3B4A, 0x5E6F, 0x4A1B, {0x8C, 0x9D, 0xAE, 0xBF, 0xC0, 0xD1, 0xE2, 0xF3}};
  EXPECT_EQ(FindConfigurationTable(&guid), nullptr);
  ASSERT_EQ(bs->InstallConfigurationTable(&guid, &table), EFI_SUCCESS);
  EXPECT_EQ(FindConfigurationTable(&guid), &table);
  EXPECT_EQ(FindConfigurationTable(nullptr), nullptr);
}

TEST_F(FirmwareTablesTest, TheListIsKeptAndItsFirstBlockGivesTheBootMode) {
  void *list = HobListBuilder().Capsule(0x1000, 0x200).Finish(&storage_);
  Install(list);
  VOID *kept = GetCachedConfigurationTable();
  ASSERT_EQ(kept, list);
  uint32_t boot_mode;
  memcpy(&boot_mode, static_cast<uint8_t *>(kept) + 12, sizeof(boot_mode));
  EXPECT_EQ(boot_mode, (uint32_t)BOOT_ON_FLASH_UPDATE);
  // Kept: a later table under the same GUID is not looked up until the list is forgotten.
  std::vector<uint64_t> other_storage;
  void *other = HobListBuilder().Finish(&other_storage);
  Install(other);
  EXPECT_EQ(GetCachedConfigurationTable(), list);
  ForgetCachedConfigurationTable();
  EXPECT_EQ(GetCachedConfigurationTable(), other);
}

TEST_F(FirmwareTablesTest, EveryCapsuleBlockIsVisitedOnceInOrder) {
  struct Case {
    const char *name;
    std::function<void(HobListBuilder &)> build;
    std::vector<Found> expected;
  } cases[] = {
      {"none", [](HobListBuilder &) {}, {}},
      {"two among others",
       [](HobListBuilder &b) {
         b.Capsule(0x1000, 0x10).Block(EFI_HOB_TYPE_GUID_EXTENSION, 32, 32).Block(EFI_HOB_TYPE_FV, 24, 24);
         b.Capsule(0x2000, 0x20);
       },
       {{0x1000, 0x10}, {0x2000, 0x20}}},
      {"a capsule block too short for its base and length is passed over",
       [](HobListBuilder &b) { b.Block(EFI_HOB_TYPE_UEFI_CAPSULE, 16, 16).Capsule(0x3000, 0x30); },
       {{0x3000, 0x30}}},
      {"a block shorter than its header ends the walk",
       [](HobListBuilder &b) { b.Capsule(0x1000, 1).Block(EFI_HOB_TYPE_FV, 0, 8).Capsule(0x2000, 2); },
       {{0x1000, 1}}},
      {"a block of odd length still reads the next header",
       [](HobListBuilder &b) { b.Block(EFI_HOB_TYPE_GUID_EXTENSION, 13, 13).Capsule(0x4000, 4); },
       {{0x4000, 4}}},
  };
  for (const Case &c : cases) {
    ForgetCachedConfigurationTable();
    HobListBuilder builder;
    c.build(builder);
    Install(builder.Finish(&storage_));
    EXPECT_EQ(WalkCapsules(), c.expected) << c.name;
  }
}

TEST_F(FirmwareTablesTest, ABlockRunningPastTheListEndIsNotReturned) {
  // The second capsule block claims 64 bytes where only its 24 lie before the end block.
  HobListBuilder builder;
  builder.Capsule(0x1000, 1).Block(EFI_HOB_TYPE_UEFI_CAPSULE, 64, 24);
  Install(builder.Finish(&storage_));
  EXPECT_EQ(WalkCapsules(), (std::vector<Found>{{0x1000, 1}}));
}

TEST_F(FirmwareTablesTest, AListWithoutAWholeHandOffBlockCountsAsAbsent) {
  // First block of another type.
  std::vector<uint64_t> wrong(8, 0);
  EFI_HOB_GENERIC_HEADER header{EFI_HOB_TYPE_UEFI_CAPSULE, 24, 0};
  memcpy(wrong.data(), &header, sizeof(header));
  Install(wrong.data());
  EXPECT_EQ(GetCachedConfigurationTable(), nullptr);

  // A hand-off block that says the list ends before the block itself does.
  void *list = HobListBuilder().Finish(&storage_);
  auto *handoff = static_cast<EFI_HOB_HANDOFF_INFO_TABLE *>(list);
  handoff->EfiEndOfHobList = (uint64_t)(uintptr_t)list + 8;
  Install(list);
  EXPECT_EQ(GetCachedConfigurationTable(), nullptr);
  VOID *cursor = list;
  EXPECT_EQ(FindCapsuleHob(EFI_HOB_TYPE_UEFI_CAPSULE, &cursor), EFI_NOT_FOUND);
  EXPECT_EQ(cursor, list);
}

TEST_F(FirmwareTablesTest, CursorsOutsideTheListAreRefused) {
  void *list = HobListBuilder().Capsule(0x1000, 1).Finish(&storage_);
  Install(list);
  uint64_t elsewhere[4] = {};
  VOID *cursor = elsewhere;
  EXPECT_EQ(FindCapsuleHob(EFI_HOB_TYPE_UEFI_CAPSULE, &cursor), EFI_INVALID_PARAMETER);
  EXPECT_EQ(cursor, (VOID *)elsewhere);
  cursor = nullptr;
  EXPECT_EQ(FindCapsuleHob(EFI_HOB_TYPE_UEFI_CAPSULE, &cursor), EFI_INVALID_PARAMETER);
  EXPECT_EQ(FindCapsuleHob(EFI_HOB_TYPE_UEFI_CAPSULE, nullptr), EFI_INVALID_PARAMETER);
  // The end block itself: nothing after it.
  cursor = (VOID *)(uintptr_t)static_cast<EFI_HOB_HANDOFF_INFO_TABLE *>(list)->EfiEndOfHobList;
  EXPECT_EQ(FindCapsuleHob(EFI_HOB_TYPE_UEFI_CAPSULE, &cursor), EFI_NOT_FOUND);
}

TEST_F(FirmwareTablesTest, TheSimulatedMachinesListIsWalkedToItsCapsules) {
  // The list the simulated platform leaves when a capsule came through the update path.
  machine->AddCapsuleHob(0x5000, 0x50);
  machine->AddCapsuleHob(0x6000, 0x60);
  machine->BuildHobList();
  VOID *list = GetCachedConfigurationTable();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(static_cast<EFI_HOB_GENERIC_HEADER *>(list)->HobType, EFI_HOB_TYPE_HANDOFF);
  EXPECT_EQ(WalkCapsules(), (std::vector<Found>{{0x5000, 0x50}, {0x6000, 0x60}}));
}
