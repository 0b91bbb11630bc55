// CZOCameraApp: lifetime, the creation step of the main window, the close sequence and the host
// interfaces the camera, OSD and storage layers reach the application through.
#include "app/zo_camera_app.h"

#include <algorithm>

#include "app/app_string_ids.h"
#include "app/settings_store.h"
#include "app/win_main.h"
#include "base/paths.h"
#include "base/registry_path.h"
#include "osd/osd_menu.h"
#include "osd/osd_resource.h"
#include "osd/osd_surfaces.h"
#include "platform/automation.h"
#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/power.h"
#include "platform/shell.h"
#include "platform/winuser.h"

namespace {

constexpr DWORD kDeviceLocked = 2;
// The step of the settings menu's text scrolling (timer IDT_MENU_ANIMATION).
constexpr int kMenuScrollPeriodMs = 150;
// The file-system events the picture-theme template list follows.
constexpr DWORD kFileNotifyEvents = 0x2381F;
// The OSD font: size in points and weight setting (x 70) of the device's default font settings.
constexpr int kOsdFontSize = 9;
constexpr int kOsdFontWeight = 6;

// The messaging-menu library's query: two flags (MMS offered, album offered) and two texts; a
// negative result means none.
using PFN_getMMSCtxMenuInfo = int (*)(DWORD* padwFlags, LPCWSTR* papszTexts);

CZOCameraApp g_theApp;

// Handles appear in the traces as numbers.
int HandleNumber(HANDLE h) {
  return static_cast<int>(reinterpret_cast<uintptr_t>(h));
}
std::atomic<CZOCameraApp*> g_pRunningApp{nullptr};

// `camera-device idle` also waits until no mode change is still on its way: a shot being taken, a
// self-timer counting down to one, the first-start check that opens the shutter.
void AddModeIdleCondition() {
  static bool s_bAdded = false;
  if (s_bAdded) return;
  s_bAdded = true;
  RegisterIdleCondition([]() -> BOOL {
    const CZOCameraApp* pApp = RunningApp();
    // Other threads with windows (the shell's Start menu) do not read the mode word.
    if (!pApp || GetCurrentThreadId() != pApp->m_dwUiThreadId) return TRUE;
    const DWORD dwMode = pApp->CurrentMode();
    if (pApp->BaseModeBits() == CM_REC_IMAGE && !(dwMode & CM_REVIEW)) return FALSE;
    if (dwMode & CM_SELFTIMER) return FALSE;
    // The review shows while the encode thread still writes the file.
    if (pApp->IsSavingPicture()) return FALSE;
    // A focus the shutter started ends in a shot (the focus time-out bounds it).
    const DWORD dwAF = pApp->AutoFocusState();
    if ((dwAF & AF_FOCUSING) && !(dwAF & AF_DONE) &&
        (!(dwAF & AF_HALF_PRESSED) || (dwAF & AF_CAPTURE_PENDING)))
      return FALSE;
    return pApp->m_bFirstStartPending == 0 ? TRUE : FALSE;
  });
}

}  // namespace

CZOCameraApp& TheApp() {
  return g_theApp;
}

CZOCameraApp* RunningApp() {
  return g_pRunningApp.load();
}

CZOCameraApp::CZOCameraApp() : m_session(*this, m_driver, m_preview), m_storage(*this), m_osd(*this) {}

CZOCameraApp::~CZOCameraApp() {
  ReleaseCreated();
  ReleaseDisplayBuffers();
}

// ---- Profiles ----

CaptureProfile* CZOCameraApp::CurrentCaptureProfile() {
  if (m_nProfileCount <= 0) return nullptr;
  int nIndex = m_prefs.nProfileIndex();
  if (nIndex < 0 || nIndex >= m_nProfileCount) nIndex = 0;
  return &m_aProfiles[static_cast<size_t>(nIndex)];
}

const CaptureProfile* CZOCameraApp::CurrentCaptureProfile() const {
  return const_cast<CZOCameraApp*>(this)->CurrentCaptureProfile();
}

int CZOCameraApp::FindProfileByType(DWORD dwType) const {
  for (int i = 0; i < m_nProfileCount; ++i) {
    if (m_aProfiles[static_cast<size_t>(i)].dwType == dwType) return i;
  }
  return -1;
}

