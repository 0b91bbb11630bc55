// The still shot from the driver's two callbacks to the JPEG file: the handshake, the quick view,
// the frame record, the encode (the driver for its own format, else the program with its EXIF),
// the encode thread and the file write.
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/app_string_ids.h"
#include "app/win_main.h"
#include "app/zo_camera_app.h"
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
constexpr int kLargeSizeCode = 128;
constexpr int kReviewStampFont = 12;
constexpr int kStampMarginX = 15;
constexpr int kStampMarginY = 5;
// The second bit of the capture progress: the second frame has been taken.
constexpr DWORD VS_SECOND_FRAME_TAKEN = 1u << 20;

// The message a failed picture write shows: the storage is full, or another file error.
int PictureFileError(DWORD dwError) {
  if (dwError == 0) return 0;
  return dwError == ERROR_DISK_FULL ? static_cast<int>(IDS_ERR_DISK_FULL) : static_cast<int>(IDS_ERR_FILE);
}

constexpr LPCWSTR kImageKey = u"SOFTWARE\\Tarsk\\Camera\\Image";

// The stamp's colour and date format from the registry, their defaults when missing.
void ReadStampSettings(DWORD& dwColor, CWString& strFormat) {
  dwColor = STAMP_DEFAULT_COLOR;
  strFormat = CWString();
  HKEY hKey = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kImageKey, 0, KEY_READ, &hKey) != ERROR_SUCCESS) return;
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
  RegCloseKey(hKey);
}

}  // namespace

// ---- The capture callback and the handshake ----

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
  // A shot has two frames; a stray third never replaces the one being encoded.
  if ((app.m_dwViewState & VS_CAPTURE_PROGRESS) || app.m_nSnapFrames.fetch_add(1) >= 2) {
    NKDbgPrintfW(u"  (X) Already got the snapped image buffer");
    return;
  }
  app.m_nSnapLength = nLength;
  app.m_pSnapFrame = pFrame;
  app.m_nCaptureError = 0;
  SetEvent(app.m_hImgSnapEvent);
  if (app.m_bCbSyncWaited.exchange(1) == 1) {
    app.m_bCbSyncWaited = 0;
  } else {
    NKDbgPrintfW(u" CaptureCB WaitForSingleObject CB sync");
    WaitForSingleObject(app.m_hCbSyncEvent, kCallbackWaitMs);
    NKDbgPrintfW(u"[Cam-AP] %d : capture cb", GetTickCount());
  }
  NKDbgPrintfW(u" CaptureCBFcn -");
}

