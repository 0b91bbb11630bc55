// The camera view and the base modes with the simulated driver: every enter and leave step from
// every base mode, the view's open and close, and the shutter's decisions.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app_string_ids.h"
#include "app_fixture.h"
#include "platform/linux/display/device_settings.h"

namespace app_test {
namespace {

// Brings the app from its preview into a base mode.
void GoTo(CZOCameraApp& app, DWORD dwBase) {
  app.LeaveCurrentMode();
  if (dwBase == CM_PREVIEW) app.OnEnterPreview();
  if (dwBase == CM_REC_IMAGE) app.OnEnterRecImage();
  if (dwBase == CM_REC_VIDEO) app.OnEnterRecVideo();
}

const char* ModeName(DWORD dwBase) {
  switch (dwBase) {
    case CM_IDLE:
      return "idle";
    case CM_PREVIEW:
      return "preview";
    case CM_REC_IMAGE:
      return "still";
    case CM_REC_VIDEO:
      return "video";
    default:
      return "?";
  }
}

struct Operation {
  const char* pszName;
  std::function<void(CZOCameraApp&)> run;
};

struct Transition {
  DWORD dwFrom;
  const char* pszOperation;
  DWORD dwTo;
  bool bErrorBox;  // the operation reports a failure with an on-screen box
};

class ModesTest : public AppTest {};
// The shot runs on the driver's callback thread while the UI thread waits for its frames.
class StillCaptureThreads : public AppTest {};

TEST_F(ModesTest, EveryEnterAndLeaveStepFromEveryBaseMode) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  const std::vector<Operation> operations = {
      {"OnEnterPreview", [](CZOCameraApp& a) { a.OnEnterPreview(); }},
      {"OnLeavePreview", [](CZOCameraApp& a) { a.OnLeavePreview(); }},
      {"OnEnterRecImage", [](CZOCameraApp& a) { a.OnEnterRecImage(); }},
      {"OnLeaveRecImage", [](CZOCameraApp& a) { a.OnLeaveRecImage(); }},
      {"OnEnterRecVideo", [](CZOCameraApp& a) { a.OnEnterRecVideo(); }},
      {"OnLeaveRecVideo", [](CZOCameraApp& a) { a.OnLeaveRecVideo(); }},
      {"LeaveCurrentMode", [](CZOCameraApp& a) { a.LeaveCurrentMode(); }},
      {"ReEnterPreview", [](CZOCameraApp& a) { a.ReEnterPreview(1, 1); }},
  };
  // Each step acts only from the base mode it belongs to; the video start outside CM_IDLE leaves
  // the mode and reports; a preview is never started over a running capture.
  const std::vector<Transition> table = {
      {CM_IDLE, "OnEnterPreview", CM_PREVIEW, false},
      {CM_IDLE, "OnLeavePreview", CM_IDLE, false},
      {CM_IDLE, "OnEnterRecImage", CM_REC_IMAGE, false},
      {CM_IDLE, "OnLeaveRecImage", CM_IDLE, false},
      {CM_IDLE, "OnEnterRecVideo", CM_REC_VIDEO, false},
      {CM_IDLE, "OnLeaveRecVideo", CM_IDLE, false},
      {CM_IDLE, "LeaveCurrentMode", CM_IDLE, false},
      {CM_IDLE, "ReEnterPreview", CM_PREVIEW, false},
      {CM_PREVIEW, "OnEnterPreview", CM_PREVIEW, false},
      {CM_PREVIEW, "OnLeavePreview", CM_IDLE, false},
      {CM_PREVIEW, "OnEnterRecImage", CM_PREVIEW, false},
      {CM_PREVIEW, "OnLeaveRecImage", CM_PREVIEW, false},
      {CM_PREVIEW, "OnEnterRecVideo", CM_IDLE, true},
      {CM_PREVIEW, "OnLeaveRecVideo", CM_PREVIEW, false},
      {CM_PREVIEW, "LeaveCurrentMode", CM_IDLE, false},
      {CM_PREVIEW, "ReEnterPreview", CM_PREVIEW, false},
      {CM_REC_IMAGE, "OnEnterPreview", CM_REC_IMAGE, false},
      {CM_REC_IMAGE, "OnLeavePreview", CM_REC_IMAGE, false},
      {CM_REC_IMAGE, "OnEnterRecImage", CM_REC_IMAGE, false},
      {CM_REC_IMAGE, "OnLeaveRecImage", CM_IDLE, false},
      {CM_REC_IMAGE, "OnEnterRecVideo", CM_IDLE, true},
      {CM_REC_IMAGE, "OnLeaveRecVideo", CM_REC_IMAGE, false},
      {CM_REC_IMAGE, "LeaveCurrentMode", CM_IDLE, false},
      {CM_REC_IMAGE, "ReEnterPreview", CM_PREVIEW, false},
      {CM_REC_VIDEO, "OnEnterPreview", CM_REC_VIDEO, false},
      {CM_REC_VIDEO, "OnLeavePreview", CM_REC_VIDEO, false},
      {CM_REC_VIDEO, "OnEnterRecImage", CM_REC_VIDEO, false},
      {CM_REC_VIDEO, "OnLeaveRecImage", CM_REC_VIDEO, false},
      {CM_REC_VIDEO, "OnEnterRecVideo", CM_IDLE, true},
      {CM_REC_VIDEO, "OnLeaveRecVideo", CM_IDLE, false},
      {CM_REC_VIDEO, "LeaveCurrentMode", CM_IDLE, false},
      {CM_REC_VIDEO, "ReEnterPreview", CM_PREVIEW, false},
  };
  CZOCameraApp& app = App();
  for (const Transition& row : table) {
    SCOPED_TRACE(std::string(ModeName(row.dwFrom)) + " + " + row.pszOperation);
    GoTo(app, row.dwFrom);
    ASSERT_EQ(app.BaseModeBits(), row.dwFrom) << Trace();
    for (const Operation& op : operations) {
      if (std::string(op.pszName) == row.pszOperation) op.run(app);
    }
    EXPECT_EQ(app.BaseModeBits(), row.dwTo);
    EXPECT_EQ(HasMode(CM_MSGBOX), row.bErrorBox);
    // The driver streams exactly in the preview and the still mode; the still events live with
    // the still mode.
    const DWORD dwBase = app.BaseModeBits();
    EXPECT_EQ(app.m_session.IsStreaming(), dwBase == CM_PREVIEW || dwBase == CM_REC_IMAGE);
    EXPECT_EQ(app.m_still.IsShotOpen(), dwBase == CM_REC_IMAGE);
    EXPECT_TRUE(app.IsCameraView());
    if (HasMode(CM_MSGBOX)) app.CloseOsdMessageBox();
    app.m_nLastError = 0;
  }
}

TEST_F(ModesTest, OutsideTheCameraViewNoModeStarts) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  CZOCameraApp& app = App();
  app.ExitCameraView();
  EXPECT_FALSE(app.IsCameraView());
  EXPECT_EQ(app.BaseModeBits(), CM_IDLE);
  EXPECT_FALSE(app.m_preview.IsOpen());
  EXPECT_EQ(app.m_memPool.Committed(), 0u);
  EXPECT_EQ(app.m_pSaveBuf, nullptr);
  EXPECT_EQ(app.m_hPreviewBitmap, nullptr);

