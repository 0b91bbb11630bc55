// The focus and power handling as the worker threads drive it: the named focus events and the
// power queue reach the running application, whose UI thread changes the focus word, the frame,
// the capture and the camera view.
#include <functional>

#include "../modes/app_fixture.h"
#include "app/app_threads.h"
#include "platform/linux/dummy/gps_receiver.h"
#include "platform/power.h"

namespace app_test {
namespace {

constexpr int kGpsPhotoProfile = 8;

class FocusThreads : public AppTest {
 protected:
  static void Signal(LPCWSTR pszName) {
    HANDLE h = OpenEventW(EVENT_ALL_ACCESS, FALSE, pszName);
    ASSERT_NE(h, nullptr);
    SetEvent(h);
    CloseHandle(h);
  }
  bool AfHas(DWORD dwBits) { return (App().AutoFocusState() & dwBits) == dwBits; }
};

TEST_F(FocusThreads, HalfPressFocusesLockShowsFrameAndReleaseCancels) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ASSERT_TRUE(AfHas(AF_ENABLED));
  Signal(u"EVT_AF_PRESSED");
  ASSERT_TRUE(PumpUntil([&] { return AfHas(AF_HALF_PRESSED | AF_FOCUSING); })) << Trace();
  Signal(u"EVT_AF_LOCK");
  ASSERT_TRUE(PumpUntil([&] { return AfHas(AF_DONE); })) << Trace();
  EXPECT_TRUE(TraceHas("Show AF LOCK"));
  // Focused by a half press without a full press: no picture.
  EXPECT_FALSE(TraceHas("Has Focused and capture"));
  Signal(u"EVT_AF_RELEASE");
  ASSERT_TRUE(PumpUntil([&] { return !AfHas(AF_HALF_PRESSED); })) << Trace();
  EXPECT_EQ(App().AutoFocusState(), AF_ENABLED);
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
}

TEST_F(FocusThreads, FullPressDuringFocusTakesThePictureWhenTheFocusFails) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  Signal(u"EVT_AF_PRESSED");
  ASSERT_TRUE(PumpUntil([&] { return AfHas(AF_FOCUSING); })) << Trace();
  // A full press during the focus leaves the capture pending.
  App().SetAutoFocusBits(AF_CAPTURE_PENDING);
  Signal(u"EVT_AF_FAILED");
  ASSERT_TRUE(PumpUntil([&] { return TraceHas("Failed Has Focused and capture"); })) << Trace();
  EXPECT_FALSE(AfHas(AF_CAPTURE_PENDING));
  // The failed path ends the driver's focus and its time-out, as a lock does.
  ASSERT_TRUE(PumpUntil([&] { return TraceHas("IDC_CMD_CAPTURE, 0x"); })) << Trace();
}

TEST_F(FocusThreads, FocusEventsOutsideTheirConditionsOnlyClearThePendingCapture) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // Not focusing: a lock changes nothing but the pending mark.
  App().SetAutoFocusBits(AF_CAPTURE_PENDING);
  Signal(u"EVT_AF_LOCK");
  ASSERT_TRUE(PumpUntil([&] { return !AfHas(AF_CAPTURE_PENDING); })) << Trace();
  EXPECT_FALSE(AfHas(AF_DONE));
  EXPECT_FALSE(TraceHas("Show AF LOCK"));
  // A release without a half press leaves the state alone.
  Signal(u"EVT_AF_RELEASE");
  ASSERT_TRUE(PumpUntil([&] { return TraceHas("Receive EVT_AF_RELEASE"); }));
  Pump();
  EXPECT_EQ(App().AutoFocusState(), AF_ENABLED);
}

TEST_F(FocusThreads, DisableSignalWithoutTheValueKeepsTheFocusServed) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  Signal(u"VPDDisableCameraEvent");
  ASSERT_TRUE(PumpUntil([&] { return TraceHas("DisableCamera is 0"); })) << Trace();
  EXPECT_TRUE(App().IsCameraView());
  Signal(u"EVT_AF_PRESSED");
  ASSERT_TRUE(PumpUntil([&] { return AfHas(AF_HALF_PRESSED); })) << Trace();
}

TEST_F(FocusThreads, DisableSignalWithTheValueEndsTheThreadAndTheProgram) {
  ASSERT_TRUE(RegWriteDword(u"SOFTWARE\\Drivers\\VPD\\DisableCamera", 1, HKEY_LOCAL_MACHINE));
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  Signal(u"VPDDisableCameraEvent");
  ASSERT_TRUE(PumpUntil([&] { return TraceHas("-ProcEvents thread"); })) << Trace();
  PumpUntil([&] { return App().IsCameraDisabled(); });
  EXPECT_TRUE(App().IsCameraDisabled());
}

// Writes one power-broadcast transition record, as the power manager does.
void WriteTransition(HANDLE hWriter, DWORD dwFlags) {
  POWER_BROADCAST record{};
  record.Message = PBT_TRANSITION;
  record.Flags = dwFlags;
  ASSERT_TRUE(WriteMsgQueue(hWriter, &record, sizeof(record), 1000, 0));
}

