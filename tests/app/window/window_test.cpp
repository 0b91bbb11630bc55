// The main window's procedure driven by posted and sent messages: requests of other programs,
// the camera key, taps, storage cards, device notifications, painting, creation and close.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_string_ids.h"
#include "app/modes/app_fixture.h"
#include "platform/linux/display/display_memory.h"
#include "platform/linux/display/window_turn.h"
#include "platform/linux/window/control.h"

namespace app_test {
namespace {

// WM_HOTKEY carries the modifier keys in the low word of its lParam and the virtual key in the
// high word, so the tests that post the key by hand pack both in that order.
constexpr LPARAM kCameraHotKey = MAKELPARAM(static_cast<WORD>(MOD_WIN), static_cast<WORD>(HOTKEY_CAMERA_VK));

class WindowTest : public AppTest {};

// One row of the WM_COPYDATA table. A non-empty strText decides the payload and cbBytes is then
// ignored; with an empty strText the payload is cbBytes zero bytes.
struct CopyDataRow {
  const char* pszName;
  ULONG_PTR dwData;
  std::u16string strText;  // the record's text (with its terminator), or
  DWORD cbBytes;           // that many bytes of zeros when the text is empty
  // The profile index expected after the message. Every row starts from kPhoto, so kPhoto here
  // means that the request changed nothing.
  int nProfileAfter;
  const char* pszTrace;  // a trace line the row leaves, or null
};

// Sends each row to a preview that has been put back to the photo profile, then checks the
// profile, that no request is left pending and that the preview is still the base mode. The two
// COPYDATA_NOTES rows share one kind and differ only in length: 600 bytes are refused, 4 bytes
// select the sports mode.
TEST_F(WindowTest, CopyDataKindsSelectOnlyWhatTheTableHas) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // The row beyond 32 bits has 5 in its low half. Code that cut the kind to 32 bits before
  // checking it would see a plain 5, so the row expects the profile to stay and only the trace to
  // show the 5.
  const std::vector<CopyDataRow> rows = {
      {"command line /v", COPYDATA_COMMAND_LINE, u"/v", 0, kVideo, nullptr},
      {"command line -pa", COPYDATA_COMMAND_LINE, u"-pa", 0, kPanorama, nullptr},
      {"empty command line", COPYDATA_COMMAND_LINE, u"", 2, kPhoto, "no mode in the command line"},
      {"second start mode 1", 1, u"", 2, kVideo, nullptr},
      {"second start mode 3", 3, u"", 2, kContact, nullptr},
      {"notes record", COPYDATA_NOTES, u"", 600, kPhoto, "[Cam-AP] : Error, receive WM_COPYDATA from Notes"},
      {"small kind 7 is the sports mode", COPYDATA_NOTES, u"", 4, kSports, nullptr},
      {"kind beyond 32 bits", (ULONG_PTR{1} << 32) | 5, u"", 2, kPhoto, "unknown kind 5 dropped"},
      {"kind 1000", 1000, u"", 2, kPhoto, "unknown kind 1000 dropped"},
  };
  for (const CopyDataRow& row : rows) {
    SCOPED_TRACE(row.pszName);
    ASSERT_NO_FATAL_FAILURE(UseProfile(kPhoto));
    std::vector<char16_t> record(row.strText.begin(), row.strText.end());
    // The terminator is part of the record and of its byte count: "/v" becomes three UTF-16 units,
    // sent as 6 bytes.
    record.push_back(0);
    std::vector<BYTE> zeros(row.cbBytes, 0);
    const bool bText = !row.strText.empty();
    EXPECT_EQ(CopyData(row.dwData, bText ? static_cast<const void*>(record.data()) : zeros.data(),
                       bText ? static_cast<DWORD>(record.size() * 2) : row.cbBytes),
              0);
    EXPECT_EQ(App().m_prefs.nProfileIndex(), row.nProfileAfter);
    EXPECT_EQ(App().m_nPendingRequest, -1);
    EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
    if (row.pszTrace) {
      // The rows that name a trace line each name a different one, so a line left by an earlier
      // row cannot satisfy a later one.
      EXPECT_TRUE(TraceHas(row.pszTrace));
    }
  }
}

// Follows a picture handed over by WM_COPYDATA into the review: the camera view ends, the contact
// profile is selected and the bytes land unchanged in the first view buffer. The clamshell message
// then ends the state marked by CM_REVIEW_RETURN.
TEST_F(WindowTest, AHandedInPictureOpensItsReviewAsAContactPicture) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  std::vector<BYTE> picture(64800);
  // Multiplying by 7 steps through all 256 byte values before repeating, so a copy shifted by
  // fewer than 256 bytes fails the comparison below.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<BYTE>(i * 7);
  CopyData(COPYDATA_PICTURE_HANDOVER, picture.data(), static_cast<DWORD>(picture.size()));
  CZOCameraApp& app = App();
  EXPECT_FALSE(app.IsCameraView());
  EXPECT_EQ(app.m_prefs.nProfileIndex(), kContact);
  EXPECT_EQ(app.ViewCaptureType(), static_cast<DWORD>(CAPTURE_TYPE_CONTACT_PICTURE));
  EXPECT_EQ(app.m_prefs.nCaptureSizeCode, 4);
  EXPECT_TRUE(HasMode(CM_REVIEW_RETURN));
  ASSERT_NE(app.m_apViewBits[0], nullptr);
  EXPECT_EQ(std::memcmp(app.m_apViewBits[0], picture.data(), picture.size()), 0);
  WCHAR szTitle[128] = {};
  GetWindowTextW(Window(), szTitle, 128);
  EXPECT_NE(std::u16string(szTitle).find(u" ["), std::u16string::npos);
  // Closing the clamshell takes the mark away and answers with the profile index.
  EXPECT_EQ(Send(WM_CLAMSHELL_CLOSE), kContact);
  EXPECT_FALSE(HasMode(CM_REVIEW_RETURN));
}

