// The device-wide window table: a small text file in the run folder, changed under a lock file.
#include "platform/linux/window/window_table.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "platform/winuser.h"
#include "platform/linux/kernel/clock.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/utf.h"
#include "platform/linux/window/window_trace.h"

namespace platform::win {

// Keeps one table of windows in a text file shared by the processes that use the same run folder.
// Changes go through modify, which takes the exclusive lock, loads and decodes the file, applies
// the caller's edit and stores the result by renaming a new file over the old one. Lookups take
// the shared lock and work on a private copy. Each load filters out rows whose process has ended
// and repairs a foreground that names no row, so callers see live windows plus the built-in shell
// row. waitForClass repeats such lookups until a class appears or the time is up.
bool WindowRecord::visible() const {
  return (style & WS_VISIBLE) != 0;
}
bool WindowRecord::enabled() const {
  return (style & WS_DISABLED) == 0;
}

namespace window_table {
namespace {

// Compared as a whole line by decode. A file whose first line differs in any character reads as an
// empty table, so changing this text discards the existing rows at the next store.
constexpr char kHeader[] = "camera-window-table 1";
constexpr DWORD kFirstWindowId = 0x00010010;
constexpr DWORD kLastWindowId = 0x7FFFFFF0;
constexpr DWORD kIdStep = 4;
// A table larger than this is not a table this code wrote; it is read as empty.
constexpr size_t kMaxTableBytes = 4 * 1024 * 1024;

std::filesystem::path tablePath() {
  return deviceRunFolder() / "windows";
}
// The lock sits in a file of its own because store replaces the table by rename. A flock taken on
// the table itself would stay with the old, replaced file and would not exclude whoever opens the
// new one.
std::filesystem::path lockPath() {
  return deviceRunFolder() / "windows.lock";
}

// Holds the table's lock file for one operation.
class TableLock {
 public:
  explicit TableLock(bool exclusive) {
    m_fd = ::open(lockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) {
      m_error = errno;
      windowTrace("window table: cannot open %s (errno %d)", lockPath().c_str(), errno);
      return;
    }
    while (::flock(m_fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
      // A signal can interrupt the blocking flock; that case goes round again, while another error
      // gives up and leaves held() false.
      if (errno != EINTR) {
        m_error = errno;
        windowTrace("window table: flock failed (errno %d)", errno);
        ::close(m_fd);
        m_fd = -1;
        return;
      }
    }
  }
  ~TableLock() {
    if (m_fd >= 0) ::close(m_fd);  // closing releases the flock
  }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
  [[nodiscard]] bool held() const { return m_fd >= 0; }
  [[nodiscard]] int error() const { return m_error; }

 private:
  int m_fd = -1;
  int m_error = 0;
};

// From /proc/<pid>/stat: field 3, the state, and field 22, the start time in clock ticks after
// boot. Start time 0 when the process has no entry.
struct ProcessStat {
  char state = '?';
  uint64_t startTime = 0;
};

// Yields state '?' and start time 0 when the entry cannot be opened, read or parsed.
ProcessStat readStat(int32_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[1024];
  const ssize_t n = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (n <= 0) return {};
  buffer[n] = '\0';
  // The command name may hold spaces and parentheses; the fields start after the last ')'.
  const char* p = std::strrchr(buffer, ')');
  if (!p) return {};
  ++p;
  ProcessStat stat;
  if (p[0] == ' ' && p[1] != '\0') stat.state = p[1];
  // p points at " S ppid ..." (field 3 onwards); starttime is field 22.
  int field = 2;
  // Counting starts at 2 because the command name is field 2. The first space makes it 3, and the
  // loop stops just past the space that makes it 22, with p on the first digit of the start time.
  // If the text ends early, from_chars finds no digits and the start time stays 0.
  while (*p && field < 22) {
    if (*p == ' ') ++field;
    ++p;
  }
  std::from_chars(p, buffer + n, stat.startTime);
  return stat;
}

uint64_t readStartTime(int32_t pid) {
  return readStat(pid).startTime;
}

// The leading '=' keeps an empty text visible as a field: without it an empty title would vanish
// in splitFields and the row would have 12 fields instead of 13. Spaces, control characters and
// '%' become %XX, so "A b" is written "=A%20b" and neither a space nor a newline in a title can
// split the row. UTF-8 bytes from 0x80 up pass unchanged.
void appendEscaped(std::string& out, std::u16string_view text) {
  out += '=';
  for (unsigned char c : toUtf8(text)) {
    if (c <= 0x20 || c == '%' || c == 0x7F) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
}

bool parseEscaped(std::string_view token, std::u16string& out) {
  if (token.empty() || token[0] != '=') return false;
  std::string bytes;
  for (size_t i = 1; i < token.size(); ++i) {
    if (token[i] == '%') {
      // Both hex digits must be present: in "=A%20" the '%' is at 2 and 4 is still inside the 5
      // characters, while "=A%2" has 4 characters and is refused.
      if (i + 2 >= token.size()) return false;
      unsigned value = 0;
      const auto r = std::from_chars(token.data() + i + 1, token.data() + i + 3, value, 16);
      if (r.ec != std::errc() || r.ptr != token.data() + i + 3) return false;
      bytes += static_cast<char>(value);
      i += 2;
    } else {
      bytes += token[i];
    }
  }
  out = toUtf16(bytes);
  return true;
}

// Runs of spaces count as one separator, so no empty field is returned. The views point into the
// caller's text and are valid as long as it is.
std::vector<std::string_view> splitFields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t pos = 0;
  while (pos < line.size()) {
    const size_t end = std::min(line.find(' ', pos), line.size());
    if (end > pos) fields.push_back(line.substr(pos, end - pos));
    pos = end + 1;
  }
  return fields;
}

// Reads hexadecimal after a 0x prefix and decimal otherwise. The whole field must be consumed and
// fit T, so "12x" and an overflowing value both fail; out may then hold a partial value and must
// not be used.
template <class T>
bool parseNumber(std::string_view s, T& out) {
  int base = 10;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    s.remove_prefix(2);
    base = 16;
  }
  const auto r = std::from_chars(s.data(), s.data() + s.size(), out, base);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Process id 0 marks the row that belongs to no process; load keeps it without a liveness check.
WindowRecord shellRecord() {
  WindowRecord r;
  r.id = kShellWindowId;
  r.pid = 0;
  r.style = WS_VISIBLE;
  r.rect = RECT{0, 0, 240, 320};
  r.className = std::u16string(kShellClass);
  r.title = std::u16string(kShellTitle);
  return r;
}

struct Loaded {
  WindowTableSnapshot table;
  DWORD nextId = kFirstWindowId;
  bool changed = false;  // dead windows were dropped
};

// The caller must hold the table lock. A file that cannot be opened gives empty text, which
// decodes to the shell row alone.
Loaded load() {
  Loaded result;
  const int fd = ::open(tablePath().c_str(), O_RDONLY | O_CLOEXEC);
  std::string text;
  if (fd >= 0) {
    char buffer[8192];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
      if (text.size() > kMaxTableBytes) {
        windowTrace("window table: %s is too large, ignored", tablePath().c_str());
        text.clear();
        break;
      }
    }
    ::close(fd);
  }
  result.table = decode(text, &result.nextId);
  // Drop windows of processes that ended (and their children, which went with them).
  std::map<std::pair<int32_t, uint64_t>, bool> alive;
  auto& windows = result.table.windows;
  const size_t before = windows.size();
  std::erase_if(windows, [&](const WindowRecord& r) {
    if (r.pid == 0) return false;
    // The answer is remembered per process and start time, so a process with ten windows costs one
    // look into /proc rather than ten.
    auto key = std::make_pair(r.pid, r.startTime);
    auto it = alive.find(key);
    if (it == alive.end()) it = alive.emplace(key, processAlive(r.pid, r.startTime)).first;
    return !it->second;
  });
  if (windows.size() != before) result.changed = true;
  // Checked after the dead rows are gone, so a foreground window whose process ended falls back to
  // the shell here.
  const bool foregroundKnown = std::any_of(
      windows.begin(), windows.end(), [&](const WindowRecord& r) { return r.id == result.table.foreground; });
  if (!foregroundKnown) {
    result.table.foreground = kShellWindowId;
    result.changed = true;
  }
  return result;
}

// Needs the exclusive lock, as all writers share one temporary name. On failure errno holds the
// cause for the caller; it is saved first because tracing may change it.
bool store(const Loaded& loaded) {
  const std::string text = encode(loaded.table, loaded.nextId);
  const auto tmp = deviceRunFolder() / "windows.new";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int saved = errno;
    windowTrace("window table: cannot write %s (errno %d)", tmp.c_str(), saved);
    errno = saved;
    return false;
  }
  size_t done = 0;
  bool ok = true;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  // Readers hold the shared lock, so the rename is what they see next: never a half-written file.
  if (!ok || ::rename(tmp.c_str(), tablePath().c_str()) != 0) {
    // After a failed write the close may have overwritten errno, so a fixed EIO is reported; after
    // a failed rename errno is still the rename's own.
    const int saved = ok ? errno : EIO;
    windowTrace("window table: cannot replace %s (errno %d)", tablePath().c_str(), saved);
    errno = saved;
    return false;
  }
  return true;
}

bool idInUse(const WindowTableSnapshot& table, DWORD id) {
  return std::any_of(table.windows.begin(), table.windows.end(),
                     [&](const WindowRecord& r) { return r.id == id; });
}

// Runs change on the loaded table under the exclusive lock and stores it when change returns
// true (or dead windows were dropped).
template <class F>
bool modify(F&& change) {
  TableLock lock(true);
  if (!lock.held()) return false;
  Loaded loaded = load();
  const bool changed = change(loaded);
  if ((changed || loaded.changed) && !store(loaded)) return false;
  return changed;
}

}  // namespace

int32_t selfPid() {
  return static_cast<int32_t>(::getpid());
}

uint64_t selfStartTime() {
  // The cached value belongs to the process that first called this. After a fork the child has
  // another pid, sees the mismatch and reads its own start time.
  static const int32_t cachedPid = selfPid();
  static const uint64_t cached = readStartTime(cachedPid);
  return cachedPid == selfPid() ? cached : readStartTime(selfPid());
}

// The start time tells a process from a later one that was given the same pid. A startTime of 0
// accepts whichever process has the pid now.
bool processAlive(int32_t pid, uint64_t startTime) {
  // Pid 0 is the shell's and counts as alive. Negative values must not reach kill, which would
  // take them as process groups.
  if (pid <= 0) return pid == 0;
  // Errors other than ESRCH, such as EPERM for another user's process, still mean that the process
  // exists.
  if (::kill(pid, 0) != 0 && errno == ESRCH) return false;
  const ProcessStat stat = readStat(pid);
  if (stat.startTime == 0) return false;  // no /proc entry: gone
  // A zombie still answers kill and keeps its /proc entry until its parent collects it, yet its
  // windows are gone.
  if (stat.state == 'Z' || stat.state == 'X') return false;
  return startTime == 0 || stat.startTime == startTime;
}

// A row has 13 fields separated by single spaces, in the order decode reads them: the word window,
// ten numbers, then the escaped class name and title. A change to one function needs the same
// change in the other.
std::string encode(const WindowTableSnapshot& table, DWORD nextId) {
  std::string out = kHeader;
  out += '\n';
  char line[256];
  std::snprintf(line, sizeof line, "next 0x%08X\nforeground 0x%08X\n", nextId, table.foreground);
  out += line;
  for (const WindowRecord& r : table.windows) {
    if (r.id == kShellWindowId) continue;  // always present, never stored
    std::snprintf(line, sizeof line, "window 0x%08X %d %llu 0x%08X 0x%08X 0x%08X %d %d %d %d ", r.id,
                  static_cast<int>(r.pid), static_cast<unsigned long long>(r.startTime), r.threadId, r.parent,
                  r.style, static_cast<int>(r.rect.left), static_cast<int>(r.rect.top),
                  static_cast<int>(r.rect.right), static_cast<int>(r.rect.bottom));
    out += line;
    appendEscaped(out, r.className);
    out += ' ';
    appendEscaped(out, r.title);
    out += '\n';
  }
  return out;
}

// A damaged window row is skipped by itself and the rest of the table survives. The foreground is
// taken as written; load checks it against the rows.
WindowTableSnapshot decode(std::string_view text, DWORD* nextId) {
  WindowTableSnapshot table;
  table.windows.push_back(shellRecord());
  DWORD next = kFirstWindowId;
  bool headerSeen = false;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t end = std::min(text.find('\n', pos), text.size());
    const std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!headerSeen) {
      if (line != kHeader) break;  // not a table this code wrote: start afresh
      headerSeen = true;
      continue;
    }
    const auto f = splitFields(line);
    if (f.empty()) continue;
    if (f[0] == "next" && f.size() == 2) {
      DWORD v = 0;
      if (parseNumber(f[1], v) && v >= kFirstWindowId && v <= kLastWindowId) next = v;
    } else if (f[0] == "foreground" && f.size() == 2) {
      DWORD v = 0;
      if (parseNumber(f[1], v)) table.foreground = v;
    } else if (f[0] == "window" && f.size() == 13) {
      WindowRecord r;
      int pid = 0;
      bool ok = parseNumber(f[1], r.id) && parseNumber(f[2], pid) && parseNumber(f[3], r.startTime) &&
                parseNumber(f[4], r.threadId) && parseNumber(f[5], r.parent) && parseNumber(f[6], r.style) &&
                parseNumber(f[7], r.rect.left) && parseNumber(f[8], r.rect.top) &&
                parseNumber(f[9], r.rect.right) && parseNumber(f[10], r.rect.bottom) &&
                parseEscaped(f[11], r.className) && parseEscaped(f[12], r.title);
      r.pid = pid;
      // Requiring a positive pid leaves the shell as the sole row with pid 0, and of two rows with
      // the same id the first one stays.
      if (ok && r.id >= kFirstWindowId && r.id <= kLastWindowId && r.pid > 0 && !idInUse(table, r.id)) {
        table.windows.push_back(std::move(r));
      }
    }
  }
  if (nextId) *nextId = next;
  return table;
}