bool CZOCameraApp::SelectFirstProfileOfType(DWORD dwType) {
  const int nIndex = FindProfileByType(dwType);
  if (nIndex < 0) return false;
  m_prefs.SetProfileIndex(nIndex);
  return true;
}

int CZOCameraApp::CurrentCaptureSize() const {
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  return pProfile ? pProfile->anCaptSize[static_cast<size_t>(ActiveCameraSlot())] : 0;
}

void CZOCameraApp::SetViewCaptureType(DWORD dwType) {
  DWORD dwOld = m_dwViewState.load();
  DWORD dwNew = 0;
  do {
    dwNew = dwOld;
    ViewStateCaptureType::Set(dwNew, static_cast<int>(dwType));
  } while (!m_dwViewState.compare_exchange_weak(dwOld, dwNew));
}

void CZOCameraApp::SetIpcResult(int n) {
  DWORD dwOld = m_dwViewState.load();
  DWORD dwNew = 0;
  do {
    dwNew = dwOld;
    ViewStateIpcResult::Set(dwNew, n);
  } while (!m_dwViewState.compare_exchange_weak(dwOld, dwNew));
}

bool CZOCameraApp::SelectProfile(int nIndex, int nDirection) {
  if (nIndex < 0 || nIndex >= m_nProfileCount) {
    NKDbgPrintfW(u"[Cam-AP] : SelectProfile : no profile %d (%d in the table)", nIndex, m_nProfileCount);
    return false;
  }
  // With the second camera only profiles that offer it serve; the search wraps at both ends and
  // goes backward for the left key.
  if (ActiveCamera() == ACTIVE_CAMERA_SECOND) {
    const int nStep = (nDirection & 0x4) ? m_nProfileCount - 1 : 1;
    int nCandidate = nIndex;
    for (int i = 0; i < m_nProfileCount; ++i) {
      NKDbgPrintfW(u"[Cam-AP] Search suitalbe capture mode : %d, nSwitch : %d", nCandidate, nDirection);
      if (m_aProfiles[static_cast<size_t>(nCandidate)].dwProperty & PROFILE_PROP_SECOND_CAMERA) {
        NKDbgPrintfW(u"[Cam-AP] : this profile %d can support 2nd camera", nCandidate);
        nIndex = nCandidate;
        break;
      }
      nCandidate = (nCandidate + nStep) % m_nProfileCount;
    }
  } else {
    NKDbgPrintfW(u"[Cam-AP] Search suitalbe capture mode : %d, nSwitch : %d", nIndex, nDirection);
  }
  m_prefs.SetProfileIndex(nIndex);
  CaptureProfile& profile = m_aProfiles[static_cast<size_t>(nIndex)];
  SetViewCaptureType(profile.dwType);
  const int nSize = profile.anCaptSize[static_cast<size_t>(ActiveCameraSlot())];
  if (IsVideoCaptureType(profile.dwType)) {
    if (m_dwCurrentMode & CM_IPC) {
      // The request chose the container: the profile follows it.
      static constexpr int kFormatOfIndex[] = {8, 16, 32, 4096};
      profile.nCaptureFormat = m_prefs.byVideoFormat < 4 ? kFormatOfIndex[m_prefs.byVideoFormat] : 16;
    } else {
      switch (profile.nCaptureFormat) {
        case 8:
          m_prefs.byVideoFormat = 0;
          break;
        case 16:
          m_prefs.byVideoFormat = 1;
          break;
        case 32:
          m_prefs.byVideoFormat = 2;
          break;
        case 4096:
          m_prefs.byVideoFormat = 3;
          break;
        default:
          break;
      }
      m_prefs.nVideoSizeCode = static_cast<int16_t>(nSize);
    }
    ApplyVideoSizeLimits();
  } else {
    m_prefs.nCaptureSizeCode = static_cast<int16_t>(nSize);
  }
  m_preview.ComputeViewRect(profile.dwType, nSize);
  m_dwRunFlags = (profile.dwProperty & 0x40) ? (m_dwRunFlags | RF_ZOOM_ONE_DECIMAL)
                                             : (m_dwRunFlags & ~RF_ZOOM_ONE_DECIMAL);
  if (IsVideoCaptureType(profile.dwType) && !(profile.dwProperty & PROFILE_PROP_MMS_LIMIT))
    RebuildRecordLimitChoice(nIndex);
  ShowCaptureModeIcon();
  return true;
}

