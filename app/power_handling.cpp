// CZOCameraApp: suspend and resume. The power thread pairs the power manager's records and posts
// them; the modes, timers, backlight and camera view change here, on the UI thread.
#include "app/zo_camera_app.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/winuser.h"

void CZOCameraApp::OnPowerTransition(bool bSuspend) {
  const DWORD dwBase = BaseModeBits();
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  const DWORD dwType = pProfile ? pProfile->dwType : 0;
  if (bSuspend) {
    m_bBacklightWasKept = m_bBacklightKeeped;
    m_bPowerLost = 1;
    OnBacklightMessage(0);
    if (dwBase != CM_PREVIEW && (dwType == CAPTURE_TYPE_BURST || dwType == CAPTURE_TYPE_SPORTS) &&
        dwBase == CM_REC_IMAGE && !(m_dwCurrentMode & CM_REVIEW)) {
      m_bStopSequence = 1;
      m_series.StopForPowerOff();
      NKDbgPrintfW(u"[Cam-AP] : Power handling thread stop sport function");
    }
    if (dwBase == CM_PREVIEW) KillIdleStopTimer();
    if (m_dwCurrentMode & CM_REVIEW) KillTimer(m_hWnd, IDT_REVIEW_DURATION);
    if (m_dwCurrentMode & CM_SELFTIMER) OnCommand(IDC_CMD_CANCEL_SELFTIMER, 0, 0);
    if (dwType == CAPTURE_TYPE_GPS_PHOTO) {
      NKDbgPrintfW(u"[Power Off] : Detect GPS Mode");
      m_bRestartAtResume = 1;
      // Here on the UI thread, never on the power thread: the timers, the box and the receiver
      // are the UI thread's.
      CloseGps();
    }
    // The sensor sleeps with the device: the camera view ends now and comes back at the resume.
    // A recording is ended by the resume itself.
    if (IsCameraView() && dwBase != CM_REC_VIDEO) {
      LeaveCurrentMode();
      ExitCameraView();
      m_bRestartAtResume = 1;
    }
    NKDbgPrintfW(u"[Cam-AP] : suspended, camera view %d", IsCameraView() ? 1 : 0);
    return;
  }
  StopSounds();
  if (m_bBacklightWasKept) OnBacklightMessage(1);
  if (dwBase == CM_PREVIEW) StartIdleStopTimer();
  if (dwBase == CM_REC_VIDEO) {
    PostMessageW(m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
  } else if (m_bRestartAtResume) {
    if (dwType == CAPTURE_TYPE_PICTURE_THEME)
      PostMessageW(m_hWnd, WM_REFRESH_PREVIEW, 0, 0);
    else
      PostMessageW(m_hWnd, WM_COMMAND, IDC_CMD_LEAVE_REVIEW, 0);
  } else {
    m_bPowerLost = 0;
  }
  NKDbgPrintfW(u"[Cam-AP] : resumed");
}
