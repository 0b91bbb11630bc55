// CGPSControl, the wrapper of the GPS intermediate driver, and CCameraGPS, the camera's holder of
// the last good fix with its age.
#pragma once

#include <cstdint>

#include "base/unique_handle.h"
#include "platform/gpsapi.h"
#include "platform/windef.h"

// The maximum age the reads ask the driver for.
inline constexpr DWORD GPS_READ_MAX_AGE_MS = 5000;

// Why the receiver could not be opened.
enum class GpsOpenFailure {
  NONE,
  NO_DEVICE,  // the state cannot be read, or no multiplexer: the device has no GPS
  OFF,        // the service is not on
  REFUSED,    // the driver refused the open
};

// Milliseconds from dwThen to dwNow on the 32-bit tick counter, right across its wrap.
constexpr DWORD GpsTickAge(DWORD dwNow, DWORD dwThen) {
  return dwNow - dwThen;
}

// A record the program may keep and write into a picture: version 1 and the record's own size,
// UTC time, latitude and longitude valid, the coordinates finite and within ±90 and ±180 degrees.
bool IsUsableGpsPosition(const GPS_POSITION& position);

// A device handle of GPSOpenDevice, closed with GPSCloseDevice.
struct GpsDeviceHandleTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return nullptr; }
  static bool IsValid(Handle h) { return h != nullptr; }
  static void Close(Handle h) { (void)GPSCloseDevice(h); }
};
using UniqueGpsDevice = UniqueHandle<GpsDeviceHandleTraits>;

// The device wrapper. UI thread only.
class CGPSControl {
 public:
  CGPSControl() = default;
  virtual ~CGPSControl();
  CGPSControl(const CGPSControl&) = delete;
  CGPSControl& operator=(const CGPSControl&) = delete;

  // 1 open (also when it was open already), 0 not; LastOpenFailure says why.
  int GPSOpen(HANDLE hNewDataEvent, HANDLE hStateEvent);
  // GPSCloseDevice's result (0 success); the device counts as closed afterwards in every case.
  DWORD GPSClose();
  // A failed read gives a record without valid fields.
  void GPSReadPosition(GPS_POSITION* pOut, DWORD dwMaxAgeMs);
  // 1 read, 0 failed (the record is then all zero).
  int GPSReadDeviceState(GPS_DEVICE* pOut);

  bool IsOpen() const { return m_bOpen != 0; }
  GpsOpenFailure LastOpenFailure() const { return m_openFailure; }

 private:
  int m_bOpen = 0;
  UniqueGpsDevice m_hDevice;
  GPS_POSITION m_lastPosition{};
  GPS_DEVICE m_lastDeviceState{};
  GpsOpenFailure m_openFailure = GpsOpenFailure::NONE;
};

// The camera's position holder. UI thread only.
class CCameraGPS final : public CGPSControl {
 public:
  CCameraGPS() = default;
  ~CCameraGPS() override = default;

  // 1 when the device is (or could be) opened, 0 otherwise. A good position read is kept.
  int InitialGPS();
  // 1 when a usable position is held, 0 when the GPS counts as lost; bFresh: this read stored it.
  int RefreshPosition(bool* pbFresh);
  // 1 stored, 0 refused (what is held stays).
  int StorePosition(const GPS_POSITION& position);
  bool HasPosition() const { return m_bHasPosition != 0; }
  // The held record; false (pOut untouched) without one.
  bool GetPositionCopy(GPS_POSITION* pOut) const;
  void SetPositionMaxAge(int nMs) { m_nPositionMaxAgeMs = nMs; }
  // Closes the device when open and forgets the held position.
  void ResetPosition();

  // The age rule: a position stored at dwStored is still usable at dwNow while younger than
  // nMaxAgeMs; 0 (or less) accepts none.
  static bool HeldPositionUsable(DWORD dwNow, DWORD dwStored, int nMaxAgeMs);

 private:
  HANDLE m_hNewDataEvent = nullptr;  // always null: the program polls
  HANDLE m_hStateEvent = nullptr;
  uint8_t m_bHasPosition = 0;
  GPS_POSITION m_position{};
  DWORD m_dwPositionTick = 0;
  int m_nPositionMaxAgeMs = 0;
};
