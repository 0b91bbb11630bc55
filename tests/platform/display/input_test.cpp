// The device's keys and stylus as device control and the host window send them.
#include <gtest/gtest.h>

#include "display_test_support.h"
#include "platform/kernel.h"
#include "platform/linux/display/device_input.h"
#include "platform/linux/display/display.h"

namespace display_test {
namespace {

// Sends key, tap and stylus commands through runDisplayCommand and checks the window messages and
// named events they cause. Input goes to the window in front, which the base fixture creates and
// focuses. run issues one command and keeps its reply, and take then empties the message queue, so
// each step has to collect its messages before the next one adds more.
class DeviceInput : public DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    ASSERT_EQ(GetForegroundWindow(), window()) << "the test window is in front";
    // Auto-reset and initially unset, so a successful wait uses the signal up and each press or
    // release is counted once. The name is what connects this handle with the code that signals
    // the event.
    m_pressed = CreateEventW(nullptr, FALSE, FALSE, u"EVT_AF_PRESSED");
    m_released = CreateEventW(nullptr, FALSE, FALSE, u"EVT_AF_RELEASE");
  }
  void TearDown() override {
    // A key still held would make the next test's press of it be ignored. This runs before the
    // base teardown so that any messages it causes are drained with the window.
    platform::releaseAllDeviceKeys();
    CloseHandle(m_pressed);
    CloseHandle(m_released);
    DisplayTest::TearDown();
  }
  // The first element is the command name and the rest are its arguments, so args must not be
  // empty. The reply is kept even on failure, for use in messages.
  bool run(std::vector<std::string> args) {
    std::string reply;
    const std::string name = args.front();
    args.erase(args.begin());
    const bool ok = platform::runDisplayCommand(name, args, reply);
    m_reply = reply;
    return ok;
  }
  HANDLE m_pressed = nullptr;
  HANDLE m_released = nullptr;
  std::string m_reply;
};

TEST_F(DeviceInput, PlainKeysReachTheFocusWindow) {
  const struct {
    const char* name;
    UINT vk;
  } keys[] = {{"action", VK_RETURN}, {"up", VK_UP},        {"down", VK_DOWN},    {"left", VK_LEFT},
              {"right", VK_RIGHT},   {"soft1", VK_TSOFT1}, {"soft2", VK_TSOFT2}, {"power", VK_F18}};
  for (const auto& k : keys) {
    SCOPED_TRACE(k.name);
    ASSERT_TRUE(run({"key", k.name})) << m_reply;
    // Without a third argument the command sends both the press and the release.
    const auto got = take({WM_KEYDOWN, WM_KEYUP});
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].message, WM_KEYDOWN);
    EXPECT_EQ(got[0].wParam, k.vk);
    EXPECT_EQ(got[0].hwnd, window());
    EXPECT_EQ(got[1].message, WM_KEYUP);
    EXPECT_EQ(got[1].wParam, k.vk);
  }
}

TEST_F(DeviceInput, AKeyHeldDownIsNotPressedAgain) {
  ASSERT_TRUE(run({"key", "up", "down"}));
  // Repeating a state is accepted as a command but posts nothing, so four commands end in two
  // messages.
  ASSERT_TRUE(run({"key", "up", "down"}));
  ASSERT_TRUE(run({"key", "up", "up"}));
  ASSERT_TRUE(run({"key", "up", "up"}));
  const auto got = take({WM_KEYDOWN, WM_KEYUP});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, WM_KEYDOWN);
  EXPECT_EQ(got[1].message, WM_KEYUP);
}

