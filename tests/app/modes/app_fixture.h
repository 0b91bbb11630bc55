// The real application object on a fresh device with the simulated camera driver: started the way
// WinMain starts it (settings, windows, OnCreate, activation), driven by messages and the pump.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "app/app_defs.h"
#include "app/main_window.h"
#include "app/win_main.h"
#include "app/zo_camera_app.h"
#include "base/error.h"
#include "base/registry_path.h"
#include "platform/kernel.h"
#include "platform/winuser.h"
#include "platform/linux/kernel/device_control.h"
#include "support/app_process.h"
#include "support/temp_device.h"

namespace app_test {

// Runs a shell command of the test (an independent reader of what the program wrote); its output.
inline std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// Profile indexes of the device's default profile table.
inline constexpr int kPhoto = 0;
inline constexpr int kVideo = 1;
inline constexpr int kContact = 3;
inline constexpr int kPanorama = 5;
inline constexpr int kBurst = 6;
inline constexpr int kSports = 7;

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_device = std::make_unique<TempDevice>(true);
    ASSERT_TRUE(m_device->ok());
    RegisterClassesOnce();
    m_app = std::make_unique<CZOCameraApp>();
    m_app->m_nSensorType = 0x1004;
    m_app->m_dwRecMemLimit = 524288;  // what RegisterWindowClasses reads on a new device
    m_app->m_hInstance = GetModuleHandleW(nullptr);
  }
  void TearDown() override {
    Close();
    m_app.reset();
    platform::setAvailableMemory(platform::kDefaultAvailableMemory);
    platform::clearStorageLimit(u"");
    m_device.reset();
  }

  // What a test changes in the registry before the start goes here; then the start itself.
  void Start(LPCWSTR pszCommandLine = u"") {
    ASSERT_EQ(InitInstance(*m_app, pszCommandLine, SW_SHOW), 1) << Trace();
    Pump();
  }
  // Starts and waits for the camera view and the preview.
  void StartPreview() {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_TRUE(App().IsCameraView()) << Trace();
    ASSERT_EQ(App().BaseModeBits(), CM_PREVIEW) << Trace();
  }
  void Close() {
    if (m_app && m_app->m_hWnd) {
      SendMessageW(m_app->m_hWnd, WM_CLOSE, 0, 0);
      Pump();
    }
  }

  // Dispatches everything queued for this thread (a quit message is dropped).
  static void Pump() { app_process::Pump(); }
  // Pumps until bDone holds (a focus or a shot takes a few driver callbacks); false after ~4 s.
  static bool PumpUntil(const std::function<bool()>& bDone) {
    for (int i = 0; i < 800; ++i) {
      Pump();
      if (bDone()) return true;
      Sleep(5);
    }
    return false;
  }
  // The shots the driver delivered: each takes two capture callbacks.
  int Shots() const { return TraceCount(" CaptureCBFcn -") / 2; }
  LRESULT Send(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendMessageW(Window(), uMsg, wParam, lParam);
  }
  void Post(UINT uMsg, WPARAM wParam = 0, LPARAM lParam = 0) {
    ASSERT_TRUE(PostMessageW(Window(), uMsg, wParam, lParam));
    Pump();
  }
  void KeyDown(UINT nKey) { Post(WM_KEYDOWN, nKey, 1); }
  LRESULT CopyData(ULONG_PTR dwData, const void* pData, DWORD cbData) {
    COPYDATASTRUCT cds{};
    cds.dwData = dwData;
    cds.cbData = cbData;
    cds.lpData = const_cast<void*>(pData);
    const LRESULT r = Send(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    Pump();
    return r;
  }
  // Makes profile nIndex current the way a profile command does.
  void UseProfile(int nIndex) {
    ASSERT_EQ(App().OnCommand(IDC_CMD_SELECT_PROFILE + static_cast<UINT>(nIndex), 0, 0), 0);
    Pump();
    ASSERT_EQ(App().m_prefs.nProfileIndex(), nIndex);
  }

  CZOCameraApp& App() { return *m_app; }
  HWND Window() const { return m_app->m_hWnd; }
  TempDevice& Device() { return *m_device; }
  bool HasMode(DWORD dwFlags) const { return (m_app->CurrentMode() & dwFlags) == dwFlags; }

  std::string Trace() const {
    std::ifstream in(m_device->root() / "trace.log", std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  bool TraceHas(const std::string& text) const { return Trace().find(text) != std::string::npos; }
  // Where text occurs first, npos when not.
  size_t TraceAt(const std::string& text) const { return Trace().find(text); }
  int TraceCount(const std::string& text) const {
    const std::string trace = Trace();
    int n = 0;
    for (size_t at = trace.find(text); at != std::string::npos; at = trace.find(text, at + text.size())) ++n;
    return n;
  }

 private:
  static void RegisterClassesOnce() { app_process::RegisterClassesOnce(); }

  std::unique_ptr<TempDevice> m_device;
  std::unique_ptr<CZOCameraApp> m_app;
};

}  // namespace app_test
