// Kernel debug output: one line per call appended to the device's trace log.
#include "platform/debug.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <mutex>

#include "platform/kernel.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/environment.h"
#include "platform/linux/kernel/utf.h"
#include "platform/linux/text/trace.h"
#include "platform/linux/text/wide_format.h"

namespace platform {
namespace {

// Orders the lines of this process's threads; lines of other processes interleave whole because
// each line is one write to a file opened with O_APPEND.
std::mutex s_writeLock;
thread_local bool t_inTrace = false;

bool writeAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool traceToStderr() {
  const auto value = environmentValue(EnvVar::kTraceStderr);
  return value && *value == "1";
}

}  // namespace

std::filesystem::path traceLogPath() {
  return deviceTracePath();
}

bool traceLogWritable(int* error) {
  const int fd = ::open(traceLogPath().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (error) *error = errno;
    return false;
  }
  ::close(fd);
  return true;
}

std::u16string traceLineText(std::u16string_view text, uint32_t tick, uint32_t threadId) {
  while (!text.empty() && (text.back() == u'\r' || text.back() == u'\n')) text.remove_suffix(1);
  std::u16string line = formatWide(u"[%7lu t%lu] ", tick, threadId);
  line.reserve(line.size() + text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\r' || c == u'\n') {
      // CR LF, a lone CR and a lone LF are each one break.
      if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
      line += u"\\n";
    } else {
      line += c;
    }
  }
  return line;
}

void writeTraceLine(std::u16string_view text) {
  if (t_inTrace) return;
  t_inTrace = true;
  try {
    const std::string bytes = toUtf8(traceLineText(text, GetTickCount(), GetCurrentThreadId())) + "\n";
    const std::filesystem::path path = traceLogPath();
    std::lock_guard lock(s_writeLock);
    // The log stays open between lines (an open and a close per line cost more than the line);
    // it is opened again for another device, or when its file was removed with its device.
    static int s_fd = -1;
    static std::string s_path;
    if (s_fd >= 0) {
      struct stat st {};
      if (path.native() != s_path || ::fstat(s_fd, &st) != 0 || st.st_nlink == 0) {
        ::close(s_fd);
        s_fd = -1;
      }
    }
    if (s_fd < 0) {
      s_fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
      s_path = path.native();
    }
    if (s_fd >= 0) writeAll(s_fd, bytes);
    if (traceToStderr()) writeAll(STDERR_FILENO, bytes);
  } catch (...) {
    // A trace never fails its caller; without memory or a device folder the line is lost.
  }
  t_inTrace = false;
}

}  // namespace platform

void NKDbgPrintfW(LPCWSTR lpszFmt, ...) {
  if (!lpszFmt) return;
  va_list ap;
  va_start(ap, lpszFmt);
  try {
    const std::u16string text = platform::vformatWide(lpszFmt, ap);
    platform::writeTraceLine(text);
  } catch (...) {
    // Out of memory while formatting: the line is lost, the caller goes on.
  }
  va_end(ap);
}

void OutputDebugStringW(LPCWSTR lpOutputString) {
  if (!lpOutputString) return;
  platform::writeTraceLine(lpOutputString);
}
