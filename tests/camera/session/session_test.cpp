// Opening and closing the camera: the hardware claim through the device's arbiter, Camera_Init and
// its failures, and the stream's begin and end.
#include <gtest/gtest.h>

#include "platform/linux/window/control.h"
#include "session_fixture.h"

namespace camera_test {
namespace {

using Calls = std::vector<std::string>;

// SetUp leaves the driver bound but the camera closed. Tests that check the opening call
// InitCameraDevice themselves; the others use Open(), which also drops the "Init" entry from the
// recorded calls.
class CameraSession : public SessionTest {
 protected:
  // Puts "arbiter" in front of the words, so Arbiter({"claim"}) runs "arbiter claim" and
  // Arbiter({}) the bare command, whose text tells the current state.
  static platform::ControlResult Arbiter(std::vector<std::string> args) {
    args.insert(args.begin(), "arbiter");
    return platform::runControlCommand(args);
  }
  // Null once the window is destroyed. The main window has the same title, so the class name is
  // what tells the two apart.
  static HWND WorkWindow() { return FindWindowW(CCameraSession::WORK_WINDOW_CLASS, kTestWindowTitle); }
};

TEST_F(CameraSession, ClaimsTheHardwareOpensTheCameraAndGivesBothBack) {
  ASSERT_EQ(session->InitCameraDevice(), 0);
  EXPECT_TRUE(host.bCameraView);
  EXPECT_TRUE(session->HoldsHwResource());
  EXPECT_EQ(fakecam::state().Calls(), Calls{"Init 1"});
  // The arbiter knows the holder by its work window, which carries the main window's title.
  const platform::ArbiterState held = platform::arbiterState();
  EXPECT_EQ(held.holderClass.value_or(""), "tarskCamera");
  EXPECT_EQ(held.holderTitle.value_or(""), "Camera");
  EXPECT_NE(WorkWindow(), nullptr);
  for (const char* line : {"[Cam-AP] : Camera use HW resource", "    +Camera_Init()", "    -Camera_Init"}) {
    EXPECT_TRUE(TraceHas(line)) << line;
  }

  // A second open succeeds without reaching the driver: Calls() does not empty the record, so its
  // size would be 2 if "Init 1" had been sent again.
  EXPECT_EQ(session->InitCameraDevice(), 0) << "open already";
  EXPECT_EQ(fakecam::state().Calls().size(), 1u);

  session->DeinitCameraDevice();
  EXPECT_FALSE(host.bCameraView);
  EXPECT_FALSE(session->HoldsHwResource());
  EXPECT_EQ(fakecam::state().Calls().back(), "Deinit");
  EXPECT_FALSE(platform::arbiterState().holderClass.has_value());
  EXPECT_EQ(WorkWindow(), nullptr);
  EXPECT_TRUE(TraceHas("[Cam-AP] : Camera release HW resource"));
  EXPECT_TRUE(host.errors.empty());
}

TEST_F(CameraSession, OpensTheActiveCameraOnlyOnADeviceWithTwo) {
  // Number 2 counts only when the device has a second camera; without one, or with an unknown
  // number such as 3, the session opens camera 1.
  const struct {
    bool bTwo;
    int nActive;
    const char* call;
  } cases[] = {{true, 2, "Init 2"}, {true, 1, "Init 1"}, {false, 2, "Init 1"}, {true, 3, "Init 1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    host.bHasSecondCamera = c.bTwo;
    host.nActiveCamera = c.nActive;
    // Drops the previous round's Init and Deinit. Otherwise front() would still be "Init 2" from
    // the first case when the second expects "Init 1".
    fakecam::state().TakeCalls();
    ASSERT_EQ(session->InitCameraDevice(), 0);
    EXPECT_EQ(fakecam::state().Calls().front(), c.call);
    session->DeinitCameraDevice();
  }
}

TEST_F(CameraSession, AHigherPriorityProgramKeepsTheCameraAndClosesTheProgram) {
  // The claim must stand before the open, because this test is about refusal; a claim on a running
  // camera takes another path, tested below.
  ASSERT_EQ(Arbiter({"claim", "video-call"}).status, platform::kControlOk);
  EXPECT_EQ(session->InitCameraDevice(), CAMERA_ERR_HW_RESOURCE);
  EXPECT_FALSE(host.bCameraView);
  EXPECT_TRUE(fakecam::state().Calls().empty()) << "the driver is not opened";
  EXPECT_TRUE(host.errors.empty()) << "no message box";
  EXPECT_TRUE(TraceHas("[Cam-AP] : Camera can't be executed. System has high priority program"));
  EXPECT_FALSE(session->HoldsHwResource()) << "nothing held, nothing left behind";
  EXPECT_EQ(WorkWindow(), nullptr);
  // WM_CLOSE is posted, not sent, so it reaches the window log only when the queue is pumped.
  Pump();
  EXPECT_EQ(TheWindowLog().Count(WM_CLOSE), 1u);

  // The refusal leaves no lasting state: once the other program lets go, the same session opens
  // normally.
  ASSERT_EQ(Arbiter({"release"}).status, platform::kControlOk);
  EXPECT_EQ(session->InitCameraDevice(), 0);
}

TEST_F(CameraSession, AClaimWhileTheCameraRunsClosesTheProgramEvenWhenIdle) {
  ASSERT_EQ(session->InitCameraDevice(), 0);
  // The claim succeeds at once while the camera still holds the hardware. The holder is only
  // notified, and nothing closes until its messages are pumped.
  const platform::ControlResult claim = Arbiter({"claim"});
  ASSERT_EQ(claim.status, platform::kControlOk);
  EXPECT_NE(claim.text.find("told to release"), std::string::npos) << claim.text;
  EXPECT_EQ(TheWindowLog().Count(WM_CLOSE), 0u);
  Pump();
  EXPECT_EQ(TheWindowLog().Count(WM_CLOSE), 1u) << "the work window passes the notice to the main window";
  EXPECT_EQ(WorkWindow(), nullptr) << "and closes itself";
  // The close sequence then gives the camera back.
  session->DeinitCameraDevice();
  EXPECT_FALSE(platform::arbiterState().holderClass.has_value());
  // The other program's claim outlives the camera's release. A claim without a name is listed
  // under this default one.
  EXPECT_EQ(Arbiter({}).text, "claimed by higher-priority-program");
}

TEST_F(CameraSession, WithoutTheArbiterOrItsExportsTheCameraStartsUnarbitrated) {
  // This claim stays in force for all three tables. With a working arbiter it would refuse the
  // open, so a result of 0 shows that the arbiter was not obeyed.
  ASSERT_EQ(Arbiter({"claim"}).status, platform::kControlOk);
  // One table names no usable library, the other two hide a single export each: lacking either
  // function is enough to do without arbitration altogether.
  for (const char* table : {"ConcurrenceMgr.dll builtin:no-such-arbiter\n",
                            "ConcurrenceMgr.dll builtin:arbiter hide:gCMGetNotifyMessage\n",
                            "ConcurrenceMgr.dll builtin:arbiter hide:gCMIsHigherPriorityAPExist\n"}) {
    SCOPED_TRACE(table);
    // The session already exists, so the new table counts only because the arbiter is looked up at
    // each open. The driver stays bound from SetUp.
    WriteModuleTable(std::string(kFakeDriverLine) + table);
    EXPECT_EQ(session->InitCameraDevice(), 0);
    EXPECT_EQ(WorkWindow(), nullptr);
    session->DeinitCameraDevice();
  }
}

TEST_F(CameraSession, ACameraThatFailsToOpenShowsTheBoxAndKeepsNothing) {
  // The open itself fails here. The driver's code 77 goes to the trace only, and the caller gets
  // CAMERA_ERR_HW_RESOURCE.
  fakecam::state().bInitFails = true;
  fakecam::state().dwInitError = 77;
  EXPECT_EQ(session->InitCameraDevice(), CAMERA_ERR_HW_RESOURCE);
  EXPECT_TRUE(TraceHasPrefix("    Init ErrorCode = 77, GetLastError() = "));
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(host.errors[0].nLastError, 2005);
  EXPECT_EQ(host.errors[0].nTextId, 30022u);
  EXPECT_EQ(host.errors[0].nSecondTextId, 30025u);
  EXPECT_TRUE(host.bCameraDisabled);
  EXPECT_FALSE(host.bCameraView);
  EXPECT_FALSE(session->HoldsHwResource());
  EXPECT_FALSE(platform::arbiterState().holderClass.has_value()) << "the claim is given back";
  // No "Deinit" follows, since the camera never opened.
  EXPECT_EQ(fakecam::state().Calls(), Calls{"Init 1"});
}

TEST_F(CameraSession, AnErrorCodeFromAnOpenedCameraIsReturnedAndTheCameraClosedAgain) {
  // Here the camera does open but reports a code. That code is returned unchanged, and the open
  // camera has to be closed again, hence the extra "Deinit".
  fakecam::state().dwInitError = 1234;
  EXPECT_EQ(session->InitCameraDevice(), 1234);
  EXPECT_EQ(fakecam::state().Calls(), (Calls{"Init 1", "Deinit"}));
  EXPECT_EQ(host.errors.size(), 1u);
  EXPECT_FALSE(host.bCameraView);
  EXPECT_FALSE(session->HoldsHwResource());
}

TEST_F(CameraSession, AStreamBeginsWithTheFilledRecordAndEndsWithTheKeepAliveKey) {
  Open();
  host.mode = CameraMode::PREVIEW;
  ASSERT_EQ(session->BeginCameraStream(), 0);
  EXPECT_FALSE(host.bFirstFrameReady);
  EXPECT_EQ(host.nKeepBacklight, 1);
  EXPECT_TRUE(session->IsStreaming());
  CameraBeginParams expected{};
  // Filled a second time from the same host state, as a reference for the record the driver
  // received.
  ASSERT_TRUE(session->FillCameraParameter(expected));
  const CameraBeginParams& sent = fakecam::state().lastBegin;
  EXPECT_EQ(sent.bySessionKind, expected.bySessionKind);
  EXPECT_EQ(sent.nCropRight, expected.nCropRight);
  EXPECT_EQ(sent.nScreenBottom, expected.nScreenBottom);
  EXPECT_EQ(sent.pfnFrameCallback, nullptr);
  EXPECT_TRUE(TraceHas("    +Camera_Begin()"));
  EXPECT_TRUE(TraceHas("    -Camera_Begin()"));

  session->EndCameraStream();
  EXPECT_EQ(fakecam::state().Calls(), (Calls{"Begin", "End"}));
  EXPECT_EQ(host.nReleaseBacklight, 1);
  EXPECT_FALSE(session->IsStreaming());
  EXPECT_TRUE(TraceHas("    -Camera_End() = 1"));
  std::vector<WPARAM> keyUps;
  // The key-up is posted when the stream ends, so it has to be collected from the queue.
  Pump(&keyUps);
  EXPECT_EQ(keyUps, std::vector<WPARAM>{0xF1});
}

TEST_F(CameraSession, ARefusedBeginIsReported) {
  Open();
  host.mode = CameraMode::PREVIEW;
  fakecam::state().bBeginFails = true;
  EXPECT_EQ(session->BeginCameraStream(), CAMERA_ERR_BEGIN_FAILED);
  EXPECT_TRUE(TraceHasPrefix("    CameraBegin failed = "));
  // The backlight hold is taken only for a stream that began, so a refused one owes no release.
  EXPECT_EQ(host.nKeepBacklight, 0);
  EXPECT_FALSE(session->IsStreaming());
  host.mode = CameraMode::IDLE;
  EXPECT_EQ(session->BeginCameraStream(), CAMERA_ERR_BEGIN_FAILED) << "nothing to stream";
}

TEST_F(CameraSession, ClosingCancelsTheFocusAndPutsTheFlashOut) {
  host.profile = Profile(CameraCaptureType::PHOTO, kStill | CameraProfileInfo::PROP_FLASH_MAIN, 64);
  host.dwFlashMode = 0x3;
  Open();
  host.mode = CameraMode::PREVIEW;
  ASSERT_EQ(session->BeginCameraStream(), 0);
  fakecam::state().TakeCalls();
  session->DeinitCameraDevice();
  // A stream still running is ended first.
  EXPECT_EQ(fakecam::state().Calls(), (Calls{"Set 15 0", "End", "Deinit", "Flash 2"}));
  EXPECT_EQ(host.dwFlashMode, 0u);
  EXPECT_EQ(host.nFocusCleared, 1);
  EXPECT_TRUE(TraceHas("    +Camera_Deinit()"));
  EXPECT_TRUE(TraceHas("    -Camera_Deinit()"));

  // A video profile's light switch is its own.
  host.profile = Profile(CameraCaptureType::VIDEO, kVideo | CameraProfileInfo::PROP_FLASH_MAIN, 16);
  // The light is on, so the missing "Flash 2" below comes from the video profile and not from a
  // flash already out.
  host.dwFlashMode = 0x1;
  // Open() also forgets the calls of the first close. No stream is begun this time, so no "End" is
  // expected.
  Open();
  session->DeinitCameraDevice();
  EXPECT_EQ(fakecam::state().Calls(), (Calls{"Set 15 0", "Deinit"}));
}

}  // namespace
}  // namespace camera_test
