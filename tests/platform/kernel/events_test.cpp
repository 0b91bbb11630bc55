// Events and waits: reset modes, pulses, wait-any / wait-all, time-outs, named events.
#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "device_fixture.h"
#include "platform/kernel.h"
#include "platform/linux/kernel/device_control.h"
#include "platform/linux/kernel/handles.h"

namespace {

// Exercises events through the wait functions, first on one thread with zero time-outs that merely
// poll, then with threads that really block. A blocked thread gets one of these records: it reads
// the event and time-out from it and writes the wait's result back. The starter returns once the
// count of waiting threads has risen, so a test can set or pulse knowing its waiter is there. The
// record must outlive its thread, and the result may be read once a wait on the thread handle has
// succeeded.
struct Waiting {
  HANDLE event;
  DWORD timeout;
  DWORD result = 0xDEAD;
};

// The result is stored before the thread ends, so whoever has waited for the thread sees the
// finished value and not the 0xDEAD placeholder.
DWORD waitThread(LPVOID p) {
  auto* w = static_cast<Waiting*>(p);
  w->result = WaitForSingleObject(w->event, w->timeout);
  return 0;
}

// Starts a thread waiting on the event and returns once it blocks in its wait.
HANDLE startWaiter(Waiting& w) {
  // Read before the thread exists. Taken afterwards, the count might already include the new
  // waiter, and the loop below would never see it rise. Waiters started earlier must stay blocked
  // meanwhile, or the count drops and hides the new one.
  const size_t before = platform::waitingThreadCount();
  HANDLE thread = CreateThread(nullptr, 0, waitThread, &w, 0, nullptr);
  EXPECT_NE(thread, nullptr);
  while (platform::waitingThreadCount() <= before) Sleep(1);
  return thread;
}

TEST(Events, AutoResetReleasesOneWaitAndResets) {
  // The second argument chooses manual reset and the third the initial state: this event is
  // auto-reset and starts signalled, so the first poll succeeds and takes the signal.
  HANDLE event = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(event));
  EXPECT_TRUE(SetEvent(event));  // setting twice still releases one wait
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(CloseHandle(event));
}

TEST(Events, ManualResetStaysSignalledUntilReset) {
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(EventModify(event, EVENT_SET));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  // The second successful poll is the point: a manual-reset event is not used up by a wait.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(EventModify(event, EVENT_RESET));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  // A pulse with nobody waiting is lost.
  EXPECT_TRUE(PulseEvent(event));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(event);
}

TEST(Events, WaitAnyReportsLowestSignalledIndex) {
  // Two manual-reset events and, last, an auto-reset one, so the test can tell a signal that stays
  // from one that is taken.
  HANDLE events[3] = {CreateEventW(nullptr, TRUE, FALSE, nullptr),
                      CreateEventW(nullptr, TRUE, FALSE, nullptr),
                      CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
  SetEvent(events[2]);
  // Index 2 was set first, yet the wait reports index 1: the position in the array decides, not
  // the order of setting.
  SetEvent(events[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 1);
  ResetEvent(events[1]);
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_OBJECT_0 + 2);
  // The auto-reset event was taken by that wait.
  EXPECT_EQ(WaitForMultipleObjects(3, events, FALSE, 0), WAIT_TIMEOUT);
  for (HANDLE e : events) CloseHandle(e);
}

TEST(Events, WaitAllTakesNothingUntilEveryObjectIsSignalled) {
  HANDLE events[2] = {CreateEventW(nullptr, FALSE, FALSE, nullptr),
                      CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  SetEvent(events[0]);
  EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_TIMEOUT);
  // The first auto-reset event kept its signal through the failed wait-all.
  EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_OBJECT_0);
  // The poll above used up the first signal, so it has to be set again before both are ready.
  SetEvent(events[0]);
  SetEvent(events[1]);
  EXPECT_EQ(WaitForMultipleObjects(2, events, TRUE, 0), WAIT_OBJECT_0);
  // The successful wait-all took both auto-reset signals at once.
  EXPECT_EQ(WaitForSingleObject(events[0], 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(events[1], 0), WAIT_TIMEOUT);
  for (HANDLE e : events) CloseHandle(e);
}

TEST(Events, BadWaitArgumentsFail) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  SetLastError(0);
  EXPECT_EQ(WaitForMultipleObjects(0, &event, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // One handle more than the limit. The handle itself is valid, so the count alone makes the call
  // fail.
  std::vector<HANDLE> many(MAXIMUM_WAIT_OBJECTS + 1, event);
  EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(many.size()), many.data(), FALSE, 0), WAIT_FAILED);
  CloseHandle(event);
  // A closed handle, and a handle that is open but not waitable cannot be waited on.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  // Opens properly and has its own close function, but has no signalled state to wait for.
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
  EXPECT_EQ(WaitForSingleObject(snapshot, 0), WAIT_FAILED);
  CloseToolhelp32Snapshot(snapshot);
  EXPECT_FALSE(CloseHandle(event));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST(Events, TimeOutExpiresWithoutSignal) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const DWORD before = GetTickCount();
  EXPECT_EQ(WaitForSingleObject(event, 30), WAIT_TIMEOUT);
  // Just a lower bound is checked; a busy host may return from the wait much later than 30 ms.
  EXPECT_GE(GetTickCount() - before, 30u);
  CloseHandle(event);
}