  EXPECT_EQ(app.OnEnterPreview(), 1);
  app.ReEnterPreview(1, 1);
  app.OnEnterRecImage();
  EXPECT_EQ(app.BaseModeBits(), CM_IDLE);
  EXPECT_FALSE(app.m_still.IsShotOpen());
  app.OnEnterRecVideo();
  EXPECT_EQ(app.BaseModeBits(), CM_IDLE);
  EXPECT_TRUE(HasMode(CM_MSGBOX));
  EXPECT_EQ(app.m_nLastError, LAST_ERROR_CAPTURE);
  EXPECT_TRUE(TraceHas("[Cam-AP] : error box 30026"));
}

TEST_F(ModesTest, PreviewRefusesWhileABoxIsOpenAndTheViewReopens) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  CZOCameraApp& app = App();
  app.LeaveCurrentMode();
  app.ShowOsdMessage(IDS_NOTE_CAPTION, IDS_CARD_INSERTED);
  EXPECT_EQ(app.OnEnterPreview(), 1);
  EXPECT_EQ(app.BaseModeBits(), CM_IDLE);
  app.CloseOsdMessageBox();
  EXPECT_EQ(app.OnEnterPreview(), 0);

  // A second ToCameraView only traces; after ExitCameraView it opens everything again.
  EXPECT_EQ(app.ToCameraView(), 0);
  EXPECT_TRUE(TraceHas("    already ToCameraView()"));
  app.ExitCameraView();
  EXPECT_EQ(app.ToCameraView(), 0) << Trace();
  EXPECT_TRUE(app.IsCameraView());
  EXPECT_EQ(app.BaseModeBits(), CM_PREVIEW);
  EXPECT_NE(app.m_pSaveBuf, nullptr);
  EXPECT_GE(app.m_nSaveBufSize, app.CalSaveBufferSize());
}

