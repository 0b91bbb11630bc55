// Events and mutexes; a named mutex is shared by the processes of the device through lock files.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/kernel.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/device_control.h"
#include "platform/linux/kernel/kernel_internal.h"
#include "platform/linux/kernel/utf.h"

namespace platform {

NamedTable& namedTable() {
  static NamedTable* t = new NamedTable();
  return *t;
}

std::shared_ptr<KernelObject> findNamedObject(const std::u16string& name) {
  NamedTable& table = namedTable();
  std::lock_guard lock(table.mutex);
  for (auto& [entryName, weak] : table.entries) {
    if (entryName == name) return weak.lock();
  }
  return nullptr;
}

namespace {

class EventObject final : public Waitable {
 public:
  EventObject(bool manualReset, bool initialState) : m_manualReset(manualReset), m_signalled(initialState) {}
  std::string_view kind() const override { return "event"; }
  bool isSignalled(DWORD) const override { return m_signalled; }
  bool acquire(DWORD) override {
    if (!m_manualReset) m_signalled = false;
    return false;
  }
  // Dispatcher lock held.
  void modify(DWORD func) {
    switch (func) {
      case EVENT_SET:
        m_signalled = true;
        notifyWaitersLocked();
        break;
      case EVENT_RESET:
        m_signalled = false;
        break;
      case EVENT_PULSE:
        // The waiters present now are satisfied by notify (one of them for an auto-reset
        // event, since its acquire resets the signal); nobody later sees the pulse.
        m_signalled = true;
        notifyWaitersLocked();
        m_signalled = false;
        break;
      default:
        break;
    }
  }

