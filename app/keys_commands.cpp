// CZOCameraApp: commands — the command filters by mode, the settings menu's first look, and every
// shell command of the camera view.
#include <algorithm>

#include "app/app_string_ids.h"
#include "app/zo_camera_app.h"
#include "base/registry_path.h"
#include "camera/storage_list.h"
#include "platform/camera_driver.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/winuser.h"

namespace {

constexpr UINT kToolbarMs = 10000;
constexpr LONG kSelfTimerIcon = 7010;
constexpr LONG kSelfTimerIconBar = 7038;
constexpr DWORD kToolbarExStyle = 0x80000000;
constexpr DWORD PROP_SELFTIMER = 0x4;
constexpr DWORD PROP_CAPTURE_SIZE_KEY = 0x10;
constexpr DWORD PROP_THEME_TEMPLATES = 0x400000;
constexpr UINT kTemplateNextKey = 56;
constexpr int kMaxTemplatesListed = 26;
constexpr size_t kMaxRecordLimitChoices = 7;
constexpr LPCWSTR kRecordSizeListPath = u"SOFTWARE\\Tarsk\\Camera\\Video\\RecordSizeList";
constexpr LPCWSTR kRecordTimeListPath = u"SOFTWARE\\Tarsk\\Camera\\Video\\RecordTimeList";

// The commands the control bar lets through.
constexpr UINT kToolbarCommands[] = {7001, 7008, 7011, 7015, 7016, 7037, 7038, 7040, 7041};

// The zoom steps of commands 4029 to 4032.
constexpr int kZoomStepOfCommand[] = {0, 5, 10, 15};
// The action-screen value of commands 4040, 4041, 4042 and 4060.
struct ActionScreenCommand {
  UINT nId;
  int nValue;
  int nMs;  // -1 keeps the time
};
// For example 4042 stores value 2, switches the action screen on and sets 10000 ms, while 4060
// stores value 3 and leaves m_nActionScreenMs as it was. Value 0 is the one that switches the
// screen off.
constexpr ActionScreenCommand kActionScreenCommands[] = {
    {.nId = 4040, .nValue = 0, .nMs = 0},
    {.nId = 4041, .nValue = 1, .nMs = 3000},
    {.nId = 4042, .nValue = 2, .nMs = 10000},
    {.nId = 4060, .nValue = 3, .nMs = -1},
};
// Video formats of commands 4123 to 4126, by byVideoFormat.
constexpr int kVideoFormatOfIndex[] = {8, 16, 32, 4096};
// The white-balance order of command 7001.
constexpr BYTE kWhiteBalanceOrder[] = {1, 2, 16, 4, 8};

// This range is wider than IsBoxButton: 19004 and 20009 to 20012 pass the box filter in OnCommand
// but are not turned into a Return.
bool IsBoxCommand(UINT nId) {
  return (nId >= 19001 && nId <= 19008) || (nId >= 20000 && nId <= 20012);
}

// The buttons a box may report as a command (the filter lets the whole range through).
bool IsBoxButton(UINT nId) {
  return (nId >= 19001 && nId <= 19003) || (nId >= 19005 && nId <= 19008) || (nId >= 20000 && nId <= 20008);
}

bool IsSeriesType(DWORD dwType) {
  return dwType == CAPTURE_TYPE_BURST || dwType == CAPTURE_TYPE_SPORTS;
}

// One "|"-separated list of numbers; empty or malformed items are skipped.
void AppendNumbers(const CWString& strList, bool bTime, std::vector<CZOCameraApp::RecLimitChoice>& out) {
  // "250|1024|2048" gives three entries. An item counts by its leading digits, so "12x" gives 12,
  // while an item that starts with a space or a letter gives nothing.
  LPCWSTR p = strList;
  while (p && *p) {
    long nValue = 0;
    bool bDigits = false;
    while (*p >= u'0' && *p <= u'9') {
      // The test before the multiplication keeps the value at 999999999 or less, which fits an
      // int. Further digits are consumed but dropped: "12345678901" is read as 123456789.
      if (nValue < 100000000) nValue = nValue * 10 + (*p - u'0');
      bDigits = true;
      ++p;
    }
    // Zero is dropped like an empty item, so a listed limit is at least 1.
    if (bDigits && nValue > 0) out.push_back({static_cast<int>(nValue), bTime});
    while (*p && *p != u'|') ++p;
    if (*p == u'|') ++p;
  }
}

}  // namespace

// ---- Filters and dispatch ----

