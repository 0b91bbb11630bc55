// The application's side of the burst, sports and panorama types: the series' names and save, its
// frame callbacks and thread, WM_BURST_FINISHED, the panorama shots with their strip, the stitched
// picture and the guide.
#include <algorithm>
#include <cstring>
#include <vector>

#include "app/app_string_ids.h"
#include "app/win_main.h"
#include "app/zo_camera_app.h"
#include "base/paths.h"
#include "base/string_ids.h"
#include "camera/capture_file.h"
#include "camera/preview.h"
#include "camera/still_capture.h"
#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/image_processing.h"
#include "platform/kernel.h"
#include "platform/winuser.h"

namespace {

// Takes burst, sports and panorama shots from the driver's frames to saved files and a review
// screen. For a series, PrepareSeries settles sizes, names and memory first, the driver's
// callbacks pass frames to m_series, and the thread begun by StartSeries runs the series, which
// reaches the application through CAppSeriesHost. Window messages then bring the result back to
// the UI side, where the finish handlers build the review. A panorama shot instead waits for its
// two frames in place, joins the second to a strip and saves either the shot or the finished
// strip. Both paths share m_still's frame record and the m_pSaveBuf work buffer, so two encodes
// must not overlap.
constexpr DWORD kCallbackWaitMs = 10000;
// The composition's colour key (5-5-5): where the live picture shows.
constexpr WORD kComposedColorKey = 0x0020;
// What the device keeps free while a burst holds its encoded frames.
constexpr int64_t kSeriesMemoryReserve = 204800;
// The burst sound does not hold the driver's thread.
constexpr DWORD kSeriesSoundFlags = SND_RESOURCE | SND_NOWAIT | SND_ASYNC;
constexpr DWORD VS_SECOND_FRAME_TAKEN = 1u << 20;

bool IsSeriesType(DWORD dwType) {
  return dwType == CAPTURE_TYPE_BURST || dwType == CAPTURE_TYPE_SPORTS;
}

// The raw pointer passed to CreateThread does not keep the application alive, so the object must
// outlast this thread. The thread's exit code is what Run returns.
DWORD SeriesThreadProc(LPVOID pParam) {
  return static_cast<CZOCameraApp*>(pParam)->m_series.Run();
}

// Turns a Win32 error into the string id an error box can show. Zero stays zero, so callers can go
// on testing the result as success or failure.
int FileErrorMessage(DWORD dwError) {
  if (dwError == 0) return 0;
  return dwError == ERROR_DISK_FULL ? static_cast<int>(IDS_ERR_DISK_FULL) : static_cast<int>(IDS_ERR_FILE);
}

// The planar picture src (sw x sh) fitted into a black planar canvas of cw x ch, keeping its shape,
// each side a multiple of 4 and centred.
std::vector<BYTE> FitIntoCanvas(std::span<const BYTE> src, int sw, int sh, int cw, int ch) {
  std::vector<BYTE> canvas(StillFrameBytes(STILL_FORMAT_PLANAR, cw, ch), 0);
  const size_t nLuma = static_cast<size_t>(cw) * static_cast<size_t>(ch);
  // Neutral chroma is 128, not 0. With the zeroed luma it gives black bars around the picture,
  // while zero chroma would tint them.
  std::fill(canvas.begin() + static_cast<ptrdiff_t>(nLuma), canvas.end(), BYTE{128});
  if (sw <= 0 || sh <= 0) return canvas;
  // Full width is tried first, and the 64-bit product keeps large strips from overflowing. A
  // 1600x400 strip in a 320x240 canvas gives 320 * 400 / 1600 = 80 rows, which fits.
  int fw = cw, fh = static_cast<int>(static_cast<int64_t>(cw) * sh / sw);
  // A tall picture is bound by the height instead: 400x1600 in 320x240 first gives 1280 rows, so
  // the height becomes 240 and the width 240 * 400 / 1600 = 60.
  if (fh > ch) {
    fh = ch;
    fw = static_cast<int>(static_cast<int64_t>(ch) * sw / sh);
  }
  fw &= ~3;
  fh &= ~3;
  // Rounding down can leave nothing of a very long strip: 6400x20 in a width of 320 gives 1 row,
  // rounded to 0. The plain black canvas is returned then, as it is when scaling fails.
  if (fw < 4 || fh < 4) return canvas;
  std::vector<BYTE> fitted(StillFrameBytes(STILL_FORMAT_PLANAR, fw, fh));
  if (!ScaleFrame(src, fitted, sw, sh, fw, fh, STILL_FORMAT_PLANAR)) return canvas;
  // The offsets are even because the chroma planes have half the resolution. An odd offset would
  // put the colour half a sample away from its luma.
  const int x0 = ((cw - fw) / 2) & ~1, y0 = ((ch - fh) / 2) & ~1;
  const size_t nFitLuma = static_cast<size_t>(fw) * static_cast<size_t>(fh);
  for (int y = 0; y < fh; ++y)
    std::memcpy(canvas.data() + static_cast<size_t>(y0 + y) * static_cast<size_t>(cw) + static_cast<size_t>(x0),
                fitted.data() + static_cast<size_t>(y) * static_cast<size_t>(fw), static_cast<size_t>(fw));
  // The two chroma planes follow the luma, each a quarter of its size. For 320x240 they begin at
  // bytes 76800 and 96000, and rows, widths and offsets are all halved in them.
  for (int nPlane = 0; nPlane < 2; ++nPlane) {
    BYTE* pDst = canvas.data() + nLuma + static_cast<size_t>(nPlane) * (nLuma / 4);
    const BYTE* pSrc = fitted.data() + nFitLuma + static_cast<size_t>(nPlane) * (nFitLuma / 4);
    for (int y = 0; y < fh / 2; ++y)
      std::memcpy(pDst + static_cast<size_t>(y0 / 2 + y) * static_cast<size_t>(cw / 2) + static_cast<size_t>(x0 / 2),
                  pSrc + static_cast<size_t>(y) * static_cast<size_t>(fw / 2), static_cast<size_t>(fw / 2));
  }
  return canvas;
}

}  // namespace

