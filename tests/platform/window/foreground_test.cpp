// The device's one foreground window, activation messages, focus, hot keys and device input.
#include <gtest/gtest.h>

#include "platform/kernel.h"
#include "platform/winuser.h"
#include "platform/linux/window/device_input.h"
#include "platform/linux/window/window_table.h"
#include "window_test_support.h"

using namespace window_test;

namespace {

const HWND kShell = WindowIdToHandle(platform::win::kShellWindowId);

class Foreground : public ::testing::Test {
 protected:
  TestWindows windows{u"WinTestForeground"};

  // The WM_ACTIVATE states the window received, in order.
  std::vector<WORD> activations(HWND hwnd) {
    std::vector<WORD> out;
    for (const auto& r : windows.log(hwnd)) {
      // The low word of wParam holds the state; the high word says whether the window is minimized
      // and would spoil the comparison.
      if (r.msg == WM_ACTIVATE) out.push_back(LOWORD(r.wParam));
    }
    return out;
  }
};

TEST_F(Foreground, SwitchingSendsInactiveToTheLoserAndActiveToTheWinner) {
  // Each new visible window takes the foreground, so a has been activated and deactivated again by
  // the time b exists.
  const HWND a = windows.create();
  const HWND b = windows.create();
  EXPECT_EQ(GetForegroundWindow(), b);
  EXPECT_EQ(activations(a), (std::vector<WORD>{WA_ACTIVE, WA_INACTIVE}));
  EXPECT_EQ(activations(b), (std::vector<WORD>{WA_ACTIVE}));
  EXPECT_EQ(lastOf(windows.log(a), WM_ACTIVATE)->lParam, static_cast<LPARAM>(HandleToWindowId(b)))
      << "lParam names the other window";

  EXPECT_TRUE(SetForegroundWindow(a));
  // Succeeds without doing anything, so the lists below grow by one entry for each window and not
  // by two.
  EXPECT_TRUE(SetForegroundWindow(a)) << "again: no messages";
  EXPECT_EQ(activations(a), (std::vector<WORD>{WA_ACTIVE, WA_INACTIVE, WA_ACTIVE}));
  EXPECT_EQ(activations(b), (std::vector<WORD>{WA_ACTIVE, WA_INACTIVE}));
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_EQ(GetFocus(), a);

  // Another program comes to the front: the device shell takes the foreground.
  EXPECT_TRUE(SetForegroundWindow(kShell));
  EXPECT_EQ(GetForegroundWindow(), kShell);
  EXPECT_EQ(activations(a).back(), WA_INACTIVE);
  // The shell is not a window of this thread, so the thread is left without an active window.
  EXPECT_EQ(GetActiveWindow(), nullptr);
  EXPECT_FALSE(SetForegroundWindow(WindowIdToHandle(0x7FFFFFF0)));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_WINDOW_HANDLE);
}

TEST_F(Foreground, HidingOrDestroyingTheForegroundWindowPassesItOn) {
  // Stays visible but disabled for the whole test, so it must be passed over both on creation and
  // when a successor is sought at the end.
  const HWND disabled = windows.create({}, WS_VISIBLE | WS_DISABLED);
  const HWND a = windows.create();
  const HWND b = windows.create();
  EXPECT_NE(GetForegroundWindow(), disabled) << "a disabled window is not activated";
  ASSERT_EQ(GetForegroundWindow(), b);
  ShowWindow(b, SW_HIDE);
  EXPECT_EQ(GetForegroundWindow(), a) << "the next visible enabled window of the program";
  EXPECT_EQ(activations(a).back(), WA_ACTIVE);
  // b is hidden and the first window is disabled, so no window of this program can take over.
  DestroyWindow(a);
  EXPECT_EQ(GetForegroundWindow(), kShell) << "no candidate left: the shell";
  EXPECT_EQ(activations(a).back(), WA_INACTIVE) << "the destroyed window was told first";
}

// Activation bookkeeping shared with a second UI thread.
class ForegroundThreads : public Foreground {};

