// The device registry functions over the device's registry file, with key handles and notifications.
#include "platform/registry.h"

#include <atomic>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "platform/debug.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/modules.h"
#include "platform/linux/registry/registry_names.h"
#include "platform/linux/registry/registry_service.h"
#include "platform/linux/registry/registry_store.h"
#include "platform/linux/registry/registry_text.h"
#include "platform/linux/registry/registry_watch.h"
#include "platform/winuser.h"

namespace platform {

namespace {

using registry::KeyId;
using registry::Store;
using registry::Value;
using registry::Watcher;

// Longest key path and notification text read from a caller (characters).
constexpr size_t kMaxPathChars = 32767;
constexpr DWORD kErrorInvalidData = 13;

// Puts the error in the low 16 bits of a failure code: 13 becomes 0x8007000D. Success becomes S_OK
// and not 0x80070000.
HRESULT hresultFromWin32(LONG error) {
  return error == ERROR_SUCCESS ? S_OK
                                : static_cast<HRESULT>(0x80070000u | (static_cast<DWORD>(error) & 0xFFFF));
}

// One open registry file with everything that depends on it. Calls hold it through the shared
// pointer from current(), so it closes when the last call using it ends.
struct OpenRegistry {
  std::unique_ptr<Store> store;
  bool followsDevice = false;  // opened for the current device folder, reopened when it changes
  // The generation at opening; current() compares it with the present one to notice a switch of
  // device folder.
  uint32_t deviceGeneration = 0;

  std::mutex watcherMutex;
  std::unique_ptr<Watcher> watcher;            // made by the first notification; guarded by watcherMutex
  // Atomic, so the commit listener can read it without taking watcherMutex; null until the first
  // notification is added.
  std::atomic<Watcher*> liveWatcher{nullptr};  // read by the commit listener

  std::mutex handleMutex;
  // Handles belong to this open registry. Once it is replaced or shut down, its handles resolve to
  // ERROR_INVALID_HANDLE.
  std::unordered_map<uintptr_t, KeyId> handles;  // guarded by handleMutex

