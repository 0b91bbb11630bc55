// Messages between threads: sending and its waits, posting from many threads, waits on handles
// and the queue, timers set from worker threads, and threads that end with windows.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/kernel.h"
#include "platform/winuser.h"
#include "platform/linux/kernel/clock.h"
#include "window_test_support.h"

using namespace window_test;

namespace {

// Checks how messages, waits and timers behave across threads. Several tests start a UiThread,
// create a logging TestWindows on it through run() and drive that window from the test thread; the
// window's log then shows what arrived, in what order and on which thread. A window can be
// destroyed only by its owner thread, so these tests also reset the TestWindows inside run(),
// before the UiThread ends. In the other tests the owner is a plain thread or the test thread
// itself, which must pump or wait for its messages to run.
constexpr UINT kAsk = WM_APP + 10;
// Needs a number of its own: if B asked back with kAsk, A's handler would ask B again without end.
constexpr UINT kAskBack = WM_APP + 11;

TEST(WindowThreads, SendRunsOnTheOwnerThreadAndReturnsItsResult) {
  UiThread ui;
  auto windows = ui.run([] { return std::make_shared<TestWindows>(u"WinTestThreadsSend"); });
  const HWND hwnd = ui.run([&] {
    return windows->create([](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
      if (msg == kAsk) return static_cast<LRESULT>(wParam + 1);
      return std::nullopt;
    });
  });
  ASSERT_NE(hwnd, nullptr);
  // Blocks until the handler has run on the UI thread. The window procedure logs a message before
  // answering it, so the log already ends with kAsk when this returns.
  EXPECT_EQ(SendMessageW(hwnd, kAsk, 41, 0), 42);
  const auto log = windows->log(hwnd);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back().threadId, ui.threadId());
  DWORD processId = 0;
  EXPECT_EQ(GetWindowThreadProcessId(hwnd, &processId), ui.threadId());
  EXPECT_EQ(processId, static_cast<DWORD>(::getpid()));
  ui.run([&] { windows.reset(); });
}

TEST(WindowThreads, TwoThreadsSendingToEachOtherDoNotDeadlock) {
  UiThread first;
  UiThread second;
  auto windowsA = first.run([] { return std::make_shared<TestWindows>(u"WinTestThreadsA"); });
  auto windowsB = second.run([] { return std::make_shared<TestWindows>(u"WinTestThreadsB"); });
  // Filled in after A's handler is built, and read on A's thread while the test thread owns the
  // variable, hence atomic. The handler reads it for kAsk only, which is not sent before B exists.
  std::atomic<HWND> b{nullptr};
  // A's window asks B while handling kAsk; B's window asks A back while handling that.
  const HWND a = first.run([&] {
    return windowsA->create([&](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
      if (msg == kAsk) return 10 + SendMessageW(b.load(), kAsk, wParam, 0);
      if (msg == kAskBack) return static_cast<LRESULT>(wParam * 100);
      return std::nullopt;
    });
  });
  b = second.run([&] {
    return windowsB->create([&](HWND, UINT msg, WPARAM wParam, LPARAM) -> std::optional<LRESULT> {
      if (msg == kAsk) return 1 + SendMessageW(a, kAskBack, wParam, 0);
      return std::nullopt;
    });
  });
  // With 3, A asks B, B asks A back and gets 3 * 100 = 300, B answers 301 and A answers 311. A's
  // thread must run kAskBack while it is itself waiting in SendMessageW, or both threads would
  // wait for each other.
  EXPECT_EQ(SendMessageW(a, kAsk, 3, 0), 311);
  first.run([&] { windowsA.reset(); });
  second.run([&] { windowsB.reset(); });
}

TEST(WindowThreads, SendTimeoutGivesUpOnABusyThreadAndTheMessageIsNotRunLater) {
  UiThread ui;
  auto windows = ui.run([] { return std::make_shared<TestWindows>(u"WinTestThreadsBusy"); });
  const HWND hwnd = ui.run([&] { return windows->create(); });
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE busy = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Posted rather than passed to run(), which would wait here for a function that itself waits for
  // release.
  ui.post([release, busy] {
    SetEvent(busy);
    WaitForSingleObject(release, 10000);  // keeps the UI thread away from its queue
  });
  // Makes sure the UI thread is already inside the task; otherwise it might still answer the send
  // below.
  ASSERT_EQ(WaitForSingleObject(busy, 10000), WAIT_OBJECT_0);
  CloseHandle(busy);
  // A value the call would not produce by itself, to show that a send that times out leaves the
  // result alone.
  DWORD_PTR result = 7;
  SetLastError(0);
  EXPECT_EQ(SendMessageTimeoutW(hwnd, kAsk, 0, 0, SMTO_NORMAL, 100, &result), 0);
  EXPECT_EQ(GetLastError(), ERROR_TIMEOUT);
  EXPECT_EQ(result, 7u);
  SetEvent(release);
  // This function is queued behind the blocked task, so run() returns only after that task has
  // ended and a leftover kAsk would have had its chance to run.
  ui.run([] { pumpPending(); });
  EXPECT_EQ(windows->count(hwnd, kAsk), 0u) << "a message whose sender gave up is dropped";
  CloseHandle(release);
  ui.run([&] { windows.reset(); });
}