int CZOCameraApp::OnCommand(UINT nId, UINT nCode, LPARAM lParam) {
  (void)lParam;
  NKDbgPrintfW(u"OnCommand: CurrentMode()=0x%x, nID=%d", CurrentMode(), nId);
  // Work handed over by the events and power threads; each handler applies its own conditions.
  if (nId >= IDC_CMD_AF_EVENT + EVT_INDEX_AF_PRESSED && nId <= IDC_CMD_AF_EVENT + EVT_INDEX_AF_FAILED) {
    // The event index is the distance from IDC_CMD_AF_EVENT. This work bypasses the mode filters
    // below, which are meant for user commands.
    OnAutoFocusEvent(static_cast<int>(nId - IDC_CMD_AF_EVENT));
    return 0;
  }
  // This must stay above the CM_SUSPENDED filter, which would otherwise drop IDC_CMD_POWER_RESUME
  // while that flag is set.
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
      // The shutter passes: with the bar shown it only hides the bar.
      if (std::find(std::begin(kToolbarCommands), std::end(kToolbarCommands), nId) ==
              std::end(kToolbarCommands) &&
          nId != IDC_CMD_CAPTURE) {
        MessageBeep(MB_OKCANCEL);
        return 1;
      }
    }
  }
  // While a box is up, nothing outside the box ranges gets through, so the menu and the camera
  // cannot change state underneath it.
  if ((m_dwCurrentMode & CM_MSGBOX) && !IsBoxCommand(nId)) return 1;
  // A command given during the review keeps it on screen. The timer stops here even if a later
  // filter refuses the command.
  if ((m_dwCurrentMode & CM_REVIEW) && m_prefs.bActionScreen()) KillTimer(m_hWnd, IDT_REVIEW_DURATION);
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  const bool bSeries = pProfile && IsSeriesType(pProfile->dwType);
  // A running recording can be stopped or the program ended; other commands would change the
  // profile, storage or buffers in use.
  if (dwBase == CM_REC_VIDEO && nId != IDC_CMD_STOP_RECORD && nId != IDC_CMD_EXIT) return 1;
  if (dwBase == CM_REC_IMAGE && !(m_dwCurrentMode & CM_REVIEW) && !(bSeries && nId == IDC_CMD_LEAVE_REVIEW))
    return 1;
  // During a countdown in the preview even the shutter command is refused; the countdown has to be
  // cancelled first.
  if (dwBase == CM_PREVIEW && (m_dwCurrentMode & CM_SELFTIMER) && nId != IDC_CMD_CANCEL_SELFTIMER) return 1;

  // Limit ids are taken before the menu and the shell see them. The result is 0 even when the
  // profile in nCode does not exist, because the id itself was recognized.
  if (RecordLimitCommand(nId, nCode)) return 0;
  if (pProfile && (pProfile->dwProperty & PROP_THEME_TEMPLATES) && nId >= IDC_CMD_TEMPLATE &&
      nId < IDC_CMD_TEMPLATE + static_cast<UINT>(TemplateCount())) {
    // Choosing the template already in use changes nothing, so the frame is not loaded again.
    const int nTemplate = static_cast<int>(nId - IDC_CMD_TEMPLATE);
    if (nTemplate != m_nTemplateIndex) {
      // The menu's template-next key moves on from the one before the chosen template.
      m_nTemplateIndex = nTemplate - 1;
      if (m_pMenu) m_pMenu->OnKey(kTemplateNextKey);
    }
    return 0;
  }
  // The menu manager gets the command before the shell does. Any answer but MENU_ANSWER_SHELL ends
  // the dispatch here, so a shell command never runs for an id the menu has used.
  if (m_pMenu) {
    const int nAnswer = m_pMenu->OnCommand(nId, nCode);
    if (nAnswer != MENU_ANSWER_SHELL) {
      OnMenuAnswer(nAnswer);
      return 0;
    }
  }
  bool bReturn = false;
  const int nResult = RunShellCommand(nId, nCode, bReturn);
  // Box buttons and review actions finish as a Return key. OnKeyDown is called directly, so the
  // answer is carried out before this command returns, and OnReturnKey picks the box or the review
  // from the mode flags.
  if (nResult == 0 && bReturn) OnKeyDown(VK_RETURN, 0, 0);
  return nResult;
}

