// A burst or sports session: the frames the callback gets while the live picture goes on, made
// ahead while the callback before runs, and the end of the session.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/linux/kernel/clock.h"
#include "simcam_fixture.h"

namespace simcam_test {
namespace {

constexpr LONG kWidth = 640;
constexpr LONG kHeight = 480;
constexpr DWORD kFrameBytes = kWidth * kHeight * 3 / 2;

CameraBeginParams seriesParams() {
  CameraBeginParams p = previewParams();
  p.bySessionKind = CAMERA_SESSION_STILL;
  p.nSourceWidth = 2048;
  p.nSourceHeight = 1536;
  p.nCropRight = 2047;
  p.nCropBottom = 1535;
  p.byEncodeKind = CAMERA_ENCODE_STILL;
  p.nEncodeRight = kWidth - 1;
  p.nEncodeBottom = kHeight - 1;
  return p;
}

// Models a program's series callback that works on the frame for a while: it keeps the frame as
// it came, and whether the frame changed under it before it returned.
struct Program {
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> frames;
  std::vector<DWORD> lengths;
  std::atomic<int> count{0};
  std::atomic<int> changedUnderCallback{0};
  std::atomic<bool> inCallback{false};
  std::atomic<bool> endInCallback{false};
  DWORD workMs = 0;
};
Program* s_program = nullptr;

void seriesCallback(LPBYTE frame, DWORD length) {
  Program& p = *s_program;
  p.inCallback = true;
  std::vector<uint8_t> copy(frame, frame + length);
  if (p.workMs > 0) Sleep(p.workMs);
  if (std::memcmp(copy.data(), frame, length) != 0) p.changedUnderCallback++;
  {
    std::lock_guard lock(p.mutex);
    p.frames.push_back(std::move(copy));
    p.lengths.push_back(length);
  }
  if (p.endInCallback) driver().end();
  p.count++;
  p.inCallback = false;
}

class SimcamSeriesThreads : public SimcamTest {
 protected:
  void SetUp() override {
    SimcamTest::SetUp();
    s_program = &m_program;
    m_speed = platform::clockSpeed();
    ASSERT_TRUE(platform::setClockSpeed(4));
  }
  void TearDown() override {
    SimcamTest::TearDown();
    platform::setClockSpeed(m_speed);
    s_program = nullptr;
  }
  void begin() {
    CameraBeginParams p = seriesParams();
    p.pfnFrameCallback = reinterpret_cast<CAMERA_CALLBACK>(seriesCallback);
    ASSERT_TRUE(d().begin(&p));
  }
  bool waitCount(int n) {
    for (int i = 0; i < 4000 && m_program.count < n; ++i) Sleep(5);
    return m_program.count >= n;
  }

  Program m_program;
  double m_speed = 1.0;
};

TEST_F(SimcamSeriesThreads, ACallbackThatWorksLongerThanAFrameKeepsItsFrameAndEachFrameIsANewMoment) {
  // Two frame intervals of work: the next frame is made meanwhile.
  m_program.workMs = 70;
  openCamera();
  begin();
  ASSERT_TRUE(waitCount(6));
  ASSERT_TRUE(d().end());
  EXPECT_EQ(m_program.changedUnderCallback, 0);
  std::lock_guard lock(m_program.mutex);
  for (size_t i = 0; i < m_program.frames.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(m_program.lengths[i], kFrameBytes);
    // The ball moves between moments: no frame is handed out twice.
    if (i > 0) {
      EXPECT_NE(m_program.frames[i], m_program.frames[i - 1]);
    }
  }
}

TEST_F(SimcamSeriesThreads, CameraEndReturnsAfterTheRunningCallbackAndNothingIsDrawnOrDeliveredAfterIt) {
  m_program.workMs = 40;
  openCamera();
  begin();
  ASSERT_TRUE(waitCount(2));
  for (int i = 0; i < 4000 && !m_program.inCallback; ++i) Sleep(1);
  ASSERT_TRUE(m_program.inCallback);
  ASSERT_TRUE(d().end());
  EXPECT_FALSE(m_program.inCallback);
  const int count = m_program.count;
  const uint64_t changes = platform::DisplayMemory::instance().changes();
  Sleep(200);
  EXPECT_EQ(m_program.count, count);
  EXPECT_EQ(platform::DisplayMemory::instance().changes(), changes);
}

TEST_F(SimcamSeriesThreads, CameraEndFromTheCallbackEndsTheFrames) {
  m_program.endInCallback = true;
  openCamera();
  begin();
  ASSERT_TRUE(waitCount(1));
  Sleep(200);
  EXPECT_EQ(m_program.count, 1);
}

TEST_F(SimcamSeriesThreads, ASeriesThatRunsDryKeepsTheLivePicture) {
  setCamera("series-stop", "3");
  openCamera();
  begin();
  ASSERT_TRUE(waitCount(3));
  // The live picture goes on after the last frame handed out.
  ASSERT_TRUE(waitFrames(4));
  EXPECT_EQ(m_program.count, 3);
  ASSERT_TRUE(d().end());
}

}  // namespace
}  // namespace simcam_test