  ~OpenRegistry() {
    // Cleared first, so a commit from here on does not poke a watcher that is being destroyed.
    liveWatcher = nullptr;
    if (watcher && watcher->onWatcherThread()) {
      // Released from inside a notification callback: the watcher cannot join its own thread, so
      // a helper thread does once the callback has returned.
      std::thread([w = std::move(watcher), s = std::move(store)]() mutable {
        w.reset();
        s.reset();
      }).detach();
      return;
    }
    watcher.reset();  // before the store: its thread reads through its own connection only
    store.reset();
  }
};

// The registry the functions work on. Held through a shared pointer so a call in flight keeps it
// alive across shutdownRegistry; never destroyed at exit, so no thread is joined there.
std::mutex g_mutex;
// Created on first use. The inner pointer may be null, before the first open, after a failed one
// or after shutdownRegistry.
std::shared_ptr<OpenRegistry>* g_current = nullptr;  // guarded by g_mutex
// Handle values are never reused within a process, so a stale handle cannot reach a new key.
std::atomic<uintptr_t> g_nextHandle{0x100};
// Keeps the message about volatile keys to one per process.
std::atomic<bool> g_volatileTraced{false};

// Where the set-aside notices of a registry file wait for the program that tells the user: the
// state folder beside it (the device's state folder for the device's own registry).
std::filesystem::path noticeFile(const std::filesystem::path& dbFile) {
  // A registry at /data/device/registry.db has its notices in
  // /data/device/state/registry-set-aside.
  return dbFile.parent_path() / "state" / "registry-set-aside";
}

// Appends one file name per line, the form takeRegistrySetAsideNotices reads back. Several
// set-aside files can pile up before anyone asks.
void noteSetAside(const std::filesystem::path& dbFile, const std::filesystem::path& setAside) {
  std::error_code ec;
  // The error code is ignored because a missing folder also makes the write below fail, and that
  // is reported.
  std::filesystem::create_directories(noticeFile(dbFile).parent_path(), ec);
  std::ofstream out(noticeFile(dbFile), std::ios::app);
  out << setAside.filename().string() << "\n";
  // Flushing pushes the line out now, so a failed write is noticed here and not lost in the
  // destructor.
  if (!out.flush()) {
    NKDbgPrintfW(u"[Registry] cannot keep the notice of %S", setAside.c_str());
  }
}

// Callers hold g_mutex. The slot is assigned only on success; on failure it keeps what it had,
// which is null for both callers.
LONG openInto(std::shared_ptr<OpenRegistry>* slot, const std::filesystem::path& dbFile,
              const std::filesystem::path& defaultsFile, bool followsDevice) {
  // Fills a store from the default configuration text. A missing or faulty file is only reported,
  // not returned as an error, so it does not by itself stop the registry from opening.
  auto seed = [&defaultsFile](Store& store) {
    std::ifstream in(defaultsFile, std::ios::binary);
    if (!in) {
      NKDbgPrintfW(u"[Registry] no default device configuration at %S; the registry starts empty",
                   defaultsFile.c_str());
      return;
    }
    std::stringstream text;
    text << in.rdbuf();
    registry::TextError error;
    if (registry::importText(store, text.str(), &error) != ERROR_SUCCESS) {
      NKDbgPrintfW(u"[Registry] %S line %u: %S; the registry starts empty", defaultsFile.c_str(),
                   static_cast<unsigned>(error.line), error.message.c_str());
    }
  };
  LONG error = ERROR_SUCCESS;
  std::filesystem::path setAside;
  auto store = Store::openOrSetAside(dbFile, seed, &error, &setAside);
  // Recorded before the store is checked, so the notice is kept even when no store could be
  // opened.
  if (!setAside.empty()) {
    noteSetAside(dbFile, setAside);
  }
  if (!store) {
    return error;
  }
  auto opened = std::make_shared<OpenRegistry>();
  opened->store = std::move(store);
  opened->followsDevice = followsDevice;
  opened->deviceGeneration = deviceGeneration();
  // The listener holds a raw pointer on purpose. The store is owned by this object, so a shared
  // pointer inside the store's listener would form a cycle and the registry would never be closed.
  OpenRegistry* raw = opened.get();
  opened->store->setCommitListener([raw] {
    if (Watcher* watcher = raw->liveWatcher.load()) {
      watcher->poke();
    }
  });
  *slot = std::move(opened);
  return ERROR_SUCCESS;
}

// Passes true for followsDevice, so current() replaces this registry when the device folder
// changes. One opened by initRegistryAt stays until it is replaced or shut down explicitly.
LONG openCurrentDevice(std::shared_ptr<OpenRegistry>* slot) {
  return openInto(slot, deviceRegistryPath(), resourcePackFolder() / "registry" / "default.reg", true);
}

// Every call gets its registry here. It opens on demand, so the first call, or one after
// shutdownRegistry, opens the device's registry. A failed open leaves the slot empty and the next
// call tries again.
std::shared_ptr<OpenRegistry> current(LONG* error) {
  std::shared_ptr<OpenRegistry> stale;  // released after the lock: its watcher may be joined
  std::lock_guard lock(g_mutex);
  *error = ERROR_SUCCESS;
  if (g_current == nullptr) {
    g_current = new std::shared_ptr<OpenRegistry>();
  }
  std::shared_ptr<OpenRegistry>& slot = *g_current;
  // Moving the old registry out empties the slot, so the code below opens the new device's file.
  // Calls already running finish on the old one.
  if (slot && slot->followsDevice && slot->deviceGeneration != deviceGeneration()) {
    stale = std::move(slot);  // the process switched to another device folder
  }
  if (!slot) {
    *error = openCurrentDevice(&slot);
    if (*error != ERROR_SUCCESS) {
      NKDbgPrintfW(u"[Registry] cannot open the device registry (error %d)", static_cast<int>(*error));
      return nullptr;
    }
  }
  return slot;
}

bool isRoot(HKEY key, KeyId* id) {
  const auto value = reinterpret_cast<uintptr_t>(key);
  // The four predefined root keys have fixed handle values and take consecutive ids from
  // kRootClassesRoot: 0x80000002 gives kRootClassesRoot + 2.
  if (value >= 0x80000000u && value <= 0x80000003u) {
    *id = static_cast<KeyId>(value - 0x80000000u) + registry::kRootClassesRoot;
    return true;
  }
  return false;
}

// The key a handle stands for; ERROR_INVALID_HANDLE for anything this process did not open.
LONG resolve(OpenRegistry& reg, HKEY key, KeyId* id) {
  // Roots are settled without the table, so they work in every open registry and need no opening
  // or closing.
  if (isRoot(key, id)) {
    return ERROR_SUCCESS;
  }
  std::lock_guard lock(reg.handleMutex);
  auto found = reg.handles.find(reinterpret_cast<uintptr_t>(key));
  if (found == reg.handles.end()) {
    return ERROR_INVALID_HANDLE;
  }
  *id = found->second;
  return ERROR_SUCCESS;
}

HKEY newHandle(OpenRegistry& reg, KeyId id) {
  // Each open gets its own number, even for a key that is already open, so closing one handle
  // leaves the others usable.
  const uintptr_t value = g_nextHandle.fetch_add(1);
  std::lock_guard lock(reg.handleMutex);
  reg.handles.emplace(value, id);
  return reinterpret_cast<HKEY>(value);
}

LONG splitSubKey(LPCWSTR subKey, std::vector<std::u16string>* components) {
  components->clear();
  // A null subkey yields an empty path, which stands for the key itself.
  if (subKey == nullptr) {
    return ERROR_SUCCESS;
  }
  auto text = registry::boundedText(subKey, kMaxPathChars);
  if (!text) {
    return ERROR_INVALID_PARAMETER;
  }
  return registry::splitKeyPath(*text, components);
}

// A null name is the same as an empty one. The result is a view and owns no text, so
// addNotification copies it before handing it to the watcher.
LONG valueName(LPCWSTR name, std::u16string_view* out) {
  if (name == nullptr) {
    *out = {};
    return ERROR_SUCCESS;
  }
  auto text = registry::boundedText(name, REG_MAX_VALUE_NAME);
  if (!text) {
    return ERROR_INVALID_PARAMETER;
  }
  *out = *text;
  return ERROR_SUCCESS;
}

// The open registry and the key a caller's handle stands for.
struct KeyCall {
  // Holding this for the whole call keeps the store open even if another thread shuts the registry
  // down.
  std::shared_ptr<OpenRegistry> reg;
  KeyId key = 0;
};

// Opens the registry and resolves hKey; reg stays null when the registry cannot be opened.
LONG openKey(HKEY hKey, KeyCall* call) {
  LONG error = ERROR_SUCCESS;
  call->reg = current(&error);
  // A failed open returns the error from current(); otherwise the result is that of the handle
  // lookup.
  return call->reg ? resolve(*call->reg, hKey, &call->key) : error;
}

// openKey, then the subkey path below the key.
LONG openKeyPath(HKEY hKey, LPCWSTR subKey, KeyCall* call, std::vector<std::u16string>* path) {
  const LONG error = openKey(hKey, call);
  return error == ERROR_SUCCESS ? splitSubKey(subKey, path) : error;
}

// openKeyPath, then the key the path names, which must exist: call->key becomes that key.
LONG findKeyPath(HKEY hKey, LPCWSTR subKey, KeyCall* call) {
  std::vector<std::u16string> path;
  const LONG error = openKeyPath(hKey, subKey, call, &path);
  return error == ERROR_SUCCESS ? call->reg->store->findKey(call->key, path, &call->key) : error;
}

// openKey, then the name of a value of the key.
LONG openKeyValue(HKEY hKey, LPCWSTR name, KeyCall* call, std::u16string_view* value) {
  const LONG error = openKey(hKey, call);
  return error == ERROR_SUCCESS ? valueName(name, value) : error;
}

// Creates the subkey when missing and sets one value in it, as the one-call helpers do.
LONG setValueBelow(HKEY hKey, LPCWSTR subKey, LPCWSTR name, DWORD type, const BYTE* data, DWORD size) {
  HKEY key = nullptr;
  LONG error = RegCreateKeyExW(hKey, subKey, 0, nullptr, REG_OPTION_NON_VOLATILE, 0, nullptr, &key, nullptr);
  if (error == ERROR_SUCCESS) {
    // A failure here leaves the newly created key in place. The close result is ignored, so the
    // caller sees the error from setting the value.
    error = RegSetValueExW(key, name, 0, type, data, size);
    RegCloseKey(key);
  }
  return error;
}

// Reads a whole value of the subkey, as the one-call getters do.
LONG getValueBelow(HKEY hKey, LPCWSTR subKey, LPCWSTR name, DWORD* type, std::vector<BYTE>* data) {
  HKEY key = nullptr;
  LONG error = RegOpenKeyExW(hKey, subKey, 0, 0, &key);
  if (error != ERROR_SUCCESS) {
    return error;
  }
  DWORD size = 0;
  // First asks for the size alone, then reads. If the value grows between the two calls, the
  // second returns ERROR_MORE_DATA and there is no retry.
  error = RegQueryValueExW(key, name, nullptr, type, nullptr, &size);
  if (error == ERROR_SUCCESS) {
    data->resize(size);
    error = RegQueryValueExW(key, name, nullptr, type, data->data(), &size);
    if (error == ERROR_SUCCESS) {
      data->resize(size);  // it may have shrunk in between
    }
  }
  RegCloseKey(key);
  return error;
}

// Copies a name into a caller's buffer of *capacity characters (terminator included).
LONG copyName(const std::u16string& name, LPWSTR buffer, LPDWORD capacity) {
  // "Volume" needs room for 7 characters with its terminator. In both outcomes *capacity becomes
  // 6, the length without it, so a caller that retries must allow one more.
  if (name.size() + 1 > *capacity) {
    *capacity = static_cast<DWORD>(name.size());
    return ERROR_MORE_DATA;
  }
  std::memcpy(buffer, name.data(), name.size() * sizeof(char16_t));
  buffer[name.size()] = 0;
  *capacity = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Copies value data as RegQueryValueExW does: size query, ERROR_MORE_DATA, exact bytes.
LONG copyData(const Value& value, LPDWORD type, LPBYTE data, LPDWORD size) {
  // The type is stored before the size check, so the caller learns it even with ERROR_MORE_DATA.
  if (type != nullptr) {
    *type = value.type;
  }
  const auto needed = static_cast<DWORD>(value.data.size());
  // Null data makes this a size query. With data given, size must not be null; the registry
  // functions check that before calling.
  if (data != nullptr) {
    if (*size < needed) {
      *size = needed;
      return ERROR_MORE_DATA;
    }
    if (needed > 0) {
      std::memcpy(data, value.data.data(), needed);
    }
  }
  if (size != nullptr) {
    *size = needed;
  }
  return ERROR_SUCCESS;
}

// No class names are reported, so callers get an empty string of length 0. Each pointer may be
// null.
void clearClass(LPWSTR lpClass, LPDWORD lpcClass) {
  if (lpClass != nullptr && lpcClass != nullptr && *lpcClass > 0) {
    lpClass[0] = 0;
  }
  if (lpcClass != nullptr) {
    *lpcClass = 0;
  }
}

// Shared by the window and callback variants, which differ only in their sink. It checks the
// arguments, builds the target and condition, and hands them to the watcher, creating that on
// first use.
HRESULT addNotification(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, NOTIFICATIONCONDITION* pCondition,
                        registry::WatchSink sink, HREGNOTIFY* phNotify) {
  if (phNotify == nullptr) {
    return E_INVALIDARG;
  }
  *phNotify = nullptr;
  if (!sink) {
    return E_INVALIDARG;  // no window or callback to notify
  }
  LONG error = ERROR_SUCCESS;
  auto reg = current(&error);
  if (!reg) {
    return hresultFromWin32(error);
  }
  registry::WatchTarget target;
  error = resolve(*reg, hKey, &target.base);
  if (error == ERROR_SUCCESS) {
    error = splitSubKey(pszSubKey, &target.path);
  }
  std::u16string_view name;
  // A null name leaves target.valueName at its default, while an empty string sets it to an empty
  // name. That keeps the two cases apart for the watcher.
  if (error == ERROR_SUCCESS && pszValueName != nullptr) {
    error = valueName(pszValueName, &name);
    target.valueName = std::u16string(name);
  }
  if (error != ERROR_SUCCESS) {
    // A bad handle, path or name all come back as E_INVALIDARG; only a failure to open the
    // registry or create the watcher keeps its own error code.
    return E_INVALIDARG;
  }
  std::optional<registry::WatchCondition> condition;
  if (pCondition != nullptr) {
    if (pCondition->ctComparisonType > REG_CT_ANYCHANGE) {
      return E_INVALIDARG;
    }
    registry::WatchCondition copy{.type = pCondition->ctComparisonType, .mask = pCondition->dwMask};
    // The text comparisons need a string from the caller, which is copied because the watcher
    // keeps it after this call returns. REG_CT_ANYCHANGE needs no operand, and the remaining types
    // compare against a number.
    switch (copy.type) {
      case REG_CT_ANYCHANGE:
        break;
      case REG_CT_CONTAINS:
      case REG_CT_STARTS_WITH:
      case REG_CT_ENDS_WITH:
        if (pCondition->TargetValue.psz == nullptr) {
          return E_INVALIDARG;
        } else if (auto text = registry::boundedText(pCondition->TargetValue.psz, kMaxPathChars)) {
          copy.text = std::u16string(*text);
        } else {
          return E_INVALIDARG;
        }
        break;
      default:
        copy.number = pCondition->TargetValue.dw;
        break;
    }
    condition = std::move(copy);
  }
  // Held from the check through add(), so two threads registering at once share one watcher and do
  // not each create their own.
  std::lock_guard lock(reg->watcherMutex);
  if (!reg->watcher) {
    reg->watcher = Watcher::create(reg->store->file(), &error);
    if (!reg->watcher) {
      return hresultFromWin32(error);
    }
    // From here on commits made through the store poke the watcher; earlier ones found null and
    // did nothing.
    reg->liveWatcher = reg->watcher.get();
  }
  return reg->watcher->add(std::move(target), std::move(condition), std::move(sink), phNotify);
}

}  // namespace

// Opening ahead of time is optional, since each registry function opens on demand. Calling this
// shows a failure early.
LONG initRegistry() {
  LONG error = ERROR_SUCCESS;
  return current(&error) ? ERROR_SUCCESS : error;
}

LONG initRegistryAt(const std::filesystem::path& dbFile, const std::filesystem::path& defaultsFile) {
  std::shared_ptr<OpenRegistry> old;  // released after the lock: its watcher may be joined
  std::lock_guard lock(g_mutex);
  if (g_current == nullptr) {
    g_current = new std::shared_ptr<OpenRegistry>();
  }
  // Taken out before the new file is opened. If that fails the slot stays empty, and the next
  // registry call opens the device's own registry.
  old = std::move(*g_current);
  return openInto(g_current, dbFile, defaultsFile, false);
}

// Handles opened before this are no longer valid. A later registry call does not fail because of
// the shutdown: current() opens the device's registry again.
void shutdownRegistry() {
  std::shared_ptr<OpenRegistry> old;
  {
    std::lock_guard lock(g_mutex);
    if (g_current != nullptr) {
      old = std::move(*g_current);
    }
  }
  // Closed outside the lock: the watcher's join may wait for a sink that calls the registry.
  old.reset();
}

std::vector<std::string> takeRegistrySetAsideNotices() {
  // Opening may itself set a file aside, so it comes before the reading. The result is ignored
  // because notices can exist even when the open fails.
  LONG error = ERROR_SUCCESS;
  (void)current(&error);
  std::filesystem::path dbFile = registryFile();
  // No registry is open after a failed open, so the path falls back to the device's own file.
  if (dbFile.empty()) {
    dbFile = deviceRegistryPath();
  }
  const std::filesystem::path file = noticeFile(dbFile);
  std::vector<std::string> names;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) {
      names.push_back(line);
    }
  }
  std::error_code ec;
  // Removing the file hands each notice out once. The error is ignored, as having no notices, and
  // so no file, is the normal case.
  std::filesystem::remove(file, ec);
  return names;
}

