// CZOCameraApp: live video share, and the menu's text animation.
#include "app/app_string_ids.h"
#include "app/zo_camera_app.h"
#include "media/program_start.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/winuser.h"

namespace {

constexpr UINT IDS_VIDEO_SHARE_FAILED = 30039;
constexpr UINT IDS_VIDEO_SHARE_NAME = 13278;
// The share program's request for the live picture (a recorded clip goes with its path instead).
constexpr LPCWSTR kVideoShareLive = u"VSE_SHARE_LIVE";

}  // namespace

// ---- Settings menu and video share ----

void CZOCameraApp::MenuAnimationStep() {
  // The focused option's text moves on; the timer stops once nothing scrolls.
  if (!m_pMenu || !(m_dwCurrentMode & CM_MENU) || !m_pMenu->ScrollTick()) KillTimer(m_hWnd, IDT_MENU_ANIMATION);
}

void CZOCameraApp::StartVideoShare() {
  if (StartProgram(PROGRAM_VIDEO_SHARE, kVideoShareLive)) {
    NKDbgPrintfW(u"[Cam-AP] : %s %s started", PROGRAM_VIDEO_SHARE, kVideoShareLive);
    return;
  }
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
