// CTimeValue: local time with daylight saving, conversions from SYSTEMTIME and FILETIME.
#include "base/time_value.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "base_test_support.h"

namespace {

// Runs each test in a fixed zone with daylight saving (UTC+1, UTC+2 in summer).
class TimeValueTest : public BaseDeviceTest {
 protected:
  void SetUp() override {
    BaseDeviceTest::SetUp();
    // The text is copied because setenv may invalidate the pointer from getenv. An unset TZ leaves
    // the optional empty, which differs from a TZ set to empty text.
    if (const char* tz = std::getenv("TZ")) m_savedTz = tz;
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
  }
  // Puts TZ back, or removes it if it was not set before. The C library keeps its own copy of the
  // zone, so tzset must follow the change.
  void TearDown() override {
    if (m_savedTz) {
      ::setenv("TZ", m_savedTz->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  std::optional<std::string> m_savedTz;
};

// Checks both directions: 12:00 on 1 July is 10:00 UTC, and those seconds must give hour 12 again.
TEST_F(TimeValueTest, PartsCountInLocalTimeWithDaylightSaving) {
  struct Case {
    int year, month, day, hour, minute, second;
    LONGLONG utcSeconds;
  };
  const Case cases[] = {
      {2024, 7, 1, 12, 0, 0, 1719828000},   // summer: UTC + 2
      {2024, 1, 15, 12, 0, 0, 1705316400},  // winter: UTC + 1
      {2024, 13, 1, 12, 0, 0, 1735729200},  // month 13 carries into the next year
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utcSeconds);
    CTimeValue time(c.year, c.month, c.day, c.hour, c.minute, c.second);
    EXPECT_EQ(time.GetTime(), c.utcSeconds);
    CTimeValue back(c.utcSeconds);
    // Only the clock parts are compared, because month 13 of 2024 comes back as month 1 of 2025.
    EXPECT_EQ(back.GetHour(), c.hour);
    EXPECT_EQ(back.GetMinute(), c.minute);
    EXPECT_EQ(back.GetSecond(), c.second);
  }
  CTimeValue time(2024, 2, 29, 23, 59, 58);
  EXPECT_EQ(time.GetYear(), 2024);
  EXPECT_EQ(time.GetMonth(), 2);
  EXPECT_EQ(time.GetDay(), 29);
  EXPECT_EQ(time.GetHour(), 23);
  EXPECT_EQ(time.GetMinute(), 59);
  EXPECT_EQ(time.GetSecond(), 58);
  SYSTEMTIME st{};
  ASSERT_TRUE(time.GetAsSystemTime(st));
  EXPECT_EQ(st.wDayOfWeek, 4);  // a Thursday
}

TEST_F(TimeValueTest, FromSystemTimeAndFileTime) {
  // SYSTEMTIME puts the day of the week before the day, so the two ones are Monday and the first.
  SYSTEMTIME st{2024, 7, 1, 1, 12, 0, 0, 0};
  EXPECT_EQ(CTimeValue(st).GetTime(), 1719828000);
  SYSTEMTIME old{1899, 12, 0, 31, 23, 0, 0, 0};
  EXPECT_EQ(CTimeValue(old).GetTime(), 0) << "a year below 1900";

  // 2024-07-01 10:00 UTC as a file time: 12:00 local.
  ULONGLONG ticks = 133643016000000000ull;
  // The low half of the 64-bit tick count goes first, then the high half.
  FILETIME ft{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
  EXPECT_EQ(CTimeValue(ft).GetTime(), 1719828000);
  // With the top bit set the count is beyond what the system converts.
  FILETIME bad{0xFFFFFFFF, 0xFFFFFFFF};
  EXPECT_EQ(CTimeValue(bad).GetTime(), 0) << "a failed conversion";

  CTimeValue now = CTimeValue::GetCurrentTime();
  EXPECT_GE(now.GetYear(), 2024);
  EXPECT_LT(CTimeValue(st), now);
}

}  // namespace
