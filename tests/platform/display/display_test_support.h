// A fresh device with a visible top-level window in front, whose posted messages the test reads.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/kernel.h"
#include "platform/linux/display/display_memory.h"
#include "platform/winuser.h"
#include "support/temp_device.h"

namespace display_test {

inline LRESULT testWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hWnd, msg, wParam, lParam);
}

class DisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_device = std::make_unique<TempDevice>();
    ASSERT_TRUE(m_device->ok());
    WNDCLASSW wc{};
    wc.lpfnWndProc = testWindowProc;
    wc.lpszClassName = u"DisplayTestWindow";
    RegisterClassW(&wc);  // a class left from an earlier test is fine
    m_window = CreateWindowExW(0, u"DisplayTestWindow", u"display test", WS_POPUP | WS_VISIBLE, 0, 0,
                               platform::kDisplayWidth, platform::kDisplayHeight, nullptr, nullptr, nullptr,
                               nullptr);
    ASSERT_NE(m_window, nullptr);
    SetForegroundWindow(m_window);
    SetFocus(m_window);
    drain();
  }
  void TearDown() override {
    if (m_window) DestroyWindow(m_window);
    drain();
    m_device.reset();
  }

  // Posted messages of the given kinds that reached the window, in order (others are dispatched).
  std::vector<MSG> take(std::initializer_list<UINT> kinds) {
    std::vector<MSG> got;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (std::find(kinds.begin(), kinds.end(), msg.message) != kinds.end()) {
        got.push_back(msg);
      } else {
        DispatchMessageW(&msg);
      }
    }
    return got;
  }
  void drain() { take({}); }

  HWND window() const { return m_window; }
  const TempDevice& device() const { return *m_device; }

 private:
  std::unique_ptr<TempDevice> m_device;
  HWND m_window = nullptr;
};

}  // namespace display_test
