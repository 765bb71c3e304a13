// Pool helpers, CompareMemory and the library constructors that make the service tables
// known to them.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/pool.h"
#include "tests/common/fake_firmware.h"

namespace {

class PoolHelpers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RunLibraryConstructors(nullptr, firmware_.system_table()), EFI_SUCCESS);
  }
  void TearDown() override { RunLibraryDestructors(gImageHandle, gST); }

  fake::Firmware firmware_;
};

const uint8_t kSource[] = {1, 2, 3, 4, 5, 6, 7, 8, 9};

struct AllocationCase {
  const char *name;
  std::function<void *(UINTN size)> allocate;
  EFI_MEMORY_TYPE type;
  enum { Untouched, Zeroed, Copied } content;
};

const std::vector<AllocationCase> &AllocationCases() {
  static const std::vector<AllocationCase> cases = {
      {"AllocatePoolBuffer", [](UINTN n) { return AllocatePoolBuffer(n); }, EfiBootServicesData,
       AllocationCase::Untouched},
      {"AllocateZeroedPoolBuffer", [](UINTN n) { return AllocateZeroedPoolBuffer(n); },
       EfiBootServicesData, AllocationCase::Zeroed},
      {"AllocateCopyPool", [](UINTN n) { return AllocateCopyPool(n, kSource); },
       EfiBootServicesData, AllocationCase::Copied},
      {"AllocateTypedPool", [](UINTN n) { return AllocateTypedPool(EfiRuntimeServicesData, n); },
       EfiRuntimeServicesData, AllocationCase::Untouched},
      {"AllocateZeroedTypedPool",
       [](UINTN n) { return AllocateZeroedTypedPool(EfiACPIReclaimMemory, n); },
       EfiACPIReclaimMemory, AllocationCase::Zeroed},
      {"AllocateCopyOfTypedPool",
       [](UINTN n) { return AllocateCopyOfTypedPool(EfiLoaderData, n, kSource); }, EfiLoaderData,
       AllocationCase::Copied},
  };
  return cases;
}

TEST_F(PoolHelpers, EachHelperAllocatesItsTypeAndContent) {
  for (const AllocationCase &c : AllocationCases()) {
    firmware_.allocations.clear();
    uint8_t *p = static_cast<uint8_t *>(c.allocate(sizeof(kSource)));
    ASSERT_NE(p, nullptr) << c.name;
    ASSERT_EQ(firmware_.allocations.size(), 1u) << c.name;
    EXPECT_EQ(firmware_.allocations[0].type, c.type) << c.name;
    EXPECT_EQ(firmware_.allocations[0].size, sizeof(kSource)) << c.name;
    for (size_t i = 0; i < sizeof(kSource); i++) {
      uint8_t expected = c.content == AllocationCase::Zeroed   ? 0
                         : c.content == AllocationCase::Copied ? kSource[i]
                                                               : 0xA5;  // the fake's fill
      EXPECT_EQ(p[i], expected) << c.name << " byte " << i;
    }
    FreeAndNullPointer(&p);
    EXPECT_EQ(p, nullptr) << c.name;
  }
  EXPECT_TRUE(firmware_.live.empty()) << "every helper's memory was freed";
}

TEST_F(PoolHelpers, SizeZeroFailureOrNoBootServicesGiveNull) {
  for (const AllocationCase &c : AllocationCases()) {
    firmware_.allocations.clear();
    EXPECT_EQ(c.allocate(0), nullptr) << c.name << " size 0";
    EXPECT_TRUE(firmware_.allocations.empty()) << c.name << ": size 0 asks the pool nothing";

    firmware_.fail_next_allocation = true;
    EXPECT_EQ(c.allocate(16), nullptr) << c.name << " when the pool refuses";

    EFI_BOOT_SERVICES *saved = gBS;
    gBS = nullptr;
    EXPECT_EQ(c.allocate(16), nullptr) << c.name << " before the tables are known";
    gBS = saved;
  }
  EXPECT_TRUE(firmware_.live.empty());
}