int CZOCameraApp::RunShellCommand(UINT nId, UINT nCode, bool& bReturn) {
  if (nId >= IDC_CMD_SELECT_TYPE && nId < IDC_CMD_SELECT_TYPE + static_cast<UINT>(CAPTURE_TYPE_COUNT)) {
    SelectTypeCommand(nId - IDC_CMD_SELECT_TYPE, nCode);
    return 0;
  }
  if (nId >= IDC_CMD_SELECT_PROFILE &&
      nId < IDC_CMD_SELECT_PROFILE + static_cast<UINT>(MAX_CAPTURE_PROFILES)) {
    return SelectProfileCommand(static_cast<int>(nId - IDC_CMD_SELECT_PROFILE), nCode);
  }
  if (nId >= 4029 && nId <= 4032) {
    if (BaseModeBits() == CM_PREVIEW && m_session.SetZoomIndex(kZoomStepOfCommand[nId - 4029]))
      ReEnterPreview(0, 0);
    return 0;
  }
  for (const ActionScreenCommand& c : kActionScreenCommands) {
    if (c.nId != nId) continue;
    m_prefs.SetActionScreen(c.nValue);
    m_prefs.SetActionScreenOn(c.nValue != 0);
    if (c.nMs >= 0) m_nActionScreenMs = c.nMs;
    return 0;
  }
  if (VideoFormatCommand(nId, nCode)) return 0;
  // The box's own buttons and the review's actions answer through Return, which outside their box
  // or review would be the shutter: there they are no command.
  if (IsBoxButton(nId)) {
    if (!(m_dwCurrentMode & CM_MSGBOX)) return 1;
    // The tapped entry takes the focus, and Return answers with it.
    if (!m_pMsgBox || !m_pMsgBox->MoveFocus(static_cast<LONG>(nId))) return 1;
    Redraw();
    bReturn = true;
    return 0;
  }
  if ((nId >= 7003 && nId <= 7006) || (nId >= 7031 && nId <= 7033)) {
    if (!(m_dwCurrentMode & CM_REVIEW)) return 1;
    SetReviewAction(nId <= 7006 ? static_cast<int>(nId - 7003)
                                : static_cast<int>(nId - 7031) + AS_IPC_ACCEPT);
    bReturn = true;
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
      CaptureCommand();
      return 0;
    case IDC_CMD_STOP_RECORD:
      StopRecordCommand();
      return 0;
    case IDC_CMD_LEAVE_REVIEW:
      LeaveReviewCommand();
      return 0;
    case IDC_CMD_CANCEL_SELFTIMER:
      CancelSelfTimer();
      return 0;
    case 4026:
    case 4027:
    case 4028:
      SelfTimerCommand(false, static_cast<int>(nId - 4026));
      return 0;
    case 6017:
    case 7007:
      OpenPictureViewer(false);
      return 0;
    case 6018:
    case IDC_CMD_OPEN_MENU:
      OpenMenuCommand();
      return 0;
    case IDC_CMD_EXIT:
      ExitCommand();
      return 0;
    case 7001:
      if (m_prefs.byEffect == 1) {
        m_session.SetWhiteBalance(TRUE, 0);
      } else {
        MessageBeep(MB_OKCANCEL);
      }
      return 0;
    case 7008:
      CaptureSizeCommand();
      return 0;
    case 7009:
      FlashCommand();
      return 0;
    case 7010:
    case 7038:
      SelfTimerCommand(true, 0);
      return 0;
    case IDC_CMD_STORAGE:
      StorageCommand(nCode);
      return 0;
    case 7014:
    case 7037:
      SwitchCameraCommand();
      return 0;
    case 7015:
    case 7016:
      BrightnessCommand(nId == 7015);
      return 0;
    case 7019:
      PostMessageW(m_hWnd, WM_KEYDOWN, RemapArrowKey(VK_RIGHT), 0);
      return 0;
    case 7020:
      PostMessageW(m_hWnd, WM_KEYDOWN, RemapArrowKey(VK_LEFT), 0);
      return 0;
    case 7021:
    case 7023:
      PostMessageW(m_hWnd, WM_KEYDOWN, RemapArrowKey(VK_UP), 0);
      return 0;
    case 7022:
    case 7024:
      PostMessageW(m_hWnd, WM_KEYDOWN, RemapArrowKey(VK_DOWN), 0);
      return 0;
    case 7025:
      TemplateNextCommand();
      return 0;
    case 7026:
      LeaveCurrentMode();
      PanoramaStep();
      return 0;
    case 7027:
    case 7028:
      ReviewActionStep(nId == 7028);
      return 0;
    case 7029:
    case 7030:
      ReviewFrameStep(nId == 7030);
      return 0;
    case 7043:
      VideoShareCommand();
      return 0;
    case IDC_CMD_CLOSE_MENU:
      // The menu manager answers its own close; a menu that never opened leaves only the mark.
      SetModeFlags(CM_MENU, false);
      if (m_pMenu) m_pMenu->Close();
      m_osd.ActivateMenuPanel(false);
      return 0;
    case IDC_CMD_HELP:
      HelpCommand();
      return 0;
    default:
      return 1;
  }
}

