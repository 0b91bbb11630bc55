// CStillSeries: a burst or sports series — the frames the driver hands in while its live picture
// goes on, the series thread that waits for them and saves them, and the files they became.
#pragma once

#include <atomic>
#include <span>
#include <vector>

#include "base/wstring.h"
#include "platform/windef.h"

// The most frames one series holds: the names, sizes and frames are arrays of this many.
inline constexpr int SERIES_MAX_FRAMES = 30;
// One raw sports frame from the memory pool: a 640 x 480 frame of the driver's format.
inline constexpr size_t SPORTS_BLOCK_BYTES = 460800;
// How long the series thread lets the frames stop coming before it ends the series itself, beyond
// the interval: a driver that runs dry must not hold the series forever.
inline constexpr DWORD SERIES_IDLE_BOUND_MS = 5000;
// How long the sports thread waits for the UI thread's review before it encodes anyway.
inline constexpr DWORD SERIES_REVIEW_WAIT_MS = 10000;

enum class SeriesKind { kBurst, kSports };

// WM_BURST_FINISHED's wParam for the burst: the save location is there (1) or not (0).
inline constexpr WPARAM SERIES_LOCATION_FINE = 1;

// What the series needs from the application. The frame callbacks call the "driver thread" ones,
// the series thread the others; none of them blocks on the UI thread.
class ISeriesHost {
 public:
  virtual ~ISeriesHost() = default;
  // Driver thread: the main window is the foreground window.
  virtual bool IsSeriesInFront() = 0;
  // Driver thread: the burst sound (when the shutter sound is on).
  virtual void PlaySeriesSound() = 0;
  // Driver thread: the counter refresh, posted to the UI thread.
  virtual void PostSeriesCounter() = 0;
  // Driver thread, burst: encodes a driver frame (the session's frame size) to JPEG into out.
  // 0, or the capture error (the frame is then not taken).
  virtual int EncodeBurstFrame(LPBYTE pFrame, std::vector<BYTE>& out) = 0;
  // Driver thread, burst: the first frame taken, for the series review's picture.
  virtual void KeepFirstBurstFrame(LPBYTE pFrame) = 0;
  // Driver thread, burst: whether nBytes more of the device's memory may hold an encoded frame.
  virtual bool ReserveSeriesMemory(size_t nBytes) = 0;
  // Series thread: ends the driver's stream; no frame callback runs after it returns.
  virtual void EndSeriesStream() = 0;
  // Series thread, sports: encodes a raw frame and writes it as strPath. 0 or the error.
  virtual int SaveSportsFrame(std::span<BYTE> frame, const CWString& strPath) = 0;
  // Series thread, burst: writes encoded bytes as strPath. 0 or the error.
  virtual int WriteSeriesFile(const CWString& strPath, std::span<const BYTE> bytes) = 0;
  // Series thread: the folder of a file name exists.
  virtual bool SeriesFolderExists(const CWString& strPath) = 0;
  // Series thread: WM_BURST_FINISHED (posted, never sent).
  virtual void PostSeriesFinished(WPARAM wParam) = 0;
  // Series thread: a power-off ended the series: command 4024 (posted).
  virtual void PostSeriesPowerOff() = 0;
};

// What the UI thread settles before the first frame.
struct SeriesPlan {
  SeriesKind kind = SeriesKind::kBurst;
  std::vector<CWString> names;  // one file name per frame wanted; at most SERIES_MAX_FRAMES are used
  DWORD nIntervalMs = 0;        // frames closer than this to the last one taken are skipped
  size_t nFrameBytes = 0;       // what a driver frame of the session's size holds
  std::vector<BYTE*> sportsBuffers;  // sports: one raw block of SPORTS_BLOCK_BYTES per frame wanted
  HANDLE hFramesDone = nullptr;      // set once the frames are over (borrowed)
  HANDLE hReviewBuilt = nullptr;     // sports: set by the UI thread once its review is up (borrowed)
};

// Owned by the application object. Begin and the accessors run on the UI thread while no series
// thread runs; the frame callbacks on the driver thread; Run on the series thread. The counters
// and flags the driver thread writes are atomic; the frames and names are written by the driver
// thread only before hFramesDone is set and the stream has ended, and read after that.
class CStillSeries final {
 public:
  explicit CStillSeries(ISeriesHost& host) : m_host(host) {}
  CStillSeries(const CStillSeries&) = delete;
  CStillSeries& operator=(const CStillSeries&) = delete;

  // Starts a series afresh: the frames wanted are the plan's names, bounded by the arrays (and for
  // sports by the blocks given). False when the plan wants no frame.
  bool Begin(SeriesPlan plan);
  // Driver thread: one frame of the running session.
  void OnSportsFrame(LPBYTE pFrame, DWORD nLength);
  void OnBurstFrame(LPBYTE pFrame);
  // The user asked the burst to stop; it ends once it has a frame.
  void RequestStop() { m_bStopRequested = true; }
  // The camera is being left: no more frames are taken.
  void SetLeaving() { m_bLeaving = true; }
  // A power-off came during the series: no files.
  void StopForPowerOff() { m_bPowerOff = true; }
  // The series thread's body.
  DWORD Run();

  SeriesKind Kind() const { return m_plan.kind; }
  int Wanted() const { return m_nWanted; }
  int ShotsTaken() const { return m_nShotsTaken.load(); }
  int ShotsEncoded() const { return m_nShotsEncoded.load(); }
  bool IsStopRequested() const { return m_bStopRequested.load(); }
  bool FramesStopped() const { return m_bStopFrames.load(); }
  bool LocationMissing() const { return m_bLocationMissing.load(); }
  bool EndedByPowerOff() const { return m_bEndedByPowerOff.load(); }
  // 0, or the first error of the save.
  int CaptureError() const { return m_nCaptureError.load(); }
  // The files written, in their order (read once the series thread has ended).
  const std::vector<CWString>& SavedFiles() const { return m_savedFiles; }
  // The name of frame i of the plan (empty outside it).
  CWString NameOf(int i) const;
  // Raw sports frame i as the driver handed it (until the thread encodes it), for the review.
  std::span<BYTE> SportsFrame(int i) const;
  // Encoded burst frame i.
  std::span<const BYTE> BurstFrame(int i) const;

 private:
  // Both callbacks: whether the frame may be taken now (false ends or skips).
  bool TakeThisFrame();
  void FinishFrames();
  // Waits for the end of the frames, bounded by how long they may stop coming, and ends the stream.
  void WaitForFrames();
  void RunSports();
  void RunBurst();

  ISeriesHost& m_host;
  SeriesPlan m_plan;
  int m_nWanted = 0;
  std::vector<std::vector<BYTE>> m_burstFrames;  // sized to m_nWanted at Begin
  std::vector<DWORD> m_anFrameBytes;             // the bytes of each frame taken
  std::vector<CWString> m_savedFiles;

  std::atomic<int> m_nShotsTaken{0};
  std::atomic<int> m_nShotsEncoded{0};
  std::atomic<bool> m_bStopRequested{false};
  std::atomic<bool> m_bLeaving{false};
  std::atomic<bool> m_bPowerOff{false};
  std::atomic<bool> m_bStopFrames{true};  // no series: callbacks take nothing
  std::atomic<bool> m_bFirstTaken{false};
  std::atomic<DWORD> m_dwLastShotTick{0};
  std::atomic<DWORD> m_dwLastFrameTick{0};  // any frame, taken or skipped: the driver still delivers
  std::atomic<bool> m_bLocationMissing{false};
  std::atomic<bool> m_bEndedByPowerOff{false};
  std::atomic<int> m_nCaptureError{0};
};
