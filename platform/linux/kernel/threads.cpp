// Threads and their priorities and names, thread-local storage, critical sections, interlocked words.
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <new>
#include <string>

#include "platform/kernel.h"
#include "platform/linux/kernel/kernel_internal.h"
#include "platform/linux/kernel/utf.h"

namespace platform {

namespace {

// The 256-level priority of THREAD_PRIORITY_TIME_CRITICAL; the eight levels follow it.
constexpr int kFirstLevelPriority = 248;
constexpr int kDefaultPriority = kFirstLevelPriority + THREAD_PRIORITY_NORMAL;

// What a thread handle stands for. m_ended and m_exitCode belong to the dispatcher lock, host and
// running to hostMutex, suspended to gateMutex. start and parameter need no lock, because
// CreateThread fills them in before the host thread exists.
class ThreadObject final : public Waitable {
 public:
  explicit ThreadObject(DWORD id) : m_id(id) {}
  std::string_view kind() const override { return "thread"; }
  // Nothing clears m_ended once it is set, so an ended thread stays signalled for later waits too.
  bool isSignalled(DWORD) const override { return m_ended; }

  [[nodiscard]] DWORD id() const { return m_id; }

  // Dispatcher lock held.
  void markEnded(DWORD exitCode) {
    m_exitCode = exitCode;
    m_ended = true;
    // Comes last, so that woken waiters find the exit code and the ended flag already in place.
    notifyWaitersLocked();
  }
  // Dispatcher lock held.
  [[nodiscard]] DWORD exitCode() const { return m_ended ? m_exitCode : STILL_ACTIVE; }

  // On the 256-level scale, where a lower number is more urgent. Atomic because the priority
  // functions read and write it without a lock.
  std::atomic<int> priority{kDefaultPriority};

  // The host thread, valid while running is true; m_hostMutex keeps it from ending while named.
  std::mutex hostMutex;
  pthread_t host{};
  bool running = false;

  // CREATE_SUSPENDED gate.
  std::mutex gateMutex;
  std::condition_variable gate;
  bool suspended = false;

  LPTHREAD_START_ROUTINE start = nullptr;
  LPVOID parameter = nullptr;

