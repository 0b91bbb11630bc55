// CStillShot with a driver thread of the test's own and a small host: the two frames in their
// order, the frames a shot refuses, the power-off drop and the bounded join of the encode thread.
#include "camera/still_shot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/kernel.h"
#include "support/temp_device.h"

namespace {

constexpr DWORD kAckWaitMs = 10000;
constexpr DWORD kSafetyMs = 10000;  // a bound only against a hang

class FakeHost final : public IStillShotHost {
 public:
  int PrepareSnapSave(StillSaveJob& job, const StillFrameRecord&, BOOL bWriteFile) override {
    if (bWriteFile) job.strPath = strPath;
    job.nCaptureSize = 64;
    return 0;
  }
  void SnapSaveFinished(const StillSaveJob&, int nResult) override { nFinished = nResult; }
  void PostSnapSaveResult(DWORD dwSerial, int nResult, int) override {
    dwPostedSerial = dwSerial;
    nPosted = nResult;
  }
  BOOL DriverEncodeJpeg(EncodeJpegParams* p) override {
    // The driver's encode holds until the test lets it go (when asked to).
    if (hRelease) WaitForSingleObject(hRelease, INFINITE);
    static BYTE abyJpeg[] = {0xFF, 0xD8, 0xFF, 0xD9};
    p->pOutput = abyJpeg;
    *p->pnOutputSize = sizeof(abyJpeg);
    return TRUE;
  }
  CWString strPath;
  HANDLE hRelease = nullptr;
  std::atomic<DWORD> dwPostedSerial{0};
  std::atomic<int> nPosted{-1};
  int nFinished = -1;
};

class StillShotThreads : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_device.ok()); }
  // A callback on a thread of its own, as the driver makes it; done is set once it returned.
  std::thread Deliver(LPBYTE pFrame, std::atomic<bool>& done, std::atomic<bool>& taken) {
    return std::thread([this, pFrame, &done, &taken] {
      taken = m_shot.OnCaptureFrame(pFrame, static_cast<DWORD>(m_frame.size()), kAckWaitMs);
      done = true;
    });
  }
  bool WaitFor(const std::atomic<bool>& flag) {
    for (DWORD n = 0; n < kSafetyMs && !flag; n += 5) Sleep(5);
    return flag;
  }
  TempDevice m_device;
  FakeHost m_host;
  CStillShot m_shot{m_host};
  std::vector<BYTE> m_frame = std::vector<BYTE>(64 * 48 * 3 / 2, 90);
};

TEST_F(StillShotThreads, TheFirstFrameWaitsForItsAcknowledgementAndTheSecondReturnsAtOnce) {
  ASSERT_EQ(m_shot.BeginShot(), 0);
  EXPECT_EQ(m_shot.State(), StillShotState::kAwaitFirst);
  std::atomic<bool> firstDone{false}, firstTaken{false};
  std::thread first = Deliver(m_frame.data(), firstDone, firstTaken);
  ASSERT_EQ(m_shot.WaitNextFrame(kSafetyMs), StillFrameWait::kFirst);
  EXPECT_EQ(m_shot.State(), StillShotState::kAwaitSecond);
  EXPECT_EQ(m_shot.Frame(), m_frame.data());
  Sleep(50);
  EXPECT_FALSE(firstDone) << "the first callback returned before the program took its frame";
  m_shot.Acknowledge();
  first.join();
  EXPECT_TRUE(firstTaken);

  std::vector<BYTE> second(m_frame.size(), 200);
  std::atomic<bool> secondDone{false}, secondTaken{false};
  Deliver(second.data(), secondDone, secondTaken).join();  // returns without an acknowledgement
  EXPECT_TRUE(secondTaken);
  ASSERT_EQ(m_shot.WaitNextFrame(kSafetyMs), StillFrameWait::kSecond);
  EXPECT_EQ(m_shot.State(), StillShotState::kSecondTaken);
  EXPECT_EQ(m_shot.Frame(), second.data());
  EXPECT_EQ(m_shot.CallbacksTaken(), 2);

  // A stray third frame replaces nothing, and no frame is waited for any more.
  std::vector<BYTE> third(m_frame.size(), 7);
  std::atomic<bool> thirdDone{false}, thirdTaken{true};
  Deliver(third.data(), thirdDone, thirdTaken).join();
  EXPECT_FALSE(thirdTaken);
  EXPECT_EQ(m_shot.Frame(), second.data());
  EXPECT_EQ(m_shot.WaitNextFrame(0), StillFrameWait::kNotWaiting);
  m_shot.EndShot();
  EXPECT_FALSE(m_shot.IsShotOpen());
}