int CZOCameraApp::FindProfileByMenuIndex(int nPosition) const {
  // The menu lists the capture types in its own order.
  static_assert(kMenuPositionType.size() == CAPTURE_TYPE_COUNT);
  if (nPosition < 0 || nPosition >= CAPTURE_TYPE_COUNT) return m_nProfileCount;
  const int nIndex = FindProfileByType(static_cast<DWORD>(kMenuPositionType[static_cast<size_t>(nPosition)]));
  return nIndex < 0 ? m_nProfileCount : nIndex;
}

WORD CZOCameraApp::GetBuildNumber() {
  // The build stamp of the released program, kept so that the number the menu shows stays the same.
  constexpr int kYear = 2008;
  constexpr int kMonthIndex = 2;  // March
  constexpr int kDay = 28;
  constexpr int kHour = 14;
  return static_cast<WORD>(kHour / 3 + kDay * 10 + kYear * 3720 + kMonthIndex * 310 + 31105);
}

// ---- Creation ----

int CZOCameraApp::OnCreate(HWND hWnd) {
  // The sound player, with forced sounds kept off a Bluetooth headset; the window.
  m_sound.InitSound(1);
  m_hWnd = hWnd;
  m_dwUiThreadId = GetCurrentThreadId();
  g_pRunningApp = this;
  AddModeIdleCondition();
  auto fail = [this](LPCWSTR pszTrace) {
    if (pszTrace) NKDbgPrintfW(pszTrace);
    ReleaseCreated();
    m_hWnd = nullptr;
    return -1;
  };

  // The memory pool.
  if (!m_memPool.Reserve(MEMORY_POOL_SIZE)) {
    CWString strText = CWString(MAKEINTRESOURCEW(IDS_START_FAILED_LINE1)) +
                       CWString(MAKEINTRESOURCEW(IDS_NOT_ENOUGH_MEMORY));
    MessageBoxW(nullptr, strText, CWString(MAKEINTRESOURCEW(IDS_APP_CAPTION)), MB_OK);
    return fail(u"[Cam-AP] : memory pool failed");
  }
  // Registry notifications.
  if (m_bChangeOsdOrientation &&
      FAILED(RegistryNotifyWindow(HKEY_LOCAL_MACHINE, u"System\\GDI\\ROTATION", u"SlideKey", hWnd, SLIDE_KEY,
                                  0, nullptr, &m_hSlideKeyNotify))) {
    m_hSlideKeyNotify = nullptr;
    NKDbgPrintfW(u"[Camera-AP] : Register SlideKey Notify failed");
  }
  if (FAILED(RegistryNotifyWindow(HKEY_LOCAL_MACHINE, u"System\\Pictures\\Camera\\OEM\\DisablingConditions",
                                  u"CSPValue", hWnd, Camera_DISABLE_KEY, 0, nullptr, &m_hDisableNotify))) {
    m_hDisableNotify = nullptr;
    NKDbgPrintfW(u"[Cam-AP] : Register Camera Disable Policy Notify failed");
  }

  // The camera driver (Bind traces the first missing group itself).
  if (m_driver.Bind() != DriverBindResult::BIND_OK) return fail(nullptr);

  // The theme lock, and the file-change notifications for the template list.
  InitializeCriticalSection(&m_csTheme);
  m_bThemeLockInit = true;
  if (m_bHasThemeProfile) RegisterFileNotifications();

  // The message-box and settings-menu managers.
  {
    auto pMsgBox = std::make_unique<COsdMsgBox>(m_osd.m_MainPanel);
    pMsgBox->Create();
    m_pMsgBox = std::move(pMsgBox);
  }
  m_pMenu = std::make_unique<COsdMenu>(m_osd);
  m_pMenu->Attach(hWnd, m_nTextAnimationSpeed, m_bLeftToRight, static_cast<int>(IDT_MENU_ANIMATION),
                  kMenuScrollPeriodMs);

  // The on-screen display.
  if (m_osd.InitOsd(OSD_MAIN_PANEL | OSD_MENU_PANEL) == 0) return fail(u"Failed to init OSD manager");
  HintContentTurn();

  // The messaging-menu library, when the device has it.
  if ((m_hMmsCtxMenu = LoadLibraryW(u"getMMSCtxMenuInfo.dll")) != nullptr) {
    if (auto pfnInfo =
            reinterpret_cast<PFN_getMMSCtxMenuInfo>(GetProcAddressW(m_hMmsCtxMenu, u"getMMSCtxMenuInfo"))) {
      DWORD adwFlags[2] = {0, 0};
      LPCWSTR apszTexts[2] = {nullptr, nullptr};
      if (pfnInfo(adwFlags, apszTexts) >= 0) {
        m_strMmsMenuText = apszTexts[0] ? apszTexts[0] : u"";
        m_strMmsMenuText2 = apszTexts[1] ? apszTexts[1] : u"";
      }
    }
    m_bMmsMenuTextEmpty = m_strMmsMenuText.IsEmpty();
    m_bMmsMenuText2Empty = m_strMmsMenuText2.IsEmpty();
    m_pfnDoMmsCtxMenuCommand = GetProcAddressW(m_hMmsCtxMenu, u"doMMSCtxMenuCommand");
  }

  // The power thread with its event and queue.
  if (!m_powerThread.Start(hWnd)) return fail(nullptr);

  // The OSD font.
  {
    HDC hdc = GetDC(hWnd);
    const int nLogPixelsY = hdc ? GetDeviceCaps(hdc, LOGPIXELSY) : 96;
    if (hdc) ReleaseDC(hWnd, hdc);
    LOGFONTW lf{};
    lf.lfHeight = -(nLogPixelsY * kOsdFontSize * 6 / 720);
    lf.lfWeight = kOsdFontWeight * 70;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    const char16_t szFace[] = u"System";
    std::copy(std::begin(szFace), std::end(szFace), lf.lfFaceName);
    m_hOsdFont = CreateFontIndirectW(&lf);
  }

  // The events thread, its six events created before it waits on them.
  switch (m_eventsThread.Start(hWnd, &m_dwAFState)) {
    case 0:
      break;
    case CEventsThread::START_NO_FOCUS_EVENTS:
      return fail(u"Failed to create events for auto focus");
    case CEventsThread::START_NO_EVENTS:
      return fail(u"Failed to create events");
    default:
      return fail(u"Failed to create thread(battery)");
  }

  // A locked device keeps the camera closed.
  DWORD dwLock = 0;
  if (RegReadDword(u"System\\State\\Lock", &dwLock, HKEY_LOCAL_MACHINE) && dwLock == kDeviceLocked)
    return fail(nullptr);

  // The video-share watcher.
  m_videoShare.Start(hWnd);
  m_videoShare.Evaluate();
  return 0;
}

