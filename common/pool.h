// Pool memory helpers, used by all product code: every allocation is taken from the
// boot-services pool here, and a free also clears the caller's pointer so it cannot be
// used again.
#pragma once

#include <stddef.h>

#include <new>

#include "common/globals.h"

// Boot-services data of Size bytes, zero-filled; null when the pool is exhausted, Size is
// 0 or the boot services are not known yet.
VOID *AllocateZeroedPoolBuffer(UINTN Size);

// The same without clearing the bytes.
VOID *AllocatePoolBuffer(UINTN Size);

// Pool of the given type (zeroed or not) and a copy of Source; null on failure, for Size 0
// and (copies) for a null Source.
VOID *AllocateTypedPool(EFI_MEMORY_TYPE PoolType, UINTN Size);
VOID *AllocateZeroedTypedPool(EFI_MEMORY_TYPE PoolType, UINTN Size);
VOID *AllocateCopyOfTypedPool(EFI_MEMORY_TYPE PoolType, UINTN Size, const VOID *Source);
VOID *AllocateCopyPool(UINTN Size, const VOID *Source);

// Frees *Pointer (when not null) and sets it to null.
VOID FreeAndNullPointerRaw(VOID **Pointer);

template <typename T>
static inline VOID FreeAndNullPointer(T **Pointer) {
  VOID *p = (VOID *)*Pointer;
  FreeAndNullPointerRaw(&p);
  *Pointer = nullptr;
}

// Frees a pointer the caller keeps no copy of (null is accepted).
VOID FreePoolBuffer(VOID *Buffer);

// Byte comparison: 0 when equal, else the difference of the first differing bytes taken
// as unsigned values.
INTN CompareMemory(const VOID *A, const VOID *B, UINTN Length);

// Fills Length bytes of Buffer with zeros and returns Buffer; a null buffer is returned
// untouched.
VOID *ClearMem(VOID *Buffer, UINTN Length);

// Base of the product's heap classes: its allocation operators take the object's memory
// from the pool (zero-filled, as the pool helpers give it) and give it back there, so a
// `new` or `delete` of such a class, and the deleting destructor the compiler makes for a
// virtual destructor, never reach the C++ runtime's global operators. The operators are
// class members rather than global replacements because a program has one set of global
// operators: the simulated machine and the tests linked with the product use the
// standard library's containers, which must keep the runtime's heap.
//
// Allocation never throws: a `new` that finds the pool exhausted yields null (the
// constructor is then not run) and the caller checks it. Placement forms construct in
// storage the caller already has (the service singletons, NewPoolObject).
class CPoolAllocated {
 public:
  static void *operator new(size_t Size) noexcept;
  static void *operator new[](size_t Size) noexcept;
  static void *operator new(size_t Size, const std::nothrow_t &) noexcept;
  static void *operator new[](size_t Size, const std::nothrow_t &) noexcept;
  static void *operator new(size_t, void *Where) noexcept { return Where; }
  static void *operator new[](size_t, void *Where) noexcept { return Where; }

  static void operator delete(void *Object) noexcept;
  static void operator delete[](void *Object) noexcept;
  static void operator delete(void *Object, size_t Size) noexcept;
  static void operator delete[](void *Object, size_t Size) noexcept;
  static void operator delete(void *Object, const std::nothrow_t &) noexcept;
  static void operator delete[](void *Object, const std::nothrow_t &) noexcept;
  static void operator delete(void *, void *) noexcept {}
  static void operator delete[](void *, void *) noexcept {}
};
