// CZOCameraApp: the glue of the video recording — the recording steps of OnEnterRecVideo and
// OnLeaveRecVideo around CVideoRecorder, the stop command, the recording timer and the driver's
// recording callbacks.
#include <algorithm>
#include <span>
#include <vector>

#include "app/app_string_ids.h"
#include "app/zo_camera_app.h"
#include "base/error.h"
#include "base/registry_path.h"
#include "camera/file_naming.h"
#include "camera/storage_list.h"
#include "media/clip_review.h"
#include "media/record_settings.h"
#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/image_processing.h"
#include "platform/kernel.h"
#include "platform/winuser.h"

static_assert(RECORD_WM_AV_ENCODER_ERROR == WM_AV_ENCODER_ERROR && RECORD_WM_AV_ENCODER_DONE == WM_AV_ENCODER_DONE);
static_assert(RECORD_CMD_STOP == IDC_CMD_STOP_RECORD);
static_assert(RECORD_USER_LIMIT_ON == REC_LIMIT_ON && RECORD_USER_LIMIT_TIME == REC_LIMIT_IS_TIME);

namespace {

constexpr LPCWSTR kActiveCallCountPath = u"System\\State\\Phone\\Active Call Count";
constexpr LONG OSD_ITEM_IN_CALL = 7042;
constexpr LONG OSD_ITEM_RECORDING_MARK = 7012;
// The silent key that keeps the device from idling during a long recording.
constexpr BYTE kKeepAwakeKey = 0xF1;
constexpr DWORD kKeepAwakeMs = 30000;
constexpr UINT kRecordTimerMs = 500;
// The AVI writer's file must not be opened while the driver still closes the last preview frame.
constexpr DWORD kAviNameDelayMs = 150;
// Lets the error box show before the preview comes back behind it.
constexpr DWORD kErrorBoxDelayMs = 500;
constexpr DWORD PROP_VIDEO = 0x2;
constexpr DWORD PROP_FLASH = 0x200;

}  // namespace

// ---- The driver's callbacks, on its thread ----

void CZOCameraApp::RecordCallback(LPBYTE pData, DWORD nLength, DWORD dwStamp) {
  if (CZOCameraApp* pApp = RunningApp()) pApp->m_recorder.OnRecordFrame(pData, nLength, dwStamp);
}

void CZOCameraApp::RecordLimitCallback(DWORD dwType, DWORD dwValue) {
  if (CZOCameraApp* pApp = RunningApp()) pApp->m_recorder.OnRecordLimit(dwType, dwValue);
}

BOOL CZOCameraApp::SetDriverRecordParams(CameraRecordParams& params) {
  return m_driver.Camera_SetRecordParams(&params);
}

void CZOCameraApp::OnFirstRecordFrame() {
  SetViewStateBits(VS_FIRST_FRAME_READY, true);
}

void CZOCameraApp::OnRecordFrameCounted() {
  if (m_session.m_dwFrameFlags & FRAME_FLAG_FRAME_RATE_TEXT) m_session.ShowFrameRate(0);
}

// ---- Settings the recording reads ----

bool CZOCameraApp::IsRecordRotated() const {
  // The keyboard grip turns the live picture for the display.
  return m_bChangeOsdOrientation != 0 && m_anOrientationCode[0] != 1;
}

