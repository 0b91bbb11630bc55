// CGpsPosition: the search, poll and lost-GPS steps of the GPS-photo type.
#include "camera/gps_position.h"

#include <algorithm>
#include <cstdint>

#include "platform/debug.h"
#include "platform/kernel.h"

namespace {

constexpr UINT kSearchStepMs = 200;
constexpr UINT kPollStepMs = 1000;
constexpr UINT kKeepAliveMs = 5000;
// Below this many ms left the search text counts the seconds down instead of animating dots.
constexpr int64_t kCountdownFromMs = 10999;

// True when the text holds exactly one conversion and it is %d ("%%" is a percent sign), so a
// string resource cannot make the formatter read arguments it was not given.
bool HasOneIntegerPlaceholder(const CWString& strFormat) {
  int nConversions = 0;
  bool bInteger = false;
  const int nLength = strFormat.GetLength();
  for (int i = 0; i < nLength; ++i) {
    if (strFormat[i] != u'%') continue;
    if (i + 1 < nLength && strFormat[i + 1] == u'%') {
      ++i;
      continue;
    }
    ++nConversions;
    bInteger = i + 1 < nLength && strFormat[i + 1] == u'd';
  }
  return nConversions == 1 && bInteger;
}

}  // namespace

bool CGpsPosition::StartGps() {
  if (m_host.IsPowerLost()) {
    NKDbgPrintfW(u"[CZOCameraApp::StartGPS()] : Can't open gps");
    return false;
  }
  if (m_host.IsMenuOpen()) {
    NKDbgPrintfW(u"[CZOCameraApp::StartGPS() : Can not open GPS, on Menu setting]");
    return false;
  }
  if (!m_host.IsGpsPhotoType()) return false;
  if (m_gps.HasPosition())
    m_host.StartGpsTimer(GpsTimer::POLL, kPollStepMs);
  else
    m_host.StartGpsTimer(GpsTimer::SEARCH, kSearchStepMs);
  return true;
}

void CGpsPosition::CloseGps() {
  // Every timer goes, whatever the state: a timer left behind would open the receiver again.
  m_host.KillGpsTimer(GpsTimer::POLL);
  m_host.KillGpsTimer(GpsTimer::SEARCH);
  if (!m_gps.HasPosition()) {
    // Timer 121 is the camera stream's too; only the search's own start is taken back.
    if (m_bKeepAliveStarted) m_host.KillGpsTimer(GpsTimer::KEEP_ALIVE);
    NKDbgPrintfW(u"[CZOCameraApp::CloseGPS()] : Close Message Box");
    // Unanswered: its answer would leave the GPS-photo type, and a close for a deactivation or
    // a suspend must not change the user's capture type.
    if (m_host.IsSearchBoxShown()) m_host.DropGpsBox();
    NKDbgPrintfW(u"[CZOCameraApp::CloseGPS()] : After Close Message Box");
  }
  m_bKeepAliveStarted = false;
  m_gps.ResetPosition();
  NotifyPosition();
}

void CGpsPosition::GpsInitialStep() {
  // A box now would close the settings menu or stop a capture: the step comes again later.
  if (!m_host.IsStartupChecked() || m_host.IsMenuOpen() || m_host.IsCapturing()) return;
  if (!m_host.IsGpsPhotoType()) {
    CloseGps();
    return;
  }
  NKDbgPrintfW(u"+++[Camera]+++ GPS initial");
  m_gps.SetPositionMaxAge(m_host.PositionMaxAgeMs());
  if (!m_gps.InitialGPS()) {
    const UINT nText =
        m_gps.LastOpenFailure() == GpsOpenFailure::NO_DEVICE ? IDS_GPS_NO_RECEIVER : IDS_GPS_RECEIVER_OFF;
    // With another box on the screen the step comes again, so the failure is not lost unseen.
    if (!m_host.IsBoxShown() &&
        m_host.ShowGpsBox(IDS_GPS_CAPTION, nText, GPS_BOX_BUTTONS_CLOSE, GPS_BOX_REASON_NO_GPS)) {
      m_host.KillGpsTimer(GpsTimer::SEARCH);
    }
    NKDbgPrintfW(u"---[Camera]--- GPS initial");
    return;
  }
  NotifyPosition();
  if (m_gps.HasPosition() && !m_host.IsBoxShown()) {
    // A fix before the search box showed: straight to the poll, without a box that would only
    // flash up and stop the preview.
    NKDbgPrintfW(u"+++[Camera]+++ GPS initial successed");
    OnSearchBoxClosed();
    NKDbgPrintfW(u"---[Camera]--- GPS initial");
    return;
  }
  if (!m_host.IsBoxShown() &&
      m_host.ShowGpsBox(IDS_GPS_CAPTION, IDS_GPS_SEARCHING, GPS_BOX_BUTTONS_CANCEL, GPS_BOX_REASON_SEARCH)) {
    m_host.StartGpsTimer(GpsTimer::KEEP_ALIVE, kKeepAliveMs);
    m_bKeepAliveStarted = true;
    m_dwGpsSearchTick = GetTickCount();
    m_nWaitDots = 0;
  }
  // Only the search box is answered here: another box keeps its own answer for the user.
  if (m_host.IsSearchBoxShown()) {
    const DWORD dwSearched = GpsTickAge(GetTickCount(), m_dwGpsSearchTick);
    if (m_gps.HasPosition() || static_cast<int64_t>(dwSearched) > m_host.SearchTimeoutMs()) {
      NKDbgPrintfW(u"+++[Camera]+++ GPS initial successed");
      m_host.AnswerGpsBox();
    }
    if (m_host.IsSearchBoxShown()) ShowGpsWaitText();
  }
  NKDbgPrintfW(u"---[Camera]--- GPS initial");
}