 private:
  const DWORD m_id;
  bool m_ended = false;
  DWORD m_exitCode = STILL_ACTIVE;
};

// Threads not started by CreateThread (the program's first thread, host threads) get an object
// of their own when a pseudo handle asks for one.
thread_local std::shared_ptr<ThreadObject> t_self;

// Gives the calling thread's object, making one on first use for a thread that threadEntry did not
// set up. Such an object counts as running from the start, so SetThreadDescription accepts it.
std::shared_ptr<ThreadObject> currentThreadObject() {
  if (!t_self) {
    t_self = std::make_shared<ThreadObject>(currentThreadId());
    std::lock_guard lock(t_self->hostMutex);
    t_self->host = pthread_self();
    t_self->running = true;
  }
  return t_self;
}

// The pseudo handle means whichever thread is calling, so it is resolved here and not looked up in
// the handle table. The result is null for a handle that is not a thread's.
std::shared_ptr<ThreadObject> threadFromHandle(HANDLE hThread) {
  if (hThread == GetCurrentThread()) return currentThreadObject();
  return lookupHandleAs<ThreadObject>(hThread);
}

// Body of each host thread made by CreateThread. arg is a heap-allocated shared_ptr that this
// function takes over and deletes; CreateThread deletes it itself only when no thread was started.
void* threadEntry(void* arg) {
  // The thread holds its own object until it ends, whatever happens to its handles.
  std::shared_ptr<ThreadObject> self(*static_cast<std::shared_ptr<ThreadObject>*>(arg));
  delete static_cast<std::shared_ptr<ThreadObject>*>(arg);
  // The id was handed out in CreateThread, so that the creator could report it before this thread
  // ran. Taking it over here makes both sides agree on it.
  adoptThreadId(self->id());
  // Makes GetCurrentThread() resolve to the same object as the handle CreateThread returned.
  t_self = self;
  {
    std::unique_lock lock(self->gateMutex);
    // The predicate covers a ResumeThread that came before this wait: suspended is then already
    // false and the thread goes straight on.
    self->gate.wait(lock, [&] { return !self->suspended; });
  }
  const DWORD exitCode = self->start(self->parameter);
  // Has to run on the ending thread itself, and before markEnded, so that whoever waited for the
  // thread's end finds its mutexes already dealt with.
  abandonMutexesOfCurrentThread();
  {
    std::lock_guard lock(self->hostMutex);
    // From here on SetThreadDescription returns E_FAIL and no longer touches host, which stops
    // being valid when this detached thread returns.
    self->running = false;
  }
  {
    auto lock = lockDispatcher();
    self->markEnded(exitCode);
  }
  t_self.reset();
  return nullptr;
}

// The process-wide half of thread-local storage: which slots are taken and under which generation.
// The values themselves lie in each thread's t_tls.
struct TlsSlots {
  std::mutex mutex;
  std::array<bool, TLS_MINIMUM_AVAILABLE> used{};
  // A slot's generation changes when it is allocated, so values a thread stored under an
  // earlier owner of the slot read as NULL.
  std::array<std::atomic<uint64_t>, TLS_MINIMUM_AVAILABLE> generation{};
};

TlsSlots& tlsSlots() {
  // Left allocated at exit, so threads that still run while statics are destroyed can go on using
  // their slots.
  static TlsSlots* s = new TlsSlots();
  return *s;
}

// A stored value with the generation it was stored under. Allocation raises a slot's generation to
// 1 or more, so the initial 0 matches no allocated slot and an unwritten value reads as NULL.
struct TlsValue {
  uint64_t generation = 0;
  LPVOID value = nullptr;
};
thread_local std::array<TlsValue, TLS_MINIMUM_AVAILABLE> t_tls{};

// Checks that the slot is allocated and reads its generation under one lock, so the two belong
// together. generation is left untouched when the result is false.
bool tlsSlotUsed(DWORD index, uint64_t& generation) {
  if (index >= TLS_MINIMUM_AVAILABLE) return false;
  TlsSlots& slots = tlsSlots();
  std::lock_guard lock(slots.mutex);
  if (!slots.used[index]) return false;
  generation = slots.generation[index].load();
  return true;
}

// Valid only between InitializeCriticalSection and DeleteCriticalSection, while a mutex lives in
// abStorage. std::launder is needed because that object was made by placement new in raw storage.
std::recursive_mutex* sectionMutex(LPCRITICAL_SECTION cs) {
  return std::launder(reinterpret_cast<std::recursive_mutex*>(cs->abStorage));
}

// The mutex is built inside the caller's CRITICAL_SECTION, so it has to fit there in both size and
// alignment.
static_assert(sizeof(std::recursive_mutex) <= sizeof(CRITICAL_SECTION::abStorage));
static_assert(alignof(std::recursive_mutex) <= alignof(CRITICAL_SECTION));

// Makes a plain word of the caller atomic for one operation. The word must be aligned as
// std::atomic_ref requires for T.
template <class T>
std::atomic_ref<T> atomicWord(T volatile* p) {
  // The word is only ever accessed through these functions, so dropping volatile is safe.
  return std::atomic_ref<T>(*const_cast<T*>(p));
}

}  // namespace

}  // namespace platform

using namespace platform;