// ---- Profiles ----

void CZOCameraApp::SelectTypeCommand(UINT nType, UINT nCode) {
  // The type is translated to a table index and sent through OnCommand again, so the mode filters
  // and the menu also see the profile command. nCode travels along unchanged.
  const int nIndex = FindProfileByType(nType);
  if (nIndex < 0) {
    NKDbgPrintfW(u"[Cam-AP] : no profile of capture type %u", nType);
    return;
  }
  OnCommand(IDC_CMD_SELECT_PROFILE + static_cast<UINT>(nIndex), nCode, 0);
}

int CZOCameraApp::SelectProfileCommand(int nIndex, UINT nCode) {
  // The id range is as wide as MAX_CAPTURE_PROFILES, but the table may hold fewer profiles, so the
  // index is checked again before it is used.
  if (nIndex < 0 || nIndex >= m_nProfileCount) {
    NKDbgPrintfW(u"[Cam-AP] : no profile %d (%d in the table)", nIndex, m_nProfileCount);
    MessageBeep(MB_OKCANCEL);
    return 1;
  }
  const CaptureProfile* pOld = CurrentCaptureProfile();
  // With no current profile the old type counts as photo, which has nothing to release below.
  const DWORD dwOldType = pOld ? pOld->dwType : CAPTURE_TYPE_PHOTO;
  const CaptureProfile& profile = m_aProfiles[static_cast<size_t>(nIndex)];
  LeaveCurrentMode();
  // The wait comes before the theme templates and the panorama buffer are given up, so that a
  // capture thread still at work does not lose them.
  WaitCaptureThreads(TRUE);
  if (dwOldType != profile.dwType) {
    if (dwOldType == CAPTURE_TYPE_PICTURE_THEME) ReleaseThemeTemplates();
    if (dwOldType == CAPTURE_TYPE_PANORAMA) m_pPanoramaBuf = nullptr;  // back to the pool with it
    if (dwOldType == CAPTURE_TYPE_GPS_PHOTO) CloseGps();
  }
  // nCode is the search direction, 6 backward and 2 forward from the arrow keys. The search may
  // settle on another profile than nIndex, so the code below reads the current profile again
  // instead of using the requested one.
  SelectProfile(nIndex, static_cast<int>(nCode));
  const CaptureProfile& selected = *CurrentCaptureProfile();
  if ((selected.dwProperty & PROFILE_PROP_SECOND_CAMERA) || ActiveCamera() == ACTIVE_CAMERA_MAIN) {
    // The buffers are prepared for the selected profile before the preview starts with it. A
    // nonzero result ends the command without entering the preview.
    if (IsCameraView() && PrepareBuffer(0, BUF_SAVE | BUF_VIEW | BUF_STAMP) != 0) return 0;
    m_session.SetZoomIndex(0);
    if (IsCameraView()) {
      ReEnterPreview(1, 1);
      if (selected.dwType == CAPTURE_TYPE_GPS_PHOTO) GpsInitialStep();
    }
  } else {
    // The second camera does not serve this profile: the main camera takes over.
    ExitCameraView();
    // The flag changes between leaving and entering the view: ExitCameraView still runs with the
    // second camera active, ToCameraView with the main one.
    RunFlagsActiveCamera::Set(m_dwRunFlags, ACTIVE_CAMERA_MAIN);
    ToCameraView();
  }
  UpdateOsdInfo();
  return 0;
}

// ---- Capture, recording, review ----

void CZOCameraApp::CaptureCommand() {
  // The first press just removes the bar; the next one takes the picture.
  if (m_dwCurrentMode & CM_TOOLBAR) {
    HideToolbar();
    return;
  }
  NKDbgPrintfW(u"IDC_CMD_CAPTURE, 0x%x", CurrentMode());
  const DWORD dwAF = AutoFocusState();
  // Focus comes first only on the main camera with autofocus enabled and not yet done. Once
  // AF_DONE is set, or on the second camera, the command goes straight to OnCaptureButton.
  if (ActiveCamera() == ACTIVE_CAMERA_MAIN && (dwAF & AF_ENABLED) && !(dwAF & AF_DONE)) {
    if (dwAF & AF_FOCUSING) {
      // A press during focusing is remembered as a pending capture instead of starting another
      // focus run.
      SetAutoFocusBits(AF_CAPTURE_PENDING);
      NKDbgPrintfW(u"[Cam-AP] : IDC_CMD_CAPTURE : Camera Focusing");
    } else {
      // The focus result posts this command again, which then shoots.
      NKDbgPrintfW(u"[Cam-AP] : IDC_CMD_CAPTURE : VK_RETURN - AF Enable");
      m_session.StartAutoFocus();
    }
    return;
  }
  OnCaptureButton();
}