bool CZOCameraApp::RegisterFileNotifications() {
  if (m_bFileNotifyRegistered || !m_hWnd) return m_bFileNotifyRegistered;
  SHCHANGENOTIFYENTRY entry{};
  entry.dwEventMask = kFileNotifyEvents;
  entry.pszWatchDir = nullptr;
  entry.fRecursive = FALSE;
  m_bFileNotifyRegistered = SHChangeNotifyRegister(m_hWnd, &entry) != FALSE;
  return m_bFileNotifyRegistered;
}

void CZOCameraApp::DeregisterFileNotifications() {
  if (!m_bFileNotifyRegistered) return;
  if (m_hWnd) SHChangeNotifyDeregister(m_hWnd);
  m_bFileNotifyRegistered = false;
}

// ---- Close ----

void CZOCameraApp::OnClose() {
  NKDbgPrintfW(u"[Cam-AP] : +WM_CLOSE");
  // A request still served is cancelled, so its program is not left waiting and the user's
  // settings are back before they are saved.
  ReturnRequire(IPC_RESULT_FAILED);
  // The events thread first: it posts to this window.
  m_eventsThread.Stop(2000);
  // The camera, the pool, the driver.
  ExitCameraView();
  m_memPool.Release();
  m_pSaveBuf = nullptr;
  m_nSaveBufSize = 0;
  m_pPanoramaBuf = nullptr;
  m_apBurstBuf.clear();
  m_driver.Release();
  // The display resources.
  for (size_t i = 0; i < m_ahViewBitmaps.size(); ++i) {
    if (m_ahViewBitmaps[i]) DeleteObject(m_ahViewBitmaps[i]);
    m_ahViewBitmaps[i] = nullptr;
    m_apViewBits[i] = nullptr;
  }
  ReleaseDisplayBuffers();
  // The registry notifications.
  if (m_hSlideKeyNotify) RegistryCloseNotification(m_hSlideKeyNotify);
  m_hSlideKeyNotify = nullptr;
  if (m_hDisableNotify) RegistryCloseNotification(m_hDisableNotify);
  m_hDisableNotify = nullptr;
  // The power thread.
  m_powerThread.Stop(10000);
  // The template search takes the theme lock: it ends before the lock goes.
  m_theme.AbortTemplateSearch();
  m_theme.FreeComposition();
  // The theme lock and the windows.
  if (m_bThemeLockInit) DeleteCriticalSection(&m_csTheme);
  m_bThemeLockInit = false;
  if (m_hAgentWnd) DestroyWindow(m_hAgentWnd);
  m_hAgentWnd = nullptr;
  if (m_hWnd) DestroyWindow(m_hWnd);
  // Whether a card is in, for the next start.
  const StorageList list = EnumerateStorage();
  bool bCard = false;
  if (list.size() >= 2) {
    const CWString strRoot = CWString(u"\\") + list.back().strName;
    bCard = GetFileAttributesW(strRoot) != INVALID_FILE_ATTRIBUTES;
  }
  m_prefs.SetStorageCardPresent(bCard);
  // The sound player.
  m_sound.ExitSound();
  NKDbgPrintfW(u"[Cam-AP] : -WM_CLOSE");
}