TEST_F(WindowTest, AHandedInPictureNeverNamesAProfileTheTableLacks) {
  // Disabling P3 to P10 before the start leaves two profiles, which the ProfileCount() check
  // confirms. The contact profile that a handed-in picture normally selects is then outside the
  // table.
  for (int n = 3; n <= 10; ++n) {
    CWString strPath;
    strPath.Format(u"SOFTWARE\\Tarsk\\Camera\\P%d\\Enable", n);
    ASSERT_TRUE(RegWriteDword(strPath, 0, HKEY_LOCAL_MACHINE));
  }
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ASSERT_EQ(App().ProfileCount(), 2);
  std::vector<BYTE> picture(64800, 0x5A);
  CopyData(COPYDATA_PICTURE_HANDOVER, picture.data(), static_cast<DWORD>(picture.size()));
  EXPECT_EQ(App().m_prefs.nProfileIndex(), kPhoto);
  EXPECT_TRUE(TraceHas("WM_COPYDATA 205 : no profile 3 (2 in the table)"));
  // Only the profile change is refused; the picture still opens its review.
  EXPECT_TRUE(HasMode(CM_REVIEW_RETURN));
  // A profile command past the table is refused as well.
  EXPECT_EQ(App().OnCommand(IDC_CMD_SELECT_PROFILE + 5, 0, 0), 1);
  EXPECT_EQ(App().m_prefs.nProfileIndex(), kPhoto);
}