TEST_F(PoolHelpers, CopyOfNullSourceAllocatesNothing) {
  EXPECT_EQ(AllocateCopyPool(8, nullptr), nullptr);
  EXPECT_EQ(AllocateCopyOfTypedPool(EfiBootServicesData, 8, nullptr), nullptr);
  EXPECT_TRUE(firmware_.allocations.empty());
}

TEST_F(PoolHelpers, FreeAndNullPointerFreesOnceAndClearsThePointer) {
  UINT32 *numbers = static_cast<UINT32 *>(AllocateZeroedPoolBuffer(4 * sizeof(UINT32)));
  ASSERT_NE(numbers, nullptr);
  void *address = numbers;
  FreeAndNullPointer(&numbers);
  EXPECT_EQ(numbers, nullptr);
  FreeAndNullPointer(&numbers);  // a second free of the cleared pointer does nothing
  ASSERT_EQ(firmware_.freed.size(), 1u);
  EXPECT_EQ(firmware_.freed[0], address);
  EXPECT_TRUE(firmware_.live.empty());

  FreeAndNullPointerRaw(nullptr);
  FreePoolBuffer(nullptr);
  EXPECT_EQ(firmware_.freed.size(), 1u);
}

TEST(CompareMemory, GivesTheUnsignedDifferenceOfTheFirstDifferingBytes) {
  struct Case {
    std::vector<uint8_t> a, b;
    UINTN length;
    INTN expected;
  } cases[] = {
      {{1, 2, 3}, {1, 2, 3}, 3, 0},
      {{1, 2, 3}, {1, 2, 4}, 3, -1},
      {{1, 9, 3}, {1, 2, 4}, 3, 7},
      {{0x01}, {0xFF}, 1, -254},  // bytes compare as unsigned values
      {{0xFF}, {0x01}, 1, 254},
      {{1, 2, 3}, {1, 2, 4}, 2, 0},  // a difference past the length does not count
      {{7}, {8}, 0, 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(CompareMemory(c.a.data(), c.b.data(), c.length), c.expected)
        << testing::PrintToString(c.a) << " vs " << testing::PrintToString(c.b);
  }
}

TEST(LibraryConstructors, StoreTheHandleAndTables) {
  fake::Firmware firmware;
  EFI_HANDLE image = reinterpret_cast<EFI_HANDLE>(0x4000);
  ASSERT_EQ(RunLibraryConstructors(image, firmware.system_table()), EFI_SUCCESS);
  EXPECT_EQ(gImageHandle, image);
  EXPECT_EQ(gST, firmware.system_table());
  EXPECT_EQ(gBS, firmware.boot_services());
  EXPECT_EQ(gRT, firmware.system_table()->RuntimeServices);
  RunLibraryDestructors(image, firmware.system_table());
}

TEST(LibraryConstructors, RefuseMissingTablesAndKeepTheGlobals) {
  fake::Firmware firmware;
  ASSERT_EQ(RunLibraryConstructors(nullptr, firmware.system_table()), EFI_SUCCESS);
  EFI_SYSTEM_TABLE no_boot_services = *firmware.system_table();
  no_boot_services.BootServices = nullptr;
  EFI_SYSTEM_TABLE no_runtime_services = *firmware.system_table();
  no_runtime_services.RuntimeServices = nullptr;
  for (EFI_SYSTEM_TABLE *table :
       {static_cast<EFI_SYSTEM_TABLE *>(nullptr), &no_boot_services, &no_runtime_services}) {
    EXPECT_EQ(RunLibraryConstructors(reinterpret_cast<EFI_HANDLE>(0x99), table),
              EFI_INVALID_PARAMETER);
    EXPECT_EQ(gImageHandle, nullptr);
    EXPECT_EQ(gST, firmware.system_table());
    EXPECT_EQ(gBS, firmware.boot_services());
  }
  RunLibraryDestructors(gImageHandle, gST);
}

}  // namespace
