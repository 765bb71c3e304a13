// The kit's heap: the firmware's C heap (malloc over the boot-services pool). Size 0 is
// refused so that callers never receive a block they cannot use.
#include <stdlib.h>
#include <string.h>

#include "gfx/types.h"

void *sk_malloc(size_t size) {
  return size == 0 ? nullptr : malloc(size);
}

void *sk_calloc(size_t size) {
  return size == 0 ? nullptr : calloc(1, size);
}

void *sk_realloc(void *block, size_t size) {
  if (size == 0) return nullptr;
  return realloc(block, size);
}

void sk_free(void *block) {
  free(block);
}
