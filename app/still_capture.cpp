// The application's side of a still shot (CStillShot holds the shot): the capture callback, the two
// frames in their order, the quick view, the save job's names, stamp and settings, and the joins.
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/app_string_ids.h"
#include "app/win_main.h"
#include "app/zo_camera_app.h"
#include "base/unique_handle.h"
#include "base/string_ids.h"
#include "camera/capture_file.h"
#include "camera/jpeg_driver_params.h"
#include "camera/jpeg_encoder.h"
#include "camera/jpeg_exif.h"
#include "camera/preview.h"
#include "camera/still_capture.h"
#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/gdi.h"
#include "platform/image_processing.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "platform/winuser.h"

namespace {

constexpr DWORD kCallbackWaitMs = 10000;
constexpr int kReviewStampFont = 12;
constexpr int kStampMarginX = 15;
constexpr int kStampMarginY = 5;
// The second bit of the capture progress: the second frame has been taken.
constexpr DWORD VS_SECOND_FRAME_TAKEN = 1u << 20;
// How long a join waits for the encode thread before it reports the hang; a picture of the largest
// size is written in well under a second.
constexpr DWORD kEncodeJoinBoundMs = 20000;

constexpr LPCWSTR kImageKey = u"SOFTWARE\\Tarsk\\Camera\\Image";

// The stamp's colour and date format from the registry, their defaults when missing.
void ReadStampSettings(DWORD& dwColor, CWString& strFormat) {
  dwColor = STAMP_DEFAULT_COLOR;
  strFormat = CWString();
  HKEY hOpened = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kImageKey, 0, KEY_READ, &hOpened) != ERROR_SUCCESS) return;
  const UniqueRegKey key(hOpened);
  const HKEY hKey = key.get();
  DWORD dwType = 0, dwValue = 0, cb = sizeof(dwValue);
  if (RegQueryValueExW(hKey, u"StampTxtColor", nullptr, &dwType, reinterpret_cast<LPBYTE>(&dwValue), &cb) ==
          ERROR_SUCCESS &&
      dwType == REG_DWORD)
    dwColor = dwValue & 0xFFFFFF;
  WCHAR szFormat[261] = {};
  cb = sizeof(szFormat) - sizeof(WCHAR);
  if (RegQueryValueExW(hKey, u"StampFormat", nullptr, &dwType, reinterpret_cast<LPBYTE>(szFormat), &cb) ==
          ERROR_SUCCESS &&
      dwType == REG_SZ)
    strFormat = CWString(szFormat);
}

}  // namespace

// ---- The capture callback and the two frames ----

void CZOCameraApp::CaptureCallback(LPBYTE pFrame, DWORD nLength, DWORD nLength2) {
  CZOCameraApp* pApp = RunningApp();
  if (!pApp || !pFrame || nLength == 0 || !pApp->m_pSaveBuf || pApp->m_bPowerKeyPressed) {
    NKDbgPrintfW(u"  (X) Invalid parameter");
    return;
  }
  CZOCameraApp& app = *pApp;
  NKDbgPrintfW(u" CaptureCBFcn + Add %x, nLen %d, nLen2 %d",
               static_cast<DWORD>(reinterpret_cast<uintptr_t>(pFrame)), nLength, nLength2);
  if (!(app.m_dwViewState & VS_FIRST_FRAME_READY)) {
    app.SetViewStateBits(VS_CAPTURE_PROGRESS, false);
    app.SetViewStateBits(VS_FIRST_FRAME_READY, true);
  }
  if ((app.m_dwViewState & VS_CAPTURE_PROGRESS) ||
      !app.m_still.OnCaptureFrame(pFrame, nLength, kCallbackWaitMs)) {
    NKDbgPrintfW(u"  (X) Already got the snapped image buffer");
    return;
  }
  NKDbgPrintfW(u" CaptureCBFcn -");
}

