// Message order, retrieval filters, painting and dispatch on one thread's queue.
#include <gtest/gtest.h>

#include <thread>

#include "platform/kernel.h"
#include "platform/winuser.h"
#include "window_test_support.h"

using namespace window_test;

namespace {

class Messages : public ::testing::Test {
 protected:
  // Runs before the fixture's windows are destroyed, so messages addressed to them are still taken
  // off the queue here. They are not dispatched.
  void TearDown() override {
    // Leave no quit or stray message behind for the next test of this program.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  TestWindows windows{u"WinTestMessages"};
};

// Waits (without running them) until a message sent from another thread is queued here.
void waitForSentMessage() {
  for (int i = 0; i < 5000; ++i) {
    // The high word tells which kinds of message are in the queue now. A peek would run the sent
    // message at once and spoil the order under test.
    if (HIWORD(GetQueueStatus(QS_SENDMESSAGE)) & QS_SENDMESSAGE) return;
    Sleep(1);
  }
  ADD_FAILURE() << "the sent message never arrived";
}

TEST_F(Messages, SentBeforePostedQuitAfterPostedPaintAndTimersLast) {
  const HWND hwnd = windows.create({}, WS_VISIBLE);
  // Takes creation messages and the first paint out of the way, so that the log and the queue hold
  // only what the test puts there.
  pumpPending();
  MSG msg;
  while (PeekMessageW(&msg, hwnd, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&msg);
  windows.clear(hwnd);

  PostMessageW(hwnd, WM_USER + 1, 0, 0);
  PostMessageW(hwnd, WM_USER + 2, 0, 0);
  // Called before the third message is posted, yet WM_QUIT must come after it, since it waits for
  // the queue of posted messages to run empty.
  PostQuitMessage(7);
  PostMessageW(hwnd, WM_USER + 3, 0, 0);
  InvalidateRect(hwnd, nullptr, FALSE);
  ASSERT_NE(SetTimer(hwnd, 5, 10, nullptr), 0u);
  // Three timer periods of 10 ms pass, so the timer is due before the first retrieval; even so,
  // only one WM_TIMER may come out at the end.
  Sleep(30);
  // SendMessageW blocks its caller until this thread handles the message, so it needs a thread of
  // its own. Joining that thread before the loop below would hang both.
  std::thread sender([&] { SendMessageW(hwnd, WM_USER + 9, 0, 0); });
  waitForSentMessage();

  std::vector<UINT> got;
  // GetMessageW returns 0 for WM_QUIT, which ends the loop without adding it to the list but
  // leaves it in msg, with the exit code 7 in wParam.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    got.push_back(msg.message);
    DispatchMessageW(&msg);
  }
  sender.join();
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 7u);
  EXPECT_EQ(got, (std::vector<UINT>{WM_USER + 1, WM_USER + 2, WM_USER + 3}))
      << "WM_QUIT comes once the posted messages are gone, before paint and timers";
  EXPECT_EQ(windows.messages(hwnd, {WM_USER + 9, WM_USER + 1}), (std::vector<UINT>{WM_USER + 9, WM_USER + 1}))
      << "the sent message ran inside GetMessageW before the first posted one";

  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_PAINT));
  // Until the window is validated, WM_PAINT would be produced again and the timer behind it would
  // not be reached.
  DispatchMessageW(&msg);  // DefWindowProcW validates
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_TIMER));
  EXPECT_EQ(msg.wParam, 5u);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
      << "a timer fires once per retrieval, no backlog";
  KillTimer(hwnd, 5);
}

