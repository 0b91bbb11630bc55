// Threads, exit codes, priorities, TLS, critical sections, interlocked words and mutex ownership.
#include <gtest/gtest.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <limits>
#include <cstring>
#include <vector>

#include "platform/kernel.h"

namespace {

// The number travels in the pointer itself, so there is no memory to keep alive. The result is cut
// to 32 bits, which the small values used here fit.
DWORD returnParameter(LPVOID p) {
  return static_cast<DWORD>(reinterpret_cast<uintptr_t>(p));
}

TEST(ThreadsLife, ExitCodeIsStillActiveUntilTheThreadEnds) {
  // The gate holds the thread back so that its running state can be checked without a race. It is
  // manual-reset and stays open once set.
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The context lives on the test's stack; the thread may use it because the test waits for the
  // thread to end before returning.
  struct Context {
    HANDLE gate;
  } context{gate};
  DWORD id = 0;
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        WaitForSingleObject(static_cast<Context*>(p)->gate, INFINITE);
        return 42;
      },
      &context, 0, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  // Starts as neither STILL_ACTIVE nor 42, so both checks show a value that was really written.
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  SetEvent(gate);
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  // An ended thread stays signalled.
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
  CloseHandle(thread);
  CloseHandle(gate);
}

TEST(ThreadsLife, ClosingTheHandleLeavesTheThreadRunning) {
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  struct Context {
    HANDLE gate;
    HANDLE done;
  } context{gate, done};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* c = static_cast<Context*>(p);
        WaitForSingleObject(c->gate, INFINITE);
        // The last use of the context. With the thread's handle closed, this event is the test's
        // only way to learn that it may return.
        SetEvent(c->done);
        return 0;
      },
      &context, 0, nullptr);
  // Closed before the gate opens, so the thread is certain to be still running at this point.
  ASSERT_TRUE(CloseHandle(thread));
  SetEvent(gate);
  EXPECT_EQ(WaitForSingleObject(done, 10000), WAIT_OBJECT_0);
  CloseHandle(gate);
  CloseHandle(done);
}

TEST(ThreadsLife, SuspendedThreadStartsOnResume) {
  std::atomic<int> ran{0};
  // CREATE_SUSPENDED keeps the body from running until ResumeThread; the flag in ran shows whether
  // it did.
  HANDLE thread = CreateThread(
      nullptr, 64 * 1024,
      [](LPVOID p) -> DWORD {
        static_cast<std::atomic<int>*>(p)->store(1);
        return 7;
      },
      &ran, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(thread, nullptr);
  // The 20 ms give a thread that was wrongly started time to show itself.
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
  EXPECT_EQ(ran.load(), 0);
  // The result is the suspend count before the call: 1 for the suspended thread here, and 0
  // further down, when it is no longer suspended.
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(ran.load(), 1);
  EXPECT_EQ(ResumeThread(thread), 0u);
  CloseHandle(thread);
}

TEST(ThreadsLife, WaitAllOnSeveralThreads) {
  std::array<HANDLE, 4> threads{};
  for (size_t i = 0; i < threads.size(); ++i) {
    // Each thread returns its own code, 100 to 103, so a handle paired with the wrong thread would
    // show.
    threads[i] = CreateThread(nullptr, 0, returnParameter, reinterpret_cast<LPVOID>(i + 100), 0, nullptr);
  }
  EXPECT_EQ(WaitForMultipleObjects(4, threads.data(), TRUE, 10000), WAIT_OBJECT_0);
  for (size_t i = 0; i < threads.size(); ++i) {
    DWORD code = 0;
    GetExitCodeThread(threads[i], &code);
    EXPECT_EQ(code, i + 100);
    CloseHandle(threads[i]);
  }
}

TEST(Threads, BadArgumentsAreRefused) {
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // A creation flag that is not supported makes the call fail instead of being ignored.
  EXPECT_EQ(CreateThread(nullptr, 0, returnParameter, nullptr, 0x80, nullptr), nullptr);
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeThread(reinterpret_cast<HANDLE>(0x7777770), &code));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Threads, PrioritiesMapBetweenLevelsAndTheFullRange) {
  HANDLE self = GetCurrentThread();
  EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_NORMAL);
  // The full range runs from 0, the most urgent, to 255, and the eight levels lie at its end:
  // level n is 248 + n. Normal is level 3, hence 251.
  EXPECT_EQ(CeGetThreadPriority(self), 251);
  struct Case {
    int level;
    int full;
  };
  for (const Case c : {Case{THREAD_PRIORITY_TIME_CRITICAL, 248}, Case{THREAD_PRIORITY_HIGHEST, 249},
                       Case{THREAD_PRIORITY_IDLE, 255}}) {
    SCOPED_TRACE(c.level);
    EXPECT_TRUE(SetThreadPriority(self, c.level));
    EXPECT_EQ(CeGetThreadPriority(self), c.full);
    EXPECT_EQ(GetThreadPriority(self), c.level);
  }
  // A real-time priority above the eight levels reads as time critical.
  EXPECT_TRUE(CeSetThreadPriority(self, 148));
  // The exact value is kept, although the level read back can only say time critical.
  EXPECT_EQ(CeGetThreadPriority(self), 148);
  EXPECT_EQ(GetThreadPriority(self), THREAD_PRIORITY_TIME_CRITICAL);
  // The levels end at 7 and the full range at 0 and 255; each of these three values is the first
  // one outside.
  EXPECT_FALSE(SetThreadPriority(self, 8));
  EXPECT_FALSE(CeSetThreadPriority(self, 256));
  EXPECT_FALSE(CeSetThreadPriority(self, -1));
  // This thread also runs the tests that follow, so its priority is put back.
  EXPECT_TRUE(SetThreadPriority(self, THREAD_PRIORITY_NORMAL));
}