TEST_F(WindowTest, ASecondStartInFrontStopsARunningRecording) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ASSERT_NO_FATAL_FAILURE(UseProfile(kVideo));
  // Sets by hand the flag that the IDT_FIRST_START timer otherwise sets, so the shutter can be
  // used without running the start check.
  App().m_bStartupChecked = 1;
  App().OnCaptureButton();
  ASSERT_EQ(App().BaseModeBits(), CM_REC_VIDEO);
  const char16_t empty[] = u"";
  // The 2 bytes are just the terminator of an empty text. The recording has to be over by the time
  // the checks below run, since the test adds no wait of its own.
  CopyData(CAPTURE_COMMAND_MODE, empty, 2);
  EXPECT_TRUE(TraceHas("+++[Camera] CAPTURE_COMMAND+++"));
  EXPECT_TRUE(TraceHas("---[Camera] CAPTURE_COMMAND---"));
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
}

// Covers the camera key in two states: in a running preview it takes a picture, and after the idle
// stop it only brings the camera back. The Return key and the capture command must not wake it.
TEST_F(WindowTest, TheCameraKeyShootsAndWakesTheSuspendedCamera) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().m_bStartupChecked = 1;
  App().m_prefs.SetActionScreenOn(false);  // no review after the shot
  Post(WM_HOTKEY, HOTKEY_CAMERA_ID, kCameraHotKey);
  EXPECT_TRUE(TraceHas("+++[Camera] WM_HOTKEY+++, Capture"));
  // The main camera focuses first; the shot follows the focus result.
  ASSERT_TRUE(PumpUntil([&] { return Shots() == 1 && App().BaseModeBits() == CM_PREVIEW; })) << Trace();

  // The idle stop: the camera closes and keys are ignored.
  App().OnTimer(IDT_IDLE_STOP);
  EXPECT_TRUE(TraceHas("   Enter Suspend mode"));
  EXPECT_TRUE(HasMode(CM_SUSPENDED));
  EXPECT_FALSE(App().IsCameraView());
  KeyDown(VK_RETURN);
  EXPECT_FALSE(App().IsCameraView());
  // A return of 1 marks the command as refused, as it does for a profile command past the table.
  EXPECT_EQ(App().OnCommand(IDC_CMD_CAPTURE, 0, 0), 1);
  // The camera key brings it back.
  Post(WM_HOTKEY, HOTKEY_CAMERA_ID, kCameraHotKey);
  EXPECT_FALSE(HasMode(CM_SUSPENDED));
  EXPECT_TRUE(App().IsCameraView());
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
}

TEST_F(WindowTest, ActivationOpensAndDeactivationClosesTheCamera) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // Starts at 7, which is neither of the values expected from the registry, so a read that stored
  // nothing would show up.
  DWORD dwDeActivate = 7;
  ASSERT_TRUE(RegReadDword(u"SOFTWARE\\Tarsk\\Camera\\DeActivate", &dwDeActivate, HKEY_CURRENT_USER));
  EXPECT_EQ(dwDeActivate, 0u);

  // Takes the foreground away from the application. Pump() then lets the window handle its
  // deactivation before the state is read.
  ASSERT_EQ(platform::runControlCommand({"foreground", "none"}).status, platform::kControlOk);
  Pump();
  EXPECT_EQ(App().m_bActive, 0);
  EXPECT_FALSE(App().IsCameraView());
  EXPECT_EQ(App().BaseModeBits(), CM_IDLE);
  EXPECT_FALSE(App().m_preview.IsOpen());
  ASSERT_TRUE(RegReadDword(u"SOFTWARE\\Tarsk\\Camera\\DeActivate", &dwDeActivate, HKEY_CURRENT_USER));
  EXPECT_EQ(dwDeActivate, 1u);
  // The camera key in the background brings the window to the front, and the camera back.
  Post(WM_HOTKEY, HOTKEY_CAMERA_ID, kCameraHotKey);
  EXPECT_EQ(App().m_bActive, 1);
  EXPECT_TRUE(App().IsCameraView());
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
  ASSERT_TRUE(RegReadDword(u"SOFTWARE\\Tarsk\\Camera\\DeActivate", &dwDeActivate, HKEY_CURRENT_USER));
  EXPECT_EQ(dwDeActivate, 0u);

  // And so does the device's own way of bringing it to the front.
  ASSERT_EQ(platform::runControlCommand({"foreground", "none"}).status, platform::kControlOk);
  Pump();
  EXPECT_FALSE(App().IsCameraView());
  ASSERT_EQ(platform::runControlCommand({"foreground", "ZOCSP20_Main"}).status, platform::kControlOk);
  Pump();
  EXPECT_EQ(App().m_bActive, 1);
  EXPECT_TRUE(App().IsCameraView());

  // A second activation only traces.
  const int nActivations = TraceCount("+++[Camera] Activate+++");
  Send(WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_TRUE(TraceHas("++++[Camera]+++++ IsActivate(): 1 , state: 1"));
  EXPECT_EQ(TraceCount("+++[Camera] Activate+++"), nActivations);
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
}