std::filesystem::path registryFile() {
  // Only reports; it opens nothing and returns an empty path when no registry is open.
  std::lock_guard lock(g_mutex);
  return g_current != nullptr && *g_current ? (*g_current)->store->file() : std::filesystem::path();
}

LONG importRegistryText(std::string_view text, std::string* error) {
  LONG code = ERROR_SUCCESS;
  auto reg = current(&code);
  if (!reg) {
    if (error != nullptr) {
      *error = "cannot open the registry (error " + std::to_string(code) + ")";
    }
    return code;
  }
  registry::TextError where;
  code = registry::importText(*reg->store, text, &where);
  if (code != ERROR_SUCCESS && error != nullptr) {
    *error = "line " + std::to_string(where.line) + ": " + where.message;
  }
  return code;
}

LONG importRegistryFile(const std::filesystem::path& file, std::string* error) {
  // Binary mode passes the bytes on unchanged. Any failure to open the file is returned as
  // ERROR_FILE_NOT_FOUND.
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    if (error != nullptr) {
      *error = "cannot read " + file.string();
    }
    return ERROR_FILE_NOT_FOUND;
  }
  std::stringstream text;
  text << in.rdbuf();
  return importRegistryText(text.str(), error);
}

LONG exportRegistryText(std::u16string_view keyPath, std::string* text) {
  LONG code = ERROR_SUCCESS;
  auto reg = current(&code);
  if (!reg) {
    return code;
  }
  // An empty path exports the whole registry; otherwise the path is parsed first and only that key
  // is exported.
  if (keyPath.empty()) {
    return registry::exportAllText(*reg->store, text);
  }
  registry::KeyPath path;
  code = registry::parseKeyPath(keyPath, &path);
  return code == ERROR_SUCCESS ? registry::exportText(*reg->store, path, text) : code;
}

}  // namespace platform