class PowerThreads : public FocusThreads {
 protected:
  HANDLE OpenWriter() {
    MSGQUEUEOPTIONS options{};
    options.dwSize = sizeof(options);
    options.dwMaxMessages = CPowerThread::QUEUE_MAX_MESSAGES;
    options.cbMaxMessage = CPowerThread::QUEUE_MAX_MESSAGE_BYTES;
    options.bReadAccess = FALSE;
    return CreateMsgQueue(u"PowerMsgQueue", &options);
  }
};

struct PowerCounter {
  static LRESULT Proc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg == WM_COMMAND && LOWORD(wParam) == IDC_CMD_POWER_SUSPEND) ++s_nSuspend;
    if (uMsg == WM_COMMAND && LOWORD(wParam) == IDC_CMD_POWER_RESUME) ++s_nResume;
    return DefWindowProcW(hWnd, uMsg, wParam, lParam);
  }
  static inline int s_nSuspend = 0;
  static inline int s_nResume = 0;
};
using Counter = PowerCounter;

TEST(PowerThreadsStandalone, PairsSuspendAndResumeAndPostsEachOnce) {
  TempDevice device;
  WNDCLASSW wc{};
  wc.lpfnWndProc = &Counter::Proc;
  wc.lpszClassName = u"PowerThreadsTestWindow";
  RegisterClassW(&wc);
  HWND hWnd =
      CreateWindowExW(0, u"PowerThreadsTestWindow", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(hWnd, nullptr);
  CPowerThread thread;
  ASSERT_TRUE(thread.Start(hWnd));
  MSGQUEUEOPTIONS options{};
  options.dwSize = sizeof(options);
  options.dwMaxMessages = CPowerThread::QUEUE_MAX_MESSAGES;
  options.cbMaxMessage = CPowerThread::QUEUE_MAX_MESSAGE_BYTES;
  HANDLE hWriter = CreateMsgQueue(u"PowerMsgQueue", &options);
  ASSERT_NE(hWriter, nullptr);
  // A resume without a suspend, two suspends in a row, then the resume.
  WriteTransition(hWriter, POWER_STATE_ON);
  WriteTransition(hWriter, POWER_STATE_SUSPEND);
  WriteTransition(hWriter, POWER_STATE_UNATTENDED);
  WriteTransition(hWriter, POWER_STATE_ON);
  for (int i = 0; i < 800 && Counter::s_nResume < 1; ++i) {
    MSG msg{};
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (Counter::s_nResume < 1) Sleep(5);
  }
  EXPECT_EQ(Counter::s_nSuspend, 1);
  EXPECT_EQ(Counter::s_nResume, 1);
  thread.Stop(10000);
  EXPECT_FALSE(thread.IsRunning());
  CloseMsgQueue(hWriter);
  DestroyWindow(hWnd);
  std::ifstream in(device.root() / "trace.log");
  const std::string trace((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(trace.find("camera have suspend!!"), std::string::npos);
}

TEST_F(PowerThreads, SuspendEndsTheCameraViewAndResumeBringsItBack) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // The application's own power thread starts without the window; the UI step is what matters.
  App().OnCommand(IDC_CMD_POWER_SUSPEND, 0, 0);
  Pump();
  EXPECT_FALSE(App().IsCameraView());
  EXPECT_EQ(App().m_bPowerLost, 1);
  App().OnCommand(IDC_CMD_POWER_RESUME, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return App().IsCameraView() && App().BaseModeBits() == CM_PREVIEW; }))
      << Trace();
  EXPECT_EQ(App().m_bPowerLost, 0);
}

// A suspend in the GPS-photo type closes the receiver on the UI thread and forgets the fix; the
// resume's preview searches again, past the suspend mark, and finds the fix.
TEST_F(PowerThreads, ASuspendClosesTheGpsAndTheResumeSearchesAgain) {
  platform::GpsReceiverState receiver;
  receiver.mode = platform::GpsReceiverMode::kFix;
  receiver.latitude = 64.1466;
  receiver.longitude = -21.9426;
  receiver.hadFix = true;
  ASSERT_TRUE(platform::setGpsReceiverState(receiver));
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().m_bStartupChecked = 1;
  ASSERT_NO_FATAL_FAILURE(UseProfile(kGpsPhotoProfile));
  ASSERT_TRUE(PumpUntil([&] { return App().m_gps.HasPosition(); })) << Trace();

  App().OnCommand(IDC_CMD_POWER_SUSPEND, 0, 0);
  Pump();
  EXPECT_FALSE(App().m_gps.HasPosition());
  EXPECT_TRUE(TraceHas("[CGPSControl::GPSClose()] : GPSClose"));
  const int nOpens = TraceCount("[CGPSControl::GPSOpen] : GPSOpen");

  App().OnCommand(IDC_CMD_POWER_RESUME, 0, 0);
  ASSERT_TRUE(PumpUntil([&] { return App().BaseModeBits() == CM_PREVIEW && App().m_gps.HasPosition(); }))
      << Trace();
  EXPECT_EQ(TraceCount("[CGPSControl::GPSOpen] : GPSOpen"), nOpens + 1);
  EXPECT_FALSE(TraceHas("[CZOCameraApp::StartGPS()] : Can't open gps"));
}

}  // namespace
}  // namespace app_test
