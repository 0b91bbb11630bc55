// The GPS wrapper and position holder: opening the receiver only when its driver says it is on,
// keeping a fix only when it passes every check, and ageing the held fix on the tick counter.
#include "camera/camera_gps.h"

#include <cmath>
#include <cstring>

#include "platform/debug.h"
#include "platform/kernel.h"

namespace {

constexpr DWORD kNeededFields = GPS_VALID_UTC_TIME | GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;

}  // namespace

bool IsUsableGpsPosition(const GPS_POSITION& position) {
  if (position.dwVersion != GPS_VERSION_1 || position.dwSize != sizeof(GPS_POSITION)) return false;
  if ((position.dwValidFields & kNeededFields) != kNeededFields) return false;
  return std::isfinite(position.dblLatitude) && std::isfinite(position.dblLongitude) &&
         std::fabs(position.dblLatitude) <= 90.0 && std::fabs(position.dblLongitude) <= 180.0;
}

// ---- CGPSControl ----

CGPSControl::~CGPSControl() {
  (void)GPSClose();
}

int CGPSControl::GPSOpen(HANDLE hNewDataEvent, HANDLE hStateEvent) {
  if (m_bOpen) return 1;
  GPS_DEVICE state{};
  if (!GPSReadDeviceState(&state) || state.szGPSMultiplexPrefix[0] == 0) {
    m_openFailure = GpsOpenFailure::NO_DEVICE;
    return 0;
  }
  if (state.dwServiceState != SERVICE_STATE_ON) {
    m_openFailure = GpsOpenFailure::OFF;
    return 0;
  }
  HANDLE h = GPSOpenDevice(hNewDataEvent, hStateEvent, nullptr, 0);
  if (!h) {
    NKDbgPrintfW(u"[CGPSControl::GPSOpen] : GPSOpenDevice failed, %d", GetLastError());
    m_openFailure = GpsOpenFailure::REFUSED;
    return 0;
  }
  m_hDevice.reset(h);
  NKDbgPrintfW(u"[CGPSControl::GPSOpen] : GPSOpen");
  m_bOpen = 1;
  m_openFailure = GpsOpenFailure::NONE;
  return 1;
}

DWORD CGPSControl::GPSClose() {
  DWORD dwResult = ERROR_SUCCESS;
  if (m_bOpen && m_hDevice) {
    dwResult = GPSCloseDevice(m_hDevice.release());
    if (dwResult == ERROR_SUCCESS) NKDbgPrintfW(u"[CGPSControl::GPSClose()] : GPSClose");
  }
  m_hDevice.reset();
  m_bOpen = 0;
  return dwResult;
}

void CGPSControl::GPSReadPosition(GPS_POSITION* pOut, DWORD dwMaxAgeMs) {
  m_lastPosition = GPS_POSITION{};
  m_lastPosition.dwVersion = GPS_VERSION_1;
  m_lastPosition.dwSize = sizeof(GPS_POSITION);
  if (!m_hDevice || GPSGetPosition(m_hDevice.get(), &m_lastPosition, dwMaxAgeMs, 0) != ERROR_SUCCESS)
    m_lastPosition.dwValidFields = 0;
  if (pOut) *pOut = m_lastPosition;
}

int CGPSControl::GPSReadDeviceState(GPS_DEVICE* pOut) {
  m_lastDeviceState = GPS_DEVICE{};
  m_lastDeviceState.dwVersion = GPS_VERSION_1;
  m_lastDeviceState.dwSize = sizeof(GPS_DEVICE);
  const bool bRead = GPSGetDeviceState(&m_lastDeviceState) == ERROR_SUCCESS;
  if (!bRead) m_lastDeviceState = GPS_DEVICE{};
  if (pOut) *pOut = m_lastDeviceState;
  return bRead ? 1 : 0;
}

// ---- CCameraGPS ----

bool CCameraGPS::HeldPositionUsable(DWORD dwNow, DWORD dwStored, int nMaxAgeMs) {
  return nMaxAgeMs > 0 && GpsTickAge(dwNow, dwStored) < static_cast<DWORD>(nMaxAgeMs);
}

int CCameraGPS::StorePosition(const GPS_POSITION& position) {
  if (!IsUsableGpsPosition(position)) return 0;
  m_position = position;
  m_bHasPosition = 1;
  m_dwPositionTick = GetTickCount();
  return 1;
}

int CCameraGPS::InitialGPS() {
  NKDbgPrintfW(u"[CCameraGPS::InitialGPS()] : InitialGPS()");
  if (!IsOpen()) {
    NKDbgPrintfW(u"[CCameraGPS::InitialGPS()] : OpenGPS()");
    if (!GPSOpen(m_hNewDataEvent, m_hStateEvent)) return 0;
  }
  GPS_POSITION position{};
  GPSReadPosition(&position, GPS_READ_MAX_AGE_MS);
  (void)StorePosition(position);
  return 1;
}

int CCameraGPS::RefreshPosition(bool* pbFresh) {
  GPS_POSITION position{};
  GPSReadPosition(&position, GPS_READ_MAX_AGE_MS);
  const bool bStored = StorePosition(position) != 0;
  if (pbFresh) *pbFresh = bStored;
  if (bStored) {
    NKDbgPrintfW(u"+++[Camera]+++ Position data Valid");
    return 1;
  }
  NKDbgPrintfW(u"+++[Camera]+++ Position data Invalid");
  return m_bHasPosition && HeldPositionUsable(GetTickCount(), m_dwPositionTick, m_nPositionMaxAgeMs) ? 1 : 0;
}

bool CCameraGPS::GetPositionCopy(GPS_POSITION* pOut) const {
  if (!m_bHasPosition || !pOut) return false;
  *pOut = m_position;
  return true;
}

void CCameraGPS::ResetPosition() {
  if (IsOpen()) (void)GPSClose();
  m_position = GPS_POSITION{};
  m_bHasPosition = 0;
  m_dwPositionTick = 0;
}