void CZOCameraApp::OnDestroy() {
  DeregisterFileNotifications();
  // What the application object would release at its destruction goes now, while the platform
  // still runs: the video-share notifications, the OSD and its managers, the font, the libraries.
  ReleaseCreated();
  m_hWnd = nullptr;
  PostQuitMessage(0);
}

void CZOCameraApp::ReleaseCreated() {
  // Threads first: nothing they use may go before they have ended.
  m_eventsThread.Stop(2000);
  m_powerThread.Stop(10000);
  m_videoShare.Stop();
  if (IsCameraView() || m_preview.IsOpen()) ExitCameraView();
  if (m_hLCDPower) ReleasePowerRequirement(m_hLCDPower);
  m_hLCDPower = nullptr;
  m_bBacklightKeeped = 0;
  CloseCaptureEvents();
  if (m_hOsdFont) DeleteObject(m_hOsdFont);
  m_hOsdFont = nullptr;
  if (m_hMmsCtxMenu) FreeLibrary(m_hMmsCtxMenu);
  m_hMmsCtxMenu = nullptr;
  if (m_hMmsUtility) FreeLibrary(m_hMmsUtility);
  m_hMmsUtility = nullptr;
  m_pfnDoMmsCtxMenuCommand = nullptr;
  m_osd.Release();
  m_pMenu.reset();
  m_pMsgBox.reset();
  DeregisterFileNotifications();
  m_theme.AbortTemplateSearch();
  m_theme.FreeComposition();
  if (m_bThemeLockInit) DeleteCriticalSection(&m_csTheme);
  m_bThemeLockInit = false;
  m_driver.Release();
  if (m_hDisableNotify) RegistryCloseNotification(m_hDisableNotify);
  m_hDisableNotify = nullptr;
  if (m_hSlideKeyNotify) RegistryCloseNotification(m_hSlideKeyNotify);
  m_hSlideKeyNotify = nullptr;
  DeleteCaptureBitmaps(BUF_PREVIEW | BUF_VIEW | BUF_STAMP);
  m_memPool.Release();
  m_pSaveBuf = nullptr;
  m_nSaveBufSize = 0;
  m_pPanoramaBuf = nullptr;
  m_apBurstBuf.clear();
  FreeBurstFrameBuffer();
  if (g_pRunningApp == this) g_pRunningApp = nullptr;
}

void CZOCameraApp::ReleaseDisplayBuffers() {
  for (HBITMAP& hBitmap : m_ahDisplayBitmaps) {
    if (hBitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(hBitmap));
    hBitmap = nullptr;
  }
  m_apDisplayBits.fill(nullptr);
  delete[] m_pFrameBuffer;
  m_pFrameBuffer = nullptr;
  m_cbFrameBuffer = 0;
}

