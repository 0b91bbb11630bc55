// The series object with a host that records what it is asked, and the panorama strip on small
// planes: the end of the frames, the bounds of the arrays and buffers, the blend and the cut.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "camera/panorama_strip.h"
#include "camera/still_series.h"
#include "platform/kernel.h"

namespace {

// Tests two things: a still series driven through a host that only records, and a panorama strip
// built in small memory blocks. For the series, a test fills a plan, calls Begin, feeds frames
// through the burst or sports entry, and then lets Run save what was kept; the host's fields are
// both the knobs that provoke an ending and the record the expectations read. One test spreads
// delivery and Run over two threads, which is why the host locks its list of saved files and keeps
// several fields atomic. The strip tests configure, join and cut flat-coloured shots, so single
// luma values show which shot a column came from.
class RecordingHost final : public ISeriesHost {
 public:
  bool IsSeriesInFront() override { return bInFront; }
  void PlaySeriesSound() override { ++nSounds; }
  void PostSeriesCounter() override { ++nCounters; }
  int EncodeBurstFrame(LPBYTE pFrame, std::vector<BYTE>& out) override {
    // The fake encoding repeats the frame's first byte, so a test can tell from any encoded byte
    // which frame it holds. The output is filled even when an error is returned.
    out.assign(nEncodedBytes, pFrame[0]);
    return nEncodeError;
  }
  void KeepFirstBurstFrame(LPBYTE) override { ++nFirstKept; }
  bool ReserveSeriesMemory(size_t nBytes) override {
    // A refused request leaves the budget as it was. With the default 10 encoded bytes per frame,
    // a budget of 5 refuses the next frame.
    if (nMemoryLeft < nBytes) return false;
    nMemoryLeft -= nBytes;
    return true;
  }
  void EndSeriesStream() override { ++nStreamEnds; }
  int SaveSportsFrame(std::span<BYTE> frame, const CWString& strPath) override {
    std::lock_guard lock(m);
    saved.push_back({strPath, std::vector<BYTE>(frame.begin(), frame.end())});
    return 0;
  }
  int WriteSeriesFile(const CWString& strPath, std::span<const BYTE> bytes) override {
    std::lock_guard lock(m);
    // The call is recorded before the error is returned, so a failed write still counts as one
    // entry in the list.
    saved.push_back({strPath, std::vector<BYTE>(bytes.begin(), bytes.end())});
    return nWriteError;
  }
  bool SeriesFolderExists(const CWString&) override { return bFolder; }
  void PostSeriesFinished(WPARAM wParam) override { finished.push_back(wParam); }
  void PostSeriesPowerOff() override { ++nPowerOffs; }

  struct Saved {
    CWString strPath;
    std::vector<BYTE> bytes;
  };
  std::mutex m;
  std::vector<Saved> saved;
  std::vector<WPARAM> finished;
  std::atomic<bool> bInFront{true};
  bool bFolder = true;
  size_t nEncodedBytes = 10;
  size_t nMemoryLeft = 1 << 20;
  int nEncodeError = 0;
  int nWriteError = 0;
  std::atomic<int> nSounds{0}, nCounters{0}, nFirstKept{0}, nStreamEnds{0}, nPowerOffs{0};
};

// The number of names sets how many frames a plan asks for; for n = 2 the files end in 001 and
// 002.
std::vector<CWString> Names(int n) {
  std::vector<CWString> names;
  for (int i = 0; i < n; ++i) {
    CWString s;
    s.Format(u"\\My Documents\\My Pictures\\IMAGE_%03d.jpg", i + 1);
    names.push_back(s);
  }
  return names;
}

class SeriesLogic : public ::testing::Test {
 protected:
  // The plan points at fixture storage: the event handle and, for sports, one block per name. A
  // second sports plan reassigns the blocks, so pointers from an earlier plan must no longer be
  // used.
  SeriesPlan Plan(SeriesKind kind, int nNames) {
    SeriesPlan plan;
    plan.kind = kind;
    plan.names = Names(nNames);
    plan.hFramesDone = m_hDone;
    if (kind == SeriesKind::kSports) {
      // The blocks start zeroed, which lets a test recognise one that was never written.
      m_blocks.assign(static_cast<size_t>(nNames), std::vector<BYTE>(SPORTS_BLOCK_BYTES));
      for (auto& b : m_blocks) plan.sportsBuffers.push_back(b.data());
    }
    return plan;
  }
  void TearDown() override { CloseHandle(m_hDone); }
  // Frames come a platform millisecond apart at least, so an interval of 0 takes every one.
  void Burst(BYTE* p) {
    Sleep(1);
    m_series.OnBurstFrame(p);
  }
  void Sports(std::vector<BYTE>& f) {
    Sleep(1);
    m_series.OnSportsFrame(f.data(), static_cast<DWORD>(f.size()));
  }
  // A frame whose first byte tells which it was.
  std::vector<BYTE> Frame(BYTE id, size_t n = 64) { return std::vector<BYTE>(n, id); }

