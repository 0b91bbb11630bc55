// CZOCameraApp: keys — the key filters by mode, the arrow remap for the grip and what each key
// does in each mode.
#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "app/zo_camera_app.h"
#include "base/registry_path.h"
#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/kernel.h"
#include "platform/winuser.h"

namespace {

constexpr LPCWSTR kDisablePolicyPath = u"System\\Pictures\\Camera\\OEM\\DisablingConditions\\CSPValue";
constexpr UINT kSecondShutterKey = 0x86;
constexpr UINT kToolbarMs = 10000;
constexpr UINT kOsdAutoHideMs = 3000;
constexpr UINT kBurstStopDelayMs = 300;
constexpr UINT kReviewActionPrevious = 7027;
constexpr UINT kReviewActionNext = 7028;
constexpr UINT kReviewFramePrevious = 7029;
constexpr UINT kReviewFrameNext = 7030;
// Notify codes of the profile command: the direction the profile search goes on the second camera
// (bit 0x4 backward).
constexpr UINT kProfileBackward = 6;
constexpr UINT kProfileForward = 2;
// Review actions of a capture served for another program.
constexpr int kReviewDelete = 1;
constexpr int kReviewSend = 2;
constexpr int kReviewDetail = 3;
constexpr int kReviewIpcRetake = 5;
constexpr int kReviewIpcCancel = 6;

bool IsArrowKey(UINT nKey) {
  return nKey == VK_LEFT || nKey == VK_UP || nKey == VK_RIGHT || nKey == VK_DOWN;
}

bool IsFunctionKey(UINT nKey) {
  return (nKey >= VK_F1 && nKey <= VK_F24) || nKey == 0xE9;
}

bool IsDigitKey(UINT nKey) {
  return nKey >= '0' && nKey <= '9';
}

// The keys the review reacts to.
bool IsReviewKey(UINT nKey) {
  return IsArrowKey(nKey) || nKey == VK_RETURN || nKey == '1' || nKey == '2' || nKey == VK_F9 ||
         nKey == 'A' || nKey == 'W' || nKey == 'E';
}

bool IsSeriesType(const CaptureProfile* pProfile) {
  return pProfile && (pProfile->dwType == CAPTURE_TYPE_BURST || pProfile->dwType == CAPTURE_TYPE_SPORTS);
}

// What left, up, right and down mean for one way of holding the device: display rotation code and
// the first OSD orientation code.
struct GripRemap {
  int nRotation;
  int nOrientation;
  std::array<UINT, 4> anKey;  // for left, up, right, down
};

constexpr std::array<UINT, 4> kArrows = {VK_LEFT, VK_UP, VK_RIGHT, VK_DOWN};
constexpr GripRemap kGripRemaps[] = {
    {1, 1, {VK_DOWN, VK_LEFT, VK_UP, VK_RIGHT}}, {1, 3, {VK_UP, VK_RIGHT, VK_DOWN, VK_LEFT}},
    {2, 0, {VK_DOWN, VK_LEFT, VK_UP, VK_RIGHT}}, {2, 1, {VK_RIGHT, VK_DOWN, VK_LEFT, VK_UP}},
    {3, 0, {VK_UP, VK_RIGHT, VK_DOWN, VK_LEFT}}, {3, 3, {VK_RIGHT, VK_DOWN, VK_LEFT, VK_UP}},
};

const GripRemap* FindGripRemap(int nRotation, int nOrientation) {
  for (const GripRemap& remap : kGripRemaps) {
    if (remap.nRotation == nRotation && remap.nOrientation == nOrientation) return &remap;
  }
  return nullptr;
}

int ArrowIndex(UINT nKey) {
  for (size_t i = 0; i < kArrows.size(); ++i) {
    if (kArrows[i] == nKey) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace

UINT CZOCameraApp::ArrowKeyForGrip(UINT nKey) const {
  const int nIndex = ArrowIndex(nKey);
  const GripRemap* pRemap = FindGripRemap(m_nDisplayRotation, m_anOrientationCode[0]);
  if (nIndex < 0 || !pRemap) return nKey;
  return pRemap->anKey[static_cast<size_t>(nIndex)];
}

UINT CZOCameraApp::RemapArrowKey(UINT nKey) const {
  const GripRemap* pRemap = FindGripRemap(m_nDisplayRotation, m_anOrientationCode[0]);
  if (ArrowIndex(nKey) < 0 || !pRemap) return nKey;
  for (size_t i = 0; i < kArrows.size(); ++i) {
    if (pRemap->anKey[i] == nKey) return kArrows[i];
  }
  return nKey;
}

void CZOCameraApp::FlushInput(HWND hWnd, BOOL bWithCommands) {
  struct Range {
    UINT uFirst;
    UINT uLast;
  };
  const Range aRanges[] = {{WM_KEYFIRST, WM_KEYLAST},
                           {WM_MOUSEFIRST, WM_MOUSELAST},
                           {WM_HOTKEY, WM_HOTKEY},
                           {WM_COMMAND, WM_COMMAND}};
  const size_t nRanges = bWithCommands ? std::size(aRanges) : std::size(aRanges) - 1;
  MSG msg{};
  for (size_t i = 0; i < nRanges; ++i) {
    // Bounded: input that keeps arriving while the queue is drained must not hold the UI thread.
    for (int n = 0; n < 10000 && PeekMessageW(&msg, hWnd, aRanges[i].uFirst, aRanges[i].uLast, PM_REMOVE);
         ++n) {
    }
  }
}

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
  // The Return that follows the second shutter key.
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
  if (dwBase == CM_REC_IMAGE && !(m_dwCurrentMode & CM_REVIEW) && IsSeriesType(CurrentCaptureProfile()))
    return 0;
  if (m_dwCurrentMode & CM_SUSPENDED) return 0;
  if (dwBase == CM_PREVIEW) {
    StartIdleStopTimer();
    if (m_dwCurrentMode & CM_TOOLBAR) SetTimer(m_hWnd, IDT_TOOLBAR, kToolbarMs, nullptr);
  }
  if (m_dwCurrentMode & CM_REVIEW) {
    // A key that looks at the review keeps it up.
    if (m_prefs.bActionScreen() && (IsDigitKey(nKey) || IsArrowKey(nKey) || nKey == VK_F8 || nKey == VK_F9))
      KillTimer(m_hWnd, IDT_REVIEW_DURATION);
    if (!IsReviewKey(nKey)) return 0;
  }
  if ((m_dwCurrentMode & CM_MSGBOX) && !IsArrowKey(nKey) && nKey != VK_RETURN) return 0;
  // The reduced display comes back in full for a while on any key but the shutter.
  if (m_bOsdAutoHide) SetTimer(m_hWnd, IDT_OSD_AUTOHIDE, kOsdAutoHideMs, nullptr);
  if (m_prefs.nOsdShowMode() == 1 && dwBase == CM_PREVIEW && nKey != VK_RETURN) {
    SetTimer(m_hWnd, IDT_OSD_AUTOHIDE, kOsdAutoHideMs, nullptr);
    m_bOsdAutoHide = 1;
    m_prefs.SetOsdShowMode(0);
    UpdateOsdInfo();
    UpdateWindow(m_hWnd);
    Sleep(200);
  }
  nKey = ArrowKeyForGrip(nKey);
  // The settings menu sees the key first.
  if ((m_dwCurrentMode & CM_MENU) && m_pMenu) {
    switch (m_pMenu->OnKey(nKey)) {
      case MENU_KEY_NOT_TAKEN:
        break;
      case MENU_KEY_APPLY:
        ApplyMenuQuickSettings();
        return 0;
      case MENU_KEY_STORE_PRESET: {
        // The preset keeps contrast, saturation, hue, an unused slot and sharpness.
        std::array<int32_t, 5>& anPreset = m_prefs.anPresetLevel;
        anPreset[0] = m_prefs.anLevel[LEVEL_CONTRAST];
        anPreset[1] = m_prefs.anLevel[LEVEL_SATURATION];
        anPreset[2] = m_prefs.anLevel[LEVEL_HUE];
        anPreset[4] = m_prefs.anLevel[LEVEL_SHARPNESS];
        return 0;
      }
      default:
        return 0;
    }
  }
  if (nKey == VK_LEFT || nKey == VK_RIGHT) {
    OnLeftRightKey(nKey);
    return 0;
  }
  if (nKey == VK_UP || nKey == VK_DOWN) {
    OnUpDownKey(nKey);
    return 0;
  }
  if (nKey == VK_RETURN) OnReturnKey();
  return 0;
}

bool CZOCameraApp::KeyIntervalPassed(DWORD dwNow) const {
  return dwNow - m_dwLastKeyTick >= static_cast<DWORD>(std::max(m_nContinueKeyInterval2, 0));
}

bool CZOCameraApp::RequestFixesCaptureType() const {
  return (m_dwCurrentMode & CM_IPC) != 0 && !m_captureService.AllowsChange(IPC_ALLOW_CAPTURE_TYPE);
}

void CZOCameraApp::OnLeftRightKey(UINT nKey) {
  const DWORD dwNow = GetTickCount();
  if (!KeyIntervalPassed(dwNow)) return;
  const bool bLeft = nKey == VK_LEFT;
  if (m_dwCurrentMode & CM_MSGBOX) {
    MoveBoxFocus(nKey);
  } else if (m_dwCurrentMode & CM_REVIEW) {
    OnCommand(bLeft ? kReviewActionPrevious : kReviewActionNext, 0, 0);
  } else if (BaseModeBits() == CM_PREVIEW) {
    if ((m_dwCurrentMode & CM_TOOLBAR) || RequestFixesCaptureType()) {
      MessageBeep(MB_OKCANCEL);
    } else if (m_nProfileCount > 0) {
      const int nCurrent = m_prefs.nProfileIndex();
      const int nNext =
          bLeft ? (nCurrent + m_nProfileCount - 1) % m_nProfileCount : (nCurrent + 1) % m_nProfileCount;
      OnCommand(IDC_CMD_SELECT_PROFILE + static_cast<UINT>(nNext), bLeft ? kProfileBackward : kProfileForward,
                0);
    }
  }
  m_dwLastKeyTick = dwNow;
}

void CZOCameraApp::OnUpDownKey(UINT nKey) {
  const DWORD dwNow = GetTickCount();
  if (!KeyIntervalPassed(dwNow)) return;
  const bool bUp = nKey == VK_UP;
  if (m_dwCurrentMode & CM_MSGBOX) {
    MoveBoxFocus(nKey);
  } else if (m_dwCurrentMode & CM_REVIEW) {
    if (IsSeriesType(CurrentCaptureProfile())) OnCommand(bUp ? kReviewFramePrevious : kReviewFrameNext, 0, 0);
  } else if (BaseModeBits() == CM_PREVIEW) {
    if (m_dwCurrentMode & CM_TOOLBAR) {
      MessageBeep(MB_OKCANCEL);
    } else if (m_session.StepZoom(bUp)) {
      ReEnterPreview(0, 0);
      UpdateOsdInfo();  // the zoom factor shown
    } else {
      // At the end of the zoom range: the repeats already queued would only beep on.
      MessageBeep(MB_OKCANCEL);
      FlushInput(m_hWnd, FALSE);
    }
  }
  m_dwLastKeyTick = dwNow;
}

void CZOCameraApp::OnReturnKey() {
  const DWORD dwBase = BaseModeBits();
  // Boxes and the review come before the base mode: Return answers what is shown on top.
  if (m_dwCurrentMode & CM_SELFTIMER) {
    OnCommand(IDC_CMD_CANCEL_SELFTIMER, 0, 0);
  } else if (m_dwCurrentMode & CM_TOOLBAR) {
    HideToolbar();
  } else if (m_dwCurrentMode & CM_MSGBOX) {
    OnMessageBoxResult();
  } else if (m_dwCurrentMode & CM_REVIEW) {
    OnReturnInReview();
  } else if (dwBase == CM_PREVIEW) {
    DWORD dwPolicy = 0;
    if (RegReadDword(kDisablePolicyPath, &dwPolicy, HKEY_LOCAL_MACHINE) && dwPolicy == 1) {
      PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    } else {
      OnCommand(IDC_CMD_CAPTURE, 0, 0);
    }
  } else if (dwBase == CM_REC_VIDEO) {
    m_recorder.MarkStopByUser();
    OnCommand(IDC_CMD_STOP_RECORD, 0, 0);
  } else {
    MessageBeep(0xFFFFFFFF);
  }
}

void CZOCameraApp::OnReturnInReview() {
  // The actions hand the picture on, so it must be complete; a save that hangs does not hang the
  // review with it.
  if (!m_reviewHost.WaitPictureWritten(REVIEW_WRITE_WAIT_MS)) {
    NKDbgPrintfW(u"[Cam-AP] : the picture is still being written");
    MessageBeep(MB_OKCANCEL);
    return;
  }
  // A save that failed just now shows its box: the review's actions would act on the previous
  // picture (m_strLastCapture), so none runs; the box's answer leaves the review.
  if (m_dwCurrentMode & CM_MSGBOX) return;
  if (IsSeriesType(CurrentCaptureProfile()))
    NKDbgPrintfW(u"[Cam-AP] : series review frame %d of %d: its file is not available", m_nReviewFrame,
                 m_nReviewFrameCount);
  ShowReviewAgain();
  const bool bServing = (m_dwCurrentMode & CM_IPC) != 0;
  auto deleteLastCapture = [this] { DeleteLastCapture(); };
  switch (const int nAction = ReviewAction()) {
    case AS_BACK_TO_REVIEW:
      NKDbgPrintfW(u"AS_BACK_TO_REVIEW");
      OnCommand(IDC_CMD_LEAVE_REVIEW, 0, 0);
      break;
    case kReviewDelete:
      ShowDeleteConfirmation();
      break;
    case kReviewSend:
      ShowSendChoice();
      break;
    case kReviewDetail:
      NKDbgPrintfW(u"AS_DETAIL_VIEW");
      SetModeFlags(CM_REVIEW, false);
      OpenPictureViewer(true);
      break;
    case AS_IPC_ACCEPT:
    case kReviewIpcRetake:
    case kReviewIpcCancel:
      SetModeFlags(CM_REVIEW, false);
      if (!bServing) {
        // The request ended meanwhile: nothing is left to answer, the camera comes back.
        ReEnterPreview(1, 1);
        break;
      }
      if (nAction == AS_IPC_ACCEPT) {
        const HWND hRequester = m_captureService.RequestingWindow();
        const BOOL bExists = hRequester != nullptr;
        NKDbgPrintfW(u"    IsWindow()=%d, WndHandle=0x%x", bExists,
                     static_cast<DWORD>(reinterpret_cast<uintptr_t>(hRequester)));
        ReturnRequire(bExists ? 0 : 1);
        PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
      } else if (nAction == kReviewIpcRetake) {
        deleteLastCapture();
        OnCommand(IDC_CMD_LEAVE_REVIEW, 0, 0);
      } else {
        deleteLastCapture();
        ReturnRequire(1);
        PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
      }
      break;
    default:
      NKDbgPrintfW(u"[Cam-AP] : review action %d unknown", nAction);
      OnCommand(IDC_CMD_LEAVE_REVIEW, 0, 0);
      break;
  }
}

int CZOCameraApp::OnKeyUp(UINT nKey) {
  if (m_dwCurrentMode & CM_SUSPENDED) return 0;
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  if ((nKey == VK_RETURN || nKey == HOTKEY_CAMERA_VK) && pProfile && pProfile->dwType == CAPTURE_TYPE_BURST) {
    if (BaseModeBits() == CM_REC_IMAGE && !(m_dwCurrentMode & CM_REVIEW)) {
      RequestBurstEnd();
    } else if (AutoFocusState() & AF_FOCUSING) {
      // The burst has not begun yet: its end is asked for once the shot is under way.
      SetTimer(m_hWnd, IDT_BURST_DELAY_STOP, kBurstStopDelayMs, nullptr);
    }
  }
  if (nKey == VK_F18) {
    m_dwRunFlags |= RF_POWER_KEY_PRESSED;
    m_bPowerKeyPressed = 1;
    NKDbgPrintfW(u"  (X) Receive Power Button Event(VK_F18)");
  }
  return 0;
}
