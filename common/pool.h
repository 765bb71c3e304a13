// Pool memory helpers of every subsystem. All product memory comes from the boot-services
// pool through these; a free also clears the caller's pointer so it cannot be used again.
#pragma once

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
