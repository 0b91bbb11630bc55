// Suspend and resume through device control end and reopen the camera view.
#include <chrono>
#include <string>
#include <thread>

#include "e2e_fixture.h"

namespace {

TEST_F(E2eTest, SuspendEndsTheCameraViewAndResumeReopensIt) {
  ChildProcess& camera = StartCamera();
  ASSERT_TRUE(WaitForMainWindow()) << camera.output();
  ASSERT_EQ(Device({"idle", "--timeout", "10000"}).exitCode, 0);
  // The power thread hands a notification on to the UI thread by itself, so wait for its effect.
  auto WaitForPowerState = [this](const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (PowerState().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  };
  // The running camera holds the backlight.
  EXPECT_TRUE(WaitForPowerState("backlight BKL1: held"));

  ASSERT_EQ(Device({"power", "suspend"}).exitCode, 0);
  EXPECT_TRUE(WaitForPowerState("backlight BKL1: released"));
  ASSERT_EQ(Device({"idle", "--timeout", "10000"}).exitCode, 0);
  EXPECT_TRUE(TraceHas("[SimCam] Camera_Deinit()"));

  ASSERT_EQ(Device({"power", "resume"}).exitCode, 0);
  EXPECT_TRUE(WaitForPowerState("backlight BKL1: held"));

  ASSERT_EQ(Device({"close"}).exitCode, 0);
  EXPECT_EQ(camera.wait(std::chrono::seconds(30)), 0);
}

}  // namespace