TEST(WindowThreads, PostsFromManyThreadsArriveAllAndInEachSendersOrder) {
  UiThread ui;
  auto windows = ui.run([] { return std::make_shared<TestWindows>(u"WinTestThreadsPost"); });
  const HWND hwnd = ui.run([&] { return windows->create({}, 0); });
  constexpr int kThreads = 4;
  constexpr int kPerThread = 200;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    // The sender's number t is copied because the loop changes it. It travels in wParam and the
    // running number in lParam, so the log can be checked per sender.
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i)
        EXPECT_TRUE(PostMessageW(hwnd, WM_USER, static_cast<WPARAM>(t), i));
    });
  }
  // After the joins all 800 messages are posted; the UI loop may have run some already, and the
  // pump takes those still queued.
  for (auto& p : posters) p.join();
  ui.run([] { pumpPending(); });
  // Starts at -1 so that the first number expected from each sender is 0. A lost, repeated or
  // swapped message breaks the + 1 step, while senders may interleave freely.
  std::vector<LPARAM> last(kThreads, -1);
  size_t total = 0;
  for (const auto& r : windows->log(hwnd)) {
    if (r.msg != WM_USER) continue;
    ++total;
    EXPECT_EQ(r.lParam, last[r.wParam] + 1) << "from thread " << r.wParam;
    last[r.wParam] = r.lParam;
  }
  EXPECT_EQ(total, static_cast<size_t>(kThreads * kPerThread));
  ui.run([&] { windows.reset(); });
}

TEST(WindowThreads, AThreadThatEndsTakesItsWindowsAndFailsWaitingSenders) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"WinTestThreadsEnd";
  ASSERT_NE(RegisterClassW(&wc), 0);
  std::atomic<HWND> hwnd{nullptr};
  std::thread owner([&] {
    hwnd = CreateWindowExW(0, wc.lpszClassName, u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // End, without destroying the window, once a send to it waits.
    while (!(HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE)) Sleep(1);
  });
  while (!hwnd) Sleep(1);
  // Comes back because the owner thread ends: the unanswered send fails with 0 instead of waiting
  // forever.
  EXPECT_EQ(SendMessageW(hwnd, kAsk, 0, 0), 0);
  owner.join();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(FindWindowW(wc.lpszClassName, nullptr), nullptr);
  EXPECT_TRUE(UnregisterClassW(wc.lpszClassName, nullptr)) << "the class has no windows left";
}

TEST(WindowThreads, MsgWaitWakesForHandlesPostedInputAndRunsSentMessages) {
  TestWindows windows(u"WinTestThreadsWait");
  const HWND hwnd = windows.create({}, 0);
  // Clears anything left from creation, which could otherwise end the first wait before the event
  // does.
  pumpPending();
  // Auto-reset: the wait that sees the signal consumes it, so the following waits start with the
  // event unset.
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);

  std::thread setter([&] {
    Sleep(20);
    SetEvent(event);
  });
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, 5000, QS_ALLINPUT, 0), WAIT_OBJECT_0);
  setter.join();

  std::thread poster([&] {
    Sleep(20);
    PostMessageW(hwnd, WM_USER, 0, 0);
  });
  // A result equal to the number of handles, here 1, stands for queue input; 0 stands for the
  // event.
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, 5000, QS_POSTMESSAGE, 0), WAIT_OBJECT_0 + 1);
  poster.join();
  // Input stays new until the thread looks at its queue; after that, queued input counts only
  // with MWMO_INPUTAVAILABLE.
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, 50, QS_POSTMESSAGE, 0), WAIT_OBJECT_0 + 1);
  MSG peeked;
  // PM_NOREMOVE leaves WM_USER queued but marks it as seen, so the next wait times out and the one
  // with MWMO_INPUTAVAILABLE does not.
  EXPECT_TRUE(PeekMessageW(&peeked, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, 50, QS_POSTMESSAGE, 0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, 50, QS_POSTMESSAGE, MWMO_INPUTAVAILABLE),
            WAIT_OBJECT_0 + 1);

  // A message sent meanwhile runs inside the wait, which goes on waiting for the event.
  std::thread both([&] {
    // The send returns only once the waiting thread has run the message, and the event is set
    // after that. A wait ended by the event therefore proves that the message ran inside it.
    EXPECT_EQ(SendMessageW(hwnd, WM_USER + 1, 0, 0), 0);
    SetEvent(event);
  });
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, 5000, QS_POSTMESSAGE, 0), WAIT_OBJECT_0);
  both.join();
  EXPECT_EQ(windows.count(hwnd, WM_USER + 1), 1u);
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(0, nullptr, 30, QS_ALLINPUT, MWMO_WAITALL), WAIT_FAILED);
  pumpPending();
  CloseHandle(event);
}

