// Still frames on the driver thread, the end of a session, and the auto-focus events.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "simcam_fixture.h"

namespace simcam_test {
namespace {

// Tests the driver's still frames, the end of a session and the auto-focus events. Still tests
// pass a callback in the begin record from stillParams; captureCallback runs on the driver's
// thread, copies each frame into the fixture's Shots through s_shots, and raises calls last, so a
// test that polls waitCalls finds the frames already recorded. Focus tests create the named events
// first, then start focusing and wait for a signal or for silence.
CameraBeginParams stillParams(CAMERA_CAPTURE_CALLBACK callback, LONG width = 320, LONG height = 240) {
  CameraBeginParams p = previewParams();
  p.bySessionKind = CAMERA_SESSION_STILL;
  p.bDriverDraws = 0;
  p.byEncodeKind = CAMERA_ENCODE_STILL;
  p.pfnFrameCallback = reinterpret_cast<CAMERA_CALLBACK>(callback);
  p.nEncodeLeft = 0;
  p.nEncodeTop = 0;
  // The edges are inclusive: a width of 320 gives a right edge of 319.
  p.nEncodeRight = width - 1;
  p.nEncodeBottom = height - 1;
  return p;
}

// What the callbacks saw; shared with the driver thread.
struct Shots {
  // Guards the vectors, thread and otherThread; the atomics below are read without it.
  std::mutex mutex;
  std::vector<std::vector<uint8_t>> frames;
  // The driver's own buffers, kept beside the copies in frames so that a test can compare them and
  // read one again after Camera_End.
  std::vector<const uint8_t*> addresses;
  std::vector<DWORD> lengths;
  std::vector<DWORD> secondLengths;
  std::thread::id thread;
  bool otherThread = false;
  std::atomic<int> calls{0};
  std::atomic<bool> inside{false};
  std::atomic<int> holdMs{0};  // how long a callback keeps the driver thread
};
// The callback has no user pointer, so it finds the running fixture's record here.
Shots* s_shots = nullptr;

void captureCallback(LPBYTE frame, DWORD length, DWORD length2) {
  Shots& s = *s_shots;
  // Stays true through the hold below, so a test can tell that a callback is still running.
  s.inside = true;
  {
    std::lock_guard lock(s.mutex);
    // The first frame fixes the thread that later frames are compared with.
    if (s.frames.empty()) s.thread = std::this_thread::get_id();
    if (std::this_thread::get_id() != s.thread) s.otherThread = true;
    s.frames.emplace_back(frame, frame + length);
    s.addresses.push_back(frame);
    s.lengths.push_back(length);
    s.secondLengths.push_back(length2);
  }
  // Sleeps after the lock is released, so a held callback does not block a test that reads the
  // record.
  if (s.holdMs > 0) Sleep(static_cast<DWORD>(s.holdMs.load()));
  s.calls++;
  s.inside = false;
}

class SimcamStill : public SimcamTest {
 protected:
  void SetUp() override {
    SimcamTest::SetUp();
    s_shots = &m_shots;
  }
  void TearDown() override {
    // The base class ends the camera first, because a callback still running would dereference
    // s_shots.
    SimcamTest::TearDown();
    s_shots = nullptr;
  }
  bool waitCalls(int n) {
    // Gives up after 2000 polls of 5 ms, about ten seconds.
    for (int i = 0; i < 2000 && m_shots.calls < n; ++i) Sleep(5);
    return m_shots.calls >= n;
  }
  Shots m_shots;
};

TEST_F(SimcamStill, DeliversTwoFramesOfTheEncodeSizeInTheDriversFormat) {
  // A sensor picture whose left half is bright and right half dark, to find in the frame.
  useImage(TestImage(320, 240, [](int x, int) { return x < 160 ? Rgb8{230, 230, 230} : Rgb8{20, 20, 20}; }));
  openCamera();
  CameraBeginParams p = stillParams(captureCallback, 640, 480);
  ASSERT_TRUE(d().begin(&p));
  ASSERT_TRUE(waitCalls(2));
  // One shot is two callbacks; then the session stays quiet.
  Sleep(300);
  EXPECT_EQ(m_shots.calls, 2);
  std::lock_guard lock(m_shots.mutex);
  EXPECT_FALSE(m_shots.otherThread) << "every frame comes from the one driver thread";
  EXPECT_NE(m_shots.thread, std::this_thread::get_id());
  ASSERT_EQ(m_shots.frames.size(), 2u);
  EXPECT_NE(m_shots.addresses[0], m_shots.addresses[1]) << "the first frame survives the second callback";
  for (size_t i = 0; i < 2; ++i) {
    // One byte of Y per pixel plus half as much chroma: 640 x 480 gives 307200 + 153600 = 460800
    // bytes. The second length is the chroma part alone, 153600.
    EXPECT_EQ(m_shots.lengths[i], 640u * 480 * 3 / 2);
    EXPECT_EQ(m_shots.secondLengths[i], 640u * 480 / 2);
    const std::vector<uint8_t>& f = m_shots.frames[i];
    // Y plane: bright left, dark right; chroma pairs of a grey picture sit at 128.
    EXPECT_GT(f[240 * 640 + 100], 180);
    // Row 240, column 540, right of the middle at 320; column 100 above lies left of it.
    EXPECT_LT(f[240 * 640 + 540], 70);
    // Chroma begins after the 307200 Y bytes, and its 240 rows are also 640 bytes wide, so this is
    // the middle row; bytes 50 and 51 form one pair.
    EXPECT_NEAR(f[640 * 480 + 120 * 640 + 50], 128, 6);
    EXPECT_NEAR(f[640 * 480 + 120 * 640 + 51], 128, 6);
  }
  // The second frame stays readable after Camera_End, until the next Camera_Begin.
  ASSERT_TRUE(d().end());
  EXPECT_GT(m_shots.addresses[1][240 * 640 + 100], 180);
}

TEST_F(SimcamStill, InterleavedChromaHasVFirst) {
  // Pure blue: U high, V low in full-range YUV.
  useImage(TestImage(320, 240, [](int, int) { return Rgb8{0, 0, 255}; }));
  openCamera();
  CameraBeginParams p = stillParams(captureCallback);
  ASSERT_TRUE(d().begin(&p));
  ASSERT_TRUE(waitCalls(1));
  std::lock_guard lock(m_shots.mutex);
  const std::vector<uint8_t>& f = m_shots.frames[0];
  // 76800 Y bytes, then 60 chroma rows of 320 bytes, then 80: offset 96080. The column must be
  // even to land on the first byte of a pair.
  const size_t chroma = 320 * 240 + 60 * 320 + 80;
  EXPECT_LT(f[chroma], 128) << "V";
  EXPECT_GT(f[chroma + 1], 200) << "U";
}

TEST_F(SimcamStill, RefusesOddOrOffsetEncodeRectangles) {
  openCamera();
  // With inclusive edges these are, in turn, 319 wide, 239 high, 320 x 240 but starting at column
  // 2, a single pixel, and 5001 wide.
  const struct {
    LONG left, top, right, bottom;
  } cases[] = {{0, 0, 318, 239}, {0, 0, 319, 238}, {2, 0, 321, 239}, {0, 0, 0, 0}, {0, 0, 5000, 239}};
  for (const auto& c : cases) {
    CameraBeginParams p = stillParams(captureCallback);
    p.nEncodeLeft = c.left;
    p.nEncodeTop = c.top;
    p.nEncodeRight = c.right;
    p.nEncodeBottom = c.bottom;
    EXPECT_FALSE(d().begin(&p)) << c.left << "," << c.top << "-" << c.right << "," << c.bottom;
  }
  EXPECT_EQ(m_shots.calls, 0);
}

class SimcamStillThreads : public SimcamStill {};

TEST_F(SimcamStillThreads, NoCallbackRunsAfterCameraEndReturns) {
  openCamera();
  // Keeps the first callback running long enough for Camera_End to be called in the middle of it.
  m_shots.holdMs = 200;
  CameraBeginParams p = stillParams(captureCallback);
  ASSERT_TRUE(d().begin(&p));
  // Polls inside rather than calls, which rises only after the hold is over.
  for (int i = 0; i < 2000 && !m_shots.inside; ++i) Sleep(1);
  ASSERT_TRUE(m_shots.inside) << "the first callback is running";
  ASSERT_TRUE(d().end());
  EXPECT_FALSE(m_shots.inside) << "Camera_End waited for the running callback";
  const int calls = m_shots.calls;
  // The held callback finished and was counted, and the second frame of the shot never came.
  EXPECT_EQ(calls, 1);
  Sleep(300);
  EXPECT_EQ(m_shots.calls, calls) << "nothing followed Camera_End";
}

// Camera_End from inside the callback (the program's own thread may end the session there).
void endingCallback(LPBYTE, DWORD, DWORD) {
  s_shots->calls++;
  // This runs on the driver's own thread, so a Camera_End that waited here for the running
  // callback would wait for itself.
  driver().end();
}

TEST_F(SimcamStillThreads, CameraEndFromTheCallbackStopsTheSession) {
  openCamera();
  CameraBeginParams p = stillParams(endingCallback);
  ASSERT_TRUE(d().begin(&p));
  ASSERT_TRUE(waitCalls(1));
  Sleep(300);
  EXPECT_EQ(m_shots.calls, 1);
  CameraBeginParams again = previewParams();
  EXPECT_TRUE(d().begin(&again)) << "the session ended";
}

TEST_F(SimcamStillThreads, PreviewAndPropertiesFromAnotherThread) {
  openCamera();
  beginPreview();
  std::atomic<bool> stop{false};
  std::thread changer([&] {
    // Brightness cycles through 0 to 8 while the preview draws; results are ignored, as the test
    // is about the two threads running together.
    for (DWORD i = 0; !stop; i = (i + 1) % 9) {
      DWORD v = i;
      driver().setProperty(CAMERA_PROPERTY_BRIGHTNESS, &v);
      DWORD count = 0;
      driver().getProperty(CAMERA_PROPERTY_FRAME_COUNT, &count);
    }
  });
  // EXPECT, not ASSERT: returning before the join would destroy a joinable std::thread, which
  // terminates the program.
  EXPECT_TRUE(waitFrames(5));
  stop = true;
  changer.join();
  EXPECT_TRUE(d().end());
}

class SimcamFocus : public SimcamTest {
 protected:
  HANDLE event(const char16_t* name) {
    // Auto-reset and initially unsignalled. Creating an event whose name already exists opens that
    // same event, so a signal no wait has consumed would still be there.
    HANDLE h = CreateEventW(nullptr, FALSE, FALSE, name);
    EXPECT_NE(h, nullptr);
    m_events.push_back(h);
    return h;
  }
  void TearDown() override {
    for (HANDLE h : m_events) CloseHandle(h);
    SimcamTest::TearDown();
  }
  std::vector<HANDLE> m_events;
};

TEST_F(SimcamFocus, SignalsLockOrFailureAfterTheFocusTime) {
  const struct {
    const char* setting;  // nullptr: the default
    const char16_t* signalled;
    const char16_t* quiet;
  } cases[] = {
      {nullptr, u"EVT_AF_LOCK", u"EVT_AF_FAILED"},
      {"fail", u"EVT_AF_FAILED", u"EVT_AF_LOCK"},
  };
  // Leaves time to read the state back as CAMERA_FOCUS_START before the focus ends.
  setCamera("focus-ms", "100");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting ? c.setting : "default");
    // The default case has to come first, before any value is set for this key.
    if (c.setting) setCamera("focus", c.setting);
    HANDLE signalled = event(c.signalled);
    HANDLE quiet = event(c.quiet);
    openCamera();
    DWORD start = CAMERA_FOCUS_START;
    ASSERT_TRUE(d().setProperty(CAMERA_PROPERTY_AUTO_FOCUS, &start));
    DWORD state = 0;
    ASSERT_TRUE(d().getProperty(CAMERA_PROPERTY_AUTO_FOCUS, &state));
    EXPECT_EQ(state, CAMERA_FOCUS_START);
    // A successful wait also resets the event, so EVT_AF_LOCK is unsignalled again when the second
    // case expects it to stay quiet.
    EXPECT_EQ(WaitForSingleObject(signalled, 10000), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(quiet, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(d().getProperty(CAMERA_PROPERTY_AUTO_FOCUS, &state));
    EXPECT_EQ(state, CAMERA_FOCUS_STOP);
    // Closes the camera so that the next case opens it afresh with its own setting.
    ASSERT_TRUE(d().deinit());
  }
}

TEST_F(SimcamFocus, StopBeforeTheFocusTimeSignalsNothing) {
  setCamera("focus-ms", "200");
  HANDLE lock = event(u"EVT_AF_LOCK");
  HANDLE failed = event(u"EVT_AF_FAILED");
  openCamera();
  // Both ways of ending a focus are tried, each sent right after the start and so well inside the
  // 200 ms.
  for (DWORD end : {CAMERA_FOCUS_STOP, CAMERA_FOCUS_RELEASE}) {
    DWORD v = CAMERA_FOCUS_START;
    ASSERT_TRUE(d().setProperty(CAMERA_PROPERTY_AUTO_FOCUS, &v));
    v = end;
    ASSERT_TRUE(d().setProperty(CAMERA_PROPERTY_AUTO_FOCUS, &v));
  }
  // Three focus times later still nothing.
  HANDLE both[2] = {lock, failed};
  // FALSE waits for either event, so a single signal of either kind would end the wait early and
  // fail the test.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 600), WAIT_TIMEOUT);
}

TEST_F(SimcamFocus, ADeviceToldNotToAnswerLeavesTheTimeOutToTheProgram) {
  setCamera("focus", "none");
  setCamera("focus-ms", "50");
  HANDLE lock = event(u"EVT_AF_LOCK");
  HANDLE failed = event(u"EVT_AF_FAILED");
  openCamera();
  DWORD v = CAMERA_FOCUS_START;
  ASSERT_TRUE(d().setProperty(CAMERA_PROPERTY_AUTO_FOCUS, &v));
  HANDLE both[2] = {lock, failed};
  // Ten times the focus time of 50 ms, with neither event signalled.
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, 500), WAIT_TIMEOUT);
}

}  // namespace
}  // namespace simcam_test