void CZOCameraApp::LeaveReviewCommand() {
  // The flag and the timer go first, so the timer cannot end the same review again while the
  // capture threads are waited for.
  SetModeFlags(CM_REVIEW, false);
  KillTimer(m_hWnd, IDT_REVIEW_DURATION);
  WaitCaptureThreads(TRUE);
  if (IsCameraView()) {
    const CaptureProfile* pProfile = CurrentCaptureProfile();
    if (pProfile && pProfile->dwType == CAPTURE_TYPE_PICTURE_THEME) ReloadThemeFrame();
    LeaveCurrentMode();
    Redraw();
    ReEnterPreview(1, 1);
  } else if (IsInFront() && !IsCameraDisabled()) {
    ToCameraView();
  }
}

void CZOCameraApp::ReviewActionStep(bool bNext) {
  const bool bIpc = (m_dwCurrentMode & CM_IPC) != 0;
  const int nFirst = bIpc ? AS_IPC_ACCEPT : AS_BACK_TO_REVIEW;
  const int nCount = bIpc ? 3 : 4;
  // The action is handled as an offset into its set: four actions normally, three when serving
  // another program. A value left over from the other set falls outside and counts as the first.
  // Stepping back from offset 0 gives (0 + 3) % 4 = 3, the last action.
  int nAction = ReviewAction() - nFirst;
  if (nAction < 0 || nAction >= nCount) nAction = 0;
  nAction = (nAction + (bNext ? 1 : nCount - 1)) % nCount + nFirst;
  SetReviewAction(nAction);
  NKDbgPrintfW(bIpc ? u"VK_TLEFT ConfirmAction() for IPC = %d" : u"VK_TLEFT ConfirmAction() = %d", nAction);
  ShowReviewAgain();
}

void CZOCameraApp::ReviewFrameStep(bool bNext) {
  if (m_nReviewFrameCount <= 0) {
    MessageBeep(1);
    return;
  }
  const int nCount = m_nReviewFrameCount;
  // With five frames, stepping back from frame 0 gives (0 + 4 + 5) % 5 = 4. The inner remainder
  // and the added count keep the result within 0 to nCount - 1 even for a negative start value.
  m_nReviewFrame = ((m_nReviewFrame % nCount) + (bNext ? 1 : nCount - 1) + nCount) % nCount;
  ShowReviewAgain();
}

// ---- Settings of the view ----

void CZOCameraApp::OpenMenuCommand() {
  if (BaseModeBits() != CM_PREVIEW || (m_dwCurrentMode & CM_MSGBOX)) {
    MessageBeep(MB_OKCANCEL);
    return;
  }
  CancelSelfTimer();
  LoadTemplatesOnce();
  SetModeFlags(CM_MENU, true);
  // The flash is off while the menu is open.
  if (m_driver.HasFlashLight()) m_driver.Camera_FlashLight(CAMERA_FLASH_OFF);
  FillMenuSettings();
  DWORD dwVariant = 0;
  if (m_dwCurrentMode & CM_IPC) dwVariant |= MENU_VARIANT_IPC;
  dwVariant |= ActiveCamera() == ACTIVE_CAMERA_SECOND ? MENU_VARIANT_SECOND_CAMERA : MENU_VARIANT_MAIN_CAMERA;
  // The menu is drawn on the menu panel: taps and item messages go there while it is open.
  m_osd.ActivateMenuPanel(true);
  if (m_pMenu) m_pMenu->Open(dwVariant);
  if (!m_pMenu || !m_pMenu->IsOpen()) {
    m_osd.ActivateMenuPanel(false);
    SetModeFlags(CM_MENU, false);
  }
  Redraw();
}

void CZOCameraApp::ExitCommand() {
  if ((m_dwCurrentMode & CM_IPC) && IsContactChooserOpen()) {
    ReturnRequire(IPC_RESULT_FAILED);
    return;
  }
  PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
}

