// CZOCameraApp: the camera view and the base modes — ToCameraView, ExitCameraView, the enter and
// leave steps, LeaveCurrentMode, ReEnterPreview and the shutter action.
#include <algorithm>

#include "app/app_string_ids.h"
#include "app/settings_store.h"
#include "app/zo_camera_app.h"
#include "base/error.h"
#include "camera/still_capture.h"
#include "camera/storage_list.h"
#include "platform/camera_driver.h"
#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/winuser.h"

namespace {

// Profile property bits the shutter looks at.
constexpr DWORD PROP_SELFTIMER = 0x4;
constexpr DWORD PROP_CHECK_FREE_SPACE = 0x8;
constexpr DWORD PROP_NO_SINGLE_CAPTURE = 0x80000;

constexpr LPCWSTR kFinishBurstEventName = u"EVENT_FOR_FINISH_BURST";

// An auto-reset event of its own: a name that already exists means another capture holds it.
HANDLE CreateCaptureEvent(LPCWSTR pszName) {
  HANDLE hEvent = CreateEventW(nullptr, FALSE, FALSE, pszName);
  if (!hEvent) RaiseErrorCode(ERR_EVENT_CREATE);
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(hEvent);
    RaiseErrorCode(ERR_WRONG_MODE);
  }
  return hEvent;
}

}  // namespace

// ---- The camera view ----

int CZOCameraApp::ToCameraView() {
  if (!m_hWnd) {
    NKDbgPrintfW(u"    ToCameraView() failed - !m_hWnd");
    return CAMERA_VIEW_NO_WINDOW;
  }
  if (IsCameraView()) {
    NKDbgPrintfW(u"    already ToCameraView()");
    return 0;
  }
  // Display memory for direct drawing.
  if (!m_preview.Open(m_hWnd)) {
    SetCameraDisabled(true);
    m_nLastError = LAST_ERROR_CAMERA_START;
    const CWString strText = CWString(MAKEINTRESOURCEW(IDS_START_FAILED_LINE1)) +
                             CWString(MAKEINTRESOURCEW(IDS_DISPLAY_OPEN_FAILED));
    MessageBoxW(m_hWnd, strText, CWString(MAKEINTRESOURCEW(IDS_APP_CAPTION)), MB_OK);
    PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    return CAMERA_VIEW_NO_WINDOW;
  }
  // The view rectangle.
  if (const CaptureProfile* pProfile = CurrentCaptureProfile())
    m_preview.ComputeViewRect(pProfile->dwType, CurrentCaptureSize());
  // The capture buffers.
  if (const int nResult = PrepareBuffer(0, BUF_SAVE | BUF_PREVIEW | BUF_VIEW | BUF_STAMP); nResult != 0) {
    m_nLastError = LAST_ERROR_CAMERA_START;
    return nResult;
  }
  // The camera session.
  ClearFirstFrameReady();
  if (const int nResult = m_session.InitCameraDevice(); nResult != 0) {
    if (!(m_dwCurrentMode & CM_MSGBOX)) ExitCameraView();
    return nResult;
  }
  // The stored storage, the first time.
  if (!m_bStorageLookedUp) {
    m_bStorageLookedUp = 1;
    if (m_prefs.nStorageIndex() != 0) {
      const StorageList list = EnumerateStorage();
      const int nFound = FindStorage(list, m_strStorageName);
      m_prefs.SetStorageIndex(nFound > 0 ? nFound : 0);
      m_bStartupChecked = 1;
    }
  }
  UpdateOsdInfo();
  // The preview.
  if (const int nResult = OnEnterPreview(); nResult != 0) {
    if (!(m_dwCurrentMode & CM_MSGBOX)) ExitCameraView();
    return nResult;
  }
  // Flicker, metering, mirror and the picture levels.
  const int nPropertyResult = m_session.ApplyViewProperties(m_bMirrorSecondCamera);
  // The display refresh; the first-start check once, and again whenever a card removed in the
  // background cleared its result (the shutter waits for it); the stored brightness after a first
  // run.
  DisplayRefreshStep();
  if (!m_bFirstStartTimer || (!m_bStartupChecked && !m_bFirstStartPending)) {
    m_bFirstStartTimer = 1;
    m_bFirstStartPending = 1;
    SetTimer(m_hWnd, IDT_FIRST_START, 1000, nullptr);
  }
  if (m_bFirstRun) {
    m_bFirstRun = 0;
    m_session.StepBrightness(FALSE, FALSE);
  }
  return nPropertyResult;
}

