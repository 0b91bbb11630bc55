// A named mutex shared by two processes of one device: creation order, ownership, process death.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "platform/kernel.h"
#include "platform/linux/kernel/utf.h"

extern char** environ;

namespace {

constexpr const char* kHelperVariable = "CAMERA_KERNEL_MUTEX_HELPER";

// The other process: this test program started again with kHelperVariable set. It reads one
// command per line and answers with one line:
//   create <name>  -> "created" | "exists" | "failed"
//   take <ms>      -> "acquired" | "abandoned" | "timeout" | "failed"
//   release        -> "released" | "failed"
//   quit           -> ends the process at once, owning whatever it owns
int runHelper() {
  HANDLE mutex = nullptr;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::string reply = "failed";
    if (line.rfind("create ", 0) == 0) {
      mutex = CreateMutexW(nullptr, FALSE, platform::toUtf16(line.substr(7)).c_str());
      if (mutex) reply = GetLastError() == ERROR_ALREADY_EXISTS ? "exists" : "created";
    } else if (line.rfind("take ", 0) == 0) {
      const DWORD r = WaitForSingleObject(mutex, static_cast<DWORD>(std::stoul(line.substr(5))));
      reply = r == WAIT_OBJECT_0      ? "acquired"
              : r == WAIT_ABANDONED_0 ? "abandoned"
              : r == WAIT_TIMEOUT     ? "timeout"
                                      : "failed";
    } else if (line == "release") {
      if (ReleaseMutex(mutex)) reply = "released";
    } else if (line == "quit") {
      _exit(0);
    }
    std::cout << reply << std::endl;
  }
  return 0;
}

[[maybe_unused]] const bool kIsHelper = [] {
  if (std::getenv(kHelperVariable)) _exit(runHelper());
  return false;
}();

class HelperProcess {
 public:
  explicit HelperProcess(const std::filesystem::path& device) {
    int toChild[2];
    int fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
    posix_spawn_file_actions_addclose(&actions, toChild[1]);
    posix_spawn_file_actions_addclose(&actions, fromChild[0]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      if (std::string(*e).rfind("CAMERA_DEVICE=", 0) != 0) env.emplace_back(*e);
    }
    env.push_back("CAMERA_DEVICE=" + device.string());
    env.push_back(std::string(kHelperVariable) + "=1");
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string exe = "/proc/self/exe";
    char* argv[] = {exe.data(), nullptr};
    if (posix_spawn(&m_pid, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    m_in = toChild[1];
    m_out = fromChild[0];
  }
  ~HelperProcess() {
    if (m_in >= 0) close(m_in);
    if (m_out >= 0) close(m_out);
    if (m_pid > 0) {
      kill(m_pid, SIGKILL);
      waitpid(m_pid, nullptr, 0);
    }
  }
  [[nodiscard]] bool started() const { return m_pid > 0; }

  void send(const std::string& command) {
    const std::string line = command + "\n";
    ASSERT_EQ(write(m_in, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  // The next reply line; empty when the helper does not answer within a generous bound.
  std::string reply() {
    std::string line;
    char c = 0;
    while (true) {
      pollfd p{.fd = m_out, .events = POLLIN, .revents = 0};
      if (poll(&p, 1, 30000) <= 0 || read(m_out, &c, 1) != 1) return {};
      if (c == '\n') return line;
      line.push_back(c);
    }
  }
  std::string ask(const std::string& command) {
    send(command);
    return reply();
  }
  // Ends the helper the way "quit" does and reaps it.
  void quit() {
    send("quit");
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
};

using NamedMutexProcesses = DeviceTest;

TEST_F(NamedMutexProcesses, SecondProcessSeesTheMutexAndWaitsForIt) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, u"_ZOCSP_MUTEX_");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), NO_ERROR);
  HelperProcess other(m_device);
  ASSERT_TRUE(other.started());
  EXPECT_EQ(other.ask("create _ZOCSP_MUTEX_"), "exists");
  EXPECT_EQ(other.ask("take 0"), "timeout");
  other.send("take 20000");
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(other.reply(), "acquired");
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
  // The owner process ends without releasing: the mutex is free again.
  other.quit();
  EXPECT_EQ(WaitForSingleObject(mutex, 20000), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST_F(NamedMutexProcesses, FirstCreatorElsewhereMakesThisOneSecond) {
  HelperProcess other(m_device);
  ASSERT_TRUE(other.started());
  EXPECT_EQ(other.ask("create CameraInstance"), "created");
  EXPECT_EQ(other.ask("take 0"), "acquired");
  HANDLE mutex = CreateMutexW(nullptr, TRUE, u"CameraInstance");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // The initial ownership asked for goes only to a creator.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);
  other.quit();
  CloseHandle(mutex);
  // Nothing of the ended process lingers: this process is now the first creator.
  mutex = CreateMutexW(nullptr, TRUE, u"CameraInstance");
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), NO_ERROR);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST_F(NamedMutexProcesses, NamesWithSeparatorsStayInsideTheRunFolder) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"..\\..\\escape/x");
  ASSERT_NE(mutex, nullptr);
  int lockFiles = 0;
  for (const auto& entry : std::filesystem::directory_iterator(m_device / "run")) {
    if (entry.path().filename().string().rfind("mutex-", 0) == 0) ++lockFiles;
  }
  EXPECT_EQ(lockFiles, 2);
  EXPECT_FALSE(std::filesystem::exists(m_device.parent_path() / "escape"));
  EXPECT_EQ(std::filesystem::status(m_device / "run").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);
  CloseHandle(mutex);
}

}  // namespace
