// The real-time clock: the runtime time services over a seconds counter that moves with
// the machine's clock.
#include "platform/host/rtc.h"

#include "platform/host/clock.h"

namespace host {

namespace {

constexpr uint64_t kNsPerSecond = 1'000'000'000ull;
constexpr int64_t kSecondsPerDay = 86'400;

// Days from 0000-03-01 to the given civil date (proleptic Gregorian; the year starts in
// March so the leap day is the last day of a year).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as the last months of the previous year, so 1900-01-01 is worked
  // out in year 1899.
  y -= m <= 2;
  const int64_t era = y / 400;  // years here are never negative
  const unsigned yoe = (unsigned)(y - era * 400);
  const unsigned mp = m > 2 ? m - 3 : m + 9;  // March = 0
  // The division yields the days before each month, counted from March: mp 1 (April) gives 155 / 5
  // = 31, mp 2 (May) gives 308 / 5 = 61.
  const unsigned doy = (153 * mp + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + (int64_t)doe;
}

// The inverse of DaysFromCivil for day numbers that are not negative: it takes off whole 400-year
// eras of 146097 days, then finds the year, the day of that year and the month.
void CivilFromDays(int64_t z, int64_t *year, unsigned *month, unsigned *day) {
  const int64_t era = z / 146097;
  const unsigned doe = (unsigned)(z - era * 146097);
  // The corrections take out the leap days, so that dividing by 365 cannot run into the next year.
  // On the last day of an era, 146096 - 100 + 4 - 1 = 145999 gives year 399; without the final
  // term it would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = (int64_t)yoe + era * 400 + (*month <= 2);
}

// Works out to 693901; subtracting it moves day zero from 0000-03-01 to 1900-01-01.
const int64_t kEpochDays = DaysFromCivil(1900, 1, 1);

}  // namespace

Rtc::Rtc(Clock &clock) : clock_(clock) {
  base_seconds_ = ToSeconds(EFI_TIME{2000, 1, 1, 0, 0, 0, 0, 0, EFI_UNSPECIFIED_TIMEZONE, 0, 0});
  base_clock_ns_ = clock_.NowNs();
  wakeup_ = FromSeconds(base_seconds_);  // a valid time to report before one is set
}

bool Rtc::IsLeapYear(unsigned year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

unsigned Rtc::DaysInMonth(unsigned year, unsigned month) {
  static const unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool Rtc::IsValid(const EFI_TIME &t) {
  if (t.Year < 1900 || t.Year > 9999) return false;
  if (t.Month < 1 || t.Month > 12) return false;
  // The limit depends on the year: 1900-02-29 is refused, 2000-02-29 is accepted.
  if (t.Day < 1 || t.Day > DaysInMonth(t.Year, t.Month)) return false;
  if (t.Hour > 23 || t.Minute > 59 || t.Second > 59) return false;
  if (t.Nanosecond > 999'999'999u) return false;
  if (t.TimeZone != EFI_UNSPECIFIED_TIMEZONE && (t.TimeZone < -1440 || t.TimeZone > 1440)) {
    return false;
  }
  if (t.Daylight & ~(EFI_TIME_ADJUST_DAYLIGHT | EFI_TIME_IN_DAYLIGHT)) return false;
  return true;
}

// Checks nothing itself, so the date must be valid already. 2000-01-01 00:00:00 is 36524 days, or
// 3155673600 seconds, which no longer fits a signed 32-bit integer.
int64_t Rtc::ToSeconds(const EFI_TIME &t) {
  int64_t days = DaysFromCivil(t.Year, t.Month, t.Day) - kEpochDays;
  return days * kSecondsPerDay + t.Hour * 3600 + t.Minute * 60 + t.Second;
}

EFI_TIME Rtc::FromSeconds(int64_t seconds) {
  static const int64_t kMax =
      ToSeconds(EFI_TIME{9999, 12, 31, 23, 59, 59, 0, 0, EFI_UNSPECIFIED_TIMEZONE, 0, 0});
  if (seconds < 0) seconds = 0;
  if (seconds > kMax) seconds = kMax;
  int64_t days = seconds / kSecondsPerDay;
  int64_t rest = seconds % kSecondsPerDay;
  int64_t year;
  unsigned month, day;
  CivilFromDays(days + kEpochDays, &year, &month, &day);
  EFI_TIME t{};
  t.Year = (UINT16)year;
  t.Month = (UINT8)month;
  t.Day = (UINT8)day;
  t.Hour = (UINT8)(rest / 3600);
  t.Minute = (UINT8)(rest / 60 % 60);
  t.Second = (UINT8)(rest % 60);
  t.TimeZone = EFI_UNSPECIFIED_TIMEZONE;
  return t;
}

int64_t Rtc::NowSeconds() const {
  // The base is not moved here, so the fraction dropped by the division is not lost from one call
  // to the next: 1,999,999,999 ns count as 1 second, and one more nanosecond makes it 2.
  uint64_t elapsed = clock_.NowNs() - base_clock_ns_;
  return base_seconds_ + (int64_t)(elapsed / kNsPerSecond);
}

bool Rtc::SetStart(const EFI_TIME &start) {
  if (!IsValid(start)) return false;
  base_seconds_ = ToSeconds(start);
  base_clock_ns_ = clock_.NowNs();
  time_zone_ = start.TimeZone;
  daylight_ = start.Daylight;
  return true;
}

EFI_STATUS Rtc::GetTime(EFI_TIME *time, EFI_TIME_CAPABILITIES *capabilities) {
  if (!time) return EFI_INVALID_PARAMETER;
  *time = FromSeconds(NowSeconds());
  // FromSeconds leaves the zone unspecified and the daylight flags zero, so the stored ones are
  // put back.
  time->TimeZone = time_zone_;
  time->Daylight = daylight_;
  if (capabilities) {
    capabilities->Resolution = 1;
    capabilities->Accuracy = 50'000'000;  // 50 ppm, in parts per 10^12 (UEFI's unit)
    capabilities->SetsToZero = FALSE;
  }
  return EFI_SUCCESS;
}

EFI_STATUS Rtc::SetTime(const EFI_TIME *time) {
  if (!time || !IsValid(*time)) return EFI_INVALID_PARAMETER;
  SetStart(*time);
  return EFI_SUCCESS;
}

EFI_STATUS Rtc::GetWakeupTime(BOOLEAN *enabled, BOOLEAN *pending, EFI_TIME *time) {
  if (!enabled || !pending || !time) return EFI_INVALID_PARAMETER;
  // The alarm is only looked at here, when someone asks. Once seen as reached, it stays pending
  // even if SetTime then moves the clock back before it.
  if (wakeup_enabled_ && NowSeconds() >= ToSeconds(wakeup_)) wakeup_pending_ = true;
  *enabled = wakeup_enabled_ ? TRUE : FALSE;
  *pending = wakeup_pending_ ? TRUE : FALSE;
  *time = wakeup_;
  return EFI_SUCCESS;
}

EFI_STATUS Rtc::SetWakeupTime(BOOLEAN enable, const EFI_TIME *time) {
  if (!enable) {
    // Disabling needs no time; one given is ignored.
    wakeup_enabled_ = false;
    // wakeup_ is kept, so GetWakeupTime still reports the last alarm time while disabled.
    wakeup_pending_ = false;
    return EFI_SUCCESS;
  }
  // A refused time leaves the previous alarm as it was. A time already past is accepted and is
  // pending at the next GetWakeupTime.
  if (!time || !IsValid(*time)) return EFI_INVALID_PARAMETER;
  wakeup_ = *time;
  wakeup_enabled_ = true;
  wakeup_pending_ = false;
  return EFI_SUCCESS;
}

}  // namespace host