// Gives the helper window default handling only, so nothing but its class and title can affect how
// the application reacts to it.
LRESULT PlainWindowProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

// The application becomes inactive here just as in ActivationOpensAndDeactivationClosesTheCamera,
// but the view stays open and the session keeps streaming, because of the window that took the
// foreground.
TEST_F(WindowTest, TheSyncProgramInFrontLeavesThePreviewRunning) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  WNDCLASSW wc{};
  wc.lpfnWndProc = PlainWindowProc;
  wc.lpszClassName = u"ActiveSync";
  RegisterClassW(&wc);
  HWND hSync = CreateWindowExW(0, u"ActiveSync", u"ActiveSync", WS_VISIBLE, 0, 0, 240, 320, nullptr, nullptr,
                               nullptr, nullptr);
  ASSERT_NE(hSync, nullptr);
  SetForegroundWindow(hSync);
  Pump();
  EXPECT_EQ(App().m_bActive, 0);
  EXPECT_TRUE(App().IsCameraView());
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
  EXPECT_TRUE(App().m_session.IsStreaming());
  // The test owns this window and removes it itself; the pump lets the resulting messages be
  // handled before the fixture ends.
  DestroyWindow(hSync);
  Pump();
}

// The disabled flag is set while the application is in the background, so the next activation is
// what finds it and closes the window instead of opening the camera.
TEST_F(WindowTest, ActivatingADisabledCameraClosesTheProgram) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ASSERT_EQ(platform::runControlCommand({"foreground", "none"}).status, platform::kControlOk);
  Pump();
  App().SetCameraDisabled(true);
  ASSERT_EQ(platform::runControlCommand({"foreground", "ZOCSP20_Main"}).status, platform::kControlOk);
  Pump();
  EXPECT_EQ(Window(), nullptr);
  EXPECT_TRUE(TraceHas("[Cam-AP] : -WM_CLOSE"));
}

