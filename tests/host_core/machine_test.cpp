// The machine as a whole: pool ledger, the end of a boot, configuration tables.
#include <cstring>

#include "fixture.h"
#include "uefi/pi/hob.h"

namespace {

// Stands for driver code: calls ResetSystem through the runtime table.
EFI_STATUS EFIAPI DriverThatResets(EFI_RUNTIME_SERVICES *rt) {
  // The reset leaves by throwing host::BootEnded, which unwinds through this frame up to the
  // test's catch block.
  rt->ResetSystem(EfiResetWarm, EFI_SUCCESS, 0, nullptr);
  return EFI_ABORTED;  // never reached: a reset does not return into the driver
}

}  // namespace

TEST_F(MachineTest, PoolLedgerReportsWhatWasNeverFreed) {
  void *a = nullptr, *b = nullptr;
  // The machine may already hold pool blocks of its own, so the count below is taken relative to
  // this baseline.
  size_t before = machine->pool.Outstanding().size();
  ASSERT_EQ(bs->AllocatePool(EfiBootServicesData, 100, &a), EFI_SUCCESS);
  ASSERT_EQ(bs->AllocatePool(EfiBootServicesData, 28, &b), EFI_SUCCESS);
  EXPECT_EQ(bs->FreePool(a), EFI_SUCCESS);
  EXPECT_EQ(bs->FreePool(a), EFI_INVALID_PARAMETER);  // double free is caught
  auto live = machine->pool.Outstanding();
  ASSERT_EQ(live.size(), before + 1);
  // The newest live allocation is expected at the back of the ledger; with a freed, that is b with
  // its 28 bytes.
  EXPECT_EQ(live.back().address, b);
  EXPECT_EQ(live.back().size, 28u);
  EXPECT_NE(machine->pool.LeakReport().find("28 bytes"), std::string::npos);
  int on_stack;
  // An address the pool never handed out gets the same refusal as a second free.
  EXPECT_EQ(bs->FreePool(&on_stack), EFI_INVALID_PARAMETER);
  bs->FreePool(b);
}

TEST_F(MachineTest, ResetEndsTheBootWithoutReturningIntoTheDriver) {
  try {
    DriverThatResets(rt);
    FAIL() << "ResetSystem returned";
  } catch (const host::BootEnded &e) {
    EXPECT_EQ(e.end.kind, host::BootEnd::Reset);
    EXPECT_EQ(e.end.reset_type, EfiResetWarm);
  }
}

TEST_F(MachineTest, HobListCarriesTheBoardsBootModeAtByteTwelve) {
  machine->BuildHobList();
  void *hobs = machine->FindConfigurationTable(gEfiHobListGuid);
  ASSERT_NE(hobs, nullptr);
  UINT32 boot_mode;
  // The generic HOB header takes 8 bytes (type 2, length 2, reserved 4) and the handoff HOB's
  // version 4 more, so the boot mode starts at 8 + 4 = 12.
  memcpy(&boot_mode, static_cast<uint8_t *>(hobs) + 12, 4);
  EXPECT_EQ(boot_mode, machine->options().board.boot_mode);
  auto *first = static_cast<EFI_HOB_GENERIC_HEADER *>(hobs);
  EXPECT_EQ(first->HobType, EFI_HOB_TYPE_HANDOFF);
  // HobLength covers the whole HOB including its header, so adding it to the start gives the next
  // one. Here the end marker follows the handoff HOB directly.
  auto *next = reinterpret_cast<EFI_HOB_GENERIC_HEADER *>(static_cast<uint8_t *>(hobs) + first->HobLength);
  EXPECT_EQ(next->HobType, EFI_HOB_TYPE_END_OF_HOB_LIST);
}

TEST_F(MachineTest, ConfigurationTablesAddReplaceRemove) {
  EFI_GUID g = {0x12345678, 0, 0, {0}};
  int t1, t2;
  EFI_SYSTEM_TABLE *st = machine->system_table();
  UINTN base = st->NumberOfTableEntries;
  // A null table means remove, and there is no entry under this GUID yet to remove.
  EXPECT_EQ(bs->InstallConfigurationTable(&g, nullptr), EFI_NOT_FOUND);
  EXPECT_EQ(bs->InstallConfigurationTable(&g, &t1), EFI_SUCCESS);
  EXPECT_EQ(st->NumberOfTableEntries, base + 1);
  EXPECT_EQ(bs->InstallConfigurationTable(&g, &t2), EFI_SUCCESS);
  EXPECT_EQ(st->NumberOfTableEntries, base + 1);
  // Index base is the first slot after the tables that were there before. Installing under a known
  // GUID swaps the pointer in that slot and leaves the count alone.
  EXPECT_EQ(st->ConfigurationTable[base].VendorTable, &t2);
  EXPECT_EQ(bs->InstallConfigurationTable(&g, nullptr), EFI_SUCCESS);
  EXPECT_EQ(st->NumberOfTableEntries, base);
}

TEST_F(MachineTest, TableHeadersCarryValidCrcs) {
  EFI_SYSTEM_TABLE copy = *machine->system_table();
  UINT32 crc = copy.Hdr.CRC32;
  // The checksum is defined over the table with its own CRC field set to zero. Working on a copy
  // leaves the live table's header intact.
  copy.Hdr.CRC32 = 0;
  UINT32 computed = 0;
  ASSERT_EQ(bs->CalculateCrc32(&copy, sizeof(copy), &computed), EFI_SUCCESS);
  EXPECT_EQ(crc, computed);
  EXPECT_EQ(bs->CalculateCrc32(&copy, 0, &computed), EFI_INVALID_PARAMETER);
  // The well-known check value of CRC-32.
  EXPECT_EQ(host::Crc32("123456789", 9), 0xCBF43926u);
}
