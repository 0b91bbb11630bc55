// CGpsPosition: the GPS-photo type's position source — the search for a first fix with its box
// and progress, the poll once a fix is held, the lost-GPS question and closing the receiver.
#pragma once

#include "base/wstring.h"
#include "camera/camera_gps.h"
#include "camera/gps_host.h"
#include "platform/windef.h"

// String ids of the GPS boxes.
inline constexpr UINT IDS_GPS_CAPTION = 35028;
inline constexpr UINT IDS_GPS_LOST_CAPTION = 35029;
inline constexpr UINT IDS_GPS_SEARCHING = 35030;
inline constexpr UINT IDS_GPS_SECONDS_LEFT = 30044;  // one integer placeholder: the seconds left
inline constexpr UINT IDS_GPS_LOST = 30045;
inline constexpr UINT IDS_GPS_NO_RECEIVER = 30046;
inline constexpr UINT IDS_GPS_RECEIVER_OFF = 30047;

// Lives as long as the application object; every call on the UI thread.
class CGpsPosition {
 public:
  explicit CGpsPosition(IGpsHost& host) : m_host(host) {}
  CGpsPosition(const CGpsPosition&) = delete;
  CGpsPosition& operator=(const CGpsPosition&) = delete;

  // Starts the poll when a fix is held, else the search. False (nothing started) during a
  // suspend, with the settings menu open or outside the GPS-photo type.
  bool StartGps();
  // Stops the timers, drops the search box unanswered, closes the receiver and forgets the fix.
  void CloseGps();
  // Timer 144: opens the receiver, shows the search box and its progress, and ends the search
  // with the box's answer once a fix is held or the time is up.
  void GpsInitialStep();
  // Timer 145: reads the position, sets the fix indicator, asks when the GPS is lost.
  void GpsPollStep();

  // The answers of the GPS boxes (by their reasons).
  void OnSearchBoxClosed();
  void OnLostQuestionAnswered(bool bSearchAgain);
  void OnNoGpsBoxClosed();

  bool HasPosition() const { return m_gps.HasPosition(); }
  bool GetPositionCopy(GPS_POSITION* pOut) const { return m_gps.GetPositionCopy(pOut); }

  // The search box's text for the time left of the search and the dot step; exposed for tests.
  static CWString SearchText(int nTimeoutMs, DWORD dwSearchedMs, int nDots);

 private:
  void ShowGpsWaitText();
  void NotifyPosition();

  IGpsHost& m_host;
  CCameraGPS m_gps;
  DWORD m_dwGpsSearchTick = 0;
  int m_nWaitDots = 0;
  bool m_bKeepAliveStarted = false;  // the search started timer 121 and owns it
  bool m_bHadPosition = false;       // what OnGpsFixChanged last told the host
};