LONG RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*ulOptions*/, REGSAM /*samDesired*/, PHKEY phkResult) {
  if (phkResult == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  *phkResult = nullptr;
  platform::KeyCall call;
  // Options and requested access are ignored. The key must exist, and on failure *phkResult stays
  // null.
  const LONG error = platform::findKeyPath(hKey, lpSubKey, &call);
  if (error == ERROR_SUCCESS) {
    *phkResult = platform::newHandle(*call.reg, call.key);
  }
  return error;
}

LONG RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD /*Reserved*/, LPWSTR /*lpClass*/, DWORD dwOptions,
                     REGSAM /*samDesired*/, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition) {
  // Security attributes are refused rather than silently dropped.
  if (phkResult == nullptr || lpSecurityAttributes != nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  *phkResult = nullptr;
  // exchange() returns the old flag, so just the first volatile key in the process is reported,
  // even with several threads creating them.
  if ((dwOptions & REG_OPTION_VOLATILE) != 0 && !platform::g_volatileTraced.exchange(true)) {
    NKDbgPrintfW(u"[Registry] REG_OPTION_VOLATILE is not kept apart: the key persists");
  }
  platform::KeyCall call;
  std::vector<std::u16string> path;
  LONG error = platform::openKeyPath(hKey, lpSubKey, &call, &path);
  if (error != ERROR_SUCCESS) {
    return error;
  }
  platform::registry::KeyId key = 0;
  bool created = false;
  error = call.reg->store->createKey(call.key, path, &key, &created);
  if (error == ERROR_SUCCESS) {
    *phkResult = platform::newHandle(*call.reg, key);
    // The disposition is written only on success and tells a new key from one that was already
    // there.
    if (lpdwDisposition != nullptr) {
      *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    }
  }
  return error;
}

LONG RegCloseKey(HKEY hKey) {
  platform::registry::KeyId id = 0;
  // Closing a root key succeeds and changes nothing, so it stays usable.
  if (platform::isRoot(hKey, &id)) {
    return ERROR_SUCCESS;
  }
  LONG error = ERROR_SUCCESS;
  auto reg = platform::current(&error);
  if (!reg) {
    return ERROR_INVALID_HANDLE;
  }
  std::lock_guard lock(reg->handleMutex);
  // A second close of the same handle erases nothing and gets ERROR_INVALID_HANDLE.
  return reg->handles.erase(reinterpret_cast<uintptr_t>(hKey)) > 0 ? ERROR_SUCCESS
                                                                   : static_cast<LONG>(ERROR_INVALID_HANDLE);
}

LONG RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD /*lpReserved*/, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
  // With a buffer but no size there is no way to tell how much fits. Null lpData is allowed and
  // asks only for type and size.
  if (lpData != nullptr && lpcbData == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  platform::KeyCall call;
  std::u16string_view name;
  LONG error = platform::openKeyValue(hKey, lpValueName, &call, &name);
  if (error != ERROR_SUCCESS) {
    return error;
  }
  platform::registry::Value value;
  error = call.reg->store->getValue(call.key, name, &value);
  return error == ERROR_SUCCESS ? platform::copyData(value, lpType, lpData, lpcbData) : error;
}

LONG RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD /*Reserved*/, DWORD dwType, const BYTE* lpData,
                    DWORD cbData) {
  // A REG_DWORD must be exactly 4 bytes, the size RegistryGetDWORD and RegistryNotifyWindow check
  // for. Null data is accepted only with a size of 0 and stores an empty value.
  if ((lpData == nullptr && cbData > 0) || (dwType == REG_DWORD && cbData != 4)) {
    return ERROR_INVALID_PARAMETER;
  }
  platform::KeyCall call;
  std::u16string_view name;
  const LONG error = platform::openKeyValue(hKey, lpValueName, &call, &name);
  if (error != ERROR_SUCCESS) {
    return error;
  }
  return call.reg->store->setValue(call.key, name, dwType,
                                   std::span<const BYTE>(lpData, lpData == nullptr ? 0 : cbData));
}