void CZOCameraApp::StartCaptureImage() {
  NKDbgPrintfW(u"  +StartCaptureImage");
  int nResult = 0;
  if (!m_hImgSnapEvent || !m_pSaveBuf) {
    nResult = ERR_WRONG_MODE;
  } else {
    const bool bArrived = WaitForSingleObject(m_hImgSnapEvent, kCallbackWaitMs) == WAIT_OBJECT_0;
    const int nCallback = ++m_nCaptureCallbacks;
    if (!bArrived && nCallback == 1) {
      NKDbgPrintfW(u" SetEvent CB sync");
      SetEvent(m_hCbSyncEvent);
      NKDbgPrintfW(u"ERR_GET_IMAGEFRAME)");
      m_nCaptureError = STILL_ERR_NO_FRAME;
      m_session.EndCameraStream();
      OnLeaveRecImage();
      m_nLastError = LAST_ERROR_CAPTURE;
      ShowOsdErrorBox(IDS_NO_SPACE_PICTURE, STILL_ERR_NO_FRAME, 0);
      return;
    }
    if (nCallback >= 2) {
      // Progress before the stream ends: a late callback is dropped before it touches anything.
      // The events stay open until OnLeaveRecImage, after the stream has ended.
      SetViewStateBits(VS_SECOND_FRAME_TAKEN, true);
      m_session.EndCameraStream();
      if (!bArrived) {
        // The first frame went back to the driver with its acknowledgement: nothing valid to encode.
        NKDbgPrintfW(u"[Cam-AP] : Can't get image 2nd callback");
        m_pSnapFrame = nullptr;
      }
    }
    if (nCallback == 1) {
      if (m_bPowerLost) {
        NKDbgPrintfW(u"[Camera-AP] : +++++++++StartCaptureImage() : Detect Power off++++++++");
        SetEvent(m_hCbSyncEvent);
        m_session.EndCameraStream();
        NKDbgPrintfW(u"[Camera-AP] :-------------StartCaptureImage() : Detect Power off----------");
        return;
      }
      if (m_prefs.bShutterSound() || m_bFES) {
        NKDbgPrintfW(u"+CamGFunc::CamPlaySound");
        PlayShutterSound();
        NKDbgPrintfW(u"-CamGFunc::CamPlaySound");
      }
    }
    nResult = StartCaptureImage2();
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

int CZOCameraApp::StartCaptureImage2() {
  NKDbgPrintfW(u"  +StartCaptureImage2()");
  auto done = [](int n) {
    NKDbgPrintfW(u"  -StartCaptureImage2()");
    return n;
  };
  const int nCallback = m_nCaptureCallbacks;
  StillFrameRecord& rec = m_snapRecord;
  rec = StillFrameRecord{};
  rec.nFrameWidth = m_session.m_sizeSensor.cx;
  rec.nFrameHeight = m_session.m_sizeSensor.cy;
  SIZE sizePicture{};
  m_session.GetImageCaptureSize(sizePicture);
  rec.nPictureWidth = sizePicture.cx;
  rec.nPictureHeight = sizePicture.cy;
  rec.dwFrameFormat = STILL_FORMAT_INTERLEAVED;
  rec.pFrame = m_pSnapFrame;
  rec.pWork = m_pSaveBuf;
  rec.nWorkBytes = m_nSaveBufSize;
  rec.bScaleDone = TRUE;
  // The driver's frame must hold what its size says before anything reads it.
  const size_t nFrameBytes = StillFrameBytes(STILL_FORMAT_INTERLEAVED, rec.nFrameWidth, rec.nFrameHeight);
  rec.nFrameBytes = nFrameBytes;
  const bool bFrameUsable = rec.pFrame && nFrameBytes != 0 && m_nSnapLength >= nFrameBytes;
  const bool bQuickView =
      (m_ahViewBitmaps[0] && m_apViewBits[0] && m_prefs.bActionScreen()) || (m_dwCurrentMode & CM_IPC);

  if (nCallback <= 1) {
    if (bQuickView && bFrameUsable) {
      ShowQuickView();
    } else {
      NKDbgPrintfW(u" SetEvent CB sync");
      SetEvent(m_hCbSyncEvent);
    }
    // Only a review on the screen hands the encode to its thread; without one the shot ends here.
    m_bQuickView = (m_dwCurrentMode & CM_REVIEW) ? 1 : 0;
    StartCaptureImage();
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
  if (const int nName = BeginSnapSave(TRUE); nName != 0) {
    FinishSnapSave(nName, TRUE);
    return done(nName);
  }

  if (m_bQuickView) {
    m_nSnapSaveResult = 0;
    m_bSnapSavePending = 1;
    ++m_dwSnapSerial;
    m_htEncodeImage =
        CreateThread(nullptr, 0, &CZOCameraApp::EncodeImageThread, this, CREATE_SUSPENDED, nullptr);
    if (m_htEncodeImage) {
      SetThreadPriority(m_htEncodeImage, THREAD_PRIORITY_BELOW_NORMAL);
      ResumeThread(m_htEncodeImage);
      return done(0);
    }
    // Without a thread the picture is still saved, on this thread.
    NKDbgPrintfW(u"[Cam-AP] : encode thread not started, encoding here");
    m_bSnapSavePending = 0;
  }
  const int nEncode = EncodeImage(nullptr);
  FinishSnapSave(nEncode, TRUE);
  if (nEncode != 0) return done(nEncode);
  if (m_nCaptureError != 0) return done(ERR_WRONG_MODE);
  if (m_bQuickView) return done(0);
  ReEnterPreview(1, 1);
  return done(0);
}

// ---- The quick view ----

void CZOCameraApp::ShowQuickView() {
  const StillFrameRecord& rec = m_snapRecord;
  const RECT& rcView = m_preview.m_rcView;
  const int w = std::min<int>(static_cast<int>(rcView.right - rcView.left), OSD_SCREEN_WIDTH) & ~1;
  const int h = std::min<int>(static_cast<int>(rcView.bottom - rcView.top), OSD_SCREEN_HEIGHT) & ~1;
  // The sensor lies on its side: with a quarter-turn code the review image is built across and
  // turned for the display at the end.
  const int nTurn = m_anOrientationCode[2];
  const bool bQuarter = nTurn == IP_ROTATE_90 || nTurn == IP_ROTATE_270;
  const int rw = bQuarter ? h : w, rh = bQuarter ? w : h;
  // The review image is the first view bitmap (24 bits, top-down).
  BITMAP bm{};
  const bool bBitmap = GetObjectW(m_ahViewBitmaps[0], sizeof(bm), &bm) == sizeof(bm) && bm.bmBits &&
                       bm.bmBitsPixel == 24 && bm.bmHeight != 0;
  const int nBitmapHeight = bm.bmHeight < 0 ? -bm.bmHeight : bm.bmHeight;
  bool bBuilt = false;
  if (bBitmap && rw >= 2 && rh >= 2 && rw <= bm.bmWidth && rh <= nBitmapHeight) {
    // The whole frame scaled to the review size straight from the driver's frame: the handshake
    // holds the driver until this is done.
    std::vector<BYTE> view(StillFrameBytes(STILL_FORMAT_PLANAR, rw, rh));
    const size_t nViewLuma = static_cast<size_t>(rw) * static_cast<size_t>(rh);
    const YUV420Planes viewPlanes{view.data(), view.data() + nViewLuma, view.data() + nViewLuma + nViewLuma / 4,
                                  static_cast<WORD>(rw), static_cast<WORD>(rh), 0};
    const std::span<BYTE> image(static_cast<BYTE*>(bm.bmBits),
                                static_cast<size_t>(bm.bmWidthBytes) * static_cast<size_t>(nBitmapHeight));
    bBuilt = rec.nFrameBytes >= StillFrameBytes(STILL_FORMAT_INTERLEAVED, rec.nFrameWidth, rec.nFrameHeight) &&
             gScaleInterleavedFrame(rec.pFrame, rec.nFrameWidth, rec.nFrameHeight, &viewPlanes) == 0 &&
             PlanarToBgr24(view, rw, rh, image, bm.bmWidthBytes);
  }
  // The driver may go on: the first frame is no longer read.
  NKDbgPrintfW(u" SetEvent CB sync");
  SetEvent(m_hCbSyncEvent);
  if (!bBuilt) {
    NKDbgPrintfW(u"[Cam-AP] : no review picture for %dx%d", rw, rh);
    return;
  }
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  if (m_prefs.bDateStamp() && (m_dwRunFlags & RF_SUPPORT_DATE_STAMP) && pProfile &&
      (pProfile->dwProperty & PROFILE_PROP_DATE_STAMP)) {
    DrawDateStamp(m_ahViewBitmaps[0], rw, rh, kReviewStampFont, kStampMarginX, kStampMarginY);
  }
  std::vector<uint16_t> picture(static_cast<size_t>(rw) * static_cast<size_t>(rh));
  std::vector<uint16_t> turned(picture.size());
  const std::span<const BYTE> image(
      static_cast<const BYTE*>(bm.bmBits),
      static_cast<size_t>(bm.bmWidthBytes) * static_cast<size_t>(nBitmapHeight));
  if (!Bgr24ToRgb565(image, rw, rh, bm.bmWidthBytes, picture)) return;
  // A turned OSD turns the picture by half a circle first.
  if (m_bChangeOsdOrientation && m_anOrientationCode[0] != 1 &&
      gRotateRGB16(picture.data(), turned.data(), rw, rh, 0, 0, rw, rh, 0, 0, rw, rh, IP_ROTATE_180) == 0)
    picture.swap(turned);
  if (bQuarter) {
    if (gRotateRGB16(picture.data(), turned.data(), rw, rh, 0, 0, rw, rh, 0, 0, w, h, nTurn) != 0) return;
    picture.swap(turned);
  }
  m_reviewScreen.assign(static_cast<size_t>(OSD_SCREEN_WIDTH) * OSD_SCREEN_HEIGHT, 0);
  BlitRect(std::span<BYTE>(reinterpret_cast<BYTE*>(m_reviewScreen.data()), m_reviewScreen.size() * 2),
           static_cast<int>(rcView.left), static_cast<int>(rcView.top), OSD_SCREEN_WIDTH, OSD_SCREEN_HEIGHT,
           std::span<const BYTE>(reinterpret_cast<const BYTE*>(picture.data()), picture.size() * 2), w, h, 2,
           FALSE);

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
  if (IsInFront() && m_preview.IsOpen() && info.pFramePointer && info.wFormat == 1 && info.cxStride == 2 &&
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

// ---- Encode and save ----

DWORD CZOCameraApp::EncodeImageThread(LPVOID pParam) {
  auto* pApp = static_cast<CZOCameraApp*>(pParam);
  const int nResult = pApp->EncodeImage(nullptr);
  pApp->m_nSnapSaveResult = nResult;
  if (nResult != 0) {
    // A picture that was not saved is not reviewed: the review of this shot ends and tells the
    // failure (unless the UI thread has joined this thread and done so already).
    PostMessageW(pApp->m_hWnd, WM_SNAP_SAVE_FAILED, static_cast<WPARAM>(pApp->m_dwSnapSerial), 0);
  } else {
    // The review redraws once the picture is on disk.
    PostMessageW(pApp->m_hWnd, WM_REVIEW_FRAME, static_cast<WPARAM>(pApp->m_snapJob.driver.nShotOrientation),
                 0);
  }
  return 0;
}

int CZOCameraApp::EncodeImage(LPBYTE pOut) {
  NKDbgPrintfW(u"[Camera-AP] : +++++++++EncodeImage+++++++++++++");
  StillFrameRecord& rec = m_snapRecord;
  const StillSaveJob& job = m_snapJob;
  int nResult = 0;
  const int w = rec.nFrameWidth, h = rec.nFrameHeight;
  const int pw = rec.nPictureWidth, ph = rec.nPictureHeight;
  const DWORD dwFormat = rec.dwFrameFormat;
  const bool bPacked = dwFormat == STILL_FORMAT_PACKED422;
  const size_t nFrameBytes = StillFrameBytes(dwFormat, w, h);
  if (!rec.pFrame || nFrameBytes == 0 || rec.nFrameBytes < nFrameBytes || pw <= 0 || ph <= 0) {
    nResult = STILL_ERR_BAD_ARGS;
  }
  std::span<BYTE> frame(rec.pFrame, nResult == 0 ? nFrameBytes : 0);
  std::vector<BYTE> heapWork;
  std::span<BYTE> work(rec.pWork, rec.pWork ? rec.nWorkBytes : 0);
  if (nResult == 0 && job.bUpsideDown && dwFormat == STILL_FORMAT_PLANAR) {
    if (work.size() < nFrameBytes) {
      heapWork.resize(nFrameBytes);
      work = heapWork;
    }
    FlipPlanarUpsideDown(frame, work, w, h);
  }
  // The screen-size copy of a large picture becomes the EXIF thumbnail.
  m_thumbSource.clear();
  if (nResult == 0 && job.nCaptureSize >= kLargeSizeCode && dwFormat == STILL_FORMAT_PLANAR &&
      job.sizeThumb.cx > 0 && job.sizeThumb.cy > 0) {
    m_thumbSource.resize(StillFrameBytes(STILL_FORMAT_PLANAR, job.sizeThumb.cx, job.sizeThumb.cy));
    if (!ScaleFrame(frame, m_thumbSource, w, h, job.sizeThumb.cx, job.sizeThumb.cy, STILL_FORMAT_PLANAR))
      m_thumbSource.clear();
  }
  std::vector<BYTE> scaled;
  std::span<BYTE> picture = frame;
  const bool bScale = nResult == 0 && !rec.bScaleDone && (pw != w || ph != h);
  if (nResult == 0) {
    if (bPacked) {
      if (bScale) {
        scaled.resize(StillFrameBytes(dwFormat, pw, ph));
        if (!ScalePacked422(frame, w, h, scaled, pw, ph, true)) nResult = STILL_ERR_BAD_ARGS;
        picture = scaled;
      }
      if (nResult == 0) ReversePackedGroups(picture);
    } else if (dwFormat == STILL_FORMAT_PLANAR) {
      if (bScale) {
        scaled.resize(StillFrameBytes(dwFormat, pw, ph));
        if (!ScaleFrame(frame, scaled, w, h, pw, ph, STILL_FORMAT_PLANAR)) nResult = STILL_ERR_BAD_ARGS;
        picture = scaled;
      }
    } else if (dwFormat != STILL_FORMAT_INTERLEAVED && dwFormat != 0x1000002) {
      nResult = STILL_ERR_BAD_ARGS;
    }
  }
  if (nResult == 0) {
    // The driver's own format keeps the frame's size; the others now have the picture's.
    const int ew = dwFormat == STILL_FORMAT_INTERLEAVED ? w : (bScale ? pw : w);
    const int eh = dwFormat == STILL_FORMAT_INTERLEAVED ? h : (bScale ? ph : h);
    nResult = SaveSnapImage(picture.data(), picture.size(), ew, eh, dwFormat,
                            m_thumbSource.empty() ? nullptr : m_thumbSource.data(), pOut == nullptr, pOut);
  } else {
    m_nCaptureError = nResult;
  }
  NKDbgPrintfW(u"[Camera-AP] : ---------------EncodeImage--------------------");
  return nResult;
}

int CZOCameraApp::BeginSnapSave(BOOL bWriteFile) {
  StillSaveJob& job = m_snapJob;
  job = StillSaveJob{};
  StorageSettings numbers = Settings();
  job.anNumbers = {numbers.nImageFileNumber, numbers.nGpsFileNumber, numbers.nImageFolderNumber,
                   numbers.nFolderDate};
  if (bWriteFile) {
    CWString strPrefix;
    const int nName = m_storage.BuildCaptureFileName(job.strPath, strPrefix, numbers.nFilenameType,
                                                     m_storage.CurrentFormatCode());
    if (nName != 0) {
      m_nCaptureError = nName;
      return nName;
    }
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
  if (dwType == CAPTURE_TYPE_GPS_PHOTO && m_bHasGpsPosition)
    job.bGps = ExifGpsFromPositionRecord(&m_gpsPosition, sizeof(m_gpsPosition), &job.gps);
  job.bUpsideDown = m_bChangeOsdOrientation && m_anOrientationCode[0] != 1 && dwType != CAPTURE_TYPE_PANORAMA;
  job.driver.bChangeOsdOrientation = m_bChangeOsdOrientation != 0;
  job.driver.nShotOrientation = m_nShotOrientation;
  job.driver.bEncodePortrait = m_nEncodePortrait != 0;
  job.driver.type = static_cast<CameraCaptureType>(dwType);
  job.driver.chQuality = numbers.chJpegQuality;
  // The screen-size copy has the picture's orientation.
  const int nLong = std::max(m_nOsdWidth, m_nOsdHeight), nShort = std::min(m_nOsdWidth, m_nOsdHeight);
  const bool bLandscape = m_snapRecord.nPictureWidth >= m_snapRecord.nPictureHeight;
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

int CZOCameraApp::SaveSnapImage(LPBYTE pFrame, size_t nFrameBytes, int nWidth, int nHeight, DWORD dwFormat,
                                const BYTE* pThumbSrc, BOOL bWriteFile, LPBYTE pOut) {
  NKDbgPrintfW(u"  +SaveSnapImage()");
  const StillSaveJob& job = m_snapJob;
  int nResult = 0;
  if (bWriteFile && job.strPath.IsEmpty()) nResult = STILL_ERR_BAD_ARGS;
  const bool bStampFormat = dwFormat == STILL_FORMAT_INTERLEAVED || dwFormat == STILL_FORMAT_PLANAR ||
                            dwFormat == STILL_FORMAT_PACKED422;
  if (nResult == 0 && job.bStamp && bStampFormat)
    BlendDateStamp(job.stamp, std::span<BYTE>(pFrame, nFrameBytes), nWidth, nHeight, dwFormat,
                   job.nStampLocation);

  const BYTE* pEncoded = nullptr;
  size_t nEncoded = 0;
  std::vector<BYTE> encoded;
  if (nResult == 0) {
    NKDbgPrintfW(u"[Camera-AP] : Encode format : %d", static_cast<int>(dwFormat));
    if (StillUsesDriverEncoder(dwFormat, job.nCaptureSize)) {
      JpegDriverEncodeInput input = job.driver;
      input.pSource = pFrame;
      input.nSourceWidth = static_cast<DWORD>(nWidth);
      input.nSourceHeight = static_cast<DWORD>(nHeight);
      input.nPictureWidth = static_cast<DWORD>(m_snapRecord.nPictureWidth);
      input.nPictureHeight = static_cast<DWORD>(m_snapRecord.nPictureHeight);
      DWORD nOutput = 0;
      input.pnOutputSize = &nOutput;
      EncodeJpegParams params{};
      FillEncodeJpegParams(params, input);
      const BOOL bEncoded = m_driver.Camera_EncodeJPEG(&params);
      if (!bEncoded || !params.pOutput || nOutput == 0) {
        nResult = STILL_ERR_NO_DATA;
      } else {
        pEncoded = params.pOutput;
        nEncoded = nOutput;
      }
    } else {
      JpegPictureInput input;
      input.pFrame = pFrame;
      input.nFrameBytes = nFrameBytes;
      input.nWidth = nWidth;
      input.nHeight = nHeight;
      input.dwFormat = dwFormat;
      input.bFlash = job.bFlash;
      input.dwQualityBit = JpegQualityBitFromLetter(job.chQuality);
      if (pThumbSrc) {
        input.pThumbSrc = pThumbSrc;
        input.nThumbSrcBytes = StillFrameBytes(dwFormat, job.sizeThumb.cx, job.sizeThumb.cy);
        input.nThumbWidth = job.sizeThumb.cx;
        input.nThumbHeight = job.sizeThumb.cy;
      }
      input.pGps = job.bGps ? &job.gps : nullptr;
      encoded.resize(nFrameBytes + 256 * 1024);
      const int nEncode =
          EncodePictureWithExif(input, job.exif, job.stLocal, encoded.data(), encoded.size(), &nEncoded);
      if (nEncode == JPEG_ENCODE_BAD_ARGUMENT)
        nResult = STILL_ERR_BAD_ARGS;
      else if (nEncode != JPEG_ENCODE_OK || nEncoded == 0)
        nResult = STILL_ERR_NO_DATA;
      pEncoded = encoded.data();
    }
  }
  if (nResult == 0 && bWriteFile) {
    const DWORD dwWrite = WriteCaptureFile(job.strPath, pEncoded, static_cast<DWORD>(nEncoded));
    if (dwWrite != 0)
      NKDbgPrintfW(u"  (X) SaveSnapImage : write %s failed, %u", static_cast<LPCWSTR>(job.strPath), dwWrite);
    nResult = PictureFileError(dwWrite);
  } else if (nResult == 0 && nEncoded > nFrameBytes) {
    // The caller's room is the picture's frame bytes.
    nResult = STILL_ERR_NO_DATA;
  } else if (nResult == 0 && pOut) {
    std::memcpy(pOut, pEncoded, nEncoded);
  }
  if (nResult != 0) {
    m_nCaptureError = nResult;
    NKDbgPrintfW(u"  (X) SaveSnapImage : error %d", nResult);
  } else {
    m_nEncodedBytes = static_cast<DWORD>(nEncoded);
    NKDbgPrintfW(u"    Save Image OK");
  }
  NKDbgPrintfW(u"  -SaveSnapImage()");
  return nResult;
}

void CZOCameraApp::FinishSnapSave(int nResult, BOOL bWriteFile) {
  if (!bWriteFile) return;
  if (nResult != 0) {
    StorageSettings s = Settings();
    s.nImageFileNumber = m_snapJob.anNumbers[0];
    s.nGpsFileNumber = m_snapJob.anNumbers[1];
    s.nImageFolderNumber = m_snapJob.anNumbers[2];
    s.nFolderDate = m_snapJob.anNumbers[3];
    return;
  }
  m_strLastCapture = m_snapJob.strPath;
  m_storage.UpdateCapacityCounter();
}

void CZOCameraApp::WaitCaptureThreads(BOOL bWaitCursor) {
  (void)bWaitCursor;  // the simulated shell has no wait cursor
  // Every worker that exists is joined, whatever the profile has become since it started.
  const auto join = [](HANDLE& hThread, LPCWSTR pszEnter, LPCWSTR pszLeave, LPCWSTR pszName) {
    if (!hThread) return;
    NKDbgPrintfW(pszEnter);
    SetThreadPriority(hThread, THREAD_PRIORITY_NORMAL);
    // The wait has no end by design (the picture must be complete); a slow one says so.
    while (WaitForSingleObject(hThread, 5000) == WAIT_TIMEOUT)
      NKDbgPrintfW(u"[Cam-AP] : still waiting for %s", pszName);
    CloseHandle(hThread);
    hThread = nullptr;
    NKDbgPrintfW(pszLeave);
  };
  join(m_htBurstThread, u"    +WaitForSingleObject(m_htBurstThread)", u"    -WaitForSingleObject(m_htBurstThread)",
       u"m_htBurstThread");
  join(m_htEncodeImage, u"    +WaitForSingleObject(m_htEncodeImage)", u"    -WaitForSingleObject(m_htEncodeImage)",
       u"m_htEncodeImage");
  // A threaded save is finished here whoever joined the thread.
  if (m_bSnapSavePending && !m_htEncodeImage) {
    m_bSnapSavePending = 0;
    const int nResult = m_nSnapSaveResult;
    FinishSnapSave(nResult, TRUE);
    if (nResult != 0) {
      m_nLastError = LAST_ERROR_CAPTURE;
      ShowOsdErrorBox(IDS_NO_SPACE_PICTURE, 0, nResult);
    }
  }
}

void CZOCameraApp::SetGpsPosition(const GPS_POSITION* pPosition) {
  constexpr DWORD kNeeded = GPS_VALID_UTC_TIME | GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
  if (pPosition && (pPosition->dwValidFields & kNeeded) == kNeeded) {
    m_gpsPosition = *pPosition;
    m_bHasGpsPosition = 1;
  } else {
    m_gpsPosition = GPS_POSITION{};
    m_bHasGpsPosition = 0;
  }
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
  HDC hDC = CreateCompatibleDC(hWindowDC);
  if (!hDC) {
    if (hWindowDC) ReleaseDC(m_hWnd, hWindowDC);
    return;
  }
  LOGFONTW lf{};
  if (HGDIOBJ hCurrent = hWindowDC ? GetCurrentObject(hWindowDC, OBJ_FONT) : nullptr)
    GetObjectW(hCurrent, sizeof(lf), &lf);
  lf.lfHeight = nFontHeight;
  lf.lfWidth = 0;
  HFONT hFont = CreateFontIndirectW(&lf);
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
  if (hFont) DeleteObject(hFont);
  DeleteDC(hDC);
  if (hWindowDC) ReleaseDC(m_hWnd, hWindowDC);
}
