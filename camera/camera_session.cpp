// The camera session: hardware claim, driver open and close, the begin geometry, and the picture
// properties.
#include "camera/camera_session.h"

#include <algorithm>
#include <array>

#include "camera/preview.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/resource_arbiter.h"
#include "platform/winuser.h"

// The work window's record: the window the arbiter's notify message closes, and that message.
struct WorkWindowRecord {
  // The window that WorkWindowProc tells to close when the notify message arrives.
  HWND hwndMain = nullptr;
  HWND hwndWork = nullptr;  // cleared when the window is destroyed
  // While this is 0, WorkWindowProc compares nothing with it, so message 0 (WM_NULL) is not taken
  // for a notification.
  UINT nNotifyMessage = 0;
};

// The claim on the camera hardware, from the first InitCameraDevice to DeinitCameraDevice.
struct HwResourceArbiter {
  PFN_gCMIsHigherPriorityAPExist pfnIsHigherPriorityAPExist = nullptr;
  PFN_gCMGetNotifyMessage pfnGetNotifyMessage = nullptr;
  // Optional: arbitration works without it, and ReleaseArbiter calls it whenever it was found,
  // even if the hardware was refused.
  PFN_gCMFinishRelease pfnFinishRelease = nullptr;
  // The window keeps the raw address of this record in GWLP_USERDATA, so the record has to outlive
  // the window.
  std::unique_ptr<WorkWindowRecord> pWorkWindow;
  // Owned here. The three function pointers above point into this module and are dead once it is
  // freed.
  HMODULE hModule = nullptr;
  HWND hwndMain = nullptr;
  bool bClaimed = false;  // the arbiter granted the hardware
};

namespace {

constexpr DWORD kSilentKeyUp = 0xF1;  // keeps the device from idling when a stream ends
// Buffers are declared one element longer, because the limit given to GetWindowTextW includes the
// terminating null.
constexpr int kTitleChars = 260;
constexpr UINT kBeep = 0xFFFFFFFF;

// Indexed by the CAMERA_LEVEL_ slot, so the order must follow those constants: slot 4 has to yield
// gamma and slot 5 sharpness.
constexpr DWORD kPropertyForSlot[] = {
    CAMERA_PROPERTY_BRIGHTNESS, CAMERA_PROPERTY_CONTRAST, CAMERA_PROPERTY_SATURATION,
    CAMERA_PROPERTY_HUE,        CAMERA_PROPERTY_GAMMA,    CAMERA_PROPERTY_SHARPNESS,
};

// The brightness icon pair (items 7015 and 7016) by level 1..9.
struct BrightnessIcons {
  int nFirst;
  int nSecond;
};
// Indexed by level - 1, so level 5 shows 1229 and 1230. The image numbers fall up to level 4 and
// rise from level 5, so they have to be looked up rather than computed.
constexpr std::array<BrightnessIcons, 9> kBrightnessIcons = {{
    {.nFirst = 1245, .nSecond = 1246},
    {.nFirst = 1243, .nSecond = 1244},
    {.nFirst = 1241, .nSecond = 1242},
    {.nFirst = 1239, .nSecond = 1240},
    {.nFirst = 1229, .nSecond = 1230},
    {.nFirst = 1231, .nSecond = 1232},
    {.nFirst = 1233, .nSecond = 1234},
    {.nFirst = 1235, .nSecond = 1236},
    {.nFirst = 1237, .nSecond = 1238},
}};

// Picture sizes by capture-size code.
struct CaptureSize {
  // Compared for equality with the profile's nCaptureSize; combined bits match no entry.
  int nCode;
  LONG cx;
  LONG cy;
};
// Codes 2 and 256 have no entry here, so a still profile carrying one of them gets no picture
// size.
constexpr CaptureSize kStillSizes[] = {
    {.nCode = 4, .cx = 160, .cy = 120},     {.nCode = 8, .cx = 176, .cy = 144},
    {.nCode = 16, .cx = 320, .cy = 240},    {.nCode = 32, .cx = 352, .cy = 288},
    {.nCode = 64, .cx = 640, .cy = 480},    {.nCode = 128, .cx = 1280, .cy = 960},
    {.nCode = 512, .cx = 1600, .cy = 1200}, {.nCode = 1024, .cx = 2048, .cy = 1536},
};
constexpr CaptureSize kVideoSizes[] = {
    {.nCode = 2, .cx = 128, .cy = 96},
    {.nCode = 8, .cx = 176, .cy = 144},
    {.nCode = 16, .cx = 320, .cy = 240},
    {.nCode = 32, .cx = 352, .cy = 288},
};

// Leaves size untouched when the code is not in the table, so callers that rely on 0 x 0 must
// clear it first.
bool FindSize(std::span<const CaptureSize> table, int nCode, SIZE& size) {
  for (const CaptureSize& s : table) {
    if (s.nCode == nCode) {
      size = SIZE{s.cx, s.cy};
      return true;
    }
  }
  return false;
}

// The white-balance choice after nValue: 1 -> 2 -> 16 -> 4 -> 8 -> 1.
uint8_t NextWhiteBalance(uint8_t byValue) {
  switch (byValue) {
    case 1:
      return 2;
    case 2:
      return 16;
    case 16:
      return 4;
    case 4:
      return 8;
    // Value 8 closes the cycle here, and a stored value outside the cycle also lands on 1, so one
    // step repairs it.
    default:
      return 1;
  }
}

// The images follow the order of NextWhiteBalance: values 1, 2, 16, 4, 8 give images 0, 1, 2, 3,
// 4. An unknown value shows image 0.
int WhiteBalanceImage(int nValue) {
  switch (nValue) {
    case 2:
      return 1;
    case 4:
      return 3;
    case 8:
      return 4;
    case 16:
      return 2;
    default:
      return 0;
  }
}

// The record arrives through the creation parameter. Messages delivered before WM_CREATE find no
// record and go straight to DefWindowProcW.
LRESULT WorkWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_CREATE) {
    const auto* pCreate = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hWnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(pCreate ? pCreate->lpCreateParams : nullptr));
    return 0;
  }
  auto* pRecord = reinterpret_cast<WorkWindowRecord*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
  if (pRecord != nullptr) {
    // A program of higher priority wants the camera: the program closes, even while idle.
    if (pRecord->nNotifyMessage != 0 && uMsg == pRecord->nNotifyMessage) {
      // Both closes are posted, so this procedure returns before either window starts to shut
      // down.
      PostMessageW(pRecord->hwndMain, WM_CLOSE, 0, 0);
      // This one comes back here and falls through to DefWindowProcW, which destroys the work
      // window.
      PostMessageW(hWnd, WM_CLOSE, 0, 0);
      return 0;
    }
    if (uMsg == WM_DESTROY) {
      // Tells ReleaseArbiter that the window is already gone, so it does not destroy the handle a
      // second time.
      pRecord->hwndWork = nullptr;
      // Messages after WM_DESTROY, such as WM_NCDESTROY, then no longer reach the record, which
      // may be freed soon after.
      SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
    }
  }
  return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

}  // namespace

CCameraSession::CCameraSession(ICameraHost& host, CCameraDriver& driver, CCameraPreview& preview)
    : m_host(host), m_driver(driver), m_preview(preview) {}

// Undoes what is still open in the reverse order of opening: stream, driver, claim. After a
// DeinitCameraDevice there is nothing left for it to do.
CCameraSession::~CCameraSession() {
  // The host may be half destroyed by now: only the driver and the claim are undone here.
  if (m_bStreaming) m_driver.Camera_End();
  if (m_bDriverOpen) m_driver.Camera_Deinit();
  ReleaseArbiter();
}

