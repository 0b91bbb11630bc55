// The registry file of one device: keys and typed values in SQLite, shared by the device's processes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/windef.h"

struct sqlite3;
struct sqlite3_stmt;

namespace platform::registry {

// Row id of a key in the file. Ids are never reused, so a stale id reads as a deleted key.
using KeyId = int64_t;
inline constexpr KeyId kRootClassesRoot = 1;
inline constexpr KeyId kRootCurrentUser = 2;
inline constexpr KeyId kRootLocalMachine = 3;
inline constexpr KeyId kRootUsers = 4;

// Largest value data accepted, in bytes.
inline constexpr size_t kMaxValueBytes = 1u << 20;

// Registry errors beyond the basic set of platform/windef.h.
inline constexpr LONG kErrorBadDb = 1009;             // the file is not a usable registry
inline constexpr LONG kErrorRegistryIoFailed = 1016;  // the file could not be read or written

struct Value {
  std::u16string name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

struct SubKey {
  KeyId id = 0;
  std::u16string name;
};

struct KeyInfo {
  DWORD subKeys = 0;
  DWORD maxSubKeyLen = 0;
  DWORD values = 0;
  DWORD maxValueNameLen = 0;
  DWORD maxValueLen = 0;
};

class Query;  // a statement of the store in use, private to its implementation

// One connection to the file. Every operation is thread-safe (one lock per store) and returns
// ERROR_SUCCESS or an ERROR_* code; each write is committed when it returns, except inside
// transaction(), whose writes commit together. Other processes see commits at once (WAL mode,
// waits of up to kBusyTimeoutMs for their locks).
class Store {
 public:
  static constexpr int kBusyTimeoutMs = 5000;

  // Opens dbFile, creating it (mode 0600) and its tables when missing. seed runs once per file,
  // inside the transaction that creates the root keys, so no process of the device ever sees a
  // half-initialised registry; its failure is the seed's to report and does not fail the open.
  [[nodiscard]] static std::unique_ptr<Store> open(const std::filesystem::path& dbFile,
                                                   const std::function<void(Store&)>& seed, LONG* error);
  // open(), for a registry that must be usable afterwards: a file that exists but cannot serve as
  // the registry (not a database, damaged or cut short, empty, unreadable, a folder in its place,
  // another format) is renamed to "<name>.corrupt-<YYYYMMDD-HHMMSS>" with its -wal and -shm, never
  // deleted, and a fresh file is made and seeded. *setAside receives the broken file's new path
  // (empty when nothing was set aside). A busy file is not broken: its error is returned. The
  // device's processes open one at a time (a lock on the file's folder), so no process sets aside
  // a file another one has just made.
  [[nodiscard]] static std::unique_ptr<Store> openOrSetAside(const std::filesystem::path& dbFile,
                                                             const std::function<void(Store&)>& seed,
                                                             LONG* error, std::filesystem::path* setAside);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  const std::filesystem::path& file() const { return m_file; }

  [[nodiscard]] LONG keyExists(KeyId key);
  // storedNames (may be null) receives the path's components as they were created.
  [[nodiscard]] LONG findKey(KeyId parent, const std::vector<std::u16string>& path, KeyId* key,
                             std::vector<std::u16string>* storedNames = nullptr);
  [[nodiscard]] LONG createKey(KeyId parent, const std::vector<std::u16string>& path, KeyId* key,
                               bool* created);
  // Deletes key with everything below it. Root keys cannot be deleted (ERROR_ACCESS_DENIED).
  [[nodiscard]] LONG deleteKey(KeyId key);
  [[nodiscard]] LONG getValue(KeyId key, std::u16string_view name, Value* value);
  [[nodiscard]] LONG setValue(KeyId key, std::u16string_view name, DWORD type, std::span<const BYTE> data);
  [[nodiscard]] LONG deleteValue(KeyId key, std::u16string_view name);
  // Subkeys in folded-name order, values in creation order.
  [[nodiscard]] LONG subKeyAt(KeyId key, DWORD index, std::u16string* name);
  [[nodiscard]] LONG valueAt(KeyId key, DWORD index, Value* value);
  [[nodiscard]] LONG subKeys(KeyId key, std::vector<SubKey>* out);
  [[nodiscard]] LONG values(KeyId key, std::vector<Value>* out);
  [[nodiscard]] LONG keyInfo(KeyId key, KeyInfo* info);

  // Runs body as one unit: when it returns anything but ERROR_SUCCESS, none of its writes stay.
  // Nests (an inner unit rolls back alone).
  [[nodiscard]] LONG transaction(const std::function<LONG()>& body);

  // Runs body with every read in it seeing one state of the file (a read transaction, which
  // never blocks writers). Nests into transaction() and itself.
  [[nodiscard]] LONG snapshot(const std::function<LONG()>& body);

  // A number that changes whenever any connection (this one excluded) committed to the file.
  std::optional<int64_t> dataVersion();

  // Called after each commit of this connection, with the store's lock held: keep it short and
  // do not call back into the store.
  void setCommitListener(std::function<void()> listener);

 private:
  Store(std::filesystem::path file, sqlite3* db);
  LONG prepareSchema(const std::function<void(Store&)>& seed);
  LONG exec(const char* sql);
  sqlite3_stmt* statement(const char* sql);
  LONG fail(int rc, const char* what);
  LONG keyExistsLocked(KeyId key);
  // Runs body on sql prepared with ?1 bound to key, once key is known to exist.
  LONG queryKeyLocked(KeyId key, const char* sql, const std::function<LONG(Query&)>& body);
  // Steps sql for the one row of owner (?1) whose folded name (?2) is name, handing it to row;
  // badName when name cannot be stored, ERROR_FILE_NOT_FOUND when there is no such row.
  LONG namedRowLocked(const char* sql, KeyId owner, std::u16string_view name, LONG badName, const char* what,
                      const std::function<void(Query&)>& row);
  LONG findChildLocked(KeyId parent, std::u16string_view name, KeyId* child,
                       std::u16string* storedName = nullptr);

  std::filesystem::path m_file;
  std::recursive_mutex m_mutex;
  sqlite3* m_db = nullptr;                                      // guarded by m_mutex
  std::unordered_map<std::string, sqlite3_stmt*> m_statements;  // guarded by m_mutex
  int m_depth = 0;                                              // open units, guarded by m_mutex
  std::function<void()> m_commitListener;                       // guarded by m_mutex
};

}  // namespace platform::registry