// ---- The series host ----

bool CAppSeriesHost::IsSeriesInFront() { return m_app.IsInFront(); }

void CAppSeriesHost::PlaySeriesSound() {
  // A burst sound still playing goes on: cutting it for every frame would hold the driver's thread
  // in the player's wait for the busy mark.
  if (m_app.m_sound.IsBusy()) return;
  m_app.PlayCameraSound(SOUND_BURST, kSeriesSoundFlags);
}

// The count is stored before the post, so that whoever handles the message finds the new number in
// m_nShotsTaken.
void CAppSeriesHost::PostSeriesCounter() {
  m_app.m_nShotsTaken = m_app.m_series.ShotsTaken();
  m_app.PostSeriesCounter();
}

// Converts the driver's frame to planar in place, with the save buffer as scratch, then encodes it
// into m_burstFrameBuf and copies the result to out. The frame is no longer interleaved
// afterwards, so anything that needs the driver's format must read it earlier.
int CAppSeriesHost::EncodeBurstFrame(LPBYTE pFrame, std::vector<BYTE>& out) {
  CZOCameraApp& app = m_app;
  // The session's frame size was settled before Camera_Begin and stays while the stream runs.
  const int w = app.m_session.m_sizeSensor.cx, h = app.m_session.m_sizeSensor.cy;
  const size_t nFrameBytes = StillFrameBytes(STILL_FORMAT_INTERLEAVED, w, h);
  if (nFrameBytes == 0 || !app.m_pSaveBuf) return STILL_ERR_BAD_ARGS;
  // The driver hands its own format: planar for the program's encoder, in the frame's own memory.
  if (!InterleavedToPlanar(std::span<BYTE>(pFrame, nFrameBytes), std::span<BYTE>(app.m_pSaveBuf, app.m_nSaveBufSize),
                           w, h))
    return STILL_ERR_BAD_ARGS;
  // The record is changed field by field and not reset, because PrepareSeries has already let
  // BeginSnapSave settle the picture's settings for the whole series.
  StillFrameRecord& rec = app.m_still.Record();
  rec.nFrameWidth = w;
  rec.nFrameHeight = h;
  rec.nPictureWidth = m_sizePicture.cx;
  rec.nPictureHeight = m_sizePicture.cy;
  rec.pFrame = pFrame;
  rec.nFrameBytes = nFrameBytes;
  rec.pWork = app.m_pSaveBuf;
  rec.nWorkBytes = app.m_nSaveBufSize;
  rec.bScaleDone = FALSE;
  rec.dwFrameFormat = STILL_FORMAT_PLANAR;
  // The output buffer must hold at least one uncompressed planar picture of the wanted size. A
  // smaller one is refused before the encoder can write to it.
  if (app.m_burstFrameBuf.size() < StillFrameBytes(STILL_FORMAT_PLANAR, m_sizePicture.cx, m_sizePicture.cy))
    return STILL_ERR_BAD_ARGS;
  if (const int nResult = app.m_still.EncodeImage(app.m_burstFrameBuf.data()); nResult != 0) return nResult;
  // Only the encoded bytes are copied out, since m_burstFrameBuf is used again for the next frame.
  out.assign(app.m_burstFrameBuf.begin(),
             app.m_burstFrameBuf.begin() + static_cast<ptrdiff_t>(app.m_still.EncodedBytes()));
  return 0;
}

// Scales the frame to the review size for OnFinishBurst1. It reads interleaved data, so it must
// run before EncodeBurstFrame converts the same memory to planar.
void CAppSeriesHost::KeepFirstBurstFrame(LPBYTE pFrame) {
  CZOCameraApp& app = m_app;
  const int w = app.m_session.m_sizeSensor.cx, h = app.m_session.m_sizeSensor.cy;
  const int rw = m_sizeReview.cx, rh = m_sizeReview.cy;
  // PrepareSeries leaves the buffer empty when the review size is below 2x2. The flag then stays
  // false and the finish handler shows no review.
  if (rw < 2 || rh < 2 || app.m_seriesReviewFrame.size() < StillFrameBytes(STILL_FORMAT_PLANAR, rw, rh)) return;
  BYTE* pView = app.m_seriesReviewFrame.data();
  const size_t nLuma = static_cast<size_t>(rw) * static_cast<size_t>(rh);
  const YUV420Planes planes{pView, pView + nLuma, pView + nLuma + nLuma / 4, static_cast<WORD>(rw),
                            static_cast<WORD>(rh), 0};
  // Set after the scaler has filled the buffer, so a true flag means that the whole picture is
  // there. A failed scale leaves it false.
  app.m_bSeriesReviewFrame = gScaleInterleavedFrame(pFrame, w, h, &planes) == 0;
}

