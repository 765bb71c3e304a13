// The millisecond clock of the toolkit, from the time-stamp counter.
#include "toolkit/clock.h"

#include "common/globals.h"
#include "uefi/hardware.h"

static UINT64 gTscTicksPerSecond = 0;

UINT64 GetTscTicksPerSecond() {
  if (gTscTicksPerSecond != 0) return gTscTicksPerSecond;
  UINT64 Before = AsmReadTsc();
  if (gBS != nullptr) gBS->Stall(1000);
  UINT64 After = AsmReadTsc();
  gTscTicksPerSecond = (After - Before) * 1000;
  return gTscTicksPerSecond;
}

UINT64 TscToMilliseconds(UINT64 Ticks) {
  UINT64 Frequency = GetTscTicksPerSecond();
  // A counter that did not move during the measurement has no rate to divide by.
  if (Frequency == 0) return 0;
  UINT64 Quotient = Ticks / Frequency;
  UINT64 Remainder = Ticks % Frequency;
  INT32 HighestBit = Remainder == 0 ? -1 : 63 - __builtin_clzll(Remainder);
  INT32 Shift = HighestBit - 33 > 0 ? HighestBit - 33 : 0;
  return Quotient * 1000 + ((Remainder >> Shift) * 1000) / (Frequency >> Shift);
}

UINT64 GetToolkitMilliseconds() {
  return TscToMilliseconds(AsmReadTsc());
}
