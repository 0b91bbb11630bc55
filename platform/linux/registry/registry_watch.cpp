// Registry change notifications: one watcher thread per process that sees every commit to the device's
// registry file.
#include "platform/linux/registry/registry_watch.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/debug.h"

namespace platform::registry {

namespace {

// Another process's commit reaches the WAL file before its index, so a check right at the
// inotify event can miss it: look again shortly after, then fall back to the slow pace.
constexpr int kRecheckDelaysMs[] = {0, 30, 200};
// Poll timeout when no recheck is pending. Without inotify it also bounds how late another
// process's commit is noticed, at about two seconds.
constexpr int kFallbackMs = 2000;

// Notification handles are never reused within a process, across watchers either.
std::atomic<uintptr_t> g_nextHandle{1};

// Reads the bytes as little-endian, so 04 10 00 00 gives 0x1004. The data must hold at least four
// bytes; conditionHolds() checks the size first.
DWORD dwordOf(const Value& value) {
  return static_cast<DWORD>(value.data[0]) | (static_cast<DWORD>(value.data[1]) << 8) |
         (static_cast<DWORD>(value.data[2]) << 16) | (static_cast<DWORD>(value.data[3]) << 24);
}

// Decodes UTF-16LE up to the first NUL, so the stored terminator never takes part in a comparison.
// An odd last byte is ignored, and data without a terminator is read to its end.
std::u16string textOf(const Value& value) {
  std::u16string text;
  for (size_t i = 0; i + 1 < value.data.size(); i += 2) {
    const auto c = static_cast<char16_t>(value.data[i] | (value.data[i + 1] << 8));
    if (c == 0) {
      break;
    }
    text.push_back(c);
  }
  return text;
}

// The comparison is unsigned: 0xFFFFFFFF is greater than 1. The text comparison types end in the
// default and never hold for a number.
bool compare(REG_COMPARISONTYPE type, DWORD a, DWORD b) {
  switch (type) {
    case REG_CT_EQUAL:
      return a == b;
    case REG_CT_NOT_EQUAL:
      return a != b;
    case REG_CT_GREATER:
      return a > b;
    case REG_CT_GREATER_OR_EQUAL:
      return a >= b;
    case REG_CT_LESS:
      return a < b;
    case REG_CT_LESS_OR_EQUAL:
      return a <= b;
    default:
      return false;
  }
}

}  // namespace

// A null value means the value does not exist. That satisfies only a missing condition or
// REG_CT_ANYCHANGE, so a deletion is not reported to a watch with a real comparison.
bool conditionHolds(const std::optional<WatchCondition>& condition, const Value* value) {
  if (!condition || condition->type == REG_CT_ANYCHANGE) {
    return true;
  }
  if (value == nullptr) {
    return false;
  }
  if (value->type == REG_DWORD && value->data.size() == 4) {
    // Only the stored number is masked. With mask 0xF0 and number 0x20, a stored 0x1025 is equal;
    // a condition number with bits outside the mask can never be equal.
    return compare(condition->type, dwordOf(*value) & condition->mask, condition->number);
  }
  if (value->type == REG_SZ) {
    const std::u16string text = textOf(*value);
    switch (condition->type) {
      case REG_CT_CONTAINS:
        return text.find(condition->text) != std::u16string::npos;
      case REG_CT_STARTS_WITH:
        return text.starts_with(condition->text);
      case REG_CT_ENDS_WITH:
        return text.ends_with(condition->text);
      default:
        return false;
    }
  }
  return false;
}

// Shared between the map and the list checkAll() works on, so a watch removed during a check stays
// alive until that check is done with it.
struct Watcher::Watch {
  uintptr_t handle = 0;
  WatchTarget target;
  std::optional<WatchCondition> condition;
  WatchSink sink;
  Snapshot last;  // touched by the registering thread before insertion, then by the watcher only
};

// Compares position by position, so order counts. A missing key and a key without values both have
// an empty list and compare equal.
bool Watcher::Snapshot::operator==(const Snapshot& other) const {
  if (values.size() != other.values.size()) {
    return false;
  }
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i].name != other.values[i].name || values[i].type != other.values[i].type ||
        values[i].data != other.values[i].data) {
      return false;
    }
  }
  return true;
}

// The watcher needs a connection of its own: dataVersion() leaves out commits of the connection it
// is asked on, so writes this process makes through another store still change the number seen
// here.
std::unique_ptr<Watcher> Watcher::create(const std::filesystem::path& dbFile, LONG* error) {
  auto store = Store::open(dbFile, nullptr, error);
  if (!store) {
    return nullptr;
  }
  std::unique_ptr<Watcher> watcher(new Watcher(std::move(store), dbFile));
  if (!watcher->start(error)) {
    return nullptr;
  }
  return watcher;
}

