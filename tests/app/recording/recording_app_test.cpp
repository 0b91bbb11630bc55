// The recording in the application with the simulated driver and the real engine: the shutter
// records, the timer shows the engine's time, every way out (Return, a suspend, deactivation, the
// clamshell) ends the clip as it should, and a start that fails says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/modes/app_fixture.h"
#include "osd/osd_text_item.h"
#include "platform/fileapi.h"
#include "platform/linux/display/device_settings.h"

namespace {

using namespace app_test;

class RecordingAppTest : public AppTest {
 protected:
  // The preview of the video profile, recording to format nFormat (a file format code).
  void StartVideo(DWORD dwFileFormat = 16) {
    ASSERT_TRUE(RegWriteDword(u"SOFTWARE\\Tarsk\\Camera\\P2\\CaptureFormat", dwFileFormat, HKEY_LOCAL_MACHINE));
    ASSERT_NO_FATAL_FAILURE(StartPreview());
    ASSERT_NO_FATAL_FAILURE(UseProfile(kVideo));
    App().m_bStartupChecked = 1;
    App().m_prefs.SetActionScreenOn(false);
  }
  // The shutter, and the first frame in the engine.
  void Record() {
    App().OnCaptureButton();
    ASSERT_TRUE(PumpUntil([&] { return App().IsFirstFrameReady() && App().m_recorder.RecordTime() > 0; }))
        << Trace();
    ASSERT_EQ(App().BaseModeBits(), CM_REC_VIDEO);
  }
  std::vector<std::filesystem::path> Clips() {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Device().fs(), ec)) {
      const std::string ext = entry.path().extension().string();
      if (ext == ".mp4" || ext == ".avi" || ext == ".3gp" || ext == ".3g2") found.push_back(entry.path());
    }
    return found;
  }
  std::u16string CounterText() {
    auto* pItem = dynamic_cast<COsdTextItem*>(App().m_osd.m_MainPanel.FindItem(OSD_ITEM_CAPACITY));
    return pItem ? std::u16string(static_cast<LPCWSTR>(pItem->GetText())) : u"<no text item>";
  }
  static bool DeviceFileExists(const CWString& str) {
    return !str.IsEmpty() && GetFileAttributesW(str) != INVALID_FILE_ATTRIBUTES;
  }
};

TEST_F(RecordingAppTest, TheShutterRecordsTheTimerShowsTheTimeAndReturnKeepsTheClip) {
  ASSERT_NO_FATAL_FAILURE(StartVideo());
  ASSERT_NO_FATAL_FAILURE(Record());
  EXPECT_TRUE(TraceHas("  Start the video recording"));
  ASSERT_TRUE(PumpUntil([&] { return App().m_recorder.RecordTime() >= 1000; })) << Trace();
  // The counter shows the engine's time as the timer found it.
  DWORD dwBefore = 0;
  DWORD dwAfter = 0;
  do {
    dwBefore = App().RecordTime() / 1000;
    App().OnTimer(IDT_RECORD_TIME);
    dwAfter = App().RecordTime() / 1000;
  } while (dwBefore != dwAfter);
  CWString strExpected;
  strExpected.Format(u"%02d:%02d:%02d", static_cast<int>(dwAfter / 3600), static_cast<int>(dwAfter / 60 % 60),
                     static_cast<int>(dwAfter % 60));
  EXPECT_EQ(CounterText(), std::u16string(static_cast<LPCWSTR>(strExpected)));
  EXPECT_GE(dwAfter, 1u);

  KeyDown(VK_RETURN);
  EXPECT_EQ(App().m_recorder.StopByUser(), 2);
  ASSERT_EQ(App().BaseModeBits(), CM_PREVIEW) << Trace();
  EXPECT_FALSE(HasMode(CM_MSGBOX));
  const std::vector<std::filesystem::path> clips = Clips();
  ASSERT_EQ(clips.size(), 1u) << Trace();
  EXPECT_EQ(clips[0].extension(), ".mp4");
  EXPECT_GT(std::filesystem::file_size(clips[0]), 0u);
  EXPECT_TRUE(DeviceFileExists(App().m_strLastCapture));
  EXPECT_GE(App().m_recorder.RecordDuration(), 1000u);

  // Stops that were still queued behind the first find no recording and change nothing.
  const std::string before = Trace();
  Post(WM_COMMAND, IDC_CMD_STOP_RECORD);
  Post(WM_COMMAND, IDC_CMD_STOP_RECORD);
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
  EXPECT_EQ(TraceCount("IDC_CMD_STOP_RECORD : no recording runs"), 2);
  EXPECT_EQ(Trace().find("MessageBeep", before.size()), std::string::npos);
  EXPECT_EQ(Clips().size(), 1u);
}

