// The pool stand-in of the imaging tests (see pool_stand_in.h).
#include "pool_stand_in.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>

#include "common/globals.h"

namespace pooltest {
namespace {

std::set<void *> gLive;
size_t gLimit = 0;
unsigned gFailCountdown = 0;
EFI_BOOT_SERVICES gBootServices;

EFI_STATUS EFIAPI StandInAllocatePool(EFI_MEMORY_TYPE, UINTN size, VOID **buffer) {
  if (buffer == nullptr) return EFI_INVALID_PARAMETER;
  if (gFailCountdown != 0 && --gFailCountdown == 0) return EFI_OUT_OF_RESOURCES;
  if (gLimit != 0 && size > gLimit) return EFI_OUT_OF_RESOURCES;
  void *block = malloc(size == 0 ? 1 : size);
  if (block == nullptr) return EFI_OUT_OF_RESOURCES;
  // New blocks hold a pattern, as the machine's pool does, so that code reading memory it
  // never wrote gets garbage here too.
  memset(block, 0xAF, size == 0 ? 1 : size);
  gLive.insert(block);
  *buffer = block;
  return EFI_SUCCESS;
}

EFI_STATUS EFIAPI StandInFreePool(VOID *buffer) {
  if (gLive.erase(buffer) == 0) {
    ADD_FAILURE() << "FreePool of a block the pool did not hand out";
    return EFI_INVALID_PARAMETER;
  }
  free(buffer);
  return EFI_SUCCESS;
}

class PoolEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { Install(); }
};

[[maybe_unused]] const auto *gEnvironment =
    ::testing::AddGlobalTestEnvironment(new PoolEnvironment);

}  // namespace

void Install() {
  memset(&gBootServices, 0, sizeof(gBootServices));
  gBootServices.Hdr.Signature = EFI_BOOT_SERVICES_SIGNATURE;
  gBootServices.AllocatePool = StandInAllocatePool;
  gBootServices.FreePool = StandInFreePool;
  gBS = &gBootServices;
}

size_t Outstanding() {
  return gLive.size();
}

void SetAllocationLimit(size_t bytes) {
  gLimit = bytes;
}

void FailAllocation(unsigned n) {
  gFailCountdown = n;
}

}  // namespace pooltest