void CZOCameraApp::CaptureSizeCommand() {
  if (m_dwCurrentMode & CM_REVIEW) {
    SetReviewAction(2);
    ShowSendChoice();
    return;
  }
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  // While another program is served its request fixes the size unless it allows the change.
  const bool bFixedByRequest =
      (m_dwCurrentMode & CM_IPC) && !m_captureService.AllowsChange(IPC_ALLOW_CAPTURE_SIZE);
  if (!pProfile || !(pProfile->dwProperty & PROP_CAPTURE_SIZE_KEY) || bFixedByRequest) {
    MessageBeep(MB_OKCANCEL);
    return;
  }
  WaitCaptureThreads(TRUE);
  const bool bZoomed = m_prefs.byZoomIndex != 0;
  m_session.SetZoomIndex(0);
  StepCaptureSize(1, 0);
  // A picture of another size takes another share of the free space.
  m_storage.UpdateCapacityCounter();
  Redraw();
  if (PrepareBuffer(0, BUF_SAVE | BUF_VIEW | BUF_STAMP) != 0) return;
  if (bZoomed) ReEnterPreview(0, 1);
}

void CZOCameraApp::FlashCommand() {
  if (BaseModeBits() != CM_PREVIEW || (m_dwCurrentMode & CM_MSGBOX)) return;
  // No flash on this device or camera: the key just beeps.
  if (!IsFlashLight()) {
    MessageBeep(MB_OKCANCEL);
    return;
  }
  m_session.SwitchFlashLight(TRUE);
}

void CZOCameraApp::SelfTimerCommand(bool bStep, int nValue) {
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  // The profile's property is required only for stepping with the icon; a value chosen directly is
  // set in either case.
  const bool bAllowed = pProfile && (pProfile->dwProperty & PROP_SELFTIMER);
  if (bStep && !bAllowed) {
    MessageBeep(MB_OKCANCEL);
    // A profile without a self-timer also gets both icons hidden.
    SendItem(kSelfTimerIcon, OSDM_SHOW, 0);
    SendItem(kSelfTimerIconBar, OSDM_SHOW, 0);
    return;
  }
  // Stepping runs 0, 1, 2 and back to 0; a direct value is clamped to the same range, which the
  // icon states rely on.
  m_nSelfTimer = bStep ? (m_nSelfTimer + 1) % 3 : std::clamp(nValue, 0, 2);
  // State 1 counts down from 2 and state 2 from 10; 0 means no countdown.
  m_nSelfTimerLeft = m_nSelfTimer == 1 ? 2 : m_nSelfTimer == 2 ? 10 : 0;
  SendItem(kSelfTimerIcon, OSDM_SETSTATE, 0, m_nSelfTimer);
  SendItem(kSelfTimerIconBar, OSDM_SETSTATE, 0, m_nSelfTimer);
  // The indicator shows only while a countdown is chosen: the status display decides.
  UpdateOsdInfo();
}

void CZOCameraApp::StorageCommand(UINT nCode) {
  // While another program is served the request may fix the folder.
  if (!m_bStartupChecked ||
      ((m_dwCurrentMode & CM_IPC) && !m_captureService.AllowsChange(IPC_ALLOW_STORAGE))) {
    MessageBeep(MB_OKCANCEL);
    return;
  }
  m_storage.UpdateSavePath(nCode == 1 ? SAVE_PATH_CURRENT : SAVE_PATH_NEXT_STORAGE);
  m_storage.UpdateCapacityCounter();
  Redraw();
}

void CZOCameraApp::SwitchCameraCommand() {
  if (!HasSecondCamera() || BaseModeBits() != CM_PREVIEW) {
    MessageBeep(MB_OKCANCEL);
    return;
  }
  const int nNext = ActiveCamera() == ACTIVE_CAMERA_MAIN ? ACTIVE_CAMERA_SECOND : ACTIVE_CAMERA_MAIN;
  NKDbgPrintfW(u"[Cam-AP] : switch camera %d -> %d", ActiveCamera(), nNext);
  // Same order as in SelectProfileCommand: leave the view with the old camera, change the flag,
  // then enter with the new one. The profile is searched in between, because the search depends on
  // the active camera.
  ExitCameraView();
  RunFlagsActiveCamera::Set(m_dwRunFlags, nNext);
  // The second camera may not serve the current profile: the search finds one that does.
  SelectProfile(m_prefs.nProfileIndex(), 0);
  ToCameraView();
  UpdateOsdInfo();
}

void CZOCameraApp::BrightnessCommand(bool bUp) {
  m_session.StepBrightness(TRUE, bUp ? TRUE : FALSE);
  Redraw();
}

