// CZOCameraApp: keys — the key filters by mode, the arrow remap for the grip and what each key
// does in each mode.
#include "app/zo_camera_app.h"
#include "base/registry_path.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/winuser.h"

namespace {

constexpr LPCWSTR kDisablePolicyPath = u"System\\Pictures\\Camera\\OEM\\DisablingConditions\\CSPValue";
constexpr UINT kSecondShutterKey = 0x86;
constexpr UINT kToolbarMs = 10000;

bool IsArrowKey(UINT nKey) {
  return nKey == VK_LEFT || nKey == VK_UP || nKey == VK_RIGHT || nKey == VK_DOWN;
}

bool IsFunctionKey(UINT nKey) {
  return (nKey >= VK_F1 && nKey <= VK_F24) || nKey == 0xE9;
}

}  // namespace

int CZOCameraApp::OnKeyDown(UINT nKey, int nRepeat, LPARAM lKeyData) {
  (void)nRepeat;
  (void)lKeyData;
  NKDbgPrintfW(u"OnKeyDown, nKey=%d", nKey);
  m_bStartMenuReturn = 0;
  if (m_hStartMenu) return 0;
  const DWORD dwBase = BaseModeBits();
  // Keys during focusing.
  if (dwBase == CM_PREVIEW && nKey != VK_RETURN && (AutoFocusState() & (AF_FOCUSING | AF_DONE))) {
    NKDbgPrintfW(u"OnKeyDown-AF handling 0x%x", AutoFocusState());
    if (!IsFunctionKey(nKey)) MessageBeep(0xFFFFFFFF);
    return 0;
  }
  if (nKey == VK_RETURN && m_bEnterSwallow) {
    m_bEnterSwallow = 0;
    return 0;
  }
  if (dwBase == CM_REC_VIDEO || (m_dwCurrentMode & CM_SELFTIMER)) {
    if (nKey == kSecondShutterKey) {
      nKey = VK_RETURN;
      m_bEnterSwallow = 1;
    }
    if (nKey != VK_RETURN) return 0;
  }
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  const bool bSeries =
      pProfile && (pProfile->dwType == CAPTURE_TYPE_BURST || pProfile->dwType == CAPTURE_TYPE_SPORTS);
  if (dwBase == CM_REC_IMAGE && !(m_dwCurrentMode & CM_REVIEW) && bSeries) return 0;
  if (m_dwCurrentMode & CM_SUSPENDED) return 0;
  if (dwBase == CM_PREVIEW) {
    StartIdleStopTimer();
    if (m_dwCurrentMode & CM_TOOLBAR) SetTimer(m_hWnd, IDT_TOOLBAR, kToolbarMs, nullptr);
  }
  if ((m_dwCurrentMode & CM_MSGBOX) && !IsArrowKey(nKey) && nKey != VK_RETURN) return 0;
  // The menu sees the key first.
  if ((m_dwCurrentMode & CM_MENU) && m_pMenu && m_pMenu->OnKey(nKey) != MENU_KEY_NOT_TAKEN) return 0;
  if (nKey != VK_RETURN) return 0;
  // Return.
  if (m_dwCurrentMode & CM_SELFTIMER) {
    OnCommand(IDC_CMD_CANCEL_SELFTIMER, 0, 0);
  } else if (m_dwCurrentMode & CM_TOOLBAR) {
    HideToolbar();
  } else if (m_dwCurrentMode & CM_MSGBOX) {
    OnMessageBoxResult();
  } else if (m_dwCurrentMode & CM_REVIEW) {
    OnCommand(IDC_CMD_LEAVE_REVIEW, 0, 0);
  } else if (dwBase == CM_PREVIEW) {
    DWORD dwPolicy = 0;
    if (RegReadDword(kDisablePolicyPath, &dwPolicy, HKEY_LOCAL_MACHINE) && dwPolicy == 1) {
      PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    } else {
      OnCommand(IDC_CMD_CAPTURE, 0, 0);
    }
  } else if (dwBase == CM_REC_VIDEO) {
    OnCommand(IDC_CMD_STOP_RECORD, 0, 0);
  } else {
    MessageBeep(0xFFFFFFFF);
  }
  return 0;
}

int CZOCameraApp::OnKeyUp(UINT nKey) {
  if (m_dwCurrentMode & CM_SUSPENDED) return 0;
  if (nKey == VK_F18) {
    m_dwRunFlags |= RF_POWER_KEY_PRESSED;
    NKDbgPrintfW(u"  (X) Receive Power Button Event(VK_F18)");
  }
  return 0;
}