// Needs m_pArbiter with hwndMain already set. InitCameraDevice goes on to the priority question
// whatever this returns.
bool CCameraSession::CreateWorkWindow(UINT nNotifyMessage) {
  HwResourceArbiter& arbiter = *m_pArbiter;
  WNDCLASSW wc{};
  wc.lpfnWndProc = WorkWindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = WORK_WINDOW_CLASS;
  // ReleaseArbiter leaves the class registered, so a second claim in the same process meets
  // ERROR_CLASS_ALREADY_EXISTS, which counts as success.
  if (!RegisterClassW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
    NKDbgPrintfW(u"[Cam-AP] : Register work window failed : 0x%x\n", GetLastError());
    return false;
  }
  WCHAR szTitle[kTitleChars + 1] = {};
  // The work window takes the main window's title; InitCameraDevice hands the same class and title
  // pair to the arbiter.
  GetWindowTextW(arbiter.hwndMain, szTitle, kTitleChars + 1);
  arbiter.pWorkWindow = std::make_unique<WorkWindowRecord>();
  arbiter.pWorkWindow->hwndMain = arbiter.hwndMain;
  arbiter.pWorkWindow->nNotifyMessage = nNotifyMessage;
  // A popup of zero size without WS_VISIBLE, so nothing appears on the screen. WM_CREATE runs
  // inside this call, so the record must be filled in before it.
  const HWND hwnd = CreateWindowExW(0, WORK_WINDOW_CLASS, szTitle, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                    GetModuleHandleW(nullptr), arbiter.pWorkWindow.get());
  if (hwnd == nullptr) {
    NKDbgPrintfW(u"[Cam-AP] : Create work window failed\n");
    // The record stays allocated with a null hwndWork, which ReleaseArbiter skips.
    return false;
  }
  arbiter.pWorkWindow->hwndWork = hwnd;
  return true;
}

// Gives back the claim with all that belongs to it, and does nothing when there is none. It serves
// the refused start, the failed start, the normal close and the destructor alike.
void CCameraSession::ReleaseArbiter() {
  if (!m_pArbiter) return;
  HwResourceArbiter& arbiter = *m_pArbiter;
  if (arbiter.pfnFinishRelease) arbiter.pfnFinishRelease();
  if (arbiter.bClaimed) NKDbgPrintfW(u"[Cam-AP] : Camera release HW resource");
  // WM_DESTROY is handled inside this call and writes to the record, so the record is released
  // only afterwards. Windows lets only the creating thread destroy a window, so the claim must be
  // given back on the thread that took it.
  if (arbiter.pWorkWindow && arbiter.pWorkWindow->hwndWork) DestroyWindow(arbiter.pWorkWindow->hwndWork);
  arbiter.pWorkWindow.reset();
  // Comes after the last call through the module's function pointers.
  if (arbiter.hModule) FreeLibrary(arbiter.hModule);
  // The local reference arbiter points into this object, so it goes last.
  m_pArbiter.reset();
}

// Returns 0 when the camera is open, including when it was open already, and otherwise an error
// code with driver and claim undone. A refusal by the arbiter closes the program without an error
// box; a driver failure shows one.
int CCameraSession::InitCameraDevice() {
  // The host's view flag is the mark for "already open". It is set only after the driver opened
  // without error.
  if (m_host.IsCameraView()) return 0;

  if (!m_pArbiter) {
    m_pArbiter = std::make_unique<HwResourceArbiter>();
    m_pArbiter->hwndMain = m_host.MainWindow();
    m_pArbiter->hModule = LoadLibraryW(CONCURRENCE_MANAGER_LIBRARY);
    if (m_pArbiter->hModule) {
      m_pArbiter->pfnIsHigherPriorityAPExist = reinterpret_cast<PFN_gCMIsHigherPriorityAPExist>(
          GetProcAddressW(m_pArbiter->hModule, CONCURRENCE_IS_HIGHER_PRIORITY_EXPORT));
      m_pArbiter->pfnGetNotifyMessage = reinterpret_cast<PFN_gCMGetNotifyMessage>(
          GetProcAddressW(m_pArbiter->hModule, CONCURRENCE_GET_NOTIFY_MESSAGE_EXPORT));
      m_pArbiter->pfnFinishRelease = reinterpret_cast<PFN_gCMFinishRelease>(
          GetProcAddressW(m_pArbiter->hModule, CONCURRENCE_FINISH_RELEASE_EXPORT));
    }
  }
  HwResourceArbiter& arbiter = *m_pArbiter;
  // Without the library or its two asking exports there is no arbitration.
  if (arbiter.hModule && arbiter.pfnIsHigherPriorityAPExist && arbiter.pfnGetNotifyMessage &&
      !arbiter.bClaimed) {
    // Asked for before the work window is made, so the window's record knows the message from its
    // creation on.
    const UINT nNotify = arbiter.pfnGetNotifyMessage();
    if (!arbiter.pWorkWindow) CreateWorkWindow(nNotify);
    WCHAR szTitle[kTitleChars + 1] = {};
    GetWindowTextW(arbiter.hwndMain, szTitle, kTitleChars + 1);
    if (arbiter.pfnIsHigherPriorityAPExist(WORK_WINDOW_CLASS, szTitle, CONCURRENCE_RESOURCE_CAMERA) ==
        CONCURRENCE_CONFLICT) {
      // A refused start ends the program through the normal close of its main window.
      PostMessageW(arbiter.hwndMain, WM_CLOSE, 0, 0);
      NKDbgPrintfW(u"[Cam-AP] : Camera can't be executed. System has high priority program");
      // Nothing was granted; the work window and the library go at once.
      ReleaseArbiter();
      // ReleaseArbiter has freed the object behind the reference arbiter, so nothing may use it
      // between that call and this return.
      return CAMERA_ERR_HW_RESOURCE;
    }
    // Keeps a later call from putting the question again while the claim stands.
    arbiter.bClaimed = true;
  }

  NKDbgPrintfW(u"[Cam-AP] : Camera use HW resource");
  NKDbgPrintfW(u"    +Camera_Init()");
  // With a single camera the host's active camera is not even asked. With two, values other than
  // the two known ids fall back to the main one.
  DWORD dwCamera = CAMERA_ID_MAIN;
  if (m_host.HasSecondCamera()) {
    const int nActive = m_host.ActiveCamera();
    if (nActive == static_cast<int>(CAMERA_ID_MAIN) || nActive == static_cast<int>(CAMERA_ID_SECOND)) {
      dwCamera = static_cast<DWORD>(nActive);
    } else {
      NKDbgPrintfW(u"[Cam-AP] : active camera %d unknown, the main camera is opened", nActive);
    }
  }
  // The driver can fail in two ways: by returning FALSE, or by returning TRUE with a nonzero error
  // here. Both end as a nonzero nError, but only the second needs a Camera_Deinit.
  DWORD dwError = 0;
  int nError = 0;
  const BOOL bInit = m_driver.Camera_Init(dwCamera, &dwError);
  if (!bInit) {
    // Read before the trace call, which could replace the thread's last error.
    const DWORD dwLastError = GetLastError();
    NKDbgPrintfW(u"    Init ErrorCode = %d, GetLastError() = %d", dwError, dwLastError);
    nError = CAMERA_ERR_HW_RESOURCE;
  } else {
    nError = static_cast<int>(dwError);
  }
  NKDbgPrintfW(u"    -Camera_Init");
  if (nError == 0) {
    // From here on DeinitCameraDevice and the destructor know that they have a driver to close.
    m_bDriverOpen = true;
    m_host.SetCameraView(true);
    return 0;
  }
  // A driver that opened but reported an error is closed again, and the claim is given back.
  if (bInit) m_driver.Camera_Deinit();
  ReleaseArbiter();
  // Closing this box ends the program, so driver and claim are given back before it appears.
  m_host.ShowCameraError(ICameraHost::LAST_ERROR_CAMERA_START, IDS_CAMERA_INIT_FAILED,
                         IDS_CAMERA_START_FAILED);
  return nError;
}

// The order matters: focus stop and stream end are driver calls and have to come before
// Camera_Deinit. With no driver open, only the claim is released.
void CCameraSession::DeinitCameraDevice() {
  if (m_bDriverOpen) {
    NKDbgPrintfW(u"    +Camera_Deinit()");
    CancelAutoFocus();
    if (m_bStreaming) EndCameraStream();
    // Holds the choice as it was before the close; both the switch-off test and the cleared word
    // below are derived from it.
    const DWORD dwFlash = m_host.FlashMode();
    m_driver.Camera_Deinit();
    NKDbgPrintfW(u"    -Camera_Deinit()");
    m_bDriverOpen = false;
    m_host.SetCameraView(false);
    if (const auto profile = m_host.CurrentProfile()) {
      // Bit 0 is the picture flash and bit 1 the video light. A still profile with dwProperty
      // 0x201 and flash word 0x1 passes both tests below; with flash word 0x2 it does not.
      const DWORD dwSwitch = profile->IsStill() ? 0x1 : 0x2;
      if ((profile->dwProperty & CameraProfileInfo::PROP_FLASH_MAIN) && (dwFlash & dwSwitch)) {
        m_driver.Camera_FlashLight(CAMERA_FLASH_OFF);
      }
    }
    // Drops both flash choices whatever the profile is and keeps the other bits: 0x7 becomes 0x4.
    m_host.SetFlashMode(dwFlash & ~DWORD{0x3});
  }
  ReleaseArbiter();
}