void CZOCameraApp::TemplateNextCommand() {
  // The index is synchronized first, so the step starts from the template really in use.
  SyncTemplateIndex();
  const int nCount = std::min(TemplateCount(), kMaxTemplatesListed);
  // This also protects the remainder below from a count of zero. With 26 templates, index 25 steps
  // back to 0.
  if (nCount <= 0) {
    NKDbgPrintfW(u"[Cam-AP] : no picture-theme template to step to");
    MessageBeep(MB_OKCANCEL);
    return;
  }
  m_nTemplateIndex = (m_nTemplateIndex + 1) % nCount;
  ReloadThemeFrame();
  Redraw();
  ReEnterPreview(1, 1);
}

// ---- Recording limits and formats from the menu ----

std::vector<CZOCameraApp::RecLimitChoice> CZOCameraApp::RecordLimitChoices() {
  std::vector<RecLimitChoice> aChoices;
  CWString strSizes;
  CWString strTimes;
  // Sizes come before times, and the position in the joined list decides the command id. The
  // default texts give three sizes and four times, exactly seven entries, so entry 3 is the time
  // 10. Longer lists lose entries from the end, which means times first.
  RegReadString(kRecordSizeListPath, strSizes, 260, u"250|1024|2048", HKEY_LOCAL_MACHINE);
  RegReadString(kRecordTimeListPath, strTimes, 260, u"10|30|60|180", HKEY_LOCAL_MACHINE);
  AppendNumbers(strSizes, false, aChoices);
  AppendNumbers(strTimes, true, aChoices);
  // The menu row offers seven entries and "off"; more would reach into the template ids.
  if (aChoices.size() > kMaxRecordLimitChoices) {
    NKDbgPrintfW(u"[Cam-AP] : %u recording limits listed, the first %u kept",
                 static_cast<DWORD>(aChoices.size()), static_cast<DWORD>(kMaxRecordLimitChoices));
    aChoices.resize(kMaxRecordLimitChoices);
  }
  return aChoices;
}

void CZOCameraApp::RebuildRecordLimitChoice(int nProfile) {
  // The reverse of RecordLimitCommand: it finds the menu entry that matches the limit stored in
  // the profile. An index outside the table leaves the choice untouched.
  if (nProfile < 0 || nProfile >= m_nProfileCount) return;
  const CaptureProfile& profile = m_aProfiles[static_cast<size_t>(nProfile)];
  if (!(profile.dwRecLimit & REC_LIMIT_ON)) {
    // -1 stands for "off"; entries count from 0.
    m_nRecLimitChoice = -1;
    return;
  }
  const bool bTime = (profile.dwRecLimit & REC_LIMIT_IS_TIME) != 0;
  const std::vector<RecLimitChoice> aChoices = RecordLimitChoices();
  for (size_t k = 0; k < aChoices.size(); ++k) {
    // Kind and value must both match, because the same number can stand in both lists: a size of
    // 60 is not a time of 60.
    if (aChoices[k].bTime == bTime && aChoices[k].nValue == profile.nRecLimitSize) {
      m_nRecLimitChoice = static_cast<int>(k);
      return;
    }
  }
  // No entry matches: the previous choice stays.
}

bool CZOCameraApp::RecordLimitCommand(UINT nId, UINT nCode) {
  // The registry lists are read only for ids that can be a limit choice.
  if (nId < IDC_CMD_RECORD_LIMIT || nId > IDC_CMD_RECORD_LIMIT + kMaxRecordLimitChoices) return false;
  const std::vector<RecLimitChoice> aChoices = RecordLimitChoices();
  // The lists may hold fewer than seven entries. An id past their end is not a limit command and
  // goes on through the dispatch.
  if (nId > IDC_CMD_RECORD_LIMIT + aChoices.size()) return false;
  // nCode carries the profile index. A value too large for an int turns negative and is refused by
  // the range check.
  const int nProfile = static_cast<int>(nCode);
  if (nProfile < 0 || nProfile >= m_nProfileCount) {
    NKDbgPrintfW(u"[Cam-AP] : recording limit for no profile %d (%d in the table)", nProfile,
                 m_nProfileCount);
    return true;
  }
  CaptureProfile& profile = m_aProfiles[static_cast<size_t>(nProfile)];
  if (nId == IDC_CMD_RECORD_LIMIT) {
    // Switching off clears just the ON bit; the kind and the value stay in the profile.
    profile.dwRecLimit &= ~REC_LIMIT_ON;
    m_nRecLimitChoice = -1;
    return true;
  }
  // The base id itself means "off", so entries start one above it: base + 4 is entry 3, the time
  // 10 with the default lists.
  const size_t k = nId - IDC_CMD_RECORD_LIMIT - 1;
  profile.dwRecLimit |= REC_LIMIT_ON;
  // The time bit is set or cleared explicitly, so the kind of an earlier limit does not stay with
  // the new value.
  profile.dwRecLimit = aChoices[k].bTime ? (profile.dwRecLimit | REC_LIMIT_IS_TIME)
                                         : (profile.dwRecLimit & ~REC_LIMIT_IS_TIME);
  profile.nRecLimitSize = aChoices[k].nValue;
  m_nRecLimitChoice = static_cast<int>(k);
  return true;
}

