// CZOCameraApp: commands and timers — the command filters by mode and the commands and timers
// the camera view runs on: capture, profile selection, self-timer, control bar, display refresh,
// idle stop and the first-start check.
#include <algorithm>

#include "app/app_string_ids.h"
#include "app/zo_camera_app.h"
#include "base/registry_path.h"
#include "camera/storage_list.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/power.h"
#include "platform/winuser.h"

namespace {

constexpr LPCWSTR kCardMessagePath = u"Software\\Tarsk\\Camera\\General\\EnableStorageCardPlugInMsg";
constexpr DWORD PROP_SECOND_CAMERA_OFFERED = 0x800;
constexpr UINT kToolbarMs = 10000;
constexpr LONG kSuspendedNotice = 6004;
constexpr LONG kSelfTimerIcon = 7010;
constexpr DWORD kToolbarExStyle = 0x80000000;
// The commands the control bar lets through.
constexpr UINT kToolbarCommands[] = {7001, 7008, 7011, 7015, 7016, 7037, 7038, 7040, 7041};

bool IsBoxCommand(UINT nId) {
  return (nId >= 19001 && nId <= 19008) || (nId >= 20000 && nId <= 20012);
}

}  // namespace

void CZOCameraApp::OnMessageBoxResult() {
  if (!m_pMsgBox) return;
  const int nResult = m_pMsgBox->Result();
  CloseOsdMessageBox();
  NKDbgPrintfW(u"[Cam-AP] : box result %d, last error %d", nResult, m_nLastError);
  const int nLastError = m_nLastError;
  m_nLastError = 0;
  SetCameraDisabled(false);
  if (nLastError == LAST_ERROR_CAMERA_START) {
    // The camera cannot start: closing the box closes the program.
    PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    return;
  }
  if (nLastError == LAST_ERROR_THEME) SelectProfile(m_prefs.nProfileIndex(), 0);
  Redraw();
  OnCommand(IDC_CMD_LEAVE_REVIEW, 0, 0);
}

// ---- Commands ----

int CZOCameraApp::OnCommand(UINT nId, UINT nCode, LPARAM lParam) {
  (void)lParam;
  NKDbgPrintfW(u"OnCommand: CurrentMode()=0x%x, nID=%d", CurrentMode(), nId);
  // Work handed over by the events and power threads; each handler applies its own conditions.
  if (nId >= IDC_CMD_AF_EVENT + EVT_INDEX_AF_PRESSED && nId <= IDC_CMD_AF_EVENT + EVT_INDEX_AF_FAILED) {
    OnAutoFocusEvent(static_cast<int>(nId - IDC_CMD_AF_EVENT));
    return 0;
  }
  if (nId == IDC_CMD_POWER_SUSPEND || nId == IDC_CMD_POWER_RESUME) {
    OnPowerTransition(nId == IDC_CMD_POWER_SUSPEND);
    return 0;
  }
  if (m_hStartMenu) return 1;
  if ((m_dwCurrentMode & CM_SUSPENDED) && nId != IDC_CMD_EXIT) return 1;
  const DWORD dwBase = BaseModeBits();
  if (dwBase == CM_PREVIEW) {
    StartIdleStopTimer();
    if (m_dwCurrentMode & CM_TOOLBAR) {
      SetTimer(m_hWnd, IDT_TOOLBAR, kToolbarMs, nullptr);
      if (std::find(std::begin(kToolbarCommands), std::end(kToolbarCommands), nId) ==
              std::end(kToolbarCommands) &&
          nId != IDC_CMD_CAPTURE) {
        MessageBeep(MB_OKCANCEL);
        return 1;
      }
    }
  }
  if ((m_dwCurrentMode & CM_MSGBOX) && !IsBoxCommand(nId)) return 1;
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  const bool bSeries =
      pProfile && (pProfile->dwType == CAPTURE_TYPE_BURST || pProfile->dwType == CAPTURE_TYPE_SPORTS);
  if (dwBase == CM_REC_VIDEO && nId != IDC_CMD_STOP_RECORD && nId != IDC_CMD_EXIT) return 1;
  if (dwBase == CM_REC_IMAGE && !(m_dwCurrentMode & CM_REVIEW) && !(bSeries && nId == IDC_CMD_LEAVE_REVIEW))
    return 1;
  if (dwBase == CM_PREVIEW && (m_dwCurrentMode & CM_SELFTIMER) && nId != IDC_CMD_CANCEL_SELFTIMER) return 1;

  if (nId >= IDC_CMD_SELECT_TYPE && nId < IDC_CMD_SELECT_TYPE + static_cast<UINT>(CAPTURE_TYPE_COUNT)) {
    SelectTypeCommand(nId - IDC_CMD_SELECT_TYPE, nCode);
    return 0;
  }
  if (nId >= IDC_CMD_SELECT_PROFILE &&
      nId < IDC_CMD_SELECT_PROFILE + static_cast<UINT>(MAX_CAPTURE_PROFILES)) {
    return SelectProfileCommand(static_cast<int>(nId - IDC_CMD_SELECT_PROFILE), nCode);
  }
  if (IsBoxCommand(nId)) {
    Redraw();
    OnKeyDown(VK_RETURN, 0, 0);
    return 0;
  }
  switch (nId) {
    case IDC_CMD_HIDE_TOOLBAR:
    case 7040:
      HideToolbar();
      return 0;
    case 7039:
      ShowToolbar();
      return 0;
    case IDC_CMD_CAPTURE:
      if (m_dwCurrentMode & CM_TOOLBAR) {
        HideToolbar();
        return 0;
      }
      NKDbgPrintfW(u"IDC_CMD_CAPTURE, 0x%x", CurrentMode());
      OnCaptureButton();
      return 0;
    case IDC_CMD_STOP_RECORD:
      OnLeaveRecVideo();
      ReEnterPreview(1, 1);
      return 0;
    case IDC_CMD_LEAVE_REVIEW:
      SetModeFlags(CM_REVIEW, false);
      KillTimer(m_hWnd, IDT_REVIEW_DURATION);
      if (IsCameraView()) {
        LeaveCurrentMode();
        Redraw();
        ReEnterPreview(1, 1);
      } else if (IsInFront() && !IsCameraDisabled()) {
        ToCameraView();
      }
      return 0;
    case IDC_CMD_CANCEL_SELFTIMER:
      CancelSelfTimer();
      return 0;
    case IDC_CMD_EXIT:
      PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
      return 0;
    case IDC_CMD_CLOSE_MENU:
      // The settings menu has no pages yet: closing it changes nothing.
      if (m_pMenu) m_pMenu->Close();
      SetModeFlags(CM_MENU, false);
      return 0;
    case IDC_CMD_HELP:
      NKDbgPrintfW(u"[Cam-AP] : help: starting programs is not available on this device");
      return 0;
    default:
      return 1;
  }
}

