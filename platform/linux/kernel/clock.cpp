// The platform clock, ticks, sleeps and the device's wall clock with its date conversions.
#include "platform/linux/kernel/clock.h"

#include <cmath>
#include <ctime>
#include <mutex>
#include <string>
#include <thread>

#include "platform/kernel.h"
#include "platform/linux/kernel/environment.h"

namespace platform {

namespace {

// The device looks as if it was switched on ten seconds before the program started, so that no
// tick a program sees is 0.
constexpr uint64_t kTickAtStartMs = 10000;
// Equals 134774 days * 86400 s * 10^7, so it has to agree with the day count that the date
// conversions below add and subtract.
constexpr uint64_t kUnixEpochIn100ns = 116444736000000000ull;  // 1970-01-01 in 100 ns since 1601
constexpr int64_t k100nsPerSecond = 10000000;

// Falls back to 1.0 when the variable is unset, does not parse or is out of range; std::stod
// reports the last two by throwing.
double speedFromEnvironment() {
  auto text = environmentValue(EnvVar::kClockSpeed);
  if (!text) return 1.0;
  try {
    size_t used = 0;
    const double value = std::stod(*text, &used);
    // Comparing used with the length refuses trailing text such as "2x". The finite test is needed
    // because std::stod accepts "inf" and "nan".
    if (used == text->size() && std::isfinite(value) && value > 0) return value;
  } catch (...) {
  }
  return 1.0;
}

// Virtual time is a straight line through (hostBase, virtualBaseNs) with slope speed, so these
// three change together under the mutex. At speed 2, three host seconds after the start give 10000
// + 6000 = 16000 ms. The wall-clock fields are kept apart, so setting the date does not move the
// ticks.
struct ClockState {
  std::mutex mutex;
  HostClock::time_point hostBase;
  double virtualBaseNs;  // virtual time at hostBase
  double speed;
  uint64_t realAtStart100ns;  // host wall clock when the clock started
  int64_t wallOffset100ns = 0;

  ClockState()
      : hostBase(HostClock::now()),
        virtualBaseNs(static_cast<double>(kTickAtStartMs) * 1e6),
        speed(speedFromEnvironment()) {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    realAtStart100ns = kUnixEpochIn100ns + static_cast<uint64_t>(ts.tv_sec) * k100nsPerSecond +
                       static_cast<uint64_t>(ts.tv_nsec) / 100;
  }