TEST(ThreadsLife, PriorityAndNameOfAnotherThread) {
  HANDLE gate = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  struct Context {
    HANDLE gate;
    char name[32];
  } context{gate, {}};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* c = static_cast<Context*>(p);
        WaitForSingleObject(c->gate, INFINITE);
        // The thread reads its own name only after the gate opens, and by then the test has set
        // it.
        pthread_getname_np(pthread_self(), c->name, sizeof(c->name));
        return 0;
      },
      &context, 0, nullptr);
  EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_HIGHEST));
  EXPECT_EQ(GetThreadPriority(thread), THREAD_PRIORITY_HIGHEST);
  // The host keeps 15 bytes of the name.
  EXPECT_EQ(SetThreadDescription(thread, u"Proc4Powerhandling"), S_OK);
  SetEvent(gate);
  WaitForSingleObject(thread, INFINITE);
  // "Proc4Powerhandling" has 18 characters, so the last three are cut. The call still reports
  // success.
  EXPECT_STREQ(context.name, "Proc4Powerhandl");
  EXPECT_EQ(SetThreadDescription(thread, u"late"), E_FAIL);  // the thread has ended
  CloseHandle(thread);
  CloseHandle(gate);
}

TEST(ThreadsTls, SlotValuesArePerThread) {
  const DWORD slot = TlsAlloc();
  ASSERT_NE(slot, TLS_OUT_OF_INDEXES);
  int mine = 1;
  // Null can also be a stored value, so the last error tells the cases apart: NO_ERROR for a valid
  // slot, ERROR_INVALID_PARAMETER for a freed one.
  EXPECT_EQ(TlsGetValue(slot), nullptr);
  EXPECT_EQ(GetLastError(), NO_ERROR);
  EXPECT_TRUE(TlsSetValue(slot, &mine));
  struct Context {
    DWORD slot;
    // Begins as a non-null value, so finding null afterwards proves that the thread read the slot
    // and saw none of this thread's value.
    LPVOID seen;
    LPVOID afterSet;
  } context{slot, reinterpret_cast<LPVOID>(1), nullptr};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* c = static_cast<Context*>(p);
        c->seen = TlsGetValue(c->slot);
        int other = 2;
        TlsSetValue(c->slot, &other);
        // The stored pointer refers to a local that ends with the thread, so it is compared here
        // and only the outcome is passed on, with the context's own address standing for yes.
        c->afterSet = TlsGetValue(c->slot) == &other ? c : nullptr;
        return 0;
      },
      &context, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(context.seen, nullptr);
  EXPECT_EQ(context.afterSet, &context);
  // The other thread's store must not have touched this thread's value.
  EXPECT_EQ(TlsGetValue(slot), &mine);
  EXPECT_TRUE(TlsFree(slot));
  EXPECT_EQ(TlsGetValue(slot), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(TlsSetValue(slot, &mine));
  EXPECT_FALSE(TlsFree(slot));
}