DWORD GetCurrentProcessId() {
  return static_cast<DWORD>(getpid());
}

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T dwStackSize, LPTHREAD_START_ROUTINE lpStartAddress,
                    LPVOID lpParameter, DWORD dwCreationFlags, LPDWORD lpThreadId) {
  // Flags other than these two are refused instead of ignored.
  if (!lpStartAddress || (dwCreationFlags & ~(CREATE_SUSPENDED | STACK_SIZE_PARAM_IS_A_RESERVATION)) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto thread = std::make_shared<ThreadObject>(allocateThreadId());
  thread->start = lpStartAddress;
  thread->parameter = lpParameter;
  thread->suspended = (dwCreationFlags & CREATE_SUSPENDED) != 0;
  // The handle is made before the host thread, so a failure here leaves no thread running without
  // a handle.
  HANDLE handle = insertHandle(thread);
  if (!handle) return nullptr;

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  // Nobody joins the host thread. Waiting for its end goes through the ThreadObject and the
  // dispatcher.
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (dwStackSize > 0) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    size_t size = std::max<size_t>(dwStackSize, static_cast<size_t>(PTHREAD_STACK_MIN));
    // Rounds up to whole pages: 20000 bytes with 4096-byte pages become 5 pages, 20480 bytes.
    // Sizes below PTHREAD_STACK_MIN were raised first, since pthread_attr_setstacksize refuses
    // them.
    size = (size + page - 1) / page * page;
    pthread_attr_setstacksize(&attr, size);
  }
  auto* arg = new std::shared_ptr<ThreadObject>(thread);
  int rc = 0;
  {
    // Held across pthread_create and the assignment to running. A thread that finishes at once
    // blocks on this mutex before it clears running; without the lock its false could be
    // overwritten by true, and an ended thread would pass for a live one.
    std::lock_guard lock(thread->hostMutex);
    rc = pthread_create(&thread->host, &attr, threadEntry, arg);
    thread->running = rc == 0;
  }
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // No thread took over arg, so it is freed here, and the handle made above is withdrawn.
    delete arg;
    removeHandle(handle);
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (lpThreadId) *lpThreadId = thread->id();
  return handle;
}

// Opens the CREATE_SUSPENDED gate. There is no suspend count beyond 0 and 1: the first call on a
// suspended thread returns 1, later ones return 0 and change nothing.
DWORD ResumeThread(HANDLE hThread) {
  auto thread = threadFromHandle(hThread);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0xFFFFFFFF;
  }
  std::lock_guard lock(thread->gateMutex);
  const DWORD previous = thread->suspended ? 1 : 0;
  thread->suspended = false;
  thread->gate.notify_all();
  return previous;
}

