// Memory that must have been freed: what an image allocated while its code ran and still
// held when it was unloaded (a failed driver, an application that returned, UnloadImage),
// and what a visit of setup allocated and still held when setup returned. Resident
// drivers and memory freed later by someone else are not reported.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/host/machine.h"
#include "tools/fv/pe_writer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// What the test images do: allocate `keep` bytes and keep them, allocate and free one
// buffer, then return `result`.
struct Plan {
  size_t keep = 0;
  EFI_STATUS result = EFI_SUCCESS;
  size_t unload_keeps = 0;  // the unload function keeps this much (0: no unload function)
  Bytes inner;              // an image to load and start first (its handle's allocations are its own)
  size_t keep_after_inner = 0;
};
Plan g_plan;
void *g_handed_over = nullptr;  // a buffer an image gives away
EFI_SYSTEM_TABLE *g_st = nullptr;

void *Allocate(size_t size) {
  void *p = nullptr;
  EXPECT_EQ(g_st->BootServices->AllocatePool(EfiBootServicesData, size, &p), EFI_SUCCESS);
  return p;
}

EFI_STATUS EFIAPI UnloadKeeping(EFI_HANDLE) {
  Allocate(g_plan.unload_keeps);
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI PlannedEntry(EFI_HANDLE image, EFI_SYSTEM_TABLE *st) {
  g_st = st;
  Plan plan = g_plan;
  if (!plan.inner.empty()) {
    g_plan = Plan{};
    g_plan.keep = 48;  // the inner image: an application that leaks 48 bytes
    EFI_HANDLE inner = nullptr;
    Bytes copy = plan.inner;
    EXPECT_EQ(st->BootServices->LoadImage(FALSE, image, nullptr, copy.data(), copy.size(), &inner), EFI_SUCCESS);
    st->BootServices->StartImage(inner, nullptr, nullptr);
    Allocate(plan.keep_after_inner);
  }
  if (plan.keep) Allocate(plan.keep);
  st->BootServices->FreePool(Allocate(10));
  if (plan.unload_keeps) {
    EFI_LOADED_IMAGE_PROTOCOL *li = nullptr;
    st->BootServices->HandleProtocol(image, &gEfiLoadedImageProtocolGuid, reinterpret_cast<void **>(&li));
    li->Unload = UnloadKeeping;
  }
  return plan.result;
}

EFI_STATUS EFIAPI HandingOverEntry(EFI_HANDLE, EFI_SYSTEM_TABLE *st) {
  g_st = st;
  g_handed_over = Allocate(64);
  return EFI_SUCCESS;
}

class LeakAccountingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host::RegisterNativeImage("LeakPlanned", PlannedEntry);
    host::RegisterNativeImage("LeakHandingOver", HandingOverEntry);
    machine.reset();  // also called again inside a test for a fresh machine
    machine = std::make_unique<host::Machine>(host::MachineOptions{});
    bs = machine->boot_services();
    g_plan = Plan{};
    g_handed_over = nullptr;
  }
  void TearDown() override { machine.reset(); }

  // Loads and starts an image; its handle (gone once it was unloaded).
  EFI_HANDLE Run(const std::string &module, uint16_t subsystem, EFI_STATUS expected = EFI_SUCCESS) {
    Bytes image = fwtools::BuildPe32Image({module, subsystem});
    EFI_HANDLE handle = nullptr;
    EXPECT_EQ(bs->LoadImage(FALSE, machine->firmware_image_handle(), nullptr, image.data(), image.size(), &handle),
              EFI_SUCCESS);
    EXPECT_EQ(bs->StartImage(handle, nullptr, nullptr), expected);
    return handle;
  }
  std::vector<size_t> LeakSizes() const {
    std::vector<size_t> sizes;
    for (const auto &l : machine->UnexpectedLeaks()) sizes.push_back(l.allocation.size);
    return sizes;
  }
  // A setup moment as the engine signals it: a protocol installed and uninstalled at once.
  void Signal(const EFI_GUID &guid) {
    EFI_HANDLE h = nullptr;
    EFI_GUID g = guid;
    ASSERT_EQ(bs->InstallProtocolInterface(&h, &g, EFI_NATIVE_INTERFACE, nullptr), EFI_SUCCESS);
    ASSERT_EQ(bs->UninstallProtocolInterface(h, &g, nullptr), EFI_SUCCESS);
  }

  std::unique_ptr<host::Machine> machine;
  EFI_BOOT_SERVICES *bs = nullptr;
};

const uint16_t kDriver = EFI_IMAGE_SUBSYSTEM_EFI_BOOT_SERVICE_DRIVER;
const uint16_t kApp = EFI_IMAGE_SUBSYSTEM_EFI_APPLICATION;

