// How toolkit objects get their memory: every object of the widget model lives in the
// boot-services pool (constructed in place, zero-filled first), and each service singleton
// lives in static storage that it is placed into on first use, so that no global object
// has a constructor and no service depends on the pool of a machine that is gone.
#pragma once

#include <new>
#include <utility>

#include "common/pool.h"

// A new T in zero-filled pool memory; null when the pool is exhausted. For any T: the
// classes derived from CPoolAllocated (common/pool.h) can also be made with `new`, which
// does the same.
template <typename T, typename... Args>
static inline T *NewPoolObject(Args &&...Arguments) {
  VOID *Storage = AllocateZeroedPoolBuffer(sizeof(T));
  if (Storage == nullptr) return nullptr;
  return ::new (Storage) T(std::forward<Args>(Arguments)...);
}

// Destroys an object made by NewPoolObject and gives its memory back (null is accepted).
template <typename T>
static inline VOID DeletePoolObject(T *Object) {
  if (Object == nullptr) return;
  Object->~T();
  FreePoolBuffer((VOID *)Object);
}

// Static storage for one singleton of type T: raw bytes and the constructed instance
// (null until the get-or-create accessor places it there).
template <typename T>
struct SINGLETON_STORAGE {
  alignas(T) UINT8 Bytes[sizeof(T)];
  T *Instance;
};
