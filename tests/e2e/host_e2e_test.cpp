// The camera on a terminal: --help and --version, the banner once it is up, Ctrl-C and SIGTERM.
#include <signal.h>

#include <chrono>
#include <string>

#include "e2e_fixture.h"
#include "platform/linux/kernel/environment.h"

namespace {

using std::chrono::seconds;

// Runs the camera as a child process and judges it from outside, by its printed output, exit code,
// trace and registry. Tests that keep a camera running wait for the banner first, and only then
// send it a signal or start a second one. An exit code of 0 stands for the normal close, which
// leaves a settings block behind; 128 plus a signal number stands for an end without that close.
constexpr const char* kBanner = "The camera is up on the device ";

class HostE2eTest : public E2eTest {
 protected:
  // The settings block the close writes; a fresh device has none until then.
  bool SettingsSaved() {
    // Registry gives 0 when the value can be read, so this tells that the block is there, not what
    // it holds.
    return Registry({"get", "HKCU\\Software\\Tarsk\\Camera\\4.08\\Preferences", "Values"}) == 0;
  }
  // Waits until the camera printed its banner; false after nSeconds of real time.
  static bool WaitBanner(const ChildProcess& camera, int nSeconds = 30) {
    // A monotonic clock, so a change of the system time cannot shorten or stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + seconds(nSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
      if (camera.output().find(kBanner) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
  }
};

TEST_F(HostE2eTest, HelpAndVersionAnswerWithoutTouchingTheDevice) {
  const std::filesystem::path unborn = m_dir / "not-yet";
  m_env["CAMERA_DEVICE"] = unborn.string();
  // Wherever they stand: "--version" would otherwise select the video type ("-v").
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"}, {"/i", "--help"}}) {
    const ProcessResult help = RunCamera(args);
    EXPECT_EQ(help.exitCode, 0) << help.output;
    EXPECT_NE(help.output.find("usage: camera"), std::string::npos) << help.output;
    for (const char* s : {"/pa", "/1vs", "/fmt N", "/r N", "/_audio N", "--version"}) {
      EXPECT_NE(help.output.find(s), std::string::npos) << s;
    }
    // Walks the platform's own table, so a variable added there but missing from the help text
    // fails here without a change to the test.
    for (const platform::EnvVarInfo& info : platform::environmentTable()) {
      EXPECT_NE(help.output.find(info.name), std::string::npos) << info.name;
    }
    EXPECT_NE(help.output.find("Device folder: " + unborn.string()), std::string::npos) << help.output;
  }
  const ProcessResult version = RunCamera({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.output, "camera 4.08 (simulated device)\n");
  // Checked after all three runs, so neither help nor version may create the folder they were
  // pointed at.
  EXPECT_FALSE(std::filesystem::exists(unborn));
}

TEST_F(HostE2eTest, TheBannerComesOnceTheCameraIsUpAndNotFromASecondStart) {
  ChildProcess& camera = StartCamera();
  ASSERT_TRUE(WaitBanner(camera)) << camera.output();
  // Up means the window exists and the start-up is over.
  EXPECT_EQ(Device({"idle", "--timeout", "10000"}).exitCode, 0);
  const std::string out = camera.output();
  EXPECT_NE(out.find(kBanner + m_dir.string() + ", headless."), std::string::npos) << out;
  EXPECT_NE(out.find("camera-device help"), std::string::npos) << out;
  EXPECT_NE(out.find("Ctrl-C, or "), std::string::npos) << out;

  const ProcessResult second = RunCamera({"/v"});
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.output.find(kBanner), std::string::npos) << second.output;
  ASSERT_NO_FATAL_FAILURE(Close(camera));
}

class HostSignalE2eTest : public HostE2eTest, public ::testing::WithParamInterface<int> {};

TEST_P(HostSignalE2eTest, ClosesTheCameraAsItsCloseDoes) {
  const int sig = GetParam();
  ChildProcess& camera = StartCamera();
  ASSERT_TRUE(WaitBanner(camera)) << camera.output();
  // Without this, a block left from before the signal would let the last check pass.
  ASSERT_FALSE(SettingsSaved());
  ASSERT_EQ(::kill(camera.pid(), sig), 0);
  EXPECT_EQ(camera.wait(seconds(30)), 0) << camera.output();
  EXPECT_TRUE(TraceHas("[platform] signal " + std::to_string(sig) + ": closing the program")) << Trace();
  EXPECT_TRUE(TraceHas("[Cam-AP] : -WM_CLOSE")) << "the main window's close sequence ran";
  EXPECT_TRUE(SettingsSaved());
}

INSTANTIATE_TEST_SUITE_P(InterruptAndTerminate, HostSignalE2eTest, ::testing::Values(SIGINT, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

TEST_F(HostE2eTest, ASecondSignalEndsTheCameraAtOnce) {
  ChildProcess& camera = StartCamera();
  ASSERT_TRUE(WaitBanner(camera)) << camera.output();
  // Both arrive together when the stopped camera goes on, before the close can run.
  ASSERT_EQ(::kill(camera.pid(), SIGSTOP), 0);
  // Signals sent to a stopped process stay pending until SIGCONT. They must be two different ones,
  // since a second pending SIGINT would merge with the first.
  ASSERT_EQ(::kill(camera.pid(), SIGINT), 0);
  ASSERT_EQ(::kill(camera.pid(), SIGTERM), 0);
  ASSERT_EQ(::kill(camera.pid(), SIGCONT), 0);
  const int exitCode = camera.wait(seconds(30));
  // Either 130 (128 + 2) or 143 (128 + 15), as the test leaves open which of the two pending
  // signals is handled last.
  EXPECT_TRUE(exitCode == 128 + SIGINT || exitCode == 128 + SIGTERM) << exitCode << camera.output();
  EXPECT_FALSE(SettingsSaved());
}

}  // namespace
