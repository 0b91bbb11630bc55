// Registry change notifications posted to a window: wParam carries the user data, lParam the new DWORD.
#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "platform/linux/registry/registry_service.h"
#include "platform/registry.h"
#include "platform/winuser.h"
#include "support/process.h"
#include "support/temp_device.h"
#include "tool_path.h"

namespace {

// Checks that a watched registry value turns a change into a message posted to a window. The
// fixture makes a window and a temporary device, watch() ties a value to a message number, and the
// change comes from the registry tool in another process or from RegistrySetDWORD in this one.
// next() then polls the window's queue for that message number. Watches within one test use
// different numbers, so that waiting for one leaves the other's messages queued.
constexpr UINT kSlideKeyMessage = 1340;
constexpr UINT kPolicyMessage = 1342;

LRESULT quietProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hWnd, msg, wParam, lParam);
}

class RegistryWindowThreads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_device.ok());
    WNDCLASSW wc{};
    wc.lpfnWndProc = quietProc;
    wc.lpszClassName = u"RegistryNotifyTest";
    RegisterClassW(&wc);
    m_window =
        CreateWindowExW(0, u"RegistryNotifyTest", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_window, nullptr);
  }
  // The notifications are closed while the window they post to still exists, and the class goes
  // last because it cannot be unregistered while a window of it is alive.
  void TearDown() override {
    for (HREGNOTIFY h : m_handles) {
      RegistryCloseNotification(h);
    }
    DestroyWindow(m_window);
    UnregisterClassW(u"RegistryNotifyTest", nullptr);
  }

  void watch(const char16_t* key, const char16_t* value, UINT msg, DWORD user) {
    HREGNOTIFY h = nullptr;
    // A failed ASSERT leaves only this helper, not the test, so a refused registration stores no
    // handle for TearDown.
    ASSERT_EQ(RegistryNotifyWindow(HKEY_LOCAL_MACHINE, key, value, m_window, msg, user, nullptr, &h), S_OK);
    m_handles.push_back(h);
  }

  // The next notification message for the window, waiting with a generous bound.
  std::optional<MSG> next(UINT msg) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    MSG m{};
    while (std::chrono::steady_clock::now() < deadline) {
      if (PeekMessageW(&m, m_window, msg, msg, PM_REMOVE)) {
        return m;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::nullopt;
  }

  void tool(const std::vector<std::string>& args) {
    // The device root comes first, so that the tool in its own process changes the registry this
    // test is watching.
    std::vector<std::string> all = {"--device", m_device.root().string()};
    all.insert(all.end(), args.begin(), args.end());
    const ProcessResult r = RunProcess(registryToolPath(), all, {});
    ASSERT_EQ(r.exitCode, 0) << r.output;
  }

  TempDevice m_device;
  HWND m_window = nullptr;
  std::vector<HREGNOTIFY> m_handles;
};

TEST_F(RegistryWindowThreads, AChangeByAnotherProcessPostsTheNewValue) {
  watch(u"System\\GDI\\ROTATION", u"SlideKey", kSlideKeyMessage, 77);
  watch(u"System\\Pictures\\Camera\\OEM\\DisablingConditions", u"CSPValue", kPolicyMessage, 0xFFFFFFFF);

  tool({"set", "HKLM\\System\\GDI\\ROTATION", "SlideKey", "dword", "1"});
  auto m = next(kSlideKeyMessage);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->hwnd, m_window);
  EXPECT_EQ(m->wParam, 77u);
  EXPECT_EQ(m->lParam, 1);

  // The full 32 bits arrive in both parameters, without sign extension.
  tool(
      {"set", "HKLM\\System\\Pictures\\Camera\\OEM\\DisablingConditions", "CSPValue", "dword", "0x80000001"});
  m = next(kPolicyMessage);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(static_cast<DWORD>(m->wParam), 0xFFFFFFFFu);
  EXPECT_EQ(static_cast<DWORD>(m->lParam), 0x80000001u);
  // Zero-extended, 0x80000001 is 2147483649. Sign-extended it would be negative and still pass the
  // comparison above, which looks at the low 32 bits only.
  EXPECT_GT(m->lParam, 0);

  // A value that is not a DWORD, and a deletion, carry 0.
  tool({"set", "HKLM\\System\\GDI\\ROTATION", "SlideKey", "string", "out"});
  m = next(kSlideKeyMessage);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->lParam, 0);
  // No value name is given, so the whole key goes, and the watch on SlideKey must still report it.
  tool({"delete", "HKLM\\System\\GDI\\ROTATION"});
  m = next(kSlideKeyMessage);
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->lParam, 0);
}

TEST_F(RegistryWindowThreads, ClosedNotificationsPostNothing) {
  watch(u"System\\GDI\\ROTATION", u"SlideKey", kSlideKeyMessage, 1);
  watch(u"System\\GDI\\ROTATION", u"SlideKey", kPolicyMessage, 2);  // stays open: shows a check ran
  ASSERT_EQ(RegistryCloseNotification(m_handles.front()), S_OK);
  // Dropped from the list so that TearDown does not close the same handle twice.
  m_handles.erase(m_handles.begin());
  ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, u"System\\GDI\\ROTATION", u"SlideKey", 1), S_OK);
  ASSERT_TRUE(next(kPolicyMessage).has_value());
  MSG m{};
  // The message from the open watch has already arrived for the same change, so a single look
  // without waiting is enough here.
  EXPECT_FALSE(PeekMessageW(&m, m_window, kSlideKeyMessage, kSlideKeyMessage, PM_REMOVE));
}

}  // namespace
