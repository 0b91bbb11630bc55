// What the UI thread shares with other threads: the focus and view-state words, the events thread
// with its six events, the power thread with its queue.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>

#include "app/app_threads.h"
#include "app/zo_camera_app.h"
#include "platform/kernel.h"
#include "platform/winuser.h"
#include "support/temp_device.h"

namespace {

// Two threads change different bits of the same word at the same time: no change is lost.
TEST(AppWordsThreads, FocusAndViewBitsChangeInOneStep) {
  auto pApp = std::make_unique<CZOCameraApp>();
  CZOCameraApp& app = *pApp;
  app.SetAutoFocusBits(AF_ENABLED);
  app.SetViewStateBits(VS_CAMERA_VIEW, true);
  constexpr int kRounds = 20000;
  std::thread other([&] {
    for (int i = 0; i < kRounds; ++i) {
      app.SetAutoFocusBits(AF_FOCUSING);
      app.ClearAutoFocusBits(AF_FOCUSING);
      app.SetViewStateBits(VS_FIRST_FRAME_READY, true);
      app.SetViewStateBits(VS_FIRST_FRAME_READY, false);
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    app.SetAutoFocusBits(AF_DONE);
    app.ClearAutoFocusBits(AF_DONE);
    app.SetViewCaptureType(static_cast<DWORD>(i % 10));
  }
  other.join();
  EXPECT_EQ(app.AutoFocusState(), AF_ENABLED);
  EXPECT_TRUE(app.IsCameraView());
  EXPECT_FALSE(app.IsFirstFrameReady());
  EXPECT_EQ(app.ViewCaptureType(), static_cast<DWORD>((kRounds - 1) % 10));
}

// A window of the test thread that counts what the worker threads post to it.
class PostedCounter {
 public:
  PostedCounter() {
    static bool s_bRegistered = false;
    if (!s_bRegistered) {
      WNDCLASSW wc{};
      wc.lpfnWndProc = &PostedCounter::Proc;
      wc.lpszClassName = u"AppThreadsTestWindow";
      RegisterClassW(&wc);
      s_bRegistered = true;
    }
    m_hWnd =
        CreateWindowExW(0, u"AppThreadsTestWindow", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    s_nVpdDisable = 0;
  }
  ~PostedCounter() { DestroyWindow(m_hWnd); }
  HWND Handle() const { return m_hWnd; }
  // Dispatches until n messages 1334 arrived or the bound passed.
  int PumpForVpdDisable(int n) {
    for (int i = 0; i < 400 && s_nVpdDisable < n; ++i) {
      MSG msg{};
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      if (s_nVpdDisable < n) Sleep(5);
    }
    return s_nVpdDisable;
  }

 private:
  static LRESULT Proc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_VPD_DISABLE) ++s_nVpdDisable;
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
  }
  static inline int s_nVpdDisable = 0;
  HWND m_hWnd = nullptr;
};

TEST(EventsThreadThreads, TheSixEventsExistBeforeTheThreadWaitsAndGoWithIt) {
  TempDevice device;
  PostedCounter window;
  CEventsThread thread;
  ASSERT_EQ(thread.Start(window.Handle()), 0);
  for (const char16_t* pszName : kEventsThreadEventNames) {
    HANDLE h = OpenEventW(EVENT_ALL_ACCESS, FALSE, pszName);
    EXPECT_NE(h, nullptr) << "missing event";
    if (h) CloseHandle(h);
  }
  // The focus events are taken without ending the thread.
  HANDLE hPressed = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"EVT_AF_PRESSED");
  ASSERT_NE(hPressed, nullptr);
  SetEvent(hPressed);
  CloseHandle(hPressed);
  // The camera-disable event posts 1334 once, and the thread serves nothing more.
  HANDLE hDisable = OpenEventW(EVENT_ALL_ACCESS, FALSE, u"VPDDisableCameraEvent");
  ASSERT_NE(hDisable, nullptr);
  SetEvent(hDisable);
  EXPECT_EQ(window.PumpForVpdDisable(1), 1);
  SetEvent(hDisable);
  CloseHandle(hDisable);
  Sleep(50);
  EXPECT_EQ(window.PumpForVpdDisable(1), 1);

  thread.Stop(2000);
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"ExitThreadEvent"), nullptr);
  // A second stop finds nothing to do.
  thread.Stop(2000);
}

TEST(PowerThreadThreads, ReadsItsQueueUntilTheExitEvent) {
  TempDevice device;
  CPowerThread thread;
  ASSERT_TRUE(thread.Start());
  EXPECT_TRUE(thread.IsRunning());
  MSGQUEUEOPTIONS options{};
  options.dwSize = sizeof(options);
  options.dwMaxMessages = CPowerThread::QUEUE_MAX_MESSAGES;
  options.cbMaxMessage = CPowerThread::QUEUE_MAX_MESSAGE_BYTES;
  options.bReadAccess = FALSE;
  HANDLE hWriter = CreateMsgQueue(u"PowerMsgQueue", &options);
  ASSERT_NE(hWriter, nullptr);
  BYTE abRecord[16] = {1, 0, 0, 0, 0, 0, 1, 0};  // a transition to POWER_STATE_ON
  ASSERT_TRUE(WriteMsgQueue(hWriter, abRecord, sizeof(abRecord), 1000, 0));
  bool bSeen = false;
  for (int i = 0; i < 400 && !bSeen; ++i) {
    std::ifstream in(device.root() / "trace.log");
    const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bSeen = trace.find("ProcWaitPowerEvent = 1, 10000 ----") != std::string::npos;
    if (!bSeen) Sleep(5);
  }
  EXPECT_TRUE(bSeen);
  thread.Stop(10000);
  EXPECT_FALSE(thread.IsRunning());
  CloseMsgQueue(hWriter);
}

}  // namespace
