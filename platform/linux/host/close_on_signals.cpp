// Ctrl-C and SIGTERM on the host as a close of the program.
#include "platform/linux/host/close_on_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/debug.h"
#include "platform/linux/host/program_window.h"
#include "platform/winuser.h"

namespace platform {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM};
// No signal has the number 0, so this byte cannot be mistaken for one.
constexpr unsigned char kStopByte = 0;
// Host time between tries while the program has no window to close yet.
constexpr int kRetryMs = 100;

// Shared with the handlers: only lock-free atomics.
std::atomic<int> g_pipeWrite{-1};
std::atomic<int> g_received{0};
// An atomic that used a lock could deadlock when the handler interrupts its holder.
static_assert(std::atomic<int>::is_always_lock_free);

// Same order as kSignals: start() fills it and stop() restores from it by index.
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];

void onSignal(int sig) {
  const int savedErrno = errno;
  // fetch_add returns the old count, so only the first signal passes. _exit may be called in a
  // handler, exit may not; a second Ctrl-C gives status 128 + 2 = 130.
  if (g_received.fetch_add(1) > 0) _exit(128 + sig);
  const int fd = g_pipeWrite.load();
  if (fd >= 0) {
    const auto byte = static_cast<unsigned char>(sig);
    (void)!write(fd, &byte, 1);
  }
  // The interrupted code may be about to read errno, which write can change.
  errno = savedErrno;
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    reset();
    m_fd = other.release();
  }
  return *this;
}

void UniqueFd::reset() {
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

// The pipe and the thread are ready before the handlers are installed, so the first signal already
// has a reader.
bool CloseOnSignals::start() {
  if (m_installed) return true;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    NKDbgPrintfW(u"[platform] no pipe for the signals (errno %d): Ctrl-C ends the program at once", errno);
    return false;
  }
  m_read = UniqueFd(fds[0]);
  m_write = UniqueFd(fds[1]);
  // A handler must never block on a full pipe.
  (void)fcntl(m_write.get(), F_SETFL, O_NONBLOCK);
  g_received = 0;
  g_pipeWrite = m_write.get();
  m_thread = std::thread([this] { run(); });
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &action, &g_previous[i]);
  m_installed = true;
  return true;
}

// The order matters: handlers go back first, then the stop byte wakes the thread, and the pipe is
// closed only after the join, when nobody polls it any more.
void CloseOnSignals::stop() {
  if (!m_installed) return;
  for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &g_previous[i], nullptr);
  g_pipeWrite = -1;
  m_installed = false;
  (void)!write(m_write.get(), &kStopByte, 1);
  if (m_thread.joinable()) m_thread.join();
  m_read.reset();
  m_write.reset();
}

void CloseOnSignals::run() {
  pthread_setname_np(pthread_self(), "signals");
  bool closePending = false;
  for (;;) {
    pollfd p{.fd = m_read.get(), .events = POLLIN, .revents = 0};
    // Sleeps without limit until a close is pending, then wakes regularly to try again.
    const int ready = ::poll(&p, 1, closePending ? kRetryMs : -1);
    if (ready < 0 && errno != EINTR) return;
    if (ready > 0) {
      unsigned char byte = kStopByte;
      if (::read(m_read.get(), &byte, 1) != 1 || byte == kStopByte) return;
      NKDbgPrintfW(u"[platform] signal %d: closing the program (another one ends it at once)", byte);
      closePending = true;
    }
    if (closePending) {
      // The request stays pending until a window exists and the message was really posted.
      if (HWND hWnd = programWindowToClose(); hWnd && PostMessageW(hWnd, WM_CLOSE, 0, 0))
        closePending = false;
    }
  }
}

}  // namespace platform