  // Declared before the series, which is constructed with a reference to it; members are built in
  // this order and destroyed in reverse.
  RecordingHost m_host;
  CStillSeries m_series{m_host};
  // An auto-reset event, initially unsignalled: a wait that succeeds also clears it, so one signal
  // satisfies one wait.
  HANDLE m_hDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::vector<std::vector<BYTE>> m_blocks;
};

TEST_F(SeriesLogic, ABurstTakesNoMoreThanTheArraysHold) {
  ASSERT_TRUE(m_series.Begin(Plan(SeriesKind::kBurst, 50)));
  EXPECT_EQ(m_series.Wanted(), SERIES_MAX_FRAMES);
  // Forty frames are fewer than the 50 names but enough to pass the array limit, so the limit must
  // end the burst, not the names running out.
  for (int i = 0; i < 40; ++i) {
    auto f = Frame(static_cast<BYTE>(i));
    Burst(f.data());
  }
  EXPECT_EQ(m_series.ShotsTaken(), SERIES_MAX_FRAMES);
  EXPECT_TRUE(m_series.FramesStopped());
  EXPECT_EQ(WaitForSingleObject(m_hDone, 0), WAIT_OBJECT_0);
  EXPECT_EQ(m_host.nFirstKept.load(), 1);
  // Frame ids start at 0, so the last slot holds an id equal to its own index. The slot after it
  // must come back empty, not read past the array.
  EXPECT_EQ(m_series.BurstFrame(SERIES_MAX_FRAMES - 1)[0], SERIES_MAX_FRAMES - 1);
  EXPECT_TRUE(m_series.BurstFrame(SERIES_MAX_FRAMES).empty());
}

// Each row: what stops a burst, and how many frames it keeps.
struct BurstEnd {
  const char* what;
  int nFramesBefore;
  // Runs after the first frames and before five more are offered. The lambdas capture nothing, so
  // they convert to plain function pointers.
  void (*stop)(CStillSeries&, RecordingHost&);
  int nKept;
};

TEST_F(SeriesLogic, ABurstEndsByKeyMemoryEncoderFrontOrLeaving) {
  // A key pressed before any frame still yields one picture, while the other causes keep just what
  // was taken before them.
  const BurstEnd rows[] = {
      {"key after one frame", 1, [](CStillSeries& s, RecordingHost&) { s.RequestStop(); }, 1},
      {"key before any frame", 0, [](CStillSeries& s, RecordingHost&) { s.RequestStop(); }, 1},
      {"memory", 2, [](CStillSeries&, RecordingHost& h) { h.nMemoryLeft = 5; }, 2},
      {"encoder", 2, [](CStillSeries&, RecordingHost& h) { h.nEncodeError = 46040; }, 2},
      {"another window in front", 3, [](CStillSeries&, RecordingHost& h) { h.bInFront = false; }, 3},
      {"leaving", 3, [](CStillSeries& s, RecordingHost&) { s.SetLeaving(); }, 3},
  };
  for (const BurstEnd& row : rows) {
    SCOPED_TRACE(row.what);
    // The rows share one host and one series, so the limits set by the previous row are lifted
    // here, and Begin has to start the counts afresh.
    m_host.nMemoryLeft = 1 << 20;
    m_host.nEncodeError = 0;
    m_host.bInFront = true;
    ASSERT_TRUE(m_series.Begin(Plan(SeriesKind::kBurst, 10)));
    auto f = Frame(1);
    for (int i = 0; i < row.nFramesBefore; ++i) Burst(f.data());
    row.stop(m_series, m_host);
    // Five more frames would still fit in the ten places, so a count that stays put shows that the
    // stop worked, not a full plan.
    for (int i = 0; i < 5; ++i) Burst(f.data());
    EXPECT_EQ(m_series.ShotsTaken(), row.nKept);
    EXPECT_EQ(m_series.ShotsEncoded(), row.nKept);
    EXPECT_TRUE(m_series.FramesStopped());
  }
}

TEST_F(SeriesLogic, TheIntervalSkipsFramesThatComeTooSoon) {
  SeriesPlan plan = Plan(SeriesKind::kSports, 3);
  // Ten frames about a millisecond apart fall well inside one minute, so only the first is taken.
  // Skipped frames do not end the series.
  plan.nIntervalMs = 60000;
  ASSERT_TRUE(m_series.Begin(std::move(plan)));
  auto f = Frame(7);
  for (int i = 0; i < 10; ++i) Sports(f);
  EXPECT_EQ(m_series.ShotsTaken(), 1);
  EXPECT_FALSE(m_series.FramesStopped());
}

TEST_F(SeriesLogic, ASportsFrameLargerThanItsBlockIsNotCopied) {
  ASSERT_TRUE(m_series.Begin(Plan(SeriesKind::kSports, 3)));
  auto ok = Frame(1);
  Sports(ok);
  // Two bytes over the block size is enough: the frame is refused whole, not truncated, and the
  // series ends there with the first shot kept.
  auto big = Frame(2, SPORTS_BLOCK_BYTES + 2);
  Sports(big);
  EXPECT_EQ(m_series.ShotsTaken(), 1);
  EXPECT_TRUE(m_series.FramesStopped());
  // The block after the first is untouched.
  EXPECT_EQ(m_blocks[1][0], 0);
  // The reported size is that of the delivered frame, 64 bytes, not the capacity of the block.
  EXPECT_EQ(m_series.SportsFrame(0).size(), ok.size());
}

TEST_F(SeriesLogic, ABurstWithNoFrameWritesNothing) {
  ASSERT_TRUE(m_series.Begin(Plan(SeriesKind::kBurst, 3)));
  // The window is lost before the first frame, so unlike an early key press this burst keeps
  // nothing.
  m_host.bInFront = false;
  auto f = Frame(1);
  Burst(f.data());
  // Run is called on the test's own thread here, so the frames must already have ended: nobody
  // else could deliver one while it waits.
  m_series.Run();
  EXPECT_TRUE(m_host.saved.empty());
  EXPECT_TRUE(m_series.SavedFiles().empty());
  EXPECT_EQ(m_host.nStreamEnds.load(), 1);
}

TEST_F(SeriesLogic, AMissingLocationWritesNothingAndSaysSo) {
  ASSERT_TRUE(m_series.Begin(Plan(SeriesKind::kBurst, 2)));
  m_host.bFolder = false;
  auto f = Frame(1);
  for (int i = 0; i < 2; ++i) Burst(f.data());
  m_series.Run();
  EXPECT_TRUE(m_host.saved.empty());
  EXPECT_TRUE(m_series.LocationMissing());
  // The finish is still posted, once, although no file was written.
  EXPECT_EQ(m_host.finished, std::vector<WPARAM>{0});
}

TEST_F(SeriesLogic, AFailedWriteStopsTheBurstsFiles) {
  ASSERT_TRUE(m_series.Begin(Plan(SeriesKind::kBurst, 3)));
  auto f = Frame(1);
  for (int i = 0; i < 3; ++i) Burst(f.data());
  // Set after the frames are in, so that only the writing fails. One recorded attempt for three
  // frames shows that the rest are not tried, and the host's code is passed on as the capture
  // error.
  m_host.nWriteError = 46022;
  m_series.Run();
  EXPECT_EQ(m_host.saved.size(), 1u);
  EXPECT_TRUE(m_series.SavedFiles().empty());
  EXPECT_EQ(m_series.CaptureError(), 46022);
}

TEST_F(SeriesLogic, APowerOffSavesNothing) {
  ASSERT_TRUE(m_series.Begin(Plan(SeriesKind::kSports, 3)));
  auto f = Frame(1);
  Sports(f);
  m_series.StopForPowerOff();
  // A frame arriving after the power-off stop; neither it nor the one already taken may be saved.
  // Run then posts the power-off in place of the finish.
  Sports(f);
  m_series.Run();
  EXPECT_TRUE(m_host.saved.empty());
  EXPECT_EQ(m_host.nPowerOffs.load(), 1);
  EXPECT_TRUE(m_host.finished.empty());
}

// The driver's thread delivers while the series thread waits; the thread sees every frame taken.
TEST(SeriesLogicThreads, TheSeriesThreadSavesWhatTheDriverThreadTook) {
  RecordingHost host;
  CStillSeries series(host);
  const HANDLE hDone = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  // Five blocks for five names, declared outside both threads because the series writes into them
  // until the joins below.
  std::vector<std::vector<BYTE>> blocks(5, std::vector<BYTE>(SPORTS_BLOCK_BYTES));
  SeriesPlan plan;
  plan.kind = SeriesKind::kSports;
  plan.names = Names(5);
  plan.hFramesDone = hDone;
  for (auto& b : blocks) plan.sportsBuffers.push_back(b.data());
  ASSERT_TRUE(series.Begin(std::move(plan)));
  std::thread thread([&] { series.Run(); });
  std::thread driver([&] {
    // Offers up to 20 frames but leaves once the series has its five; the bound keeps a series
    // that never stops from hanging the test.
    for (int i = 0; i < 20 && !series.FramesStopped(); ++i) {
      // This buffer dies at the end of each pass, so the saved bytes can be right only if the
      // frame was copied on delivery.
      std::vector<BYTE> f(32, static_cast<BYTE>(i + 1));
      series.OnSportsFrame(f.data(), static_cast<DWORD>(f.size()));
      Sleep(1);
    }
  });
  // Both threads are joined before the event is closed and the host's list is read without its
  // lock.
  driver.join();
  thread.join();
  CloseHandle(hDone);
  ASSERT_EQ(host.saved.size(), 5u);
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(host.saved[i].bytes[0], i + 1) << i;
  EXPECT_EQ(series.SavedFiles().size(), 5u);
  EXPECT_EQ(host.finished, std::vector<WPARAM>{0});
}

// ---- The panorama strip ----

// A planar shot of w x h filled with one luma value (chroma 128).
std::vector<BYTE> Shot(int w, int h, BYTE y) {
  const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
  // Luma takes w * h bytes and the two chroma planes together half as much again: 8 x 2 gives 16 +
  // 8 = 24 bytes.
  std::vector<BYTE> shot(n * 3 / 2, 128);
  std::fill(shot.begin(), shot.begin() + static_cast<ptrdiff_t>(n), y);
  return shot;
}

TEST(PanoramaStrip, TheStripOfThreeShotsAndItsCut) {
  const PanoramaGeometry g{.nShotWidth = 640, .nShotHeight = 480, .nOverlapPercent = 40, .nShots = 3};
  // Each further shot adds its width less the overlap: 40 % of 640 is 256, so the step is 384 and
  // the strip 640 + 2 * 384 = 1408.
  EXPECT_EQ(PanoramaStripSize(g).cx, 1408);
  EXPECT_EQ(PanoramaStripSize(g).cy, 480);
  PanoramaGeometry five = g;
  five.nShots = 5;
  // Only the shots joined so far count, not the five planned: 640 + 384 = 1024.
  EXPECT_EQ(PanoramaJoinedSize(five, 2).cx, 1024);
  PanoramaGeometry vertical = g;
  vertical.nDirection = PANORAMA_BOTTOM_UP;
  // Vertically the overlap comes off the height: 480 less 192 leaves a step of 288.
  EXPECT_EQ(PanoramaStripSize(vertical).cy, 480 + 288 * 2);
}

TEST(PanoramaStrip, TheOverlapKeepsTheOldStripThenFadesToTheNewShot) {
  // 640 wide, 40 %: overlap 256 columns, ramp 153; the second shot starts at column 384.
  const PanoramaGeometry g{.nShotWidth = 640, .nShotHeight = 4, .nOverlapPercent = 40, .nShots = 3};
  // Sixteen bytes more than the strip needs, filled with a marker that the last check looks for.
  std::vector<BYTE> memory(static_cast<size_t>(1408) * 4 * 3 / 2 + 16, 0xEE);
  CPanoramaStrip strip;
  ASSERT_TRUE(strip.Configure(g, memory));
  auto first = Shot(640, 4, 200);
  auto second = Shot(640, 4, 0);
  ASSERT_TRUE(strip.Join(first));
  ASSERT_TRUE(strip.Join(second));
  const BYTE* row = strip.Picture().data();
  // The last column that only the first shot covers.
  EXPECT_EQ(row[383], 200);
  EXPECT_EQ(row[384 + 103], 200);  // the overlap's first 104 columns keep the old strip
  EXPECT_LT(row[384 + 104], 200);
  EXPECT_GT(row[384 + 200], 0);
  EXPECT_EQ(row[384 + 255], 0);    // the ramp ends on the new shot
  EXPECT_EQ(row[384 + 256], 0);
  // Each column fades no faster than the one before.
  for (int x = 384; x < 640; ++x) EXPECT_LE(row[x + 1], row[x]) << x;
  // Nothing past the strip was written.
  EXPECT_EQ(memory.back(), 0xEE);
}

TEST(PanoramaStrip, RightToLeftPutsTheFirstShotAtTheEnd) {
  // The overlap is 4 columns, so the strip is 16 wide; the first shot lies at columns 8 to 15 and
  // the second at 4 to 11.
  const PanoramaGeometry g{.nShotWidth = 8, .nShotHeight = 2, .nOverlapPercent = 50, .nShots = 3,
                           .nDirection = PANORAMA_RIGHT_TO_LEFT};
  std::vector<BYTE> memory(static_cast<size_t>(16) * 2 * 3 / 2);
  CPanoramaStrip strip;
  ASSERT_TRUE(strip.Configure(g, memory));
  auto a = Shot(8, 2, 100), b = Shot(8, 2, 50);
  ASSERT_TRUE(strip.Join(a));
  ASSERT_TRUE(strip.Join(b));
  EXPECT_EQ(strip.BlendMode(), 0);
  const SIZE cut = strip.CutToJoined();
  EXPECT_EQ(cut.cx, 12);
  const BYTE* row = strip.Picture().data();
  // The cut keeps the strip's end: the second shot on the left, the first on the right.
  EXPECT_EQ(row[0], 50);
  // Column 11 of the cut is column 15 of the strip: the cut drops the 4 unused columns on the
  // left, leaving 12.
  EXPECT_EQ(row[11], 100);
  // The index runs downwards in this direction, so two of three shots leave it at 0, the place
  // still free.
  EXPECT_EQ(strip.Index(), 0);
}

TEST(PanoramaStrip, NoShotIsWrittenPastTheLastPlaceOrFromAShortBuffer) {
  const PanoramaGeometry g{.nShotWidth = 8, .nShotHeight = 2, .nOverlapPercent = 50, .nShots = 2};
  const size_t nStrip = static_cast<size_t>(12) * 2 * 3 / 2;
  std::vector<BYTE> memory(nStrip + 8, 0xEE);
  CPanoramaStrip strip;
  // The strip is 8 + 4 = 12 columns wide and needs 36 bytes; one byte less is refused at
  // configuration, before any shot is written.
  EXPECT_FALSE(strip.Configure(g, std::span<BYTE>(memory).first(nStrip - 1)));
  ASSERT_TRUE(strip.Configure(g, std::span<BYTE>(memory).first(nStrip)));
  auto shot = Shot(8, 2, 9);
  ASSERT_TRUE(strip.Join(shot));
  // Holds 12 bytes where a shot needs 24. The refusal must not use up a place, since the next full
  // shot still has to fit.
  auto shortShot = Shot(8, 1, 9);
  EXPECT_FALSE(strip.Join(shortShot));
  ASSERT_TRUE(strip.Join(shot));
  // Both places are filled, so a third shot is refused and the index stays at 2.
  EXPECT_FALSE(strip.Join(shot));
  EXPECT_EQ(strip.Index(), 2);
  for (size_t i = nStrip; i < memory.size(); ++i) EXPECT_EQ(memory[i], 0xEE);
}

TEST(PanoramaStrip, TheGuideShowsTheLastShotOnlyOverTheLivePictureInItsBand) {
  constexpr int kW = 16, kH = 16;
  constexpr uint16_t kKey = 0x0020;
  // The colour key marks where the live picture shows; the guide may replace only pixels of this
  // value.
  std::vector<uint16_t> composed(kW * kH, kKey);
  composed[static_cast<size_t>(15) * kW + 1] = 0x1234;  // a control over the band stays
  const std::vector<uint16_t> last(kW * kH, 0xFFFF);
  const RECT view{0, 0, kW, kH};
  DrawPanoramaGuideBand(composed, kW, view, view, last, PANORAMA_LEFT_TO_RIGHT, 25, false, kKey);
  int nShown = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint16_t p = composed[static_cast<size_t>(y) * kW + static_cast<size_t>(x)];
      if (p == 0x7FFF) {
        ++nShown;
        EXPECT_GE(y, 12) << x;  // the band: the last quarter of the rows, down the screen
      }
    }
  // The band is 25 % of 16 rows, so 4 rows of 16 pixels, of which 32 are drawn. The control sits
  // on one of those, which leaves 31.
  EXPECT_EQ(nShown, 4 * 8 - 1);  // half of the band, less the control
  EXPECT_EQ(composed[static_cast<size_t>(15) * kW + 1], 0x1234);
}

}  // namespace