TEST(Events, NamedEventIsSharedAndReportsExisting) {
  HANDLE first = CreateEventW(nullptr, TRUE, FALSE, u"EVT_AF_PRESSED");
  ASSERT_NE(first, nullptr);
  // Creation succeeds both for a new name and for an existing one. The last error is what tells
  // them apart, so it must be read before another call changes it.
  EXPECT_EQ(GetLastError(), NO_ERROR);
  HANDLE second = CreateEventW(nullptr, FALSE, TRUE, u"EVT_AF_PRESSED");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Two different handles refer to one event, as the set through one and the wait through the
  // other show below.
  EXPECT_NE(first, second);
  // The second call's reset mode and initial state were ignored: the event is manual and clear.
  EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_TIMEOUT);
  SetEvent(second);
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
  // An auto-reset event would have timed out here, so the mode of the first call is the one in
  // force.
  EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);

  HANDLE opened = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"EVT_AF_PRESSED");
  EXPECT_NE(opened, nullptr);
  // Three handles are open at this point, and the name lives until the last of them is closed.
  CloseHandle(opened);
  CloseHandle(first);
  CloseHandle(second);
  // The last handle gone, the name is free again.
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"EVT_AF_PRESSED"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

using NamedEvents = DeviceTest;

TEST_F(NamedEvents, NameHeldByMutexIsRefused) {
  HANDLE mutex = CreateMutexW(nullptr, FALSE, u"SharedName");
  ASSERT_NE(mutex, nullptr);
  // Events and mutexes share one set of names. A name taken by another kind gives an
  // invalid-handle error, not ERROR_ALREADY_EXISTS with a handle to the wrong object.
  EXPECT_EQ(CreateEventW(nullptr, FALSE, FALSE, u"SharedName"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"SharedName"), nullptr);
  EXPECT_FALSE(platform::setNamedEvent(u"SharedName"));
  CloseHandle(mutex);
}

TEST(Events, DeviceControlSetsAnOpenNamedEvent) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, u"VPDDisableCameraEvent");
  EXPECT_TRUE(platform::setNamedEvent(u"VPDDisableCameraEvent"));
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  CloseHandle(event);
  // With nobody holding it the event comes and goes, as when another program sets it.
  EXPECT_TRUE(platform::setNamedEvent(u"NobodyListens"));
  HANDLE later = CreateEventW(nullptr, FALSE, FALSE, u"NobodyListens");
  // No error means the event was newly made, and the time-out below shows that the earlier set was
  // not remembered.
  EXPECT_EQ(GetLastError(), NO_ERROR);
  EXPECT_EQ(WaitForSingleObject(later, 0), WAIT_TIMEOUT);
  CloseHandle(later);
  EXPECT_FALSE(platform::setNamedEvent(u""));
}

TEST(EventThreads, SetWakesWaitingThread) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  Waiting w{.event = event, .timeout = INFINITE};
  HANDLE thread = startWaiter(w);
  // A thread handle becomes signalled when its thread ends, so a time-out on it means the thread
  // is still running.
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);  // still blocked
  SetEvent(event);
  // Bounded, so a lost wake-up fails the test here instead of hanging it.
  ASSERT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(w.result, WAIT_OBJECT_0);
  // The waiter consumed the auto-reset signal.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  CloseHandle(thread);
  CloseHandle(event);
}