// Speeds up the platform clock so that periods of seconds pass quickly. The speed is restored
// after each test, since it would otherwise carry over into later tests of the program.
class TimerThreads : public ::testing::Test {
 protected:
  void SetUp() override { platform::setClockSpeed(20); }
  void TearDown() override { platform::setClockSpeed(1); }
};

TEST_F(TimerThreads, TimerFiresOnTheOwnerThreadWhenSetFromAWorker) {
  UiThread ui;
  auto windows = ui.run([] { return std::make_shared<TestWindows>(u"WinTestThreadsTimer"); });
  const HWND hwnd = ui.run([&] { return windows->create({}, 0); });
  const uint64_t start = platform::clockNowMs();
  // The worker has ended before the first tick is due, so the timer must belong to the window's
  // thread and not to the one that set it.
  std::thread([&] { EXPECT_EQ(SetTimer(hwnd, 121, 1000, nullptr), 121u); }).join();
  // The ticks are dispatched by the UiThread's own loop; pumpUntil only polls the log here, as the
  // test thread owns no window.
  ASSERT_TRUE(pumpUntil([&] { return windows->count(hwnd, WM_TIMER) >= 3; }, 60000));
  EXPECT_GE(platform::clockNowMs() - start, 3000u) << "three periods of the platform clock";
  for (const auto& r : windows->log(hwnd)) {
    if (r.msg == WM_TIMER) {
      EXPECT_EQ(r.threadId, ui.threadId());
    }
  }
  EXPECT_TRUE(KillTimer(hwnd, 121));
  EXPECT_FALSE(KillTimer(hwnd, 121));
  ui.run([&] { windows.reset(); });
}

TEST_F(TimerThreads, SetTimerAgainRestartsItWithTheNewPeriod) {
  TestWindows windows(u"WinTestTimerReset");
  const HWND hwnd = windows.create({}, 0);
  pumpPending();
  ASSERT_EQ(SetTimer(hwnd, 7, 100000, nullptr), 7u);
  ASSERT_EQ(SetTimer(hwnd, 7, 500, nullptr), 7u);  // the same id replaces, not adds
  const uint64_t start = platform::clockNowMs();
  ASSERT_TRUE(pumpUntil([&] { return windows.count(hwnd, WM_TIMER) >= 2; }, 60000));
  // Two ticks of 500 ms are due after about 1000 ms; a timer still on the first period could not
  // tick before 100000.
  EXPECT_LT(platform::clockNowMs() - start, 100000u);
  // Restarting pushes the next tick a full period out.
  windows.clear(hwnd);
  const uint64_t restarted = platform::clockNowMs();
  ASSERT_EQ(SetTimer(hwnd, 7, 4000, nullptr), 7u);
  ASSERT_TRUE(pumpUntil([&] { return windows.count(hwnd, WM_TIMER) >= 1; }, 60000));
  EXPECT_GE(platform::clockNowMs() - restarted, 4000u);
  EXPECT_EQ(windows.count(hwnd, WM_TIMER), 1u);

  // Statics, because a lambda converts to a TIMERPROC only when it captures nothing.
  static HWND s_seenWindow = nullptr;
  static UINT_PTR s_seenId = 0;
  TIMERPROC proc = [](HWND h, UINT, UINT_PTR id, DWORD) {
    s_seenWindow = h;
    s_seenId = id;
  };
  KillTimer(hwnd, 7);
  // Without a window the id passed in is not used: the call picks one and returns it, and
  // KillTimer needs that returned id.
  const UINT_PTR threadTimer = SetTimer(nullptr, 0, 50, proc);
  ASSERT_NE(threadTimer, 0u);
  ASSERT_TRUE(pumpUntil([] { return s_seenId != 0; }, 60000));
  EXPECT_EQ(s_seenWindow, nullptr);
  EXPECT_EQ(s_seenId, threadTimer);
  EXPECT_TRUE(KillTimer(nullptr, threadTimer));
}

}  // namespace