void CZOCameraApp::StartCaptureImage() {
  NKDbgPrintfW(u"  +StartCaptureImage");
  int nResult = 0;
  if (!m_still.IsShotOpen() || !m_pSaveBuf) nResult = ERR_WRONG_MODE;
  // The two frames in their order: the first is shown and acknowledged, the second saved.
  for (int nFrame = 1; nResult == 0 && nFrame <= 2; ++nFrame) {
    const StillFrameWait wait = m_still.WaitNextFrame(kCallbackWaitMs);
    if (wait == StillFrameWait::kNoFirst) {
      NKDbgPrintfW(u"ERR_GET_IMAGEFRAME)");
      m_session.EndCameraStream();
      OnLeaveRecImage();
      m_nLastError = LAST_ERROR_CAPTURE;
      ShowOsdErrorBox(IDS_NO_SPACE_PICTURE, STILL_ERR_NO_FRAME, 0);
      return;
    }
    if (wait == StillFrameWait::kNotWaiting) {
      nResult = ERR_WRONG_MODE;
      break;
    }
    if (nFrame == 2) {
      // Progress before the stream ends: a late callback is dropped before it touches anything.
      // The events stay open until OnLeaveRecImage, after the stream has ended.
      SetViewStateBits(VS_SECOND_FRAME_TAKEN, true);
      m_session.EndCameraStream();
      if (wait == StillFrameWait::kNoSecond) NKDbgPrintfW(u"[Cam-AP] : Can't get image 2nd callback");
    } else {
      if (m_bPowerLost) {
        // The device is going down: the shot is dropped unsaved and the preview comes back at the
        // resume.
        NKDbgPrintfW(u"[Camera-AP] : +++++++++StartCaptureImage() : Detect Power off++++++++");
        m_still.DropForPowerOff();
        m_session.EndCameraStream();
        NKDbgPrintfW(u"[Camera-AP] :-------------StartCaptureImage() : Detect Power off----------");
        OnLeaveRecImage();
        m_bRestartAtResume = 1;
        return;
      }
      if (m_prefs.bShutterSound() || m_bFES) {
        NKDbgPrintfW(u"+CamGFunc::CamPlaySound");
        PlayShutterSound();
        NKDbgPrintfW(u"-CamGFunc::CamPlaySound");
      }
    }
    nResult = StartCaptureImage2(nFrame);
  }
  if (nResult == 0) {
    NKDbgPrintfW(u"  -StartCaptureImage()");
    return;
  }
  // A review the first frame opened ends with the shot.
  if (m_dwCurrentMode & CM_REVIEW) {
    SetModeFlags(CM_REVIEW, false);
    KillTimer(m_hWnd, IDT_REVIEW_DURATION);
  }
  OnLeaveRecImage();
  ReEnterPreview(1, 1);
  m_nLastError = LAST_ERROR_CAPTURE;
  if (nResult == STILL_ERR_NO_FRAME)
    ShowOsdErrorBox(IDS_NO_SPACE_PICTURE, STILL_ERR_NO_FRAME, 0);
  else
    ShowOsdErrorBox(IDS_NO_SPACE_PICTURE, 0, nResult);
}