Watcher::Watcher(std::unique_ptr<Store> store, std::filesystem::path dbFile)
    : m_store(std::move(store)), m_dbFile(std::move(dbFile)) {}

bool Watcher::start(LONG* error) {
  m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (m_wakeFd < 0) {
    NKDbgPrintfW(u"[Registry] eventfd failed: %S", std::strerror(errno));
    *error = ERROR_NOT_ENOUGH_MEMORY;
    return false;
  }
  // The folder is watched, not the files: SQLite creates and removes the WAL as connections come
  // and go.
  m_inotifyFd = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
  if (m_inotifyFd >= 0 && ::inotify_add_watch(m_inotifyFd, m_dbFile.parent_path().c_str(),
                                              IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO) < 0) {
    ::close(m_inotifyFd);
    m_inotifyFd = -1;
  }
  if (m_inotifyFd < 0) {
    // Still correct, only slower for other processes' changes.
    NKDbgPrintfW(u"[Registry] inotify unavailable (%S); other processes' changes are seen by polling",
                 std::strerror(errno));
  }
  // The version the changes are counted from is taken now, not when the thread gets to run: a
  // write another process makes before that would otherwise count as already seen.
  const std::optional<int64_t> version = m_store->dataVersion();
  // Started last, because run() uses both descriptors without a lock.
  m_thread = std::thread([this, version] { run(version); });
  return true;
}

// Must not run on the watcher thread, which cannot join itself. The stop flag is set before the
// wake-up so that the woken thread sees it, and the descriptors are closed only after the join
// because run() polls them.
Watcher::~Watcher() {
  m_stop = true;
  const uint64_t one = 1;
  (void)!::write(m_wakeFd, &one, sizeof one);
  if (m_thread.joinable()) {
    m_thread.join();
  }
  if (m_inotifyFd >= 0) {
    ::close(m_inotifyFd);
  }
  if (m_wakeFd >= 0) {
    ::close(m_wakeFd);
  }
}

// Makes the watcher thread run checkAll() even if the version has not moved. Returns without
// waiting for it; several pokes before the thread wakes add up in the eventfd and cause one check.
void Watcher::poke() {
  const uint64_t one = 1;
  (void)!::write(m_wakeFd, &one, sizeof one);
}

std::optional<Watcher::Snapshot> Watcher::read(const WatchTarget& target) {
  // A key or value that is not there is a state; a failed read is not, and skips the check.
  Snapshot snapshot;
  KeyId key = 0;
  LONG r = m_store->findKey(target.base, target.path, &key);
  if (r == ERROR_FILE_NOT_FOUND || r == ERROR_KEY_DELETED) {
    return snapshot;
  }
  if (r != ERROR_SUCCESS) {
    return std::nullopt;
  }
  if (target.valueName) {
    Value value;
    r = m_store->getValue(key, *target.valueName, &value);
    if (r == ERROR_SUCCESS) {
      snapshot.values.push_back(std::move(value));
    } else if (r != ERROR_FILE_NOT_FOUND && r != ERROR_KEY_DELETED) {
      return std::nullopt;
    }
  } else {
    r = m_store->values(key, &snapshot.values);
    // The key can vanish between findKey() and this call when no snapshot surrounds them, as in
    // add(); that counts as missing too.
    if (r == ERROR_KEY_DELETED) {
      snapshot.values.clear();
    } else if (r != ERROR_SUCCESS) {
      return std::nullopt;
    }
  }
  return snapshot;
}

HRESULT Watcher::add(WatchTarget target, std::optional<WatchCondition> condition, WatchSink sink,
                     HREGNOTIFY* handle) {
  auto watch = std::make_shared<Watch>();
  watch->target = std::move(target);
  watch->condition = std::move(condition);
  watch->sink = std::move(sink);
  // If this read fails, the baseline is empty, and the first successful check reports values that
  // already existed as a change.
  watch->last = read(watch->target).value_or(Snapshot{});
  std::lock_guard lock(m_mutex);
  // Handles start at 1, which leaves 0 free to mean "no delivery" in m_delivering.
  watch->handle = g_nextHandle.fetch_add(1);
  m_watches.emplace(watch->handle, watch);
  *handle = reinterpret_cast<HREGNOTIFY>(watch->handle);
  return S_OK;
}

// Once this returns on another thread, the sink is not running and will not be called again, so
// the caller must not hold a lock the sink needs. Called from inside a sink it does not wait,
// since it would be waiting for itself.
HRESULT Watcher::remove(HREGNOTIFY handle) {
  const auto id = reinterpret_cast<uintptr_t>(handle);
  std::unique_lock lock(m_mutex);
  if (m_watches.erase(id) == 0) {
    return E_INVALIDARG;
  }
  if (!onWatcherThread()) {
    m_idle.wait(lock, [&] { return m_delivering != id; });
  }
  return S_OK;
}

