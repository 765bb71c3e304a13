// The allocation operators of the product's heap classes (CPoolAllocated, pool.h): new
// and delete take and return the object's memory with the pool helpers, so heap objects
// live in boot-services pool memory like every other allocation of the driver.
#include "common/pool.h"

void *CPoolAllocated::operator new(size_t Size) noexcept {
  // An empty class still has a size of 1; the pool refuses 0, so ask for at least a byte.
  return AllocateZeroedPoolBuffer(Size != 0 ? Size : 1);
}

void *CPoolAllocated::operator new[](size_t Size) noexcept {
  return AllocateZeroedPoolBuffer(Size != 0 ? Size : 1);
}

void *CPoolAllocated::operator new(size_t Size, const std::nothrow_t &) noexcept {
  return AllocateZeroedPoolBuffer(Size != 0 ? Size : 1);
}

void *CPoolAllocated::operator new[](size_t Size, const std::nothrow_t &) noexcept {
  return AllocateZeroedPoolBuffer(Size != 0 ? Size : 1);
}

void CPoolAllocated::operator delete(void *Object) noexcept {
  FreePoolBuffer(Object);
}

void CPoolAllocated::operator delete[](void *Object) noexcept {
  FreePoolBuffer(Object);
}

void CPoolAllocated::operator delete(void *Object, size_t) noexcept {
  FreePoolBuffer(Object);
}

void CPoolAllocated::operator delete[](void *Object, size_t) noexcept {
  FreePoolBuffer(Object);
}

void CPoolAllocated::operator delete(void *Object, const std::nothrow_t &) noexcept {
  FreePoolBuffer(Object);
}

void CPoolAllocated::operator delete[](void *Object, const std::nothrow_t &) noexcept {
  FreePoolBuffer(Object);
}
