// CStillSeries: the frames of a burst (encoded at once) or a sports series (copied raw), the end of
// the frames by count, key, power-off, memory or a driver that runs dry, and the saves after them.
#include "camera/still_series.h"

#include <algorithm>
#include <cstring>

#include "platform/debug.h"
#include "platform/kernel.h"

namespace {

// How often the series thread looks whether the frames stopped coming.
constexpr DWORD kFramesPollMs = 100;
// The driver has settled its last frame before the stream ends.
constexpr DWORD kSettleMs = 300;

}  // namespace

bool CStillSeries::Begin(SeriesPlan plan) {
  // A callback of the last session may still look; it finds the frames stopped.
  m_bStopFrames = true;
  m_plan = std::move(plan);
  int nWanted = std::min<int>(static_cast<int>(m_plan.names.size()), SERIES_MAX_FRAMES);
  if (m_plan.kind == SeriesKind::kSports)
    nWanted = std::min<int>(nWanted, static_cast<int>(m_plan.sportsBuffers.size()));
  m_nWanted = std::max(nWanted, 0);
  m_burstFrames.assign(m_plan.kind == SeriesKind::kBurst ? static_cast<size_t>(m_nWanted) : 0, {});
  m_anFrameBytes.assign(static_cast<size_t>(m_nWanted), 0);
  m_savedFiles.clear();
  m_nShotsTaken = 0;
  m_nShotsEncoded = 0;
  m_bStopRequested = false;
  m_bLeaving = false;
  m_bPowerOff = false;
  m_bFirstTaken = false;
  m_dwLastShotTick = 0;
  m_dwLastFrameTick = GetTickCount();
  m_bLocationMissing = false;
  m_bEndedByPowerOff = false;
  m_nCaptureError = 0;
  // Last: from here the callbacks take frames.
  m_bStopFrames = m_nWanted == 0;
  return m_nWanted > 0;
}

CWString CStillSeries::NameOf(int i) const {
  if (i < 0 || i >= m_nWanted || static_cast<size_t>(i) >= m_plan.names.size()) return CWString();
  return m_plan.names[static_cast<size_t>(i)];
}

std::span<BYTE> CStillSeries::SportsFrame(int i) const {
  if (m_plan.kind != SeriesKind::kSports || i < 0 || i >= m_nShotsTaken.load()) return {};
  return {m_plan.sportsBuffers[static_cast<size_t>(i)], m_anFrameBytes[static_cast<size_t>(i)]};
}

std::span<const BYTE> CStillSeries::BurstFrame(int i) const {
  if (m_plan.kind != SeriesKind::kBurst || i < 0 || i >= m_nShotsEncoded.load()) return {};
  return m_burstFrames[static_cast<size_t>(i)];
}

// ---- The frames (driver thread) ----

void CStillSeries::FinishFrames() {
  if (m_bStopFrames.exchange(true)) return;
  if (m_plan.hFramesDone) SetEvent(m_plan.hFramesDone);
}

bool CStillSeries::TakeThisFrame() {
  m_dwLastFrameTick = GetTickCount();
  if (!m_host.IsSeriesInFront() || m_bLeaving.load()) {
    FinishFrames();
    return false;
  }
  const int nTaken = m_nShotsTaken.load();
  if (m_plan.kind == SeriesKind::kBurst && m_bStopRequested.load() && nTaken >= 1) {
    FinishFrames();
    return false;
  }
  if (nTaken >= m_nWanted || m_bPowerOff.load()) {
    FinishFrames();
    return false;
  }
  const DWORD dwNow = GetTickCount();
  if (m_bFirstTaken.load() && dwNow - m_dwLastShotTick.load() <= m_plan.nIntervalMs) return false;
  m_bFirstTaken = true;
  m_dwLastShotTick = dwNow;
  return true;
}

void CStillSeries::OnSportsFrame(LPBYTE pFrame, DWORD nLength) {
  if (m_bStopFrames.load() || !pFrame) return;
  if (!TakeThisFrame()) return;
  const int i = m_nShotsTaken.load();
  // A frame larger than its block would run past it; none of this session's would fit.
  if (nLength > SPORTS_BLOCK_BYTES || nLength < m_plan.nFrameBytes) {
    NKDbgPrintfW(u"  (X) sports frame of %u bytes does not fit its block of %u", nLength,
                 static_cast<DWORD>(SPORTS_BLOCK_BYTES));
    FinishFrames();
    return;
  }
  std::memcpy(m_plan.sportsBuffers[static_cast<size_t>(i)], pFrame, nLength);
  m_anFrameBytes[static_cast<size_t>(i)] = nLength;
  m_host.PlaySeriesSound();
  m_nShotsTaken = i + 1;
  if (!m_bLeaving.load()) m_host.PostSeriesCounter();
  if (i + 1 >= m_nWanted) FinishFrames();
}

