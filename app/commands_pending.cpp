// CZOCameraApp: live video share, which this device does not offer yet (it says so in a box), and
// the menu's text animation.
#include "app/app_string_ids.h"
#include "app/zo_camera_app.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/winuser.h"

namespace {

constexpr UINT IDS_VIDEO_SHARE_FAILED = 30039;
constexpr UINT IDS_VIDEO_SHARE_NAME = 13278;

}  // namespace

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
