// The real-time clock of the simulated machine: the time of day moves with the machine's
// clock from a starting time; SetTime and SetWakeupTime refuse invalid dates as UEFI
// requires (EFI_INVALID_PARAMETER).
//
// The model is a battery-backed clock counting whole seconds (resolution 1 Hz, accuracy
// 50 ppm, not reset to zero by SetTime): GetTime reports Nanosecond 0, and SetTime keeps
// the date and time, the time zone and the daylight flags but not the sub-second part.
// The time is stored as given (local time with its zone); no zone arithmetic is done. It
// starts at 2000-01-01 00:00:00 until SetStart gives the board's time. The wake-up alarm
// is pending once the clock has reached it while enabled; SetWakeupTime clears that.
#pragma once

#include <cstdint>

#include "uefi/uefi.h"

namespace host {

class Clock;

class Rtc {
 public:
  explicit Rtc(Clock &clock);

  EFI_STATUS GetTime(EFI_TIME *time, EFI_TIME_CAPABILITIES *capabilities);
  EFI_STATUS SetTime(const EFI_TIME *time);
  EFI_STATUS GetWakeupTime(BOOLEAN *enabled, BOOLEAN *pending, EFI_TIME *time);
  EFI_STATUS SetWakeupTime(BOOLEAN enable, const EFI_TIME *time);

  // The time of day at the clock's current instant is `start`. False (nothing changes)
  // when `start` is not a valid time.
  bool SetStart(const EFI_TIME &start);
  static bool IsValid(const EFI_TIME &time);

  // Seconds since 1900-01-01 00:00:00 and back (the RTC's own arithmetic, Gregorian
  // calendar). ToSeconds ignores the zone, daylight and nanosecond fields; FromSeconds
  // gives an unspecified zone and clamps to 1900-01-01 00:00:00 .. 9999-12-31 23:59:59.
  static int64_t ToSeconds(const EFI_TIME &time);
  static EFI_TIME FromSeconds(int64_t seconds);
  static bool IsLeapYear(unsigned year);
  static unsigned DaysInMonth(unsigned year, unsigned month);  // 0 for a bad month

 private:
  Clock &clock_;
  int64_t NowSeconds() const;

  int64_t base_seconds_ = 0;  // time of day at base_clock_ns_
  uint64_t base_clock_ns_ = 0;
  INT16 time_zone_ = EFI_UNSPECIFIED_TIMEZONE;
  UINT8 daylight_ = 0;
  bool wakeup_enabled_ = false;
  bool wakeup_pending_ = false;
  EFI_TIME wakeup_{};
};

}  // namespace host