void CZOCameraApp::SelectTypeCommand(UINT nType, UINT nCode) {
  const int nIndex = FindProfileByType(nType);
  if (nIndex < 0) {
    NKDbgPrintfW(u"[Cam-AP] : no profile of capture type %u", nType);
    return;
  }
  OnCommand(IDC_CMD_SELECT_PROFILE + static_cast<UINT>(nIndex), nCode, 0);
}

int CZOCameraApp::SelectProfileCommand(int nIndex, UINT nCode) {
  if (nIndex < 0 || nIndex >= m_nProfileCount) {
    NKDbgPrintfW(u"[Cam-AP] : no profile %d (%d in the table)", nIndex, m_nProfileCount);
    MessageBeep(MB_OKCANCEL);
    return 1;
  }
  LeaveCurrentMode();
  SelectProfile(nIndex, static_cast<int>(nCode));
  const CaptureProfile& profile = m_aProfiles[static_cast<size_t>(nIndex)];
  if ((profile.dwProperty & PROP_SECOND_CAMERA_OFFERED) || ActiveCamera() == ACTIVE_CAMERA_MAIN) {
    if (IsCameraView() && PrepareBuffer(0, BUF_SAVE | BUF_VIEW | BUF_STAMP) != 0) return 0;
    m_session.SetZoomIndex(0);
    if (IsCameraView()) ReEnterPreview(1, 1);
  } else {
    // The second camera does not serve this profile: the main camera takes over.
    ExitCameraView();
    RunFlagsActiveCamera::Set(m_dwRunFlags, ACTIVE_CAMERA_MAIN);
    ToCameraView();
  }
  UpdateOsdInfo();
  return 0;
}

void CZOCameraApp::CancelSelfTimer() {
  if (!(m_dwCurrentMode & CM_SELFTIMER)) return;
  KillTimer(m_hWnd, IDT_SELFTIMER);
  SetModeFlags(CM_SELFTIMER, false);
  m_sound.StopAll();
  SendItem(kSelfTimerIcon, OSDM_SETSTATE, 0, m_nSelfTimer);
  SendItem(OSD_ITEM_SELFTIMER_COUNT, OSDM_SHOW, 0);
}

void CZOCameraApp::ShowToolbar() {
  if (BaseModeBits() != CM_PREVIEW || (m_dwCurrentMode & (CM_SELFTIMER | CM_MENU | CM_TOOLBAR))) return;
  if (RunFlagsPanoramaIndex::Get(m_dwRunFlags) != 0) return;
  SetModeFlags(CM_TOOLBAR, true);
  Redraw();
  SetWindowLongW(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(kToolbarExStyle));
  SetTimer(m_hWnd, IDT_TOOLBAR, kToolbarMs, nullptr);
}

void CZOCameraApp::HideToolbar() {
  if (!(m_dwCurrentMode & CM_TOOLBAR)) return;
  if (m_hWnd) SetWindowLongW(m_hWnd, GWL_EXSTYLE, 0);
  SetModeFlags(CM_TOOLBAR, false);
  Redraw();
  if (m_hWnd) KillTimer(m_hWnd, IDT_TOOLBAR);
}

// ---- Timers ----