int CZOCameraApp::StartCaptureImage2(int nFrame) {
  NKDbgPrintfW(u"  +StartCaptureImage2()");
  auto done = [](int n) {
    NKDbgPrintfW(u"  -StartCaptureImage2()");
    return n;
  };
  StillFrameRecord& rec = m_still.Record();
  rec = StillFrameRecord{};
  rec.nFrameWidth = m_session.m_sizeSensor.cx;
  rec.nFrameHeight = m_session.m_sizeSensor.cy;
  SIZE sizePicture{};
  m_session.GetImageCaptureSize(sizePicture);
  rec.nPictureWidth = sizePicture.cx;
  rec.nPictureHeight = sizePicture.cy;
  rec.dwFrameFormat = STILL_FORMAT_INTERLEAVED;
  rec.pFrame = m_still.Frame();
  rec.pWork = m_pSaveBuf;
  rec.nWorkBytes = m_nSaveBufSize;
  rec.bScaleDone = TRUE;
  // The driver's frame must hold what its size says before anything reads it.
  const size_t nFrameBytes = StillFrameBytes(STILL_FORMAT_INTERLEAVED, rec.nFrameWidth, rec.nFrameHeight);
  rec.nFrameBytes = nFrameBytes;
  const bool bFrameUsable = rec.pFrame && nFrameBytes != 0 && m_still.FrameLength() >= nFrameBytes;
  const bool bQuickView =
      (m_ahViewBitmaps[0] && m_apViewBits[0] && m_prefs.bActionScreen()) || (m_dwCurrentMode & CM_IPC);

  if (nFrame == 1) {
    if (bQuickView && bFrameUsable) {
      ShowQuickView();
    } else {
      NKDbgPrintfW(u" SetEvent CB sync");
      m_still.Acknowledge();
    }
    // Only a review on the screen hands the encode to its thread; without one the shot ends here.
    m_bQuickView = (m_dwCurrentMode & CM_REVIEW) ? 1 : 0;
    return done(0);
  }

  // The second frame: planar for the program's encoder unless the driver encodes it as it is.
  if (!bFrameUsable) return done(STILL_ERR_NO_FRAME);
  if (StillFrameGoesPlanar(sizePicture, SIZE{rec.nFrameWidth, rec.nFrameHeight}, CurrentCaptureSize())) {
    const size_t nScratch = nFrameBytes / 3;
    std::vector<BYTE> heapScratch;
    std::span<BYTE> scratch(m_pSaveBuf, m_nSaveBufSize);
    if (scratch.size() < nScratch) {
      heapScratch.resize(nScratch);
      scratch = heapScratch;
    }
    if (!InterleavedToPlanar(std::span<BYTE>(rec.pFrame, nFrameBytes), scratch, rec.nFrameWidth,
                             rec.nFrameHeight))
      return done(STILL_ERR_BAD_ARGS);
    rec.dwFrameFormat = STILL_FORMAT_PLANAR;
  }
  rec.bScaleDone = sizePicture.cx == rec.nFrameWidth && sizePicture.cy == rec.nFrameHeight ? TRUE : FALSE;
  if (const int nName = m_still.PrepareSave(TRUE); nName != 0) return done(nName);

  if (m_bQuickView) {
    if (m_still.StartEncodeThread()) return done(0);
    // Without a thread the picture is still saved, on this thread.
    NKDbgPrintfW(u"[Cam-AP] : encode thread not started, encoding here");
  }
  const int nEncode = m_still.EncodeImage(nullptr);
  SnapSaveFinished(m_still.Job(), nEncode);
  if (nEncode != 0) return done(nEncode);
  if (m_still.CaptureError() != 0) return done(ERR_WRONG_MODE);
  if (m_bQuickView) return done(0);
  ReEnterPreview(1, 1);
  return done(0);
}

// ---- The quick view ----

void CZOCameraApp::ReviewPictureSize(int& rw, int& rh, int& w, int& h) const {
  const RECT& rcView = m_preview.m_rcView;
  w = std::min<int>(static_cast<int>(rcView.right - rcView.left), OSD_SCREEN_WIDTH) & ~1;
  h = std::min<int>(static_cast<int>(rcView.bottom - rcView.top), OSD_SCREEN_HEIGHT) & ~1;
  // The sensor lies on its side: with a quarter-turn code the review image is built across and
  // turned for the display at the end.
  const int nTurn = m_anOrientationCode[2];
  const bool bQuarter = nTurn == IP_ROTATE_90 || nTurn == IP_ROTATE_270;
  rw = bQuarter ? h : w;
  rh = bQuarter ? w : h;
}

void CZOCameraApp::ShowQuickView() {
  const StillFrameRecord& rec = m_still.Record();
  int rw = 0, rh = 0, w = 0, h = 0;
  ReviewPictureSize(rw, rh, w, h);
  // The whole frame scaled to the review size straight from the driver's frame: the handshake
  // holds the driver until this is done.
  std::vector<BYTE> view;
  if (rw >= 2 && rh >= 2) {
    view.resize(StillFrameBytes(STILL_FORMAT_PLANAR, rw, rh));
    const size_t nViewLuma = static_cast<size_t>(rw) * static_cast<size_t>(rh);
    const YUV420Planes viewPlanes{view.data(), view.data() + nViewLuma, view.data() + nViewLuma + nViewLuma / 4,
                                  static_cast<WORD>(rw), static_cast<WORD>(rh), 0};
    if (rec.nFrameBytes < StillFrameBytes(STILL_FORMAT_INTERLEAVED, rec.nFrameWidth, rec.nFrameHeight) ||
        gScaleInterleavedFrame(rec.pFrame, rec.nFrameWidth, rec.nFrameHeight, &viewPlanes) != 0)
      view.clear();
  }
  // The driver may go on: the first frame is no longer read.
  NKDbgPrintfW(u" SetEvent CB sync");
  m_still.Acknowledge();
  if (view.empty() || !BuildReviewScreen(view, rw, rh, true)) {
    NKDbgPrintfW(u"[Cam-AP] : no review picture for %dx%d", rw, rh);
    return;
  }
  Switch2Review();
}