 private:
  const bool m_manualReset;
  bool m_signalled;
};

// Device-wide state of a named mutex lives in two files of the run folder:
//  - "<name>.lock": held (flock exclusive) while a thread of some process owns the mutex;
//  - "<name>.open": held shared by every process that has the mutex open, so that a creator can
//    tell whether another process created it. Both locks go away with their process.
// "objects.lock" serialises the open-and-check of creators across processes.
std::string encodeName(std::u16string_view name) {
  std::string out;
  for (unsigned char c : toUtf8(name)) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
      out.push_back(static_cast<char>(c));
    } else {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

class FdGuard {
 public:
  explicit FdGuard(int fd = -1) : m_fd(fd) {}
  FdGuard(const FdGuard&) = delete;
  FdGuard& operator=(const FdGuard&) = delete;
  ~FdGuard() {
    if (m_fd >= 0) close(m_fd);
  }
  [[nodiscard]] int get() const { return m_fd; }
  int release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }

 private:
  int m_fd;
};

int openLockFile(const std::filesystem::path& path) {
  return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

class MutexObject final : public Waitable {
 public:
  MutexObject() = default;
  MutexObject(int lockFd, int openFd) : m_lockFd(lockFd), m_openFd(openFd) {}
  ~MutexObject() override {
    if (m_lockFd >= 0) close(m_lockFd);
    if (m_openFd >= 0) close(m_openFd);
  }
  std::string_view kind() const override { return "mutex"; }

  bool isSignalled(DWORD threadId) const override {
    if (m_owner == threadId) return true;
    if (m_owner != 0) return false;
    if (m_lockFd < 0 || m_fileLocked) return true;
    // Another process may hold it; taking the file lock here is undone by releaseProbe when the
    // wait does not go ahead.
    if (flock(m_lockFd, LOCK_EX | LOCK_NB) != 0) return false;
    m_fileLocked = true;
    return true;
  }
  bool acquire(DWORD threadId) override {
    m_owner = threadId;
    ++m_count;
    const bool abandoned = m_abandoned;
    m_abandoned = false;
    return abandoned;
  }
  bool needsPolling() const override { return m_lockFd >= 0; }
  void undoProbe() override { releaseProbe(); }
  void releaseProbe() const {
    if (m_owner == 0 && m_fileLocked) {
      flock(m_lockFd, LOCK_UN);
      m_fileLocked = false;
    }
  }

  // Dispatcher lock held. False when the thread is not the owner.
  bool release(DWORD threadId) {
    if (m_owner != threadId || m_count == 0) return false;
    if (--m_count == 0) {
      m_owner = 0;
      releaseProbe();
      notifyWaitersLocked();
    }
    return true;
  }
  // Dispatcher lock held.
  void abandon(DWORD threadId) {
    if (m_owner != threadId) return;
    m_owner = 0;
    m_count = 0;
    m_abandoned = true;
    releaseProbe();
    notifyWaitersLocked();
  }

 private:
  int m_lockFd = -1;
  int m_openFd = -1;
  DWORD m_owner = 0;
  uint32_t m_count = 0;
  bool m_abandoned = false;
  mutable bool m_fileLocked = false;
};

// Every mutex of the process, so that those a thread still owns when it ends can be marked
// abandoned. Guarded by the dispatcher lock.
std::vector<std::weak_ptr<MutexObject>>& liveMutexes() {
  static auto* list = new std::vector<std::weak_ptr<MutexObject>>();
  return *list;
}

std::shared_ptr<MutexObject> makeMutex(int lockFd, int openFd) {
  auto mutex = std::make_shared<MutexObject>(lockFd, openFd);
  auto lock = lockDispatcher();
  auto& list = liveMutexes();
  std::erase_if(list, [](const auto& w) { return w.expired(); });
  list.push_back(mutex);
  return mutex;
}

// Opens the device-wide files of a named mutex. existedElsewhere tells whether another process
// has it open. nullptr when the run folder cannot be used.
std::shared_ptr<MutexObject> openDeviceMutex(const std::u16string& name, bool& existedElsewhere) {
  const std::filesystem::path run = deviceRunFolder();
  const std::string base = "mutex-" + encodeName(name);
  FdGuard guard(openLockFile(run / "objects.lock"));
  FdGuard lockFd(openLockFile(run / (base + ".lock")));
  FdGuard openFd(openLockFile(run / (base + ".open")));
  if (guard.get() < 0 || lockFd.get() < 0 || openFd.get() < 0) return nullptr;
  while (flock(guard.get(), LOCK_EX) != 0) {
    if (errno != EINTR) return nullptr;
  }
  // Nobody else has it open exactly when an exclusive lock can be had; then keep a shared one.
  existedElsewhere = flock(openFd.get(), LOCK_EX | LOCK_NB) != 0;
  if (flock(openFd.get(), LOCK_SH) != 0) return nullptr;
  flock(guard.get(), LOCK_UN);
  return makeMutex(lockFd.release(), openFd.release());
}

}  // namespace

void abandonMutexesOfCurrentThread() {
  const DWORD self = currentThreadId();
  std::vector<std::shared_ptr<MutexObject>> owned;  // let go after the lock
  auto lock = lockDispatcher();
  for (const auto& weak : liveMutexes()) {
    if (auto mutex = weak.lock()) {
      mutex->abandon(self);
      owned.push_back(std::move(mutex));
    }
  }
  lock.unlock();
}

bool setNamedEvent(std::u16string_view name) {
  if (name.empty()) return false;
  // As another program of the device would: create or open, set, close.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, std::u16string(name).c_str());
  if (!event) return false;
  SetEvent(event);
  CloseHandle(event);
  return true;
}

}  // namespace platform

using namespace platform;

namespace {

HANDLE finishNamedCreate(std::shared_ptr<KernelObject> object, NamedResult result) {
  if (result == NamedResult::kWrongKind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (result == NamedResult::kFailed || !object) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  HANDLE handle = insertHandle(std::move(object));
  if (!handle) return nullptr;
  SetLastError(result == NamedResult::kExisted ? ERROR_ALREADY_EXISTS : NO_ERROR);
  return handle;
}

bool validName(LPCWSTR lpName) {
  if (!lpName) return true;
  size_t n = 0;
  while (lpName[n] != 0) {
    if (++n >= MAX_PATH) return false;
  }
  return true;
}

}  // namespace

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
  if (!validName(lpName)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  if (!lpName || !*lpName) {
    HANDLE handle =
        insertHandle(std::make_shared<EventObject>(bManualReset != FALSE, bInitialState != FALSE));
    if (handle) SetLastError(NO_ERROR);
    return handle;
  }
  auto [event, result] = createOrOpenNamed<EventObject>(
      lpName, [&] { return std::make_shared<EventObject>(bManualReset != FALSE, bInitialState != FALSE); });
  return finishNamedCreate(event, result);
}

HANDLE OpenEventW(DWORD, BOOL, LPCWSTR lpName) {
  if (!lpName || !*lpName || !validName(lpName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = findNamedObject(lpName);
  if (!object) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (!std::dynamic_pointer_cast<EventObject>(object)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return insertHandle(std::move(object));
}

BOOL EventModify(HANDLE hEvent, DWORD func) {
  auto event = lookupHandleAs<EventObject>(hEvent);
  if (!event) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (func != EVENT_SET && func != EVENT_RESET && func != EVENT_PULSE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto lock = lockDispatcher();
  event->modify(func);
  return TRUE;
}

BOOL SetEvent(HANDLE hEvent) {
  return EventModify(hEvent, EVENT_SET);
}
BOOL ResetEvent(HANDLE hEvent) {
  return EventModify(hEvent, EVENT_RESET);
}
BOOL PulseEvent(HANDLE hEvent) {
  return EventModify(hEvent, EVENT_PULSE);
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
  if (!validName(lpName)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return nullptr;
  }
  std::shared_ptr<MutexObject> mutex;
  NamedResult result = NamedResult::kCreated;
  if (!lpName || !*lpName) {
    mutex = makeMutex(-1, -1);
  } else {
    bool existedElsewhere = false;
    auto [named, r] =
        createOrOpenNamed<MutexObject>(lpName, [&] { return openDeviceMutex(lpName, existedElsewhere); });
    mutex = named;
    result = (r == NamedResult::kCreated && existedElsewhere) ? NamedResult::kExisted : r;
  }
  if (!mutex) return finishNamedCreate(nullptr, result);
  HANDLE handle = finishNamedCreate(mutex, result);
  // The initial ownership goes only to the creator, who is alone with the mutex, so the wait
  // cannot block.
  if (handle && bInitialOwner && result == NamedResult::kCreated) {
    WaitForSingleObject(handle, 0);
    SetLastError(NO_ERROR);
  }
  return handle;
}

BOOL ReleaseMutex(HANDLE hMutex) {
  auto mutex = lookupHandleAs<MutexObject>(hMutex);
  if (!mutex) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto lock = lockDispatcher();
  if (!mutex->release(currentThreadId())) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}
