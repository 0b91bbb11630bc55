// The platform clock's speed factor, and the device's dates and times.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <cmath>
#include <optional>
#include <string>

#include "platform/kernel.h"
#include "platform/linux/kernel/clock.h"

namespace {

// Checks how virtual time is derived from host time, and how calendar dates convert to
// 100-nanosecond counts and back. The speed tests change a process-wide factor, then compare
// ticks, sleeps and wait time-outs with host clock reads or virtual spans; the fixture puts the
// factor back to 1.0 after each one. The date tests feed fixed pairs through both conversions, or
// impossible dates that must be refused. Tests that depend on a time zone hold a scoped guard, and
// the one that moves the device clock sets it back before it ends.
class ClockSpeed : public ::testing::Test {
 protected:
  // Runs even when an ASSERT ends the test early, so a factor of 1000 cannot leak into later tests
  // and shrink their time-outs.
  void TearDown() override { platform::setClockSpeed(1.0); }
};

TEST_F(ClockSpeed, TicksRunByTheFactor) {
  ASSERT_TRUE(platform::setClockSpeed(50.0));
  // Bracket each tick read by host reads, so the bounds hold however the threads are scheduled.
  const auto h0 = platform::HostClock::now();
  // t0 falls somewhere between h0 and h0After. The shortest host span that can lie between the two
  // ticks is therefore h0After to h1, and the longest is h0 to h1After.
  const uint64_t t0 = platform::clockNowMs();
  const auto h0After = platform::HostClock::now();
  Sleep(500);  // 10 host milliseconds at this speed
  const auto h1 = platform::HostClock::now();
  const uint64_t t1 = platform::clockNowMs();
  const auto h1After = platform::HostClock::now();
  const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
  const double virtualElapsed = static_cast<double>(t1 - t0);
  EXPECT_GE(virtualElapsed, 500.0);
  // The tick is a whole number of milliseconds, so the difference of two ticks can be off by up to
  // one. Both bounds allow that 1.0. With a host span of 10.2 ms the scaled value is 510, and 509
  // still passes.
  EXPECT_GE(virtualElapsed + 1.0, ms(h1 - h0After) * 50.0);
  EXPECT_LE(virtualElapsed, ms(h1After - h0) * 50.0 + 1.0);
}

TEST_F(ClockSpeed, WaitTimeOutsAndSleepsFollowTheFactor) {
  ASSERT_TRUE(platform::setClockSpeed(1000.0));
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const DWORD before = GetTickCount();
  // Ten virtual seconds each; at 1000x they pass in about ten host milliseconds.
  EXPECT_EQ(WaitForSingleObject(event, 10000), WAIT_TIMEOUT);
  Sleep(10000);
  // Two waits of 10000 virtual milliseconds add up to 20000. The subtraction is unsigned, so it
  // stays right if the 32-bit tick wraps in between.
  EXPECT_GE(GetTickCount() - before, 20000u);
  CloseHandle(event);
}

TEST_F(ClockSpeed, ChangingTheFactorKeepsTimeContinuousAndRefusesNonsense) {
  const uint64_t before = platform::clockNowMs();
  // Slowing from 1.0 to 0.5 must not rescale the time already passed. If the whole host time were
  // simply multiplied by the new factor, the tick would jump back to half its value.
  ASSERT_TRUE(platform::setClockSpeed(0.5));
  EXPECT_GE(platform::clockNowMs(), before);
  EXPECT_DOUBLE_EQ(platform::clockSpeed(), 0.5);
  for (const double bad : {0.0, -1.0, std::numeric_limits<double>::infinity(), std::nan("")}) {
    EXPECT_FALSE(platform::setClockSpeed(bad)) << bad;
  }
  // The four refused values left the last accepted factor in force.
  EXPECT_DOUBLE_EQ(platform::clockSpeed(), 0.5);
  // No tick is 0: the device seems to have been on for a while.
  EXPECT_GE(GetTickCount(), 10000u);
  // An infinite wait has to map to the largest time point and not be scaled as a number of
  // milliseconds, or it would expire one day.
  EXPECT_EQ(platform::hostDeadline(INFINITE), platform::HostClock::time_point::max());
}

struct DateCase {
  SYSTEMTIME time;
  uint64_t fileTime;
};

// Joins the two halves into one count of 100 ns units since 1601. The high half is widened before
// the shift, because shifting a 32-bit value by 32 is undefined.
uint64_t value(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

TEST(DeviceTime, SystemTimeAndFileTimeConvertBothWays) {
  // The fields run year, month, weekday, day, hour, minute, second, millisecond. The rows cover
  // zero itself, the Unix epoch, a leap day in a century year, and 2^31 seconds after 1970:
  // 11644473600 + 2147483648 = 13791957248 s, times 10^7.
  const DateCase cases[] = {
      {{1601, 1, 1, 1, 0, 0, 0, 0}, 0},
      {{1970, 1, 4, 1, 0, 0, 0, 0}, 116444736000000000ull},
      {{2000, 2, 2, 29, 23, 59, 59, 999}, 125963423999990000ull},
      {{2038, 1, 2, 19, 3, 14, 8, 0}, 137919572480000000ull},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time.wYear);
    FILETIME ft{};
    ASSERT_TRUE(SystemTimeToFileTime(&c.time, &ft));
    EXPECT_EQ(value(ft), c.fileTime);
    SYSTEMTIME back{};
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &back));
    EXPECT_EQ(back.wYear, c.time.wYear);
    EXPECT_EQ(back.wMonth, c.time.wMonth);
    EXPECT_EQ(back.wDay, c.time.wDay);
    // The file time carries no weekday, so this one was worked out from the count: 1 January 1970
    // gives 4, a Thursday.
    EXPECT_EQ(back.wDayOfWeek, c.time.wDayOfWeek);
    EXPECT_EQ(back.wHour, c.time.wHour);
    EXPECT_EQ(back.wMinute, c.time.wMinute);
    EXPECT_EQ(back.wSecond, c.time.wSecond);
    EXPECT_EQ(back.wMilliseconds, c.time.wMilliseconds);
  }
}

