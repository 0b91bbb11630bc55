// CStillShot: the handshake of the two frames, the encode (the driver for its own format, else the
// program with its EXIF), the encode thread and its bounded join.
#include "camera/still_shot.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "base/string_ids.h"
#include "camera/capture_file.h"
#include "camera/jpeg_driver_params.h"
#include "camera/jpeg_encoder.h"
#include "camera/jpeg_exif.h"
#include "camera/preview.h"
#include "platform/debug.h"
#include "platform/kernel.h"

namespace {

constexpr LPCWSTR kCaptureEventName = u"EVENT_FOR_IMAGE_CAPTURE";
constexpr LPCWSTR kCbSyncEventName = u"EVENT_FOR_IMAGE_CB_SYNC";
constexpr int kLargeSizeCode = 128;
constexpr DWORD kFormatPassThrough = 0x1000002;

// The message a failed picture write shows: the storage is full, or another file error.
int PictureFileError(DWORD dwError) {
  if (dwError == 0) return 0;
  return dwError == ERROR_DISK_FULL ? static_cast<int>(IDS_ERR_DISK_FULL) : static_cast<int>(IDS_ERR_FILE);
}

int CreateShotEvent(LPCWSTR pszName, UniqueEvent& event) {
  event.reset(CreateEventW(nullptr, FALSE, FALSE, pszName));
  if (!event) return STILL_ERR_EVENT;
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    event.reset();
    return STILL_ERR_CAPTURE;
  }
  return 0;
}

}  // namespace

CStillShot::~CStillShot() {
  if (!m_htEncodeImage) return;
  WaitForSingleObject(m_htEncodeImage.get(), INFINITE);
}

// ---- The handshake ----

int CStillShot::BeginShot() {
  EndShot();
  if (const int n = CreateShotEvent(kCaptureEventName, m_hImgSnapEvent); n != 0) return n;
  if (const int n = CreateShotEvent(kCbSyncEventName, m_hCbSyncEvent); n != 0) {
    m_hImgSnapEvent.reset();
    return n;
  }
  m_nFramesAccepted = 0;
  m_bCbSyncWaited = 0;
  m_pSnapFrame = nullptr;
  m_nSnapLength = 0;
  m_nCaptureCallbacks = 0;
  m_nCaptureError = 0;
  m_bCaptureAbortedByPowerOff = false;
  m_state = StillShotState::kAwaitFirst;
  return 0;
}

void CStillShot::EndShot() {
  m_hImgSnapEvent.reset();
  m_hCbSyncEvent.reset();
  m_state = StillShotState::kClosed;
}

bool CStillShot::OnCaptureFrame(LPBYTE pFrame, DWORD nLength, DWORD nAckWaitMs) {
  const StillShotState state = m_state.load();
  if (state != StillShotState::kAwaitFirst && state != StillShotState::kAwaitSecond) return false;
  // A shot has two frames; a stray third never replaces the one being encoded.
  if (m_nFramesAccepted.fetch_add(1) >= 2) return false;
  m_nSnapLength = nLength;
  m_pSnapFrame = pFrame;
  m_nCaptureError = 0;
  SetEvent(m_hImgSnapEvent.get());
  if (m_bCbSyncWaited.exchange(1) == 1) {
    m_bCbSyncWaited = 0;
  } else {
    NKDbgPrintfW(u" CaptureCB WaitForSingleObject CB sync");
    WaitForSingleObject(m_hCbSyncEvent.get(), nAckWaitMs);
    NKDbgPrintfW(u"[Cam-AP] %d : capture cb", GetTickCount());
  }
  return true;
}

StillFrameWait CStillShot::WaitNextFrame(DWORD nTimeoutMs) {
  const StillShotState state = m_state.load();
  if (state != StillShotState::kAwaitFirst && state != StillShotState::kAwaitSecond)
    return StillFrameWait::kNotWaiting;
  const bool bArrived = WaitForSingleObject(m_hImgSnapEvent.get(), nTimeoutMs) == WAIT_OBJECT_0;
  ++m_nCaptureCallbacks;
  if (state == StillShotState::kAwaitFirst) {
    if (bArrived) {
      m_state = StillShotState::kAwaitSecond;
      return StillFrameWait::kFirst;
    }
    NKDbgPrintfW(u" SetEvent CB sync");
    Acknowledge();
    m_nCaptureError = STILL_ERR_NO_FRAME;
    m_state = StillShotState::kNoFirst;
    return StillFrameWait::kNoFirst;
  }
  m_state = StillShotState::kSecondTaken;
  if (bArrived) return StillFrameWait::kSecond;
  // The first frame went back to the driver with its acknowledgement: nothing valid to encode.
  m_pSnapFrame = nullptr;
  m_nSnapLength = 0;
  return StillFrameWait::kNoSecond;
}