// ---- ICameraHost ----

std::optional<CameraProfileInfo> CZOCameraApp::CurrentProfile() const {
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  if (!pProfile) return std::nullopt;
  return CameraProfileInfo{.dwType = pProfile->dwType,
                           .dwProperty = pProfile->dwProperty,
                           .nCaptureSize = pProfile->anCaptSize[static_cast<size_t>(ActiveCameraSlot())]};
}

CameraPictureSettings CZOCameraApp::PictureSettings() {
  PreferenceValues& p = m_prefs;
  return CameraPictureSettings{.nBrightnessMain = p.nBrightnessMain,
                               .nBrightnessSecond = p.nBrightnessSecond,
                               .anDefaultLevel = p.anDefaultLevel,
                               .anLevel = p.anLevel,
                               .anPresetLevel = p.anPresetLevel,
                               .byFlicker = p.byFlicker,
                               .byColorProperty = p.byColorProperty,
                               .byWhiteBalance = p.byWhiteBalance,
                               .byEffect = p.byEffect,
                               .byZoomIndex = p.byZoomIndex,
                               .dwMetering = p.dwMetering,
                               .byStoredColorProperty = m_byStoredColorProperty};
}

CameraFrameCallbacks CZOCameraApp::FrameCallbacks() const {
  return CameraFrameCallbacks{.pfnCapture = &CZOCameraApp::CaptureCallback,
                              .pfnSports = &CZOCameraApp::SportsFrameCallback,
                              .pfnBurst = &CZOCameraApp::BurstFrameCallback,
                              .pfnRecord = &CZOCameraApp::RecordCallback};
}

void CZOCameraApp::ShowCameraError(int nLastError, UINT nTextId, UINT nSecondTextId) {
  SetCameraDisabled(true);
  m_nLastError = nLastError;
  ShowOsdErrorBox(nTextId, nSecondTextId, 0);
}

void CZOCameraApp::UpdateOsdItem(UINT nItemId, int nImage, bool bVisible) {
  COsdPanel* pPanel = &m_osd.m_MainPanel;
  if (!pPanel->IsCreated()) return;
  // Cells are small numbers; picture resources have ids of 1000 and more.
  if (nImage >= 1000) {
    pPanel->SendItemMessage(static_cast<LONG>(nItemId), OSDM_SETIMAGE, 0, static_cast<LPARAM>(nImage));
  } else if (nImage >= 0) {
    pPanel->SendItemMessage(static_cast<LONG>(nItemId), OSDM_SETSTATE, 0, static_cast<LPARAM>(nImage));
  }
  // The control-bar indicators are shown and hidden by the status display with the bar; a
  // change of their setting only changes their picture.
  const bool bBarItem = nItemId == CCameraSession::OSD_ITEM_WHITE_BALANCE ||
                        nItemId == CCameraSession::OSD_ITEM_BRIGHTNESS_1 ||
                        nItemId == CCameraSession::OSD_ITEM_BRIGHTNESS_2;
  if (bBarItem && bVisible) return;
  pPanel->SendItemMessage(static_cast<LONG>(nItemId), OSDM_SHOW, bVisible ? 1 : 0);
}

void CZOCameraApp::KeepBackLight() {
  NKDbgPrintfW(u"++++++++KeepBackLight== m_bBacklightKeeped: %d, m_hLCDPower: %d", m_bBacklightKeeped,
               HandleNumber(m_hLCDPower));
  if (m_bBacklightKeeped || !m_prefs.bKeepBacklight) return;
  if (!m_hLCDPower) {
    m_hLCDPower = SetPowerRequirement(const_cast<char16_t*>(u"BKL1:"), D0, POWER_NAME, nullptr, 0);
    if (!m_hLCDPower) {
      NKDbgPrintfW(u"[Cam-AP] : SetPowerRequirement Error : %x", GetLastError());
      return;
    }
  }
  m_bBacklightKeeped = 1;
  NKDbgPrintfW(u"--------KeepBackLight== m_bBacklightKeeped: %d, m_hLCDPower: %d", m_bBacklightKeeped,
               HandleNumber(m_hLCDPower));
  m_session.SetBacklightHold(TRUE);
}