void CZOCameraApp::ExitCameraView() {
  // Backlight hold off, the review timer, the capture threads.
  if (m_driver.IsBound()) m_driver.Camera_SetProperty(CAMERA_PROPERTY_BACKLIGHT, 0);
  if (m_hWnd) KillTimer(m_hWnd, IDT_REVIEW_DURATION);
  const bool bJoined = WaitCaptureThreads(TRUE);
  // The mode, the session.
  LeaveCurrentMode();
  m_session.DeinitCameraDevice();
  CloseGps();
  // The pool, unless a burst or sports review still shows its frames or a worker that outlived its
  // join still works in it.
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  const bool bSeries =
      pProfile && (pProfile->dwType == CAPTURE_TYPE_BURST || pProfile->dwType == CAPTURE_TYPE_SPORTS);
  const bool bReview = (m_dwCurrentMode & CM_REVIEW) != 0;
  if (!(bSeries && bReview) && bJoined) {
    m_memPool.Reset();
    m_pSaveBuf = nullptr;
    m_nSaveBufSize = 0;
    m_pPanoramaBuf = nullptr;
    ResetPanorama();
  }
  if (!bReview) m_apBurstBuf.clear();
  // Bitmaps, the burst frame buffer, the display.
  DeleteCaptureBitmaps(BUF_STAMP | BUF_PREVIEW);
  FreeBurstFrameBuffer();
  m_preview.Close();
  // The preferences block.
  WritePreferenceBlock(*this);
}

// ---- Base modes ----

int CZOCameraApp::OnEnterPreview() {
  if (!IsCameraView()) return 1;
  if (m_dwCurrentMode & CM_MSGBOX) return 1;
  if (BaseModeBits() == CM_PREVIEW) return 0;
  // The preview starts from CM_IDLE only, never over a running capture or recording.
  if (BaseModeBits() != CM_IDLE) return 1;
  SetBaseMode(CM_PREVIEW);
  ClearAutoFocusBits(AF_DONE | AF_HALF_PRESSED);
  KillTimer(m_hWnd, IDT_FOCUS_BLINK);
  UpdateOsdItem(OSD_ITEM_FOCUS_FRAME, -1, false);
  if (m_dwCurrentMode & CM_REVIEW_RETURN) {
    m_preview.ComputeViewRect(ViewCaptureType(), CurrentCaptureSize());
    SetModeFlags(CM_REVIEW_RETURN, false);
  }
  m_nPreviewFrames = 0;
  SetViewStateBits(VS_CAPTURE_PROGRESS, false);
  SetReviewAction((m_dwCurrentMode & CM_IPC) ? AS_IPC_ACCEPT : AS_BACK_TO_REVIEW);
  Redraw();
  if (const int nError = m_session.BeginCameraStream(); nError != 0) {
    OnLeavePreview();
    SetCameraDisabled(true);
    m_nLastError = LAST_ERROR_CAMERA_START;
    ShowOsdErrorBox(IDS_PREVIEW_FAILED, 0, nError);
    return 1;
  }
  // The idle stop.
  StartIdleStopTimer();
  // The focus keys are accepted from now on.
  m_dwPreviewStartTick = GetTickCount();
  m_bPowerLost = 0;
  m_bRestartAtResume = 0;
  // After the suspend mark is cleared, so a preview that comes back at a resume opens the GPS.
  (void)StartGps();
  SetAutoFocusBits(AF_ENABLED);
  return 0;
}

void CZOCameraApp::OnLeavePreview() {
  if (BaseModeBits() != CM_PREVIEW) return;
  m_session.CancelAutoFocus();
  CancelSelfTimer();
  KillIdleStopTimer();
  m_session.EndCameraStream();
  SetBaseMode(CM_IDLE);
}

