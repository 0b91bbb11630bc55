// One shot as the program takes it: the two-callback handshake, the frame sizes of every capture
// size, the program's bounded wait, and the fault switches of the still callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "platform/linux/kernel/clock.h"
#include "simcam_fixture.h"

namespace simcam_test {
namespace {

// The program's wait for its acknowledgement inside the first callback.
constexpr DWORD kAckWaitMs = 10000;

CameraBeginParams shotParams(LONG width, LONG height) {
  CameraBeginParams p = previewParams();
  p.bySessionKind = CAMERA_SESSION_STILL;
  p.nSourceWidth = 2048;
  p.nSourceHeight = 1536;
  p.nCropRight = 2047;
  p.nCropBottom = 1535;
  p.bDriverDraws = 0;
  p.byEncodeKind = CAMERA_ENCODE_STILL;
  p.nEncodeRight = width - 1;
  p.nEncodeBottom = height - 1;
  return p;
}

struct Call {
  std::vector<uint8_t> frame;
  const uint8_t* address = nullptr;
  DWORD length = 0;
  DWORD length2 = 0;
  DWORD enterTick = 0;
  DWORD leaveTick = 0;
  DWORD waitResult = 0;  // the first callback's wait for the acknowledgement
};

// Models the program's capture callback: the first callback of a shot waits for the program's
// acknowledgement (at most kAckWaitMs), the second returns at once.
struct Program {
  HANDLE ack = nullptr;
  std::mutex mutex;
  std::vector<Call> calls;
  std::atomic<int> count{0};
  std::atomic<bool> firstWaiting{false};
};
Program* s_program = nullptr;

void programCallback(LPBYTE frame, DWORD length, DWORD length2) {
  Program& p = *s_program;
  Call c;
  c.enterTick = GetTickCount();
  c.frame.assign(frame, frame + length);
  c.address = frame;
  c.length = length;
  c.length2 = length2;
  if (p.count == 0) {
    p.firstWaiting = true;
    c.waitResult = WaitForSingleObject(p.ack, kAckWaitMs);
    p.firstWaiting = false;
  }
  c.leaveTick = GetTickCount();
  {
    std::lock_guard lock(p.mutex);
    p.calls.push_back(std::move(c));
  }
  p.count++;
}

class SimcamShotThreads : public SimcamTest {
 protected:
  void SetUp() override {
    SimcamTest::SetUp();
    m_program.ack = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    ASSERT_NE(m_program.ack, nullptr);
    s_program = &m_program;
    m_speed = platform::clockSpeed();
  }
  void TearDown() override {
    SimcamTest::TearDown();
    platform::setClockSpeed(m_speed);
    s_program = nullptr;
    CloseHandle(m_program.ack);
  }
  bool waitCount(int n, int tries = 4000) {
    for (int i = 0; i < tries && m_program.count < n; ++i) Sleep(5);
    return m_program.count >= n;
  }
  bool waitFirstWaiting() {
    for (int i = 0; i < 4000 && !m_program.firstWaiting; ++i) Sleep(1);
    return m_program.firstWaiting;
  }
  void begin(LONG w, LONG h) {
    CameraBeginParams p = shotParams(w, h);
    p.pfnFrameCallback = reinterpret_cast<CAMERA_CALLBACK>(programCallback);
    ASSERT_TRUE(d().begin(&p));
  }
  std::vector<Call> calls() {
    std::lock_guard lock(m_program.mutex);
    return m_program.calls;
  }

