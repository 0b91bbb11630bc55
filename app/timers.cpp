// CZOCameraApp: the window timers of the main window — what each timer id does when it expires.
#include <algorithm>

#include "app/app_string_ids.h"
#include "app/zo_camera_app.h"
#include "base/registry_path.h"
#include "camera/storage_list.h"
#include "platform/camera_driver.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/power.h"
#include "platform/winuser.h"

namespace {

constexpr LPCWSTR kCardMessagePath = u"Software\\Tarsk\\Camera\\General\\EnableStorageCardPlugInMsg";
constexpr LPCWSTR kContactChooserPath = u"SOFTWARE\\Tarsk\\Camera\\Common\\ContactChooser";
constexpr LONG kSuspendedNotice = 6004;
constexpr UINT kOsdAutoHideMs = 3000;
// Timer 125 keeps watching the drawing for this many expiries after a failure was cleared; an
// endless re-arm would keep the UI thread waking for nothing.
constexpr int kPaintRetryLimit = 10;

}  // namespace

// Timers set with SetTimer are periodic, so an id keeps expiring until something kills it. Cases
// that must run once kill their own id, either here or in their step function, while the others
// poll or blink on. An unknown id is ignored and the result is always 0.
int CZOCameraApp::OnTimer(UINT_PTR nId) {
  switch (nId) {
    case IDT_SELFTIMER:
      SelfTimerTick();
      break;
    case IDT_KEEP_ALIVE:
      DisplayRefreshStep();
      break;
    case IDT_PAINT_RETRY:
      PaintRetryStep();
      break;
    case IDT_MENU_REDRAW:
      // The menu's drawing suspension ends: everything it held back is drawn at once.
      KillTimer(m_hWnd, IDT_MENU_REDRAW);
      m_osd.EndUpdateOsd(OsdRepaint::kNone);
      // The check matters because InvalidateRect with a null window handle repaints all windows.
      if (m_hStartMenu) InvalidateRect(m_hStartMenu, nullptr, FALSE);
      InvalidateRect(m_hWnd, nullptr, FALSE);
      break;
    case IDT_FOREGROUND:
      NKDbgPrintfW(u"+++[Camera] ISFOREGROUND_EVENT  IsCameraView():%d", IsCameraView() ? 1 : 0);
      KillTimer(m_hWnd, IDT_FOREGROUND);
      if (IsInFront() && !IsCameraView()) ToCameraView();
      NKDbgPrintfW(u"-ISFOREGROUND_EVENT");
      break;
    case IDT_RECORD_TIME:
      if (BaseModeBits() != CM_REC_VIDEO) {
        KillTimer(m_hWnd, IDT_RECORD_TIME);
        break;
      }
      RecordingDisplayStep();
      break;
    case IDT_REVIEW_DURATION:
      ReviewDurationStep();
      break;
    case IDT_OSD_AUTOHIDE:
      OsdAutoHideStep();
      break;
    case IDT_IDLE_STOP:
      IdleStop();
      break;
    case IDT_START_MENU:
      StartMenuStep();
      break;
    case IDT_FIRST_START:
      FirstStartCheck();
      break;
    case IDT_FRAME_RATE:
      m_session.OnFrameRateTimer();
      break;
    case IDT_TOOLBAR:
      HideToolbar();
      break;
    case IDT_CONTACT_CHOOSER:
      ContactChooserStep();
      break;
    case IDT_GPS_INIT:
      GpsInitialStep();
      break;
    case IDT_GPS_POSITION:
      GpsPositionStep();
      break;
    case IDT_MENU_ANIMATION:
      MenuAnimationStep();
      break;
    case IDT_BURST_STOP:
      BurstStopStep();
      break;
    case IDT_SAME_NAME:
      SameNameStep();
      break;
    case IDT_FOCUS_BLINK: {
      // The blink keeps no state of its own: each expiry reads the frame's visibility and asks for
      // the opposite. A main panel that is not created counts as not visible.
      const bool bVisible = m_osd.m_MainPanel.IsCreated() &&
                            m_osd.m_MainPanel.SendItemMessage(OSD_ITEM_FOCUS_FRAME, OSDM_ISVISIBLE) != 0;
      UpdateOsdItem(OSD_ITEM_FOCUS_FRAME, -1, !bVisible);
      break;
    }
    case IDT_BURST_DELAY_STOP:
      NKDbgPrintfW(u"[Cam-AP] : ++++++++ Delay stop capture burst timer+++++++++++++");
      // Outside a still recording, or while a picture is under review, the timer is left running,
      // so the burst end is requested at a later expiry.
      if (BaseModeBits() == CM_REC_IMAGE && !(m_dwCurrentMode & CM_REVIEW)) {
        KillTimer(m_hWnd, IDT_BURST_DELAY_STOP);
        RequestBurstEnd();
      }
      break;
    case IDT_FOCUS_TIMEOUT:
      NKDbgPrintfW(u"[Cam-AP] : Auto focus timeout : AutoFocusState() : 0x%x", AutoFocusState());
      KillTimer(m_hWnd, IDT_FOCUS_TIMEOUT);
      // A timeout raises the autofocus failure event, so it is reported the same way as a focus
      // that failed.
      if (HANDLE hFailed = m_eventsThread.Event(EVT_INDEX_AF_FAILED)) SetEvent(hFailed);
      break;
    default:
      break;
  }
  return 0;
}