void CZOCameraApp::OnEnterRecImage() {
  // A save still running after its join's bound keeps the job and the buffers it works in.
  if (BaseModeBits() != CM_IDLE || !IsCameraView() || m_still.IsShotOpen() || m_still.HasEncodeThread()) {
    NKDbgPrintfW(u"[Cam-AP] : OnEnterRecImage refused, mode 0x%x, view %d", CurrentMode(),
                 IsCameraView() ? 1 : 0);
    return;
  }
  CErrorFrame frame;
  const bool bDone = frame.Run([&] {
    SetBaseMode(CM_REC_IMAGE);
    // The capture events.
    CloseCaptureEvents();
    const CaptureProfile* pProfile = CurrentCaptureProfile();
    const DWORD dwType = pProfile ? pProfile->dwType : CAPTURE_TYPE_PHOTO;
    if (dwType == CAPTURE_TYPE_SPORTS) m_hFinishBurstEvent.reset(CreateCaptureEvent(kFinishBurstEventName));
    // Every shot starts its handshake afresh.
    if (const int nShot = m_still.BeginShot(); nShot != 0) RaiseErrorCode(static_cast<DWORD>(nShot));
    SetViewStateBits(VS_CAPTURE_PROGRESS, false);
    // The picture information for the driver's EXIF data (the owner, and the position of a GPS
    // photo), then the still stream.
    ExifInfoParams info{};
    JpegDriverExifInput exifInput;
    exifInput.bFlashFired = pProfile && (pProfile->dwProperty & PROFILE_PROP_FLASH) && (m_dwFlashMode & 0x1);
    GPS_POSITION position{};
    if (dwType == CAPTURE_TYPE_GPS_PHOTO && m_gps.GetPositionCopy(&position))
      exifInput.pGpsPosition = &position;
    exifInput.nCaptureSizeCode = CurrentCaptureSize();
    FillExifInfoParams(info, exifInput);
    m_driver.Camera_JPEG_EXIF_INFO(&info);
    // A series takes its frames from the stream's first one on.
    if (dwType == CAPTURE_TYPE_BURST || dwType == CAPTURE_TYPE_SPORTS) {
      if (const int nSeries = PrepareSeries(); nSeries != 0) RaiseErrorCode(static_cast<DWORD>(nSeries));
    }
    if (const int nError = m_session.BeginCameraStream(); nError != 0)
      RaiseErrorCode(static_cast<DWORD>(nError));
  });
  if (bDone) return;
  const int nCode = static_cast<int>(frame.Error()->GetErrorCode());
  frame.End();
  OnLeaveRecImage();
  m_nLastError = LAST_ERROR_CAPTURE;
  ShowOsdErrorBox(IDS_STILL_START_FAILED, 0, nCode);
}

void CZOCameraApp::OnLeaveRecImage() {
  if (BaseModeBits() != CM_REC_IMAGE) return;
  // A series still taking frames ends now; its thread saves what it has.
  m_series.SetLeaving();
  // The picture of the quick view is saved before the frame, the buffers or the mode change.
  WaitCaptureThreads(TRUE);
  SetBaseMode(CM_IDLE);
  // A still stream still running is ended first: the capture callback may be waiting for its
  // acknowledgement on the events closed below.
  if (m_session.IsStreaming()) {
    m_still.Acknowledge();
    m_session.EndCameraStream();
  }
  CloseCaptureEvents();
  if (const CaptureProfile* pProfile = CurrentCaptureProfile()) {
    const bool bStillFlash = pProfile->IsStill() && (m_dwFlashMode & 0x1);
    const bool bVideoLight = !pProfile->IsStill() && (m_dwFlashMode & 0x2);
    if ((pProfile->dwProperty & PROFILE_PROP_FLASH) && (bStillFlash || bVideoLight))
      m_driver.Camera_FlashLight(CAMERA_FLASH_OFF);
  }
  m_session.ApplyPictureProperties(APPLY_STORED, FALSE);
}

void CZOCameraApp::LeaveCurrentMode() {
  NKDbgPrintfW(u"  +LeaveCurrentMode(0x%x)", CurrentMode());
  switch (BaseModeBits()) {
    case CM_PREVIEW:
      OnLeavePreview();
      break;
    case CM_REC_IMAGE:
      OnLeaveRecImage();
      break;
    case CM_REC_VIDEO:
      OnLeaveRecVideo();
      // Recording drops the file-change notifications; they come back with the preview.
      if (m_bHasThemeProfile) RegisterFileNotifications();
      break;
    default:
      break;
  }
  NKDbgPrintfW(u"  -LeaveCurrentMode(0x%x)", CurrentMode());
}

void CZOCameraApp::ReEnterPreview(BOOL bRefreshMenu, BOOL bRefreshMsg) {
  if (!IsCameraView()) return;
  LeaveCurrentMode();
  OnEnterPreview();
  if (bRefreshMenu || bRefreshMsg) Redraw();
}

// ---- The shutter ----