TEST_F(StillShotThreads, MissingFramesEndTheWaitWithTheirOwnResult) {
  // No first frame: the shot fails with the missing-frame error and takes no late frame.
  ASSERT_EQ(m_shot.BeginShot(), 0);
  EXPECT_EQ(m_shot.WaitNextFrame(20), StillFrameWait::kNoFirst);
  EXPECT_EQ(m_shot.CaptureError(), STILL_ERR_NO_FRAME);
  EXPECT_FALSE(m_shot.OnCaptureFrame(m_frame.data(), static_cast<DWORD>(m_frame.size()), 0));

  // No second frame: the frames close without one, so nothing of the first is encoded.
  ASSERT_EQ(m_shot.BeginShot(), 0);
  std::atomic<bool> done{false}, taken{false};
  std::thread first = Deliver(m_frame.data(), done, taken);
  ASSERT_EQ(m_shot.WaitNextFrame(kSafetyMs), StillFrameWait::kFirst);
  m_shot.Acknowledge();
  first.join();
  EXPECT_EQ(m_shot.WaitNextFrame(20), StillFrameWait::kNoSecond);
  EXPECT_EQ(m_shot.Frame(), nullptr);
  EXPECT_EQ(m_shot.State(), StillShotState::kSecondTaken);
}

TEST_F(StillShotThreads, ASecondShotCannotOpenWhileOneHoldsTheEvents) {
  ASSERT_EQ(m_shot.BeginShot(), 0);
  FakeHost otherHost;
  CStillShot other(otherHost);
  EXPECT_EQ(other.BeginShot(), STILL_ERR_CAPTURE);
  EXPECT_FALSE(other.IsShotOpen());
  m_shot.EndShot();
  EXPECT_EQ(other.BeginShot(), 0);
}

TEST_F(StillShotThreads, APowerOffDropsTheShotAndReleasesTheDriver) {
  m_host.strPath = u"\\dropped.jpg";
  ASSERT_EQ(m_shot.BeginShot(), 0);
  std::atomic<bool> done{false}, taken{false};
  std::thread first = Deliver(m_frame.data(), done, taken);
  ASSERT_EQ(m_shot.WaitNextFrame(kSafetyMs), StillFrameWait::kFirst);
  m_shot.DropForPowerOff();
  EXPECT_TRUE(WaitFor(done)) << "the driver's first callback was not released";
  first.join();
  EXPECT_TRUE(m_shot.IsAbortedByPowerOff());
  EXPECT_EQ(m_shot.State(), StillShotState::kDropped);
  EXPECT_EQ(m_shot.WaitNextFrame(0), StillFrameWait::kNotWaiting);
  // Whatever the caller does next, the dropped shot writes nothing.
  StillFrameRecord& rec = m_shot.Record();
  rec =
      StillFrameRecord{64, 48, 64, 48, m_frame.data(), m_frame.size(), nullptr, 0, TRUE, STILL_FORMAT_PLANAR};
  ASSERT_EQ(m_shot.PrepareSave(TRUE), 0);
  EXPECT_EQ(m_shot.EncodeImage(nullptr), STILL_ERR_CAPTURE);
  EXPECT_FALSE(std::filesystem::exists(m_device.fs() / "dropped.jpg"));
  // The next shot starts clean.
  ASSERT_EQ(m_shot.BeginShot(), 0);
  EXPECT_FALSE(m_shot.IsAbortedByPowerOff());
}

TEST_F(StillShotThreads, TheJoinIsBoundedAndAHungSaveStaysOwned) {
  m_host.strPath = u"\\joined.jpg";
  const HANDLE hRelease = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(hRelease, nullptr);
  m_host.hRelease = hRelease;
  // The driver's own format at the picture's size: the encode waits in the host's driver.
  StillFrameRecord& rec = m_shot.Record();
  rec = StillFrameRecord{
      64, 48, 64, 48, m_frame.data(), m_frame.size(), nullptr, 0, TRUE, STILL_FORMAT_INTERLEAVED};
  ASSERT_EQ(m_shot.PrepareSave(TRUE), 0);
  ASSERT_TRUE(m_shot.StartEncodeThread());
  EXPECT_FALSE(m_shot.StartEncodeThread()) << "a second save started over the running one";
  EXPECT_FALSE(m_shot.Join(30));
  EXPECT_TRUE(m_shot.IsSaving());
  EXPECT_TRUE(m_shot.HasEncodeThread());
  int nResult = -1;
  EXPECT_FALSE(m_shot.TakeFinishedSave(&nResult)) << "a running save was settled";

  SetEvent(hRelease);
  EXPECT_TRUE(m_shot.Join(kSafetyMs));
  EXPECT_FALSE(m_shot.HasEncodeThread());
  EXPECT_EQ(m_host.dwPostedSerial.load(), m_shot.SaveSerial());
  EXPECT_EQ(m_host.nPosted.load(), 0);
  ASSERT_TRUE(m_shot.TakeFinishedSave(&nResult));
  EXPECT_EQ(nResult, 0);
  EXPECT_FALSE(m_shot.TakeFinishedSave(&nResult)) << "settled twice";
  EXPECT_TRUE(std::filesystem::exists(m_device.fs() / "joined.jpg"));
  EXPECT_TRUE(m_shot.Join(0)) << "joining without a thread";
  CloseHandle(hRelease);
}

}  // namespace
