// Keys end to end: the self-timer, set up in the settings or chosen on the control bar, counts down
// before the shot, the idle stop ends the preview by itself, and a full press during focusing
// shoots when the focus ends.
#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "e2e_fixture.h"

namespace {

using std::chrono::seconds;

class KeysE2e : public E2eTest {
 protected:
  // Time-outs are in device milliseconds, so a faster clock needs larger ones.
  ChildProcess& StartAndWaitIdle(int nTimeoutMs = 20000) {
    const std::string timeout = std::to_string(nTimeoutMs);
    ChildProcess& camera = StartCamera();
    EXPECT_EQ(Device({"wait-window", "ZOCSP20_Main", "--timeout", timeout}).exitCode, 0) << camera.output();
    EXPECT_EQ(Device({"idle", "--timeout", timeout}).exitCode, 0) << Trace();
    return camera;
  }
  // The platform tick of the first trace line holding text; -1 when none.
  long TickOf(const std::string& text) const {
    const std::string trace = Trace();
    const size_t at = trace.find(text);
    if (at == std::string::npos) return -1;
    const size_t newline = trace.rfind('\n', at);
    const size_t lineStart = newline == std::string::npos ? 0 : newline + 1;
    const std::string line = trace.substr(lineStart, at - lineStart);
    std::smatch m;
    static const std::regex tick("^\\[\\s*(\\d+) ");
    return std::regex_search(line, m, tick) ? std::stol(m[1]) : -1;
  }
  int TraceCount(const std::string& text) const {
    const std::string trace = Trace();
    int n = 0;
    for (size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + text.size())) ++n;
    return n;
  }
  void Close(ChildProcess& camera) {
    ASSERT_EQ(Device({"close"}).exitCode, 0);
    EXPECT_EQ(camera.wait(seconds(30)), 0) << camera.output();
  }
};

TEST_F(KeysE2e, TheSelfTimerCountsItsSecondsBeforeThePicture) {
  // The device is configured for the ten-second countdown and no review after a shot.
  for (const char* pszValue : {"CountdownTimer=2", "EnableActionScreen=0"}) {
    const std::string value = pszValue;
    const size_t eq = value.find('=');
    ASSERT_EQ(RunProcess(Program("camera-registry"),
                         {"set", "HKLM\\SOFTWARE\\Tarsk\\Camera\\General", value.substr(0, eq), "dword",
                          value.substr(eq + 1)},
                         m_env)
                  .exitCode,
              0);
  }
  ChildProcess& camera = StartAndWaitIdle();
  ASSERT_EQ(Device({"key", "camera"}).exitCode, 0);
  ASSERT_TRUE(WaitTrace("[Cam-AP] : self-timer countdown 10 s")) << Trace();
  EXPECT_TRUE(Pictures(m_dir / "fs").empty());
  // Idle waits for the countdown and the shot to end, however long the machine takes.
  ASSERT_EQ(Device({"idle", "--timeout", "120000"}).exitCode, 0) << Trace();
  EXPECT_TRUE(TraceHas("    Save Image OK")) << Trace();
  EXPECT_EQ(Pictures(m_dir / "fs").size(), 1u) << Trace();
  // Ten seconds of the device's clock lie between the start of the countdown and the shot.
  const long nStart = TickOf("[Cam-AP] : self-timer countdown 10 s");
  const long nEnd = TickOf("[Cam-AP] : self-timer countdown ended");
  const long nShot = TickOf("  +StartCaptureImage");
  ASSERT_GT(nStart, 0) << Trace();
  ASSERT_GT(nEnd, 0) << Trace();
  EXPECT_GE(nEnd - nStart, 10000) << Trace();
  EXPECT_GE(nShot, nEnd) << Trace();
  // The action key during the next countdown cancels it: no second picture.
  ASSERT_EQ(Device({"key", "camera"}).exitCode, 0);
  ASSERT_TRUE(WaitTrace("nID=4022", 20)) << Trace();
  const std::string countdown = "self-timer countdown 10 s";
  for (int i = 0; i < 800 && TraceCount(countdown) < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_EQ(TraceCount(countdown), 2) << Trace();
  ASSERT_EQ(Device({"key", "action"}).exitCode, 0);
  ASSERT_EQ(Device({"idle", "--timeout", "40000"}).exitCode, 0) << Trace();
  EXPECT_TRUE(TraceHas("nID=4025")) << Trace();
  EXPECT_EQ(Pictures(m_dir / "fs").size(), 1u) << Trace();
  Close(camera);
}

TEST_F(KeysE2e, TheSelfTimerChosenOnTheControlBarCountsDownBeforeThePicture) {
  TurnReviewOff();
  ChildProcess& camera = StartAndWaitIdle();
  // The handle (x 0-13, y 102-223 on the screen) opens the bar; its self-timer button (x 16-54,
  // y 218-319) steps off, 2 s, 10 s.
  ASSERT_EQ(Device({"tap", "7", "160"}).exitCode, 0);
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0) << Trace();
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(Device({"tap", "35", "268"}).exitCode, 0);
    ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0) << Trace();
  }
  // Both presses came while the bar was shown (mode bit 0x80000).
  const std::string trace = Trace();
  static const std::regex barCommand("OnCommand: CurrentMode\\(\\)=0x([0-9a-f]+), nID=7038");
  int nBarPresses = 0;
  for (auto it = std::sregex_iterator(trace.begin(), trace.end(), barCommand); it != std::sregex_iterator();
       ++it)
    nBarPresses += (std::stoul((*it)[1].str(), nullptr, 16) & 0x80000) ? 1 : 0;
  ASSERT_EQ(nBarPresses, 2) << trace;

  // The camera key while the bar shows only puts the bar away.
  ASSERT_EQ(Device({"key", "camera"}).exitCode, 0);
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0) << Trace();
  EXPECT_FALSE(TraceHas("self-timer countdown")) << Trace();
  EXPECT_TRUE(Pictures(m_dir / "fs").empty());

  // The next press runs the chosen countdown, then takes one picture.
  ASSERT_EQ(Device({"key", "camera"}).exitCode, 0);
  ASSERT_TRUE(WaitTrace("[Cam-AP] : self-timer countdown 10 s")) << Trace();
  EXPECT_TRUE(Pictures(m_dir / "fs").empty());
  // Idle waits for the countdown and the shot to end, however long the machine takes.
  ASSERT_EQ(Device({"idle", "--timeout", "120000"}).exitCode, 0) << Trace();
  EXPECT_TRUE(TraceHas("    Save Image OK")) << Trace();
  EXPECT_EQ(Pictures(m_dir / "fs").size(), 1u) << Trace();
  const long nStart = TickOf("[Cam-AP] : self-timer countdown 10 s");
  const long nEnd = TickOf("[Cam-AP] : self-timer countdown ended");
  ASSERT_GT(nStart, 0) << Trace();
  ASSERT_GT(nEnd, 0) << Trace();
  EXPECT_GE(nEnd - nStart, 10000) << Trace();
  EXPECT_GE(TickOf("  +StartCaptureImage"), nEnd) << Trace();
  Close(camera);
}