TEST(ThreadsTls, ReallocatedSlotStartsEmptyAndSlotsRunOut) {
  const DWORD slot = TlsAlloc();
  int value = 0;
  TlsSetValue(slot, &value);
  // The slot is freed while it still holds &value. The next owner of the same index must not see
  // that old pointer.
  TlsFree(slot);
  const DWORD again = TlsAlloc();
  ASSERT_EQ(again, slot);  // the lowest free slot
  EXPECT_EQ(TlsGetValue(again), nullptr);
  // Starts with the slot already held, so the clean-up loop frees it together with the others.
  std::vector<DWORD> slots{again};
  for (;;) {
    const DWORD s = TlsAlloc();
    if (s == TLS_OUT_OF_INDEXES) break;
    slots.push_back(s);
  }
  // An upper bound rather than an exact count, since other code in the process may hold slots.
  EXPECT_LE(slots.size(), TLS_MINIMUM_AVAILABLE);
  // Slots belong to the whole process; leaving them taken would make later allocations fail.
  for (DWORD s : slots) TlsFree(s);
}

TEST(ThreadsCriticalSection, RecursiveAndExclusive) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EXPECT_TRUE(TryEnterCriticalSection(&cs));  // the owner enters again
  struct Context {
    CRITICAL_SECTION* cs;
    // Starts as TRUE, so only a refused attempt in the thread can turn it to FALSE.
    BOOL entered;
  } context{&cs, TRUE};
  // The attempt has to come from another thread, because the owner is always let in again. It only
  // tries and does not block, so waiting for it while holding the section cannot deadlock.
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* c = static_cast<Context*>(p);
        c->entered = TryEnterCriticalSection(c->cs);
        if (c->entered) LeaveCriticalSection(c->cs);
        return 0;
      },
      &context, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_FALSE(context.entered);
  // Two leaves match the enter and the successful try; the section has to be free before it is
  // deleted.
  LeaveCriticalSection(&cs);
  LeaveCriticalSection(&cs);
  DeleteCriticalSection(&cs);
}

TEST(ThreadsInterlocked, CountersHoldUnderContention) {
  alignas(4) LONG volatile counter = 0;
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::array<HANDLE, kThreads> threads{};
  for (auto& t : threads) {
    t = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
          // The increment and decrement cancel out, so each round adds 2. The lambda captures
          // nothing, as CreateThread needs a plain function; kRounds is a compile-time constant
          // and can be used all the same.
          for (int i = 0; i < kRounds; ++i) {
            InterlockedIncrement(static_cast<LONG volatile*>(p));
            InterlockedExchangeAdd(static_cast<LONG volatile*>(p), 2);
            InterlockedDecrement(static_cast<LONG volatile*>(p));
          }
          return 0;
        },
        const_cast<LONG*>(&counter), 0, nullptr);
  }
  // The counter is read with a plain access below, so all the threads must have ended first.
  WaitForMultipleObjects(kThreads, threads.data(), TRUE, INFINITE);
  for (HANDLE t : threads) CloseHandle(t);
  // 4 threads times 20000 rounds times 2 is 160000; a single lost update would change the sum.
  EXPECT_EQ(counter, kThreads * kRounds * 2);
}

