// Boot-services memory with a ledger of every live allocation.
#include "platform/host/pool.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

namespace {
// Pool memory is 8-byte aligned as UEFI requires; pages are 4 KiB aligned.
constexpr size_t kPoolAlign = 16;
}  // namespace

Pool::~Pool() {
  for (auto &entry : live_) free(entry.second.address);
}

EFI_STATUS Pool::Allocate(EFI_MEMORY_TYPE type, size_t size, void **out) {
  if (!out) return EFI_INVALID_PARAMETER;
  *out = nullptr;
  if ((int)type < 0 || (type >= EfiMaxMemoryType && (uint32_t)type < 0x70000000u) ||
      type == EfiConventionalMemory || type == EfiPersistentMemory || type == EfiUnacceptedMemoryType)
    return EFI_INVALID_PARAMETER;
  uint64_t serial = ++serial_;
  if (fail_serial_ != 0 && serial == fail_serial_) return EFI_OUT_OF_RESOURCES;
  if (size > (1ull << 40)) return EFI_OUT_OF_RESOURCES;
  if (limit_ != 0 && in_use_ + size > limit_) return EFI_OUT_OF_RESOURCES;
  void *p = aligned_alloc(kPoolAlign, ((size ? size : 1) + kPoolAlign - 1) / kPoolAlign * kPoolAlign);
  if (!p) return EFI_OUT_OF_RESOURCES;
  // Fresh pool memory holds no meaningful value; fill it with a pattern so code that
  // forgets to clear a buffer behaves the same on every run and is caught by tests.
  memset(p, 0xAF, size);
  live_[(uintptr_t)p] = {p, size, type, serial, false, owner_};
  in_use_ += size;
  *out = p;
  return EFI_SUCCESS;
}

EFI_STATUS Pool::Free(void *address) {
  auto it = live_.find((uintptr_t)address);
  if (!address || it == live_.end() || it->second.pages) return EFI_INVALID_PARAMETER;
  in_use_ -= it->second.size;
  memset(address, 0xDF, it->second.size);
  free(address);
  live_.erase(it);
  return EFI_SUCCESS;
}

EFI_STATUS Pool::AllocatePages(EFI_ALLOCATE_TYPE type, EFI_MEMORY_TYPE memory_type, size_t pages,
                               EFI_PHYSICAL_ADDRESS *address) {
  if (!address || type >= MaxAllocateType) return EFI_INVALID_PARAMETER;
  if (pages == 0 || pages > (1ull << 28)) return EFI_OUT_OF_RESOURCES;
  // The host cannot place memory at a chosen physical address.
  if (type == AllocateAddress) return EFI_NOT_FOUND;
  uint64_t serial = ++serial_;
  if (fail_serial_ != 0 && serial == fail_serial_) return EFI_OUT_OF_RESOURCES;
  size_t size = pages * EFI_PAGE_SIZE;
  if (limit_ != 0 && in_use_ + size > limit_) return EFI_OUT_OF_RESOURCES;
  void *p = aligned_alloc(EFI_PAGE_SIZE, size);
  if (!p) return EFI_OUT_OF_RESOURCES;
  if (type == AllocateMaxAddress && (uintptr_t)p + size - 1 > *address) {
    free(p);
    return EFI_NOT_FOUND;
  }
  memset(p, 0xAF, size);
  live_[(uintptr_t)p] = {p, size, memory_type, serial, true, owner_};
  in_use_ += size;
  *address = (EFI_PHYSICAL_ADDRESS)(uintptr_t)p;
  return EFI_SUCCESS;
}

EFI_STATUS Pool::FreePages(EFI_PHYSICAL_ADDRESS address, size_t pages) {
  auto it = live_.find((uintptr_t)address);
  if (it == live_.end() || !it->second.pages) return EFI_NOT_FOUND;
  if (it->second.size != pages * EFI_PAGE_SIZE) return EFI_INVALID_PARAMETER;
  in_use_ -= it->second.size;
  free(it->second.address);
  live_.erase(it);
  return EFI_SUCCESS;
}

void *Pool::Duplicate(const void *data, size_t size) {
  void *p = nullptr;
  if (Allocate(EfiBootServicesData, size, &p) != EFI_SUCCESS) return nullptr;
  if (size) memcpy(p, data, size);
  return p;
}

bool Pool::Owns(const void *address) const {
  auto it = live_.upper_bound((uintptr_t)address);
  if (it == live_.begin()) return false;
  --it;
  return (uintptr_t)address < it->first + (it->second.size ? it->second.size : 1);
}

std::vector<Pool::Allocation> Pool::Outstanding() const {
  std::vector<Allocation> out;
  for (auto &entry : live_) out.push_back(entry.second);
  return out;
}

std::vector<Pool::Allocation> Pool::Disown(EFI_HANDLE owner) {
  std::vector<Allocation> out;
  if (!owner) return out;
  for (auto &entry : live_) {
    if (entry.second.owner != owner) continue;
    out.push_back(entry.second);
    entry.second.owner = nullptr;
  }
  return out;
}

size_t Pool::OutstandingBytes() const { return in_use_; }

std::string Pool::LeakReport() const {
  std::string out;
  char line[128];
  for (auto &entry : live_) {
    const Allocation &a = entry.second;
    snprintf(line, sizeof(line), "  #%llu %s of %zu bytes (type %d) at %p\n",
             (unsigned long long)a.serial, a.pages ? "pages" : "pool", a.size, (int)a.type, a.address);
    out += line;
  }
  return out;
}

}  // namespace host
