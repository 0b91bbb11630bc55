// The GPS intermediate driver over the simulated receiver: handles, the position and device-state
// records, as strict about their versions and sizes as the device's driver.
#include <algorithm>
#include <memory>
#include <string_view>

#include "platform/debug.h"
#include "platform/gpsapi.h"
#include "platform/kernel.h"
#include "platform/linux/dummy/gps_receiver.h"
#include "platform/linux/kernel/handles.h"

namespace platform {
namespace {

// Answers the GPS API calls from the simulated receiver's current state. GPSOpenDevice hands out a
// kernel handle that carries no data; it only shows GPSGetPosition and GPSCloseDevice that the
// caller opened the device, while GPSGetDeviceState needs no handle. Both queries check the
// version and size the caller has filled in, take one copy of the receiver state, and build a
// zeroed record locally. That record is copied out only on success, so a refused call leaves the
// caller's buffer as it was.
constexpr std::u16string_view kDriverPrefix = u"GPD0:";
constexpr std::u16string_view kMultiplexPrefix = u"GPD1:";
constexpr std::u16string_view kFriendlyName = u"Simulated GPS receiver";
// Satellites the simulated sky shows while searching and with a fix.
constexpr DWORD kSatellitesSearching = 3;
constexpr DWORD kSatellitesFix = 7;

// Has no state of its own: its type is what the handle lookups test, so a handle to another kind
// of object is refused.
class GpsDeviceObject final : public KernelObject {
 public:
  std::string_view kind() const override { return "GPS device"; }
};

// Cuts text longer than N - 1 characters so the terminator always fits; N comes from the array
// itself and must be at least 1.
template <size_t N>
void copyText(WCHAR (&out)[N], std::u16string_view text) {
  const size_t n = std::min(text.size(), N - 1);
  std::copy_n(text.data(), n, out);
  out[n] = 0;
}

// Does not check inView against the record's array lengths, and used must not exceed inView, or
// the count would claim more satellites than have numbers. The valid bits are added with OR, so
// the caller sets its own starting bits first.
void fillSatellites(GPS_POSITION& p, DWORD inView, DWORD used) {
  p.dwSatellitesInView = inView;
  p.dwSatelliteCount = used;
  for (DWORD i = 0; i < inView; ++i) {
    // For i = 6, the last one with a fix, this gives number 27, elevation 69, azimuth 240 and
    // signal 36. Elevation would pass 90 from i = 9 on.
    p.rgdwSatellitesInViewPRNs[i] = 3 + 4 * i;
    p.rgdwSatellitesInViewElevation[i] = 15 + 9 * i;
    p.rgdwSatellitesInViewAzimuth[i] = (40 * i) % 360;
    p.rgdwSatellitesInViewSignalToNoiseRatio[i] = 30 + i;
    // The used satellites are the first ones in view: with 7 in view and 6 used, 3 to 23 are used
    // and 27 is only seen.
    if (i < used) p.rgdwSatellitesUsedPRNs[i] = p.rgdwSatellitesInViewPRNs[i];
  }
  p.dwValidFields |= GPS_VALID_SATELLITES_IN_VIEW | GPS_VALID_SATELLITES_IN_VIEW_PRNS |
                     GPS_VALID_SATELLITES_IN_VIEW_ELEVATION | GPS_VALID_SATELLITES_IN_VIEW_AZIMUTH |
                     GPS_VALID_SATELLITES_IN_VIEW_SIGNAL_TO_NOISE_RATIO;
  if (used > 0) p.dwValidFields |= GPS_VALID_SATELLITE_COUNT | GPS_VALID_SATELLITES_USED_PRNS;
}

}  // namespace
}  // namespace platform

using platform::GpsReceiverMode;