LONG RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
  platform::KeyCall call;
  std::u16string_view name;
  const LONG error = platform::openKeyValue(hKey, lpValueName, &call, &name);
  return error == ERROR_SUCCESS ? call.reg->store->deleteValue(call.key, name) : error;
}

LONG RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
  // An empty name would stand for the key behind hKey itself, so it is refused before the path
  // lookup.
  if (lpSubKey == nullptr || lpSubKey[0] == 0) {
    return ERROR_INVALID_PARAMETER;
  }
  platform::KeyCall call;
  const LONG error = platform::findKeyPath(hKey, lpSubKey, &call);
  return error == ERROR_SUCCESS ? call.reg->store->deleteKey(call.key) : error;
}

LONG RegEnumKeyExW(HKEY hKey, DWORD dwIndex, LPWSTR lpName, LPDWORD lpcName, LPDWORD /*lpReserved*/,
                   LPWSTR lpClass, LPDWORD lpcClass, FILETIME* lpftLastWriteTime) {
  if (lpName == nullptr || lpcName == nullptr) {
    return ERROR_INVALID_PARAMETER;
  }
  platform::KeyCall call;
  LONG error = platform::openKey(hKey, &call);
  if (error != ERROR_SUCCESS) {
    return error;
  }
  std::u16string name;
  if ((error = call.reg->store->subKeyAt(call.key, dwIndex, &name)) != ERROR_SUCCESS) {
    return error;
  }
  // Class and time are filled in before the name is copied, so they are set even when the name
  // does not fit. Write times are not reported and read as zero.
  platform::clearClass(lpClass, lpcClass);
  if (lpftLastWriteTime != nullptr) {
    *lpftLastWriteTime = {};
  }
  return platform::copyName(name, lpName, lpcName);
}