void CStillShot::Acknowledge() {
  if (m_hCbSyncEvent) SetEvent(m_hCbSyncEvent.get());
}

void CStillShot::DropForPowerOff() {
  m_bCaptureAbortedByPowerOff = true;
  m_state = StillShotState::kDropped;
  Acknowledge();
}

// ---- The save ----

int CStillShot::PrepareSave(BOOL bWriteFile) {
  m_job = StillSaveJob{};
  const int nResult = m_host.PrepareSnapSave(m_job, m_record, bWriteFile);
  if (nResult != 0) {
    m_nCaptureError = nResult;
    if (bWriteFile) m_host.SnapSaveFinished(m_job, nResult);
  }
  return nResult;
}

int CStillShot::EncodeImage(LPBYTE pOut) {
  NKDbgPrintfW(u"[Camera-AP] : +++++++++EncodeImage+++++++++++++");
  const StillFrameRecord& rec = m_record;
  const StillSaveJob& job = m_job;
  int nResult = 0;
  const int w = rec.nFrameWidth, h = rec.nFrameHeight;
  const int pw = rec.nPictureWidth, ph = rec.nPictureHeight;
  const DWORD dwFormat = rec.dwFrameFormat;
  const bool bPacked = dwFormat == STILL_FORMAT_PACKED422;
  const size_t nFrameBytes = StillFrameBytes(dwFormat, w, h);
  if (m_state.load() == StillShotState::kDropped) {
    nResult = STILL_ERR_CAPTURE;
  } else if (!rec.pFrame || nFrameBytes == 0 || rec.nFrameBytes < nFrameBytes || pw <= 0 || ph <= 0) {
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
    } else if (dwFormat != STILL_FORMAT_INTERLEAVED && dwFormat != kFormatPassThrough) {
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

int CStillShot::SaveSnapImage(LPBYTE pFrame, size_t nFrameBytes, int nWidth, int nHeight, DWORD dwFormat,
                              const BYTE* pThumbSrc, BOOL bWriteFile, LPBYTE pOut) {
  NKDbgPrintfW(u"  +SaveSnapImage()");
  const StillSaveJob& job = m_job;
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
      input.nPictureWidth = static_cast<DWORD>(m_record.nPictureWidth);
      input.nPictureHeight = static_cast<DWORD>(m_record.nPictureHeight);
      DWORD nOutput = 0;
      input.pnOutputSize = &nOutput;
      EncodeJpegParams params{};
      FillEncodeJpegParams(params, input);
      const BOOL bEncoded = m_host.DriverEncodeJpeg(&params);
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

DWORD CStillShot::EncodeImageThread(LPVOID pParam) {
  auto* pShot = static_cast<CStillShot*>(pParam);
  const int nResult = pShot->EncodeImage(nullptr);
  pShot->m_nSnapSaveResult = nResult;
  pShot->m_host.PostSnapSaveResult(pShot->m_dwSnapSerial, nResult, pShot->m_job.driver.nShotOrientation);
  return 0;
}

bool CStillShot::StartEncodeThread() {
  if (m_htEncodeImage) return false;
  m_nSnapSaveResult = 0;
  m_bSnapSavePending = true;
  ++m_dwSnapSerial;
  m_htEncodeImage.reset(
      CreateThread(nullptr, 0, &CStillShot::EncodeImageThread, this, CREATE_SUSPENDED, nullptr));
  if (!m_htEncodeImage) {
    m_bSnapSavePending = false;
    return false;
  }
  SetThreadPriority(m_htEncodeImage.get(), THREAD_PRIORITY_BELOW_NORMAL);
  ResumeThread(m_htEncodeImage.get());
  return true;
}

bool CStillShot::Join(DWORD nBoundMs) {
  if (!m_htEncodeImage) return true;
  NKDbgPrintfW(u"    +WaitForSingleObject(m_htEncodeImage)");
  SetThreadPriority(m_htEncodeImage.get(), THREAD_PRIORITY_NORMAL);
  if (WaitForSingleObject(m_htEncodeImage.get(), nBoundMs) != WAIT_OBJECT_0) {
    NKDbgPrintfW(u"[Cam-AP] : m_htEncodeImage still runs after %u ms", nBoundMs);
    return false;
  }
  m_htEncodeImage.reset();
  NKDbgPrintfW(u"    -WaitForSingleObject(m_htEncodeImage)");
  return true;
}

bool CStillShot::IsSaving() const {
  return m_htEncodeImage && WaitForSingleObject(m_htEncodeImage.get(), 0) == WAIT_TIMEOUT;
}

bool CStillShot::TakeFinishedSave(int* pnResult) {
  if (!m_bSnapSavePending || m_htEncodeImage) return false;
  m_bSnapSavePending = false;
  *pnResult = m_nSnapSaveResult.load();
  return true;
}
