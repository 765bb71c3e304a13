// The kit's heap: the firmware's C heap, from which the kit, libpng (through the PNG
// decoder's memory callbacks) and FreeType (through the font host's FT_Memory) take their
// memory. In the firmware the C library serves it from the boot-services pool; here the
// host's heap stands in for that library, since the kit's long-lived state (the FreeType
// library, faces, glyph caches) outlives the simulated machine of one test.
//
// Every block carries a header with its size, so the heap keeps a ledger: bytes held,
// the most ever held, and a limit on the bytes held at once. A request that would pass
// the limit is refused (null), so a size read from a hostile file cannot make the kit
// take gigabytes; size 0 is refused too, so callers never receive a block they cannot
// use.
#include <stdlib.h>
#include <string.h>

#include "gfx/types.h"
#include "kit_heap.h"

namespace {

// 16 bytes, so the block after it keeps the 16-byte alignment of the C heap.
struct BlockHeader {
  size_t fSize;
  size_t fCheck;  // fSize ^ kCheckMask: a free of a foreign or damaged block is caught
};
static_assert(sizeof(BlockHeader) == 16, "blocks stay 16-byte aligned");

constexpr size_t kCheckMask = (size_t)0x5A17C0DEF00DBA11ull;

size_t gInUse = 0;
size_t gHighWater = 0;
size_t gLargestGrant = 0;
size_t gLimit = SK_HEAP_DEFAULT_LIMIT;
uint64_t gRefused = 0;

// True when a block of size bytes may be added while released bytes go back.
bool Admits(size_t size, size_t released) {
  size_t held = gInUse - released;
  if (size > gLimit || held > gLimit - size || size > SIZE_MAX - sizeof(BlockHeader)) {
    gRefused++;
    return false;
  }
  return true;
}

void *Grant(BlockHeader *header, size_t size) {
  header->fSize = size;
  header->fCheck = size ^ kCheckMask;
  gInUse += size;
  if (gInUse > gHighWater) gHighWater = gInUse;
  if (size > gLargestGrant) gLargestGrant = size;
  return header + 1;
}

BlockHeader *HeaderOf(void *block) {
  BlockHeader *header = (BlockHeader *)block - 1;
  // A block the heap did not hand out: stop here rather than corrupt the ledger.
  if ((header->fSize ^ kCheckMask) != header->fCheck) abort();
  return header;
}

}  // namespace

void *sk_malloc(size_t size) {
  if (size == 0 || !Admits(size, 0)) return nullptr;
  BlockHeader *header = (BlockHeader *)malloc(sizeof(BlockHeader) + size);
  return header != nullptr ? Grant(header, size) : nullptr;
}

void *sk_calloc(size_t size) {
  void *block = sk_malloc(size);
  if (block != nullptr) memset(block, 0, size);
  return block;
}

void *sk_realloc(void *block, size_t size) {
  if (size == 0) return nullptr;
  if (block == nullptr) return sk_malloc(size);
  BlockHeader *header = HeaderOf(block);
  size_t old = header->fSize;
  if (!Admits(size, old)) return nullptr;
  BlockHeader *moved = (BlockHeader *)realloc(header, sizeof(BlockHeader) + size);
  if (moved == nullptr) return nullptr;  // the old block stays valid and counted
  gInUse -= old;
  return Grant(moved, size);
}

void sk_free(void *block) {
  if (block == nullptr) return;
  BlockHeader *header = HeaderOf(block);
  gInUse -= header->fSize;
  header->fCheck = 0;
  free(header);
}

void sk_heap_get_stats(SkHeapStats *stats) {
  if (stats == nullptr) return;
  stats->fInUse = gInUse;
  stats->fHighWater = gHighWater;
  stats->fLargestGrant = gLargestGrant;
  stats->fLimit = gLimit;
  stats->fRefused = gRefused;
}

void sk_heap_reset_watch() {
  gHighWater = gInUse;
  gLargestGrant = 0;
  gRefused = 0;
}

void sk_heap_set_limit(size_t bytes) {
  gLimit = bytes != 0 ? bytes : SK_HEAP_DEFAULT_LIMIT;
}