TEST_F(WindowTest, TheCompositionLeavesTheColourKeyWhereThePictureShows) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ASSERT_NO_FATAL_FAILURE(UseProfile(kContact));  // a view 176 rows high, centred
  InvalidateRect(Window(), nullptr, FALSE);
  Pump();
  // Read after the profile change and the repaint, because the view rectangle depends on the
  // profile.
  const RECT rcView = App().m_preview.m_rcView;
  ASSERT_EQ(rcView.bottom - rcView.top, 176);
  const uint16_t* pDisplay = platform::DisplayMemory::instance().pixels();
  // Reads the pixel at the moment of the call, row by row with kDisplayWidth pixels to a row, so
  // the same lambda serves after each repaint.
  auto at = [&](int x, int y) { return pDisplay[y * platform::kDisplayWidth + x]; };
  // A RECT excludes its bottom row, so top - 1 and bottom are the nearest rows outside the view.
  // Both must be black, while the middle row holds the colour key.
  EXPECT_EQ(at(120, rcView.top - 1), 0x0000);
  EXPECT_EQ(at(120, rcView.bottom), 0x0000);
  EXPECT_EQ(at(120, (rcView.top + rcView.bottom) / 2), platform::kColourKey565);

  // The photo type with the grid draws the five framing crosses in white.
  ASSERT_NO_FATAL_FAILURE(UseProfile(kPhoto));
  App().m_prefs.SetGrid(true);
  App().m_prefs.SetOsdShowMode(0);
  InvalidateRect(Window(), nullptr, FALSE);
  Pump();
  // White in 5-5-5 reaches display memory as 5-6-5 with the lowest green bit clear.
  constexpr uint16_t kWhite = 0xFFDF;
  // Checks the centre cross and two opposite corner ones. Each arm is 5 pixels long: at x + 5 it
  // is still white and at x + 6 the key shows again. The point 3 right and 3 down lies between the
  // arms, so a filled square would fail.
  for (const POINT pt : {POINT{120, 160}, POINT{60, 80}, POINT{180, 240}}) {
    EXPECT_EQ(at(pt.x, pt.y), kWhite);
    EXPECT_EQ(at(pt.x + 5, pt.y), kWhite);
    EXPECT_EQ(at(pt.x, pt.y - 5), kWhite);
    EXPECT_EQ(at(pt.x + 6, pt.y), platform::kColourKey565);
    EXPECT_EQ(at(pt.x + 3, pt.y + 3), platform::kColourKey565);
  }
  // A box over the preview hides the crosses.
  App().ShowOsdMessage(IDS_NOTE_CAPTION, IDS_CARD_INSERTED);
  Pump();
  EXPECT_NE(at(60, 80), kWhite);
}

TEST_F(WindowTest, TapsToggleTheControlBarButNotDuringFocus) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().m_nContinueKeyInterval = 0;
  // Set beforehand so that the check below can see the tap clear it.
  App().SetViewStateBits(VS_SAVE_THE_SAME_NAME, true);
  Post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(120, 160));
  Post(WM_LBUTTONUP, 0, MAKELPARAM(120, 160));
  EXPECT_TRUE(HasMode(CM_TOOLBAR));
  EXPECT_EQ(App().m_dwViewState & VS_SAVE_THE_SAME_NAME, 0u);
  // Calling the timer handler directly hides the bar without waiting for the real interval.
  App().OnTimer(IDT_TOOLBAR);  // it hides itself
  EXPECT_FALSE(HasMode(CM_TOOLBAR));

  App().SetAutoFocusBits(AF_FOCUSING);
  Post(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(120, 160));
  EXPECT_FALSE(HasMode(CM_TOOLBAR));
  // Takes back the focusing bit set by hand, as no real focus is running that would end it.
  App().ClearAutoFocusBits(AF_FOCUSING);
}

// A storage-card broadcast record with its device name.
std::vector<BYTE> PortRecord(const std::u16string& strName, DWORD dwType = DBT_DEVTYP_PORT) {
  // The name is counted from its own offset, with one extra unit for the terminator that the zero
  // fill supplies. For "DSK1:" that is 12 + 6 * 2 = 24 bytes.
  std::vector<BYTE> record(offsetof(DEV_BROADCAST_PORT, dbcp_name) + (strName.size() + 1) * 2, 0);
  auto* pPort = reinterpret_cast<DEV_BROADCAST_PORT*>(record.data());
  // The reader limits the name by this field, so the tests can shorten a record by lowering it
  // while the buffer keeps its full length.
  pPort->dbcp_size = static_cast<DWORD>(record.size());
  pPort->dbcp_devicetype = dwType;
  std::copy(strName.begin(), strName.end(), pPort->dbcp_name);
  return record;
}

