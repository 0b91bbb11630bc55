// Test helpers of the window service.
#include "window_test_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "platform/linux/kernel/clock.h"
#include "platform/linux/kernel/device.h"

// Gives window tests a throwaway device folder, made before the first test and handed on to child
// processes and the command-line tool. Window messages run through one static procedure that looks
// up the window's state in a process-wide map, appends to its log and then asks the handler. One
// lock guards the map and another each log; code holding both takes the map's first. Work for a UI
// thread travels as a heap pointer inside a thread message, and the receiver frees it.
extern char** environ;

namespace window_test {
namespace {

constexpr UINT kRunTask = WM_APP + 0x3A1;

std::string& deviceStorage() {
  static std::string path;
  return path;
}

// Each test program runs on a fresh temporary device, shared with its child processes.
class DeviceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "camera-window-test-XXXXXX").string();
    const char* dir = ::mkdtemp(pattern.data());
    ASSERT_NE(dir, nullptr);
    deviceStorage() = dir;
    ::setenv("CAMERA_DEVICE", dir, 1);
    platform::setDeviceFolder(dir);
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(deviceStorage(), ignored);
  }
};

// Registered before main() runs, and googletest then owns the object. A child has a role, so it
// registers nothing: it does not delete its parent's folder on exit, and devicePath() stays empty
// there.
[[maybe_unused]] const auto* const s_environment =
    childRole().empty() ? ::testing::AddGlobalTestEnvironment(new DeviceEnvironment) : nullptr;

}  // namespace

const std::string& devicePath() {
  return deviceStorage();
}

std::string childRole() {
  const char* role = std::getenv("CAMERA_WINDOW_TEST_CHILD");
  return role ? role : "";
}

// ---- TestWindows ----

struct TestWindows::State {
  Handler handler;
  mutable std::mutex mutex;
  std::vector<Received> log;
};

namespace {
std::mutex s_statesLock;
std::map<HWND, std::shared_ptr<void>>& statesByWindow() {
  static std::map<HWND, std::shared_ptr<void>> map;
  return map;
}
}  // namespace

TestWindows::TestWindows(std::u16string className) : m_className(std::move(className)) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = m_className.c_str();
  wc.cbWndExtra = 16;
  EXPECT_NE(RegisterClassW(&wc), 0) << "class registration, error " << GetLastError();
}

TestWindows::~TestWindows() {
  // Handles are gathered first because DestroyWindow calls proc before it returns, and proc takes
  // s_statesLock; holding the lock across that call would deadlock.
  std::vector<HWND> mine;
  {
    std::lock_guard lock(s_statesLock);
    for (auto& [hwnd, state] : statesByWindow()) {
      for (auto& s : m_states) {
        if (state == s) mine.push_back(hwnd);
      }
    }
  }
  for (HWND h : mine) {
    if (IsWindow(h)) DestroyWindow(h);
    std::lock_guard lock(s_statesLock);
    statesByWindow().erase(h);
  }
  UnregisterClassW(m_className.c_str(), nullptr);
}

HWND TestWindows::create(Handler handler, DWORD style, HWND parent, const char16_t* title, DWORD exStyle) {
  auto state = std::make_shared<State>();
  state->handler = std::move(handler);
  // m_states is the lasting owner. The raw pointer passed below reaches proc in WM_NCCREATE, so
  // the state must be stored, with its handler set, before the window is created; it then lives
  // until this TestWindows ends.
  m_states.push_back(state);
  return CreateWindowExW(exStyle, m_className.c_str(), title, style, 0, 26, 240, 294, parent, nullptr,
                         nullptr, state.get());
}

std::vector<Received> TestWindows::log(HWND hwnd) const {
  std::shared_ptr<void> raw;
  {
    std::lock_guard lock(s_statesLock);
    auto it = statesByWindow().find(hwnd);
    if (it == statesByWindow().end()) return {};
    raw = it->second;
  }
  // raw owns nothing: the state is valid only while the TestWindows that created the window
  // exists. The log is copied under its own lock, so a caller can walk the copy while messages
  // keep arriving.
  auto* state = static_cast<State*>(raw.get());
  std::lock_guard lock(state->mutex);
  return state->log;
}

std::vector<UINT> TestWindows::messages(HWND hwnd, const std::vector<UINT>& wanted) const {
  std::vector<UINT> out;
  for (const Received& r : log(hwnd)) {
    if (std::find(wanted.begin(), wanted.end(), r.msg) != wanted.end()) out.push_back(r.msg);
  }
  return out;
}

size_t TestWindows::count(HWND hwnd, UINT msg) const {
  const auto l = log(hwnd);
  return static_cast<size_t>(
      std::count_if(l.begin(), l.end(), [&](const Received& r) { return r.msg == msg; }));
}

void TestWindows::clear(HWND hwnd) {
  std::lock_guard lock(s_statesLock);
  auto it = statesByWindow().find(hwnd);
  if (it == statesByWindow().end()) return;
  auto* state = static_cast<State*>(it->second.get());
  std::lock_guard stateLock(state->mutex);
  state->log.clear();
}

