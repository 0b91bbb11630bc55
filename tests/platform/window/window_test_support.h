// Test helpers of the window service: a fresh device per test program, logging test windows, a
// UI thread, child processes and the camera-device tool.
#pragma once

#include <sys/types.h>

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel.h"
#include "platform/winuser.h"

namespace window_test {

// The temporary device folder of this test program (also in CAMERA_DEVICE for child processes).
const std::string& devicePath();

struct Received {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
  DWORD threadId;
};

// Answers a message (nullopt: DefWindowProcW answers).
using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

// A window class whose windows log every message and let a handler answer. Register on the
// thread that creates the windows; logs may be read from any thread.
class TestWindows {
 public:
  explicit TestWindows(std::u16string className);
  ~TestWindows();
  TestWindows(const TestWindows&) = delete;
  TestWindows& operator=(const TestWindows&) = delete;

  HWND create(Handler handler = {}, DWORD style = WS_VISIBLE, HWND parent = nullptr,
              const char16_t* title = u"test", DWORD exStyle = 0);
  [[nodiscard]] std::vector<Received> log(HWND hwnd) const;
  // The messages of the log that are among wanted, in order.
  [[nodiscard]] std::vector<UINT> messages(HWND hwnd, const std::vector<UINT>& wanted) const;
  [[nodiscard]] size_t count(HWND hwnd, UINT msg) const;
  void clear(HWND hwnd);
  [[nodiscard]] const std::u16string& className() const { return m_className; }

 private:
  struct State;
  static LRESULT proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  std::u16string m_className;
  std::vector<std::shared_ptr<State>> m_states;
};

// The last message msg in a log (nullopt when there is none).
std::optional<Received> lastOf(const std::vector<Received>& log, UINT msg);

// Runs the calling thread's messages until done() holds or timeoutMs (platform clock) pass.
bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs = 10000);
// Runs what is queued for the calling thread now.
void pumpPending();

// A thread running a GetMessageW loop; run() executes a function on it and returns its result.
class UiThread {
 public:
  UiThread();
  ~UiThread();
  UiThread(const UiThread&) = delete;
  UiThread& operator=(const UiThread&) = delete;

  template <class F>
  auto run(F&& f) -> decltype(f()) {
    using R = decltype(f());
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(f));
    auto future = task->get_future();
    post([task] { (*task)(); });
    return future.get();
  }
  // Queues a function without waiting for it.
  void post(std::function<void()> fn);
  [[nodiscard]] DWORD threadId() const { return m_threadId; }

 private:
  std::thread m_thread;
  DWORD m_threadId = 0;
};

// A child process running this test program in a role (see cross_process_test.cpp).
class ChildProcess {
 public:
  ChildProcess(const std::string& role, const std::vector<std::string>& extraEnv = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  [[nodiscard]] pid_t pid() const { return m_pid; }
  // Exit code, or -1 when killed by a signal.
  int wait();
  void kill();

 private:
  pid_t m_pid = -1;
};

// The role a child process was started in, empty in the test program itself.
std::string childRole();

struct ToolResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};
// The camera-device program: in CAMERA_BIN, else beside the test program.
std::string toolPath();
// Runs camera-device --device <device> args...
ToolResult runTool(const std::vector<std::string>& args);

}  // namespace window_test