// Computes the whole begin record anew on each start, so a changed mode, profile or zoom index
// takes effect by ending the stream and beginning it again. Returns 0 or CAMERA_ERR_BEGIN_FAILED.
int CCameraSession::BeginCameraStream() {
  // Cleared before the driver starts; clearing it later could wipe a mark set by an early frame.
  m_host.ClearFirstFrameReady();
  CameraBeginParams params{};
  CameraCallbackKind kind = CameraCallbackKind::NONE;
  // A refusal leaves no timer behind, because FillCameraParameter starts its timer only after its
  // last check.
  if (!FillCameraParameter(params, &kind)) return CAMERA_ERR_BEGIN_FAILED;
  NKDbgPrintfW(u"    +Camera_Begin()");
  if (!m_driver.Camera_Begin(params, kind)) {
    const DWORD dwLastError = GetLastError();
    NKDbgPrintfW(u"    CameraBegin failed = %d", dwLastError);
    // The frame-rate timer FillCameraParameter started has no stream to count.
    if (m_dwFrameFlags & FRAME_FLAG_FRAME_RATE_BY_DRIVER) KillTimer(m_host.MainWindow(), IDT_FRAME_RATE);
    return CAMERA_ERR_BEGIN_FAILED;
  }
  NKDbgPrintfW(u"    -Camera_Begin()");
  // Set only after the driver accepted the stream, so the closing paths never end one that did not
  // begin.
  m_bStreaming = true;
  m_preview.ResetFrameRate(m_host.IsFrameRateInfo());
  // This timer and the backlight hold last as long as the stream; EndCameraStream undoes both.
  SetTimer(m_host.MainWindow(), IDT_KEEP_ALIVE, 5000, nullptr);
  m_host.KeepBackLight();
  return 0;
}

