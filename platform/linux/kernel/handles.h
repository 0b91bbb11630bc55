// The process's handle table, the kernel object base and the wait machinery other services plug into.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string_view>

#include "platform/windef.h"

namespace platform {

// Anything a HANDLE can name. One object may be reached through several handles (a named event
// opened twice); objects that need one instance per handle (message-queue ends) are created per
// handle.
class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // For traces and error texts.
  [[nodiscard]] virtual std::string_view kind() const = 0;
  // Called once for each handle closed on the object, on the closing thread, with no kernel lock
  // held. The object itself lives on while other handles or users hold it.
  virtual void onHandleClosed() {}
};

// Enters an object in the table. Handle values are small non-null multiples of 4, never
// INVALID_HANDLE_VALUE, and are not reused while the table has room for fresh ones. Returns
// nullptr (ERROR_TOO_MANY_OPEN_FILES set) when the table is full.
[[nodiscard]] HANDLE insertHandle(std::shared_ptr<KernelObject> object);
// nullptr for a value that is not an open handle.
[[nodiscard]] std::shared_ptr<KernelObject> lookupHandle(HANDLE handle);
template <class T>
[[nodiscard]] std::shared_ptr<T> lookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(lookupHandle(handle));
}
// Removes the handle and calls onHandleClosed; false for a value that is not open.
bool removeHandle(HANDLE handle);

// The dispatcher lock guards the signal state of every Waitable. Hold it (and nothing that a
// Waitable's functions take) to read or change that state; after a change that may satisfy a
// wait call notifyWaitersLocked() before letting go.
[[nodiscard]] std::unique_lock<std::mutex> lockDispatcher();

// An object a thread can wait on. Its two functions run with the dispatcher lock held and must
// not block.
class Waitable : public KernelObject {
 public:
  // Whether the thread with this id could take the object now.
  [[nodiscard]] virtual bool isSignalled(DWORD threadId) const = 0;
  // Takes the object for the thread (an auto-reset event resets, a mutex passes its ownership).
  // Called only right after isSignalled returned true. Returns true when the object was
  // abandoned (a mutex whose owner ended).
  virtual bool acquire(DWORD /*threadId*/) { return false; }
  // Called when isSignalled returned true but the wait did not go ahead (wait-all with another
  // object not signalled), for objects whose check takes something.
  virtual void undoProbe() {}
  // Objects whose state changes without a notify from this process (a mutex held by another
  // process) return true; waits on them re-check every few host milliseconds.
  [[nodiscard]] virtual bool needsPolling() const { return false; }
};

// Satisfies every waiting thread whose wait the current state allows. Dispatcher lock held.
void notifyWaitersLocked();
// Wakes the waits that have an extra condition so they evaluate it again; call it after changing
// what such a condition reads (a message posted to a thread's queue). Takes the dispatcher lock,
// so call it without holding it.
void notifyWaiters();

// Waits on kernel handles and, optionally, an extra condition. waitAll takes every object at
// once. timeoutMs is in platform-clock milliseconds (INFINITE: no limit). The extra condition runs
// on the waiting thread without the dispatcher lock, so it may take its service's own lock; it is
// checked first and again after each notifyWaiters(). Returns WAIT_OBJECT_0 + i /
// WAIT_ABANDONED_0 + i for object i (for wait-all: the first abandoned index, else
// WAIT_OBJECT_0), WAIT_OBJECT_0 + handles.size() when the extra condition holds, WAIT_TIMEOUT,
// or WAIT_FAILED with the last error set (ERROR_INVALID_HANDLE, ERROR_INVALID_PARAMETER).
// An empty handle list is allowed when an extra condition is given.
[[nodiscard]] DWORD waitForHandles(std::span<const HANDLE> handles, bool waitAll, DWORD timeoutMs,
                                   const std::function<bool()>& extraCondition = {});

// How many threads wait in waitForHandles now (diagnostics; tests use it to know a thread blocks).
[[nodiscard]] size_t waitingThreadCount();

// The platform id of the calling thread (the value GetCurrentThreadId returns).
[[nodiscard]] DWORD currentThreadId();

}  // namespace platform