bool CZOCameraApp::BuildReviewScreen(std::span<const BYTE> view, int rw, int rh, bool bStamp) {
  int nRw = 0, nRh = 0, w = 0, h = 0;
  ReviewPictureSize(nRw, nRh, w, h);
  if (rw != nRw || rh != nRh || rw < 2 || rh < 2 || view.size() < StillFrameBytes(STILL_FORMAT_PLANAR, rw, rh))
    return false;
  const RECT& rcView = m_preview.m_rcView;
  const int nTurn = m_anOrientationCode[2];
  const bool bQuarter = nTurn == IP_ROTATE_90 || nTurn == IP_ROTATE_270;
  // The review image is the first view bitmap (24 bits, top-down).
  BITMAP bm{};
  const bool bBitmap = m_ahViewBitmaps[0] && GetObjectW(m_ahViewBitmaps[0], sizeof(bm), &bm) == sizeof(bm) &&
                       bm.bmBits && bm.bmBitsPixel == 24 && bm.bmHeight != 0;
  const int nBitmapHeight = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
  if (!bBitmap || rw > bm.bmWidth || rh > nBitmapHeight) return false;
  const std::span<BYTE> image(static_cast<BYTE*>(bm.bmBits),
                              static_cast<size_t>(bm.bmWidthBytes) * static_cast<size_t>(nBitmapHeight));
  if (!PlanarToBgr24(view, rw, rh, image, bm.bmWidthBytes)) return false;
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  if (bStamp && m_prefs.bDateStamp() && (m_dwRunFlags & RF_SUPPORT_DATE_STAMP) && pProfile &&
      (pProfile->dwProperty & PROFILE_PROP_DATE_STAMP)) {
    DrawDateStamp(m_ahViewBitmaps[0], rw, rh, kReviewStampFont, kStampMarginX, kStampMarginY);
  }
  std::vector<uint16_t> picture(static_cast<size_t>(rw) * static_cast<size_t>(rh));
  std::vector<uint16_t> turned(picture.size());
  if (!Bgr24ToRgb565(image, rw, rh, bm.bmWidthBytes, picture)) return false;
  // A turned OSD turns the picture by half a circle first.
  if (m_bChangeOsdOrientation && m_anOrientationCode[0] != 1 &&
      gRotateRGB16(picture.data(), turned.data(), rw, rh, 0, 0, rw, rh, 0, 0, rw, rh, IP_ROTATE_180) == 0)
    picture.swap(turned);
  if (bQuarter) {
    if (gRotateRGB16(picture.data(), turned.data(), rw, rh, 0, 0, rw, rh, 0, 0, w, h, nTurn) != 0) return false;
    picture.swap(turned);
  }
  m_reviewScreen.assign(static_cast<size_t>(OSD_SCREEN_WIDTH) * OSD_SCREEN_HEIGHT, 0);
  BlitRect(std::span<BYTE>(reinterpret_cast<BYTE*>(m_reviewScreen.data()), m_reviewScreen.size() * 2),
           static_cast<int>(rcView.left), static_cast<int>(rcView.top), OSD_SCREEN_WIDTH, OSD_SCREEN_HEIGHT,
           std::span<const BYTE>(reinterpret_cast<const BYTE*>(picture.data()), picture.size() * 2), w, h, 2,
           FALSE);
  return true;
}