TEST_F(WindowTest, StorageCardsComeAndGo) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  CZOCameraApp& app = App();
  std::vector<BYTE> card = PortRecord(u"DSK1:");
  // The message carries only the record's address, so the vector has to stay alive until the
  // window has handled it.
  Post(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(card.data()));
  EXPECT_TRUE(TraceHas("   DBT_DEVICEARRIVAL"));
  EXPECT_TRUE(app.m_prefs.bStorageCardPresent());

  // Selects the card as storage, so the removal has to fall back to index 0 as well as clear the
  // presence flag.
  app.m_prefs.SetStorageIndex(1);
  Post(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(card.data()));
  EXPECT_EQ(app.m_prefs.nStorageIndex(), 0);
  EXPECT_FALSE(app.m_prefs.bStorageCardPresent());

  // Records of other devices, of another type or cut short are not read.
  std::vector<BYTE> other = PortRecord(u"COM1:");
  // Has the accepted name but another device type, so only the type check can keep it out; the
  // record before it has the right type and a wrong name.
  std::vector<BYTE> volume = PortRecord(u"DSK1:", 2);
  std::vector<BYTE> cut = PortRecord(u"DSK1:");
  // The header plus 2 bytes leaves room for one UTF-16 unit, so the name is cut to "D". The size
  // of 4 set next is shorter than the header itself and gives an empty name, as does a null
  // lParam.
  reinterpret_cast<DEV_BROADCAST_PORT*>(cut.data())->dbcp_size = sizeof(DEV_BROADCAST_HDR) + 2;
  EXPECT_EQ(DeviceBroadcastPortName(reinterpret_cast<LPARAM>(cut.data())), u"D");
  reinterpret_cast<DEV_BROADCAST_PORT*>(cut.data())->dbcp_size = 4;
  EXPECT_EQ(DeviceBroadcastPortName(reinterpret_cast<LPARAM>(cut.data())), u"");
  EXPECT_EQ(DeviceBroadcastPortName(0), u"");
  const int nArrivals = TraceCount("   DBT_DEVICEARRIVAL");
  // The cut record is sent with its last size, 4. The first arrival has already left its trace
  // line, so the loop is judged by the count.
  for (std::vector<BYTE>* pRecord : {&other, &volume, &cut}) {
    Post(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(pRecord->data()));
  }
  EXPECT_EQ(TraceCount("   DBT_DEVICEARRIVAL"), nArrivals);
  EXPECT_FALSE(app.m_prefs.bStorageCardPresent());

  // Outside the preview an arrival changes nothing.
  app.LeaveCurrentMode();
  // The same record was accepted at the start of the test, so only the mode that was left can
  // explain the refusal.
  Post(WM_DEVICECHANGE, DBT_DEVICEARRIVAL, reinterpret_cast<LPARAM>(card.data()));
  EXPECT_FALSE(app.m_prefs.bStorageCardPresent());
}

// Walks the start check through its cycle: done, forgotten when the card is removed in the
// background, pending again on the return, and done once more, after which the capture button is
// accepted.
TEST_F(WindowTest, ACardRemovedInTheBackgroundLeavesTheShutterWorkingAfterTheReturn) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  CZOCameraApp& app = App();
  app.OnTimer(IDT_FIRST_START);
  ASSERT_EQ(app.m_bStartupChecked, 1);
  // In the background, with main memory chosen, the removal forgets the start check.
  app.ExitCameraView();
  // The background state is made by hand, without a foreground change, so no activation message
  // interferes with the check flag.
  app.m_bActive = 0;
  std::vector<BYTE> card = PortRecord(u"DSK1:");
  Post(WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, reinterpret_cast<LPARAM>(card.data()));
  EXPECT_EQ(app.m_bStartupChecked, 0);
  // Back in front the check runs again, and then the shutter is heard.
  app.m_bActive = 1;
  ASSERT_EQ(app.ToCameraView(), 0);
  // Entering the view only marks the check as pending; the timer call below performs it.
  EXPECT_EQ(app.m_bFirstStartPending, 1);
  app.OnTimer(IDT_FIRST_START);
  EXPECT_EQ(app.m_bStartupChecked, 1);
  const int nIgnored = TraceCount("[Cam-AP] : OnCaptureButton ignored");
  app.OnCaptureButton();
  EXPECT_EQ(TraceCount("[Cam-AP] : OnCaptureButton ignored"), nIgnored);
}