TEST_F(KeysE2e, TheIdleStopEndsThePreviewAfterItsTime) {
  // The default idle time (120 s) passes in a few seconds of a fast clock.
  m_env["CAMERA_CLOCK_SPEED"] = "40";
  const std::string timeout = std::to_string(40 * 20000);
  ChildProcess& camera = StartAndWaitIdle(40 * 20000);
  ASSERT_FALSE(TraceHas("   Enter Suspend mode"));
  ASSERT_TRUE(WaitTrace("   Enter Suspend mode", 60)) << Trace();
  ASSERT_TRUE(WaitTrace("[SimCam] Camera_Deinit()")) << Trace();
  const long nPreview = TickOf("    -Camera_Begin()");
  const long nStop = TickOf("   Enter Suspend mode");
  EXPECT_GE(nStop - nPreview, 120000) << Trace();
  // A key while stopped is ignored: the camera stays closed.
  ASSERT_EQ(Device({"idle", "--timeout", timeout}).exitCode, 0);
  const int nBegins = TraceCount("    -Camera_Begin()");
  ASSERT_EQ(Device({"key", "right"}).exitCode, 0);
  ASSERT_EQ(Device({"idle", "--timeout", timeout}).exitCode, 0);
  EXPECT_EQ(TraceCount("    -Camera_Begin()"), nBegins) << Trace();
  Close(camera);
}

TEST_F(KeysE2e, AFullPressDuringFocusingShootsWhenTheFocusEnds) {
  ChildProcess& camera = StartAndWaitIdle();
  // A slow focus, so that the full press comes while the driver still focuses, even when a busy
  // machine is slow to hand on the two key events.
  ASSERT_EQ(Device({"simcam", "set", "focus-ms", "8000"}).exitCode, 0);
  ASSERT_EQ(Device({"key", "camera-half", "down"}).exitCode, 0);
  ASSERT_TRUE(WaitTrace("Receive EVT_AF_PRESSED")) << Trace();
  ASSERT_EQ(Device({"key", "camera", "down"}).exitCode, 0);
  ASSERT_TRUE(WaitTrace("[Cam-AP] : IDC_CMD_CAPTURE : Camera Focusing")) << Trace();
  EXPECT_TRUE(Pictures(m_dir / "fs").empty());
  ASSERT_TRUE(WaitTrace("[Cam-AP] : Has Focused and capture", 60)) << Trace();
  ASSERT_EQ(Device({"key", "camera", "up"}).exitCode, 0);
  // Idle waits for the shot to end, however long the machine takes.
  ASSERT_EQ(Device({"idle", "--timeout", "120000"}).exitCode, 0) << Trace();
  EXPECT_TRUE(TraceHas("    Save Image OK")) << Trace();
  EXPECT_EQ(Pictures(m_dir / "fs").size(), 1u) << Trace();
  EXPECT_LT(TickOf("[Cam-AP] : IDC_CMD_CAPTURE : Camera Focusing"),
            TickOf("[Cam-AP] : Has Focused and capture"));
  EXPECT_LT(TickOf("[Cam-AP] : Has Focused and capture"), TickOf("  +StartCaptureImage"));
  Close(camera);
}

}  // namespace