TEST(Interlocked, ResultsAndWrapAround) {
  constexpr LONG kMax = std::numeric_limits<LONG>::max();
  LONG volatile v = kMax;
  // Increment and decrement return the new value, and at the ends of the range they wrap instead
  // of overflowing. The exchange calls below return the old value.
  EXPECT_EQ(InterlockedIncrement(&v), std::numeric_limits<LONG>::min());
  EXPECT_EQ(InterlockedDecrement(&v), kMax);
  EXPECT_EQ(InterlockedExchange(&v, 5), kMax);
  EXPECT_EQ(InterlockedExchangeAdd(&v, 3), 5);
  EXPECT_EQ(v, 8);
  // The order is new value, then expected value. The result is what was found, so success shows as
  // a result equal to the expected value.
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 7), 8);  // no match: unchanged
  EXPECT_EQ(v, 8);
  EXPECT_EQ(InterlockedCompareExchange(&v, 1, 8), 8);
  EXPECT_EQ(v, 1);
  int a = 0;
  int b = 0;
  PVOID volatile p = &a;
  // p holds &a, not the expected &b, so nothing is stored. The next call expects &a and succeeds.
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &b, &b), &a);
  EXPECT_EQ(InterlockedCompareExchangePointer(&p, &b, &a), &a);
  EXPECT_EQ(InterlockedExchangePointer(&p, nullptr), &b);
  EXPECT_EQ(p, nullptr);
}

TEST(ThreadsMutex, OwnershipIsRecursiveAndExclusive) {
  // TRUE makes this thread the owner at once, so the wait below is already its second take.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, nullptr);
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);  // recursion
  struct Context {
    HANDLE mutex;
    DWORD tryResult;
    BOOL releaseResult;
    DWORD releaseError;
  } context{mutex, 0, TRUE, 0};
  // Releases before it tries to take, to show that a thread that is not the owner is refused. The
  // error is saved at once, before the wait can replace it.
  const auto probe = [](LPVOID p) -> DWORD {
    auto* c = static_cast<Context*>(p);
    c->releaseResult = ReleaseMutex(c->mutex);
    c->releaseError = GetLastError();
    c->tryResult = WaitForSingleObject(c->mutex, 0);
    // Gives the mutex back if it was free, so the thread does not end as its owner and leave it
    // abandoned.
    if (c->tryResult == WAIT_OBJECT_0) ReleaseMutex(c->mutex);
    return 0;
  };
  HANDLE thread = CreateThread(nullptr, 0, probe, &context, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_FALSE(context.releaseResult);
  EXPECT_EQ(context.releaseError, ERROR_NOT_OWNER);
  EXPECT_EQ(context.tryResult, WAIT_TIMEOUT);
  // Released twice, as often as taken; then another thread gets it.
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  // Two takes allow two releases; the third finds no owner and fails.
  EXPECT_FALSE(ReleaseMutex(mutex));
  thread = CreateThread(nullptr, 0, probe, &context, 0, nullptr);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  EXPECT_EQ(context.tryResult, WAIT_OBJECT_0);
  CloseHandle(mutex);
}

TEST(ThreadsMutex, MutexOfAnEndedOwnerIsAbandoned) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, nullptr);
  // The thread takes the mutex and ends without releasing it. Its exit code carries the result of
  // the wait, so the test can confirm that it really was the owner.
  HANDLE thread = CreateThread(
      nullptr, 0, [](LPVOID p) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(p), 0); }, mutex, 0,
      nullptr);
  WaitForSingleObject(thread, INFINITE);
  DWORD code = 0;
  GetExitCodeThread(thread, &code);
  ASSERT_EQ(code, WAIT_OBJECT_0);
  CloseHandle(thread);
  // An abandoned result still grants ownership, so this counts as a take and needs its own
  // release.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_ABANDONED_0);
  // Ownership passed to this thread; the next take is a plain recursion.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  // One release for the abandoned take and one for the recursive take after it.
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

}  // namespace
