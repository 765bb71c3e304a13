// The toolkit's time base: milliseconds computed from readings of the time-stamp counter.
// The counter rate is measured once, over a 1000-microsecond Stall, and kept.
#pragma once

#include "uefi/uefi.h"

// Time-stamp-counter ticks per second: on the first call (counter after a Stall of 1000
// microseconds - counter before) x 1000, kept for every later call.
UINT64 GetTscTicksPerSecond();

// Milliseconds since the counter's zero, for a counter reading. Remainder and rate are
// shifted right together until the remainder has at most 34 significant bits, so that
// remainder x 1000 stays below 2^44; the dropped bits are under 2^-33 of the remainder.
UINT64 TscToMilliseconds(UINT64 Ticks);

// TscToMilliseconds of the counter now.
UINT64 GetToolkitMilliseconds();