bool CZOCameraApp::VideoFormatCommand(UINT nId, UINT nCode) {
  if (nId < IDC_CMD_VIDEO_FORMAT || nId >= IDC_CMD_VIDEO_FORMAT + std::size(kVideoFormatOfIndex))
    return false;
  const int nProfile = static_cast<int>(nCode);
  if (nProfile < 0 || nProfile >= m_nProfileCount ||
      !IsVideoCaptureType(m_aProfiles[static_cast<size_t>(nProfile)].dwType)) {
    NKDbgPrintfW(u"[Cam-AP] : video format for no video profile %d (%d in the table)", nProfile,
                 m_nProfileCount);
    return true;
  }
  const size_t nIndex = nId - IDC_CMD_VIDEO_FORMAT;
  // The profile keeps the format value and the preferences keep the index: 4125 stores 32 in the
  // profile and 2 in byVideoFormat.
  m_aProfiles[static_cast<size_t>(nProfile)].nCaptureFormat = kVideoFormatOfIndex[nIndex];
  m_prefs.byVideoFormat = static_cast<uint8_t>(nIndex);
  ApplyVideoSizeLimits();
  return true;
}

// ---- Programs started from the view ----

void CZOCameraApp::VideoShareCommand() {
  // Evaluated at each command, so the flag read next reflects the present state and not that of an
  // earlier call.
  m_videoShare.Evaluate();
  if (!m_videoShare.bVideoShareEnabled) {
    MessageBeep(MB_OKCANCEL);
    return;
  }
  StartVideoShare();
}

void CZOCameraApp::HelpCommand() {
  NKDbgPrintfW(
      u"[Cam-AP] : help \"peghelp.exe file:camera.htm#cameraintro\" : starting programs is not "
      u"available on this device");
}

// ---- Control bar and self-timer ----

void CZOCameraApp::CancelSelfTimer() {
  if (!(m_dwCurrentMode & CM_SELFTIMER)) return;
  KillTimer(m_hWnd, IDT_SELFTIMER);
  SetModeFlags(CM_SELFTIMER, false);
  StopSounds();
  SetViewStateBits(VS_SELFTIMER_SOUND, false);
  SendItem(kSelfTimerIcon, OSDM_SETSTATE, 0, m_nSelfTimer);
  SendItem(OSD_ITEM_SELFTIMER_COUNT, OSDM_SHOW, 0);
}

void CZOCameraApp::ShowToolbar() {
  // The bar needs the plain preview. A second call while the bar is shown does nothing, so it does
  // not restart the timer.
  if (BaseModeBits() != CM_PREVIEW || (m_dwCurrentMode & (CM_SELFTIMER | CM_MENU | CM_TOOLBAR))) return;
  if (RunFlagsPanoramaIndex::Get(m_dwRunFlags) != 0) return;
  SetModeFlags(CM_TOOLBAR, true);
  // The bar's buttons take the place of the normal controls.
  UpdateOsdInfo();
  SetWindowLongW(m_hWnd, GWL_EXSTYLE, static_cast<LONG>(kToolbarExStyle));
  SetTimer(m_hWnd, IDT_TOOLBAR, kToolbarMs, nullptr);
}

void CZOCameraApp::HideToolbar() {
  if (!(m_dwCurrentMode & CM_TOOLBAR)) return;
  // The window is tested because the mode flag and the display must be put right even when there
  // is no window.
  if (m_hWnd) SetWindowLongW(m_hWnd, GWL_EXSTYLE, 0);
  // The flag is cleared before UpdateOsdInfo, so that the normal controls come back in place of
  // the bar's buttons.
  SetModeFlags(CM_TOOLBAR, false);
  UpdateOsdInfo();
  if (m_hWnd) KillTimer(m_hWnd, IDT_TOOLBAR);
}