TEST_F(ModesTest, ACameraThatCannotStartDisablesItselfUntilTheBoxCloses) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  CZOCameraApp& app = App();
  app.ExitCameraView();
  // The simulated driver refuses to open: the session's box, the camera disabled.
  ASSERT_TRUE(platform::cameraSettings().set("init-fails", "1"));
  EXPECT_NE(app.ToCameraView(), 0);
  EXPECT_FALSE(app.IsCameraView());
  EXPECT_TRUE(app.IsCameraDisabled());
  EXPECT_TRUE(HasMode(CM_MSGBOX));
  EXPECT_EQ(app.m_nLastError, LAST_ERROR_CAMERA_START);
  // Closing the box of a camera that cannot start closes the program.
  KeyDown(VK_RETURN);
  EXPECT_EQ(Window(), nullptr);
  EXPECT_TRUE(TraceHas("[Cam-AP] : -WM_CLOSE"));
}

// ---- The shutter ----

TEST_F(StillCaptureThreads, AShotTakesBothFramesAndReturnsToThePreview) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  CZOCameraApp& app = App();
  app.m_bStartupChecked = 1;
  app.m_prefs.SetActionScreenOn(false);  // no review after the shot
  app.OnCaptureButton();
  ASSERT_TRUE(PumpUntil([&] { return app.BaseModeBits() == CM_PREVIEW && !app.IsSavingPicture(); })) << Trace();
  EXPECT_FALSE(HasMode(CM_MSGBOX)) << Trace();
  EXPECT_EQ(app.m_still.CallbacksTaken(), 2);
  EXPECT_EQ(TraceCount(" CaptureCBFcn -"), 2);
  EXPECT_FALSE(app.m_still.IsShotOpen());
  // The new preview stream waits for its own first frame.
  EXPECT_FALSE(app.IsFirstFrameReady());
}

TEST_F(ModesTest, TheShutterWaitsForTheStartupCheck) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  CZOCameraApp& app = App();
  ASSERT_EQ(app.m_bStartupChecked, 0);
  app.OnCaptureButton();
  EXPECT_EQ(app.BaseModeBits(), CM_PREVIEW);
  EXPECT_FALSE(TraceHas("CaptureCBFcn"));
  // The first-start check (timer 139) opens the gate.
  app.OnTimer(IDT_FIRST_START);
  EXPECT_EQ(app.m_bStartupChecked, 1);
  app.OnCaptureButton();
  Pump();
  EXPECT_TRUE(TraceHas(" CaptureCBFcn -"));
}

TEST_F(ModesTest, AFullStorageRefusesTheShotWithItsBox) {
  // Less free space than the reserve the counter keeps: no picture fits.
  platform::setStorageLimit(u"", 100000);
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  CZOCameraApp& app = App();
  ASSERT_EQ(app.m_storage.m_nPicturesLeft, 0);
  app.m_bStartupChecked = 1;
  app.OnCaptureButton();
  EXPECT_TRUE(TraceHas("Disk Full"));
  EXPECT_TRUE(TraceHas("[Cam-AP] : error box 30020, code 46022, last error 2006"));
  EXPECT_TRUE(HasMode(CM_MSGBOX));
  EXPECT_FALSE(TraceHas("CaptureCBFcn"));
}

TEST_F(ModesTest, StorageThatFillsUpWhileThePreviewRunsRefusesTheNextShot) {
  // The counter was right when the preview began; another program then used the space up.
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  CZOCameraApp& app = App();
  ASSERT_GT(app.m_storage.m_nPicturesLeft, 0);
  platform::setStorageLimit(u"", 100000);
  app.m_bStartupChecked = 1;
  app.OnCaptureButton();
  EXPECT_TRUE(TraceHas("Disk Full"));
  EXPECT_EQ(app.m_storage.m_nPicturesLeft, 0);
  EXPECT_TRUE(HasMode(CM_MSGBOX));
  EXPECT_FALSE(TraceHas("CaptureCBFcn"));
}

