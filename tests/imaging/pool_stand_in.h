// A boot-services stand-in for unit tests that need the pool before any simulated machine
// exists: AllocatePool and FreePool over the host heap, with a ledger of live blocks and
// an optional limit on the size of one allocation (to drive the out-of-memory paths).
#pragma once

#include <cstddef>

namespace pooltest {

// Installs the stand-in as gBS (done once for the whole test program).
void Install();
// Blocks allocated and not yet freed.
size_t Outstanding();
// Allocations larger than this many bytes fail (0: no limit).
void SetAllocationLimit(size_t bytes);
// The n-th allocation from now on (1 = the next) fails; 0 turns this off.
void FailAllocation(unsigned n);

}  // namespace pooltest