RecordSetup CZOCameraApp::BuildRecordSetup() {
  RecordSetup setup;
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  setup.hwndNotify = m_hWnd;
  setup.nVideoFormat = m_prefs.byVideoFormat;
  setup.nSizeCode = CurrentCaptureSize();
  SIZE size{};
  (void)m_session.GetImageCaptureSize(size);
  setup.nWidth = static_cast<DWORD>(std::max<LONG>(size.cx, 0));
  setup.nHeight = static_cast<DWORD>(std::max<LONG>(size.cy, 0));
  const RECT& rcView = m_preview.m_rcView;
  setup.nPreviewWidth = static_cast<DWORD>(std::max<LONG>(rcView.right - rcView.left, 0));
  setup.nPreviewHeight = static_cast<DWORD>(std::max<LONG>(rcView.bottom - rcView.top, 0));
  const int nRate = m_prefs.nVideoFrameRate;
  setup.nFrameRate = nRate >= 1 && nRate <= 30
                         ? static_cast<DWORD>(nRate)
                         : GetRecordParam(setup.nVideoFormat, setup.nSizeCode, RECORD_PARAM_FRAME_RATE, false);
  setup.bRecordAudio = m_prefs.bRecordAudio();
  setup.bVideoShare = pProfile && pProfile->dwType == CAPTURE_TYPE_VIDEO_SHARE;
  setup.bRotated = IsRecordRotated();
  setup.nStorageIndex = m_prefs.nStorageIndex();
  if (pProfile) {
    setup.dwRecLimit = pProfile->dwRecLimit;
    setup.nRecLimitSize = pProfile->nRecLimitSize;
  }
  setup.dwRecMemLimit = m_dwRecMemLimit;
  setup.strSaveFolder = m_storage.m_strSavePath;
  setup.pfnRecordLimit = &CZOCameraApp::RecordLimitCallback;
  return setup;
}

void CZOCameraApp::ApplyVideoSizeLimits() {
  m_nVideoSizeMin = 2;
  m_nVideoSizeMax = 32;
  if (m_prefs.nVideoSizeCode < m_nVideoSizeMin || m_prefs.nVideoSizeCode > m_nVideoSizeMax) m_prefs.nVideoSizeCode = 8;
  m_prefs.nVideoFrameRate =
      static_cast<int32_t>(GetRecordParam(m_prefs.byVideoFormat, m_prefs.nVideoSizeCode, RECORD_PARAM_FRAME_RATE, false));
}

DWORD CZOCameraApp::VideoByteRate() const {
  return EstimateRecordByteRate(m_prefs.byVideoFormat, CurrentCaptureSize());
}

DWORD CZOCameraApp::RecordTime() const {
  return m_recorder.RecordTime();
}

// ---- Entering and leaving the recording ----

void CZOCameraApp::OnEnterRecVideo() {
  if (BaseModeBits() != CM_IDLE || !IsCameraView()) {
    // The shutter left the preview before; anything else is a wrong state, reported as such.
    LeaveCurrentMode();
    m_nLastError = LAST_ERROR_CAPTURE;
    ShowOsdErrorBox(IDS_VIDEO_START_FAILED, 0, ERR_WRONG_MODE);
    return;
  }
  NKDbgPrintfW(u"  +OnEnterRecVideo()");
  // Nothing of the last recording may be reported or deleted by this one.
  m_recorder.Prepare();
  CErrorFrame frame;
  const bool bDone = frame.Run([&] {
    // The start sound, unless the focus is still running.
    if (!(AutoFocusState() & AF_FOCUSING)) PlayCameraSound(SOUND_REC_START, SOUND_FLAGS_EFFECT);
    ClearAutoFocusBits(AF_FOCUSING);
    // The file.
    if (m_prefs.byVideoFormat == VIDEO_FORMAT_AVI) Sleep(kAviNameDelayMs);
    CWString strFile;
    CWString strPrefix;
    const int nName = m_storage.BuildCaptureFileName(strFile, strPrefix, m_prefs.nFilenameType(),
                                                     GetVideoFormat(m_prefs.byVideoFormat).nFileFormat);
    if (nName != 0) RaiseErrorCode(static_cast<DWORD>(nName));
    SetBaseMode(CM_REC_VIDEO);
    DWORD dwCalls = 0;
    if (RegReadDword(kActiveCallCountPath, &dwCalls, HKEY_LOCAL_MACHINE) && dwCalls != 0)
      UpdateOsdItem(OSD_ITEM_IN_CALL, -1, true);
    // The engine and the driver's record.
    if (const int nOpen = m_recorder.Open(BuildRecordSetup(), strFile); nOpen != 0)
      RaiseErrorCode(static_cast<DWORD>(nOpen));
    m_recorder.ClearOutcome();
    // The backlight stays on for the whole recording.
    m_nSavedKeepBacklight = m_prefs.bKeepBacklight;
    m_prefs.bKeepBacklight = 1;
    if (const int nBegin = m_session.BeginCameraStream(); nBegin != 0) RaiseErrorCode(static_cast<DWORD>(nBegin));
    m_dwRecordKeyTick = GetTickCount();
    m_dwShownRecordSeconds = 0xFFFFFFFF;
    SetTimer(m_hWnd, IDT_RECORD_TIME, kRecordTimerMs, nullptr);
  });
  if (bDone) return;
  const int nCode = static_cast<int>(frame.Error()->GetErrorCode());
  frame.End();
  NKDbgPrintfW(u"[Cam-AP] : the recording did not start, %d", nCode);
  // The recording steps of the leave end what was started and abandon the file.
  SetBaseMode(CM_REC_VIDEO);
  m_recorder.AbortSave();
  LeaveCurrentMode();
  m_nLastError = LAST_ERROR_CAPTURE;
  ShowOsdErrorBox(IDS_VIDEO_START_FAILED, 0, nCode);
}