LONG RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcValueName, LPDWORD /*lpReserved*/,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
  if (lpValueName == nullptr || lpcValueName == nullptr || (lpData != nullptr && lpcbData == nullptr)) {
    return ERROR_INVALID_PARAMETER;
  }
  platform::KeyCall call;
  LONG error = platform::openKey(hKey, &call);
  if (error != ERROR_SUCCESS) {
    return error;
  }
  platform::registry::Value value;
  if ((error = call.reg->store->valueAt(call.key, dwIndex, &value)) != ERROR_SUCCESS) {
    return error;
  }
  // The name goes first: if it does not fit, type and data stay untouched. If only the data does
  // not fit, *lpcValueName already holds the name's length, so the caller must restore its buffer
  // size before retrying.
  if ((error = platform::copyName(value.name, lpValueName, lpcValueName)) != ERROR_SUCCESS) {
    return error;
  }
  return platform::copyData(value, lpType, lpData, lpcbData);
}

LONG RegQueryInfoKeyW(HKEY hKey, LPWSTR lpClass, LPDWORD lpcClass, LPDWORD /*lpReserved*/, LPDWORD lpcSubKeys,
                      LPDWORD lpcMaxSubKeyLen, LPDWORD lpcMaxClassLen, LPDWORD lpcValues,
                      LPDWORD lpcMaxValueNameLen, LPDWORD lpcMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                      FILETIME* lpftLastWriteTime) {
  platform::KeyCall call;
  LONG error = platform::openKey(hKey, &call);
  if (error != ERROR_SUCCESS) {
    return error;
  }
  platform::registry::KeyInfo info;
  if ((error = call.reg->store->keyInfo(call.key, &info)) != ERROR_SUCCESS) {
    return error;
  }
  platform::clearClass(lpClass, lpcClass);
  // Each output is optional and is written only when its pointer is set. Class and security
  // descriptor lengths are reported as 0.
  const std::pair<LPDWORD, DWORD> outputs[] = {
      {lpcSubKeys, info.subKeys},
      {lpcMaxSubKeyLen, info.maxSubKeyLen},
      {lpcMaxClassLen, 0},
      {lpcValues, info.values},
      {lpcMaxValueNameLen, info.maxValueNameLen},
      {lpcMaxValueLen, info.maxValueLen},
      {lpcbSecurityDescriptor, 0},
  };
  for (const auto& [out, value] : outputs) {
    if (out != nullptr) {
      *out = value;
    }
  }
  if (lpftLastWriteTime != nullptr) {
    *lpftLastWriteTime = {};
  }
  return ERROR_SUCCESS;
}