void CStillSeries::OnBurstFrame(LPBYTE pFrame) {
  if (m_bStopFrames.load() || !pFrame) return;
  if (!TakeThisFrame()) return;
  const int i = m_nShotsTaken.load();
  if (i == 0) m_host.KeepFirstBurstFrame(pFrame);
  std::vector<BYTE> encoded;
  if (const int nError = m_host.EncodeBurstFrame(pFrame, encoded); nError != 0 || encoded.empty()) {
    NKDbgPrintfW(u"  (X) burst frame %d not encoded, %d", i + 1, nError);
    m_nCaptureError = nError;
    FinishFrames();
    return;
  }
  if (!m_host.ReserveSeriesMemory(encoded.size())) {
    NKDbgPrintfW(u"Fail to allocate memory at BurstShotCBFcn1()");
    FinishFrames();
    return;
  }
  m_host.PlaySeriesSound();
  m_burstFrames[static_cast<size_t>(i)] = std::move(encoded);
  m_anFrameBytes[static_cast<size_t>(i)] = static_cast<DWORD>(m_burstFrames[static_cast<size_t>(i)].size());
  m_nShotsEncoded = i + 1;
  m_nShotsTaken = i + 1;
  if (!m_bLeaving.load()) m_host.PostSeriesCounter();
  if (i + 1 >= m_nWanted) FinishFrames();
}

// ---- The series thread ----

void CStillSeries::WaitForFrames() {
  NKDbgPrintfW(u"    +WaitForSingleObject(m_hImgSnapEvent)");
  const DWORD dwIdleBound = m_plan.nIntervalMs + SERIES_IDLE_BOUND_MS;
  while (!m_bStopFrames.load()) {
    if (m_plan.hFramesDone && WaitForSingleObject(m_plan.hFramesDone, kFramesPollMs) == WAIT_OBJECT_0) break;
    if (!m_plan.hFramesDone) Sleep(kFramesPollMs);
    if (GetTickCount() - m_dwLastFrameTick.load() > dwIdleBound) {
      NKDbgPrintfW(u"[Cam-AP] : no series frame for %u ms, the series ends with %d", dwIdleBound,
                   m_nShotsTaken.load());
      m_bStopFrames = true;
      break;
    }
  }
  NKDbgPrintfW(u"    -WaitForSingleObject(m_hImgSnapEvent)");
  Sleep(kSettleMs);
  // After this no callback runs, so the frames and counters stand still.
  m_host.EndSeriesStream();
}

DWORD CStillSeries::Run() {
  if (m_plan.kind == SeriesKind::kSports)
    RunSports();
  else
    RunBurst();
  return 0;
}

void CStillSeries::RunSports() {
  WaitForFrames();
  if (m_bPowerOff.load()) {
    NKDbgPrintfW(u"[Cam-AP %u] : CaptureBurst detect power off", GetTickCount());
    m_bEndedByPowerOff = true;
    m_host.PostSeriesPowerOff();
    return;
  }
  // The review is built from the raw frames and the save buffer before they are encoded.
  if (m_host.IsSeriesInFront() && !m_bLeaving.load()) {
    m_host.PostSeriesFinished(0);
    if (m_plan.hReviewBuilt && WaitForSingleObject(m_plan.hReviewBuilt, SERIES_REVIEW_WAIT_MS) != WAIT_OBJECT_0)
      NKDbgPrintfW(u"[Cam-AP] : the sports review did not answer in %u ms", SERIES_REVIEW_WAIT_MS);
  }
  const int nTaken = m_nShotsTaken.load();
  for (int i = 0; i < nTaken; ++i) {
    const CWString strName = NameOf(i);
    const int nResult = m_host.SaveSportsFrame(SportsFrame(i), strName);
    if (nResult != 0) {
      m_nCaptureError = nResult;
      break;
    }
    m_savedFiles.push_back(strName);
    m_nShotsEncoded = i + 1;
  }
}

void CStillSeries::RunBurst() {
  WaitForFrames();
  if (m_bPowerOff.load()) {
    NKDbgPrintfW(u"[Cam-AP %u] : CaptureBurst detect power off", GetTickCount());
    m_bEndedByPowerOff = true;
    m_host.PostSeriesPowerOff();
    return;
  }
  // The location is checked without opening a file: an existing file of the first name (the same
  // name again and again) keeps its bytes when the series ends with no frame.
  const int nFrames = m_nShotsEncoded.load();
  const bool bFine = m_host.SeriesFolderExists(NameOf(0));
  if (!bFine) {
    NKDbgPrintfW(u"[Camera-AP] : Capture burst save location don't exist");
    m_bLocationMissing = true;
  }
  if (m_host.IsSeriesInFront() && !m_bLeaving.load()) m_host.PostSeriesFinished(bFine ? SERIES_LOCATION_FINE : 0);
  if (!bFine) return;
  for (int i = 0; i < nFrames; ++i) {
    const CWString strName = NameOf(i);
    const int nResult = m_host.WriteSeriesFile(strName, m_burstFrames[static_cast<size_t>(i)]);
    if (nResult != 0) {
      m_nCaptureError = nResult;
      break;
    }
    m_savedFiles.push_back(strName);
  }
}