void CZOCameraApp::StartIdleStopTimer() {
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
  if (GetSystemPowerStatusEx2(&status, sizeof(status), TRUE) == 0) {
    if (!m_bIdleStopRunning) StartIdleStopTimer();
    return;
  }
  if (status.ACLineStatus == AC_LINE_ONLINE) {
    // On mains power the camera never stops by itself.
    KillIdleStopTimer();
    m_bSuspendByAC = 1;
  } else {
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
  SetModeFlags(CM_SUSPENDED, true);
  m_bStartupChecked = 1;
  m_bFirstStartPending = 0;
  KillTimer(m_hWnd, IDT_FIRST_START);
  LeaveCurrentMode();
  SendItem(kSuspendedNotice, OSDM_SHOW, 1);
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
    if ((dwHint & 0x3) && list.size() >= 2) {
      if (dwHint & 0x2) RegWriteDword(kCardMessagePath, 4, HKEY_LOCAL_MACHINE);
      ShowOsdMessage(IDS_NOTE_CAPTION, IDS_CARD_INSERTED);
    }
    m_prefs.SetStorageCardPresent(list.size() > 1);
  }
  m_bStartupChecked = 1;
  m_bFirstStartPending = 0;
  KillTimer(m_hWnd, IDT_FIRST_START);
}

int CZOCameraApp::OnTimer(UINT_PTR nId) {
  switch (nId) {
    case IDT_SELFTIMER: {
      if (!(m_dwCurrentMode & CM_SELFTIMER)) {
        KillTimer(m_hWnd, IDT_SELFTIMER);
        break;
      }
      m_nSelfTimerLeft = std::max(m_nSelfTimerLeft - 1, 0);
      CWString strLeft;
      strLeft.Format(u"%d", m_nSelfTimerLeft);
      SendItem(OSD_ITEM_SELFTIMER_COUNT, OSDM_SETTEXT, 0,
               reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(strLeft)));
      if (m_prefs.bShutterSound() || m_bFES) {
        if (m_nSelfTimerLeft > 3) {
          m_sound.Play(SOUND_SELFTIMER, false);
        } else if (m_nSelfTimerLeft > 0 && !(m_dwViewState & VS_SELFTIMER_SOUND)) {
          SetViewStateBits(VS_SELFTIMER_SOUND, true);
          m_sound.Play(SOUND_SELFTIMER_LAST, true);
        }
      }
      if (m_nSelfTimerLeft == 0) {
        m_sound.StopAll();
        SetViewStateBits(VS_SELFTIMER_SOUND, false);
        KillTimer(m_hWnd, IDT_SELFTIMER);
        SendItem(OSD_ITEM_SELFTIMER_COUNT, OSDM_SHOW, 0);
        OnCaptureButton();
        SetModeFlags(CM_SELFTIMER, false);
      }
      break;
    }
    case IDT_KEEP_ALIVE:
      DisplayRefreshStep();
      break;
    case IDT_PAINT_RETRY:
      KillTimer(m_hWnd, IDT_PAINT_RETRY);
      if (m_dwViewState & VS_DRAW_FAILED) {
        m_nLastError = LAST_ERROR_CAMERA_START;
        ShowOsdErrorBox(IDS_DRAW_FAILED, 0, 0);
      }
      break;
    case IDT_FOREGROUND:
      NKDbgPrintfW(u"+++[Camera] ISFOREGROUND_EVENT  IsCameraView():%d", IsCameraView() ? 1 : 0);
      if (IsInFront() && !IsCameraView()) ToCameraView();
      NKDbgPrintfW(u"-ISFOREGROUND_EVENT");
      break;
    case IDT_IDLE_STOP:
      IdleStop();
      break;
    case IDT_START_MENU:
      if (!FindWindowW(u"MNU", nullptr)) {
        NKDbgPrintfW(u"DETECT_START_MENU_EVENT");
        m_hStartMenu = nullptr;
        KillTimer(m_hWnd, IDT_START_MENU);
        if (m_bActive) {
          m_bStartMenuReturn = 1;
          if (BaseModeBits() == CM_IDLE)
            ReEnterPreview(1, 1);
          else if (BaseModeBits() == CM_PREVIEW)
            SetAutoFocusBits(AF_ENABLED);
          Redraw();
        }
      }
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
    case IDT_BURST_STOP:
      KillTimer(m_hWnd, IDT_BURST_STOP);
      LeaveCurrentMode();
      break;
    case IDT_FOCUS_BLINK: {
      const bool bVisible = m_osd.m_MainPanel.IsCreated() &&
                            m_osd.m_MainPanel.SendItemMessage(OSD_ITEM_FOCUS_FRAME, OSDM_ISVISIBLE) != 0;
      UpdateOsdItem(OSD_ITEM_FOCUS_FRAME, -1, !bVisible);
      break;
    }
    case IDT_FOCUS_TIMEOUT:
      NKDbgPrintfW(u"[Cam-AP] : Auto focus timeout : AutoFocusState() : 0x%x", AutoFocusState());
      KillTimer(m_hWnd, IDT_FOCUS_TIMEOUT);
      if (HANDLE hFailed = m_eventsThread.Event(EVT_INDEX_AF_FAILED)) SetEvent(hFailed);
      break;
    default:
      break;
  }
  return 0;
}