void CZOCameraApp::ReleaseBacklight() {
  NKDbgPrintfW(u"++++++++ReleaseBacklight== m_bBacklightKeeped: %d, m_hLCDPower: %d", m_bBacklightKeeped,
               HandleNumber(m_hLCDPower));
  // Released whatever the setting says by now: a hold taken before the setting changed must end.
  if (!m_bBacklightKeeped) return;
  if (m_hLCDPower && ReleasePowerRequirement(m_hLCDPower) != ERROR_SUCCESS) {
    NKDbgPrintfW(u"++++++++ReleaseBacklight Failed----------------Error handle: %d",
                 HandleNumber(m_hLCDPower));
  }
  m_hLCDPower = nullptr;
  m_bBacklightKeeped = 0;
  NKDbgPrintfW(u"--------ReleaseBacklight== m_bBacklightKeeped: %d, m_hLCDPower: %d", m_bBacklightKeeped,
               HandleNumber(m_hLCDPower));
}

void CZOCameraApp::PlayFocusSound() {
  PlayCameraSound(SOUND_FOCUS, SOUND_FLAGS_EFFECT);
}

HMODULE CZOCameraApp::SoundLibrary() const {
  return GetOsdResourceModule();
}

void CZOCameraApp::PlayCameraSound(UINT nSoundId, DWORD dwFlags, DWORD dwLoops) {
  if (!m_prefs.bShutterSound() && !m_bFES) return;
  m_sound.CamPlaySound(MAKEINTRESOURCEW(nSoundId), nullptr, dwFlags, dwLoops);
}

void CZOCameraApp::PlayShutterSound() {
  const bool bAsync = !(m_dwCurrentMode & CM_IPC) && m_prefs.nStorageIndex() == 0;
  const DWORD dwFlags = SOUND_FLAGS_SHUTTER | (bAsync ? SND_ASYNC : 0);
  if (!m_strSnapSound.IsEmpty() && FileExists(m_strSnapSound))
    m_sound.CamPlaySound(m_strSnapSound, nullptr, dwFlags | SND_FILENAME, 0);
  else
    m_sound.CamPlaySound(MAKEINTRESOURCEW(SOUND_SHUTTER), nullptr, dwFlags | SND_RESOURCE, 0);
}

void CZOCameraApp::StopSounds() {
  m_sound.CamPlaySound(nullptr, nullptr, SOUND_FLAGS_STOP, 0);
}

// ---- IOsdHost ----

bool CZOCameraApp::IsPanoramaInProgress() const {
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  return pProfile && pProfile->dwType == CAPTURE_TYPE_PANORAMA &&
         RunFlagsPanoramaIndex::Get(m_dwRunFlags) != 0;
}

void CZOCameraApp::LayoutMenuForOrientation(int nWidth, int nHeight, int nGrip, int nReset) {
  if (m_pMenu) m_pMenu->LayoutForOrientation(nWidth, nHeight, nGrip, nReset);
}

void CZOCameraApp::LayoutMessageBoxForOrientation(int nWidth, int nHeight, int nGrip, int nReset) {
  if (m_pMsgBox) m_pMsgBox->LayoutForOrientation(nWidth, nHeight, nGrip, nReset);
}

bool CZOCameraApp::IsSlideKeyPresent() {
  return ::IsSlideKeyPresent() != 0;
}

int CZOCameraApp::ReadDisplayOrientation() {
  return ::ReadDisplayOrientation();
}

void CZOCameraApp::CopyPictureToDisplay() {
  const DisplayBufferInfo& info = m_preview.m_displayInfo;
  if (!m_preview.IsOpen() || !info.pFramePointer || info.cxStride != 2) return;
  void* pSource = m_pPreviewBits ? m_pPreviewBits : m_apDisplayBits[0];
  if (!pSource) return;
  const OsdPixelPlane dest{.pPixels = static_cast<WORD*>(info.pFramePointer),
                           .nStride = info.cyStride / 2,
                           .nWidth = info.cxPixels,
                           .nHeight = info.cyPixels};
  const OsdPixelPlane src{.pPixels = static_cast<WORD*>(pSource),
                          .nStride = OSD_SCREEN_WIDTH,
                          .nWidth = OSD_SCREEN_WIDTH,
                          .nHeight = OSD_SCREEN_HEIGHT};
  CopyOsdToDisplay(dest, 0, 0, src, 0, 0, OSD_SCREEN_WIDTH, OSD_SCREEN_HEIGHT);
}