TEST_F(LeakAccountingTest, AnImageThatGoesMustHaveFreedWhatItAllocated) {
  struct Case {
    const char *what;
    uint16_t subsystem;
    Plan plan;
    bool unload;                     // UnloadImage after the start
    std::vector<size_t> leaks;       // sizes reported
    const char *reason;              // part of each reason
  };
  const Case cases[] = {
      {"a driver whose entry failed", kDriver, {40, EFI_DEVICE_ERROR}, false, {40}, "failed its entry (Device Error)"},
      {"a failed driver that freed everything", kDriver, {0, EFI_DEVICE_ERROR}, false, {}, ""},
      {"an application that returned", kApp, {24}, false, {24}, "returned from its entry"},
      {"a resident driver", kDriver, {32}, false, {}, ""},
      {"an unloaded driver and its unload function", kDriver, {16, EFI_SUCCESS, 8}, true, {16, 8},
       "was unloaded (UnloadImage)"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    g_plan = c.plan;
    EFI_HANDLE image = Run("LeakPlanned", c.subsystem, c.plan.result);
    if (c.unload) {
      ASSERT_EQ(bs->UnloadImage(image), EFI_SUCCESS);
    }
    EXPECT_EQ(LeakSizes(), c.leaks);
    for (const auto &l : machine->UnexpectedLeaks()) {
      EXPECT_NE(l.reason.find("LeakPlanned"), std::string::npos) << l.reason;
      EXPECT_NE(l.reason.find(c.reason), std::string::npos) << l.reason;
      EXPECT_EQ(l.reason.find('\n'), std::string::npos);
    }
  }
}

TEST_F(LeakAccountingTest, MemoryAnImageGaveAwayCountsOnlyWhileNobodyFreedIt) {
  Run("LeakHandingOver", kApp);
  ASSERT_NE(g_handed_over, nullptr);
  EXPECT_EQ(LeakSizes(), std::vector<size_t>{64});
  ASSERT_EQ(bs->FreePool(g_handed_over), EFI_SUCCESS);  // its new owner freed it
  EXPECT_TRUE(machine->UnexpectedLeaks().empty());
}

TEST_F(LeakAccountingTest, AnImageStartedByAnotherOwnsWhatItAllocatesItself) {
  // A driver starts an inner image that keeps 48 bytes, then keeps 72 bytes itself and
  // fails. What it allocated after the inner image returned is its own again; the inner
  // image's memory (its pages among it) is never the outer driver's.
  struct Case {
    const char *what;
    uint16_t inner;
    std::vector<size_t> leaks;
  };
  const Case cases[] = {
      {"an inner application, unloaded when it returns", kApp, {48, 72}},
      {"an inner driver that stays resident", kDriver, {72}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    g_plan.inner = fwtools::BuildPe32Image({"LeakPlanned", c.inner});
    g_plan.keep_after_inner = 72;
    g_plan.result = EFI_ABORTED;
    Run("LeakPlanned", kDriver, EFI_ABORTED);
    auto leaks = machine->UnexpectedLeaks();
    EXPECT_EQ(LeakSizes(), c.leaks);
    ASSERT_FALSE(leaks.empty());
    EXPECT_NE(leaks.back().reason.find("failed its entry (Aborted)"), std::string::npos) << leaks.back().reason;
    if (leaks.size() == 2) {
      EXPECT_NE(leaks[0].reason.find("returned from its entry"), std::string::npos) << leaks[0].reason;
    }
  }
}

const EFI_GUID kSetupEnter = {0x71202EEE, 0x5F53, 0x40D9, {0xAB, 0x3D, 0x9E, 0x0C, 0x26, 0xD9, 0x66, 0x57}};
const EFI_GUID kSetupReady = {0x56A12F31, 0x1AE8, 0x47E8, {0xAB, 0x28, 0x4A, 0xAF, 0x6B, 0xDA, 0xA8, 0x34}};
const EFI_GUID kSetupReturned = {0x03CCB061, 0xCDA8, 0x4C45, {0x96, 0x09, 0xEC, 0xDB, 0xCF, 0xD9, 0xE2, 0x39}};

TEST_F(LeakAccountingTest, ASetupVisitMustFreeWhatItAllocated) {
  g_st = machine->system_table();
  void *before = Allocate(11);  // held from before the visit: not the visit's
  Signal(kSetupEnter);
  void *kept = Allocate(22);
  bs->FreePool(Allocate(33));
  Signal(kSetupReady);  // the same visit's second signal does not move the mark
  void *kept_too = Allocate(44);
  void *freed_later = Allocate(55);
  Signal(kSetupReturned);
  (void)before, (void)kept, (void)kept_too;
  auto leaks = machine->UnexpectedLeaks();
  ASSERT_EQ(leaks.size(), 3u);
  EXPECT_EQ(leaks[0].allocation.size, 22u);
  EXPECT_EQ(leaks[1].allocation.size, 44u);
  EXPECT_EQ(leaks[2].allocation.size, 55u);
  EXPECT_NE(leaks[0].reason.find("during the setup visit"), std::string::npos) << leaks[0].reason;
  EXPECT_NE(leaks[0].reason.find("still held when setup returned"), std::string::npos) << leaks[0].reason;
  bs->FreePool(freed_later);
  EXPECT_EQ(LeakSizes(), (std::vector<size_t>{22, 44}));

  // A tidy second visit, entered by the ready signal alone, adds nothing; what is
  // allocated after setup returned is nobody's business here.
  Signal(kSetupReady);
  bs->FreePool(Allocate(66));
  Signal(kSetupReturned);
  Allocate(77);
  EXPECT_EQ(LeakSizes(), (std::vector<size_t>{22, 44}));
}

TEST_F(LeakAccountingTest, SetupReturningWithoutHavingBeenEnteredChecksNothing) {
  // The handshake signals the return even when setup could not be shown.
  g_st = machine->system_table();
  Allocate(12);
  Signal(kSetupReturned);
  EXPECT_TRUE(machine->UnexpectedLeaks().empty());
}

}  // namespace