TEST(DeviceTime, ImpossibleDatesAreRefused) {
  // Each row breaks a single rule: the day before the 1601 start, 29 February in 2001 and in 1900
  // (divisible by 100 but not by 400), month 13, 31 April, hour 24, minute 60, millisecond 1000
  // and day 0.
  const SYSTEMTIME bad[] = {
      {1600, 12, 0, 31, 0, 0, 0, 0}, {2001, 2, 0, 29, 0, 0, 0, 0},   {1900, 2, 0, 29, 0, 0, 0, 0},
      {2024, 13, 0, 1, 0, 0, 0, 0},  {2024, 4, 0, 31, 0, 0, 0, 0},   {2024, 1, 0, 1, 24, 0, 0, 0},
      {2024, 1, 0, 1, 0, 60, 0, 0},  {2024, 1, 0, 1, 0, 0, 0, 1000}, {2024, 1, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& t : bad) {
    SCOPED_TRACE(testing::Message() << t.wYear << "-" << t.wMonth << "-" << t.wDay);
    FILETIME ft{};
    // Cleared in each round, so an error left by the previous row cannot satisfy the check below.
    SetLastError(0);
    EXPECT_FALSE(SystemTimeToFileTime(&t, &ft));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  // The high half sets the top bit, making the count 2^63, which no longer fits a signed 64-bit
  // number.
  const FILETIME tooLate{.dwLowDateTime = 0, .dwHighDateTime = 0x80000000u};
  SYSTEMTIME st{};
  EXPECT_FALSE(FileTimeToSystemTime(&tooLate, &st));
}

// Runs with the host's time zone set to zone, restoring it afterwards.
class TimeZone {
 public:
  explicit TimeZone(const char* zone) {
    // The text is copied because the pointer from getenv may no longer be valid once setenv
    // changes the variable.
    if (const char* old = std::getenv("TZ")) m_old = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~TimeZone() {
    if (m_old) {
      setenv("TZ", m_old->c_str(), 1);
    } else {
      // A variable that was absent must be removed again; an empty TZ is not the same as none.
      unsetenv("TZ");
    }
    tzset();
  }

 private:
  // Empty when TZ was not set at construction.
  std::optional<std::string> m_old;
};

TEST(DeviceTime, LocalTimesFollowTheHostZoneRulesOfTheDate) {
  // Central Europe: +1 h in winter, +2 h in summer.
  TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
  // The POSIX zone string counts westward, so CET-1 lies one hour east of UTC. Both dates are in
  // mid-month, far from the changes in March and October, so no local time here is skipped or
  // doubled.
  const SYSTEMTIME winter{2024, 1, 0, 15, 12, 0, 0, 0};
  const SYSTEMTIME summer{2024, 7, 0, 15, 12, 0, 0, 0};
  for (const auto& [utc, hours] : {std::pair{winter, 1}, std::pair{summer, 2}}) {
    FILETIME ft{};
    FILETIME local{};
    FILETIME back{};
    SystemTimeToFileTime(&utc, &ft);
    ASSERT_TRUE(FileTimeToLocalFileTime(&ft, &local));
    // One hour is 3600 s times 10^7 units, or 36000000000. The summer row therefore expects
    // 72000000000.
    EXPECT_EQ(value(local) - value(ft), static_cast<uint64_t>(hours) * 36000000000ull);
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(value(back), value(ft));
  }
}

TEST(DeviceTime, SetSystemTimeMovesTheDeviceClock) {
  TimeZone zone("UTC0");
  SYSTEMTIME original{};
  // Kept so that the clock can be put back at the end; the device clock outlives this test.
  GetSystemTime(&original);
  const SYSTEMTIME wanted{2009, 6, 1, 1, 8, 30, 0, 0};
  ASSERT_TRUE(SetSystemTime(&wanted));
  SYSTEMTIME now{};
  GetSystemTime(&now);
  EXPECT_EQ(now.wYear, 2009);
  EXPECT_EQ(now.wMonth, 6);
  EXPECT_EQ(now.wDay, 1);
  // The clock runs on from 08:30, so the hour is stable for half an hour. The minute is left
  // unchecked.
  EXPECT_EQ(now.wHour, 8);
  SYSTEMTIME local{};
  GetLocalTime(&local);
  EXPECT_EQ(local.wHour, 8);  // UTC zone
  const SYSTEMTIME bad{2009, 2, 0, 30, 0, 0, 0, 0};
  EXPECT_FALSE(SetSystemTime(&bad));
  // Back to the host's time, so later tests see a present-day clock.
  FILETIME ft{};
  SystemTimeToFileTime(&original, &ft);
  ASSERT_TRUE(SetSystemTime(&original));
  FILETIME a{};
  FILETIME b{};
  SYSTEMTIME later{};
  GetSystemTime(&later);
  SystemTimeToFileTime(&original, &a);
  SystemTimeToFileTime(&later, &b);
  // The two may be equal if the clock has not advanced between the calls, hence less than or
  // equal.
  EXPECT_EQ(CompareFileTime(&a, &b) <= 0, true);
  EXPECT_EQ(CompareFileTime(&b, &b), 0);
}

}  // namespace