// Takes the bytes off the shared count in one atomic step and tells whether the remainder is still
// not negative. With 1,000,000 left, a request for 600,000 leaves 400,000 and succeeds; a second
// one leaves -200,000 and fails. A refused amount is not put back, so later requests fail too
// until PrepareSeries sets the count again.
bool CAppSeriesHost::ReserveSeriesMemory(size_t nBytes) {
  const auto n = static_cast<int64_t>(nBytes);
  return m_app.m_nSeriesMemoryLeft.fetch_sub(n) - n >= 0;
}

void CAppSeriesHost::EndSeriesStream() {
  // The driver alone: the session's own end (timers, backlight) follows on the UI thread.
  m_app.m_driver.Camera_End();
}

// Encodes one raw sports frame under strPath. The conversion overwrites the frame's own memory, so
// the raw picture is gone after this call; OnFinishBurst must have made its review view from the
// first frame by then.
int CAppSeriesHost::SaveSportsFrame(std::span<BYTE> frame, const CWString& strPath) {
  CZOCameraApp& app = m_app;
  const int w = app.m_session.m_sizeSensor.cx, h = app.m_session.m_sizeSensor.cy;
  const size_t nFrameBytes = StillFrameBytes(STILL_FORMAT_INTERLEAVED, w, h);
  // The span may be shorter than a full sensor frame. Without this test the first() below would
  // reach past its end.
  if (nFrameBytes == 0 || frame.size() < nFrameBytes || !app.m_pSaveBuf) return STILL_ERR_BAD_ARGS;
  if (!InterleavedToPlanar(frame.first(nFrameBytes), std::span<BYTE>(app.m_pSaveBuf, app.m_nSaveBufSize), w, h))
    return STILL_ERR_BAD_ARGS;
  StillFrameRecord& rec = app.m_still.Record();
  rec.nFrameWidth = w;
  rec.nFrameHeight = h;
  rec.nPictureWidth = m_sizePicture.cx;
  rec.nPictureHeight = m_sizePicture.cy;
  rec.pFrame = frame.data();
  rec.nFrameBytes = nFrameBytes;
  rec.pWork = app.m_pSaveBuf;
  rec.nWorkBytes = app.m_nSaveBufSize;
  // When sensor and picture sizes are equal the frame can be encoded as it is; otherwise the
  // encoder is told that scaling is still to be done.
  rec.bScaleDone = (w == m_sizePicture.cx && h == m_sizePicture.cy) ? TRUE : FALSE;
  rec.dwFrameFormat = STILL_FORMAT_PLANAR;
  app.m_still.Job().strPath = strPath;
  return app.m_still.EncodeImage(nullptr);
}

// Logs the Win32 error itself but returns a string id, so the number needed for diagnosis is found
// in the debug output alone.
int CAppSeriesHost::WriteSeriesFile(const CWString& strPath, std::span<const BYTE> bytes) {
  const DWORD dwError = WriteCaptureFile(strPath, bytes.data(), static_cast<DWORD>(bytes.size()));
  if (dwError != 0) NKDbgPrintfW(u"  (X) burst file %s not written, %u", static_cast<LPCWSTR>(strPath), dwError);
  return FileErrorMessage(dwError);
}