TEST_F(WindowTest, TheDisplayLearnsHowThePictureLiesAndItsWindowArrowsReadAsSeen) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().m_bChangeOsdOrientation = 1;
  const UINT aVk[4] = {VK_UP, VK_RIGHT, VK_DOWN, VK_LEFT};  // by platform::ArrowDirection
  // The normal grip draws the items turned clockwise; the sliding keyboard turns the OSD to the
  // other grip and back.
  for (const int nExpected : {1, 3, 1}) {
    SCOPED_TRACE(testing::Message() << "grip " << App().m_anOrientationCode[0]);
    EXPECT_EQ(platform::displayContentTurn(), nExpected);
    // In the window turned upright, each keyboard arrow means that arrow to the camera.
    const int nView = platform::viewTurnForContent(platform::displayContentTurn());
    for (int i = 0; i < 4; ++i) {
      const auto device = platform::deviceArrowOfView(static_cast<platform::ArrowDirection>(i), nView);
      EXPECT_EQ(App().ArrowKeyForGrip(aVk[static_cast<int>(device)]), aVk[i]) << "screen arrow " << i;
    }
    App().OnSlideKey();
    Pump();
  }
}

TEST_F(WindowTest, DeviceNotificationsAndSimpleReplies) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // Answering 1 to WM_ERASEBKGND tells the system that the background needs no further erasing.
  EXPECT_EQ(Send(WM_ERASEBKGND), 1);
  EXPECT_EQ(Send(WM_SIZE), 0);
  // Only the screen-rotation change turns the display.
  Post(WM_WININICHANGE, 0x1234, 0);
  EXPECT_FALSE(TraceHas("WM_WININICHANGE : Change OSD UI orientation"));
  Post(WM_WININICHANGE, WININI_SCREEN_ROTATION, 0);
  // One rotation message leaves this line twice, and the check above showed that the other change
  // left none.
  EXPECT_EQ(TraceCount("WM_WININICHANGE : Change OSD UI orientation"), 2);
  // The policy value at 0 only traces.
  Post(Camera_DISABLE_KEY);
  EXPECT_TRUE(TraceHas("[Cam-AP] : Camera_DISABLE_KEY 0"));
  EXPECT_FALSE(App().IsCameraDisabled());
  // No task manager on the device: the box says so.
  Post(WM_TASK_MANAGER);
  EXPECT_TRUE(HasMode(CM_MSGBOX));
  EXPECT_EQ(App().m_nLastError, LAST_ERROR_CAPTURE);
  KeyDown(VK_RETURN);
  EXPECT_FALSE(HasMode(CM_MSGBOX));
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
  // The clamshell closes the camera and opens it again.
  EXPECT_EQ(Send(WM_CLAMSHELL_CLOSE), kPhoto);
  EXPECT_FALSE(App().IsCameraView());
  Post(WM_CLAMSHELL_OPEN);
  EXPECT_TRUE(App().IsCameraView());
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
}

TEST_F(WindowTest, TheDriverLevelDisableClosesTheProgramAndWarns) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  Post(WM_VPD_DISABLE);  // the value is not set: nothing happens
  ASSERT_NE(Window(), nullptr);
  ASSERT_TRUE(RegWriteDword(u"SOFTWARE\\Drivers\\VPD\\DisableCamera", 1, HKEY_LOCAL_MACHINE));
  // An auto-reset event that starts unsignalled. Creating it before the message gives the program
  // something to signal, and the test's handle keeps the signal readable after the program has
  // closed.
  HANDLE hWarning = CreateEventW(nullptr, FALSE, FALSE, u"VPDWarningCameraEvent");
  ASSERT_NE(hWarning, nullptr);
  Post(WM_VPD_DISABLE);
  // A timeout of 0 only polls, so the warning must already have been given when the Post() helper
  // returns.
  EXPECT_EQ(WaitForSingleObject(hWarning, 0), WAIT_OBJECT_0);
  EXPECT_EQ(Window(), nullptr);
  CloseHandle(hWarning);
}