void Watcher::checkAll() {
  std::vector<std::shared_ptr<Watch>> watches;
  {
    // The list is copied so that reads and sinks run without m_mutex, which lets a sink add or
    // remove watches.
    std::lock_guard lock(m_mutex);
    for (const auto& entry : m_watches) {
      watches.push_back(entry.second);
    }
  }
  // One state for all watches, so a change is seen by every watch of it in the same check.
  std::vector<std::optional<Snapshot>> states(watches.size());
  (void)m_store->snapshot([&]() -> LONG {
    for (size_t i = 0; i < watches.size(); ++i) {
      states[i] = read(watches[i]->target);
    }
    return ERROR_SUCCESS;
  });
  for (size_t i = 0; i < watches.size(); ++i) {
    const auto& watch = watches[i];
    std::optional<Snapshot>& now = states[i];
    // A failed read keeps the old baseline, so a later check can still find the change. Only end
    // states are compared: 1 to 2 and back to 1 between two checks goes unreported.
    if (!now || *now == watch->last) {
      continue;
    }
    // Recorded before the condition is tested. With "greater than 5", 3 to 4 is stored silently, 4
    // to 7 calls the sink, and 7 to 8 calls it again.
    watch->last = std::move(*now);
    const Value* value = nullptr;
    if (watch->target.valueName && !watch->last.values.empty()) {
      value = &watch->last.values.front();
    }
    if (watch->target.valueName && !conditionHolds(watch->condition, value)) {
      continue;
    }
    {
      std::lock_guard lock(m_mutex);
      // Looking up the watch and marking its delivery happen under one lock, so remove() either
      // prevents the call or sees it and waits.
      if (m_watches.count(watch->handle) == 0) {
        continue;  // closed meanwhile
      }
      m_delivering = watch->handle;
    }
    watch->sink(reinterpret_cast<HREGNOTIFY>(watch->handle), value);
    {
      std::lock_guard lock(m_mutex);
      m_delivering = 0;
    }
    m_idle.notify_all();
  }
}

void Watcher::run(std::optional<int64_t> version) {
  pthread_setname_np(pthread_self(), "registry-watch");
  const std::string dbName = m_dbFile.filename().string();
  const std::string walName = dbName + "-wal";
  size_t recheck = std::size(kRecheckDelaysMs);  // no recheck pending
  alignas(inotify_event) char buffer[4096];
  while (!m_stop) {
    pollfd fds[2] = {{.fd = m_wakeFd, .events = POLLIN, .revents = 0},
                     {.fd = m_inotifyFd, .events = POLLIN, .revents = 0}};
    // After a write the file is checked at once, then after further waits of 0, 30 and 200 ms,
    // then every kFallbackMs.
    const int timeout = recheck < std::size(kRecheckDelaysMs) ? kRecheckDelaysMs[recheck] : kFallbackMs;
    const int ready = ::poll(fds, m_inotifyFd >= 0 ? 2 : 1, timeout);
    if (m_stop) {
      break;
    }
    // An interrupted poll goes on to the version check with no events; any other failure ends the
    // thread.
    if (ready < 0 && errno != EINTR) {
      NKDbgPrintfW(u"[Registry] watcher poll failed: %S", std::strerror(errno));
      break;
    }
    bool poked = false;
    if (ready > 0 && (fds[0].revents & POLLIN) != 0) {
      // Reading resets the eventfd counter; otherwise each following poll would return
      // immediately.
      uint64_t count = 0;
      (void)!::read(m_wakeFd, &count, sizeof count);
      poked = true;
    }
    bool fileWritten = false;
    if (ready > 0 && m_inotifyFd >= 0 && (fds[1].revents & POLLIN) != 0) {
      ssize_t n = 0;
      // One read can return several events, and the loop drains the queue until the non-blocking
      // read has nothing left.
      while ((n = ::read(m_inotifyFd, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < n;) {
          const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
          if (event->len > 0) {
            const std::string name(event->name);
            fileWritten = fileWritten || name == dbName || name == walName;
          }
          // Events vary in length: the name's padded size follows the fixed header.
          at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
      }
    }
    if (fileWritten) {
      // Each new write restarts the recheck sequence; only a timeout moves it forward.
      recheck = 0;
    } else if (ready == 0 && recheck < std::size(kRecheckDelaysMs)) {
      ++recheck;
    }
    const std::optional<int64_t> now = m_store->dataVersion();
    // A failed version query yields nullopt, which differs from a known number and so also leads
    // to a check.
    if (now != version || poked) {
      version = now;
      checkAll();
    }
  }
}

}  // namespace platform::registry
