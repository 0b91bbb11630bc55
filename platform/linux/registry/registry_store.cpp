// The registry file of one device: keys and typed values in SQLite, shared by the device's processes.
#include "platform/linux/registry/registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <system_error>

#include "platform/debug.h"
#include "platform/linux/registry/registry_names.h"
#include "platform/registry.h"

#include <sqlite3.h>

namespace platform::registry {

namespace {

// Bumped when the tables change shape; a file of another format is refused, not rewritten.
constexpr int64_t kFormatVersion = 1;

// IF NOT EXISTS lets this run at every open. AUTOINCREMENT keeps the id of a deleted row from
// being given out again, so an id held for a deleted key cannot come to mean a newer one. The
// unique indexes on the folded names allow one spelling of a name per parent key, and the upsert
// in setValue depends on vals_by_key.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS keys(id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER,"
    " name TEXT NOT NULL, fold TEXT NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS keys_by_parent ON keys(parent, fold);"
    "CREATE TABLE IF NOT EXISTS vals(id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL,"
    " name TEXT NOT NULL, fold TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL);"
    "CREATE UNIQUE INDEX IF NOT EXISTS vals_by_key ON vals(key, fold);";

// Maps a SQLite result to the registry's error, tracing what failed.
LONG failure(sqlite3* db, int rc, const char* what) {
  // The message is read first, because a later call on the same connection could replace it.
  NKDbgPrintfW(u"[Registry] %S failed: %S (%d)", what, sqlite3_errmsg(db), rc);
  // The low byte is the primary result code. An extended code such as 517 (busy, with a detail in
  // the upper byte) gives 5, SQLITE_BUSY, and so ERROR_TIMEOUT.
  switch (rc & 0xFF) {
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_FULL:
      return ERROR_DISK_FULL;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_CANTOPEN:
      return ERROR_ACCESS_DENIED;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ERROR_TIMEOUT;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_SCHEMA:
      return kErrorBadDb;
    default:
      return kErrorRegistryIoFailed;
  }
}

// Names are stored as UTF-8 text; the folded form is the lookup key.
bool encodeName(std::u16string_view name, std::string* stored, std::string* folded) {
  // Both conversions are finished before an output is written, so a name with an unpaired
  // surrogate returns false and leaves *stored and *folded as they were.
  auto a = strictUtf8(name);
  auto b = strictUtf8(foldName(name));
  if (!a || !b) {
    return false;
  }
  *stored = std::move(*a);
  *folded = std::move(*b);
  return true;
}

// Stored text that is not valid UTF-8 reads as an empty name; the caller gets no error for it.
std::u16string decodeName(const std::string& stored) {
  auto name = strictUtf16(stored);
  return name ? std::move(*name) : std::u16string();
}

// Counts UTF-16 units, not stored bytes: a character outside the basic plane takes 4 bytes in the
// file but counts as 2 here.
DWORD utf16Length(const std::string& stored) {
  return static_cast<DWORD>(decodeName(stored).size());
}

// Runs one unit's body, counting it as open while it runs; running out of memory is its result.
LONG runUnit(int& depth, const std::function<LONG()>& body) {
  // depth is the store's own counter, passed by reference. While it is raised, a transaction()
  // called from the body opens a savepoint and a snapshot() joins the open unit, since SQLite
  // refuses a second BEGIN. Turning bad_alloc into a result lets the caller go on to its rollback.
  LONG result = ERROR_SUCCESS;
  ++depth;
  try {
    result = body();
  } catch (const std::bad_alloc&) {
    result = ERROR_NOT_ENOUGH_MEMORY;
  }
  --depth;
  return result;
}

}  // namespace

// Resets its statement when it goes out of scope, so a cached statement is always ready.
class Query {
 public:
  // Borrows the statement; the store's cache owns it. It may be null when preparing failed, so
  // valid() has to be asked before anything is bound or stepped. Two live Query objects on the
  // same cached statement would disturb each other's position and bindings.
  explicit Query(sqlite3_stmt* statement) : m_statement(statement) {}
  // A statement left on a row keeps its read open, so the reset matters after one(), which stops
  // at the first row. Clearing the bindings also frees SQLite's copies of bound texts and blobs.
  ~Query() {
    if (m_statement != nullptr) {
      sqlite3_reset(m_statement);
      sqlite3_clear_bindings(m_statement);
    }
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  bool valid() const { return m_statement != nullptr; }
  // Parameter indexes start at 1, while the column indexes of the readers below start at 0.
  void bind(int index, int64_t value) { sqlite3_bind_int64(m_statement, index, value); }
  void bind(int index, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite copy the text during the call, so the caller's string may go
    // away before step().
    sqlite3_bind_text(m_statement, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
  }
  void bind(int index, std::span<const BYTE> data) {
    // A zero-length blob must still be a blob, not NULL.
    static const BYTE kEmpty = 0;
    // SQLite binds NULL for a null pointer whatever the length, and the data column is NOT NULL.
    // kEmpty only lends its address; the length passed is still 0.
    sqlite3_bind_blob(m_statement, index, data.empty() ? &kEmpty : data.data(), static_cast<int>(data.size()),
                      SQLITE_TRANSIENT);
  }
  int step() { return sqlite3_step(m_statement); }
  int64_t integer(int column) { return sqlite3_column_int64(m_statement, column); }
  std::string text(int column) {
    // The text is fetched before its length, so that the byte count belongs to the UTF-8 form just
    // returned.
    const auto* p = sqlite3_column_text(m_statement, column);
    const int n = sqlite3_column_bytes(m_statement, column);
    return p == nullptr ? std::string()
                        : std::string(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
  }
  std::vector<BYTE> blob(int column) {
    // SQLite returns a null pointer for a zero-length blob, so a value without data comes back as
    // an empty vector.
    const auto* p = static_cast<const BYTE*>(sqlite3_column_blob(m_statement, column));
    const int n = sqlite3_column_bytes(m_statement, column);
    return p == nullptr ? std::vector<BYTE>() : std::vector<BYTE>(p, p + n);
  }
  // A value from the columns name, type, data.
  Value value() { return {decodeName(text(0)), static_cast<DWORD>(integer(1)), blob(2)}; }

  // Steps to the one row looked for and calls row on it; none when there is no such row.
  LONG one(LONG none, const char* what, const std::function<void()>& row = {}) {
    // The callback runs while the statement stands on the row, which is when its columns can be
    // read. No row at all is an expected outcome and gives the caller's own code, such as
    // ERROR_FILE_NOT_FOUND for a lookup or ERROR_NO_MORE_ITEMS for an enumeration.
    const int rc = step();
    if (rc == SQLITE_ROW) {
      if (row) {
        row();
      }
      return ERROR_SUCCESS;
    }
    return rc == SQLITE_DONE ? none : failure(sqlite3_db_handle(m_statement), rc, what);
  }
  // Steps through every row, calling row on each.
  LONG each(const char* what, const std::function<void()>& row) {
    int rc = 0;
    // The loop ends on SQLITE_DONE or on an error. After an error, rows already handed to the
    // callback stay with the caller, so a list may be partly filled.
    while ((rc = step()) == SQLITE_ROW) {
      row();
    }
    return rc == SQLITE_DONE ? ERROR_SUCCESS : failure(sqlite3_db_handle(m_statement), rc, what);
  }
  // Runs a statement that returns no rows.
  LONG run(const char* what) {
    const int rc = step();
    return rc == SQLITE_DONE ? ERROR_SUCCESS : failure(sqlite3_db_handle(m_statement), rc, what);
  }

 private:
  sqlite3_stmt* m_statement;
};

// Makes sure the file exists, connects SQLite to it and lets prepareSchema check or fill it.
// Returns null with the reason in *error if a step fails; seed is called only when the tables are
// new.
std::unique_ptr<Store> Store::open(const std::filesystem::path& dbFile,
                                   const std::function<void(Store&)>& seed, LONG* error) {
  *error = ERROR_SUCCESS;
  // The file is made here, not by SQLite, so it is owner-only from its first byte; SQLite gives
  // its -wal and -shm companions the same mode.
  const int fd = ::open(dbFile.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  // O_EXCL tells a new file from an existing one. A new file gets its exact mode whatever the
  // umask is, and EEXIST simply goes on to open what is there, with its mode unchanged.
  if (fd >= 0) {
    ::fchmod(fd, 0600);
    ::close(fd);
  } else if (errno != EEXIST) {
    NKDbgPrintfW(u"[Registry] cannot create %S: %S", dbFile.c_str(), std::strerror(errno));
    *error = errno == EACCES ? ERROR_ACCESS_DENIED : kErrorRegistryIoFailed;
    return nullptr;
  }
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a file that vanished in between is an error, not a new file with
  // another mode. NOMUTEX turns off SQLite's own locking of the connection, so the store's methods
  // must hold m_mutex whenever they use it.
  const int rc = sqlite3_open_v2(dbFile.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    NKDbgPrintfW(u"[Registry] cannot open %S: %S", dbFile.c_str(),
                 db != nullptr ? sqlite3_errmsg(db) : "no memory");
    // SQLite usually hands out a connection even when opening fails, and it has to be closed;
    // closing null does nothing.
    sqlite3_close(db);
    *error = kErrorRegistryIoFailed;
    return nullptr;
  }
  // A lock held by another process is waited for up to this long, after which SQLITE_BUSY reaches
  // the caller as ERROR_TIMEOUT.
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  sqlite3_extended_result_codes(db, 0);
  // The store owns the connection from here on, so the early return below also closes it.
  std::unique_ptr<Store> store(new Store(dbFile, db));
  *error = store->prepareSchema(seed);
  if (*error != ERROR_SUCCESS) {
    return nullptr;
  }
  return store;
}

namespace {

// Holds an exclusive lock on a folder while it lives (none when the folder cannot be opened).
class FolderLock {
 public:
  explicit FolderLock(const std::filesystem::path& folder)
      : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    // flock blocks until the holder lets go; a signal can interrupt the wait, which is then
    // started again.
    while (m_fd >= 0 && flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  ~FolderLock() {
    // Closing the descriptor is what gives up the lock.
    if (m_fd >= 0) ::close(m_fd);
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int m_fd;
};

// The errors that say the file itself cannot be the registry; anything else (busy, no memory, a
// full disk) may pass and leaves the file alone.
bool isBrokenFileError(LONG error) {
  // A file with another format number also arrives here as kErrorBadDb and is set aside like a
  // damaged one, while ERROR_TIMEOUT from a busy file returns false and the file stays in place.
  return error == kErrorBadDb || error == kErrorRegistryIoFailed || error == ERROR_ACCESS_DENIED;
}

// "<file>.corrupt-20250314-093015", with "-2", "-3" ... when that name is taken.
std::filesystem::path setAsideName(const std::filesystem::path& file) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = file.string() + ".corrupt-" + stamp;
  std::filesystem::path name = base;
  std::error_code ec;
  // The name must be free because rename would replace a file that has it. symlink_status does not
  // follow links, so a dangling link counts as taken too. The first clash gives "-2", the next
  // "-3".
  for (int n = 2; std::filesystem::symlink_status(name, ec).type() != std::filesystem::file_type::not_found;
       ++n) {
    name = base + "-" + std::to_string(n);
  }
  return name;
}

}  // namespace

// Tries the file once, and if it is broken moves it away and tries once more with a new one.
// *setAside is filled only when a file was moved, and stays filled even if the second open fails.
std::unique_ptr<Store> Store::openOrSetAside(const std::filesystem::path& dbFile,
                                             const std::function<void(Store&)>& seed, LONG* error,
                                             std::filesystem::path* setAside) {
  setAside->clear();
  // Held until the function returns, so a second process starting at the same time waits, then
  // finds the finished fresh file and does not move it away as well.
  FolderLock lock(dbFile.parent_path());
  std::error_code ec;
  const auto status = std::filesystem::symlink_status(dbFile, ec);
  const bool exists = status.type() != std::filesystem::file_type::not_found;
  // An empty file is what is left of a registry, not a new one: a new one is made under this lock.
  const bool empty =
      status.type() == std::filesystem::file_type::regular && std::filesystem::file_size(dbFile, ec) == 0;
  std::unique_ptr<Store> store;
  // SQLite accepts a zero-length file as a valid new database, so open() would fill it without a
  // notice. Reporting it as bad sends it down the set-aside path.
  if (empty) {
    NKDbgPrintfW(u"[Registry] %S is empty", dbFile.c_str());
    *error = kErrorBadDb;
  } else {
    store = open(dbFile, seed, error);
  }
  // A file that did not exist before this call is not set aside; its failure goes straight to the
  // caller.
  if (store || !exists || !isBrokenFileError(*error)) return store;

  // The failed open() has already closed its connection, so this process no longer uses the file
  // when it is renamed.
  const std::filesystem::path aside = setAsideName(dbFile);
  std::filesystem::rename(dbFile, aside, ec);
  if (ec) {
    NKDbgPrintfW(u"[Registry] cannot set %S aside: %S", dbFile.c_str(), ec.message().c_str());
    // *error still holds the reason the file could not be used, not the reason the rename failed.
    return nullptr;
  }
  // The companions belong to the broken file; SQLite pairs them with it by name.
  for (const char* companion : {"-wal", "-shm"}) {
    // For example, registry.db-wal takes the set-aside name followed by -wal, so it still matches
    // the kept file and is not found beside the fresh one.
    const std::filesystem::path from = dbFile.string() + companion;
    std::error_code companionEc;
    if (std::filesystem::symlink_status(from, companionEc).type() != std::filesystem::file_type::not_found)
      std::filesystem::rename(from, aside.string() + companion, companionEc);
  }
  NKDbgPrintfW(
      u"[Registry] %S cannot be used as the registry (error %d); kept as %S, a fresh registry starts "
      u"from the default device configuration",
      dbFile.c_str(), static_cast<int>(*error), aside.filename().c_str());
  *setAside = aside;
  return open(dbFile, seed, error);
}

Store::Store(std::filesystem::path file, sqlite3* db) : m_file(std::move(file)), m_db(db) {}

// Statements are finalized first: sqlite3_close refuses with SQLITE_BUSY while prepared statements
// remain, and the connection would stay open.
Store::~Store() {
  for (auto& entry : m_statements) {
    sqlite3_finalize(entry.second);
  }
  sqlite3_close(m_db);
}

LONG Store::fail(int rc, const char* what) {
  return failure(m_db, rc, what);
}

// Takes one or more statements separated by semicolons, stops at the first that fails and ignores
// result rows. The separate message can be freed at once because failure() asks the connection for
// its text.
LONG Store::exec(const char* sql) {
  char* message = nullptr;
  const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
  sqlite3_free(message);
  return rc == SQLITE_OK ? ERROR_SUCCESS : fail(rc, sql);
}

// Prepares a statement on first use and keeps it until the store is destroyed. A failed prepare is
// not cached, so the next call tries again. The tables a statement names must exist by then, which
// is why prepareSchema runs kSchema before it reads meta.
sqlite3_stmt* Store::statement(const char* sql) {
  auto found = m_statements.find(sql);
  if (found != m_statements.end()) {
    return found->second;
  }
  sqlite3_stmt* prepared = nullptr;
  const int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr);
  if (rc != SQLITE_OK) {
    fail(rc, sql);
    return nullptr;
  }
  m_statements.emplace(sql, prepared);
  return prepared;
}

// transaction() below locks m_mutex again on the same thread, as do store methods called by seed,
// so the mutex has to be recursive.
LONG Store::prepareSchema(const std::function<void(Store&)>& seed) {
  std::lock_guard lock(m_mutex);
  // A damaged file is found before anything writes to it, so it can be kept as it was.
  {
    // The check stops at the first problem and answers with a single "ok" row for a sound file.
    // The inner block ends the query before the journal mode changes, which SQLite refuses while a
    // read is open.
    Query q(statement("PRAGMA quick_check(1)"));
    if (!q.valid()) {
      return kErrorBadDb;
    }
    const int rc = q.step();
    if (rc != SQLITE_ROW) {
      return fail(rc, "check the file");
    }
    if (const std::string verdict = q.text(0); verdict != "ok") {
      NKDbgPrintfW(u"[Registry] %S is damaged: %S", m_file.c_str(), verdict.c_str());
      return kErrorBadDb;
    }
  }
  // WAL lets the device's processes read while one writes; it stays set in the file.
  LONG result = exec("PRAGMA journal_mode=WAL");
  // Unlike the journal mode, this setting belongs to the connection, so it is made at every open.
  if (result == ERROR_SUCCESS) {
    result = exec("PRAGMA synchronous=NORMAL");
  }
  if (result != ERROR_SUCCESS) {
    return result;
  }
  bool seedNow = false;
  // The write lock is taken before the format is read, so of two processes opening a new file one
  // creates the content and the other then finds it complete.
  result = transaction([&]() -> LONG {
    LONG r = exec(kSchema);
    if (r != ERROR_SUCCESS) {
      return r;
    }
    int64_t format = 0;
    {
      Query q(statement("SELECT value FROM meta WHERE name = 'format'"));
      if (!q.valid()) {
        return kErrorBadDb;
      }
      const int rc = q.step();
      if (rc == SQLITE_ROW) {
        format = q.integer(0);
      } else if (rc != SQLITE_DONE) {
        return fail(rc, "read format");
      }
    }
    // A format of 0 means that meta has no such row, which is a new file. For any number other
    // than 0 and kFormatVersion the error below rolls the unit back.
    if (format == kFormatVersion) {
      return ERROR_SUCCESS;
    }
    if (format != 0) {
      NKDbgPrintfW(u"[Registry] %S has format %d, expected %d", m_file.c_str(), static_cast<int>(format),
                   static_cast<int>(kFormatVersion));
      return kErrorBadDb;
    }
    // The roots have fixed ids and no parent, and deleteKey recognises them by id. The 1 written
    // for the format has to change together with kFormatVersion, or the next open would refuse the
    // file just made.
    r = exec(
        "INSERT INTO keys(id, parent, name, fold) VALUES"
        " (1, NULL, 'HKEY_CLASSES_ROOT', 'HKEY_CLASSES_ROOT'),"
        " (2, NULL, 'HKEY_CURRENT_USER', 'HKEY_CURRENT_USER'),"
        " (3, NULL, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE'),"
        " (4, NULL, 'HKEY_USERS', 'HKEY_USERS');"
        "INSERT INTO meta(name, value) VALUES ('format', 1);");
    if (r != ERROR_SUCCESS) {
      return r;
    }
    seedNow = true;
    // Runs inside the creating unit, so roots, format and seeded content are committed together,
    // and units that seed opens become savepoints. seed returns nothing, so a failure it meets
    // itself does not stop the creation.
    if (seed) {
      seed(*this);
    }
    return ERROR_SUCCESS;
  });
  if (result == ERROR_SUCCESS && seedNow) {
    NKDbgPrintfW(u"[Registry] created %S", m_file.c_str());
  }
  return result;
}

// Runs the body as all or nothing. The outermost call is a real transaction and nested calls are
// savepoints, so a failed inner unit can be undone while the outer one goes on. The body must
// return an error to have its changes undone.
LONG Store::transaction(const std::function<LONG()>& body) {
  std::lock_guard lock(m_mutex);
  // A copy, since m_depth changes while the body runs. The outermost call sees 0 and uses BEGIN; a
  // call from within its body sees 1 and uses savepoint "unit1".
  const int depth = m_depth;
  const std::string savepoint = "unit" + std::to_string(depth);
  // IMMEDIATE takes the write lock at the start, where the busy timeout applies. A transaction
  // that began as a reader could be refused later, halfway through its body.
  LONG result = depth == 0 ? exec("BEGIN IMMEDIATE") : exec(("SAVEPOINT " + savepoint).c_str());
  if (result != ERROR_SUCCESS) {
    return result;
  }
  result = runUnit(m_depth, body);
  if (depth > 0) {
    // ROLLBACK TO undoes the changes but leaves the savepoint open, so RELEASE follows in both
    // cases.
    if (result != ERROR_SUCCESS) {
      (void)exec(("ROLLBACK TO " + savepoint).c_str());
    }
    (void)exec(("RELEASE " + savepoint).c_str());
    return result;
  }
  if (result != ERROR_SUCCESS) {
    (void)exec("ROLLBACK");
    return result;
  }
  result = exec("COMMIT");
  if (result != ERROR_SUCCESS) {
    // Some commit errors make SQLite roll back by itself, while others, such as busy, leave the
    // transaction open. Autocommit 0 means it is still open and would make the next BEGIN fail.
    if (sqlite3_get_autocommit(m_db) == 0) {
      (void)exec("ROLLBACK");
    }
    return result;
  }
  // Called after the outermost commit, with m_mutex still held. It also runs when the unit changed
  // nothing, as when createKey finds the whole path present.
  if (m_commitListener) {
    m_commitListener();
  }
  return ERROR_SUCCESS;
}

// Gives the reads in the body one unchanging view of the file, even if another process writes
// meanwhile. Inside an open unit the body simply joins it and sees that unit's uncommitted
// changes.
LONG Store::snapshot(const std::function<LONG()>& body) {
  std::lock_guard lock(m_mutex);
  if (m_depth > 0) {
    return body();
  }
  LONG result = exec("BEGIN DEFERRED");
  if (result != ERROR_SUCCESS) {
    return result;
  }
  result = runUnit(m_depth, body);
  (void)exec("COMMIT");  // ends the read; nothing was written
  return result;
}

void Store::setCommitListener(std::function<void()> listener) {
  std::lock_guard lock(m_mutex);
  m_commitListener = std::move(listener);
}

// The number changes when another connection commits, not for commits made through this store;
// those reach the commit listener. Only numbers taken from the same open store can be compared.
std::optional<int64_t> Store::dataVersion() {
  std::lock_guard lock(m_mutex);
  Query q(statement("PRAGMA data_version"));
  if (!q.valid() || q.step() != SQLITE_ROW) {
    return std::nullopt;
  }
  return q.integer(0);
}

// The caller holds m_mutex, as for the other methods ending in Locked. The id came from an earlier
// lookup, so a missing row is reported as a deleted key.
LONG Store::keyExistsLocked(KeyId key) {
  Query q(statement("SELECT 1 FROM keys WHERE id = ?1"));
  if (!q.valid()) {
    return kErrorBadDb;
  }
  q.bind(1, key);
  return q.one(ERROR_KEY_DELETED, "find key");
}

// Checking the key first separates a deleted key from one that merely has no rows. The key is
// bound as ?1, so the body binds its own parameters from ?2 on.
LONG Store::queryKeyLocked(KeyId key, const char* sql, const std::function<LONG(Query&)>& body) {
  const LONG result = keyExistsLocked(key);
  if (result != ERROR_SUCCESS) {
    return result;
  }
  Query q(statement(sql));
  if (!q.valid()) {
    return kErrorBadDb;
  }
  q.bind(1, key);
  return body(q);
}

LONG Store::keyExists(KeyId key) {
  std::lock_guard lock(m_mutex);
  return keyExistsLocked(key);
}

// The statement must take the owner as ?1 and the folded name as ?2, so lookups ignore case. The
// owner itself is not checked here: an owner that is gone looks like a missing name unless the
// caller checks first.
LONG Store::namedRowLocked(const char* sql, KeyId owner, std::u16string_view name, LONG badName,
                           const char* what, const std::function<void(Query&)>& row) {
  std::string stored;
  std::string folded;
  if (!encodeName(name, &stored, &folded)) {
    return badName;
  }
  Query q(statement(sql));
  if (!q.valid()) {
    return kErrorBadDb;
  }
  q.bind(1, owner);
  q.bind(2, folded);
  return q.one(ERROR_FILE_NOT_FOUND, what, [&] { row(q); });
}

LONG Store::findChildLocked(KeyId parent, std::u16string_view name, KeyId* child,
                            std::u16string* storedName) {
  return namedRowLocked("SELECT id, name FROM keys WHERE parent = ?1 AND fold = ?2", parent, name,
                        ERROR_INVALID_NAME, "find subkey", [&](Query& q) {
                          *child = q.integer(0);
                          if (storedName != nullptr) {
                            *storedName = decodeName(q.text(1));
                          }
                        });
}

// One read transaction for the whole path: each statement on its own would take and drop the
// database's shared lock again, which costs more than the lookups.
LONG Store::findKey(KeyId parent, const std::vector<std::u16string>& path, KeyId* key,
                    std::vector<std::u16string>* storedNames) {
  // An empty path gives the parent itself. *key is written only on success.
  return snapshot([&]() -> LONG {
    LONG result = keyExistsLocked(parent);
    KeyId current = parent;
    if (storedNames != nullptr) {
      // Sized up front, so after a failed lookup the components not reached have empty names.
      storedNames->assign(path.size(), std::u16string());
    }
    for (size_t i = 0; result == ERROR_SUCCESS && i < path.size(); ++i) {
      // current is passed by value as the parent and by address as the result, so each component
      // is looked up below the one just found.
      result = findChildLocked(current, path[i], &current,
                               storedNames != nullptr ? &(*storedNames)[i] : nullptr);
    }
    if (result == ERROR_SUCCESS) {
      *key = current;
    }
    return result;
  });
}

LONG Store::createKey(KeyId parent, const std::vector<std::u16string>& path, KeyId* key, bool* created) {
  *created = false;
  // The whole path is one unit: if the third component fails, the first two made here are undone
  // as well.
  return transaction([&]() -> LONG {
    LONG result = keyExistsLocked(parent);
    KeyId current = parent;
    for (size_t i = 0; result == ERROR_SUCCESS && i < path.size(); ++i) {
      KeyId child = 0;
      result = findChildLocked(current, path[i], &child);
      // With "SOFTWARE" present and "Tarsk" missing, the first pass only moves down, the second
      // inserts a row and sets *created, and *key becomes the id of "Tarsk".
      if (result == ERROR_FILE_NOT_FOUND) {
        std::string stored;
        std::string folded;
        if (!encodeName(path[i], &stored, &folded)) {
          return ERROR_INVALID_NAME;
        }
        Query q(statement("INSERT INTO keys(parent, name, fold) VALUES (?1, ?2, ?3)"));
        if (!q.valid()) {
          return kErrorBadDb;
        }
        q.bind(1, current);
        q.bind(2, stored);
        q.bind(3, folded);
        if (const LONG r = q.run("create key"); r != ERROR_SUCCESS) {
          return r;
        }
        // The id belongs to the insert just above, because m_mutex keeps other threads from
        // inserting on this connection.
        child = sqlite3_last_insert_rowid(m_db);
        *created = true;
        result = ERROR_SUCCESS;
      }
      current = child;
    }
    if (result == ERROR_SUCCESS) {
      *key = current;
    }
    return result;
  });
}

LONG Store::deleteKey(KeyId key) {
  // The root keys have the lowest ids, up to kRootUsers, and cannot be deleted.
  if (key <= kRootUsers) {
    return ERROR_ACCESS_DENIED;
  }
  return transaction([&]() -> LONG {
    LONG result = keyExistsLocked(key);
    if (result != ERROR_SUCCESS) {
      return result;
    }
    // Both statements collect the key and its descendants by following parent links. Values go
    // first: once the key rows are gone, the walk could no longer find the subkeys whose values
    // must go.
    static constexpr const char* kDeleteTree[] = {
        "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN tree ON k.parent = "
        "tree.id)"
        " DELETE FROM vals WHERE key IN (SELECT id FROM tree)",
        "WITH RECURSIVE tree(id) AS (SELECT ?1 UNION ALL SELECT k.id FROM keys k JOIN tree ON k.parent = "
        "tree.id)"
        " DELETE FROM keys WHERE id IN (SELECT id FROM tree)",
    };
    for (const char* sql : kDeleteTree) {
      Query q(statement(sql));
      if (!q.valid()) {
        return kErrorBadDb;
      }
      q.bind(1, key);
      if (const LONG r = q.run("delete key"); r != ERROR_SUCCESS) {
        return r;
      }
    }
    return ERROR_SUCCESS;
  });
}

LONG Store::getValue(KeyId key, std::u16string_view name, Value* value) {
  // The key check and the read share one view, so a deleted key gives ERROR_KEY_DELETED and
  // ERROR_FILE_NOT_FOUND means that the key is there without this value.
  return snapshot([&]() -> LONG {
    const LONG result = keyExistsLocked(key);
    if (result != ERROR_SUCCESS) {
      return result;
    }
    return namedRowLocked("SELECT name, type, data FROM vals WHERE key = ?1 AND fold = ?2", key, name,
                          ERROR_FILE_NOT_FOUND, "read value", [&](Query& q) { *value = q.value(); });
  });
}

LONG Store::setValue(KeyId key, std::u16string_view name, DWORD type, std::span<const BYTE> data) {
  // Exactly kMaxValueBytes is still accepted. The size and the name are checked before a write
  // lock is taken.
  if (data.size() > kMaxValueBytes) {
    return ERROR_INVALID_PARAMETER;
  }
  std::string stored;
  std::string folded;
  if (!encodeName(name, &stored, &folded)) {
    return ERROR_INVALID_NAME;
  }
  // An existing value keeps the name case it was created with.
  static constexpr const char* kWrite =
      "INSERT INTO vals(key, name, fold, type, data) VALUES (?1, ?2, ?3, ?4, ?5)"
      " ON CONFLICT(key, fold) DO UPDATE SET type = excluded.type, data = excluded.data";
  return transaction([&]() -> LONG {
    // On a conflict the row also keeps its id, so an overwritten value keeps its place in the
    // order of valueAt and values.
    return queryKeyLocked(key, kWrite, [&](Query& q) -> LONG {
      q.bind(2, stored);
      q.bind(3, folded);
      q.bind(4, static_cast<int64_t>(type));
      q.bind(5, data);
      return q.run("write value");
    });
  });
}

LONG Store::deleteValue(KeyId key, std::u16string_view name) {
  std::string stored;
  std::string folded;
  if (!encodeName(name, &stored, &folded)) {
    // A name that cannot be encoded cannot have been stored, so it counts as missing, not as
    // invalid.
    return ERROR_FILE_NOT_FOUND;
  }
  return transaction([&]() -> LONG {
    return queryKeyLocked(key, "DELETE FROM vals WHERE key = ?1 AND fold = ?2", [&](Query& q) -> LONG {
      q.bind(2, folded);
      const LONG result = q.run("delete value");
      if (result != ERROR_SUCCESS) {
        return result;
      }
      // The count is that of the delete just run. Returning an error when it is 0 ends the unit by
      // rollback, so the commit listener is not called for a delete that removed nothing.
      return sqlite3_changes(m_db) > 0 ? ERROR_SUCCESS : static_cast<LONG>(ERROR_FILE_NOT_FOUND);
    });
  });
}

// index counts from 0 in the order of the folded names. Adding or deleting a subkey between calls
// shifts the later ones: after the key at 0 is deleted, the one that was at 1 is found at 0.
LONG Store::subKeyAt(KeyId key, DWORD index, std::u16string* name) {
  std::lock_guard lock(m_mutex);
  static constexpr const char* kNth =
      "SELECT name FROM keys WHERE parent = ?1 ORDER BY fold, id LIMIT 1 OFFSET ?2";
  return queryKeyLocked(key, kNth, [&](Query& q) -> LONG {
    q.bind(2, static_cast<int64_t>(index));
    return q.one(ERROR_NO_MORE_ITEMS, "enumerate keys", [&] { *name = decodeName(q.text(0)); });
  });
}

// Values come in the order they were created. An index past the last one gives
// ERROR_NO_MORE_ITEMS, which ends a caller's loop.
LONG Store::valueAt(KeyId key, DWORD index, Value* value) {
  std::lock_guard lock(m_mutex);
  static constexpr const char* kNth =
      "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2";
  return queryKeyLocked(key, kNth, [&](Query& q) -> LONG {
    q.bind(2, static_cast<int64_t>(index));
    return q.one(ERROR_NO_MORE_ITEMS, "enumerate values", [&] { *value = q.value(); });
  });
}

// Uses the same order as subKeyAt, but reads the list in one statement. *out is emptied first, so
// a deleted key leaves it empty.
LONG Store::subKeys(KeyId key, std::vector<SubKey>* out) {
  std::lock_guard lock(m_mutex);
  out->clear();
  return queryKeyLocked(
      key, "SELECT id, name FROM keys WHERE parent = ?1 ORDER BY fold, id", [&](Query& q) -> LONG {
        return q.each("list keys", [&] { out->push_back({q.integer(0), decodeName(q.text(1))}); });
      });
}

LONG Store::values(KeyId key, std::vector<Value>* out) {
  std::lock_guard lock(m_mutex);
  out->clear();
  return queryKeyLocked(
      key, "SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id",
      [&](Query& q) -> LONG { return q.each("list values", [&] { out->push_back(q.value()); }); });
}

// Name lengths are in UTF-16 units without a terminator, value lengths in bytes. Subkeys "Ab" and
// "Tarsk" give subKeys 2 and maxSubKeyLen 5; a key with no subkeys or values leaves zeros.
LONG Store::keyInfo(KeyId key, KeyInfo* info) {
  std::lock_guard lock(m_mutex);
  *info = {};
  const LONG result = queryKeyLocked(key, "SELECT name FROM keys WHERE parent = ?1", [&](Query& q) -> LONG {
    return q.each("key info", [&] {
      ++info->subKeys;
      info->maxSubKeyLen = std::max(info->maxSubKeyLen, utf16Length(q.text(0)));
    });
  });
  if (result != ERROR_SUCCESS) {
    return result;
  }
  // The key was already checked by the query above. length(data) lets SQLite give the byte count
  // without handing over the blob.
  Query q(statement("SELECT name, length(data) FROM vals WHERE key = ?1"));
  if (!q.valid()) {
    return kErrorBadDb;
  }
  q.bind(1, key);
  return q.each("key info", [&] {
    ++info->values;
    info->maxValueNameLen = std::max(info->maxValueNameLen, utf16Length(q.text(0)));
    info->maxValueLen = std::max(info->maxValueLen, static_cast<DWORD>(q.integer(1)));
  });
}

}  // namespace platform::registry