// Reads the order of the shutdown from the positions of its trace lines: the events thread ends,
// the camera is released, the power thread is waited for, and only then does the close finish. The
// checks after that look at what the application object still holds.
TEST_F(WindowTest, TheCloseSequenceStopsEverythingInItsOrder) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  CZOCameraApp& app = App();
  Close();
  EXPECT_EQ(Window(), nullptr);
  const size_t nClose = TraceAt("[Cam-AP] : +WM_CLOSE");
  const size_t nEvents = TraceAt("-ProcEvents thread");
  const size_t nDeinit = TraceAt("    +Camera_Deinit()");
  const size_t nPower = TraceAt("WaitForSingleObject m_htPowerHandling +++");
  const size_t nPowerEnd = TraceAt("Proc4Powerhandling Thread ---");
  const size_t nPowerJoined = TraceAt("WaitForSingleObject m_htPowerHandling ---");
  const size_t nEnd = TraceAt("[Cam-AP] : -WM_CLOSE");
  // A position of npos is the largest size_t, so a missing line also fails any comparison below in
  // which it stands on the left.
  ASSERT_NE(nClose, std::string::npos);
  EXPECT_LT(nClose, nEvents);
  EXPECT_LT(nEvents, nDeinit);
  EXPECT_LT(nDeinit, nPower);
  // The power thread may end before or after the wait begins, but always before the wait returns.
  EXPECT_LT(nPowerEnd, nPowerJoined);
  EXPECT_LT(nPower, nPowerJoined);
  EXPECT_LT(nPowerJoined, nEnd);
  EXPECT_FALSE(app.m_driver.IsBound());
  EXPECT_FALSE(app.m_memPool.IsReserved());
  EXPECT_EQ(app.m_ahDisplayBitmaps[0], nullptr);
  EXPECT_FALSE(app.m_eventsThread.IsRunning());
  EXPECT_FALSE(app.m_powerThread.IsRunning());
  // A named event exists until its last handle is closed, so failing to open it shows that no
  // handle is left. The same check is made for EVT_AF_LOCK after a failed creation.
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"ExitThreadEvent"), nullptr);
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"ExitPowerHandlingThreadEvent"), nullptr);
  EXPECT_EQ(RunningApp(), nullptr);
}

TEST_F(WindowTest, AFailingCreationReleasesWhatItStarted) {
  // A locked device: the last step but one fails, after the threads and the driver.
  ASSERT_TRUE(RegWriteDword(u"System\\State\\Lock", 2, HKEY_LOCAL_MACHINE));
  // Calls InitInstance directly because the start is expected to fail, with 0 as its result.
  EXPECT_EQ(InitInstance(App(), u"", SW_SHOW), 0);
  Pump();
  CZOCameraApp& app = App();
  EXPECT_EQ(FindWindowW(kMainWindowClass, nullptr), nullptr);
  EXPECT_FALSE(app.m_driver.IsBound());
  EXPECT_FALSE(app.m_memPool.IsReserved());
  EXPECT_FALSE(app.m_eventsThread.IsRunning());
  EXPECT_FALSE(app.m_powerThread.IsRunning());
  // IsRunning() would also be false for a thread that never started; the closing trace lines prove
  // that both threads ran and ended.
  EXPECT_TRUE(TraceHas("-ProcEvents thread"));
  EXPECT_TRUE(TraceHas("Proc4Powerhandling Thread ---"));
  EXPECT_EQ(OpenEventW(EVENT_ALL_ACCESS, FALSE, u"EVT_AF_LOCK"), nullptr);
  EXPECT_EQ(RunningApp(), nullptr);
  if (app.m_hAgentWnd) DestroyWindow(app.m_hAgentWnd);
  // The handle is no longer valid once the window is destroyed, so it is cleared to keep it from
  // being used again.
  app.m_hAgentWnd = nullptr;
}

}  // namespace
}  // namespace app_test