TEST_F(DeviceInput, TheCameraKeyHasTwoStages) {
  // Half press: focus events only.
  ASSERT_TRUE(run({"key", "camera-half", "down"}));
  EXPECT_EQ(WaitForSingleObject(m_pressed, 0), WAIT_OBJECT_0);
  ASSERT_TRUE(run({"key", "camera-half", "up"}));
  EXPECT_EQ(WaitForSingleObject(m_released, 0), WAIT_OBJECT_0);
  // A half press posts no key message, even though both of its commands succeed.
  EXPECT_TRUE(take({WM_KEYDOWN, WM_KEYUP, WM_HOTKEY}).empty());

  // Full press: through the first stage, then the camera key as the program registered it.
  ASSERT_TRUE(RegisterHotKey(window(), 21043, MOD_WIN, platform::kCameraKeyVk));
  ASSERT_TRUE(run({"key", "camera", "down"}));
  EXPECT_EQ(WaitForSingleObject(m_pressed, 0), WAIT_OBJECT_0);
  // A zero timeout only polls. The release event must not come while the key is still down.
  EXPECT_EQ(WaitForSingleObject(m_released, 0), WAIT_TIMEOUT);
  auto got = take({WM_HOTKEY, WM_KEYDOWN});
  // Both kinds were asked for, so a size of 1 shows that the registered hot key replaces the plain
  // key-down message.
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].message, WM_HOTKEY);
  EXPECT_EQ(got[0].wParam, 21043u);
  // WM_HOTKEY carries the virtual key in the high word of lParam and the modifiers in the low
  // word.
  EXPECT_EQ(HIWORD(static_cast<DWORD_PTR>(got[0].lParam)), platform::kCameraKeyVk);
  ASSERT_TRUE(run({"key", "camera", "up"}));
  EXPECT_EQ(WaitForSingleObject(m_released, 0), WAIT_OBJECT_0) << "letting go ends the half press too";
  UnregisterHotKey(window(), 21043);
}

TEST_F(DeviceInput, TapsArriveAtClientCoordinatesOfTheForegroundWindow) {
  ASSERT_TRUE(run({"tap", "17", "300"})) << m_reply;
  auto got = take({WM_LBUTTONDOWN, WM_LBUTTONUP});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].message, WM_LBUTTONDOWN);
  EXPECT_EQ(got[0].wParam, MK_LBUTTON);
  // The test window fills the display from (0, 0), so client and display coordinates are the same
  // here.
  EXPECT_EQ(LOWORD(static_cast<DWORD_PTR>(got[0].lParam)), 17);
  EXPECT_EQ(HIWORD(static_cast<DWORD_PTR>(got[0].lParam)), 300);
  EXPECT_EQ(got[1].message, WM_LBUTTONUP);

  // A window lower on the display gets its own client coordinates.
  HWND lower = CreateWindowExW(0, u"DisplayTestWindow", u"lower", WS_POPUP | WS_VISIBLE, 0, 100, 240, 220,
                               nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(lower, nullptr);
  SetForegroundWindow(lower);
  ASSERT_TRUE(run({"stylus", "40", "150", "down"}));
  ASSERT_TRUE(run({"stylus", "41", "151", "move"}));
  ASSERT_TRUE(run({"stylus", "42", "152", "up"}));
  got = take({WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP});
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].hwnd, lower);
  // The window starts at row 100, so display row 150 is its client row 50. Its left edge is at 0,
  // which leaves the columns unchanged.
  EXPECT_EQ(HIWORD(static_cast<DWORD_PTR>(got[0].lParam)), 50);
  EXPECT_EQ(got[1].message, WM_MOUSEMOVE);
  EXPECT_EQ(got[1].wParam, MK_LBUTTON);
  EXPECT_EQ(got[2].message, WM_LBUTTONUP);
  EXPECT_EQ(LOWORD(static_cast<DWORD_PTR>(got[2].lParam)), 42);
  DestroyWindow(lower);
}

TEST_F(DeviceInput, BadCommandsAreReportedNotSent) {
  // 240 and 320 are the first coordinates off the display, whose last pixel is (239, 319). The
  // other rows have missing arguments, unknown words or a number that does not parse.
  const std::vector<std::vector<std::string>> bad = {
      {"key"},
      {"key", "enter"},
      {"key", "up", "twice"},
      {"tap", "1"},
      {"tap", "x", "1"},
      {"tap", "240", "10"},
      {"tap", "-1", "10"},
      {"tap", "10", "320"},
      {"stylus", "1", "2", "hover"},
  };
  for (const auto& args : bad) {
    std::string line;
    for (const auto& a : args) line += a + " ";
    EXPECT_FALSE(run(args)) << line;
    EXPECT_FALSE(m_reply.empty()) << line;
  }
  // Checked once after the whole table, since nothing has read the queue in between.
  EXPECT_TRUE(take({WM_KEYDOWN, WM_KEYUP, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_MOUSEMOVE}).empty());
}

}  // namespace
}  // namespace display_test
