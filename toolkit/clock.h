// The toolkit's time base: milliseconds derived from the processor's time-stamp counter.
// The counter rate is measured once, over a 1000-microsecond Stall, and kept.
#pragma once

#include "uefi/uefi.h"

// Time-stamp-counter ticks per second: on the first call (counter after a Stall of 1000
// microseconds - counter before) x 1000, kept for every later call.
UINT64 GetTscTicksPerSecond();

// Milliseconds since the counter's zero, for a counter reading. The remainder's product is
// kept below 2^44 by shifting remainder and rate alike, at a precision loss of less than
// one part in 2^33.
UINT64 TscToMilliseconds(UINT64 Ticks);

// TscToMilliseconds of the counter now.
UINT64 GetToolkitMilliseconds();
