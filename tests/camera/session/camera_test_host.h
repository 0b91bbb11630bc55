// A stand-in for the application object behind ICameraHost, a window to own timers and receive
// posted messages, and trace-log reading, for the camera session and preview tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera_host.h"
#include "platform/kernel.h"
#include "platform/linux/kernel/utf.h"
#include "platform/linux/text/trace.h"
#include "platform/winuser.h"
#include "support/temp_device.h"

namespace camera_test {

// The picture fields of the preferences block as a fresh start leaves them.
struct TestPictureSettings {
  // PictureSettings() hands these over field by field under the same names, so a field added here
  // must be added there too.
  int32_t nBrightnessMain = -1;
  int32_t nBrightnessSecond = -1;
  std::array<int32_t, 6> anDefaultLevel{-1, -1, -1, -1, -1, -1};
  std::array<int32_t, 6> anLevel{-1, -1, -1, -1, -1, -1};
  std::array<int32_t, 5> anPresetLevel{3, 3, 3, 3, 3};
  uint8_t byFlicker = 2;
  uint8_t byColorProperty = 2;
  uint8_t byWhiteBalance = 1;
  uint8_t byEffect = 1;
  uint8_t byZoomIndex = 0;
  DWORD dwMetering = 0;
  uint8_t byStoredColorProperty = 0;
};

// Empty callbacks, one for each signature, for tests that need a callback pointer that is not null
// but do not look at frames.
inline void NoCapture(LPBYTE, DWORD, DWORD) {}
inline void NoSports(LPBYTE, DWORD) {}
inline void NoBurst(LPBYTE) {}
inline void NoRecord(LPBYTE, DWORD, DWORD) {}

inline constexpr DWORD kStill = CameraProfileInfo::PROP_STILL;
inline constexpr DWORD kVideo = CameraProfileInfo::PROP_VIDEO;

// Profile fields not named here keep their own defaults.
inline CameraProfileInfo Profile(CameraCaptureType type, DWORD dwProperty, int nSize) {
  return CameraProfileInfo{
      .dwType = static_cast<DWORD>(type), .dwProperty = dwProperty, .nCaptureSize = nSize};
}

// Questions from the session are answered from public fields, and its commands are counted or
// recorded. A test sets the fields, calls the session and then reads the counters.
class FakeCameraHost : public ICameraHost {
 public:
  struct Error {
    int nLastError;
    UINT nTextId;
    UINT nSecondTextId;
  };
  struct OsdUpdate {
    UINT nItemId;
    int nImage;
    bool bVisible;
  };

  // Filled in by CameraDeviceTest::SetUp once the window exists.
  HWND hwndMain = nullptr;
  CameraMode mode = CameraMode::IDLE;
  bool bCameraView = false;
  bool bFirstFrameReady = true;
  DWORD dwViewCaptureType = 0;
  bool bFlashLight = false;
  bool bFrameRateInfo = false;
  int nActiveCamera = 1;
  bool bHasSecondCamera = true;
  int nRotation = 1;
  // An optional, so a test can empty it to have no current profile.
  std::optional<CameraProfileInfo> profile = Profile(CameraCaptureType::PHOTO, kStill, 64);
  DWORD dwFlashMode = 0;
  TestPictureSettings settings;
  CameraFrameCallbacks callbacks{
      .pfnCapture = NoCapture, .pfnSports = NoSports, .pfnBurst = NoBurst, .pfnRecord = NoRecord};
  std::vector<Error> errors;
  int nKeepBacklight = 0;
  int nReleaseBacklight = 0;
  int nFocusRunning = 0;
  int nFocusCleared = 0;
  int nFocusSounds = 0;
  bool bCameraDisabled = false;

