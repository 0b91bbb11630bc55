// CZOCameraApp: the GPS-photo type's entry points, and CAppGpsHost, through which the position
// steps reach the timers, the boxes and the status display.
#include "app/gps_host.h"

#include "app/zo_camera_app.h"
#include "platform/debug.h"
#include "platform/winuser.h"

static_assert(static_cast<UINT_PTR>(GpsTimer::KEEP_ALIVE) == IDT_KEEP_ALIVE);
static_assert(static_cast<UINT_PTR>(GpsTimer::SEARCH) == IDT_GPS_INIT);
static_assert(static_cast<UINT_PTR>(GpsTimer::POLL) == IDT_GPS_POSITION);
static_assert(GPS_BOX_REASON_SEARCH == BOX_REASON_GPS);
static_assert(GPS_BOX_REASON_LOST == BOX_REASON_GPS_START);
static_assert(GPS_BOX_REASON_NO_GPS == BOX_REASON_GPS_SEARCH);
static_assert(GPS_BOX_BUTTONS_CLOSE == BOX_BUTTONS_CLOSE && GPS_BOX_BUTTONS_YES_NO == BOX_BUTTONS_YES_NO &&
              GPS_BOX_BUTTONS_CANCEL == BOX_BUTTONS_CANCEL);

namespace {

constexpr LONG kGpsFixIcon = 7018;

}  // namespace

// ---- The application's entry points ----

bool CZOCameraApp::StartGps() {
  return m_gps.StartGps();
}

void CZOCameraApp::CloseGps() {
  m_gps.CloseGps();
}

void CZOCameraApp::GpsInitialStep() {
  m_gps.GpsInitialStep();
}

void CZOCameraApp::GpsPositionStep() {
  m_gps.GpsPollStep();
}

// ---- CAppGpsHost ----

bool CAppGpsHost::IsGpsPhotoType() const {
  const CaptureProfile* pProfile = m_app.CurrentCaptureProfile();
  return pProfile && pProfile->dwType == CAPTURE_TYPE_GPS_PHOTO;
}

bool CAppGpsHost::IsPowerLost() const {
  return m_app.m_bPowerLost != 0;
}

bool CAppGpsHost::IsStartupChecked() const {
  return m_app.m_bStartupChecked != 0;
}

bool CAppGpsHost::IsMenuOpen() const {
  return (m_app.CurrentMode() & CM_MENU) != 0;
}

bool CAppGpsHost::IsReviewShown() const {
  return (m_app.CurrentMode() & CM_REVIEW) != 0;
}

bool CAppGpsHost::IsCapturing() const {
  const DWORD dwBase = m_app.BaseModeBits();
  return dwBase == CM_REC_IMAGE || dwBase == CM_REC_VIDEO;
}

bool CAppGpsHost::IsBoxShown() const {
  return (m_app.CurrentMode() & CM_MSGBOX) != 0;
}

bool CAppGpsHost::IsSearchBoxShown() const {
  return IsBoxShown() && m_app.m_nBoxReason == BOX_REASON_GPS && m_app.m_pMsgBox &&
         m_app.m_pMsgBox->IsShown();
}

int CAppGpsHost::SearchTimeoutMs() const {
  return m_app.m_nGpsInitTimeoutMs;
}

int CAppGpsHost::PositionMaxAgeMs() const {
  return m_app.m_prefs.nPositionMaxAgeMs;
}

void CAppGpsHost::StartGpsTimer(GpsTimer timer, UINT nMs) {
  if (m_app.m_hWnd) SetTimer(m_app.m_hWnd, static_cast<UINT_PTR>(timer), nMs, nullptr);
}

void CAppGpsHost::KillGpsTimer(GpsTimer timer) {
  if (m_app.m_hWnd) KillTimer(m_app.m_hWnd, static_cast<UINT_PTR>(timer));
}

bool CAppGpsHost::ShowGpsBox(UINT nCaptionId, UINT nTextId, int nButtonType, int nReason) {
  return m_app.ShowMessageBox(nCaptionId, nTextId, 0, CWString(), nButtonType, nReason);
}

void CAppGpsHost::SetGpsBoxText(const CWString& strText) {
  if (m_app.m_pMsgBox) m_app.m_pMsgBox->UpdateBody(strText);
}

void CAppGpsHost::AnswerGpsBox() {
  m_app.OnKeyDown(VK_RETURN, 1, 0);
}

void CAppGpsHost::DropGpsBox() {
  m_app.CloseOsdMessageBox();
  m_app.SetModeFlags(CM_MSGBOX, false);
  m_app.UpdateOsdInfo();
  m_app.Redraw();
}

void CAppGpsHost::SetGpsIcon(int nState) {
  m_app.SendItem(kGpsFixIcon, OSDM_SETSTATE, 0, static_cast<LPARAM>(nState));
}

void CAppGpsHost::RedrawGpsScreen() {
  if (IsReviewShown())
    m_app.ShowReviewAgain();
  else
    m_app.Redraw();
}

void CAppGpsHost::LeaveGpsPhotoType() {
  m_app.OnCommand(IDC_CMD_SELECT_TYPE + CAPTURE_TYPE_PHOTO, 0, 0);
}

void CAppGpsHost::OnGpsFixChanged(bool /*bHasFix*/) {
  m_app.UpdateOsdInfo();
}