// One expiry is one step of the countdown. Starting from 5, the ticks give 4 (single beep), 3
// (looped sound starts), 2 and 1 (text only), then 0, which stops the sound and takes the picture.
void CZOCameraApp::SelfTimerTick() {
  if (!(m_dwCurrentMode & CM_SELFTIMER)) {
    KillTimer(m_hWnd, IDT_SELFTIMER);
    return;
  }
  // Clamping at 0 means a tick that arrives with nothing left shoots at once instead of showing a
  // negative number.
  m_nSelfTimerLeft = std::max(m_nSelfTimerLeft - 1, 0);
  CWString strLeft;
  strLeft.Format(u"%d", m_nSelfTimerLeft);
  SendItem(OSD_ITEM_SELFTIMER_COUNT, OSDM_SETTEXT, 0,
           reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(strLeft)));
  if (m_nSelfTimerLeft > 3) {
    PlayCameraSound(SOUND_SELFTIMER, SOUND_FLAGS_SELFTIMER);
  } else if (m_nSelfTimerLeft > 0 && !(m_dwViewState & VS_SELFTIMER_SOUND) && (m_prefs.bShutterSound() || m_bFES)) {
    // The view state bit makes the looped sound start once; its loop count already covers the
    // seconds left, so later ticks must not start it again.
    SetViewStateBits(VS_SELFTIMER_SOUND, true);
    PlayCameraSound(SOUND_SELFTIMER_LAST, SOUND_FLAGS_SELFTIMER_LOOP,
                    static_cast<DWORD>(m_nSelfTimerLeft) * SOUND_SELFTIMER_LOOPS_PER_SECOND);
  }
  if (m_nSelfTimerLeft > 0) return;
  StopSounds();
  SetViewStateBits(VS_SELFTIMER_SOUND, false);
  KillTimer(m_hWnd, IDT_SELFTIMER);
  SendItem(OSD_ITEM_SELFTIMER_COUNT, OSDM_SHOW, 0);
  // The countdown timer is stopped before the capture starts, while the self-timer mode flag stays
  // set until OnCaptureButton returns.
  OnCaptureButton();
  SetModeFlags(CM_SELFTIMER, false);
}

void CZOCameraApp::PaintRetryStep() {
  if (m_dwViewState & VS_DRAW_FAILED) {
    KillTimer(m_hWnd, IDT_PAINT_RETRY);
    m_nPaintRetries = 0;
    m_nLastError = LAST_ERROR_CAMERA_START;
    ShowOsdErrorBox(IDS_DRAW_FAILED, 0, 0);
    return;
  }
  // With a limit of 10, expiries one to nine re-arm the timer at 500 ms and the tenth ends the
  // watch. The counter goes back to 0 on both ways out, so the next watch gets its full length.
  if (++m_nPaintRetries >= kPaintRetryLimit) {
    KillTimer(m_hWnd, IDT_PAINT_RETRY);
    m_nPaintRetries = 0;
    return;
  }
  SetTimer(m_hWnd, IDT_PAINT_RETRY, 500, nullptr);
}

