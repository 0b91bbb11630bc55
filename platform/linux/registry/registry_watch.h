// Registry change notifications: one watcher thread per process that sees every commit to the device's
// registry file.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/registry/registry_store.h"
#include "platform/registry.h"

namespace platform::registry {

// What one notification watches: a value of the key base\path, or with no value name every value
// of that key. The key is looked up afresh at each check, so it may appear and vanish.
struct WatchTarget {
  KeyId base = 0;
  std::vector<std::u16string> path;
  std::optional<std::u16string> valueName;
};

// A copy of NOTIFICATIONCONDITION that owns its text.
struct WatchCondition {
  REG_COMPARISONTYPE type = REG_CT_ANYCHANGE;
  DWORD mask = 0;
  DWORD number = 0;
  std::u16string text;
};

// Called on the watcher thread after a change that met the condition; newValue is null when the
// value (or, for a whole-key watch, always) carries no data to report.
using WatchSink = std::function<void(HREGNOTIFY handle, const Value* newValue)>;

// Whether a changed value meets the condition (null value: it was deleted).
bool conditionHolds(const std::optional<WatchCondition>& condition, const Value* value);

// Owns the watcher thread and a second connection to the file, used only to read. Changes are
// detected by comparing each watch's value with what it was at the previous check; checks run
// when this process committed (poke), when inotify reports a write to the file or its WAL, and
// as a slow fallback, each time only when PRAGMA data_version moved.
class Watcher {
 public:
  [[nodiscard]] static std::unique_ptr<Watcher> create(const std::filesystem::path& dbFile, LONG* error);
  // Stops and joins the thread; notifications still registered end without a final delivery.
  ~Watcher();
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // Registers and takes the starting state from the file now, so a change committed after the
  // call returns is reported. Any thread.
  [[nodiscard]] HRESULT add(WatchTarget target, std::optional<WatchCondition> condition, WatchSink sink,
                            HREGNOTIFY* handle);
  // After it returns the sink of handle is not running and never runs again, except when called
  // from that sink itself (it returns at once then). Any thread.
  [[nodiscard]] HRESULT remove(HREGNOTIFY handle);
  // This process committed a change.
  void poke();
  // Whether the caller runs on the watcher thread (inside a sink).
  bool onWatcherThread() const { return std::this_thread::get_id() == m_thread.get_id(); }

 private:
  struct Watch;
  struct Snapshot {
    std::vector<Value> values;
    bool operator==(const Snapshot& other) const;
  };

  Watcher(std::unique_ptr<Store> store, std::filesystem::path dbFile);
  bool start(LONG* error);
  // version: the data version the watcher starts from.
  void run(std::optional<int64_t> version);
  void checkAll();
  std::optional<Snapshot> read(const WatchTarget& target);

  std::unique_ptr<Store> m_store;  // the watcher's own connection; Store is thread-safe
  std::filesystem::path m_dbFile;
  int m_inotifyFd = -1;
  int m_wakeFd = -1;  // eventfd: poke and stop
  std::atomic<bool> m_stop{false};
  std::thread m_thread;

  std::mutex m_mutex;
  std::condition_variable m_idle;
  std::map<uintptr_t, std::shared_ptr<Watch>> m_watches;  // guarded by m_mutex
  uintptr_t m_delivering = 0;                             // handle whose sink runs; guarded by m_mutex
};

}  // namespace platform::registry