  // The caller holds the mutex; otherwise base and speed could come from two different settings.
  double nowNsLocked(HostClock::time_point host) const {
    const double hostDeltaNs = static_cast<double>(std::chrono::nanoseconds(host - hostBase).count());
    return virtualBaseNs + hostDeltaNs * speed;
  }
};

ClockState& state() {
  static ClockState* s = new ClockState();  // never destroyed: threads may read the clock during exit
  return *s;
}

// The host time is sampled inside the lock. A sample taken before it could be older than a
// hostBase set meanwhile by setClockSpeed, and time would step back.
uint64_t nowNs() {
  ClockState& s = state();
  std::lock_guard lock(s.mutex);
  return static_cast<uint64_t>(s.nowNsLocked(HostClock::now()));
}

// Days since 1601-01-01 of a civil date (proleptic Gregorian).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end; January and February
  // therefore belong to the year before.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  // Day of the year with 1 March as 0: April gives (153 * 1 + 2) / 5 = 31 days before it. Adding
  // -3 to the unsigned month wraps around to the right value.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // An era is 400 years or 146097 days. For 1970-01-01: era 4, year 369 of it, doy 306, doe
  // 135080, and 584388 + 135080 - 719468 = 0.
  const int64_t daysSince1970 = era * 146097 + static_cast<int64_t>(doe) - 719468;
  return daysSince1970 + 134774;  // 1601-01-01 .. 1970-01-01
}

// Inverse of daysFromCivil, with the same eras and years starting in March.
void civilFromDays(int64_t days1601, int64_t& y, unsigned& m, unsigned& d) {
  const int64_t z = days1601 - 134774 + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // The corrections take out the leap days, so that the last day of an era, doe 146096, gives
  // 145999 / 365 = 399 and not 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int64_t>(yoe) + era * 400 + (m <= 2);
}

bool isLeap(unsigned y) {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month must be 1 to 12, since it indexes the table unchecked.
unsigned daysInMonth(unsigned y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

uint64_t toValue(const FILETIME& ft) {
  return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME fromValue(uint64_t v) {
  return FILETIME{.dwLowDateTime = static_cast<DWORD>(v), .dwHighDateTime = static_cast<DWORD>(v >> 32)};
}

// The host's offset from UTC in seconds at a UTC instant.
int64_t utcOffsetAt(int64_t unixSeconds) {
  const time_t t = static_cast<time_t>(unixSeconds);
  tm local{};
  // When the host cannot convert the instant, local time is treated as UTC.
  if (!localtime_r(&t, &local)) return 0;
  return local.tm_gmtoff;
}

int64_t toUnixSeconds(uint64_t value100ns) {
  return (static_cast<int64_t>(value100ns) - static_cast<int64_t>(kUnixEpochIn100ns)) / k100nsPerSecond;
}

// Leaves value untouched on failure and ignores wDayOfWeek. The year limit keeps results below
// 2^63, which the signed arithmetic and valueToSystemTime rely on.
bool systemTimeToValue(const SYSTEMTIME& st, uint64_t& value) {
  // The month range has to be tested before daysInMonth is called with it.
  if (st.wYear < 1601 || st.wYear > 30827 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
      st.wDay > daysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 || st.wSecond > 59 ||
      st.wMilliseconds > 999) {
    return false;
  }
  const int64_t days = daysFromCivil(st.wYear, st.wMonth, st.wDay);
  const int64_t seconds = days * 86400 + st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
  value = static_cast<uint64_t>(seconds) * k100nsPerSecond + static_cast<uint64_t>(st.wMilliseconds) * 10000;
  return true;
}

bool valueToSystemTime(uint64_t value, SYSTEMTIME& st) {
  // Values with the top bit set would turn negative in signed arithmetic; st stays unchanged for
  // them.
  if (value >= 0x8000000000000000ull) return false;
  const auto totalSeconds = static_cast<int64_t>(value / k100nsPerSecond);
  const int64_t days = totalSeconds / 86400;
  const int64_t secondsOfDay = totalSeconds % 86400;
  int64_t y = 0;
  unsigned m = 0;
  unsigned d = 0;
  civilFromDays(days, y, m, d);
  st.wYear = static_cast<WORD>(y);
  st.wMonth = static_cast<WORD>(m);
  st.wDay = static_cast<WORD>(d);
  st.wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  st.wHour = static_cast<WORD>(secondsOfDay / 3600);
  st.wMinute = static_cast<WORD>(secondsOfDay / 60 % 60);
  st.wSecond = static_cast<WORD>(secondsOfDay % 60);
  st.wMilliseconds = static_cast<WORD>(value / 10000 % 1000);
  return true;
}

uint64_t utcToLocal(uint64_t utc) {
  return static_cast<uint64_t>(static_cast<int64_t>(utc) + utcOffsetAt(toUnixSeconds(utc)) * k100nsPerSecond);
}

uint64_t localToUtc(uint64_t local) {
  // The offset at the guessed instant, refined once so that a date next to a change of the
  // offset takes the offset valid at the result.
  int64_t guess = static_cast<int64_t>(local) - utcOffsetAt(toUnixSeconds(local)) * k100nsPerSecond;
  // Starts again from local, not from the first guess, or the offset would be subtracted twice.
  // With +1 h, local 12:00 first gives 11:00 UTC, and the offset valid at 11:00 UTC is then
  // applied to 12:00.
  guess = static_cast<int64_t>(local) -
          utcOffsetAt(toUnixSeconds(static_cast<uint64_t>(guess))) * k100nsPerSecond;
  return static_cast<uint64_t>(guess);
}

}  // namespace

uint64_t clockNowMs() {
  return nowNs() / 1000000;
}

double clockSpeed() {
  ClockState& s = state();
  std::lock_guard lock(s.mutex);
  return s.speed;
}

bool setClockSpeed(double factor) {
  if (!std::isfinite(factor) || factor <= 0) return false;
  ClockState& s = state();
  std::lock_guard lock(s.mutex);
  const auto host = HostClock::now();
  // The new base must be computed while the old hostBase and speed are still in place. Going from
  // speed 1 to 4 five seconds after the start fixes the base at 15000 ms; one host second later
  // the clock shows 19000.
  s.virtualBaseNs = s.nowNsLocked(host);
  s.hostBase = host;
  s.speed = factor;
  return true;
}

HostClock::duration hostDuration(uint64_t virtualMs) {
  // 1000 virtual ms at speed 4 are 250 host ms. clockSpeed() locks the clock's mutex, so this must
  // not be called with it held.
  const double ns = static_cast<double>(virtualMs) * 1e6 / clockSpeed();
  // Far beyond any real wait; keeps the sum with now() from overflowing.
  constexpr double kMaxNs = 1e17;
  return std::chrono::duration_cast<HostClock::duration>(
      std::chrono::nanoseconds(static_cast<int64_t>(ns < kMaxNs ? ns : kMaxNs)));
}

HostClock::time_point hostDeadline(DWORD timeoutMs) {
  // Tested before the conversion, which would otherwise turn INFINITE into an ordinary span of
  // about 49.7 days.
  if (timeoutMs == INFINITE) return HostClock::time_point::max();
  return HostClock::now() + hostDuration(timeoutMs);
}

uint64_t deviceSystemTime100ns() {
  ClockState& s = state();
  std::lock_guard lock(s.mutex);
  // The ten seconds of head start are taken off, since realAtStart100ns belongs to the tick value
  // 10000, not to 0.
  const double elapsedNs = s.nowNsLocked(HostClock::now()) - static_cast<double>(kTickAtStartMs) * 1e6;
  return static_cast<uint64_t>(static_cast<int64_t>(s.realAtStart100ns) +
                               static_cast<int64_t>(elapsedNs / 100) + s.wallOffset100ns);
}

void setDeviceSystemTime100ns(uint64_t value) {
  // Read before the lock is taken, because deviceSystemTime100ns locks the same non-recursive
  // mutex.
  const uint64_t current = deviceSystemTime100ns();
  ClockState& s = state();
  std::lock_guard lock(s.mutex);
  // The difference is added to the earlier offset, which current already contains.
  s.wallOffset100ns += static_cast<int64_t>(value) - static_cast<int64_t>(current);
}

}  // namespace platform

using namespace platform;

DWORD GetTickCount() {
  // Wraps to 0 after 2^32 virtual ms, about 49.7 days; unsigned differences between two ticks stay
  // right across one wrap.
  return static_cast<DWORD>(clockNowMs());
}

void Sleep(DWORD dwMilliseconds) {
  if (dwMilliseconds == 0) {
    std::this_thread::yield();
    return;
  }
  // Does not return; the loop repeats finite sleeps instead of passing one huge duration.
  if (dwMilliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(hostDuration(dwMilliseconds));
}

void GetSystemTime(LPSYSTEMTIME lpSystemTime) {
  // A null pointer is ignored without setting an error code.
  if (!lpSystemTime) return;
  valueToSystemTime(deviceSystemTime100ns(), *lpSystemTime);
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
  if (!lpSystemTime) return;
  valueToSystemTime(utcToLocal(deviceSystemTime100ns()), *lpSystemTime);
}

BOOL SetSystemTime(const SYSTEMTIME* lpSystemTime) {
  uint64_t value = 0;
  // The whole date is checked before the clock is touched, so a refused call leaves the time as it
  // was.
  if (!lpSystemTime || !systemTimeToValue(*lpSystemTime, value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  setDeviceSystemTime100ns(value);
  return TRUE;
}

BOOL SetLocalTime(const SYSTEMTIME* lpSystemTime) {
  uint64_t value = 0;
  if (!lpSystemTime || !systemTimeToValue(*lpSystemTime, value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The caller's fields are local time while the clock keeps UTC.
  setDeviceSystemTime100ns(localToUtc(value));
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime) {
  uint64_t value = 0;
  if (!lpSystemTime || !lpFileTime || !systemTimeToValue(*lpSystemTime, value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpFileTime = fromValue(value);
  return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
  // Fails for values of 2^63 and above. SYSTEMTIME holds whole milliseconds, so converting back
  // loses the finer 100-ns units.
  if (!lpFileTime || !lpSystemTime || !valueToSystemTime(toValue(*lpFileTime), *lpSystemTime)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

// Uses the offset valid at the given time, not today's, so a summer date converted in winter gets
// the summer offset.
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
  if (!lpFileTime || !lpLocalFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpLocalFileTime = fromValue(utcToLocal(toValue(*lpFileTime)));
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime) {
  if (!lpLocalFileTime || !lpFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *lpFileTime = fromValue(localToUtc(toValue(*lpLocalFileTime)));
  return TRUE;
}

LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) {
  // A null pointer counts as time 0 and so sorts before every other value.
  const uint64_t a = lpFileTime1 ? toValue(*lpFileTime1) : 0;
  const uint64_t b = lpFileTime2 ? toValue(*lpFileTime2) : 0;
  return a < b ? -1 : (a > b ? 1 : 0);
}