// The driver's result is only traced. The flag, timers and backlight are put back even when
// Camera_End fails.
void CCameraSession::EndCameraStream() {
  NKDbgPrintfW(u"    +Camera_End()");
  const BOOL bResult = m_driver.Camera_End();
  NKDbgPrintfW(u"    -Camera_End() = %d", bResult);
  m_bStreaming = false;
  KillTimer(m_host.MainWindow(), IDT_KEEP_ALIVE);
  keybd_event(static_cast<BYTE>(kSilentKeyUp), 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
  m_host.ReleaseBacklight();
  // FillCameraParameter sets the first flag only together with the second. A recording sets both
  // without starting this timer, and then KillTimer simply finds nothing to stop.
  if ((m_dwFrameFlags & FRAME_FLAG_FRAME_RATE_BY_DRIVER) && (m_dwFrameFlags & FRAME_FLAG_FRAME_RATE_TEXT)) {
    KillTimer(m_host.MainWindow(), IDT_FRAME_RATE);
  }
}

// On failure size is 0 x 0, and FillCameraParameter relies on that to refuse a recording or still
// it has no size for.
bool CCameraSession::GetImageCaptureSize(const CameraProfileInfo& profile, SIZE& size) {
  size = SIZE{0, 0};
  const int nCode = profile.nCaptureSize;
  if (profile.Type() == CameraCaptureType::CONTACT_PICTURE) {
    // Contact pictures stand upright and never fail: code 16 gives 240 x 320, code 64 gives 480 x
    // 640, and other codes give 120 x 160. They are handled before the tables, whose sizes lie on
    // their side.
    size = nCode == 16 ? SIZE{240, 320} : nCode == 64 ? SIZE{480, 640} : SIZE{120, 160};
    return true;
  }
  if (profile.IsStill()) {
    if (FindSize(kStillSizes, nCode, size)) return true;
    NKDbgPrintfW(u"[Cam-AP] : Get Image Capture Size Error");
    return false;
  }
  return FindSize(kVideoSizes, nCode, size);
}

bool CCameraSession::GetImageCaptureSize(SIZE& size) const {
  const auto profile = m_host.CurrentProfile();
  if (!profile) {
    size = SIZE{0, 0};
    return false;
  }
  return GetImageCaptureSize(*profile, size);
}

// Chooses by mode first, then capture type, then size code, and last by camera. For a still on the
// main camera code 64 gives Z5, on the second camera Z12. An empty result means that no stream can
// be started for the combination.
std::optional<ZoomList> CCameraSession::SelectZoomList(CameraMode mode,
                                                       const CameraProfileInfo& profile) const {
  const bool bSecond = m_host.ActiveCamera() == static_cast<int>(CAMERA_ID_SECOND);
  const int nSize = profile.nCaptureSize;
  const CameraCaptureType type = profile.Type();
  const auto pick = [bSecond](ZoomList main, ZoomList second) { return bSecond ? second : main; };
  switch (mode) {
    case CameraMode::PREVIEW:
      if (profile.IsStill()) {
        // Tested before the size codes, so the code of a contact picture does not influence its
        // preview list.
        if (type == CameraCaptureType::CONTACT_PICTURE) return pick(ZoomList::Z2, ZoomList::Z12);
        if (type == CameraCaptureType::PICTURE_THEME && bSecond) return ZoomList::Z14;
        // Codes 8 and 32 are 176 x 144 and 352 x 288, both 11:9, while the other sizes in the
        // tables are 4:3. They therefore get lists of their own here and in the cases below.
        if (nSize == 8 || nSize == 32) return pick(ZoomList::Z9, ZoomList::Z16);
        return pick(ZoomList::Z1, ZoomList::Z12);
      }
      if (!bSecond) return ZoomList::Z8;
      // Codes 2 and 16 are the 4:3 video sizes, 128 x 96 and 320 x 240.
      return (nSize == 2 || nSize == 16) ? ZoomList::Z12 : ZoomList::Z13;
    case CameraMode::REC_IMAGE:
      if (type == CameraCaptureType::CONTACT_PICTURE) {
        return bSecond ? ZoomList::Z15 : (nSize == 64 ? ZoomList::Z11 : ZoomList::Z10);
      }
      // This test uses the host's view capture type, while the preview case above uses the
      // profile's type.
      if (m_host.ViewCaptureType() == static_cast<DWORD>(CameraCaptureType::PICTURE_THEME) && bSecond) {
        return ZoomList::Z14;
      }
      // A series uses one list for all sizes and both cameras, so even an unlisted size code gets
      // a list here.
      if (type == CameraCaptureType::BURST || type == CameraCaptureType::SPORTS) return ZoomList::Z7;
      switch (nSize) {
        case 4:
          return pick(ZoomList::Z3, ZoomList::Z12);
        case 8:
          return pick(ZoomList::Z9, ZoomList::Z17);
        case 16:
          return pick(ZoomList::Z4, ZoomList::Z12);
        case 32:
          return pick(ZoomList::Z9, ZoomList::Z18);
        case 64:
          return pick(ZoomList::Z5, ZoomList::Z12);
        case 128:
          return ZoomList::Z5;
        case 512:
        case 1024:
          return ZoomList::Z6;
        default:
          // A code outside the cases, such as 2 or 256, makes FillCameraParameter refuse the
          // still.
          return std::nullopt;
      }
    case CameraMode::REC_VIDEO:
      // Recording always gets a list; an unknown size code is caught later, when its frame size
      // turns out to be 0 x 0.
      return (nSize == 2 || nSize == 16) ? pick(ZoomList::Z8, ZoomList::Z12)
                                         : pick(ZoomList::Z9, ZoomList::Z16);
    case CameraMode::IDLE:
      break;
  }
  return std::nullopt;
}

// Works on a local record and hands it out at the end, so a refused call leaves params, *pKind and
// the members unchanged. A successful call also updates the frame sizes and flags and may start
// the frame-rate timer, so it belongs directly before Camera_Begin.
bool CCameraSession::FillCameraParameter(CameraBeginParams& params, CameraCallbackKind* pKind) {
  const CameraMode mode = m_host.BaseMode();
  const auto profile = m_host.CurrentProfile();
  // Type() casts the number without a check, so the range has to be tested before the first use of
  // the type.
  if (!profile || profile->dwType >= CAMERA_CAPTURE_TYPE_COUNT) {
    NKDbgPrintfW(u"[Cam-AP] : FillCameraParameter : no valid profile");
    return false;
  }
  const CameraCaptureType type = profile->Type();
  const bool bBurstOrSports = type == CameraCaptureType::BURST || type == CameraCaptureType::SPORTS;
  const bool bFlashLight = m_host.IsFlashLight();
  const DWORD dwFlash = m_host.FlashMode();
  const CameraFrameCallbacks callbacks = m_host.FrameCallbacks();

  // 1. Kind, callback, flags.
  CameraBeginParams p{};
  CameraCallbackKind kind = CameraCallbackKind::NONE;
  switch (mode) {
    case CameraMode::PREVIEW: {
      // The light needs the flash bit that fits the profile: a still profile with flash word 0x2
      // previews without it.
      const bool bLight =
          bFlashLight && (((profile->dwProperty & CameraProfileInfo::PROP_STILL) && (dwFlash & 0x1)) ||
                          ((profile->dwProperty & CameraProfileInfo::PROP_VIDEO) && (dwFlash & 0x2)));
      p.bySessionKind = bLight ? CAMERA_SESSION_PREVIEW_LIGHT : CAMERA_SESSION_PREVIEW;
      p.bDriverDraws = 1;
      // With this kind the encode rectangle in step 9 stays empty.
      p.byEncodeKind = CAMERA_ENCODE_PREVIEW;
      break;
    }
    case CameraMode::REC_IMAGE:
      p.bySessionKind = ((dwFlash & 0x1) && bFlashLight) ? CAMERA_SESSION_STILL_FLASH : CAMERA_SESSION_STILL;
      if (type == CameraCaptureType::SPORTS) {
        kind = CameraCallbackKind::SPORTS;
        // The cast drops the callback's real signature, and kind is the only record of it. The two
        // must be set as a pair, since a call through the wrong type is undefined.
        p.pfnFrameCallback = reinterpret_cast<CAMERA_CALLBACK>(callbacks.pfnSports);
      } else if (type == CameraCaptureType::BURST) {
        kind = CameraCallbackKind::BURST;
        p.pfnFrameCallback = reinterpret_cast<CAMERA_CALLBACK>(callbacks.pfnBurst);
      } else {
        kind = CameraCallbackKind::CAPTURE;
        p.pfnFrameCallback = reinterpret_cast<CAMERA_CALLBACK>(callbacks.pfnCapture);
      }
      // A single still is the one accepted case in which the driver does not draw. This also
      // decides in step 10 who counts the frame rate.
      p.bDriverDraws = bBurstOrSports ? 1 : 0;
      p.byEncodeKind = CAMERA_ENCODE_STILL;
      break;
    case CameraMode::REC_VIDEO:
      p.bySessionKind =
          ((dwFlash & 0x2) && bFlashLight) ? CAMERA_SESSION_RECORD_LIGHT : CAMERA_SESSION_RECORD;
      kind = CameraCallbackKind::RECORD;
      p.pfnFrameCallback = reinterpret_cast<CAMERA_CALLBACK>(callbacks.pfnRecord);
      p.bDriverDraws = 1;
      p.byEncodeKind = CAMERA_ENCODE_RECORD;
      break;
    case CameraMode::IDLE:
      break;
  }
  // Stops the idle mode, and also a mode value that matches none of the enumerators.
  if (mode != CameraMode::PREVIEW && mode != CameraMode::REC_IMAGE && mode != CameraMode::REC_VIDEO) {
    NKDbgPrintfW(u"[Cam-AP] : FillCameraParameter : no stream in mode 0x%x", static_cast<DWORD>(mode));
    return false;
  }
  // The host leaves a callback null when that capture is not built. Preview has kind NONE and
  // passes without one.
  if (kind != CameraCallbackKind::NONE && p.pfnFrameCallback == nullptr) {
    NKDbgPrintfW(u"[Cam-AP] : FillCameraParameter : no frame callback for capture type %d", profile->dwType);
    return false;
  }

  // 2. The zoom list.
  const auto list = SelectZoomList(mode, *profile);
  if (!list) {
    NKDbgPrintfW(u"[Cam-AP] : FillCameraParameter : no zoom list for capture size %d", profile->nCaptureSize);
    return false;
  }
  // The index arithmetic in step 6 needs at least one step, since size() - 1 would wrap on an
  // empty list.
  const std::span<const ZoomStep> steps = GetZoomSteps(*list);

  // 3. The constant bytes.
  p.abyReserved[0] = 0;
  p.abyReserved[1] = 8;
  p.abyReserved[2] = 0;

  // 4. Picture size.
  SIZE sizePicture{};
  // The result is not tested here: preview does not use the picture size, and for stills and
  // recordings a 0 x 0 is refused after step 8.
  GetImageCaptureSize(*profile, sizePicture);

  // 5. Screen rectangle.
  const RECT& rcView = m_preview.m_rcView;
  const bool bFullScreen = type == CameraCaptureType::VIDEO || type == CameraCaptureType::CONTACT_PICTURE ||
                           type == CameraCaptureType::MMS_VIDEO || type == CameraCaptureType::VIDEO_SHARE;
  // Only the preview of these types covers the whole 240 x 320 screen; their recordings and stills
  // use the view rectangle.
  if (mode == CameraMode::PREVIEW && bFullScreen) {
    p.nScreenLeft = 0;
    p.nScreenTop = 0;
    p.nScreenRight = 239;
    p.nScreenBottom = 319;
  } else {
    p.nScreenLeft = rcView.left;
    p.nScreenTop = rcView.top;
    // A RECT excludes its right and bottom edge while the record includes them, so a right edge of
    // 240 is passed as 239.
    p.nScreenRight = rcView.right - 1;
    p.nScreenBottom = rcView.bottom - 1;
  }
  NKDbgPrintfW(u"nScreenLeft = %d, nScreenTop = %d", p.nScreenLeft, p.nScreenTop);
  NKDbgPrintfW(u"nScreenRight = %d, nScreenBottom = %d", p.nScreenRight, p.nScreenBottom);

  // 6. The step; a stored index beyond this list takes its last step.
  size_t nIndex = m_host.PictureSettings().byZoomIndex;
  if (nIndex >= steps.size()) {
    NKDbgPrintfW(u"[Cam-AP] : FillCameraParameter : zoom index %d beyond the %d steps",
                 static_cast<int>(nIndex), static_cast<int>(steps.size()));
    // Only the local index is cut, the stored one stays: with five steps a stored 7 uses step 4
    // here and is still 7 for a longer list.
    nIndex = steps.size() - 1;
  }
  const ZoomStep& step = steps[nIndex];
  SIZE sizeSource{};
  GetZoomSourceSize(step.SourceCode(), sizeSource);
  p.nSourceWidth = static_cast<DWORD>(sizeSource.cx);
  p.nSourceHeight = static_cast<DWORD>(sizeSource.cy);
  NKDbgPrintfW(u"[Cam-AP] : FillCameraParameter : nSourceWidth = %d, nSourceHeight = %d", p.nSourceWidth,
               p.nSourceHeight);

  // 7. Crop, centred.
  const LONG nCropWidth = step.CropWidth();
  const LONG nCropHeight = step.CropHeight();
  // Half of the surplus goes on each side, and the edges are inclusive. A 320 x 240 crop of a 640
  // x 480 source gives left 160, right 479, top 120 and bottom 359.
  p.nCropLeft = (sizeSource.cx - nCropWidth) >> 1;
  p.nCropRight = p.nCropLeft + nCropWidth - 1;
  p.nCropTop = (sizeSource.cy - nCropHeight) >> 1;
  p.nCropBottom = p.nCropTop + nCropHeight - 1;
  NKDbgPrintfW(
      u"[Cam-AP] : FillCameraParameter : nCropLeft : %d, nCropRight : %d, nCropTop : %d, nCropBottom : %d",
      p.nCropLeft, p.nCropRight, p.nCropTop, p.nCropBottom);

  // 8. The frames the program receives; outside still mode the view lies on its side.
  const LONG nViewWidth = rcView.right - rcView.left;
  const LONG nViewHeight = rcView.bottom - rcView.top;
  SIZE sizeSensor{};
  // A recording delivers exactly the profile's picture size, whatever the crop is.
  if (profile->IsVideo() && mode == CameraMode::REC_VIDEO) {
    sizeSensor = sizePicture;
  } else if (profile->IsVideo() || mode != CameraMode::REC_IMAGE) {
    // Width and height are exchanged: a view of 240 x 320 receives frames of 320 x 240.
    sizeSensor = SIZE{nViewHeight, nViewWidth};
  } else {
    const bool bLandscape = nCropHeight < nCropWidth;
    const bool bExceeds =
        bLandscape ? (nCropWidth > 320 && nCropHeight > 240) : (nCropWidth > 240 && nCropHeight > 320);
    // For code 4 (160 x 120) the frame follows the crop but is capped: a 640 x 480 crop gives 320
    // x 240 and a 480 x 640 crop gives 240 x 320. A crop that exceeds the limit in only one
    // direction is kept as it is.
    if (profile->nCaptureSize == 4 && bExceeds) {
      sizeSensor = bLandscape ? SIZE{320, 240} : SIZE{240, 320};
    } else if (profile->nCaptureSize != 4 && sizePicture.cx < nCropWidth && sizePicture.cy < nCropHeight) {
      // Taken only when the crop is larger in both directions: code 64 with a 1280 x 960 crop
      // gives 640 x 480.
      sizeSensor = sizePicture;
    } else {
      // Otherwise the frame is as large as the crop and is not enlarged: code 128 with a 640 x 480
      // crop gives 640 x 480, not 1280 x 960.
      sizeSensor = SIZE{nCropWidth, nCropHeight};
    }
  }
  // Catches the size codes that step 4 could not resolve. This is the last refusal; the code after
  // it changes members.
  if (sizeSensor.cx <= 0 || sizeSensor.cy <= 0) {
    NKDbgPrintfW(u"[Cam-AP] : FillCameraParameter : no frame size for capture size %d",
                 profile->nCaptureSize);
    return false;
  }

  // 9. Encode rectangle; a still frame smaller than the view moves the picture to the corner.
  p.nEncodeLeft = 0;
  p.nEncodeTop = 0;
  // Inclusive edges again: a 640 x 480 frame gives 639 and 479. In preview both stay 0.
  p.nEncodeRight = p.byEncodeKind != CAMERA_ENCODE_PREVIEW ? sizeSensor.cx - 1 : 0;
  p.nEncodeBottom = p.byEncodeKind != CAMERA_ENCODE_PREVIEW ? sizeSensor.cy - 1 : 0;
  // The frame lies on its side, so its width is compared with the view's height. With a 240 x 320
  // view, a 160 x 120 frame is smaller and gets the screen rectangle 0, 0 to 119, 159.
  if (mode == CameraMode::REC_IMAGE && !bBurstOrSports &&
      (sizeSensor.cx < nViewHeight || sizeSensor.cy < nViewWidth)) {
    p.nScreenLeft = 0;
    p.nScreenTop = 0;
    p.nScreenRight = sizeSensor.cy - 1;
    p.nScreenBottom = sizeSensor.cx - 1;
    NKDbgPrintfW(u"[Cam-AP] : Modified screen left : %d, top : %d, right : %d, bottom : %d", p.nScreenLeft,
                 p.nScreenTop, p.nScreenRight, p.nScreenBottom);
  }
  NKDbgPrintfW(
      u"[Cam-AP] : FillCameraParameter : nEncodeLeft : %d, nEncodeRight : %d, nEncodeTop : %d, nEncodeBottom "
      u": %d",
      p.nEncodeLeft, p.nEncodeRight, p.nEncodeTop, p.nEncodeBottom);
  NKDbgPrintfW(u"[Cam-AP] : FillCameraParameter : m_sizeSensor.cx : %d, m_sizeSensor.cy : %d", sizeSensor.cx,
               sizeSensor.cy);
  // Both sizes move only after the last refusal, so a refused start does not lose the previous
  // size.
  m_sizePrevSensor = m_sizeSensor;
  m_sizeSensor = sizeSensor;

  // 10. Frame flags.
  const int nRotation = m_host.SensorSourceRotation();
  DWORD dwFlags = FRAME_FLAG_INTERLEAVED | FRAME_FLAG_ALWAYS | FRAME_FLAG_OSD_IN_FRAME;
  if (nRotation == 1 || nRotation == 3) dwFlags |= FRAME_FLAG_ROTATED;
  if (m_host.IsFrameRateInfo()) {
    dwFlags |= FRAME_FLAG_FRAME_RATE_TEXT;
    // Added only on top of the text flag, so it never stands alone.
    if (p.bDriverDraws) dwFlags |= FRAME_FLAG_FRAME_RATE_BY_DRIVER;
  }
  m_dwFrameFlags = dwFlags;
  // A recording keeps the flag but gets no timer here. The timer starts before Camera_Begin, so
  // BeginCameraStream has to stop it again if the driver refuses.
  if ((dwFlags & FRAME_FLAG_FRAME_RATE_BY_DRIVER) && mode != CameraMode::REC_VIDEO) {
    SetTimer(m_host.MainWindow(), IDT_FRAME_RATE, 1300, nullptr);
  }
  params = p;
  if (pKind) *pKind = kind;
  return true;
}

// The property writes of the methods below go through here. The driver object returns FALSE while
// no library is bound.
BOOL CCameraSession::SendProperty(DWORD dwProperty, DWORD dwValue) {
  return m_driver.Camera_SetProperty(dwProperty, dwValue);
}

BOOL CCameraSession::SendLevel(DWORD dwProperty, int nLevel) {
  // Levels are stored 1-based; the driver counts from 0.
  return SendProperty(dwProperty, static_cast<DWORD>(nLevel - 1));
}

// Sends the stored settings to the driver. The result reports the flicker property alone; failures
// of the others do not show in it.
int CCameraSession::ApplyViewProperties(BOOL bMirrorSecondCamera) {
  CameraPictureSettings s = m_host.PictureSettings();
  NKDbgPrintfW(u"    +Camera_SetProperty(Flicker)");
  const BOOL bFlicker = SendProperty(CAMERA_PROPERTY_FLICKER, s.byFlicker);
  NKDbgPrintfW(u"    -Camera_SetProperty(Flicker)");
  NKDbgPrintfW(u"    +Camera_SetProperty(MeteringArea)");
  // Passing the stored mode back through the setter also brings a stored 2 or 3 back to 0.
  SetMeteringArea(TRUE, static_cast<int>(s.dwMetering & 0x3));
  NKDbgPrintfW(u"    -Camera_SetProperty(MeteringArea)");
  const bool bSecond = m_host.ActiveCamera() == static_cast<int>(CAMERA_ID_SECOND);
  if (m_host.HasSecondCamera() && bSecond) SetMirror(bMirrorSecondCamera);
  int nHow = APPLY_STORED;
  const bool bNoLevels = std::all_of(s.anLevel.begin(), s.anLevel.end(), [](int32_t n) { return n == -1; });
  // The main camera counts as unset only when all six slots are -1, the second one as soon as its
  // own brightness is. Only then are the driver's values read.
  if ((!bSecond && bNoLevels) || (bSecond && s.nBrightnessSecond == -1)) nHow = APPLY_DRIVER_DEFAULTS;
  ApplyPictureProperties(nHow, FALSE);
  return bFlicker ? 0 : CAMERA_ERR_PROPERTY;
}

// Reads each property, corrects it, stores it and sends it back. It stops at the first failure,
// and the slots handled before that keep their new values.
BOOL CCameraSession::ReadDefaults(CameraPictureSettings& s) {
  NKDbgPrintfW(u"    Get property data from driver: Brightness/Saturation/Hue/Gamma");
  constexpr int kOrder[] = {CAMERA_LEVEL_BRIGHTNESS, CAMERA_LEVEL_CONTRAST,  CAMERA_LEVEL_SATURATION,
                            CAMERA_LEVEL_HUE,        CAMERA_LEVEL_SHARPNESS, CAMERA_LEVEL_GAMMA};
  for (const int nSlot : kOrder) {
    const DWORD dwProperty = kPropertyForSlot[nSlot];
    DWORD dwValue = 0;
    if (!m_driver.Camera_GetProperty(dwProperty, &dwValue)) return FALSE;
    const bool bBrightness = nSlot == CAMERA_LEVEL_BRIGHTNESS;
    // A driver value of 4 becomes level 5. The sum is made in 64 bits, so 0xFFFFFFFF becomes
    // 4294967296, is out of range, and the middle level is taken: 5 for brightness, 3 for the
    // others.
    const int64_t nRead = static_cast<int64_t>(dwValue) + 1;
    const int nMax = bBrightness ? 9 : 5;
    const int nLevel = (nRead >= 1 && nRead <= nMax) ? static_cast<int>(nRead) : (bBrightness ? 5 : 3);
    s.anLevel[static_cast<size_t>(nSlot)] = nLevel;
    // Sent back so that driver and stored level agree even when the middle level replaced what was
    // read.
    if (!SendLevel(dwProperty, nLevel)) return FALSE;
    // Filled once only: a later read does not replace the defaults that ApplyDefaultLevels goes
    // back to.
    if (s.anDefaultLevel[static_cast<size_t>(nSlot)] == -1)
      s.anDefaultLevel[static_cast<size_t>(nSlot)] = nLevel;
    if (bBrightness) {
      // There is one brightness reading for both cameras, so both stored values start out equal.
      s.nBrightnessMain = nLevel;
      s.nBrightnessSecond = nLevel;
    }
  }
  return TRUE;
}

// Returns FALSE without a trace or box when the driver is closed. The properties go out one by one
// up to the first refusal, and those already sent are not taken back.
BOOL CCameraSession::ApplyPictureProperties(int nHow, BOOL bWarn) {
  if (!m_bDriverOpen) return FALSE;
  CameraPictureSettings s = m_host.PictureSettings();
  // The colour profile: an effect, the "cloudy" white balance (sent as effect 128), or a white balance.
  DWORD dwProfileProperty = CAMERA_PROPERTY_WHITE_BALANCE;
  DWORD dwProfileValue = s.byWhiteBalance;
  // A chosen effect takes precedence, so "cloudy" counts only while white balance is the active
  // colour property.
  if (s.byColorProperty == CAMERA_PROPERTY_EFFECT) {
    dwProfileProperty = CAMERA_PROPERTY_EFFECT;
    dwProfileValue = s.byEffect;
  } else if (s.byWhiteBalance == 16) {
    dwProfileProperty = CAMERA_PROPERTY_EFFECT;
    dwProfileValue = 128;
  }
  // Effect 1 is the neutral one; it is also what is sent to switch effects off.
  const bool bNoEffect = s.byEffect == 1;
  const bool bCloudy = dwProfileValue == 128;
  const bool bSecond = m_host.ActiveCamera() == static_cast<int>(CAMERA_ID_SECOND);
  const auto level = [](const std::array<int32_t, 6>& a, int nSlot) { return a[static_cast<size_t>(nSlot)]; };

  const auto apply = [&]() -> bool {
    switch (nHow) {
      case APPLY_STORED: {
        NKDbgPrintfW(u"    Apply the pervious setting");
        NKDbgPrintfW(u"    Set sensor property: Brightness/Saturation/Hue/Gamma");
        // While an effect is chosen the driver's own colour levels stand.
        const std::array<int32_t, 6>& colour = bNoEffect ? s.anLevel : s.anDefaultLevel;
        NKDbgPrintfW(u"[Cam-AP] : Contrast : %d, Saturation : %d, Hue : %d, Sharpness : %d",
                     level(s.anLevel, CAMERA_LEVEL_CONTRAST), level(colour, CAMERA_LEVEL_SATURATION),
                     level(colour, CAMERA_LEVEL_HUE), level(s.anLevel, CAMERA_LEVEL_SHARPNESS));
        // Brightness comes from the active camera's own value, not from the brightness slot of
        // anLevel. The chain stops at the first property the driver refuses.
        if (!SendLevel(CAMERA_PROPERTY_BRIGHTNESS, bSecond ? s.nBrightnessSecond : s.nBrightnessMain) ||
            !SendLevel(CAMERA_PROPERTY_SATURATION, level(colour, CAMERA_LEVEL_SATURATION)) ||
            !SendLevel(CAMERA_PROPERTY_HUE, level(colour, CAMERA_LEVEL_HUE)) ||
            !SendLevel(CAMERA_PROPERTY_GAMMA, level(s.anLevel, CAMERA_LEVEL_GAMMA)) ||
            !SendLevel(CAMERA_PROPERTY_CONTRAST, level(s.anLevel, CAMERA_LEVEL_CONTRAST)) ||
            !SendLevel(CAMERA_PROPERTY_SHARPNESS, level(s.anLevel, CAMERA_LEVEL_SHARPNESS))) {
          return false;
        }
        NKDbgPrintfW(u"    Set the profile: WhiteBalance or Effect");
        // The effect is reset before the profile is sent. White balance 4 sends effect 1, then
        // white balance 4; "cloudy" sends effect 1, effect 128, then white balance 1, so that no
        // other balance is mixed in.
        if (bNoEffect) {
          return SendProperty(CAMERA_PROPERTY_EFFECT, 1) && SendProperty(dwProfileProperty, dwProfileValue) &&
                 (!bCloudy || SendProperty(CAMERA_PROPERTY_WHITE_BALANCE, 1));
        }
        // With an effect the order turns round: effect 4 sends white balance 1 first, then effect
        // 4. When the value is 128 nothing is sent and the step counts as done.
        return bCloudy || (SendProperty(CAMERA_PROPERTY_WHITE_BALANCE, 1) &&
                           SendProperty(dwProfileProperty, dwProfileValue));
      }
      case APPLY_COLOUR:
        NKDbgPrintfW(u"    Apply the pervious setting");
        NKDbgPrintfW(u"    Set the profile: WhiteBalance or Effect");
        // Same colour profile as for APPLY_STORED, but of the levels only saturation and hue go
        // along, because they are the ones that depend on the effect.
        if (bNoEffect) {
          return SendProperty(CAMERA_PROPERTY_EFFECT, 1) && SendProperty(dwProfileProperty, dwProfileValue) &&
                 SendLevel(CAMERA_PROPERTY_SATURATION, level(s.anLevel, CAMERA_LEVEL_SATURATION)) &&
                 SendLevel(CAMERA_PROPERTY_HUE, level(s.anLevel, CAMERA_LEVEL_HUE)) &&
                 (!bCloudy || SendProperty(CAMERA_PROPERTY_WHITE_BALANCE, 1));
        }
        // An effect runs with the default saturation and hue; the user's own levels stay stored
        // and return with effect 1.
        return bCloudy ||
               (SendLevel(CAMERA_PROPERTY_SATURATION, level(s.anDefaultLevel, CAMERA_LEVEL_SATURATION)) &&
                SendLevel(CAMERA_PROPERTY_HUE, level(s.anDefaultLevel, CAMERA_LEVEL_HUE)) &&
                SendProperty(CAMERA_PROPERTY_WHITE_BALANCE, 1) &&
                SendProperty(dwProfileProperty, dwProfileValue));
      case APPLY_DRIVER_DEFAULTS:
        NKDbgPrintfW(u"    Apply the default setting");
        s.byWhiteBalance = 1;
        s.byStoredColorProperty = s.byColorProperty;
        SendProperty(CAMERA_PROPERTY_EFFECT, 1);  // its result does not count
        // Stops before the stored effect is reset and before the levels are read, so after this
        // failure they keep their old values.
        if (!SendProperty(CAMERA_PROPERTY_WHITE_BALANCE, 1)) return false;
        s.byEffect = 1;
        return ReadDefaults(s);
      default:
        NKDbgPrintfW(u"[Cam-AP] : ApplyPictureProperties : unknown way %d", nHow);
        return false;
    }
  };
  if (apply()) return TRUE;
  // Taking the driver's defaults never shows the box, even when bWarn is set.
  if (!bWarn || nHow == APPLY_DRIVER_DEFAULTS) {
    NKDbgPrintfW(u"    Failed to set up the camera property but without showing the warning message");
  } else {
    m_host.ShowCameraError(ICameraHost::LAST_ERROR_CAPTURE, IDS_CAMERA_PROPERTY_FAILED, 0);
  }
  return FALSE;
}

// Skips a level that is already shown or out of range. The cached level is the only test, so icons
// changed elsewhere are not redrawn until the level changes.
void CCameraSession::ShowBrightnessIcons(int nLevel) {
  if (nLevel < 1 || nLevel > 9 || nLevel == m_nShownBrightness) return;
  const BrightnessIcons& icons = kBrightnessIcons[static_cast<size_t>(nLevel - 1)];
  m_host.UpdateOsdItem(OSD_ITEM_BRIGHTNESS_1, icons.nFirst, true);
  m_host.UpdateOsdItem(OSD_ITEM_BRIGHTNESS_2, icons.nSecond, true);
  m_nShownBrightness = nLevel;
}

// Without bChange the current level is sent and shown again. With it, the level moves by one, and
// 0 is returned when it cannot move.
BOOL CCameraSession::StepBrightness(BOOL bChange, BOOL bUp) {
  CameraPictureSettings s = m_host.PictureSettings();
  const bool bSecond = m_host.ActiveCamera() == static_cast<int>(CAMERA_ID_SECOND);
  const int nStored = bSecond ? s.nBrightnessSecond : s.nBrightnessMain;
  int nLevel = nStored;
  if (nLevel < 1 || nLevel > 9) {
    NKDbgPrintfW(u"[Cam-AP] : brightness level %d outside 1..9, 5 taken", nLevel);
    nLevel = 5;
  }
  if (bChange) {
    int nNext = nLevel + (bUp ? 1 : -1);
    if (nNext < 1 || nNext > 9) {
      MessageBeep(kBeep);
      // At the top, level 9 going up gives 10, beeps, is cut back to 9, equals the stored level
      // and returns without a driver call.
      nNext = std::clamp(nNext, 1, 9);
    }
    if (nNext == nStored) return 0;
    nLevel = nNext;
  }
  const BOOL bResult = SendLevel(CAMERA_PROPERTY_BRIGHTNESS, nLevel);
  // Both cameras take the new level, and they keep it even when the driver refused it.
  s.nBrightnessMain = nLevel;
  s.nBrightnessSecond = nLevel;
  NKDbgPrintfW(u"EV() = %lu", static_cast<DWORD>(nLevel - 1));
  ShowBrightnessIcons(nLevel);
  return bResult;
}

// With nValue 0 the choice steps to the next one and the icon is updated; an explicit value is
// applied without touching the icon. With bApply FALSE only the icon is drawn.
void CCameraSession::SetWhiteBalance(BOOL bApply, int nValue) {
  CameraPictureSettings s = m_host.PictureSettings();
  if (bApply) {
    if (nValue != 0 && nValue != 1 && nValue != 2 && nValue != 4 && nValue != 8 && nValue != 16) {
      NKDbgPrintfW(u"[Cam-AP] : SetWhiteBalance : %d is no white balance", nValue);
      return;
    }
    s.byWhiteBalance = nValue != 0 ? static_cast<uint8_t>(nValue) : NextWhiteBalance(s.byWhiteBalance);
    // Makes white balance the active colour property, so ApplyPictureProperties no longer picks
    // the stored effect as the profile.
    s.byColorProperty = static_cast<uint8_t>(CAMERA_PROPERTY_WHITE_BALANCE);
    ApplyPictureProperties(APPLY_COLOUR, FALSE);
    if (nValue != 0) return;
  }
  m_host.UpdateOsdItem(OSD_ITEM_WHITE_BALANCE, WhiteBalanceImage(s.byWhiteBalance), true);
}

BOOL CCameraSession::SetMeteringArea(BOOL bApply, int nMode) {
  if (!bApply) return TRUE;
  CameraPictureSettings s = m_host.PictureSettings();
  const int nCurrent = static_cast<int>(s.dwMetering & 0x3);
  int nNew = nMode == -1 ? (nCurrent + 1) & 0x3 : nMode & 0x3;
  // Folds modes 2 and 3 to 0, so stepping with -1 alternates between 0 and 1: from 1 the sum is 2,
  // which becomes 0.
  if (nNew & 0x2) nNew = 0;
  s.dwMetering = (s.dwMetering & ~DWORD{0x3}) | static_cast<DWORD>(nNew);
  // The driver's values are one higher than the stored mode: 0 is sent as 1, and 1 as 2.
  return SendProperty(CAMERA_PROPERTY_METERING, nNew == 0 ? 1 : 2);
}

// With bToggle FALSE the stored choice is only shown and sent to the lamp again.
void CCameraSession::SwitchFlashLight(BOOL bToggle) {
  DWORD dwFlash = m_host.FlashMode();
  if (!m_host.IsFlashLight()) {
    // Without a flash the choice is cleared, so later code that looks at the flash word finds both
    // bits off.
    m_host.SetFlashMode(dwFlash & ~DWORD{0x3});
    m_host.UpdateOsdItem(OSD_ITEM_FLASH, -1, false);
    return;
  }
  const auto profile = m_host.CurrentProfile();
  if (!profile) return;
  const DWORD dwSwitch = profile->IsStill() ? 0x1 : 0x2;
  if (bToggle) {
    dwFlash ^= dwSwitch;
    m_host.SetFlashMode(dwFlash);
  }
  const bool bSecond = m_host.ActiveCamera() == static_cast<int>(CAMERA_ID_SECOND);
  const DWORD dwAllowed = bSecond ? CameraProfileInfo::PROP_FLASH_SECOND : CameraProfileInfo::PROP_FLASH_MAIN;
  // Needs both the user's choice and a flash for the active camera. On the second camera
  // dwProperty 0x201 lacks 0x400, so the lamp stays off although the choice bit remains set.
  const bool bOn = (dwFlash & dwSwitch) && (profile->dwProperty & dwAllowed);
  m_host.UpdateOsdItem(OSD_ITEM_FLASH, bOn ? 1 : 0, true);
  if (m_driver.HasFlashLight()) m_driver.Camera_FlashLight(bOn ? CAMERA_FLASH_ON : CAMERA_FLASH_OFF);
}

// Overwrites four of the stored levels; brightness and gamma are left alone.
BOOL CCameraSession::ApplyPresetLevels() {
  CameraPictureSettings s = m_host.PictureSettings();
  // Preset and level slots are numbered differently (contrast is 0 in one and 1 in the other), so
  // they are copied by name and not in a loop.
  s.anLevel[CAMERA_LEVEL_CONTRAST] = s.anPresetLevel[CAMERA_PRESET_CONTRAST];
  s.anLevel[CAMERA_LEVEL_SATURATION] = s.anPresetLevel[CAMERA_PRESET_SATURATION];
  s.anLevel[CAMERA_LEVEL_HUE] = s.anPresetLevel[CAMERA_PRESET_HUE];
  s.anLevel[CAMERA_LEVEL_SHARPNESS] = s.anPresetLevel[CAMERA_PRESET_SHARPNESS];
  BOOL bResult = SendLevel(CAMERA_PROPERTY_CONTRAST, s.anLevel[CAMERA_LEVEL_CONTRAST]);
  // The &= form still sends the remaining levels after one was refused, and the result remembers
  // the failure.
  bResult &= SendLevel(CAMERA_PROPERTY_SATURATION, s.anLevel[CAMERA_LEVEL_SATURATION]);
  bResult &= SendLevel(CAMERA_PROPERTY_HUE, s.anLevel[CAMERA_LEVEL_HUE]);
  bResult &= SendLevel(CAMERA_PROPERTY_SHARPNESS, s.anLevel[CAMERA_LEVEL_SHARPNESS]);
  return bResult;
}

// Goes back to the values ReadDefaults noted on its first run, so that has to have happened
// before. Brightness and gamma are not part of it.
BOOL CCameraSession::ApplyDefaultLevels() {
  CameraPictureSettings s = m_host.PictureSettings();
  BOOL bResult = TRUE;
  for (const int nSlot :
       {CAMERA_LEVEL_CONTRAST, CAMERA_LEVEL_SATURATION, CAMERA_LEVEL_HUE, CAMERA_LEVEL_SHARPNESS}) {
    const size_t i = static_cast<size_t>(nSlot);
    s.anLevel[i] = s.anDefaultLevel[i];
    bResult &= SendLevel(kPropertyForSlot[i], s.anLevel[i]);
  }
  return bResult;
}

// The old effect is read before it is overwritten, because its switch-off code depends on it:
// going from 4 to 2 sends 242 first. Effects other than 2, 4 and 8 need no such code.
BOOL CCameraSession::SetColorEffect(BYTE byEffect) {
  CameraPictureSettings s = m_host.PictureSettings();
  // The special effects are switched off by their own codes before another is chosen.
  switch (s.byEffect) {
    case 2:
      SendProperty(CAMERA_PROPERTY_EFFECT, 241);
      break;
    case 4:
      SendProperty(CAMERA_PROPERTY_EFFECT, 242);
      break;
    case 8:
      SendProperty(CAMERA_PROPERTY_EFFECT, 244);
      break;
    default:
      break;
  }
  s.byEffect = byEffect;
  s.byColorProperty = static_cast<uint8_t>(CAMERA_PROPERTY_EFFECT);
  if (byEffect == 1) {
    // Effect 1 gives the colour back to the stored white balance. SetWhiteBalance then replaces
    // the colour property set just above, and TRUE is returned whatever the driver answers.
    SetWhiteBalance(TRUE, s.byWhiteBalance);
    return TRUE;
  }
  return ApplyPictureProperties(APPLY_COLOUR, FALSE);
}

BOOL CCameraSession::SetFlicker(BYTE byFlicker) {
  CameraPictureSettings s = m_host.PictureSettings();
  s.byFlicker = byFlicker;
  return SendProperty(CAMERA_PROPERTY_FLICKER, byFlicker);
}

// An unknown slot or a level out of range is refused before anything is stored.
BOOL CCameraSession::AdjustLevel(int nSlot, int nLevel) {
  if (nSlot < CAMERA_LEVEL_BRIGHTNESS || nSlot > CAMERA_LEVEL_SHARPNESS) return FALSE;
  const int nMax = nSlot == CAMERA_LEVEL_BRIGHTNESS ? 9 : 5;
  if (nLevel < 1 || nLevel > nMax) return FALSE;
  CameraPictureSettings s = m_host.PictureSettings();
  const DWORD dwProperty = kPropertyForSlot[static_cast<size_t>(nSlot)];
  s.anLevel[static_cast<size_t>(nSlot)] = nLevel;
  DWORD dwCurrent = 0;
  // Level 3 is compared with the driver's 2. When they agree, a beep replaces the write; when the
  // read fails, the level is sent anyway.
  if (m_driver.Camera_GetProperty(dwProperty, &dwCurrent) && dwCurrent == static_cast<DWORD>(nLevel - 1)) {
    MessageBeep(kBeep);
    return TRUE;
  }
  return SendLevel(dwProperty, nLevel);
}

BOOL CCameraSession::SetMirror(BOOL bMirror) {
  if (bMirror) {
    NKDbgPrintfW(u"set property to CAMERA_IMAGE_MIRROR_LEFTRIGHT");
    return SendProperty(CAMERA_PROPERTY_MIRROR, CAMERA_IMAGE_MIRROR_LEFTRIGHT);
  }
  NKDbgPrintfW(u"set property to CAMERA_IMAGE_MIRROR_NORMAL");
  return SendProperty(CAMERA_PROPERTY_MIRROR, CAMERA_IMAGE_MIRROR_NORMAL);
}

BOOL CCameraSession::SetBacklightHold(BOOL bHold) {
  return SendProperty(CAMERA_PROPERTY_BACKLIGHT, bHold ? 1 : 0);
}

// State, icon and timers are in place before the driver is told to start, so a quick result
// already finds them.
void CCameraSession::StartAutoFocus() {
  m_host.SetAutoFocusRunning();
  m_host.UpdateOsdItem(OSD_ITEM_FOCUS, 0, true);
  SetTimer(m_host.MainWindow(), IDT_FOCUS_BLINK, 250, nullptr);
  SetTimer(m_host.MainWindow(), IDT_FOCUS_TIMEOUT, 10000, nullptr);
  SendProperty(CAMERA_PROPERTY_AUTO_FOCUS, CAMERA_FOCUS_START);
  m_host.PlayFocusSound();
}

// Leaves the blinking icon and the host's focus state as they are; CancelAutoFocus is the one that
// clears those too.
void CCameraSession::StopAutoFocus() {
  KillTimer(m_host.MainWindow(), IDT_FOCUS_TIMEOUT);
  SendProperty(CAMERA_PROPERTY_AUTO_FOCUS, CAMERA_FOCUS_STOP);
}

void CCameraSession::ReleaseAutoFocus() {
  SendProperty(CAMERA_PROPERTY_AUTO_FOCUS, CAMERA_FOCUS_RELEASE);
}

// DeinitCameraDevice calls this whether or not a focus is running, and stopping a timer that does
// not exist has no effect. It ends in a driver call, so it comes before Camera_Deinit.
void CCameraSession::CancelAutoFocus() {
  m_host.ClearAutoFocusState();
  KillTimer(m_host.MainWindow(), IDT_FOCUS_BLINK);
  m_host.UpdateOsdItem(OSD_ITEM_FOCUS, 0, false);
  StopAutoFocus();
}

// Counts the steps of the still or recording list, not those of the preview list. Returns 1 when
// there is no list, so that index 0 stays valid.
int CCameraSession::ZoomStepCount() const {
  const auto profile = m_host.CurrentProfile();
  if (!profile || profile->dwType >= CAMERA_CAPTURE_TYPE_COUNT) return 1;
  const auto list =
      SelectZoomList(profile->IsStill() ? CameraMode::REC_IMAGE : CameraMode::REC_VIDEO, *profile);
  return list ? static_cast<int>(GetZoomSteps(*list).size()) : 1;
}

// Returns tenths, so the fallback 10 stands for a factor of 1.0.
int CCameraSession::ZoomFactorX10() const {
  const auto profile = m_host.CurrentProfile();
  if (!profile || profile->dwType >= CAMERA_CAPTURE_TYPE_COUNT) return 10;
  const auto list =
      SelectZoomList(profile->IsStill() ? CameraMode::REC_IMAGE : CameraMode::REC_VIDEO, *profile);
  if (!list) return 10;
  const std::span<const ZoomStep> steps = GetZoomSteps(*list);
  const size_t nIndex = m_host.PictureSettings().byZoomIndex;
  // Cuts the index the same way as FillCameraParameter and leaves the stored one alone.
  return steps[std::min(nIndex, steps.size() - 1)].ZoomX10();
}

// Changes the stored index only; the picture follows when the next stream start reads it.
bool CCameraSession::StepZoom(bool bUp) {
  CameraPictureSettings s = m_host.PictureSettings();
  const int nNext = static_cast<int>(s.byZoomIndex) + (bUp ? 1 : -1);
  // There is no wrap: with five steps, going up from index 4 returns false.
  if (nNext < 0 || nNext >= ZoomStepCount()) return false;
  s.byZoomIndex = static_cast<uint8_t>(nNext);
  return true;
}

bool CCameraSession::SetZoomIndex(int nIndex) {
  if (nIndex < 0) return false;
  CameraPictureSettings s = m_host.PictureSettings();
  // A step beyond a shorter list takes its last step.
  const int nStep = std::min(nIndex, ZoomStepCount() - 1);
  // False tells the caller that nothing changed, which includes a cut index that equals the stored
  // one.
  if (nStep == static_cast<int>(s.byZoomIndex)) return false;
  s.byZoomIndex = static_cast<uint8_t>(nStep);
  return true;
}

void CCameraSession::OnFrameRateTimer() {
  // A stream begun without the frame-rate text replaces the flags, and a timer left over then
  // stops itself here.
  if (!(m_dwFrameFlags & FRAME_FLAG_FRAME_RATE_TEXT)) {
    KillTimer(m_host.MainWindow(), IDT_FRAME_RATE);
    return;
  }
  DWORD dwFrames = 0;
  // A failed read leaves the shown number as it is, and the timer goes on to try again.
  if (m_driver.Camera_GetProperty(CAMERA_PROPERTY_FRAME_COUNT, &dwFrames)) ShowFrameRate(dwFrames);
}

void CCameraSession::ShowFrameRate(DWORD nCount) {
  m_preview.ShowFrameRate(m_host.MainWindow(), nCount);
}

BOOL CCameraSession::PresentFrame(std::span<BYTE> dst, std::span<const BYTE> src, BOOL bScale, int nWidth,
                                  int nHeight, BOOL bRotate, std::span<BYTE> alternate) {
  // Frame size and rotation flag are those of the last accepted FillCameraParameter, while the
  // orientation code is asked from the host for each frame.
  return m_preview.PresentFrame(m_sizeSensor, (m_dwFrameFlags & FRAME_FLAG_ROTATED) != 0,
                                m_host.SensorSourceRotation(), dst, src, bScale, nWidth, nHeight, bRotate,
                                alternate);
}