void CZOCameraApp::Switch2Review() {
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  NKDbgPrintfW(u"  +Switch2Review()");
  SetModeFlags(CM_REVIEW, true);
  const bool bStartTimer =
      !(pProfile && pProfile->dwType == CAPTURE_TYPE_CONTACT_PICTURE && m_prefs.bQuickSendContact);
  if (m_prefs.nActionScreen() != 3 && bStartTimer && !(m_dwCurrentMode & CM_IPC)) {
    SetTimer(m_hWnd, IDT_REVIEW_DURATION, 250, nullptr);
    m_dwReviewStartTick = GetTickCount();
  }
  NKDbgPrintfW(u"+++[Camera]+++ Switch2Review");
  // The review's buttons replace the live view's controls before the screen is shown.
  UpdateOsdInfo();
  // The shown screen into display memory while the program has the display.
  const DisplayBufferInfo& info = m_preview.m_displayInfo;
  if (m_reviewScreen.size() == static_cast<size_t>(OSD_SCREEN_WIDTH) * OSD_SCREEN_HEIGHT && IsInFront() &&
      m_preview.IsOpen() && info.pFramePointer && info.wFormat == 1 && info.cxStride == 2 &&
      ::ReadDisplayOrientation() == m_nDisplayRotation) {
    POINT ptOrigin{0, 0};
    ClientToScreen(m_hWnd, &ptOrigin);
    auto* pDisplay = static_cast<BYTE*>(info.pFramePointer);
    for (int y = 0; y < OSD_SCREEN_HEIGHT; ++y) {
      const int dy = ptOrigin.y + y;
      if (dy < 0 || dy >= info.cyPixels) continue;
      const int x0 = std::max<int>(0, -ptOrigin.x);
      const int x1 = std::min<int>(OSD_SCREEN_WIDTH, info.cxPixels - ptOrigin.x);
      if (x1 <= x0) continue;
      std::memcpy(pDisplay + static_cast<ptrdiff_t>(dy) * info.cyStride + (ptOrigin.x + x0) * 2,
                  m_reviewScreen.data() + static_cast<size_t>(y) * OSD_SCREEN_WIDTH + static_cast<size_t>(x0),
                  static_cast<size_t>(x1 - x0) * 2);
    }
  }
  NKDbgPrintfW(u"---[Camera]--- Switch2Review");
  NKDbgPrintfW(u"  -Switch2Review()");
  // A contact picture is offered to a contact at once, over its review.
  if (pProfile && pProfile->dwType == CAPTURE_TYPE_CONTACT_PICTURE && m_prefs.bQuickSendContact &&
      !(m_dwCurrentMode & CM_IPC))
    ShowChoiceBox(IDS_CONTACT_PICTURE_CAPTION, IDS_ASSIGN_TO_CONTACT, BOX_BUTTONS_YES_NO,
                  BOX_REASON_QUICK_CONTACT, false);
}

// ---- The save job ----

