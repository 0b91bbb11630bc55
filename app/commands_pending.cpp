// CZOCameraApp: the entry points of work this device does not do yet — review and sending,
// burst, sports and panorama series, GPS, the capture service and the recording
// engine. Each keeps the modes and timers consistent and traces that the work is not available.
#include "app/app_string_ids.h"
#include "app/zo_camera_app.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/winuser.h"

namespace {

constexpr UINT IDS_GPS_CAPTION = 35028;
constexpr UINT IDS_GPS_OPEN_FAILED = 30046;
constexpr UINT IDS_VIDEO_SHARE_FAILED = 30039;
constexpr UINT IDS_VIDEO_SHARE_NAME = 13278;

void NotAvailable(LPCWSTR pszWhat) {
  NKDbgPrintfW(u"[Cam-AP] : %s : not available on this device yet", pszWhat);
}

}  // namespace

// ---- Review and sending ----

void CZOCameraApp::OpenPictureViewer() {
  NotAvailable(u"picture viewer");
  MessageBeep(MB_OKCANCEL);
}

void CZOCameraApp::ShowSendChoice() {
  NotAvailable(u"send choice");
  MessageBeep(MB_OKCANCEL);
}

int CZOCameraApp::SendReviewFile(UINT nTarget) {
  NKDbgPrintfW(u"[Cam-AP] : send %u : not available on this device yet", nTarget);
  return 1;
}

void CZOCameraApp::DeleteReviewSeries(bool bAll) {
  NotAvailable(bAll ? u"delete series" : u"delete frame");
  m_nReviewFrame = 0;
  m_nReviewFrameCount = 0;
}

void CZOCameraApp::ShowReviewAgain() {
  Redraw();
}

int CZOCameraApp::MakeResizedCopy() {
  NotAvailable(u"reduced copy");
  return 1;
}

// ---- Series ----

void CZOCameraApp::PanoramaStep() {
  NotAvailable(u"panorama");
  // The step left the mode: without a panorama series the preview comes back.
  ReEnterPreview(1, 1);
}

void CZOCameraApp::RequestBurstEnd() {
  m_bStopSequence = 1;
  NotAvailable(u"burst end");
}

// ---- GPS ----

bool CZOCameraApp::StartGps() {
  NotAvailable(u"GPS");
  return false;
}

void CZOCameraApp::CloseGps() {
  KillTimer(m_hWnd, IDT_GPS_INIT);
  KillTimer(m_hWnd, IDT_GPS_POSITION);
}

void CZOCameraApp::GpsInitialStep() {
  // A GPS that cannot be opened ends the search with its box.
  KillTimer(m_hWnd, IDT_GPS_INIT);
  if (StartGps()) return;
  ShowMessageBox(IDS_GPS_CAPTION, IDS_GPS_OPEN_FAILED, 0, CWString(), BOX_BUTTONS_CLOSE,
                 BOX_REASON_GPS_SEARCH);
}

void CZOCameraApp::GpsPositionStep() {
  KillTimer(m_hWnd, IDT_GPS_POSITION);
  NotAvailable(u"GPS position");
}

// ---- Recording ----

void CZOCameraApp::RecordingDisplayStep() {
  FastPaintRecording();
  // The recording time and its limit come from the recording engine, which is not built; the
  // device is still kept from idling during a long recording.
  const DWORD dwNow = GetTickCount();
  if (dwNow - m_dwRecordKeyTick > 30000) {
    m_dwRecordKeyTick = dwNow;
    keybd_event(0xF1, 0, KEYEVENTF_SILENT, 0);
  }
}

void CZOCameraApp::ApplyVideoSizeLimits() {
  NotAvailable(u"video size limits");
}

// ---- Settings menu and video share ----

void CZOCameraApp::MenuAnimationStep() {
  // The focused option's text moves on; the timer stops once nothing scrolls.
  if (!m_pMenu || !(m_dwCurrentMode & CM_MENU) || !m_pMenu->ScrollTick()) KillTimer(m_hWnd, IDT_MENU_ANIMATION);
}

void CZOCameraApp::StartVideoShare() {
  NKDbgPrintfW(
      u"[Cam-AP] : \\Windows\\LaunchContactPicker.exe VSE_SHARE_LIVE : starting programs is not "
      u"available on this device");
  CWString strName;
  strName.LoadString(IDS_VIDEO_SHARE_NAME);
  CWString strPart;
  strPart.Format(u" <%s> ", static_cast<LPCWSTR>(strName));
  CWString strFormat;
  strFormat.LoadString(IDS_VIDEO_SHARE_FAILED);
  CWString strBody;
  strBody.Format(strFormat, static_cast<LPCWSTR>(strPart));
  ShowMessageBox(IDS_VIDEO_SHARE_NAME, 0, 0, strBody, BOX_BUTTONS_CLOSE, 0);
}