  Program m_program;
  double m_speed = 1.0;
};

TEST_F(SimcamShotThreads, EveryCaptureSizeGivesTwoFramesOfTheProgramsFrameSize) {
  // Frame sizes the program asks for at the first zoom step of the main camera (its m_sizeSensor):
  // the picture size below the 2048 x 1536 crop, the crop itself for 1024, 320 x 240 for code 4.
  const struct {
    int code;
    LONG width;
    LONG height;
  } cases[] = {{4, 320, 240},   {8, 176, 144},    {16, 320, 240},    {32, 352, 288},
               {64, 640, 480},  {128, 1280, 960}, {512, 1600, 1200}, {1024, 2048, 1536}};
  openCamera();
  for (const auto& c : cases) {
    SCOPED_TRACE("capture size " + std::to_string(c.code));
    m_program.count = 0;
    m_program.calls.clear();
    begin(c.width, c.height);
    ASSERT_TRUE(waitFirstWaiting());
    // The second frame waits for the acknowledgement.
    Sleep(50);
    EXPECT_EQ(m_program.count, 0);
    ASSERT_TRUE(SetEvent(m_program.ack));
    ASSERT_TRUE(waitCount(2));
    ASSERT_TRUE(d().end());
    const std::vector<Call> got = calls();
    ASSERT_EQ(got.size(), 2u);
    const DWORD snapBytes = static_cast<DWORD>(c.width * (c.height / 2) * 3);  // the program's m_nSnapBytes
    for (const Call& call : got) {
      EXPECT_EQ(call.length, snapBytes);
      EXPECT_EQ(call.length2, static_cast<DWORD>(c.width * c.height / 2));
    }
    EXPECT_EQ(got[0].waitResult, WAIT_OBJECT_0);
    EXPECT_GE(got[1].enterTick, got[0].leaveTick) << "the second callback follows the acknowledged first";
    EXPECT_NE(got[0].address, got[1].address);
  }
}

TEST_F(SimcamShotThreads, BothFramesShowTheMomentOfTheShot) {
  // A source that changes every frame: a folder of a bright and a dark picture.
  const auto folder = device().root() / "frames";
  std::filesystem::create_directories(folder);
  ASSERT_TRUE(TestImage(320, 240, [](int, int) { return Rgb8{230, 230, 230}; }).save(folder / "a.png"));
  ASSERT_TRUE(TestImage(320, 240, [](int, int) { return Rgb8{20, 20, 20}; }).save(folder / "b.png"));
  setCamera("source", folder.string());
  openCamera();
  begin(320, 240);
  ASSERT_TRUE(waitFirstWaiting());
  Sleep(250);  // several frames of the source pass while the program holds the first callback
  SetEvent(m_program.ack);
  ASSERT_TRUE(waitCount(2));
  const std::vector<Call> got = calls();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].frame, got[1].frame);
}

TEST_F(SimcamShotThreads, AProgramThatNeverAcknowledgesGetsTheSecondFrameAfterItsWait) {
  ASSERT_TRUE(platform::setClockSpeed(50));
  openCamera();
  begin(640, 480);
  ASSERT_TRUE(waitCount(2));
  const std::vector<Call> got = calls();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].waitResult, static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_GE(got[0].leaveTick - got[0].enterTick, kAckWaitMs);
  EXPECT_GE(got[1].enterTick, got[0].leaveTick);
  EXPECT_EQ(got[1].length, 640u * 480 * 3 / 2);
}

TEST_F(SimcamShotThreads, FaultSwitchesChangeTheCallbacksOfAShot) {
  ASSERT_TRUE(platform::setClockSpeed(20));
  setCamera("still-late-ms", "3000");
  const struct {
    const char* fault;
    int callbacks;
    DWORD minGapMs;  // from the first callback's return to the second's start
  } cases[] = {{"no-second", 1, 0}, {"late", 2, 3000}, {"third", 3, 0}};
  openCamera();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    setCamera("still-fault", c.fault);
    m_program.count = 0;
    m_program.calls.clear();
    SetEvent(m_program.ack);
    begin(320, 240);
    ASSERT_TRUE(waitCount(c.callbacks));
    // Twice the late delay later nothing more came.
    Sleep(6000 / 20);
    ASSERT_TRUE(d().end());
    const std::vector<Call> got = calls();
    ASSERT_EQ(got.size(), static_cast<size_t>(c.callbacks));
    if (c.callbacks >= 2) {
      EXPECT_GE(got[1].enterTick - got[0].leaveTick, c.minGapMs);
    }
    if (c.callbacks == 3) {
      // The stray third frame overwrites neither frame the program may still encode.
      EXPECT_NE(got[2].address, got[0].address);
      EXPECT_NE(got[2].address, got[1].address);
      EXPECT_EQ(std::vector<uint8_t>(got[1].address, got[1].address + got[1].length), got[1].frame);
    }
  }
}

TEST_F(SimcamShotThreads, CameraEndCancelsALateCallbackWithoutWaitingForIt) {
  // Far beyond any test's time: Camera_End would hang the test if it waited for it.
  setCamera("still-fault", "late");
  setCamera("still-late-ms", "3600000");
  openCamera();
  SetEvent(m_program.ack);
  begin(320, 240);
  ASSERT_TRUE(waitCount(1));
  ASSERT_TRUE(d().end());
  Sleep(200);
  EXPECT_EQ(m_program.count, 1) << "no callback after Camera_End";
  // The first frame stays valid for the program's encode after the session ended.
  const std::vector<Call> got = calls();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::vector<uint8_t>(got[0].address, got[0].address + got[0].length), got[0].frame);
  // The next session starts at once.
  CameraBeginParams preview = previewParams();
  EXPECT_TRUE(d().begin(&preview));
}

TEST_F(SimcamShotThreads, AnUnknownFaultIsIgnored) {
  setCamera("still-fault", "sometimes");
  openCamera();
  SetEvent(m_program.ack);
  begin(320, 240);
  ASSERT_TRUE(waitCount(2));
  Sleep(200);
  EXPECT_EQ(m_program.count, 2);
}

}  // namespace
}  // namespace simcam_test