void CZOCameraApp::OnLeaveRecVideo() {
  NKDbgPrintfW(u"  +OnLeaveRecVideo()");
  if (BaseModeBits() != CM_REC_VIDEO) {
    NKDbgPrintfW(u"Not in a recording now =0x%x", CurrentMode());
    MessageBeep(0xFFFFFFFF);
    return;
  }
  SetBaseMode(CM_IDLE);
  // No driver callback runs once the session ended, so the recorder's state is ours from here.
  if (m_session.IsStreaming()) m_session.EndCameraStream();
  if (const CaptureProfile* pProfile = CurrentCaptureProfile()) {
    if ((pProfile->dwProperty & PROP_VIDEO) && (pProfile->dwProperty & PROP_FLASH) && (m_dwFlashMode & 0x2))
      m_driver.Camera_FlashLight(CAMERA_FLASH_OFF);
  }
  if (m_nSavedKeepBacklight >= 0) m_prefs.bKeepBacklight = m_nSavedKeepBacklight;
  m_nSavedKeepBacklight = -1;
  KillTimer(m_hWnd, IDT_RECORD_TIME);
  const RecordOutcome outcome = m_recorder.Close();
  if (!m_bPowerLost) PlayCameraSound(SOUND_REC_STOP, SOUND_FLAGS_EFFECT);
  if (m_driver.IsBound()) m_session.ReleaseAutoFocus();
  {
    COsdUpdateGuard guard(m_osd, OsdRepaint::kNone);
    UpdateOsdItem(OSD_ITEM_RECORDING_MARK, -1, false);
  }
  if (outcome.nBoxMessage != 0) {
    m_nLastError = LAST_ERROR_CAPTURE;
    NKDbgPrintfW(u"[Cam-AP] : recording box %u : %s", outcome.nBoxMessage,
                 static_cast<LPCWSTR>(outcome.strErrorText));
    ShowMessageBox(IDS_APP_CAPTION, outcome.nBoxMessage, 0, outcome.strErrorText, BOX_BUTTONS_CLOSE, 0);
    if (!outcome.bKept) Sleep(kErrorBoxDelayMs);
  }
  if (outcome.bKept)
    m_strLastCapture = outcome.strFile;
  else
    m_strLastCapture.Empty();
  NKDbgPrintfW(u"[Cam-AP] : recording %s %s, %lu ms", outcome.bKept ? u"kept" : u"not kept",
               static_cast<LPCWSTR>(outcome.strFile), outcome.dwDurationMs);
}

// ---- The clip's review ----

bool CZOCameraApp::BuildClipReviewScreen() {
  int rw = 0, rh = 0, w = 0, h = 0;
  ReviewPictureSize(rw, rh, w, h);
  const RECT& rcView = m_preview.m_rcView;
  // The driver's frame is the preview rectangle on its side, in even sizes.
  const int nFrameWidth = (static_cast<int>(rcView.bottom - rcView.top) + 1) & ~1;
  const int nFrameHeight = (static_cast<int>(rcView.right - rcView.left) + 1) & ~1;
  const int nTurn = m_anOrientationCode[2];
  const bool bTurnedByReview = nTurn == IP_ROTATE_90 || nTurn == IP_ROTATE_270;
  std::vector<BYTE> view;
  if (const LPBYTE pFrame = m_recorder.LastFrame();
      pFrame && ClipReviewPicture(std::span<const BYTE>(pFrame, m_recorder.LastFrameBytes()), nFrameWidth,
                                  nFrameHeight, rw, rh, bTurnedByReview, view) &&
      BuildReviewScreen(view, rw, rh, false))
    return true;
  m_reviewScreen.assign(static_cast<size_t>(OSD_SCREEN_WIDTH) * OSD_SCREEN_HEIGHT, 0);
  return false;
}