int CZOCameraApp::PrepareSnapSave(StillSaveJob& job, const StillFrameRecord& rec, BOOL bWriteFile) {
  StorageSettings numbers = Settings();
  job.anNumbers = {numbers.nImageFileNumber, numbers.nGpsFileNumber, numbers.nImageFolderNumber,
                   numbers.nFolderDate};
  if (bWriteFile) {
    CWString strPrefix;
    const int nName = m_storage.BuildCaptureFileName(job.strPath, strPrefix, numbers.nFilenameType,
                                                     m_storage.CurrentFormatCode());
    if (nName != 0) return nName;
  }
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  const DWORD dwType = pProfile ? pProfile->dwType : CAPTURE_TYPE_PHOTO;
  job.chQuality = numbers.chJpegQuality;
  job.nCaptureSize = CurrentCaptureSize();
  job.bFlash =
      pProfile && pProfile->IsStill() && (pProfile->dwProperty & PROFILE_PROP_FLASH) && (m_dwFlashMode & 0x1)
          ? TRUE
          : FALSE;
  job.exif = LoadExifSettings();
  GetLocalTime(&job.stLocal);
  if (GPS_POSITION position{}; dwType == CAPTURE_TYPE_GPS_PHOTO && m_gps.GetPositionCopy(&position))
    job.bGps = ExifGpsFromPositionRecord(&position, sizeof position, &job.gps);
  job.bUpsideDown = m_bChangeOsdOrientation && m_anOrientationCode[0] != 1 && dwType != CAPTURE_TYPE_PANORAMA;
  job.driver.bChangeOsdOrientation = m_bChangeOsdOrientation != 0;
  job.driver.nShotOrientation = m_nShotOrientation;
  job.driver.bEncodePortrait = m_nEncodePortrait != 0;
  job.driver.type = static_cast<CameraCaptureType>(dwType);
  job.driver.chQuality = numbers.chJpegQuality;
  // The screen-size copy has the picture's orientation.
  const int nLong = std::max(m_nOsdWidth, m_nOsdHeight), nShort = std::min(m_nOsdWidth, m_nOsdHeight);
  const bool bLandscape = rec.nPictureWidth >= rec.nPictureHeight;
  job.sizeThumb = bLandscape ? SIZE{nLong, nShort} : SIZE{nShort, nLong};
  // The stamp is drawn here, on the UI thread; the encode only blends its pixels.
  job.nStampLocation = m_nStampLocation;
  if (m_prefs.bDateStamp() && (m_dwRunFlags & RF_SUPPORT_DATE_STAMP) && pProfile &&
      (pProfile->dwProperty & PROFILE_PROP_DATE_STAMP) && m_hStampBitmap) {
    // The bitmap as it was allocated: the capture size may have changed since.
    BITMAP bm{};
    if (GetObjectW(m_hStampBitmap, sizeof(bm), &bm) == sizeof(bm) && bm.bmBits && bm.bmBitsPixel == 24 &&
        bm.bmWidth > 0 && bm.bmHeight != 0) {
      const int nStampHeight = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
      const std::span<BYTE> bits(static_cast<BYTE*>(bm.bmBits),
                                 static_cast<size_t>(bm.bmWidthBytes) * static_cast<size_t>(nStampHeight));
      std::fill(bits.begin(), bits.end(), BYTE{0});
      DrawDateStamp(m_hStampBitmap, bm.bmWidth, nStampHeight, StampFontHeight(job.nCaptureSize),
                    kStampMarginX, kStampMarginY);
      job.stamp = StampImage{bits, bm.bmWidth, nStampHeight, bm.bmWidthBytes};
      job.bStamp = true;
    }
  }
  return 0;
}

void CZOCameraApp::SnapSaveFinished(const StillSaveJob& job, int nResult) {
  if (nResult != 0) {
    StorageSettings s = Settings();
    s.nImageFileNumber = job.anNumbers[0];
    s.nGpsFileNumber = job.anNumbers[1];
    s.nImageFolderNumber = job.anNumbers[2];
    s.nFolderDate = job.anNumbers[3];
    return;
  }
  m_strLastCapture = job.strPath;
  m_storage.UpdateCapacityCounter();
}

void CZOCameraApp::PostSnapSaveResult(DWORD dwSerial, int nResult, int nShotOrientation) {
  if (nResult != 0) {
    // A picture that was not saved is not reviewed: the review of this shot ends and tells the
    // failure (unless the UI thread has joined the thread and done so already).
    PostMessageW(m_hWnd, WM_SNAP_SAVE_FAILED, static_cast<WPARAM>(dwSerial), 0);
  } else {
    // The review redraws once the picture is on disk.
    PostMessageW(m_hWnd, WM_REVIEW_FRAME, static_cast<WPARAM>(nShotOrientation), 0);
  }
}

BOOL CZOCameraApp::DriverEncodeJpeg(EncodeJpegParams* pParams) {
  return m_driver.Camera_EncodeJPEG(pParams);
}

int CZOCameraApp::BeginSnapSave(BOOL bWriteFile) {
  return m_still.PrepareSave(bWriteFile);
}

void CZOCameraApp::FinishSnapSave(int nResult, BOOL bWriteFile) {
  if (bWriteFile) SnapSaveFinished(m_still.Job(), nResult);
}