TEST_F(RecordingAppTest, The3g2FormatTheMenuChoosesRecordsA3g2Clip) {
  ASSERT_NO_FATAL_FAILURE(StartVideo());
  // The menu's fourth format for the video profile.
  ASSERT_EQ(App().OnCommand(IDC_CMD_VIDEO_FORMAT + 3, kVideo, 0), 0);
  ASSERT_EQ(App().m_prefs.byVideoFormat, 3);
  ASSERT_NO_FATAL_FAILURE(Record());
  ASSERT_TRUE(PumpUntil([&] { return App().m_recorder.RecordTime() >= 1500; })) << Trace();
  KeyDown(VK_RETURN);
  ASSERT_EQ(App().BaseModeBits(), CM_PREVIEW) << Trace();
  const std::vector<std::filesystem::path> clips = Clips();
  ASSERT_EQ(clips.size(), 1u) << Trace();
  EXPECT_EQ(clips[0].extension(), ".3g2");
  const std::string probe = Shell("ffprobe -v error -show_entries format=format_name -show_entries stream=codec_type "
                                  "-of default=noprint_wrappers=1 '" + clips[0].string() + "'");
  EXPECT_NE(probe.find("3g2"), std::string::npos) << probe;
  EXPECT_NE(probe.find("codec_type=video"), std::string::npos) << probe;
  EXPECT_EQ(Shell("ffmpeg -nostdin -v error -i '" + clips[0].string() + "' -f null - 2>&1"), "");
}

TEST_F(RecordingAppTest, AStartTheDriverRefusesShowsItsBoxAndLeavesNoClip) {
  ASSERT_NO_FATAL_FAILURE(StartVideo());
  ASSERT_TRUE(platform::cameraSettings().set("begin-fails", "1"));
  App().OnCaptureButton();
  Pump();
  EXPECT_NE(App().BaseModeBits(), CM_REC_VIDEO);
  EXPECT_TRUE(HasMode(CM_MSGBOX));
  EXPECT_TRUE(TraceHas("[Cam-AP] : error box 30026")) << Trace();
  EXPECT_TRUE(Clips().empty()) << Trace();
  EXPECT_FALSE(App().m_recorder.HasEngine());
  ASSERT_TRUE(platform::cameraSettings().set("begin-fails", "0"));
  // The box's answer brings the live picture back.
  KeyDown(VK_RETURN);
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW) << Trace();
}

TEST_F(RecordingAppTest, ARecordingTheDeviceSuspendedIsDeletedAndForgotten) {
  ASSERT_NO_FATAL_FAILURE(StartVideo());
  ASSERT_NO_FATAL_FAILURE(Record());
  App().OnPowerTransition(true);
  EXPECT_EQ(App().BaseModeBits(), CM_REC_VIDEO);
  // The resume presses Return: the recording stops and its file goes.
  App().OnPowerTransition(false);
  Pump();
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW) << Trace();
  EXPECT_TRUE(Clips().empty()) << Trace();
  EXPECT_TRUE(App().m_strLastCapture.IsEmpty());
}

TEST_F(RecordingAppTest, WithTheActionScreenAKeptClipIsReviewedOnItsLastFrame) {
  ASSERT_NO_FATAL_FAILURE(StartVideo());
  App().m_prefs.SetActionScreenOn(true);
  ASSERT_NO_FATAL_FAILURE(Record());
  KeyDown(VK_RETURN);
  ASSERT_TRUE(HasMode(CM_REVIEW)) << Trace();
  EXPECT_EQ(App().BaseModeBits(), CM_IDLE);
  ASSERT_EQ(Clips().size(), 1u);
  EXPECT_TRUE(DeviceFileExists(App().m_strLastCapture));
  // The picture is the driver's scene, not the black of a frame never filled.
  ASSERT_EQ(App().m_reviewScreen.size(), static_cast<size_t>(OSD_SCREEN_WIDTH) * OSD_SCREEN_HEIGHT);
  const auto nBlack = std::count(App().m_reviewScreen.begin(), App().m_reviewScreen.end(), uint16_t{0});
  EXPECT_LT(nBlack, static_cast<std::ptrdiff_t>(App().m_reviewScreen.size() / 10));
  // Leaving the review brings the live picture back with the clip kept.
  EXPECT_EQ(App().OnCommand(IDC_CMD_LEAVE_REVIEW, 0, 0), 0);
  Pump();
  EXPECT_FALSE(HasMode(CM_REVIEW));
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW) << Trace();
  EXPECT_EQ(Clips().size(), 1u);

  // A clip the suspend interrupted is not reviewed: it is gone.
  ASSERT_NO_FATAL_FAILURE(Record());
  App().OnPowerTransition(true);
  App().OnPowerTransition(false);
  Pump();
  EXPECT_FALSE(HasMode(CM_REVIEW));
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW) << Trace();
  EXPECT_EQ(Clips().size(), 1u);
}

TEST_F(RecordingAppTest, LeavingTheCameraViewDuringARecordingKeepsTheClip) {
  struct Way {
    const char* name;
    std::function<void()> leave;
  };
  const Way ways[] = {
      {"deactivation", [&] { App().OnActivate(0, FALSE); }},
      {"clamshell", [&] { Send(WM_CLAMSHELL_CLOSE); }},
  };
  ASSERT_NO_FATAL_FAILURE(StartVideo());
  size_t nClips = 0;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    if (!App().IsCameraView()) {
      App().OnActivate(1, FALSE);
      Pump();
      ASSERT_EQ(App().BaseModeBits(), CM_PREVIEW) << Trace();
    }
    ASSERT_NO_FATAL_FAILURE(Record());
    way.leave();
    Pump();
    EXPECT_FALSE(App().IsCameraView());
    EXPECT_FALSE(App().m_recorder.HasEngine());
    EXPECT_EQ(Clips().size(), ++nClips) << Trace();
    EXPECT_TRUE(DeviceFileExists(App().m_strLastCapture));
  }
}

}  // namespace