DWORD insert(WindowRecord record) {
  DWORD id = 0;
  modify([&](Loaded& loaded) {
    // The search starts at the stored counter rather than at the lowest free id, so a closed
    // window's id is not handed out again at once. Past the last id it wraps to the first:
    // 0x7FFFFFF0 is followed by 0x00010010.
    DWORD candidate = loaded.nextId;
    for (DWORD tries = 0; tries < (kLastWindowId - kFirstWindowId) / kIdStep; ++tries) {
      if (!idInUse(loaded.table, candidate)) break;
      candidate = candidate >= kLastWindowId ? kFirstWindowId : candidate + kIdStep;
    }
    if (idInUse(loaded.table, candidate)) return false;
    id = candidate;
    loaded.nextId = candidate >= kLastWindowId ? kFirstWindowId : candidate + kIdStep;
    record.id = id;
    loaded.table.windows.push_back(std::move(record));
    return true;
  });
  return id;
}

bool insertWithId(const WindowRecord& record) {
  return modify([&](Loaded& loaded) {
    if (idInUse(loaded.table, record.id)) return false;
    loaded.table.windows.push_back(record);
    // Moves the counter past an id chosen by the caller: with nextId 0x00010010 and record
    // 0x00010020 it becomes 0x00010024. A lower id leaves it alone, and insert then steps over
    // that id through idInUse.
    if (record.id >= loaded.nextId && record.id < kLastWindowId) loaded.nextId = record.id + kIdStep;
    return true;
  });
}

