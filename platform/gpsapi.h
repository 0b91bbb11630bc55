// The GPS intermediate driver: the device's position and state records and the four calls that
// open the receiver, read a position or the device state, and close it again.
#pragma once

#include <cstddef>

#include "platform/windef.h"

inline constexpr DWORD GPS_VERSION_1 = 1;
inline constexpr int GPS_MAX_SATELLITES = 12;
inline constexpr int GPS_MAX_PREFIX_NAME = 16;
inline constexpr int GPS_MAX_FRIENDLY_NAME = 64;

// Bits of GPS_POSITION::dwValidFields: which fields the receiver filled.
inline constexpr DWORD GPS_VALID_UTC_TIME = 0x00000001;
inline constexpr DWORD GPS_VALID_LATITUDE = 0x00000002;
inline constexpr DWORD GPS_VALID_LONGITUDE = 0x00000004;
inline constexpr DWORD GPS_VALID_SPEED = 0x00000008;
inline constexpr DWORD GPS_VALID_HEADING = 0x00000010;
inline constexpr DWORD GPS_VALID_MAGNETIC_VARIATION = 0x00000020;
inline constexpr DWORD GPS_VALID_ALTITUDE_WRT_SEA_LEVEL = 0x00000040;
inline constexpr DWORD GPS_VALID_ALTITUDE_WRT_ELLIPSOID = 0x00000080;
inline constexpr DWORD GPS_VALID_POSITION_DILUTION_OF_PRECISION = 0x00000100;
inline constexpr DWORD GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION = 0x00000200;
inline constexpr DWORD GPS_VALID_VERTICAL_DILUTION_OF_PRECISION = 0x00000400;
inline constexpr DWORD GPS_VALID_SATELLITE_COUNT = 0x00000800;
inline constexpr DWORD GPS_VALID_SATELLITES_USED_PRNS = 0x00001000;
inline constexpr DWORD GPS_VALID_SATELLITES_IN_VIEW = 0x00002000;
inline constexpr DWORD GPS_VALID_SATELLITES_IN_VIEW_PRNS = 0x00004000;
inline constexpr DWORD GPS_VALID_SATELLITES_IN_VIEW_ELEVATION = 0x00008000;
inline constexpr DWORD GPS_VALID_SATELLITES_IN_VIEW_AZIMUTH = 0x00010000;
inline constexpr DWORD GPS_VALID_SATELLITES_IN_VIEW_SIGNAL_TO_NOISE_RATIO = 0x00020000;

enum GPS_FIX_QUALITY : int { GPS_FIX_QUALITY_UNKNOWN = 0, GPS_FIX_QUALITY_GPS, GPS_FIX_QUALITY_DGPS };
enum GPS_FIX_TYPE : int { GPS_FIX_UNKNOWN = 0, GPS_FIX_2D, GPS_FIX_3D };
enum GPS_FIX_SELECTION : int {
  GPS_FIX_SELECTION_UNKNOWN = 0,
  GPS_FIX_SELECTION_AUTO,
  GPS_FIX_SELECTION_MANUAL
};

// 344 bytes. The caller sets dwVersion and dwSize before every read.
struct GPS_POSITION {
  DWORD dwVersion;
  DWORD dwSize;
  DWORD dwValidFields;
  DWORD dwFlags;
  SYSTEMTIME stUTCTime;
  double dblLatitude;   // degrees, north positive
  double dblLongitude;  // degrees, east positive
  float flSpeed;        // knots
  float flHeading;      // degrees, true north 0
  double dblMagneticVariation;
  float flAltitudeWRTSeaLevel;  // metres
  float flAltitudeWRTEllipsoid;
  GPS_FIX_QUALITY FixQuality;
  GPS_FIX_TYPE FixType;
  GPS_FIX_SELECTION SelectionType;
  float flPositionDilutionOfPrecision;
  float flHorizontalDilutionOfPrecision;
  float flVerticalDilutionOfPrecision;
  DWORD dwSatelliteCount;
  DWORD rgdwSatellitesUsedPRNs[GPS_MAX_SATELLITES];
  DWORD dwSatellitesInView;
  DWORD rgdwSatellitesInViewPRNs[GPS_MAX_SATELLITES];
  DWORD rgdwSatellitesInViewElevation[GPS_MAX_SATELLITES];
  DWORD rgdwSatellitesInViewAzimuth[GPS_MAX_SATELLITES];
  DWORD rgdwSatellitesInViewSignalToNoiseRatio[GPS_MAX_SATELLITES];
};
static_assert(sizeof(GPS_POSITION) == 344);
static_assert(offsetof(GPS_POSITION, dwValidFields) == 8);
static_assert(offsetof(GPS_POSITION, stUTCTime) == 16);
static_assert(offsetof(GPS_POSITION, dblLatitude) == 32);
static_assert(offsetof(GPS_POSITION, dblLongitude) == 40);

// Service and device states of GPS_DEVICE.
inline constexpr DWORD SERVICE_STATE_OFF = 0;
inline constexpr DWORD SERVICE_STATE_ON = 1;
inline constexpr DWORD SERVICE_STATE_STARTING_UP = 2;
inline constexpr DWORD SERVICE_STATE_SHUTTING_DOWN = 3;
inline constexpr DWORD SERVICE_STATE_UNLOADING = 4;
inline constexpr DWORD SERVICE_STATE_UNINITIALIZED = 5;
inline constexpr DWORD SERVICE_STATE_UNKNOWN = 0xFFFFFFFF;

// 216 bytes. The caller sets dwVersion and dwSize before the read.
struct GPS_DEVICE {
  DWORD dwVersion;
  DWORD dwSize;
  DWORD dwServiceState;  // the intermediate driver
  DWORD dwDeviceState;   // the receiver under it
  FILETIME ftLastDataReceived;
  WCHAR szGPSDriverPrefix[GPS_MAX_PREFIX_NAME];
  WCHAR szGPSMultiplexPrefix[GPS_MAX_PREFIX_NAME];
  WCHAR szGPSFriendlyName[GPS_MAX_FRIENDLY_NAME];
};
static_assert(sizeof(GPS_DEVICE) == 216);
static_assert(offsetof(GPS_DEVICE, dwServiceState) == 8);
static_assert(offsetof(GPS_DEVICE, szGPSMultiplexPrefix) == 56);

// A handle to the receiver, or null (the last error says why). Both events must be null and the
// device name null, flags 0: this driver signals nothing (ERROR_NOT_SUPPORTED otherwise).
HANDLE GPSOpenDevice(HANDLE hNewLocationData, HANDLE hDeviceStateChange, LPCWSTR szDeviceName, DWORD dwFlags);
// ERROR_SUCCESS, or ERROR_INVALID_HANDLE for a handle GPSOpenDevice did not give.
DWORD GPSCloseDevice(HANDLE hGPSDevice);
// Fills the record with what the receiver knows no older than dwMaximumAge ms; the fields it
// cannot give have their valid bit clear. ERROR_SUCCESS; ERROR_INVALID_HANDLE;
// ERROR_INVALID_PARAMETER for a null record, a version other than 1, a size other than 344 or
// flags other than 0; ERROR_DEVICE_NOT_CONNECTED when the receiver went away.
DWORD GPSGetPosition(HANDLE hGPSDevice, GPS_POSITION* pGPSPosition, DWORD dwMaximumAge, DWORD dwFlags);
// The driver's and the receiver's state. ERROR_SUCCESS; ERROR_INVALID_PARAMETER for a bad record;
// ERROR_DEVICE_NOT_CONNECTED on a device without a GPS.
DWORD GPSGetDeviceState(GPS_DEVICE* pGPSDevice);