LRESULT TestWindows::proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A message arriving before this one finds no entry and goes to DefWindowProcW unlogged. A
  // handle value used again replaces the older window's entry.
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
    auto* state = static_cast<State*>(cs->lpCreateParams);
    std::lock_guard lock(s_statesLock);
    // Find the owning shared pointer through the creating TestWindows' list: the state pointer is
    // kept alive by it; the map holds a non-owning alias so logs survive the window.
    statesByWindow()[hwnd] = std::shared_ptr<void>(std::shared_ptr<void>{}, state);
  }
  State* state = nullptr;
  {
    std::lock_guard lock(s_statesLock);
    auto it = statesByWindow().find(hwnd);
    if (it != statesByWindow().end()) state = static_cast<State*>(it->second.get());
  }
  if (!state) return DefWindowProcW(hwnd, msg, wParam, lParam);
  {
    // Logged before the handler runs, so answered messages are recorded too and a nested message
    // follows the one that caused it. The lock ends first, as the handler may send messages or
    // read the log.
    std::lock_guard lock(state->mutex);
    state->log.push_back(Received{msg, wParam, lParam, GetCurrentThreadId()});
  }
  if (state->handler) {
    if (auto r = state->handler(hwnd, msg, wParam, lParam)) return *r;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

std::optional<Received> lastOf(const std::vector<Received>& log, UINT msg) {
  for (auto it = log.rbegin(); it != log.rend(); ++it) {
    if (it->msg == msg) return *it;
  }
  return std::nullopt;
}

// ---- Pumping ----

bool pumpUntil(const std::function<bool()>& done, DWORD timeoutMs) {
  const uint64_t start = platform::clockNowMs();
  for (;;) {
    pumpPending();
    if (done()) return true;
    const uint64_t elapsed = platform::clockNowMs() - start;
    if (elapsed >= timeoutMs) return done();
    // Waits are cut to 20 ms because done() may depend on something that posts no message here,
    // such as a child process. With a timeout of 50, 45 ms elapsed leaves a step of 5.
    const DWORD step = static_cast<DWORD>(std::min<uint64_t>(timeoutMs - elapsed, 20));
    MsgWaitForMultipleObjectsEx(0, nullptr, step, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

void pumpPending() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // PM_REMOVE took the quit message out, so it is posted again for the caller's own loop.
      // Returning at once matters: the next peek would find it and repeat forever.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// ---- UiThread ----

UiThread::UiThread() {
  std::promise<DWORD> started;
  auto id = started.get_future();
  m_thread = std::thread([&started] {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // makes the queue
    started.set_value(GetCurrentThreadId());
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      if (!msg.hwnd && msg.message == kRunTask) {
        std::unique_ptr<std::function<void()>> fn(reinterpret_cast<std::function<void()>*>(msg.lParam));
        (*fn)();
        continue;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  });
  // Blocks until the thread has its queue; PostThreadMessageW to a thread without one fails, so
  // post() depends on this wait.
  m_threadId = id.get();
}

UiThread::~UiThread() {
  PostThreadMessageW(m_threadId, WM_QUIT, 0, 0);
  m_thread.join();
}

void UiThread::post(std::function<void()> fn) {
  auto* task = new std::function<void()>(std::move(fn));
  // Ownership passes with the message; when posting fails no loop will take the task, so it is
  // deleted here.
  if (!PostThreadMessageW(m_threadId, kRunTask, 0, reinterpret_cast<LPARAM>(task))) delete task;
}

// ---- Child processes ----

ChildProcess::ChildProcess(const std::string& role, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string_view entry = *e;
    // Inherited values are dropped because a lookup would find the first of two entries with the
    // same name.
    if (entry.starts_with("CAMERA_WINDOW_TEST_CHILD=") || entry.starts_with("CAMERA_DEVICE=")) continue;
    env.emplace_back(entry);
  }
  env.push_back("CAMERA_WINDOW_TEST_CHILD=" + role);
  env.push_back("CAMERA_DEVICE=" + devicePath());
  for (const auto& e : extraEnv) env.push_back(e);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = std::filesystem::read_symlink("/proc/self/exe").string();
  // If the role's code does not end the process first, googletest lists its tests instead of
  // running them, so the child does not repeat the whole suite.
  std::string listArg = "--gtest_list_tests";
  char* argv[] = {exe.data(), listArg.data(), nullptr};
  if (::posix_spawn(&m_pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) m_pid = -1;
  EXPECT_GT(m_pid, 0) << "cannot start the child process";
}

ChildProcess::~ChildProcess() {
  if (m_pid > 0) {
    kill();
    wait();
  }
}

int ChildProcess::wait() {
  if (m_pid <= 0) return -1;
  int status = 0;
  while (::waitpid(m_pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Once reaped, the number may belong to another process; -1 makes later kill() and wait() calls
  // do nothing.
  m_pid = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void ChildProcess::kill() {
  if (m_pid > 0) ::kill(m_pid, SIGKILL);
}

// ---- The tool ----

std::string toolPath() {
  // CAMERA_BIN names the built programs; without it they sit beside this test program.
  const char* bin = std::getenv("CAMERA_BIN");
  const std::filesystem::path folder =
      bin ? std::filesystem::path(bin) : std::filesystem::read_symlink("/proc/self/exe").parent_path();
  return (folder / "camera-device").string();
}

ToolResult runTool(const std::vector<std::string>& args) {
  ToolResult result;
  std::string exe = toolPath();
  std::vector<std::string> all = {exe, "--device", devicePath()};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2], err[2];
  // Close-on-exec keeps these ends out of programs started meanwhile; the tool still gets its
  // output, as dup2 clears the flag on 1 and 2.
  if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) {
    ::close(out[0]);
    ::close(err[0]);
    result.err = "cannot start " + exe;
    return result;
  }
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int open = 2;
  // Both pipes are drained together: reading one to its end first could hang with the tool blocked
  // on the other, full one. End of file needs every write end closed, hence the closes right after
  // the spawn.
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buffer[4096];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      } else {
        (i == 0 ? result.out : result.err).append(buffer, static_cast<size_t>(n));
      }
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace window_test