// Replaces the whole row, so the caller must supply each field, including pid and start time; a
// wrong pair would make the next load drop the window. False when the id has no row or is the
// shell's.
bool update(const WindowRecord& record) {
  return modify([&](Loaded& loaded) {
    for (WindowRecord& r : loaded.table.windows) {
      if (r.id == record.id && r.id != kShellWindowId) {
        r = record;
        return true;
      }
    }
    return false;
  });
}

void remove(DWORD id) {
  // Runs at thread and process exit too (windows of ending threads): a device folder removed
  // meanwhile holds no table to clean, and the lookups below would make it again.
  if (!existingDeviceRunFolder()) return;
  modify([&](Loaded& loaded) {
    const size_t before = loaded.table.windows.size();
    std::erase_if(loaded.table.windows,
                  [&](const WindowRecord& r) { return r.id == id && r.id != kShellWindowId; });
    if (loaded.table.foreground == id) loaded.table.foreground = kShellWindowId;
    return loaded.table.windows.size() != before;
  });
}

void removeProcess(int32_t pid) {
  // Runs at process exit: as in remove().
  if (!existingDeviceRunFolder()) return;
  modify([&](Loaded& loaded) {
    const size_t before = loaded.table.windows.size();
    // The test for 0 protects the shell row, which has that pid.
    std::erase_if(loaded.table.windows, [&](const WindowRecord& r) { return r.pid == pid && pid != 0; });
    // Several windows may have gone at once, so the foreground is looked up among the rows that
    // are left instead of being compared with one id.
    if (!idInUse(loaded.table, loaded.table.foreground)) loaded.table.foreground = kShellWindowId;
    return loaded.table.windows.size() != before;
  });
}

