// The GPS intermediate driver's position record, as far as the program reads it.
#pragma once

#include <cstddef>

#include "platform/windef.h"

inline constexpr DWORD GPS_VERSION_1 = 1;

// Bits of dwValidFields.
inline constexpr DWORD GPS_VALID_UTC_TIME = 0x1;
inline constexpr DWORD GPS_VALID_LATITUDE = 0x2;
inline constexpr DWORD GPS_VALID_LONGITUDE = 0x4;

// 344 bytes. The fields behind the longitude (speed, heading, altitude, precision, satellites) are
// not read by the program and stay an opaque tail.
struct GPS_POSITION {
  DWORD dwVersion;
  DWORD dwSize;
  DWORD dwValidFields;
  DWORD dwFlags;
  SYSTEMTIME stUTCTime;
  double dblLatitude;   // degrees, north positive
  double dblLongitude;  // degrees, east positive
  BYTE abyRest[296];
};
static_assert(sizeof(GPS_POSITION) == 344);
static_assert(offsetof(GPS_POSITION, stUTCTime) == 16);
static_assert(offsetof(GPS_POSITION, dblLatitude) == 32);
static_assert(offsetof(GPS_POSITION, dblLongitude) == 40);
