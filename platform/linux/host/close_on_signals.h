// SIGINT and SIGTERM close the program as its own close does; a second one ends it at once.
#pragma once

#include <atomic>
#include <thread>

namespace platform {

// A pipe end, closed by its owner.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : m_fd(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  [[nodiscard]] int get() const { return m_fd; }
  [[nodiscard]] bool isValid() const { return m_fd >= 0; }
  int release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }
  void reset();

 private:
  int m_fd = -1;
};

// Owned by the host start-up on the main thread, around the program's run. The handlers only
// write the signal's number into a pipe; the thread "signals" reads it and posts WM_CLOSE to the
// program's main window as device control's close does (programWindowToClose; retried while there
// is no window yet). A second signal ends the process in the handler with 128 + its number.
class CloseOnSignals {
 public:
  CloseOnSignals() = default;
  CloseOnSignals(const CloseOnSignals&) = delete;
  CloseOnSignals& operator=(const CloseOnSignals&) = delete;
  ~CloseOnSignals() { stop(); }

  // Installs the handlers and starts the thread; false (traced) when the pipe cannot be made.
  bool start();
  // Puts the previous handlers back and joins the thread. Safe to call more than once.
  void stop();

 private:
  void run();

  UniqueFd m_read;
  UniqueFd m_write;
  std::thread m_thread;
  bool m_installed = false;
};

}  // namespace platform