void CZOCameraApp::OnCaptureButton() {
  CaptureProfile* pProfile = CurrentCaptureProfile();
  // A new capture is reviewed on its own: an earlier series' files are no longer the review's.
  m_astrSeriesFiles.clear();
  const bool bVideo = pProfile && !pProfile->IsStill();
  // The capture-key delay of still profiles.
  if ((m_dwRunFlags & RF_CAP_KEY_DELAY) && !bVideo && m_nCapKeyDelayMs > 0) {
    const DWORD dwSince = GetTickCount() - m_dwLastCapKeyTick;
    if (dwSince < static_cast<DWORD>(m_nCapKeyDelayMs)) Sleep(static_cast<DWORD>(m_nCapKeyDelayMs) - dwSince);
  }
  m_dwLastCapKeyTick = GetTickCount();
  if (m_bStartMenuReturn || !m_bStartupChecked) {
    NKDbgPrintfW(u"[Cam-AP] : OnCaptureButton ignored, start menu %d, startup checked %d", m_bStartMenuReturn,
                 m_bStartupChecked);
    return;
  }
  if (BaseModeBits() != CM_PREVIEW || !IsCameraView()) {
    NKDbgPrintfW(
        u"+++[Camera] OnCapturebutton(), CurrentMode(): %d, IsCameraView():%d, IsFirstFrameReady():%d",
        CurrentMode(), IsCameraView() ? 1 : 0, IsFirstFrameReady());
    MessageBeep(0xFFFFFFFF);
  }
  if (!pProfile || pProfile->dwType >= static_cast<DWORD>(CAPTURE_TYPE_COUNT)) {
    NKDbgPrintfW(u"    !MIN_MAX_CAPTURE_MODE");
    MessageBeep(0xFFFFFFFF);
    return;
  }
  const bool bTheme = pProfile->dwType == CAPTURE_TYPE_PICTURE_THEME;
  // A shot of the picture-theme type needs its template prepared; a failure shows its own box.
  if (bTheme && !m_theme.IsCompositionReady()) {
    ReloadThemeFrame();
    if (!m_theme.IsCompositionReady()) return;
  }
  // Free space.
  if (pProfile->dwProperty & PROP_CHECK_FREE_SPACE) {
    const bool bIpc = (m_dwCurrentMode & CM_IPC) != 0;
    if (bIpc) SetIpcResult(1);
    // Other programs and earlier shots change the free space: the check uses it as it is now.
    m_storage.UpdateCapacityCounter();
    const bool bFull = bVideo ? m_storage.m_nRecordSecondsLeft <= 0 : m_storage.m_nPicturesLeft <= 0;
    if (bFull) {
      NKDbgPrintfW(u"Disk Full");
      UpdateOsdItem(OSD_ITEM_FOCUS_FRAME, -1, false);
      m_nLastError = bIpc ? LAST_ERROR_CAPTURE_IPC : LAST_ERROR_CAPTURE;
      ShowOsdErrorBox(bVideo ? IDS_NO_SPACE_VIDEO : IDS_NO_SPACE_PICTURE, 0, ERR_DISK_FULL);
      return;
    }
    SetIpcResult(0);
  }
  // Recording needs its memory reserve.
  if (bVideo) {
    MEMORYSTATUS status{};
    status.dwLength = sizeof(status);
    GlobalMemoryStatus(&status);
    if (status.dwAvailPhys < m_dwRecMemLimit) {
      m_nLastError = (m_dwCurrentMode & CM_IPC) ? LAST_ERROR_CAPTURE_IPC : LAST_ERROR_CAPTURE;
      ShowOsdErrorBox(IDS_NO_SPACE_VIDEO, 0, ERR_NOT_ENOUGH_MEMORY);
      return;
    }
  }
  // The self-timer.
  if ((pProfile->dwProperty & PROP_SELFTIMER) && m_nSelfTimer != 0) {
    const int nChosen = m_nSelfTimer == 1 ? 2 : 10;
    if (!(m_dwCurrentMode & CM_SELFTIMER)) {
      // Every countdown runs its whole length, also after one was cancelled part-way.
      m_nSelfTimerLeft = nChosen;
      ResetFocusState();
      SetModeFlags(CM_SELFTIMER, true);
      SetTimer(m_hWnd, IDT_SELFTIMER, 1000, nullptr);
      NKDbgPrintfW(u"[Cam-AP] : self-timer countdown %d s", m_nSelfTimerLeft);
      CWString strLeft;
      strLeft.Format(u"%d", m_nSelfTimerLeft);
      SendItem(OSD_ITEM_SELFTIMER_COUNT, OSDM_SETTEXT, 0,
               reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(strLeft)));
      SendItem(OSD_ITEM_SELFTIMER_COUNT, OSDM_SHOW, 1);
      if (m_prefs.bShutterSound() || m_bFES) {
        if (m_nSelfTimerLeft > 3) {
          PlayCameraSound(SOUND_SELFTIMER, SOUND_FLAGS_SELFTIMER);
        } else {
          // The last seconds' sound loops once started; the ticks do not start it again.
          SetViewStateBits(VS_SELFTIMER_SOUND, true);
          PlayCameraSound(SOUND_SELFTIMER_LAST, SOUND_FLAGS_SELFTIMER_LOOP,
                          static_cast<DWORD>(m_nSelfTimerLeft) * SOUND_SELFTIMER_LOOPS_PER_SECOND);
        }
      }
      return;
    }
    // A running countdown is not restarted; its end (timer 120 at 0) takes the picture.
    if (m_nSelfTimerLeft > 0) return;
    NKDbgPrintfW(u"[Cam-AP] : self-timer countdown ended");
    m_nSelfTimerLeft = nChosen;
  }
  if (BaseModeBits() != CM_PREVIEW) {
    MessageBeep(0xFFFFFFFF);
    ReEnterPreview(1, 1);
    return;
  }
  // A recording starts with the reduced display: the full one shown for a while ends now.
  if (bVideo && m_bOsdAutoHide) {
    OnTimer(IDT_OSD_AUTOHIDE);
    Sleep(200);
  }
  LeaveCurrentMode();
  ResetFocusState();
  if (m_bPowerLost) {
    m_bRestartAtResume = 1;
    return;
  }
  CErrorFrame frame;
  const bool bDone = frame.Run([&] {
    if (BaseModeBits() != CM_IDLE) RaiseErrorCode(ERR_WRONG_MODE);
    // The file name and storage.
    m_storage.UpdateSavePath(SAVE_PATH_CURRENT);
    if (!m_storage.CheckFileNamesAvailable()) {
      m_nLastError = LAST_ERROR_CAPTURE;
      ShowOsdErrorBox(IDS_NO_SPACE_PICTURE, 0, IDS_NO_FREE_NAME);
      return;
    }
    // The repeated capture under one name.
    if (m_dwViewState & VS_SAVE_THE_SAME_NAME) SetTimer(m_hWnd, IDT_SAME_NAME, bVideo ? 2000 : 600, nullptr);
    // How the device is held for this picture.
    m_bSlideOpenAtShot = IsSlideKeyPresent() ? 1 : 0;
    m_nShotOrientation = m_anOrientationCode[2];
    if (!bVideo) {
      OnEnterRecImage();
      if (BaseModeBits() != CM_REC_IMAGE) return;
      if (bTheme)
        CaptureCompositionImage();
      else if (pProfile->dwType == CAPTURE_TYPE_BURST || pProfile->dwType == CAPTURE_TYPE_SPORTS)
        StartSeries();
      else if (pProfile->dwType == CAPTURE_TYPE_PANORAMA)
        CapturePanoramaShot();
      else if (!(pProfile->dwProperty & PROP_NO_SINGLE_CAPTURE))
        StartCaptureImage();
    } else {
      DeregisterFileNotifications();
      OnEnterRecVideo();
      if (BaseModeBits() != CM_REC_VIDEO && !(m_dwCurrentMode & CM_MSGBOX)) RaiseErrorCode(ERR_WRONG_MODE);
    }
  });
  if (!bDone) {
    NKDbgPrintfW(u"[Cam-AP] : OnCaptureButton : error %u", frame.Error()->GetErrorCode());
    frame.End();
    ReEnterPreview(1, 1);
  }
}

void CZOCameraApp::ResetFocusState() {
  ClearAutoFocusBits(AF_FOCUSING | AF_DONE);
  if (m_hWnd) KillTimer(m_hWnd, IDT_FOCUS_BLINK);
  UpdateOsdItem(OSD_ITEM_FOCUS_FRAME, -1, false);
}

// ---- Still capture ----

void CZOCameraApp::CloseCaptureEvents() {
  m_still.EndShot();
  m_hFinishBurstEvent.reset();
}
