// Pool memory helpers over the boot services' AllocatePool and FreePool, and the byte
// comparison every subsystem uses.
#include "common/pool.h"

#include <string.h>

// Allocations here all end in this function, which turns a zero size, an unset gBS or an
// AllocatePool error into null, so the zeroing and copying variants need to test only the pointer.
// Frees likewise go through FreePoolBuffer. Both depend on gBS, which RunLibraryConstructors sets:
// before that, allocations yield null and frees do nothing.
VOID *AllocateTypedPool(EFI_MEMORY_TYPE PoolType, UINTN Size) {
  if (Size == 0 || gBS == nullptr) return nullptr;
  VOID *Buffer = nullptr;
  if (EFI_ERROR(gBS->AllocatePool(PoolType, Size, &Buffer))) return nullptr;
  return Buffer;
}

VOID *AllocateZeroedTypedPool(EFI_MEMORY_TYPE PoolType, UINTN Size) {
  VOID *Buffer = AllocateTypedPool(PoolType, Size);
  if (Buffer != nullptr) memset(Buffer, 0, Size);
  return Buffer;
}

VOID *AllocateCopyOfTypedPool(EFI_MEMORY_TYPE PoolType, UINTN Size, const VOID *Source) {
  if (Source == nullptr) return nullptr;
  VOID *Buffer = AllocateTypedPool(PoolType, Size);
  if (Buffer != nullptr) memcpy(Buffer, Source, Size);
  return Buffer;
}

VOID *AllocatePoolBuffer(UINTN Size) {
  return AllocateTypedPool(EfiBootServicesData, Size);
}

VOID *AllocateZeroedPoolBuffer(UINTN Size) {
  return AllocateZeroedTypedPool(EfiBootServicesData, Size);
}

VOID *AllocateCopyPool(UINTN Size, const VOID *Source) {
  return AllocateCopyOfTypedPool(EfiBootServicesData, Size, Source);
}

VOID FreePoolBuffer(VOID *Buffer) {
  if (Buffer != nullptr && gBS != nullptr) gBS->FreePool(Buffer);
}

VOID FreeAndNullPointerRaw(VOID **Pointer) {
  if (Pointer == nullptr) return;
  // FreePoolBuffer ignores null, so a second call on the same pointer finds the null stored below
  // and frees nothing.
  FreePoolBuffer(*Pointer);
  *Pointer = nullptr;
}

INTN CompareMemory(const VOID *A, const VOID *B, UINTN Length) {
  if (Length == 0 || A == B) return 0;
  const UINT8 *Left = (const UINT8 *)A;
  const UINT8 *Right = (const UINT8 *)B;
  for (UINTN i = 0; i < Length; i++) {
    // The bytes are compared as unsigned, so 0x01 against 0xFF gives -254.
    if (Left[i] != Right[i]) return (INTN)Left[i] - (INTN)Right[i];
  }
  return 0;
}

VOID *ClearMem(VOID *Buffer, UINTN Length) {
  if (Buffer != nullptr && Length != 0) memset(Buffer, 0, Length);
  return Buffer;
}
