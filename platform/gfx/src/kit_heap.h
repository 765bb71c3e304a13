// The ledger of the kit's heap, for the programs and tests that watch how much memory the
// kit, libpng and FreeType take: bytes held, the most ever held, and requests refused.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Bytes the kit's heap may hold at once when no other limit is set: far more than the
// largest screen's back buffer and pictures need, far less than a hostile size asks for.
#define SK_HEAP_DEFAULT_LIMIT ((size_t)512 * 1024 * 1024)

struct SkHeapStats {
  size_t fInUse;         // bytes of live blocks
  size_t fHighWater;     // the most fInUse has been since the last reset
  size_t fLargestGrant;  // the largest block handed out since the last reset
  size_t fLimit;         // bytes the heap may hold at once
  uint64_t fRefused;     // requests refused for the limit since the last reset
};

void sk_heap_get_stats(SkHeapStats *stats);
// Starts a new watch: the high water becomes the bytes in use, the largest grant and the
// refusal count 0.
void sk_heap_reset_watch();
// Sets the limit (0: the default); blocks already held stay.
void sk_heap_set_limit(size_t bytes);