TEST_F(Messages, PeekTakesWhatTheRangeAndWindowFilterSelect) {
  // None of the three is visible, so no WM_PAINT can turn up among the posted messages.
  const HWND a = windows.create({}, 0);
  const HWND b = windows.create({}, 0);
  const HWND child = windows.create({}, WS_CHILD, a);
  // The wParams 1 to 5 tell the messages apart, and the table below names them by these numbers.
  PostMessageW(a, WM_USER + 1, 1, 0);
  PostMessageW(b, WM_USER + 2, 2, 0);
  PostMessageW(nullptr, WM_USER + 3, 3, 0);
  PostMessageW(child, WM_USER + 4, 4, 0);
  PostMessageW(a, WM_APP + 5, 5, 0);

  struct Case {
    const char* name;
    HWND filter;
    UINT min, max;
    UINT remove;
    WPARAM expected;  // 0: nothing
  };
  // The handle value -1 asks for messages posted to the thread itself, with no window.
  const HWND threadOnly = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
  // Each row works on what the rows before it left, so their order matters: 2 goes first, 1 is
  // looked at and then taken, then 3, 4 and 5. A range of 0 to 0 means no range. In the fifth row
  // a's own message is WM_APP + 5, outside the range, so the child's is found.
  const Case cases[] = {
      {"range selects b's message", nullptr, WM_USER + 2, WM_USER + 2, PM_REMOVE, 2},
      {"window filter, not removed", a, 0, 0, PM_NOREMOVE, 1},
      {"still there", a, 0, 0, PM_REMOVE, 1},
      {"thread messages only", threadOnly, 0, 0, PM_REMOVE, 3},
      {"a window filter takes its children's", a, WM_USER, WM_USER + 100, PM_REMOVE, 4},
      {"range above WM_APP", nullptr, WM_APP, WM_APP + 10, PM_REMOVE, 5},
      {"empty range", nullptr, WM_USER + 50, WM_USER + 60, PM_REMOVE, 0},
      {"nothing left", nullptr, 0, 0, PM_REMOVE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MSG msg{};
    const BOOL got = PeekMessageW(&msg, c.filter, c.min, c.max, c.remove);
    EXPECT_EQ(got != FALSE, c.expected != 0);
    if (got) {
      EXPECT_EQ(msg.wParam, c.expected);
    }
  }
  DestroyWindow(b);
  MSG msg;
  // An error is -1 and not 0, so a loop that only tests for nonzero would run on.
  EXPECT_EQ(GetMessageW(&msg, b, 0, 0), -1) << "a filter window that is gone";
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Messages, PaintRequestsCoalesceIntoOneUpdateRectangle) {
  std::vector<RECT> painted;
  const HWND hwnd = windows.create([&](HWND h, UINT msg, WPARAM, LPARAM) -> std::optional<LRESULT> {
    if (msg != WM_PAINT) return std::nullopt;
    PAINTSTRUCT ps;
    // BeginPaint hands over the update rectangle and validates it; without that call WM_PAINT
    // would keep coming.
    BeginPaint(h, &ps);
    painted.push_back(ps.rcPaint);
    EndPaint(h, &ps);
    return 0;
  });
  pumpPending();
  painted.clear();
  windows.clear(hwnd);

  const RECT first{10, 10, 20, 20};
  const RECT second{100, 50, 120, 60};
  InvalidateRect(hwnd, &first, FALSE);
  // The two areas do not touch, so the update rectangle is the smallest one around both: left 10,
  // top 10, right 120, bottom 60. Only this call asks for erasing, and that request must hold for
  // the joint paint.
  InvalidateRect(hwnd, &second, TRUE);
  PostMessageW(hwnd, WM_USER, 0, 0);
  RECT update;
  EXPECT_TRUE(GetUpdateRect(hwnd, &update, FALSE));
  EXPECT_EQ(update.left, 10);
  EXPECT_EQ(update.bottom, 60);
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER)) << "WM_PAINT waits for the posted message";
  pumpPending();
  ASSERT_EQ(painted.size(), 1u);
  EXPECT_EQ(painted[0].left, 10);
  EXPECT_EQ(painted[0].top, 10);
  EXPECT_EQ(painted[0].right, 120);
  EXPECT_EQ(painted[0].bottom, 60);
  EXPECT_EQ(windows.count(hwnd, WM_ERASEBKGND), 1u) << "one InvalidateRect asked for erasing";
  EXPECT_FALSE(GetUpdateRect(hwnd, &update, FALSE));

  // Validating a band that spans the update area cuts it; validating all of it leaves nothing.
  const RECT all{0, 0, 240, 100};
  InvalidateRect(hwnd, &all, FALSE);
  const RECT top{0, 0, 240, 40};
  // The band covers the full width, so what remains is still a rectangle, from y 40 to 100. With
  // nullptr the whole window is validated.
  ValidateRect(hwnd, &top);
  EXPECT_TRUE(GetUpdateRect(hwnd, &update, FALSE));
  EXPECT_EQ(update.top, 40);
  ValidateRect(hwnd, nullptr);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));

  // A hidden window is not painted; UpdateWindow paints at once without the queue.
  ShowWindow(hwnd, SW_HIDE);
  InvalidateRect(hwnd, nullptr, FALSE);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
  ShowWindow(hwnd, SW_SHOWNA);
  // Forgets earlier paints, so that the one counted below is the one made inside UpdateWindow; no
  // message is pumped in between.
  painted.clear();
  UpdateWindow(hwnd);
  EXPECT_EQ(painted.size(), 1u);
}

TEST_F(Messages, DispatchCallsOnlyTheProcedureOfARealTimer) {
  // Static because a lambda used as a TIMERPROC cannot capture anything. They are set to zero on
  // each run, since statics keep their values when a test is repeated.
  static int s_forged = 0;
  static int s_real = 0;
  s_forged = s_real = 0;
  TIMERPROC forged = [](HWND, UINT, UINT_PTR, DWORD) { ++s_forged; };
  TIMERPROC real = [](HWND, UINT, UINT_PTR, DWORD) { ++s_real; };
  const HWND hwnd = windows.create({}, 0);
  // No timer with id 3 exists, so the address in lParam must not be called.
  PostMessageW(hwnd, WM_TIMER, 3, reinterpret_cast<LPARAM>(forged));
  ASSERT_NE(SetTimer(hwnd, 4, 10, real), 0u);
  ASSERT_TRUE(pumpUntil([] { return s_real > 0; }));
  EXPECT_EQ(s_forged, 0);
  // The real timer's messages go to its procedure and not to the window, so the forged one is the
  // only WM_TIMER in the log.
  EXPECT_EQ(windows.count(hwnd, WM_TIMER), 1u) << "the forged message reached the window as a plain WM_TIMER";
  KillTimer(hwnd, 4);
}

TEST_F(Messages, KeysAreTranslatedIntoCharacters) {
  const HWND hwnd = windows.create({}, 0);
  // No Shift is down, so the key A gives a lower-case a. The arrow key stands for no character and
  // must add no WM_CHAR.
  PostMessageW(hwnd, WM_KEYDOWN, 'A', 1);
  PostMessageW(hwnd, WM_KEYDOWN, VK_LEFT, 1);
  pumpPending();
  const auto log = windows.log(hwnd);
  std::vector<WPARAM> chars;
  for (const auto& r : log) {
    if (r.msg == WM_CHAR) chars.push_back(r.wParam);
  }
  EXPECT_EQ(chars, std::vector<WPARAM>{'a'});
}

}  // namespace