bool CAppSeriesHost::SeriesFolderExists(const CWString& strPath) {
  if (strPath.IsEmpty()) return false;
  const CWString strFolder = GetDirectoryPart(strPath, TRUE);
  const DWORD dwAttributes = GetFileAttributesW(strFolder);
  // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit among them, so it must be ruled
  // out separately or a missing folder would count as present.
  return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Posted rather than sent, so the calling thread does not wait for the UI thread, which may itself
// be waiting for that thread to end.
void CAppSeriesHost::PostSeriesFinished(WPARAM wParam) {
  PostMessageW(m_app.m_hWnd, WM_BURST_FINISHED, wParam, 0);
}

void CAppSeriesHost::PostSeriesPowerOff() {
  PostMessageW(m_app.m_hWnd, WM_COMMAND, IDC_CMD_LEAVE_REVIEW, 0);
}

// ---- The burst and sports series ----

void CZOCameraApp::BurstFrameCallback(LPBYTE pFrame) {
  // The driver's callback carries no context pointer, so the application is looked up here. A
  // frame that arrives when there is none is dropped.
  CZOCameraApp* pApp = RunningApp();
  if (!pApp) return;
  pApp->SetViewStateBits(VS_FIRST_FRAME_READY, true);
  pApp->m_series.OnBurstFrame(pFrame);
}

void CZOCameraApp::SportsFrameCallback(LPBYTE pFrame, DWORD nLength) {
  CZOCameraApp* pApp = RunningApp();
  if (!pApp) return;
  pApp->SetViewStateBits(VS_FIRST_FRAME_READY, true);
  pApp->m_series.OnSportsFrame(pFrame, nLength);
}

// Settles whatever the callbacks and the series thread will need before any frame arrives. A
// nonzero result means that no series was begun and must stop the capture.
int CZOCameraApp::PrepareSeries() {
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  if (!pProfile || !IsSeriesType(pProfile->dwType) || !m_pSaveBuf) return ERR_WRONG_MODE;
  const bool bSports = pProfile->dwType == CAPTURE_TYPE_SPORTS;
  SIZE sizePicture{};
  m_session.GetImageCaptureSize(sizePicture);
  // The host keeps its own copy of the picture size, which EncodeBurstFrame and SaveSportsFrame
  // read for each frame.
  m_seriesHost.m_sizePicture = sizePicture;
  int rw = 0, rh = 0, w = 0, h = 0;
  ReviewPictureSize(rw, rh, w, h);
  m_seriesHost.m_sizeReview = SIZE{rw, rh};
  m_seriesReviewFrame.assign(rw >= 2 && rh >= 2 ? StillFrameBytes(STILL_FORMAT_PLANAR, rw, rh) : 0, 0);
  // Cleared so that a review picture left from the previous series cannot be shown for this one.
  m_bSeriesReviewFrame = false;
  // The picture's settings (quality, EXIF, stamp) are settled once for every frame of the series.
  StillFrameRecord& rec = m_still.Record();
  // The reset comes before BeginSnapSave, since resetting afterwards would wipe the settings it
  // puts into the record.
  rec = StillFrameRecord{};
  rec.nPictureWidth = sizePicture.cx;
  rec.nPictureHeight = sizePicture.cy;
  if (const int nResult = BeginSnapSave(FALSE); nResult != 0) return nResult;

  // Every frame's name now, on this thread: the frames come on the driver's, the files are written
  // on the series thread.
  const int nSetting = bSports ? m_prefs.nSportCount() : m_nBurstCount;
  int nWanted = std::min(nSetting, SERIES_MAX_FRAMES);
  if (nSetting > SERIES_MAX_FRAMES)
    NKDbgPrintfW(u"[Cam-AP] : a series holds %d frames, not %d", SERIES_MAX_FRAMES, nSetting);
  // A count of names found limits the series, while zero leaves the setting as it is. With 10
  // wanted and 4 names found, 4 frames are planned.
  if (m_storage.m_nBurstNamesFound > 0) nWanted = std::min(nWanted, m_storage.m_nBurstNamesFound);
  SeriesPlan plan;
  plan.kind = bSports ? SeriesKind::kSports : SeriesKind::kBurst;
  // A negative setting becomes 0 before the cast; unsigned, -1 would turn into an interval of
  // 4,294,967,295 ms.
  plan.nIntervalMs = static_cast<DWORD>(std::max(bSports ? m_prefs.nSportIntervalMs : m_prefs.nBurstIntervalMs, 0));
  StorageSettings numbers = Settings();
  auto snapshot = [&] {
    m_aSeriesNumbers.push_back({numbers.nImageFileNumber, numbers.nGpsFileNumber, numbers.nImageFolderNumber,
                                numbers.nFolderDate});
  };
  m_aSeriesNumbers.clear();
  snapshot();
  const int nFormat = m_storage.CurrentFormatCode();
  CWString strFolderMade;
  for (int i = 0; i < nWanted; ++i) {
    CWString strPath, strPrefix;
    const int nName =
        m_storage.BuildCaptureFileName(strPath, strPrefix, numbers.nFilenameType, nFormat, &strFolderMade);
    // Failure on the first name ends the call with its code. A later failure only shortens the
    // series: with 10 wanted and the seventh name failing, the plan keeps 6 names.
    if (nName != 0) {
      if (i == 0) return nName;
      break;
    }
    plan.names.push_back(strPath);
    snapshot();
  }
  if (bSports) plan.sportsBuffers = m_apBurstBuf;
  // The series gets the snap event and the event that OnFinishBurst sets. Both handles stay owned
  // by the application and must outlive the series.
  plan.hFramesDone = m_still.SnapEvent();
  plan.hReviewBuilt = m_hFinishBurstEvent.get();
  MEMORYSTATUS status{};
  // GlobalMemoryStatus takes a structure whose dwLength tells its size.
  status.dwLength = sizeof(status);
  GlobalMemoryStatus(&status);
  // The count is signed and may start below zero when less than the reserve is available; every
  // reservation then fails. With 10,204,800 bytes available, the series may hold 10,000,000.
  m_nSeriesMemoryLeft = static_cast<int64_t>(status.dwAvailPhys) - kSeriesMemoryReserve;
  m_nShotsTaken = 0;
  // The memory count and the shot counter are set before this call, because frames can use them as
  // soon as the series has begun. The plan is moved from and must not be read afterwards.
  if (!m_series.Begin(std::move(plan))) return ERR_WRONG_MODE;
  NKDbgPrintfW(u"[Cam-AP] : series of %d frames, interval %d ms", m_series.Wanted(),
               bSports ? m_prefs.nSportIntervalMs : m_prefs.nBurstIntervalMs);
  UpdateSeriesCounter();
  return 0;
}

void CZOCameraApp::StartSeries() {
  m_htBurstThread.reset(CreateThread(nullptr, 0, &SeriesThreadProc, this, 0, nullptr));
  if (!m_htBurstThread) {
    NKDbgPrintfW(u"[Cam-AP] : the series thread did not start");
    m_series.SetLeaving();
    // No thread saves: the names go back unused.
    m_aSeriesNumbers.resize(1);
    // SettleSeries is called directly because there is no thread whose end would lead to it. The
    // preview is entered again only after that.
    SettleSeries();
    ReEnterPreview(1, 1);
    return;
  }
  // Set once the thread exists, and cleared by SettleSeries.
  m_bSeriesPending = true;
}

void CZOCameraApp::RequestBurstEnd() {
  m_series.RequestStop();
}

void CZOCameraApp::SettleSeries() {
  m_bSeriesPending = false;
  const std::vector<CWString>& files = m_series.SavedFiles();
  // The numbers stand behind the last file written; names given out and not used come back.
  if (!m_aSeriesNumbers.empty()) {
    const size_t nAt = std::min(files.size(), m_aSeriesNumbers.size() - 1);
    const std::array<int32_t, 4>& a = m_aSeriesNumbers[nAt];
    StorageSettings s = Settings();
    s.nImageFileNumber = a[0];
    s.nGpsFileNumber = a[1];
    s.nImageFolderNumber = a[2];
    s.nFolderDate = a[3];
  }
  NKDbgPrintfW(u"[Cam-AP] : series saved %d of %d frames", static_cast<int>(files.size()), m_series.ShotsTaken());
  // During the review the first file is the last capture, matching frame 0 on the screen. Outside
  // it, the newest file is taken. With nothing saved, the earlier value stays.
  if (!files.empty()) m_strLastCapture = (m_dwCurrentMode & CM_REVIEW) ? files.front() : files.back();
  // The series review deletes one frame or all of them.
  m_astrSeriesFiles = files;
  m_storage.UpdateCapacityCounter();
  // Checked last, so a series that failed partway still keeps its written files in the list before
  // the box opens.
  if (const int nError = m_series.CaptureError(); nError != 0) {
    m_nLastError = LAST_ERROR_CAPTURE;
    ShowOsdErrorBox(IDS_NO_SPACE_PICTURE, 0, nError);
  }
}

// Builds the review straight from the first raw sports frame and then sets the event that was
// given to the series as hReviewBuilt. The scaling needs interleaved data, so it has to be done
// before SaveSportsFrame converts that frame in place.
void CZOCameraApp::OnFinishBurst() {
  NKDbgPrintfW(u"    +OnFinishBurst()");
  const bool bShort = m_storage.m_bBurstNamesShort != FALSE;
  const int nTaken = m_series.ShotsTaken();
  bool bReview = false;
  if (m_prefs.bActionScreen() && !bShort && nTaken > 0) {
    m_nReviewIndex = 0;
    m_nReviewFrame = 0;
    m_nReviewFrameCount = nTaken;
    // This is the planned name; the file itself may not be written yet.
    m_strLastCapture = m_series.NameOf(0);
    // The first raw frame, before the thread encodes it.
    int rw = 0, rh = 0, w = 0, h = 0;
    ReviewPictureSize(rw, rh, w, h);
    const std::span<BYTE> first = m_series.SportsFrame(0);
    std::vector<BYTE> view(rw >= 2 && rh >= 2 ? StillFrameBytes(STILL_FORMAT_PLANAR, rw, rh) : 0);
    // Negative sizes are raised to 0 before the cast, which would otherwise make them huge. A
    // 320x240 view has 76800 luma bytes, with 19200 bytes for each chroma plane.
    const size_t nLuma = static_cast<size_t>(std::max(rw, 0)) * static_cast<size_t>(std::max(rh, 0));
    const YUV420Planes planes{view.data(), view.data() + nLuma, view.data() + nLuma + nLuma / 4,
                              static_cast<WORD>(rw), static_cast<WORD>(rh), 0};
    const int fw = m_session.m_sizeSensor.cx, fh = m_session.m_sizeSensor.cy;
    // The length test comes first in the chain, so the scaler is not given a buffer shorter than
    // the sensor frame. The screen switches to the review only when every step has worked.
    if (!view.empty() && first.size() >= StillFrameBytes(STILL_FORMAT_INTERLEAVED, fw, fh) &&
        gScaleInterleavedFrame(first.data(), fw, fh, &planes) == 0 && BuildReviewScreen(view, rw, rh, true)) {
      Redraw();
      Switch2Review();
      bReview = true;
    }
  }
  // Set whether or not a review was built. If a failure skipped it, a series waiting for the event
  // would be held up.
  if (m_hFinishBurstEvent) SetEvent(m_hFinishBurstEvent.get());
  if (!bReview) {
    if (IsCameraView()) OnCommand(IDC_CMD_LEAVE_REVIEW, 0, 0);
    // The box follows the leave-review command, so that the mode change comes first and the
    // message opens afterwards.
    if (bShort) {
      m_nLastError = LAST_ERROR_CAPTURE;
      ShowOsdErrorBox(IDS_NO_SPACE_PICTURE, IDS_NO_FREE_NAME, 0);
    }
  }
  NKDbgPrintfW(u"    -OnFinishBurst()");
}

// Finishes a series from the review picture that KeepFirstBurstFrame made during the capture,
// since raw frames are not read here. A wParam of 0 reports a failed series; otherwise the number
// of shots decides between the preview and the review.
void CZOCameraApp::OnFinishBurst1(WPARAM wParam) {
  NKDbgPrintfW(u"    +OnFinishBurst1()");
  const bool bShort = m_storage.m_bBurstNamesShort != FALSE;
  const int nTaken = m_series.ShotsTaken();
  if (wParam == 0) {
    m_nLastError = LAST_ERROR_CAPTURE;
    ShowOsdErrorBox(IDS_NO_SPACE_PICTURE, 0, static_cast<int>(IDS_ERR_FILE));
  } else if (nTaken == 0) {
    ReEnterPreview(1, 1);
  } else {
    bool bReview = false;
    // The flag is loaded before the picture is read, because the picture is written on the frame
    // callback's side.
    if (m_prefs.bActionScreen() && !bShort && m_bSeriesReviewFrame.load()) {
      m_nReviewIndex = 0;
      m_nReviewFrame = 0;
      m_nReviewFrameCount = nTaken;
      m_strLastCapture = m_series.NameOf(0);
      const SIZE size = m_seriesHost.m_sizeReview;
      if (BuildReviewScreen(m_seriesReviewFrame, size.cx, size.cy, true)) {
        Redraw();
        Switch2Review();
        bReview = true;
      }
    }
    if (!bReview) {
      OnCommand(IDC_CMD_LEAVE_REVIEW, 0, 0);
      if (bShort) {
        m_nLastError = LAST_ERROR_CAPTURE;
        ShowOsdErrorBox(IDS_NO_SPACE_PICTURE, IDS_NO_FREE_NAME, 0);
      }
    }
  }
  NKDbgPrintfW(u"    -OnFinishBurst1()");
}

// ---- Panorama ----

void CZOCameraApp::ResetPanorama() {
  // The strip, the saved guide screen and the index in the run flags describe the same panorama,
  // so they are cleared together.
  m_panorama.Reset();
  m_panoramaScreen.clear();
  RunFlagsPanoramaIndex::Set(m_dwRunFlags, 0);
}

// Takes one shot of a panorama: waits for two driver frames, converts and scales the second, joins
// it to the strip, then saves according to the stitch setting. It blocks its caller, with up to 10
// seconds for each frame.
void CZOCameraApp::CapturePanoramaShot() {
  // Leaves the picture mode before opening the error box. It does not stop the stream, so a path
  // that fails while frames are still coming must end it first, as the missing first frame does
  // below.
  auto fail = [&](int nCode) {
    OnLeaveRecImage();
    m_nLastError = LAST_ERROR_CAPTURE;
    ShowOsdErrorBox(IDS_NO_SPACE_PICTURE, 0, nCode);
  };
  if (!m_still.IsShotOpen() || !m_pSaveBuf || !m_pPanoramaBuf) return fail(ERR_WRONG_MODE);
  // The two frames of the shot; the first is only acknowledged.
  for (int nFrame = 1; nFrame <= 2; ++nFrame) {
    const StillFrameWait wait = m_still.WaitNextFrame(kCallbackWaitMs);
    if (wait == StillFrameWait::kNoFirst) {
      m_session.EndCameraStream();
      OnLeaveRecImage();
      m_nLastError = LAST_ERROR_CAPTURE;
      ShowOsdErrorBox(IDS_NO_SPACE_PICTURE, 0, STILL_ERR_NO_FRAME);
      return;
    }
    if (wait == StillFrameWait::kNotWaiting) return fail(ERR_WRONG_MODE);
    if (nFrame == 1) {
      NKDbgPrintfW(u" SetEvent CB sync");
      // The first frame has to be acknowledged before the loop waits for the second one.
      m_still.Acknowledge();
      continue;
    }
    SetViewStateBits(VS_SECOND_FRAME_TAKEN, true);
    // Stopped before the result is looked at, so the stream has ended both when the second frame
    // came and when it did not.
    m_session.EndCameraStream();
    if (wait == StillFrameWait::kNoSecond) {
      NKDbgPrintfW(u"[Cam-AP] : Can't get image 2nd callback");
      return fail(STILL_ERR_NO_FRAME);
    }
  }
  // The shot is dropped without joining it, so the panorama keeps its index. m_bRestartAtResume
  // makes OnPowerTransition bring the view back at the resume.
  if (m_bPowerLost) {
    m_still.DropForPowerOff();
    OnLeaveRecImage();
    m_bRestartAtResume = 1;
    return;
  }
  if (m_prefs.bShutterSound() || m_bFES) PlayShutterSound();

  // The frame, planar in its own memory; then at the picture's size.
  const int fw = m_session.m_sizeSensor.cx, fh = m_session.m_sizeSensor.cy;
  const size_t nFrameBytes = StillFrameBytes(STILL_FORMAT_INTERLEAVED, fw, fh);
  LPBYTE pFrame = m_still.Frame();
  // A short frame is refused here because the span built over it below would otherwise reach past
  // the driver's data.
  if (!pFrame || nFrameBytes == 0 || m_still.FrameLength() < nFrameBytes) return fail(STILL_ERR_NO_FRAME);
  const DWORD dwStart = GetTickCount();
  if (!InterleavedToPlanar(std::span<BYTE>(pFrame, nFrameBytes), std::span<BYTE>(m_pSaveBuf, m_nSaveBufSize), fw, fh))
    return fail(STILL_ERR_BAD_ARGS);
  NKDbgPrintfW(u"YUV420 pack to planar takes %d (%dx%d)", static_cast<int>(GetTickCount() - dwStart), fw, fh);
  const std::span<BYTE> frame(pFrame, nFrameBytes);
  // The flip works on planar data, so it must follow the conversion. It comes before the scaling,
  // so the guide, the strip and the saved file all get the turned picture.
  if (m_bChangeOsdOrientation && m_anOrientationCode[0] != 1)
    FlipPlanarUpsideDown(frame, std::span<BYTE>(m_pSaveBuf, m_nSaveBufSize), fw, fh);
  SIZE sizePicture{};
  m_session.GetImageCaptureSize(sizePicture);
  const int pw = sizePicture.cx, ph = sizePicture.cy;
  std::vector<BYTE> shot(StillFrameBytes(STILL_FORMAT_PLANAR, pw, ph));
  if (pw == fw && ph == fh)
    std::memcpy(shot.data(), frame.data(), shot.size());
  else if (!ScaleFrame(frame, shot, fw, fh, pw, ph, STILL_FORMAT_PLANAR))
    return fail(STILL_ERR_BAD_ARGS);

  // The strip of this panorama over the panorama buffer; a buffer made again starts a new one.
  const size_t nBufferBytes =
      (static_cast<size_t>(m_sizePanoramaStrip.cx) * static_cast<size_t>(m_sizePanoramaStrip.cy) + 51200) * 2;
  // The span trusts that the buffer is as long as the formula above says. For a strip of 1600x240
  // that is (384000 + 51200) * 2 = 870400 bytes, less the offset at the front.
  const std::span<BYTE> stripMemory(m_pPanoramaBuf + PANORAMA_STRIP_OFFSET, nBufferBytes - PANORAMA_STRIP_OFFSET);
  if (m_panorama.Index() > 0 && m_panorama.Picture().data() != stripMemory.data()) ResetPanorama();
  // The geometry is read from the settings for the first shot only. A change of overlap, direction
  // or shot count during a panorama takes effect with the next one.
  if (m_panorama.Index() == 0) {
    const PanoramaGeometry g{.nShotWidth = pw,
                             .nShotHeight = ph,
                             .nOverlapPercent = m_prefs.nOverlayRatio,
                             .nShots = m_prefs.nPanoramaShots(),
                             .nDirection = m_prefs.nSnapDirection()};
    if (!m_panorama.Configure(g, stripMemory)) return fail(ERR_NOT_ENOUGH_MEMORY);
  }
  // The shot as it was seen, for the guide over the live picture.
  int rw = 0, rh = 0, w = 0, h = 0;
  ReviewPictureSize(rw, rh, w, h);
  if (rw >= 2 && rh >= 2) {
    std::vector<BYTE> view(StillFrameBytes(STILL_FORMAT_PLANAR, rw, rh));
    if (ScaleFrame(shot, view, pw, ph, rw, rh, STILL_FORMAT_PLANAR) && BuildReviewScreen(view, rw, rh, false))
      m_panoramaScreen = m_reviewScreen;
  }
  // Before the join: the join blends the shot's overlap into the strip's.
  std::vector<BYTE> ownPicture;
  if (!m_prefs.bAutoStitch()) ownPicture = shot;
  // A shot that cannot be joined is logged and the capture goes on. The index is read again below,
  // so the run flags and the completeness test follow what the strip holds.
  if (!m_panorama.Join(shot)) NKDbgPrintfW(u"[Cam-AP] : panorama shot %d of %d not joined", m_panorama.Index() + 1,
                                           m_panorama.Geometry().nShots);
  RunFlagsPanoramaIndex::Set(m_dwRunFlags, static_cast<DWORD>(m_panorama.Index()));
  const bool bComplete = m_panorama.Index() >= m_panorama.Geometry().nShots;

  if (!m_prefs.bAutoStitch()) {
    // Every shot is a picture of its own.
    StillFrameRecord& rec = m_still.Record();
    rec = StillFrameRecord{};
    rec.nFrameWidth = rec.nPictureWidth = pw;
    rec.nFrameHeight = rec.nPictureHeight = ph;
    // ownPicture is a local buffer. That is sound only because the picture is encoded in this
    // call; an encode thread would outlive it.
    rec.pFrame = ownPicture.data();
    rec.nFrameBytes = ownPicture.size();
    rec.pWork = m_pSaveBuf;
    rec.nWorkBytes = m_nSaveBufSize;
    rec.bScaleDone = TRUE;
    rec.dwFrameFormat = STILL_FORMAT_PLANAR;
    int nResult = BeginSnapSave(TRUE);
    if (nResult == 0) {
      nResult = EncodeImage(nullptr);
      // Called after a failed encode as well, since BeginSnapSave has succeeded and its save must
      // be closed with the result.
      FinishSnapSave(nResult, TRUE);
    }
    // Done before the save's result is checked, so an error on the last shot does not leave a full
    // panorama behind for the next one.
    if (bComplete) {
      m_panorama.Restart();
      m_panoramaScreen.clear();
      RunFlagsPanoramaIndex::Set(m_dwRunFlags, 0);
    }
    if (nResult != 0) return fail(nResult);
  } else if (bComplete) {
    // The size is kept in a local and the index cleared before saving, so the panorama counts as
    // ended even if the save fails.
    const SIZE size = m_panorama.CutToJoined();
    RunFlagsPanoramaIndex::Set(m_dwRunFlags, 0);
    m_panoramaScreen.clear();
    if (const int nResult = SavePanoramaStrip(size); nResult != 0) return fail(nResult);
  }
  m_storage.UpdateCapacityCounter();
  UpdateSeriesCounter();
  // With a review on the screen the preview stays closed. Without one, the camera has to be
  // started again for the next shot.
  if (!(m_dwCurrentMode & CM_REVIEW)) ReEnterPreview(1, 1);
}

// Saves the joined strip as one picture, on the encode thread when a review is wanted and in this
// call otherwise. A result of 0 can therefore mean that the encode was merely started.
int CZOCameraApp::SavePanoramaStrip(SIZE size) {
  const std::span<BYTE> strip = m_panorama.Picture();
  if (size.cx <= 0 || size.cy <= 0 || strip.size() < StillFrameBytes(STILL_FORMAT_PLANAR, size.cx, size.cy))
    return STILL_ERR_BAD_ARGS;
  NKDbgPrintfW(u"[Cam-AP] : panorama strip %dx%d", static_cast<int>(size.cx), static_cast<int>(size.cy));
  StillFrameRecord& rec = m_still.Record();
  rec = StillFrameRecord{};
  rec.nFrameWidth = rec.nPictureWidth = size.cx;
  rec.nFrameHeight = rec.nPictureHeight = size.cy;
  // The record points into the panorama buffer and copies nothing, so that memory must stay
  // untouched until the encode has ended.
  rec.pFrame = strip.data();
  rec.nFrameBytes = strip.size();
  rec.pWork = m_pSaveBuf;
  rec.nWorkBytes = m_nSaveBufSize;
  rec.bScaleDone = TRUE;
  rec.dwFrameFormat = STILL_FORMAT_PLANAR;
  if (const int nName = BeginSnapSave(TRUE); nName != 0) return nName;
  if (m_prefs.bActionScreen()) {
    // The strip fitted into the view is the review; the encode thread writes it meanwhile.
    int rw = 0, rh = 0, w = 0, h = 0;
    ReviewPictureSize(rw, rh, w, h);
    if (rw >= 2 && rh >= 2 && BuildReviewScreen(FitIntoCanvas(strip, size.cx, size.cy, rw, rh), rw, rh, false)) {
      Redraw();
      Switch2Review();
    }
    // Once the thread runs, FinishSnapSave is not called here. If it cannot start, the code falls
    // through and encodes in this call, with the review already showing.
    if (m_still.StartEncodeThread()) return 0;
    NKDbgPrintfW(u"[Cam-AP] : encode thread not started, encoding here");
  }
  const int nResult = EncodeImage(nullptr);
  FinishSnapSave(nResult, TRUE);
  return nResult;
}

// Ends a panorama before all its shots are taken. Shots joined under automatic stitching are saved
// as a shorter strip; in the other cases the panorama just starts over.
void CZOCameraApp::PanoramaStep() {
  m_panoramaScreen.clear();
  const int nJoined = m_panorama.Index();
  // Without automatic stitching each shot already has its own file, so there is no strip to save.
  if (!m_prefs.bAutoStitch() || nJoined == 0 || !m_pPanoramaBuf) {
    m_panorama.Restart();
    RunFlagsPanoramaIndex::Set(m_dwRunFlags, 0);
    UpdateSeriesCounter();
    ReEnterPreview(1, 1);
    return;
  }
  // The strip of the shots taken so far.
  const SIZE size = m_panorama.CutToJoined();
  RunFlagsPanoramaIndex::Set(m_dwRunFlags, 0);
  if (const int nResult = SavePanoramaStrip(size); nResult != 0) {
    m_nLastError = LAST_ERROR_CAPTURE;
    ShowOsdErrorBox(IDS_NO_SPACE_PICTURE, 0, nResult);
    return;
  }
  UpdateSeriesCounter();
  // If the save opened a review, the preview is left alone here.
  if (!(m_dwCurrentMode & CM_REVIEW)) {
    m_storage.UpdateCapacityCounter();
    OnEnterPreview();
  }
}

// Draws the band of the previous shot over the live picture to help line up the next one. It does
// nothing outside the panorama preview or before the first shot has been joined.
void CZOCameraApp::DrawPanoramaGuide(WORD* pComposed, const RECT& rcPaint) {
  const CaptureProfile* pProfile = CurrentCaptureProfile();
  if (!pComposed || !pProfile || pProfile->dwType != CAPTURE_TYPE_PANORAMA || m_panorama.Index() == 0 ||
      BaseModeBits() != CM_PREVIEW)
    return;
  const size_t nPixels = static_cast<size_t>(OSD_SCREEN_WIDTH) * OSD_SCREEN_HEIGHT;
  // The saved screen must match the composed one pixel for pixel, as both are handed over with one
  // screen width. A cleared screen has size 0, so this test also ends the guide after a panorama.
  if (m_panoramaScreen.size() != nPixels) return;
  const bool bMirrored = m_bChangeOsdOrientation && m_anOrientationCode[1] == 2;
  DrawPanoramaGuideBand(std::span<uint16_t>(pComposed, nPixels), OSD_SCREEN_WIDTH, m_preview.m_rcView, rcPaint,
                        m_panoramaScreen, m_prefs.nSnapDirection(), m_prefs.nOverlayRatio, bMirrored,
                        kComposedColorKey);
}