void CGpsPosition::GpsPollStep() {
  if (!m_host.IsGpsPhotoType()) {
    CloseGps();
    return;
  }
  NKDbgPrintfW(u"+++[Camera]+++ Get GPS Position data");
  m_gps.SetPositionMaxAge(m_host.PositionMaxAgeMs());
  bool bFresh = false;
  if (m_gps.RefreshPosition(&bFresh)) {
    m_host.SetGpsIcon(bFresh ? 1 : 0);
  } else {
    NKDbgPrintfW(u"+++[Camera]+++ Get GPS Position disconnect");
    // A refused question (another box, a capture under way) is asked at the next poll.
    if (!m_host.IsReviewShown() && !m_host.IsMenuOpen() && !m_host.IsCapturing() &&
        m_host.ShowGpsBox(IDS_GPS_LOST_CAPTION, IDS_GPS_LOST, GPS_BOX_BUTTONS_YES_NO, GPS_BOX_REASON_LOST)) {
      CloseGps();
    }
  }
  NKDbgPrintfW(u"---[Camera]--- Get GPS Position data");
}

void CGpsPosition::OnSearchBoxClosed() {
  if (!m_gps.HasPosition()) {
    // Cancelled, or no fix in time: the photo type takes over.
    m_host.LeaveGpsPhotoType();
    return;
  }
  if (m_bKeepAliveStarted) m_host.KillGpsTimer(GpsTimer::KEEP_ALIVE);
  m_bKeepAliveStarted = false;
  m_host.KillGpsTimer(GpsTimer::SEARCH);
  if (!StartGps()) m_host.LeaveGpsPhotoType();
}

void CGpsPosition::OnLostQuestionAnswered(bool bSearchAgain) {
  if (!bSearchAgain || !StartGps()) m_host.LeaveGpsPhotoType();
}

void CGpsPosition::OnNoGpsBoxClosed() {
  // The receiver may have come meanwhile; otherwise there is nothing to search with.
  if (m_host.IsGpsPhotoType() && m_gps.InitialGPS() && StartGps()) return;
  m_host.LeaveGpsPhotoType();
}

CWString CGpsPosition::SearchText(int nTimeoutMs, DWORD dwSearchedMs, int nDots) {
  const int64_t nLeft = int64_t{nTimeoutMs} - int64_t{dwSearchedMs};
  CWString strText;
  strText.LoadString(IDS_GPS_SEARCHING);
  if (nLeft > kCountdownFromMs) {
    for (int i = 0; i < nDots % 4; ++i) strText += u". ";
    return strText;
  }
  const int nSeconds = static_cast<int>(std::max<int64_t>(nLeft, 0) / 1000);
  CWString strFormat;
  strFormat.LoadString(IDS_GPS_SECONDS_LEFT);
  CWString strSeconds;
  if (HasOneIntegerPlaceholder(strFormat)) {
    strSeconds.Format(strFormat, nSeconds);
  } else {
    strSeconds.Format(u" %d", nSeconds);
  }
  strText += strSeconds;
  return strText;
}

void CGpsPosition::ShowGpsWaitText() {
  const DWORD dwSearched = GpsTickAge(GetTickCount(), m_dwGpsSearchTick);
  m_host.SetGpsBoxText(SearchText(m_host.SearchTimeoutMs(), dwSearched, m_nWaitDots));
  m_nWaitDots = (m_nWaitDots + 1) % 4;
  m_host.RedrawGpsScreen();
}

void CGpsPosition::NotifyPosition() {
  const bool bHas = m_gps.HasPosition();
  if (bHas == m_bHadPosition) return;
  m_bHadPosition = bHas;
  m_host.OnGpsFixChanged(bHas);
}