void CZOCameraApp::ReviewDurationStep() {
  // Unsigned subtraction stays right when the tick count wraps: a start at 0xFFFFFF00 and a
  // present tick of 0x100 give 0x200, or 512 ms.
  const DWORD dwShown = GetTickCount() - m_dwReviewStartTick;
  NKDbgPrintfW(u"REVIEW_DURATION_EVENT, %d, %d", static_cast<int>(dwShown), m_nActionScreenMs);
  if (!(m_dwCurrentMode & CM_REVIEW)) {
    KillTimer(m_hWnd, IDT_REVIEW_DURATION);
    return;
  }
  // A negative duration is treated as 0 and ends the review at the first expiry; cast directly to
  // DWORD it would become a huge wait. The timer is killed by a later expiry that finds the review
  // mode gone.
  if (dwShown >= static_cast<DWORD>(std::max(m_nActionScreenMs, 0))) OnCommand(IDC_CMD_LEAVE_REVIEW, 0, 0);
}

void CZOCameraApp::OsdAutoHideStep() {
  m_bOsdAutoHide = 0;
  m_prefs.SetOsdShowMode(1);
  KillTimer(m_hWnd, IDT_OSD_AUTOHIDE);
  Redraw();
}

void CZOCameraApp::StartMenuStep() {
  // Polls until the menu window is gone and BurstStopStep has set its flag; until then the timer
  // simply runs on.
  if (FindWindowW(u"MNU", nullptr) || !m_bNoBurstStopPending) return;
  NKDbgPrintfW(u"DETECT_START_MENU_EVENT");
  m_hStartMenu = nullptr;
  KillTimer(m_hWnd, IDT_START_MENU);
  if (!m_bActive) return;
  m_bStartMenuReturn = 1;
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  // With a review, a message box or the suspended state on screen, only a repaint is due; the
  // preview and the focus stay untouched.
  if (m_dwCurrentMode & (CM_REVIEW | CM_MSGBOX | CM_SUSPENDED)) {
    Redraw();
    return;
  }
  if (pProfile && pProfile->dwType == CAPTURE_TYPE_GPS_PHOTO && !StartGps())
    NKDbgPrintfW(u"[Cam-AP] : the GPS cannot be opened");
  // An idle camera needs its preview started again, whereas a running preview only has its focus
  // dropped and set back to enabled.
  if (BaseModeBits() == CM_IDLE) {
    ReEnterPreview(1, 1);
  } else if (BaseModeBits() == CM_PREVIEW) {
    m_session.StopAutoFocus();
    m_session.ReleaseAutoFocus();
    SetAutoFocusBits(AF_ENABLED);
  }
  Redraw();
}

// The zero timeout only asks whether the thread has ended, so the UI thread never blocks here.
void CZOCameraApp::BurstStopStep() {
  // A burst still saving its frames ends by itself; the timer looks again.
  if (m_htBurstThread && WaitForSingleObject(m_htBurstThread.get(), 0) == WAIT_TIMEOUT) return;
  m_htBurstThread.reset();
  LeaveCurrentMode();
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  if (pProfile && pProfile->dwType == CAPTURE_TYPE_BURST) {
    if (PrepareBuffer(0, BUF_SAVE) != 0) NKDbgPrintfW(u"[Cam-AP] : burst buffer not prepared");
  }
  KillTimer(m_hWnd, IDT_BURST_STOP);
  // StartMenuStep waits for this flag, so it is set after the mode has been left and the buffer
  // prepared.
  m_bNoBurstStopPending = 1;
}