TEST(EventThreads, PulseReleasesCurrentWaitersOnly) {
  for (const BOOL manual : {TRUE, FALSE}) {
    SCOPED_TRACE(manual ? "manual reset" : "auto reset");
    HANDLE event = CreateEventW(nullptr, manual, FALSE, nullptr);
    // Sized in full before the first thread starts. The threads keep pointers to the elements, so
    // growing the vector later would leave them dangling.
    std::vector<Waiting> waits(3, Waiting{.event = event, .timeout = 10000});
    std::vector<HANDLE> threads;
    // Each call returns with its thread blocked, so the pulse below finds three waiters. A thread
    // arriving after the pulse would miss it.
    for (auto& w : waits) threads.push_back(startWaiter(w));
    PulseEvent(event);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);  // the pulse left it reset
    if (manual) {
      EXPECT_EQ(WaitForMultipleObjects(3, threads.data(), TRUE, 10000), WAIT_OBJECT_0);
      for (const auto& w : waits) EXPECT_EQ(w.result, WAIT_OBJECT_0);
    } else {
      // Exactly one waiter was released; the others still wait.
      const DWORD first = WaitForMultipleObjects(3, threads.data(), FALSE, 10000);
      // A time-out or a failure is a larger value than the three indices, so this one comparison
      // excludes both.
      ASSERT_LT(first, WAIT_OBJECT_0 + 3);
      // Waiting for all three threads must time out, because two of them are still blocked on the
      // event.
      EXPECT_EQ(WaitForMultipleObjects(3, threads.data(), TRUE, 50), WAIT_TIMEOUT);
      int released = 0;
      // A poll of a thread handle does not use up its signal, so ended threads can be counted
      // after the waits above.
      for (HANDLE t : threads) released += WaitForSingleObject(t, 0) == WAIT_OBJECT_0 ? 1 : 0;
      EXPECT_EQ(released, 1);
      // Two sets in quick succession may merge into one signal, as the first test shows, so they
      // alone do not guarantee that both remaining threads wake.
      SetEvent(event);
      SetEvent(event);
      // Each set releases one more of the two left (retry: a set may land between two waits).
      while (WaitForMultipleObjects(3, threads.data(), TRUE, 20) == WAIT_TIMEOUT) SetEvent(event);
    }
    // Reached once the three threads have ended, so none of them still uses its record in the
    // vector.
    for (HANDLE t : threads) CloseHandle(t);
    CloseHandle(event);
  }
}

TEST(EventThreads, ExtraConditionWakesWait) {
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  std::atomic<bool> flag{false};
  struct Context {
    std::atomic<bool>* flag;
  } context{&flag};
  HANDLE thread = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        // The delay makes it likely that the main thread is already blocked, so that the
        // notification and not the first look at the condition ends the wait.
        Sleep(20);
        static_cast<Context*>(p)->flag->store(true);
        // The flag is stored first. Waiters look at their condition again when notified, and with
        // the order reversed one could still read false and go back to sleep.
        platform::notifyWaiters();
        return 0;
      },
      &context, 0, nullptr);
  const DWORD result =
      platform::waitForHandles(std::span<const HANDLE>(&event, 1), false, 10000, [&] { return flag.load(); });
  // The condition counts as one more entry after the handles: with one handle it is reported as
  // index 1.
  EXPECT_EQ(result, WAIT_OBJECT_0 + 1);
  // An object signalled together with the condition is reported first.
  SetEvent(event);
  // Both the event and the condition are ready here, and index 0 wins.
  EXPECT_EQ(platform::waitForHandles(std::span<const HANDLE>(&event, 1), false, 0, [] { return true; }),
            WAIT_OBJECT_0);
  // The condition alone, and a time-out.
  EXPECT_EQ(platform::waitForHandles({}, false, 10, [] { return false; }), WAIT_TIMEOUT);
  // The thread uses the flag and the context on this stack frame, so it must have ended before
  // they go out of scope.
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  CloseHandle(event);
}

}  // namespace