LONG RegFlushKey(HKEY hKey) {
  platform::KeyCall call;
  LONG error = platform::openKey(hKey, &call);
  if (error != ERROR_SUCCESS) {
    return error;
  }
  // Forces nothing to disk; the result only says whether the key behind the handle still exists.
  return call.reg->store->keyExists(call.key);
}

HRESULT RegistryNotifyWindow(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, HWND hWnd, UINT msg,
                             DWORD dwUserData, NOTIFICATIONCONDITION* pCondition, HREGNOTIFY* phNotify) {
  auto sink = [hWnd, msg, dwUserData](HREGNOTIFY, const platform::registry::Value* value) {
    LPARAM lParam = 0;
    // Only a 4-byte REG_DWORD travels in lParam. Other types and a missing value send 0, the same
    // as a stored zero, so a receiver that must tell them apart has to read the value itself.
    if (value != nullptr && value->type == REG_DWORD && value->data.size() == 4) {
      DWORD number = 0;
      std::memcpy(&number, value->data.data(), 4);  // little-endian host, as the file
      lParam = static_cast<LPARAM>(number);
    }
    PostMessageW(hWnd, msg, static_cast<WPARAM>(dwUserData), lParam);
  };
  // A null window would post to the watcher thread's own queue, which nobody reads.
  return platform::addNotification(hKey, pszSubKey, pszValueName, pCondition,
                                   hWnd != nullptr ? platform::registry::WatchSink(sink) : nullptr, phNotify);
}

HRESULT RegistryNotifyCallback(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName,
                               REGISTRYNOTIFYCALLBACK pfnCallback, DWORD dwUserData,
                               NOTIFICATIONCONDITION* pCondition, HREGNOTIFY* phNotify) {
  auto sink = [pfnCallback, dwUserData](HREGNOTIFY handle, const platform::registry::Value* value) {
    // The callback gets a pointer into the watcher's value, not a copy, and no type. A missing
    // value arrives as null with size 0.
    if (value != nullptr) {
      pfnCallback(handle, dwUserData, value->data.data(), static_cast<UINT>(value->data.size()));
    } else {
      pfnCallback(handle, dwUserData, nullptr, 0);
    }
  };
  return platform::addNotification(hKey, pszSubKey, pszValueName, pCondition,
                                   pfnCallback != nullptr ? platform::registry::WatchSink(sink) : nullptr,
                                   phNotify);
}

