// CTimeValue: conversions between local calendar parts and seconds since 1970.
#include "base/time_value.h"

#include <ctime>

#include "platform/kernel.h"

namespace {

// Turns local calendar parts into a count of seconds with mktime and back with localtime_r, so the
// same time-zone rules apply in both directions. The constructors that take parts end in
// FromParts, a FILETIME by way of a SYSTEMTIME. The getters and GetAsSystemTime go back through
// ToParts and convert the stored count anew on each call. Milliseconds are dropped on the way in.
LONGLONG FromParts(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond) noexcept {
  std::tm tmParts{};
  tmParts.tm_year = nYear - 1900;
  tmParts.tm_mon = nMonth - 1;
  tmParts.tm_mday = nDay;
  tmParts.tm_hour = nHour;
  tmParts.tm_min = nMinute;
  tmParts.tm_sec = nSecond;
  tmParts.tm_isdst = -1;  // the time-zone rules decide whether daylight saving applies
  return static_cast<LONGLONG>(std::mktime(&tmParts));
}

bool ToParts(LONGLONG nTime, std::tm& tmParts) noexcept {
  std::time_t t = static_cast<std::time_t>(nTime);
  return localtime_r(&t, &tmParts) != nullptr;
}

// pField picks the tm field and nOffset shifts it to the calendar's base: tm_year 124 with 1900
// gives 2024, tm_mon 0 with 1 gives January as 1. A failed conversion gives plain 0, without the
// offset.
int Part(LONGLONG nTime, int std::tm::*pField, int nOffset) noexcept {
  std::tm tmParts{};
  return ToParts(nTime, tmParts) ? tmParts.*pField + nOffset : 0;
}

}  // namespace

CTimeValue::CTimeValue(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond) noexcept
    : m_nTime(FromParts(nYear, nMonth, nDay, nHour, nMinute, nSecond)) {}

CTimeValue::CTimeValue(const SYSTEMTIME& st) noexcept {
  if (st.wYear < 1900) return;
  m_nTime = FromParts(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

CTimeValue::CTimeValue(const FILETIME& ft) noexcept {
  FILETIME ftLocal{};
  SYSTEMTIME st{};
  // FileTimeToSystemTime only splits the value into fields and applies no zone, so the shift to
  // local time has to come first.
  if (!FileTimeToLocalFileTime(&ft, &ftLocal) || !FileTimeToSystemTime(&ftLocal, &st)) return;
  *this = CTimeValue(st);
}

CTimeValue CTimeValue::GetCurrentTime() noexcept {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  return CTimeValue(st);
}

int CTimeValue::GetYear() const noexcept {
  return Part(m_nTime, &std::tm::tm_year, 1900);
}
int CTimeValue::GetMonth() const noexcept {
  return Part(m_nTime, &std::tm::tm_mon, 1);
}
int CTimeValue::GetDay() const noexcept {
  return Part(m_nTime, &std::tm::tm_mday, 0);
}
int CTimeValue::GetHour() const noexcept {
  return Part(m_nTime, &std::tm::tm_hour, 0);
}
int CTimeValue::GetMinute() const noexcept {
  return Part(m_nTime, &std::tm::tm_min, 0);
}
int CTimeValue::GetSecond() const noexcept {
  return Part(m_nTime, &std::tm::tm_sec, 0);
}

BOOL CTimeValue::GetAsSystemTime(SYSTEMTIME& st) const noexcept {
  std::tm tmParts{};
  // A SYSTEMTIME holds the years 1601 to 30827. The test precedes the first store, so st is
  // untouched when FALSE is returned.
  if (!ToParts(m_nTime, tmParts) || tmParts.tm_year + 1900 < 1601 || tmParts.tm_year + 1900 > 30827)
    return FALSE;
  st.wYear = static_cast<WORD>(tmParts.tm_year + 1900);
  st.wMonth = static_cast<WORD>(tmParts.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(tmParts.tm_wday);
  st.wDay = static_cast<WORD>(tmParts.tm_mday);
  st.wHour = static_cast<WORD>(tmParts.tm_hour);
  st.wMinute = static_cast<WORD>(tmParts.tm_min);
  st.wSecond = static_cast<WORD>(tmParts.tm_sec);
  st.wMilliseconds = 0;
  return TRUE;
}