BOOL GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
  auto thread = threadFromHandle(hThread);
  if (!thread || !lpExitCode) {
    SetLastError(thread ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // exitCode() reads two fields that markEnded writes under this lock, so a caller sees either
  // STILL_ACTIVE or the final code.
  auto lock = lockDispatcher();
  *lpExitCode = thread->exitCode();
  return TRUE;
}

BOOL CeSetThreadPriority(HANDLE hThread, int nPriority) {
  auto thread = threadFromHandle(hThread);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (nPriority < 0 || nPriority > 255) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The number is recorded for CeGetThreadPriority; no host scheduling call is made here.
  thread->priority = nPriority;
  return TRUE;
}

int CeGetThreadPriority(HANDLE hThread) {
  auto thread = threadFromHandle(hThread);
  if (!thread) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  return thread->priority;
}

BOOL SetThreadPriority(HANDLE hThread, int nPriority) {
  if (nPriority < THREAD_PRIORITY_TIME_CRITICAL || nPriority > THREAD_PRIORITY_IDLE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The eight levels sit at the end of the 256-level scale: level 2 becomes 248 + 2 = 250.
  return CeSetThreadPriority(hThread, kFirstLevelPriority + nPriority);
}

int GetThreadPriority(HANDLE hThread) {
  const int priority = CeGetThreadPriority(hThread);
  if (priority == THREAD_PRIORITY_ERROR_RETURN) return priority;
  // Priorities above the eight levels have no counterpart and are reported as the most urgent
  // level: 250 gives 2, while 100 would give -148 and is raised to THREAD_PRIORITY_TIME_CRITICAL.
  return std::max(priority - kFirstLevelPriority, THREAD_PRIORITY_TIME_CRITICAL);
}

HRESULT SetThreadDescription(HANDLE hThread, PCWSTR lpThreadDescription) {
  auto thread = threadFromHandle(hThread);
  if (!thread) return E_INVALIDARG;
  std::string name = toUtf8(fromWide(lpThreadDescription));
  // The host keeps 15 bytes; cut at a character boundary.
  if (name.size() > 15) {
    // Byte 15 is the first one dropped. If it continues a character, the cut moves back to that
    // character's lead byte: 14 ASCII letters and a two-byte é make 16 bytes, and the name is cut
    // to 14.
    size_t cut = 15;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  // The ending thread needs this mutex to clear running, so host stays valid until the name is
  // set.
  std::lock_guard lock(thread->hostMutex);
  if (!thread->running) return E_FAIL;
  return pthread_setname_np(thread->host, name.c_str()) == 0 ? S_OK : E_FAIL;
}

DWORD TlsAlloc() {
  TlsSlots& slots = tlsSlots();
  std::lock_guard lock(slots.mutex);
  for (DWORD i = 0; i < TLS_MINIMUM_AVAILABLE; ++i) {
    if (!slots.used[i]) {
      slots.used[i] = true;
      // The new generation makes values that threads stored under an earlier owner stale: stored
      // under 1, read under 2, they give NULL. No other thread's storage has to be touched.
      slots.generation[i].fetch_add(1);
      return i;
    }
  }
  SetLastError(ERROR_NO_MORE_ITEMS);
  return TLS_OUT_OF_INDEXES;
}

BOOL TlsFree(DWORD dwTlsIndex) {
  TlsSlots& slots = tlsSlots();
  std::lock_guard lock(slots.mutex);
  if (dwTlsIndex >= TLS_MINIMUM_AVAILABLE || !slots.used[dwTlsIndex]) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Values and generation stay as they are. Until the slot is allocated again, tlsSlotUsed refuses
  // it.
  slots.used[dwTlsIndex] = false;
  return TRUE;
}

LPVOID TlsGetValue(DWORD dwTlsIndex) {
  uint64_t generation = 0;
  if (!tlsSlotUsed(dwTlsIndex, generation)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // NULL is a legitimate stored value, so the cleared error code is what tells it from a failure.
  SetLastError(NO_ERROR);
  const TlsValue& v = t_tls[dwTlsIndex];
  return v.generation == generation ? v.value : nullptr;
}

BOOL TlsSetValue(DWORD dwTlsIndex, LPVOID lpTlsValue) {
  uint64_t generation = 0;
  if (!tlsSlotUsed(dwTlsIndex, generation)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  t_tls[dwTlsIndex] = TlsValue{.generation = generation, .value = lpTlsValue};
  return TRUE;
}

void InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  new (lpCriticalSection->abStorage) std::recursive_mutex();
}

void DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  sectionMutex(lpCriticalSection)->~recursive_mutex();
}

void EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  // The mutex is recursive: the owning thread may enter again and must leave as many times as it
  // entered.
  sectionMutex(lpCriticalSection)->lock();
}

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  return sectionMutex(lpCriticalSection)->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
  sectionMutex(lpCriticalSection)->unlock();
}

// The words wrap around like the device's 32-bit registers.
LONG InterlockedIncrement(LONG volatile* lpAddend) {
  // fetch_add gives the old value, so 1 is added again for the result. Doing that unsigned avoids
  // signed overflow: 0x7FFFFFFF becomes 0x80000000, the lowest LONG.
  return static_cast<LONG>(static_cast<uint32_t>(atomicWord(lpAddend).fetch_add(1)) + 1u);
}
LONG InterlockedDecrement(LONG volatile* lpAddend) {
  return static_cast<LONG>(static_cast<uint32_t>(atomicWord(lpAddend).fetch_sub(1)) - 1u);
}
LONG InterlockedExchange(LONG volatile* Target, LONG Value) {
  return atomicWord(Target).exchange(Value);
}
LONG InterlockedExchangeAdd(LONG volatile* Addend, LONG Value) {
  // Returns the value before the addition, unlike InterlockedIncrement, which returns the one
  // after it.
  return atomicWord(Addend).fetch_add(Value);
}

LONG InterlockedCompareExchange(LONG volatile* Destination, LONG Exchange, LONG Comperand) {
  // On a mismatch this writes the found value into the local Comperand; on a match Comperand
  // already equals it. With 5 in the word and a comperand of 3, the word stays 5 and 5 is
  // returned.
  atomicWord(Destination).compare_exchange_strong(Comperand, Exchange);
  return Comperand;  // the value found, whether or not it was replaced
}

PVOID InterlockedExchangePointer(PVOID volatile* Target, PVOID Value) {
  return atomicWord(Target).exchange(Value);
}

PVOID InterlockedCompareExchangePointer(PVOID volatile* Destination, PVOID Exchange, PVOID Comperand) {
  atomicWord(Destination).compare_exchange_strong(Comperand, Exchange);
  return Comperand;
}