HANDLE GPSOpenDevice(HANDLE hNewLocationData, HANDLE hDeviceStateChange, LPCWSTR szDeviceName,
                     DWORD dwFlags) {
  // Refused rather than ignored, since nothing here would ever signal the events and a caller
  // waiting on them would hang.
  if (hNewLocationData || hDeviceStateChange || szDeviceName || dwFlags != 0) {
    NKDbgPrintfW(u"[GPS] GPSOpenDevice: events, device names and flags are not supported");
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  const GpsReceiverMode mode = platform::gpsReceiverState().mode;
  if (mode == GpsReceiverMode::kNone || mode == GpsReceiverMode::kOff) {
    SetLastError(mode == GpsReceiverMode::kNone ? ERROR_DEVICE_NOT_CONNECTED : ERROR_NOT_READY);
    return nullptr;
  }
  HANDLE h = platform::insertHandle(std::make_shared<platform::GpsDeviceObject>());
  if (h) NKDbgPrintfW(u"[GPS] device opened");
  return h;
}

DWORD GPSCloseDevice(HANDLE hGPSDevice) {
  // The type is tested before removal, so a handle of another kind stays open.
  if (!platform::lookupHandleAs<platform::GpsDeviceObject>(hGPSDevice) || !platform::removeHandle(hGPSDevice))
    return ERROR_INVALID_HANDLE;
  NKDbgPrintfW(u"[GPS] device closed");
  return ERROR_SUCCESS;
}

DWORD GPSGetPosition(HANDLE hGPSDevice, GPS_POSITION* pGPSPosition, DWORD /*dwMaximumAge*/, DWORD dwFlags) {
  if (!platform::lookupHandleAs<platform::GpsDeviceObject>(hGPSDevice)) return ERROR_INVALID_HANDLE;
  if (!pGPSPosition || pGPSPosition->dwVersion != GPS_VERSION_1 ||
      pGPSPosition->dwSize != sizeof(GPS_POSITION) || dwFlags != 0) {
    return ERROR_INVALID_PARAMETER;
  }
  // The receiver may have been switched off since the open; the handle stays valid and the call
  // reports the mode of this moment.
  const platform::GpsReceiverState state = platform::gpsReceiverState();
  if (state.mode == GpsReceiverMode::kNone) return ERROR_DEVICE_NOT_CONNECTED;
  if (state.mode == GpsReceiverMode::kOff) return ERROR_NOT_READY;

  GPS_POSITION p{};
  p.dwVersion = GPS_VERSION_1;
  p.dwSize = sizeof(GPS_POSITION);
  // The receiver's clock runs from the satellites it sees, fix or not; every fix is fresh, so any
  // maximum age is met.
  GetSystemTime(&p.stUTCTime);
  p.dwValidFields = GPS_VALID_UTC_TIME;
  if (state.hadFix) {
    // A lost fix keeps its last numbers; only the valid bits tell they are stale.
    p.dblLatitude = state.latitude;
    p.dblLongitude = state.longitude;
    if (state.altitude) p.flAltitudeWRTSeaLevel = static_cast<float>(*state.altitude);
  }
  if (state.mode == GpsReceiverMode::kFix) {
    // Speed and heading are marked valid but keep their zeros, so a fix reads as standing still.
    p.dwValidFields |= GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE | GPS_VALID_SPEED | GPS_VALID_HEADING |
                       GPS_VALID_POSITION_DILUTION_OF_PRECISION | GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION;
    if (state.altitude) {
      p.dwValidFields |= GPS_VALID_ALTITUDE_WRT_SEA_LEVEL | GPS_VALID_VERTICAL_DILUTION_OF_PRECISION;
    }
    p.FixQuality = GPS_FIX_QUALITY_GPS;
    p.FixType = state.altitude ? GPS_FIX_3D : GPS_FIX_2D;
    p.SelectionType = GPS_FIX_SELECTION_AUTO;
    p.flPositionDilutionOfPrecision = 1.8f;
    p.flHorizontalDilutionOfPrecision = 1.1f;
    // Written for a 2D fix too, but its valid bit is set only when there is an altitude.
    p.flVerticalDilutionOfPrecision = 1.4f;
    platform::fillSatellites(p, platform::kSatellitesFix, platform::kSatellitesFix - 1);
  } else {
    platform::fillSatellites(p, platform::kSatellitesSearching, 0);
  }
  *pGPSPosition = p;
  return ERROR_SUCCESS;
}

DWORD GPSGetDeviceState(GPS_DEVICE* pGPSDevice) {
  if (!pGPSDevice || pGPSDevice->dwVersion != GPS_VERSION_1 || pGPSDevice->dwSize != sizeof(GPS_DEVICE))
    return ERROR_INVALID_PARAMETER;
  const platform::GpsReceiverState state = platform::gpsReceiverState();
  // Unlike in GPSGetPosition, a receiver that is off is no error here: the record reports it as
  // off.
  if (state.mode == GpsReceiverMode::kNone) return ERROR_DEVICE_NOT_CONNECTED;
  GPS_DEVICE d{};
  d.dwVersion = GPS_VERSION_1;
  d.dwSize = sizeof(GPS_DEVICE);
  const bool on = state.mode != GpsReceiverMode::kOff;
  d.dwServiceState = on ? SERVICE_STATE_ON : SERVICE_STATE_OFF;
  d.dwDeviceState = on ? SERVICE_STATE_ON : SERVICE_STATE_OFF;
  // Without a fix the time of last data stays zero, even while satellites are being searched for.
  if (state.mode == GpsReceiverMode::kFix) {
    SYSTEMTIME now{};
    GetSystemTime(&now);
    SystemTimeToFileTime(&now, &d.ftLastDataReceived);
  }
  platform::copyText(d.szGPSDriverPrefix, platform::kDriverPrefix);
  platform::copyText(d.szGPSMultiplexPrefix, platform::kMultiplexPrefix);
  platform::copyText(d.szGPSFriendlyName, platform::kFriendlyName);
  *pGPSDevice = d;
  return ERROR_SUCCESS;
}
