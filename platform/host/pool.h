// Boot-services memory of the simulated machine: pool and page allocations with a ledger,
// so the end of a boot can report every allocation that was never freed. Each allocation
// also records the image whose code was running when it was made (the image services
// set the owner while an entry point or unload function runs; null: the platform), so
// that the memory a driver still holds when it is unloaded can be told apart.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "uefi/uefi.h"

namespace host {

class Pool {
 public:
  struct Allocation {
    void *address;
    size_t size;
    EFI_MEMORY_TYPE type;
    uint64_t serial;  // allocation order, from 1
    bool pages;
    EFI_HANDLE owner = nullptr;  // the image running when it was made; null: the platform
  };

  ~Pool();

  EFI_STATUS Allocate(EFI_MEMORY_TYPE type, size_t size, void **out);
  EFI_STATUS Free(void *address);
  EFI_STATUS AllocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory_type, size_t pages,
                           EFI_PHYSICAL_ADDRESS *address);
  EFI_STATUS FreePages(EFI_PHYSICAL_ADDRESS address, size_t pages);

  // Host-side helper for services that hand buffers to the driver (the driver frees them
  // with FreePool): a pool copy of the bytes, or null.
  void *Duplicate(const void *data, size_t size);

  bool Owns(const void *address) const;
  std::vector<Allocation> Outstanding() const;
  // The live allocations made while `owner` ran, handed back to the platform (owner null):
  // for an image that goes, whose handle a later image may get.
  std::vector<Allocation> Disown(EFI_HANDLE owner);
  // The image whose code runs now: allocations from here on are noted as its own.
  void SetOwner(EFI_HANDLE owner) { owner_ = owner; }
  EFI_HANDLE owner() const { return owner_; }
  size_t OutstandingBytes() const;
  uint64_t allocation_count() const { return serial_; }
  // Every allocation from this one on (1-based serial) fails with EFI_OUT_OF_RESOURCES
  // once; 0 turns injection off. Used by tests of the driver's failure paths.
  void FailAllocationNumber(uint64_t serial) { fail_serial_ = serial; }
  // Limit of the whole pool in bytes (0: unlimited).
  void SetLimit(size_t bytes) { limit_ = bytes; }
  std::string LeakReport() const;

 private:
  std::map<uintptr_t, Allocation> live_;
  uint64_t serial_ = 0;
  uint64_t fail_serial_ = 0;
  size_t in_use_ = 0;
  size_t limit_ = 0;
  EFI_HANDLE owner_ = nullptr;
};

}  // namespace host