  HWND MainWindow() const override { return hwndMain; }
  CameraMode BaseMode() const override { return mode; }
  bool IsCameraView() const override { return bCameraView; }
  void SetCameraView(bool bOpen) override { bCameraView = bOpen; }
  void ClearFirstFrameReady() override { bFirstFrameReady = false; }
  DWORD ViewCaptureType() const override { return dwViewCaptureType; }
  bool IsFlashLight() const override { return bFlashLight; }
  bool IsFrameRateInfo() const override { return bFrameRateInfo; }
  int ActiveCamera() const override { return nActiveCamera; }
  bool HasSecondCamera() const override { return bHasSecondCamera; }
  int SensorSourceRotation() const override { return nRotation; }
  std::optional<CameraProfileInfo> CurrentProfile() const override { return profile; }
  DWORD FlashMode() const override { return dwFlashMode; }
  void SetFlashMode(DWORD dw) override { dwFlashMode = dw; }
  // Built from the settings block at each call, so a test can change a field between two session
  // calls, as the brightness test does with nBrightnessMain.
  CameraPictureSettings PictureSettings() override {
    TestPictureSettings& s = settings;
    return CameraPictureSettings{.nBrightnessMain = s.nBrightnessMain,
                                 .nBrightnessSecond = s.nBrightnessSecond,
                                 .anDefaultLevel = s.anDefaultLevel,
                                 .anLevel = s.anLevel,
                                 .anPresetLevel = s.anPresetLevel,
                                 .byFlicker = s.byFlicker,
                                 .byColorProperty = s.byColorProperty,
                                 .byWhiteBalance = s.byWhiteBalance,
                                 .byEffect = s.byEffect,
                                 .byZoomIndex = s.byZoomIndex,
                                 .dwMetering = s.dwMetering,
                                 .byStoredColorProperty = s.byStoredColorProperty};
  }
  CameraFrameCallbacks FrameCallbacks() const override { return callbacks; }
  void ShowCameraError(int nLastError, UINT nTextId, UINT nSecondTextId) override {
    // Nothing in this class clears the flag again; a test that goes on after an error resets it
    // itself.
    bCameraDisabled = true;
    errors.push_back({nLastError, nTextId, nSecondTextId});
  }
  void UpdateOsdItem(UINT nItemId, int nImage, bool bVisible) override {
    // The lock lets an update arrive from another thread while the test is taking the list.
    std::lock_guard lock(m_mutex);
    m_osd.push_back({nItemId, nImage, bVisible});
  }
  void KeepBackLight() override { ++nKeepBacklight; }
  void ReleaseBacklight() override { ++nReleaseBacklight; }
  void SetAutoFocusRunning() override { ++nFocusRunning; }
  void ClearAutoFocusState() override { ++nFocusCleared; }
  void PlayFocusSound() override { ++nFocusSounds; }

  std::vector<OsdUpdate> TakeOsd() {
    std::lock_guard lock(m_mutex);
    // Hands over the list and leaves an empty one, so each call returns the updates since the
    // previous call.
    return std::exchange(m_osd, {});
  }