bool CZOCameraApp::JoinBurstThread(DWORD nBoundMs) {
  if (!m_htBurstThread) return true;
  NKDbgPrintfW(u"    +WaitForSingleObject(m_htBurstThread)");
  SetThreadPriority(m_htBurstThread.get(), THREAD_PRIORITY_NORMAL);
  if (WaitForSingleObject(m_htBurstThread.get(), nBoundMs) != WAIT_OBJECT_0) {
    NKDbgPrintfW(u"[Cam-AP] : m_htBurstThread still runs after %u ms", nBoundMs);
    return false;
  }
  m_htBurstThread.reset();
  NKDbgPrintfW(u"    -WaitForSingleObject(m_htBurstThread)");
  return true;
}

bool CZOCameraApp::WaitCaptureThreads(BOOL bWaitCursor) {
  (void)bWaitCursor;  // the simulated shell has no wait cursor
  // Every worker that exists is joined, whatever the profile has become since it started.
  bool bJoined = JoinBurstThread(kEncodeJoinBoundMs);
  if (bJoined && m_bSeriesPending) SettleSeries();
  bJoined = m_still.Join(kEncodeJoinBoundMs) && bJoined;
  // A threaded save is finished here whoever joined the thread.
  if (int nResult = 0; m_still.TakeFinishedSave(&nResult)) {
    SnapSaveFinished(m_still.Job(), nResult);
    if (nResult != 0) {
      m_nLastError = LAST_ERROR_CAPTURE;
      ShowOsdErrorBox(IDS_NO_SPACE_PICTURE, 0, nResult);
    }
  }
  return bJoined;
}

void CZOCameraApp::DrawDateStamp(HBITMAP hBitmap, int nWidth, int nHeight, int nFontHeight, int nMarginX,
                                 int nMarginY) {
  if (!hBitmap) return;
  DWORD dwColor = 0;
  CWString strFormat;
  ReadStampSettings(dwColor, strFormat);
  // Black is the blend's transparent colour: a black stamp would vanish, so it is drawn just above.
  if (dwColor == 0) dwColor = 0x010101;
  SYSTEMTIME st{};
  GetLocalTime(&st);
  const CWString strText = FormatStampText(strFormat, st);
  HDC hWindowDC = GetDC(m_hWnd);
  const UniqueMemoryDC dc(CreateCompatibleDC(hWindowDC));
  LOGFONTW lf{};
  if (HGDIOBJ hCurrent = hWindowDC ? GetCurrentObject(hWindowDC, OBJ_FONT) : nullptr)
    GetObjectW(hCurrent, sizeof(lf), &lf);
  if (hWindowDC) ReleaseDC(m_hWnd, hWindowDC);
  if (!dc) return;
  const HDC hDC = dc.get();
  lf.lfHeight = nFontHeight;
  lf.lfWidth = 0;
  // Declared after the DC, so the font is deleted only once the DC no longer holds it.
  const UniqueFont font(CreateFontIndirectW(&lf));
  const HFONT hFont = font.get();
  HGDIOBJ hOldBitmap = SelectObject(hDC, hBitmap);
  HGDIOBJ hOldFont = hFont ? SelectObject(hDC, hFont) : nullptr;
  SetBkMode(hDC, TRANSPARENT);
  // COLORREF is red in the low byte; the registry value is too.
  SetTextColor(hDC, dwColor);
  RECT rc{0, 0, nWidth, nHeight};
  DrawTextW(hDC, strText, -1, &rc, DT_CALCRECT | DT_SINGLELINE);
  const LONG cx = rc.right - rc.left, cy = rc.bottom - rc.top;
  const bool bRight = m_nStampLocation == STAMP_BOTTOM_RIGHT || m_nStampLocation == STAMP_TOP_RIGHT;
  const bool bBottom = m_nStampLocation == STAMP_BOTTOM_RIGHT || m_nStampLocation == STAMP_BOTTOM_LEFT;
  rc.left = bRight ? nWidth - nMarginX - cx : nMarginX;
  rc.top = bBottom ? nHeight - nMarginY - cy : nMarginY;
  rc.right = rc.left + cx;
  rc.bottom = rc.top + cy;
  DrawTextW(hDC, strText, -1, &rc, DT_SINGLELINE);
  if (hOldFont) SelectObject(hDC, hOldFont);
  SelectObject(hDC, hOldBitmap);
}
