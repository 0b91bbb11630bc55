// A start either gets everything the device needs or ends at once with a message and a non-zero
// exit; what a killed camera left in the run folder is cleaned by the next start, which becomes
// the first instance.
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_fixture.h"

namespace {

using std::chrono::seconds;
namespace fs = std::filesystem;

constexpr int kStartFailed = 71;

class StartFailureE2e : public E2eTest {
 protected:
  // The camera started by a shell that first runs setup (which may use $CAMERA_DEVICE and $$, the
  // camera's own process id, since the shell execs it).
  ChildProcess& StartThroughShell(const std::string& setup) {
    m_children.push_back(std::make_unique<ChildProcess>(
        "/bin/sh", std::vector<std::string>{"-c", setup + "; exec \"$0\"", Program("camera").string()}, m_env));
    return *m_children.back();
  }
  // The sockets in the run folder.
  std::vector<std::string> Sockets() const {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(m_dir / "run", ec)) {
      if (entry.path().extension() == ".sock") found.push_back(entry.path().filename().string());
    }
    return found;
  }
  std::string WindowTable() const {
    std::ifstream in(m_dir / "run" / "windows");
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

struct LimitCase {
  int limit;
  bool starts;
};

std::ostream& operator<<(std::ostream& os, const LimitCase& c) {
  return os << "ulimit -n " << c.limit;
}

class DescriptorLimitE2e : public StartFailureE2e, public ::testing::WithParamInterface<LimitCase> {};

// Below what the device needs the start ends before anything is opened, wherever the shortage
// would have struck; from there on the camera can be reached and ends normally.
TEST_P(DescriptorLimitE2e, TooFewDescriptorsEndTheStartEnoughRunTheCamera) {
  const LimitCase& c = GetParam();
  ChildProcess& camera = StartThroughShell("ulimit -n " + std::to_string(c.limit));
  if (!c.starts) {
    EXPECT_EQ(camera.wait(seconds(30)), kStartFailed) << camera.output();
    EXPECT_NE(camera.output().find("camera: cannot start on the device"), std::string::npos) << camera.output();
    EXPECT_NE(camera.output().find("only " + std::to_string(c.limit) + " files may be open at once"),
              std::string::npos)
        << camera.output();
    EXPECT_TRUE(Sockets().empty());
    EXPECT_EQ(WindowTable().find("window "), std::string::npos) << WindowTable();
    return;
  }
  ASSERT_TRUE(WaitForMainWindow()) << camera.output();
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0) << Trace();
  Shoot();
  Close(camera);
  EXPECT_EQ(Pictures(m_dir / "fs").size(), 1u) << Trace();
}

INSTANTIATE_TEST_SUITE_P(Limits, DescriptorLimitE2e,
                         ::testing::Values(LimitCase{8, false}, LimitCase{12, false}, LimitCase{40, false},
                                           LimitCase{63, false}, LimitCase{64, true}, LimitCase{80, true}),
                         [](const ::testing::TestParamInfo<LimitCase>& info) {
                           return "Limit" + std::to_string(info.param.limit);
                         });

struct ObstacleCase {
  const char* name;
  const char* setup;    // shell commands run before the camera starts
  const char* message;  // what stderr says
};

std::ostream& operator<<(std::ostream& os, const ObstacleCase& c) {
  return os << c.name;
}

class ObstacleE2e : public StartFailureE2e, public ::testing::WithParamInterface<ObstacleCase> {};

// Something the platform opens at the start is in the way: a folder where its file belongs. (A
// registry in the way is set aside and replaced instead, see the registry's own tests.)
TEST_P(ObstacleE2e, WhatCannotBeOpenedEndsTheStartWithItsName) {
  const ObstacleCase& c = GetParam();
  fs::create_directories(m_dir / "run");
  ChildProcess& camera = StartThroughShell(c.setup);
  EXPECT_EQ(camera.wait(seconds(30)), kStartFailed) << camera.output();
  EXPECT_NE(camera.output().find(c.message), std::string::npos) << camera.output();
  EXPECT_EQ(WindowTable().find("window "), std::string::npos) << WindowTable();
  EXPECT_EQ(Device({"windows"}).exitCode, 3) << "no program listens";
}

INSTANTIATE_TEST_SUITE_P(
    Obstacles, ObstacleE2e,
    ::testing::Values(
        ObstacleCase{"TraceLog", "mkdir \"$CAMERA_DEVICE/trace.log\"", "the trace log"},
        ObstacleCase{"WindowTable", "mkdir \"$CAMERA_DEVICE/run/windows.lock\"", "the window table"},
        ObstacleCase{"Socket", "mkdir \"$CAMERA_DEVICE/run/$$.sock\"", "cannot listen on"}),
    [](const ::testing::TestParamInfo<ObstacleCase>& info) { return std::string(info.param.name); });

TEST_F(StartFailureE2e, AStartAfterAKilledCameraIsTheFirstInstanceAndCleansWhatItLeft) {
  ChildProcess& killed = StartAndWaitIdle();
  const std::string killedSocket = std::to_string(killed.pid()) + ".sock";
  ASSERT_EQ(Sockets(), std::vector<std::string>{killedSocket});
  ASSERT_NE(WindowTable().find(" " + std::to_string(killed.pid()) + " "), std::string::npos) << WindowTable();
  // Killed without its exit path, and not collected yet: a zombie holds the pid meanwhile.
  ASSERT_EQ(::kill(killed.pid(), SIGKILL), 0);
  siginfo_t info{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(killed.pid()), &info, WEXITED | WNOWAIT), 0);

  ChildProcess& camera = StartCamera({"/i"});
  ASSERT_TRUE(WaitForMainWindow()) << camera.output();
  ASSERT_EQ(Device({"idle", "--timeout", "20000"}).exitCode, 0) << Trace();
  EXPECT_EQ(camera.wait(std::chrono::milliseconds(0)), -1) << "it did not hand its command line on and end";
  EXPECT_FALSE(TraceHas("to 1st instance")) << Trace();
  EXPECT_EQ(Sockets(), std::vector<std::string>{std::to_string(camera.pid()) + ".sock"});
  const std::string table = WindowTable();
  EXPECT_EQ(table.find(" " + std::to_string(killed.pid()) + " "), std::string::npos) << table;
  const ProcessResult windows = Device({"windows"});
  EXPECT_NE(windows.output.find("class=\"ZOCSP20_Main\" title=\"Camera\" pid=" + std::to_string(camera.pid())),
            std::string::npos)
      << windows.output;
  EXPECT_EQ(windows.output.find("pid=" + std::to_string(killed.pid())), std::string::npos) << windows.output;
  EXPECT_EQ(killed.wait(seconds(10)), 128 + SIGKILL);
  Close(camera);
}

}  // namespace