 private:
  std::mutex m_mutex;
  std::vector<OsdUpdate> m_osd;
};

// The trace log's lines (the text after the "[tick tthread] " prefix).
inline std::vector<std::string> TraceLines() {
  std::vector<std::string> lines;
  // The log is read from the start on each call. If it cannot be opened, the result is empty.
  std::ifstream in(platform::traceLogPath());
  std::string line;
  while (std::getline(in, line)) {
    // The first "] " ends the prefix, so brackets in the text survive: "[120 t7] [Cam-AP] : GAPI
    // Open error" is cut after position 8 and gives "[Cam-AP] : GAPI Open error". A line without
    // the mark is kept whole.
    const size_t end = line.find("] ");
    lines.push_back(end == std::string::npos ? line : line.substr(end + 2));
  }
  return lines;
}

inline bool TraceHas(const std::string& text) {
  const auto lines = TraceLines();
  // Compares whole lines, leading spaces included; part of a line does not match.
  return std::find(lines.begin(), lines.end(), text) != lines.end();
}

inline bool TraceHasPrefix(const std::string& prefix) {
  const auto lines = TraceLines();
  return std::any_of(lines.begin(), lines.end(),
                     [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
}

// Meant for a before and after comparison, since the log keeps the lines of earlier steps in a
// test.
inline size_t TraceCount(const std::string& text) {
  const auto lines = TraceLines();
  return static_cast<size_t>(std::count(lines.begin(), lines.end(), text));
}

// Messages that reached the test window, recorded by its procedure; WM_CLOSE does not destroy it.
struct WindowLog {
  std::mutex mutex;
  std::vector<UINT> messages;
  size_t Count(UINT msg) {
    std::lock_guard lock(mutex);
    return static_cast<size_t>(std::count(messages.begin(), messages.end(), msg));
  }
};

inline WindowLog& TheWindowLog() {
  // One log for the whole program, because the window procedure is a plain function with no
  // fixture to write to. SetUp empties it for each test.
  static WindowLog log;
  return log;
}

inline LRESULT TestMainWindowProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  {
    // The block ends the lock before DefWindowProcW runs. That function can send further messages
    // to this same procedure, which would then wait for ever on a mutex its own thread holds.
    std::lock_guard lock(TheWindowLog().mutex);
    TheWindowLog().messages.push_back(msg);
  }
  // The default handling would destroy the window; here the message is just logged and the window
  // stays usable.
  if (msg == WM_CLOSE) return 0;
  return DefWindowProcW(hWnd, msg, wParam, lParam);
}

inline constexpr const char16_t* kTestWindowTitle = u"Camera";

// A fresh device and a visible main window in front, titled like the program.
class CameraDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_device = std::make_unique<TempDevice>();
    ASSERT_TRUE(m_device->ok());
    WNDCLASSW wc{};
    wc.lpfnWndProc = TestMainWindowProc;
    wc.lpszClassName = u"CameraSessionTestMain";
    RegisterClassW(&wc);  // a class left from an earlier test is fine
    m_hwnd = CreateWindowExW(0, u"CameraSessionTestMain", kTestWindowTitle, WS_POPUP | WS_VISIBLE, 0, 0, 240,
                             320, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(m_hwnd, nullptr);
    SetForegroundWindow(m_hwnd);
    SetFocus(m_hwnd);
    // Messages from creation and focus are dispatched first and the log is cleared afterwards, so
    // a test starts with no messages of its own set-up in it.
    Pump();
    {
      std::lock_guard lock(TheWindowLog().mutex);
      TheWindowLog().messages.clear();
    }
    host.hwndMain = m_hwnd;
  }
  void TearDown() override {
    // TearDown runs even when an assertion stopped SetUp early, so there may be no window.
    if (m_hwnd) DestroyWindow(m_hwnd);
    // Dispatches what the destruction left in the queue, so that it does not reach the next test.
    Pump();
    // The device goes last, after the window and its messages are finished with.
    m_device.reset();
  }

  // Dispatches what is queued for this thread; keyUps collects the virtual keys of WM_KEYUP.
  void Pump(std::vector<WPARAM>* keyUps = nullptr) {
    MSG msg;
    // Takes messages for any window of this thread and returns at once when the queue is empty, so
    // it never blocks.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (keyUps && msg.message == WM_KEYUP) keyUps->push_back(msg.wParam);
      DispatchMessageW(&msg);
    }
  }

  // Replaces or adds lines of the device's module table.
  void WriteModuleTable(const std::string& lines) {
    // Opening the stream empties the file, so each call replaces what the previous one wrote. The
    // temporary stream closes at the end of the statement, so the text is in the file before a
    // following Bind.
    std::ofstream(m_device->root() / "modules.txt") << lines;
  }

  HWND MainWindow() const { return m_hwnd; }
  const TempDevice& Device() const { return *m_device; }

  FakeCameraHost host;

 private:
  std::unique_ptr<TempDevice> m_device;
  HWND m_hwnd = nullptr;
};

}  // namespace camera_test