HRESULT RegistryCloseNotification(HREGNOTIFY hNotify) {
  if (hNotify == nullptr) {
    return E_INVALIDARG;
  }
  LONG error = ERROR_SUCCESS;
  auto reg = platform::current(&error);
  if (!reg) {
    return E_INVALIDARG;
  }
  platform::registry::Watcher* watcher = nullptr;
  {
    // Not held while remove() waits for a running sink, which may itself register or close.
    std::lock_guard lock(reg->watcherMutex);
    // The pointer stays usable after the lock is released: reg keeps the registry alive, and its
    // watcher is not replaced once created.
    watcher = reg->watcher.get();
  }
  // No watcher means nothing was ever registered in this registry, for example after a device
  // switch, so the handle cannot belong to it.
  return watcher != nullptr ? watcher->remove(hNotify) : E_INVALIDARG;
}

HRESULT RegistryGetDWORD(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD* pdwData) {
  if (pdwData == nullptr) {
    return E_INVALIDARG;
  }
  DWORD type = 0;
  std::vector<BYTE> data;
  LONG error = platform::getValueBelow(hKey, pszSubKey, pszValueName, &type, &data);
  // ERROR_MORE_DATA here means the value grew between the two reads. Like a wrong type or size, it
  // is reported as invalid data, and *pdwData is left unchanged.
  if (error == ERROR_MORE_DATA || (error == ERROR_SUCCESS && (type != REG_DWORD || data.size() != 4))) {
    error = platform::kErrorInvalidData;
  }
  if (error == ERROR_SUCCESS) {
    std::memcpy(pdwData, data.data(), 4);
  }
  return platform::hresultFromWin32(error);
}

HRESULT RegistrySetDWORD(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, DWORD dwData) {
  return platform::hresultFromWin32(platform::setValueBelow(
      hKey, pszSubKey, pszValueName, REG_DWORD, reinterpret_cast<const BYTE*>(&dwData), sizeof dwData));
}

HRESULT RegistryGetString(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, LPWSTR pszData, UINT cchData) {
  if (pszData == nullptr || cchData == 0) {
    return E_INVALIDARG;
  }
  // Emptied first, so every failure below leaves the caller with an empty string and not stale
  // text.
  pszData[0] = 0;
  DWORD type = 0;
  std::vector<BYTE> data;
  LONG error = platform::getValueBelow(hKey, pszSubKey, pszValueName, &type, &data);
  if (error == ERROR_SUCCESS && type != REG_SZ) {
    error = platform::kErrorInvalidData;
  }
  if (error != ERROR_SUCCESS) {
    return platform::hresultFromWin32(error);
  }
  // The stored bytes need not end in a terminator: take the text up to the first one.
  size_t length = 0;
  // Bytes 41 00 42 00 00 00 give a length of 2. Testing length * 2 + 1 keeps both bytes of a
  // character inside the data, so an odd trailing byte is dropped: five bytes without a terminator
  // also give 2.
  while (length * 2 + 1 < data.size() && (data[length * 2] | data[length * 2 + 1]) != 0) {
    ++length;
  }
  // Text is not cut short: 2 characters need a buffer of at least 3.
  if (length + 1 > cchData) {
    return platform::hresultFromWin32(ERROR_INSUFFICIENT_BUFFER);
  }
  std::memcpy(pszData, data.data(), length * 2);
  pszData[length] = 0;
  return S_OK;
}

HRESULT RegistrySetString(HKEY hKey, LPCWSTR pszSubKey, LPCWSTR pszValueName, LPCWSTR pszData) {
  if (pszData == nullptr) {
    return E_INVALIDARG;
  }
  // The limit leaves room for the terminator, so text and terminator together stay within
  // kMaxValueBytes.
  auto text = platform::registry::boundedText(pszData, platform::registry::kMaxValueBytes / 2 - 1);
  if (!text) {
    return E_INVALIDARG;
  }
  // The terminator is stored with the text, hence the + 1: "AB" takes 6 bytes.
  return platform::hresultFromWin32(
      platform::setValueBelow(hKey, pszSubKey, pszValueName, REG_SZ, reinterpret_cast<const BYTE*>(pszData),
                              static_cast<DWORD>((text->size() + 1) * sizeof(char16_t))));
}