bool dropEndedProcesses(int* error) {
  TableLock lock(true);
  if (!lock.held()) {
    if (error) *error = lock.error();
    return false;
  }
  // Loading already drops the rows of ended processes, so no further edit is needed.
  const Loaded loaded = load();
  // The table is written even when nothing was dropped, so a run folder that cannot take the
  // table's replacement is found now rather than at the first window.
  if (!store(loaded)) {
    if (error) *error = errno;
    return false;
  }
  return true;
}

// Dead rows are hidden from the result but stay in the file, since a shared lock does not allow
// replacing it; the next modify writes them out.
std::optional<WindowRecord> find(DWORD id) {
  TableLock lock(false);
  if (!lock.held()) return std::nullopt;
  Loaded loaded = load();
  for (WindowRecord& r : loaded.table.windows) {
    if (r.id == id) return std::move(r);
  }
  return std::nullopt;
}

WindowTableSnapshot snapshot() {
  TableLock lock(false);
  if (!lock.held()) {
    WindowTableSnapshot empty;
    empty.windows.push_back(shellRecord());
    return empty;
  }
  return load().table;
}

// Returns 0 when id has no row, and id itself when it already was the foreground; in both cases
// this call changes nothing.
DWORD setForeground(DWORD id) {
  DWORD previous = 0;
  modify([&](Loaded& loaded) {
    if (!idInUse(loaded.table, id)) return false;
    previous = loaded.table.foreground;
    if (previous == id) return false;
    loaded.table.foreground = id;
    return true;
  });
  return previous;
}