// ---- IStorageHost ----

StorageProfileInfo CZOCameraApp::CurrentStorageProfile() const {
  StorageProfileInfo info;
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  if (!pProfile) return info;
  info.dwType = pProfile->dwType;
  info.dwProperty = pProfile->dwProperty;
  info.strProfileFolder = CWString(pProfile->szProfileFolder.data());
  info.dwRecLimit = pProfile->dwRecLimit;
  info.nRecLimitSize = pProfile->nRecLimitSize;
  info.nCaptureSize = pProfile->anCaptSize[static_cast<size_t>(ActiveCameraSlot())];
  return info;
}

StorageSettings CZOCameraApp::Settings() {
  PreferenceValues& p = m_prefs;
  StorageSettings s{.nImageFileNumber = p.nImageFileNumber,
                    .nGpsFileNumber = p.nGpsFileNumber,
                    .nVideoFileNumber = p.nVideoFileNumber,
                    .nImageFolderNumber = p.nImageFolderNumber,
                    .nVideoFolderNumber = p.nVideoFolderNumber,
                    .nFolderDate = p.nFolderDate,
                    .strStorageName = m_strStorageName};
  s.strImagePrefix = m_strImagePrefix;
  s.strGpsPrefix = m_strGpsPrefix;
  s.strVideoPrefix = m_strVideoPrefix;
  s.bEnableDCIM = m_bEnableDCIM != 0;
  s.bDateFolder = (m_dwRunFlags & RF_DATE_FOLDER) != 0;
  s.bSaveTheSameName = (m_dwViewState & VS_SAVE_THE_SAME_NAME) != 0;
  s.nFilenameType = p.nFilenameType();
  s.chJpegQuality = p.chJpegQuality;
  s.nVideoFormat = p.byVideoFormat;
  s.bRecordAudio = p.bRecordAudio();
  s.nAudioSampleRate = p.nAudioSampleRate;
  s.nAudioBits = p.byAudioBits;
  s.nAudioChannels = p.nAudioChannels();
  s.nBurstCount = m_nBurstCount;
  s.nSportCount = p.nSportCount();
  s.nPanoramaShots = p.nPanoramaShots();
  s.bImgAvailableCounter = m_bImgAvailableCounter != 0;
  s.bVdoAvailableCounter = m_bVdoAvailableCounter != 0;
  return s;
}

void CZOCameraApp::ShowStorageIcon(int nImage) {
  SendItem(OSD_ITEM_STORAGE, OSDM_SETSTATE, 0, nImage);
}

void CZOCameraApp::ShowCapacityCounter(LPCWSTR pszText) {
  SendItem(OSD_ITEM_CAPACITY, OSDM_SETTEXT, 0, reinterpret_cast<LPARAM>(pszText ? pszText : u""));
  // Shown only where the status display shows it: outside review, with the full display.
  if (!(m_dwCurrentMode & CM_REVIEW) && m_prefs.nOsdShowMode() == 0) SendItem(OSD_ITEM_CAPACITY, OSDM_SHOW, 1);
}

void CZOCameraApp::HideCapacityCounter() {
  SendItem(OSD_ITEM_CAPACITY, OSDM_SHOW, 0);
}

void CZOCameraApp::ShowWriteProtectWarning() {
  NKDbgPrintfW(u"[Cam-AP] : error box %u, code 0, last error %d", IDS_STORAGE_WRITE_PROTECTED, m_nLastError);
  ShowMessageBox(IDS_APP_CAPTION, IDS_STORAGE_WRITE_PROTECTED, 0, CWString(), BOX_BUTTONS_OK, 0);
}

void CZOCameraApp::SendItem(LONG nId, UINT uMsg, WPARAM a, LPARAM b) {
  if (COsdPanel* pPanel = m_osd.ActivePanel(); pPanel && pPanel->IsCreated())
    pPanel->SendItemMessage(nId, uMsg, a, b);
}
