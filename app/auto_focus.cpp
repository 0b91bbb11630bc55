// CZOCameraApp: the half-press focus machine. The events thread only posts the focus events; the
// state word, the driver, the timers and the focus frame change here, on the UI thread.
#include "app/app_threads.h"
#include "app/zo_camera_app.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/winuser.h"

namespace {

// States passed to UpdateOsdItem for the focus frame once a result is in; a release passes 0 with
// false instead.
constexpr int kFrameLocked = 1;
constexpr int kFrameFailed = 2;

}  // namespace

// nIndex is the events-thread index carried by the posted command. dwAF is a snapshot taken on
// entry, so the tests below see the state from before this event changed any bits.
void CZOCameraApp::OnAutoFocusEvent(int nIndex) {
  const DWORD dwAF = AutoFocusState();
  const bool bMainCamera = ActiveCamera() == ACTIVE_CAMERA_MAIN;
  const DWORD dwBase = BaseModeBits();
  const bool bShootAtOnce = (m_prefs.dwShootOption & 0x1) != 0;
  switch (nIndex) {
    case EVT_INDEX_AF_PRESSED:
      // A repeated press while focusing is dropped here, before it can restart the idle-stop timer
      // or the focus.
      if ((dwAF & AF_FOCUSING) || !bMainCamera || m_hStartMenu) return;
      if (dwBase == CM_PREVIEW) StartIdleStopTimer();
      // A press that arrives after its capture began has nothing left to focus.
      if ((dwAF & AF_ENABLED) && dwBase == CM_PREVIEW &&
          !(m_dwCurrentMode & (CM_SELFTIMER | CM_TOOLBAR | CM_MENU))) {
        if (bShootAtOnce) {
          PostMessageW(m_hWnd, WM_COMMAND, IDC_CMD_CAPTURE, 0);
        } else {
          // With no capture pending and the half-press bit set, the later lock or failure only
          // updates the frame and does not shoot.
          ClearAutoFocusBits(AF_CAPTURE_PENDING);
          SetAutoFocusBits(AF_HALF_PRESSED);
          m_session.StartAutoFocus();
        }
      }
      if (bShootAtOnce && dwBase == CM_REC_VIDEO) PostMessageW(m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
      return;
    case EVT_INDEX_AF_RELEASE: {
      // Both bits must be set: 0x25 (enabled, focusing, half-pressed) cancels the focus, while
      // 0x35 has a capture pending and keeps it running for that shot.
      const DWORD dwNeeded = AF_HALF_PRESSED | AF_ENABLED;
      if ((dwAF & dwNeeded) == dwNeeded && !(dwAF & AF_CAPTURE_PENDING) && bMainCamera &&
          !(m_dwCurrentMode & (CM_SELFTIMER | CM_MENU))) {
        ClearAutoFocusBits(AF_FOCUSING | AF_DONE | AF_CAPTURE_PENDING | AF_HALF_PRESSED);
        KillTimer(m_hWnd, IDT_FOCUS_BLINK);
        UpdateOsdItem(OSD_ITEM_FOCUS_FRAME, 0, false);
        m_session.StopAutoFocus();
        m_session.ReleaseAutoFocus();
        NKDbgPrintfW(u"[Cam-AP] : focus released");
      }
      const CaptureProfile* pProfile = CurrentCaptureProfile();
      // The key-up goes out even when the focus part above was skipped.
      if (pProfile && pProfile->dwType == CAPTURE_TYPE_BURST && bShootAtOnce)
        PostMessageW(m_hWnd, WM_KEYUP, VK_RETURN, 1);
      return;
    }
    case EVT_INDEX_AF_LOCK:
    case EVT_INDEX_AF_FAILED: {
      const bool bLocked = nIndex == EVT_INDEX_AF_LOCK;
      // AF_DONE lets only the first result of a focus run through; a second lock or failure
      // changes no frame and posts no capture.
      if ((dwAF & AF_ENABLED) && (dwAF & AF_FOCUSING) && !(dwAF & AF_DONE) &&
          !(m_dwCurrentMode & (CM_SELFTIMER | CM_MENU)) && bMainCamera && !m_hStartMenu) {
        SetAutoFocusBits(AF_DONE);
        KillTimer(m_hWnd, IDT_FOCUS_BLINK);
        UpdateOsdItem(OSD_ITEM_FOCUS_FRAME, bLocked ? kFrameLocked : kFrameFailed, true);
        const bool bSound = m_prefs.bShutterSound() || m_bFES;
        if (bLocked) {
          NKDbgPrintfW(u"[Cam-AP] : Show AF LOCK \n");
          if (bSound) PlayCameraSound(SOUND_FOCUS_LOCK, SOUND_FLAGS_EFFECT);
        } else {
          NKDbgPrintfW(u"[Cam-AP] : Show AF FAILED \n");
        }
        // A failed focus ends the driver's focus and its time-out as a lock does.
        m_session.StopAutoFocus();
        // 0x25 is a key still held half-way, so nothing is shot; 0x35 or 0x05 posts the capture,
        // after a failed focus too.
        if (!(dwAF & AF_HALF_PRESSED) || (dwAF & AF_CAPTURE_PENDING)) {
          if (bLocked && !bSound) Sleep(50);
          NKDbgPrintfW(bLocked ? u"[Cam-AP] : Has Focused and capture : 0x%x"
                               : u"[Cam-AP] : Failed Has Focused and capture : 0x%x",
                       AutoFocusState());
          PostMessageW(m_hWnd, WM_COMMAND, IDC_CMD_CAPTURE, 0);
        }
      }
      // Cleared even when the result was ignored above, so a pending capture does not outlast this
      // event.
      ClearAutoFocusBits(AF_CAPTURE_PENDING);
      return;
    }
    default:
      return;
  }
}