DWORD foreground() {
  return snapshot().foreground;
}

// Compares and sets under one exclusive lock. If another process took the foreground in the
// meantime, it no longer equals from and that newer choice is kept.
bool passForeground(DWORD from, DWORD to) {
  return modify([&](Loaded& loaded) {
    if (loaded.table.foreground != from || !idInUse(loaded.table, to)) return false;
    loaded.table.foreground = to;
    return true;
  });
}

bool waitForClass(std::u16string_view className, DWORD timeoutMs) {
  auto present = [&] {
    const auto table = snapshot();
    return std::any_of(table.windows.begin(), table.windows.end(), [&](const WindowRecord& r) {
      return r.topLevel() && equalsNoCase(r.className, className);
    });
  };
  // The table changes by rename into the run folder; inotify wakes the wait on each change.
  const int fd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (fd >= 0) ::inotify_add_watch(fd, deviceRunFolder().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE | IN_CREATE);
  const auto deadline = hostDeadline(timeoutMs);
  // The watch is set up before this first look, so a change that lands between a look and the next
  // poll leaves an event pending and is not missed. Looking before testing the deadline also finds
  // a class that is already there when the time is up.
  bool found = present();
  while (!found) {
    const auto now = HostClock::now();
    if (now >= deadline) break;
    int waitMs = -1;
    if (deadline != HostClock::time_point::max()) {
      // The cast drops the fraction, so 1 is added: with 0.4 ms left the wait is 1 ms, not a poll
      // of 0 that returns at once. The cap of 60000 keeps a long time-out within int; the loop
      // goes round for the remainder.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count() + 1;
      waitMs = static_cast<int>(std::min<long long>(left, 60000));
    }
    if (fd >= 0) {
      pollfd p{fd, POLLIN, 0};
      ::poll(&p, 1, waitMs);
      char buffer[4096];
      // Empties the queued events, whose contents do not matter. The descriptor is non-blocking,
      // so the read fails once nothing is left and the loop ends.
      while (::read(fd, buffer, sizeof buffer) > 0) {
      }
    } else {
      // Without inotify look again in small host steps.
      ::poll(nullptr, 0, std::min(waitMs < 0 ? 50 : waitMs, 50));
    }
    found = present();
  }
  if (fd >= 0) ::close(fd);
  return found;
}

}  // namespace window_table
}  // namespace platform::win
