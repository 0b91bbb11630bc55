// The handle table, the last error, and the dispatcher that satisfies waits on kernel objects.
#include "platform/linux/kernel/handles.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <list>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/debug.h"
#include "platform/kernel.h"
#include "platform/linux/kernel/clock.h"
#include "platform/linux/kernel/kernel_internal.h"

namespace platform {

namespace {

// Maps small integers to shared kernel objects and puts threads to sleep until the objects they
// name can be taken. A wait resolves its handles to Waitables first, then queues a Waiter from its
// own stack in the dispatcher's list. The thread that changes an object's state makes the grant
// itself through notifyWaitersLocked, so a woken thread finds its result filled in. The table and
// the dispatcher have separate locks, and waitForHandles finishes its lookups before it takes the
// second.
constexpr uintptr_t kHandleStep = 4;
constexpr uintptr_t kFirstHandle = 0x100;
// A multiple of 4 like the first value, so stepping lands on it exactly before the numbering
// wraps.
constexpr uintptr_t kLastHandle = 0x3FFFFFFC;
constexpr size_t kMaxHandles = 1 << 16;
// Host interval at which waits on objects changed by other processes look again.
constexpr auto kPollInterval = std::chrono::milliseconds(5);

struct HandleTable {
  std::mutex mutex;
  std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
  uintptr_t next = kFirstHandle;
};

HandleTable& table() {
  static HandleTable* t = new HandleTable();  // outlives every thread that may close a handle at exit
  return *t;
}

struct Waiter {
  DWORD threadId = 0;
  std::vector<std::shared_ptr<Waitable>> objects;
  bool waitAll = false;
  bool hasCondition = false;
  std::condition_variable cv;
  // Set under the dispatcher lock by whichever thread grants the wait; once it is set, the objects
  // are already taken.
  std::optional<DWORD> result;
};

struct Dispatcher {
  std::mutex mutex;
  std::list<Waiter*> waiters;  // oldest first, so objects go to the longest waiter
  // Counts notifyWaiters calls, so a waiter that ran its condition unlocked can tell that one came
  // in between.
  uint64_t conditionGeneration = 0;
};

Dispatcher& dispatcher() {
  static Dispatcher* d = new Dispatcher();
  return *d;
}

// Takes the objects for the waiter when its wait can be satisfied now. Dispatcher lock held.
bool trySatisfy(Waiter& w) {
  if (w.objects.empty()) return false;
  if (w.waitAll) {
    // The first pass only probes. Nothing is acquired until every object has agreed, so a wait-all
    // never holds part of its set.
    for (const auto& o : w.objects) {
      if (!o->isSignalled(w.threadId)) {
        // The undo goes to the whole set, including the object that refused and those not yet
        // asked, so an implementation has to accept it without a probe before it.
        for (const auto& probed : w.objects) probed->undoProbe();
        return false;
      }
    }
    std::optional<DWORD> abandoned;
    for (size_t i = 0; i < w.objects.size(); ++i) {
      // acquire comes first in the test, so every object is taken even after an abandoned one was
      // found. With objects 1 and 2 abandoned the result is WAIT_ABANDONED_0 + 1.
      if (w.objects[i]->acquire(w.threadId) && !abandoned) abandoned = static_cast<DWORD>(i);
    }
    w.result = abandoned ? WAIT_ABANDONED_0 + *abandoned : WAIT_OBJECT_0;
    return true;
  }
  for (size_t i = 0; i < w.objects.size(); ++i) {
    if (w.objects[i]->isSignalled(w.threadId)) {
      const bool abandoned = w.objects[i]->acquire(w.threadId);
      w.result = (abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + static_cast<DWORD>(i);
      return true;
    }
  }
  return false;
}

std::atomic<DWORD> g_nextThreadId{0x1000};

thread_local DWORD t_lastError = 0;
thread_local DWORD t_threadId = 0;

}  // namespace

void traceKernel(std::u16string_view text) {
  const std::u16string line = u"[platform] " + std::u16string(text);
  OutputDebugStringW(line.c_str());
}

DWORD allocateThreadId() {
  return g_nextThreadId.fetch_add(4);
}

void adoptThreadId(DWORD id) {
  t_threadId = id;
}

DWORD currentThreadId() {
  // A thread that adopted no id draws one the first time it asks; zero means it has none yet.
  if (t_threadId == 0) t_threadId = allocateThreadId();
  return t_threadId;
}

HANDLE insertHandle(std::shared_ptr<KernelObject> object) {
  if (!object) return nullptr;
  HandleTable& t = table();
  std::lock_guard lock(t.mutex);
  if (t.objects.size() >= kMaxHandles) {
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    return nullptr;
  }
  // The size check leaves at most 65535 entries against more than 268 million values, so this
  // search finds a free one.
  while (t.objects.contains(t.next)) {
    t.next = t.next >= kLastHandle ? kFirstHandle : t.next + kHandleStep;
  }
  const uintptr_t id = t.next;
  t.next = t.next >= kLastHandle ? kFirstHandle : t.next + kHandleStep;
  t.objects.emplace(id, std::move(object));
  return reinterpret_cast<HANDLE>(id);
}

std::shared_ptr<KernelObject> lookupHandle(HANDLE handle) {
  HandleTable& t = table();
  std::lock_guard lock(t.mutex);
  auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == t.objects.end() ? nullptr : it->second;
}

bool removeHandle(HANDLE handle) {
  std::shared_ptr<KernelObject> object;
  {
    HandleTable& t = table();
    std::lock_guard lock(t.mutex);
    auto it = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (it == t.objects.end()) return false;
    // Moved out so that onHandleClosed, and the destructor if this was the last reference, run
    // without the table lock and may use handles themselves.
    object = std::move(it->second);
    t.objects.erase(it);
  }
  object->onHandleClosed();
  return true;
}

std::unique_lock<std::mutex> lockDispatcher() {
  return std::unique_lock(dispatcher().mutex);
}

void notifyWaitersLocked() {
  Dispatcher& d = dispatcher();
  for (Waiter* w : d.waiters) {
    // A granted waiter stays listed until its own thread runs again; the result check keeps it
    // from taking objects twice.
    if (!w->result && trySatisfy(*w)) w->cv.notify_one();
  }
}

void notifyWaiters() {
  Dispatcher& d = dispatcher();
  std::lock_guard lock(d.mutex);
  ++d.conditionGeneration;
  for (Waiter* w : d.waiters) {
    if (w->hasCondition) w->cv.notify_one();
  }
}

size_t waitingThreadCount() {
  Dispatcher& d = dispatcher();
  std::lock_guard lock(d.mutex);
  return d.waiters.size();
}

DWORD waitForHandles(std::span<const HANDLE> handles, bool waitAll, DWORD timeoutMs,
                     const std::function<bool()>& extraCondition) {
  // Declared before the lock so the objects are let go only after the lock is released.
  Waiter w;
  w.threadId = currentThreadId();
  w.waitAll = waitAll;
  w.hasCondition = static_cast<bool>(extraCondition);
  if (handles.size() > MAXIMUM_WAIT_OBJECTS || (handles.empty() && !w.hasCondition)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  bool polling = false;
  for (HANDLE h : handles) {
    // An open handle whose object is not waitable fails the cast and is reported like a closed
    // one.
    auto object = lookupHandleAs<Waitable>(h);
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    polling = polling || object->needsPolling();
    w.objects.push_back(std::move(object));
  }
  const auto conditionResult = WAIT_OBJECT_0 + static_cast<DWORD>(handles.size());
  const HostClock::time_point deadline = hostDeadline(timeoutMs);

  Dispatcher& d = dispatcher();
  std::unique_lock lock(d.mutex);
  if (trySatisfy(w)) return *w.result;
  // The list points into this stack frame, so the loop must be left by break, not return, to reach
  // the erase below.
  d.waiters.push_back(&w);
  const auto self = std::prev(d.waiters.end());
  DWORD result = WAIT_TIMEOUT;
  for (;;) {
    if (w.result) {
      result = *w.result;
      break;
    }
    if (w.hasCondition) {
      // Read before unlocking. If it has moved once the lock is back, a notification fell into the
      // gap, and the condition is evaluated again instead of being slept on.
      const uint64_t generation = d.conditionGeneration;
      lock.unlock();
      const bool holds = extraCondition();
      lock.lock();
      if (w.result) continue;  // objects taken meanwhile are reported first
      if (holds) {
        result = conditionResult;
        break;
      }
      if (generation != d.conditionGeneration) continue;
    }
    const auto now = HostClock::now();
    // Tested after the objects and the condition, so a zero timeout still looks at both once.
    if (now >= deadline) break;
    auto until = deadline;
    // With 12 ms left, a polling wait sleeps in steps of about 5, 5 and 2 ms.
    if (polling && deadline - now > kPollInterval) until = now + kPollInterval;
    w.cv.wait_until(lock, until);
    if (polling && !w.result && trySatisfy(w)) continue;
  }
  d.waiters.erase(self);
  return result;
}

}  // namespace platform

using namespace platform;

DWORD GetLastError() {
  return t_lastError;
}
void SetLastError(DWORD dwErrCode) {
  t_lastError = dwErrCode;
}

BOOL CloseHandle(HANDLE hObject) {
  // Pseudo handles are never open, so there is nothing to close.
  if (hObject == GetCurrentThread() || hObject == GetCurrentProcess()) return TRUE;
  if (!removeHandle(hObject)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

HANDLE GetCurrentThread() {
  // Below kFirstHandle and not a multiple of 4, so it cannot collide with a value from the table.
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x41));
}
HANDLE GetCurrentProcess() {
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(0x42));
}
DWORD GetCurrentThreadId() {
  return currentThreadId();
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
  return waitForHandles(std::span<const HANDLE>(&hHandle, 1), false, dwMilliseconds);
}

DWORD WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL fWaitAll, DWORD dwMilliseconds) {
  if (nCount == 0 || nCount > MAXIMUM_WAIT_OBJECTS || !lpHandles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return waitForHandles(std::span<const HANDLE>(lpHandles, nCount), fWaitAll != FALSE, dwMilliseconds);
}