TEST_F(ModesTest, VideoNeedsItsMemoryReserve) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  CZOCameraApp& app = App();
  ASSERT_NO_FATAL_FAILURE(UseProfile(kVideo));
  ASSERT_EQ(app.BaseModeBits(), CM_PREVIEW) << Trace();
  app.m_bStartupChecked = 1;

  platform::setAvailableMemory(app.m_dwRecMemLimit - 1);
  app.OnCaptureButton();
  // The box holds the camera: the preview stops behind it and comes back with its answer.
  EXPECT_EQ(app.BaseModeBits(), CM_IDLE);
  EXPECT_TRUE(HasMode(CM_MSGBOX));
  EXPECT_TRUE(TraceHas("[Cam-AP] : error box 30021, code 46040"));
  KeyDown(VK_RETURN);
  ASSERT_EQ(app.BaseModeBits(), CM_PREVIEW) << Trace();

  platform::setAvailableMemory(platform::kDefaultAvailableMemory);
  app.OnCaptureButton();
  EXPECT_EQ(app.BaseModeBits(), CM_REC_VIDEO);
  // Return during a recording stops it and the preview comes back.
  KeyDown(VK_RETURN);
  EXPECT_EQ(app.BaseModeBits(), CM_PREVIEW);
}

TEST_F(ModesTest, TheSelfTimerCountsDownOnceAndThenShoots) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  CZOCameraApp& app = App();
  app.m_bStartupChecked = 1;
  app.m_prefs.SetActionScreenOn(false);  // no review after the shot
  app.m_nSelfTimer = 1;  // 2 seconds
  app.m_nSelfTimerLeft = 2;
  app.OnCaptureButton();
  ASSERT_TRUE(HasMode(CM_SELFTIMER));
  EXPECT_EQ(app.BaseModeBits(), CM_PREVIEW);
  // Another press does not restart the countdown.
  app.OnTimer(IDT_SELFTIMER);
  EXPECT_EQ(app.m_nSelfTimerLeft, 1);
  app.OnCaptureButton();
  EXPECT_EQ(app.m_nSelfTimerLeft, 1);
  EXPECT_FALSE(TraceHas("CaptureCBFcn"));
  // At 0 the shot is taken, the countdown is over and the next one starts at 2 s again.
  app.OnTimer(IDT_SELFTIMER);
  ASSERT_TRUE(PumpUntil([&] { return app.BaseModeBits() == CM_PREVIEW && !app.IsSavingPicture(); })) << Trace();
  EXPECT_FALSE(HasMode(CM_SELFTIMER));
  EXPECT_TRUE(TraceHas(" CaptureCBFcn -"));
  EXPECT_EQ(app.m_nSelfTimerLeft, 2);
  EXPECT_EQ(app.BaseModeBits(), CM_PREVIEW);
}

TEST_F(ModesTest, ReturnDuringTheCountdownCancelsIt) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  CZOCameraApp& app = App();
  app.m_bStartupChecked = 1;
  app.m_nSelfTimer = 2;
  app.m_nSelfTimerLeft = 10;
  app.OnCaptureButton();
  ASSERT_TRUE(HasMode(CM_SELFTIMER));
  KeyDown(VK_RETURN);
  EXPECT_FALSE(HasMode(CM_SELFTIMER));
  EXPECT_EQ(app.BaseModeBits(), CM_PREVIEW);
  EXPECT_FALSE(TraceHas("CaptureCBFcn"));
}

TEST_F(ModesTest, TheShutterOutsideThePreviewRestartsIt) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  CZOCameraApp& app = App();
  app.m_bStartupChecked = 1;
  app.LeaveCurrentMode();
  app.OnCaptureButton();
  EXPECT_TRUE(TraceHas("+++[Camera] OnCapturebutton(), CurrentMode(): 1, IsCameraView():1"));
  EXPECT_EQ(app.BaseModeBits(), CM_PREVIEW);
  EXPECT_FALSE(TraceHas("CaptureCBFcn"));
}

}  // namespace
}  // namespace app_test