TEST_F(ForegroundThreads, ActivationFromAnotherThreadArrivesOnTheOwnerThread) {
  const HWND a = windows.create();
  // Must outlive others, whose windows live on this thread.
  UiThread ui;
  std::shared_ptr<TestWindows> others =
      ui.run([] { return std::make_shared<TestWindows>(u"WinTestForegroundUi"); });
  // Created without WS_VISIBLE so that it is not activated yet; the wait below counts exactly one
  // WM_ACTIVATE.
  const HWND b = ui.run([&] { return others->create({}, 0); });
  EXPECT_TRUE(SetForegroundWindow(b));
  // The activation is handled on the other thread in its own time, so it is waited for while this
  // thread goes on pumping its own messages.
  ASSERT_TRUE(pumpUntil([&] { return others->count(b, WM_ACTIVATE) == 1; }));
  EXPECT_EQ(others->log(b).back().threadId, ui.threadId());
  EXPECT_EQ(activations(a).back(), WA_INACTIVE);
  // The active window is kept per thread, so the question has to be asked on b's thread.
  EXPECT_EQ(ui.run([] { return GetActiveWindow(); }), b);
  ui.run([&] { others.reset(); });
}

TEST_F(Foreground, HotKeysAndKeysReachTheirWindows) {
  const HWND a = windows.create();
  const HWND child = windows.create({}, WS_CHILD | WS_VISIBLE, a);
  ASSERT_TRUE(RegisterHotKey(a, 21043, MOD_WIN, VK_APP5));
  // A key and its modifiers can be registered once, whichever window or id asks for them again.
  EXPECT_FALSE(RegisterHotKey(child, 1, MOD_WIN, VK_APP5));
  EXPECT_EQ(GetLastError(), ERROR_HOTKEY_ALREADY_REGISTERED);
  ASSERT_TRUE(RegisterHotKey(a, 7, MOD_KEYUP, VK_F10));
  // With the focus on the child, ordinary keys go there while the hot keys still go to a, so the
  // two routes can be told apart.
  SetFocus(child);

  struct Case {
    const char* name;
    UINT vk;
    bool down;
    HWND target;
    UINT msg;
    WPARAM wParam;
    LPARAM lParam;
  };
  // The lParam of WM_HOTKEY carries the modifiers in its low word and the key in its high word;
  // the wParam is the id given at registration.
  const Case cases[] = {
      {"camera key press", VK_APP5, true, a, WM_HOTKEY, 21043, MAKELPARAM(MOD_WIN, VK_APP5)},
      {"with MOD_KEYUP also the release", VK_F10, false, a, WM_HOTKEY, 7, MAKELPARAM(MOD_KEYUP, VK_F10)},
      {"other keys go to the focus window", VK_RETURN, true, child, WM_KEYDOWN, VK_RETURN, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Emptied for each row, so that a match cannot come from an earlier key.
    windows.clear(c.target);
    EXPECT_TRUE(platform::deliverKey(c.vk, c.down));
    // The key only reaches the window's log once this thread has taken it from its queue.
    pumpPending();
    const auto log = windows.log(c.target);
    auto it = std::find_if(log.begin(), log.end(), [&](const Received& r) { return r.msg == c.msg; });
    ASSERT_NE(it, log.end());
    EXPECT_EQ(it->wParam, c.wParam);
    EXPECT_EQ(it->lParam, c.lParam);
  }
  windows.clear(a);
  EXPECT_TRUE(platform::deliverKey(VK_APP5, false));
  pumpPending();
  EXPECT_EQ(windows.count(a, WM_HOTKEY), 0u) << "no release without MOD_KEYUP";
  EXPECT_TRUE(UnregisterHotKey(a, 21043));
  // The first call already removed the registration, so there is nothing left under this id.
  EXPECT_FALSE(UnregisterHotKey(a, 21043));

  // keybd_event takes the same road.
  windows.clear(child);
  keybd_event(0xF1, 0, KEYEVENTF_KEYUP | KEYEVENTF_SILENT, 0);
  pumpPending();
  ASSERT_EQ(windows.count(child, WM_KEYUP), 1u);

  // A tap lands on the deepest window under the point, in its client coordinates (the child
  // sits 26 pixels into its parent, which sits 26 pixels down the screen).
  windows.clear(child);
  EXPECT_TRUE(platform::deliverPointer(WM_LBUTTONDOWN, POINT{100, 200}));
  pumpPending();
  const auto log = windows.log(child);
  auto tap = std::find_if(log.begin(), log.end(), [](const Received& r) { return r.msg == WM_LBUTTONDOWN; });
  ASSERT_NE(tap, log.end());
  EXPECT_EQ(LOWORD(tap->lParam), 100);
  // 200 less 26 for the parent and 26 for the child gives 148; x stays 100 because neither window
  // is shifted sideways.
  EXPECT_EQ(HIWORD(tap->lParam), 200 - 52);
  EXPECT_EQ(tap->wParam, static_cast<WPARAM>(MK_LBUTTON));
}

}  // namespace