void CZOCameraApp::SameNameStep() {
  if (!(m_dwViewState & VS_SAVE_THE_SAME_NAME)) {
    KillTimer(m_hWnd, IDT_SAME_NAME);
    return;
  }
  const DWORD dwBase = BaseModeBits();
  // In preview the timer stops here, but during video recording or review it goes on and posts the
  // key again at each expiry.
  if (dwBase == CM_PREVIEW) KillTimer(m_hWnd, IDT_SAME_NAME);
  // The next shot under the same name; the shutter starts this timer again.
  if (dwBase == CM_PREVIEW || dwBase == CM_REC_VIDEO || (m_dwCurrentMode & CM_REVIEW))
    PostMessageW(m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
}

void CZOCameraApp::ContactChooserStep() {
  HWND hChooser = FindWindowW(u"MSContactChooser", nullptr);
  if (!hChooser) return;
  DWORD dwProcess = 0;
  GetWindowThreadProcessId(hChooser, &dwProcess);
  // A chooser window owned by another process is passed over and the search continues at the next
  // expiry.
  if (dwProcess != GetCurrentProcessId()) return;
  RegWriteDword(kContactChooserPath, HandleToWindowId(hChooser), HKEY_LOCAL_MACHINE);
  KillTimer(m_hWnd, IDT_CONTACT_CHOOSER);
}

// ---- Idle stop, display refresh, first-start check ----

void CZOCameraApp::StartIdleStopTimer() {
  // The running flag mirrors the timer, so DisplayRefreshStep can tell whether to start it without
  // resetting its countdown.
  if (m_nSuspendTimeoutMs != 0 && !m_bSuspendByAC && m_hWnd) {
    SetTimer(m_hWnd, IDT_IDLE_STOP, static_cast<UINT>(m_nSuspendTimeoutMs), nullptr);
    m_bIdleStopRunning = 1;
  }
}

void CZOCameraApp::KillIdleStopTimer() {
  if (m_hWnd) KillTimer(m_hWnd, IDT_IDLE_STOP);
  m_bIdleStopRunning = 0;
}

void CZOCameraApp::DisplayRefreshStep() {
  if (!IsCameraView() || !IsInFront()) return;
  SystemIdleTimerReset();
  SYSTEM_POWER_STATUS_EX2 status{};
  // When the power status cannot be read, the last known mains flag stays in force, and
  // StartIdleStopTimer still refuses to start if it is set.
  if (GetSystemPowerStatusEx2(&status, sizeof(status), TRUE) == 0) {
    if (!m_bIdleStopRunning) StartIdleStopTimer();
    return;
  }
  if (status.ACLineStatus == AC_LINE_ONLINE) {
    // On mains power the camera never stops by itself.
    KillIdleStopTimer();
    m_bSuspendByAC = 1;
  } else {
    // Must be cleared before the start below, because StartIdleStopTimer does nothing while it is
    // set.
    m_bSuspendByAC = 0;
    // The idle stop runs from the last input: started when it does not run, never pushed back
    // by this periodic step.
    if (!m_bIdleStopRunning && BaseModeBits() != CM_REC_VIDEO) StartIdleStopTimer();
  }
}

void CZOCameraApp::IdleStop() {
  NKDbgPrintfW(u"   Enter Suspend mode");
  ClearAutoFocusBits(AF_ENABLED);
  if (m_hStartMenu) {
    PostMessageW(m_hStartMenu, WM_CANCELMODE, 0, 0);
    m_hStartMenu = nullptr;
  }
  if (m_dwCurrentMode & CM_MENU) OnCommand(IDC_CMD_CLOSE_MENU, 0, 0);
  HideToolbar();
  // Set before the mode is left; StartMenuStep and FirstStartCheck both hold back while this flag
  // is on.
  SetModeFlags(CM_SUSPENDED, true);
  m_bStartupChecked = 1;
  m_bFirstStartPending = 0;
  KillTimer(m_hWnd, IDT_FIRST_START);
  LeaveCurrentMode();
  if (IsInFront()) SendItem(kSuspendedNotice, OSDM_SHOW, 1);
  Redraw();
  ExitCameraView();
  KillIdleStopTimer();
}

void CZOCameraApp::FirstStartCheck() {
  if (m_dwCurrentMode & (CM_REVIEW | CM_MENU | CM_SELFTIMER | CM_SUSPENDED)) return;  // tried again later
  if (!(m_dwCurrentMode & CM_IPC)) {
    const StorageList list = EnumerateStorage();
    DWORD dwHint = 0;
    RegReadDword(kCardMessagePath, &dwHint, HKEY_LOCAL_MACHINE);
    // Entry 0 of the list is main memory, so two entries or more mean that a card is present.
    if ((dwHint & 0x3) && list.size() >= 2) {
      // Bit 0x2 asks for the hint once and is traded for 0x4: a value of 2 becomes 4 and shows
      // nothing next time, while 3 becomes 5 and keeps showing it through bit 0x1.
      if (dwHint & 0x2) RegWriteDword(kCardMessagePath, (dwHint & ~DWORD{0x2}) | 0x4, HKEY_LOCAL_MACHINE);
      ShowChoiceBox(IDS_NOTE_CAPTION, IDS_CARD_INSERTED, BOX_BUTTONS_OK_CANCEL, BOX_REASON_STORAGE_HINT,
                    false);
    }
    m_prefs.SetStorageCardPresent(list.size() > 1);
  }
  m_bStartupChecked = 1;
  m_bFirstStartPending = 0;
  KillTimer(m_hWnd, IDT_FIRST_START);
}
