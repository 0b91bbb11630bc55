// CTimeValue: a point in time as seconds since 1970-01-01 00:00, counted in local time.
#pragma once

#include <compare>

#include "platform/windef.h"

// Seconds are counted with the device's time-zone and daylight-saving rules, converted with the C
// library's mktime and localtime.
class CTimeValue {
 public:
  constexpr CTimeValue() noexcept = default;
  constexpr explicit CTimeValue(LONGLONG nTime) noexcept : m_nTime(nTime) {}
  // Month 1-12, day 1-31; out-of-range parts carry over as mktime does.
  CTimeValue(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond) noexcept;
  // A year below 1900 gives 0.
  explicit CTimeValue(const SYSTEMTIME& st) noexcept;
  // A UTC file time, converted to local time first; a failed conversion gives 0.
  explicit CTimeValue(const FILETIME& ft) noexcept;

  // The current local time (GetLocalTime).
  static CTimeValue GetCurrentTime() noexcept;

  LONGLONG GetTime() const noexcept { return m_nTime; }
  int GetYear() const noexcept;   // full year
  int GetMonth() const noexcept;  // 1-12
  int GetDay() const noexcept;    // 1-31
  int GetHour() const noexcept;
  int GetMinute() const noexcept;
  int GetSecond() const noexcept;
  // The parts as a SYSTEMTIME (milliseconds 0); FALSE when the value cannot be converted.
  BOOL GetAsSystemTime(SYSTEMTIME& st) const noexcept;

  friend constexpr bool operator==(CTimeValue a, CTimeValue b) noexcept { return a.m_nTime == b.m_nTime; }
  friend constexpr auto operator<=>(CTimeValue a, CTimeValue b) noexcept { return a.m_nTime <=> b.m_nTime; }

 private:
  LONGLONG m_nTime = 0;
};