// ---- The stop command and the timer ----

void CZOCameraApp::StopRecordCommand() {
  // The engine, the limits and the key may all ask; only the first stop finds a recording.
  if (BaseModeBits() != CM_REC_VIDEO) {
    NKDbgPrintfW(u"[Cam-AP] : IDC_CMD_STOP_RECORD : no recording runs, mode 0x%x", CurrentMode());
    return;
  }
  const bool bLost = m_recorder.IsLost();
  {
    COsdUpdateGuard guard(m_osd, OsdRepaint::kWindow);
    m_recorder.MarkStopByUser();
    LeaveCurrentMode();
  }
  // The counter showed the recording time: it goes back to the time left, which the clip used up.
  m_storage.UpdateCapacityCounter();
  // An error box holds the camera; its answer brings the preview back.
  if (m_dwCurrentMode & CM_MSGBOX) return;
  const bool bClipKept = !bLost && !m_bPowerLost;
  if (bClipKept && m_prefs.bActionScreen()) {
    // The clip's review: its last frame with the review's buttons and time-out. A request is
    // answered from the review's accept, as for a picture.
    InvalidateRect(m_hWnd, nullptr, FALSE);
    if (!BuildClipReviewScreen()) NKDbgPrintfW(u"[Cam-AP] : the clip's review has no picture");
    Switch2Review();
    OfferVideoShare();
    return;
  }
  if ((m_dwCurrentMode & CM_IPC) && bClipKept) {
    // A clip for another program without the review: the kept clip is accepted as it is, and the
    // camera closes as after a reply.
    const bool bKept = !m_strLastCapture.IsEmpty() && m_captureService.RequestingWindow() != nullptr;
    ReturnRequire(bKept ? 0 : 1);
    PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
    return;
  }
  if (m_dwCurrentMode & CM_IPC) {
    // A request whose clip was lost: the camera stays for another try.
    InvalidateRect(m_hWnd, nullptr, FALSE);
    ShowReviewAgain();
    OfferVideoShare();
    ReEnterPreview(1, 1);
    return;
  }
  if (m_bPowerLost && !m_strLastCapture.IsEmpty()) {
    // A recording the suspend interrupted is not kept.
    if (!DeleteFileW(m_strLastCapture))
      NKDbgPrintfW(u"[Cam-AP] : DeleteFile(%s) failed, %d", static_cast<LPCWSTR>(m_strLastCapture),
                   static_cast<int>(GetLastError()));
    m_strLastCapture.Empty();
  }
  // A card taken out during the recording: back to main memory.
  const int nStorage = m_prefs.nStorageIndex();
  if (nStorage != 0 && nStorage >= static_cast<int>(EnumerateStorage().size())) {
    m_prefs.SetStorageIndex(0);
    OnCommand(IDC_CMD_STORAGE, 0, 0);
  }
  OfferVideoShare();
  ReEnterPreview(1, 1);
  UpdateOsdInfo();
}

void CZOCameraApp::RecordingDisplayStep() {
  FastPaintRecording();
  (void)m_recorder.OnRecordTimer();
  const DWORD dwNow = GetTickCount();
  if (dwNow - m_dwRecordKeyTick > kKeepAwakeMs) {
    m_dwRecordKeyTick = dwNow;
    keybd_event(kKeepAwakeKey, 0, KEYEVENTF_SILENT, 0);
  }
}

void CZOCameraApp::OnAvEncoderMessage(UINT uMsg, WPARAM wParam) {
  if (!m_recorder.HasEngine()) {
    NKDbgPrintfW(u"[Cam-AP] : recording engine message %u (%u) : no recording runs", uMsg,
                 static_cast<DWORD>(wParam));
    return;
  }
  m_recorder.OnEncoderMessage(uMsg);
}
