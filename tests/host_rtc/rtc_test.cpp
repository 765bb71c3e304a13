// The real-time clock: which dates it accepts, how it moves with the machine's clock, the
// capabilities it reports and the wake-up alarm.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/host/clock.h"
#include "platform/host/rtc.h"

namespace {

// Drives a host::Rtc from a virtual host::Clock, so that time passes only when a test calls
// Advance, in nanoseconds, and results can be compared exactly. A test sets a start with SetStart
// or SetTime, advances the clock and reads the date back through Now. One table of dates serves
// both SetTime and SetWakeupTime, so the two must agree on what is valid. The static calendar
// functions are also checked directly, without the clock.
constexpr uint64_t kSecond = 1'000'000'000ull;

// Checks nothing, so it can build the impossible dates the tests need. Nanosecond and Daylight are
// zero, and the time zone is unspecified unless the caller changes it.
EFI_TIME Time(UINT16 year, UINT8 month, UINT8 day, UINT8 hour = 0, UINT8 minute = 0,
              UINT8 second = 0) {
  EFI_TIME t{};
  t.Year = year;
  t.Month = month;
  t.Day = day;
  t.Hour = hour;
  t.Minute = minute;
  t.Second = second;
  t.TimeZone = EFI_UNSPECIFIED_TIMEZONE;
  return t;
}

// Leaves out Nanosecond, TimeZone and Daylight; tests that care about those compare them
// separately.
bool SameDateTime(const EFI_TIME &a, const EFI_TIME &b) {
  return a.Year == b.Year && a.Month == b.Month && a.Day == b.Day && a.Hour == b.Hour &&
         a.Minute == b.Minute && a.Second == b.Second;
}

// The longest possible text is 56 characters, for fields at the limits of their types, so 64 bytes
// hold it with its terminator.
std::string Text(const EFI_TIME &t) {
  char buf[64];
  snprintf(buf, sizeof(buf), "%04u-%02u-%02u %02u:%02u:%02u ns=%u tz=%d dl=%u", t.Year, t.Month,
           t.Day, t.Hour, t.Minute, t.Second, t.Nanosecond, t.TimeZone, t.Daylight);
  return buf;
}

class RtcTest : public ::testing::Test {
 protected:
  // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value. The
  // capabilities are optional and left out here.
  EFI_TIME Now() {
    EFI_TIME t{};
    EXPECT_EQ(rtc.GetTime(&t, nullptr), EFI_SUCCESS);
    return t;
  }
  host::Clock clock{host::TimeMode::Virtual};
  // Constructed from `clock`, so it must stay declared after it: members are initialized in order
  // of declaration.
  host::Rtc rtc{clock};
};

struct DateCase {
  EFI_TIME time;
  bool valid;
};

// Changes a copy and returns it, which lets a table row adjust one field in place. The plain
// function pointer accepts only lambdas without captures.
EFI_TIME With(EFI_TIME t, void (*change)(EFI_TIME &)) {
  change(t);
  return t;
}

// Mostly pairs on either side of a limit. Time zones run from -1440 to 1440 minutes, with the
// unspecified value 0x07FF as the one exception, so its neighbour 0x07FE is refused. Daylight may
// use only its two low bits: 3 passes, 4 does not.
const DateCase kDates[] = {
    {Time(2024, 2, 29), true},   // divisible by 4
    {Time(2000, 2, 29), true},   // divisible by 400
    {Time(1900, 2, 29), false},  // divisible by 100 only
    {Time(2100, 2, 29), false},
    {Time(2023, 2, 29), false},
    {Time(2023, 2, 28, 23, 59, 59), true},
    {Time(1900, 1, 1), true},
    {Time(9999, 12, 31, 23, 59, 59), true},
    {Time(1899, 12, 31, 23, 59, 59), false},
    {Time(10000, 1, 1), false},
    {Time(2024, 0, 10), false},
    {Time(2024, 13, 10), false},
    {Time(2024, 1, 0), false},
    {Time(2024, 1, 31), true},
    {Time(2024, 4, 31), false},
    {Time(2024, 6, 30), true},
    {Time(2024, 11, 31), false},
    {Time(2024, 12, 32), false},
    {Time(2024, 5, 5, 24, 0, 0), false},
    {Time(2024, 5, 5, 23, 60, 0), false},
    {Time(2024, 5, 5, 23, 59, 60), false},
    {With(Time(2024, 5, 5), [](EFI_TIME &t) { t.Nanosecond = 999'999'999; }), true},
    {With(Time(2024, 5, 5), [](EFI_TIME &t) { t.Nanosecond = 1'000'000'000; }), false},
    {With(Time(2024, 5, 5), [](EFI_TIME &t) { t.TimeZone = -1440; }), true},
    {With(Time(2024, 5, 5), [](EFI_TIME &t) { t.TimeZone = 1440; }), true},
    {With(Time(2024, 5, 5), [](EFI_TIME &t) { t.TimeZone = 60; }), true},
    {With(Time(2024, 5, 5), [](EFI_TIME &t) { t.TimeZone = -1441; }), false},
    {With(Time(2024, 5, 5), [](EFI_TIME &t) { t.TimeZone = 1441; }), false},
    {With(Time(2024, 5, 5), [](EFI_TIME &t) { t.TimeZone = 0x07FE; }), false},
    {With(Time(2024, 5, 5), [](EFI_TIME &t) { t.Daylight = 3; }), true},
    {With(Time(2024, 5, 5), [](EFI_TIME &t) { t.Daylight = 4; }), false},
    {With(Time(2024, 5, 5), [](EFI_TIME &t) { t.Daylight = 0x80; }), false},
};

TEST_F(RtcTest, SetTimeAcceptsExactlyTheValidDates) {
  const EFI_TIME anchor = Time(2026, 3, 14, 9, 26, 53);
  for (const DateCase &c : kDates) {
    SCOPED_TRACE(Text(c.time));
    // Set again for each case, so that a refused date can be told from one left by an earlier
    // case.
    ASSERT_EQ(rtc.SetTime(&anchor), EFI_SUCCESS);
    EXPECT_EQ(host::Rtc::IsValid(c.time), c.valid);
    EXPECT_EQ(rtc.SetTime(&c.time), c.valid ? EFI_SUCCESS : EFI_INVALID_PARAMETER);
    // The virtual clock has not moved since SetTime, so the exact second is expected.
    EFI_TIME now = Now();
    // Accepted: the clock holds the new time; refused: the old one is untouched.
    EXPECT_TRUE(SameDateTime(now, c.valid ? c.time : anchor)) << Text(now);
    if (c.valid) {
      EXPECT_EQ(now.TimeZone, c.time.TimeZone);
      EXPECT_EQ(now.Daylight, c.time.Daylight);
    }
  }
  EXPECT_EQ(rtc.SetTime(nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(RtcTest, SetWakeupTimeAcceptsExactlyTheValidDates) {
  for (const DateCase &c : kDates) {
    SCOPED_TRACE(Text(c.time));
    // The alarm follows the same date rules; dates in the past are accepted too.
    EXPECT_EQ(rtc.SetWakeupTime(TRUE, &c.time), c.valid ? EFI_SUCCESS : EFI_INVALID_PARAMETER);
  }
}

TEST_F(RtcTest, TimeMovesWithTheMachineClock) {
  struct Case {
    EFI_TIME start;
    // Nanoseconds in 64 bits: the longest case, 40 days, is about 3.5e15. From 31 January 2026, 28
    // days lead to 28 February and the other 12 to 12 March.
    uint64_t elapsed_ns;
    EFI_TIME expected;
  } cases[] = {
      {Time(2026, 1, 1, 8, 0, 0), kSecond / 2, Time(2026, 1, 1, 8, 0, 0)},
      {Time(2026, 1, 1, 8, 0, 0), 11 * kSecond + 1, Time(2026, 1, 1, 8, 0, 11)},
      {Time(2024, 12, 31, 23, 59, 58), 2 * kSecond, Time(2025, 1, 1, 0, 0, 0)},
      {Time(2024, 2, 28, 23, 59, 59), kSecond, Time(2024, 2, 29, 0, 0, 0)},
      {Time(2100, 2, 28, 23, 59, 59), kSecond, Time(2100, 3, 1, 0, 0, 0)},
      {Time(2000, 2, 28, 12, 0, 0), 86'400 * kSecond, Time(2000, 2, 29, 12, 0, 0)},
      {Time(2026, 1, 31, 0, 0, 0), 40ull * 86'400 * kSecond, Time(2026, 3, 12, 0, 0, 0)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(Text(c.start));
    // Counting restarts here, so the time earlier cases added to the shared clock does not matter.
    ASSERT_TRUE(rtc.SetStart(c.start));
    clock.Advance(c.elapsed_ns);
    EFI_TIME now = Now();
    EXPECT_TRUE(SameDateTime(now, c.expected)) << Text(now);
    // Zero even after half a second or 11 s + 1 ns: the clock reports whole seconds and drops the
    // rest.
    EXPECT_EQ(now.Nanosecond, 0u);
  }
}

TEST_F(RtcTest, SecondsChangeWhileSoftwarePolls) {
  // A wait that counts changes of the second, polling every half second.
  ASSERT_TRUE(rtc.SetStart(Time(2026, 1, 1, 8, 0, 0)));
  int changes = 0;
  UINT8 last = Now().Second;
  // Two polls make one second, so 11 changes take 22 polls. The limit of 40 ends the loop if the
  // time stands still.
  for (int poll = 0; poll < 40 && changes < 11; poll++) {
    clock.Advance(kSecond / 2);
    UINT8 second = Now().Second;
    // Compares for inequality, so a wrap from 59 to 0 would count as well.
    if (second != last) changes++;
    last = second;
  }
  EXPECT_EQ(changes, 11);
  // Exactly the 22 half-second steps: reading the time must not move the clock itself.
  EXPECT_EQ(clock.NowNs(), 22 * kSecond / 2);
}

TEST_F(RtcTest, SetTimeStartsCountingFromTheNewTime) {
  // These 5 s pass before the time is set and must not show up in the result: 12:00:00 plus the
  // later 3 s gives 12:00:03.
  clock.Advance(5 * kSecond);
  EFI_TIME t = Time(2030, 6, 1, 12, 0, 0);
  // Stored and returned as given; the hours read back are not shifted by it.
  t.TimeZone = -300;
  t.Daylight = EFI_TIME_ADJUST_DAYLIGHT;
  ASSERT_EQ(rtc.SetTime(&t), EFI_SUCCESS);
  clock.Advance(3 * kSecond);
  EFI_TIME now = Now();
  EXPECT_TRUE(SameDateTime(now, Time(2030, 6, 1, 12, 0, 3))) << Text(now);
  EXPECT_EQ(now.TimeZone, -300);
  EXPECT_EQ(now.Daylight, EFI_TIME_ADJUST_DAYLIGHT);
}

TEST_F(RtcTest, GetTimeReportsTheCapabilities) {
  EFI_TIME t;
  EFI_TIME_CAPABILITIES caps;
  // A nonzero fill, so that a field GetTime fails to write does not pass as a correct value,
  // SetsToZero above all.
  memset(&caps, 0xCC, sizeof(caps));
  ASSERT_EQ(rtc.GetTime(&t, &caps), EFI_SUCCESS);
  EXPECT_EQ(caps.Resolution, 1u);
  // In units of 1e-6 parts per million, so this is 50 ppm.
  EXPECT_EQ(caps.Accuracy, 50'000'000u);
  EXPECT_EQ(caps.SetsToZero, FALSE);
  EXPECT_TRUE(host::Rtc::IsValid(t));
  EXPECT_EQ(rtc.GetTime(nullptr, &caps), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rtc.GetTime(nullptr, nullptr), EFI_INVALID_PARAMETER);
}

TEST_F(RtcTest, AnInvalidStartIsRefused) {
  ASSERT_TRUE(rtc.SetStart(Time(2026, 1, 1, 8, 0, 0)));
  EXPECT_FALSE(rtc.SetStart(Time(2026, 2, 30)));
  // The refused call must leave the earlier start in force.
  EXPECT_TRUE(SameDateTime(Now(), Time(2026, 1, 1, 8, 0, 0)));
}

TEST_F(RtcTest, CalendarArithmeticRoundTripsEveryDay) {
  // 1970-01-01 is 2,208,988,800 s after 1900-01-01 (the NTP era offset).
  EXPECT_EQ(host::Rtc::ToSeconds(Time(1970, 1, 1)), 2'208'988'800);
  EXPECT_EQ(host::Rtc::ToSeconds(Time(1900, 1, 1)), 0);
  // Seconds from 1900-01-01 to midnight of the day under test, counted up by one day at a time,
  // independently of ToSeconds.
  int64_t expected = 0;
  // The range covers the century years without a leap day (1900, 2100, 2200, 2300) and those with
  // one (2000, 2400).
  for (unsigned year = 1900; year <= 2400; year++) {
    for (unsigned month = 1; month <= 12; month++) {
      for (unsigned day = 1; day <= host::Rtc::DaysInMonth(year, month); day++) {
        // A time other than midnight, 47,655 s into the day, so the split between days and seconds
        // is tested too.
        EFI_TIME t = Time((UINT16)year, (UINT8)month, (UINT8)day, 13, 14, 15);
        int64_t s = host::Rtc::ToSeconds(t);
        ASSERT_EQ(s, expected + 13 * 3600 + 14 * 60 + 15) << Text(t);
        ASSERT_TRUE(SameDateTime(host::Rtc::FromSeconds(s), t)) << Text(t);
        expected += 86'400;
      }
    }
  }
  // Values outside the supported range are clamped to its first or last second rather than
  // wrapped.
  EXPECT_TRUE(SameDateTime(host::Rtc::FromSeconds(-5), Time(1900, 1, 1)));
  EXPECT_TRUE(SameDateTime(host::Rtc::FromSeconds(INT64_MAX), Time(9999, 12, 31, 23, 59, 59)));
}

TEST_F(RtcTest, WakeupAlarmIsSetDisabledAndBecomesPending) {
  // Preset to TRUE, so the FALSE expected below must have been written by the call.
  BOOLEAN enabled = TRUE, pending = TRUE;
  EFI_TIME t{};
  ASSERT_EQ(rtc.GetWakeupTime(&enabled, &pending, &t), EFI_SUCCESS);
  EXPECT_EQ(enabled, FALSE);
  EXPECT_EQ(pending, FALSE);

  ASSERT_TRUE(rtc.SetStart(Time(2026, 1, 1, 8, 0, 0)));
  EFI_TIME alarm = Time(2026, 1, 1, 8, 0, 30);
  ASSERT_EQ(rtc.SetWakeupTime(TRUE, &alarm), EFI_SUCCESS);
  ASSERT_EQ(rtc.GetWakeupTime(&enabled, &pending, &t), EFI_SUCCESS);
  EXPECT_EQ(enabled, TRUE);
  EXPECT_EQ(pending, FALSE);
  EXPECT_TRUE(SameDateTime(t, alarm));

  // One second past the alarm at 8:00:30.
  clock.Advance(31 * kSecond);
  ASSERT_EQ(rtc.GetWakeupTime(&enabled, &pending, &t), EFI_SUCCESS);
  EXPECT_EQ(pending, TRUE);

  // Switching the alarm off needs no time, and it clears the pending state although the clock is
  // still past the alarm.
  EXPECT_EQ(rtc.SetWakeupTime(FALSE, nullptr), EFI_SUCCESS);
  ASSERT_EQ(rtc.GetWakeupTime(&enabled, &pending, &t), EFI_SUCCESS);
  EXPECT_EQ(enabled, FALSE);
  EXPECT_EQ(pending, FALSE);

  // Switching it on does need a time, and GetWakeupTime needs all three outputs.
  EXPECT_EQ(rtc.SetWakeupTime(TRUE, nullptr), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rtc.GetWakeupTime(nullptr, &pending, &t), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rtc.GetWakeupTime(&enabled, nullptr, &t), EFI_INVALID_PARAMETER);
  EXPECT_EQ(rtc.GetWakeupTime(&enabled, &pending, nullptr), EFI_INVALID_PARAMETER);
}

}  // namespace
