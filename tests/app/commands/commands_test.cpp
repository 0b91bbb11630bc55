// The shell commands of the camera view: what each one changes, the profile and menu indices they
// take from their notify code, the focus before a shot, and profile selection with the second camera.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "../modes/app_fixture.h"
#include "app/app_string_ids.h"
#include "platform/linux/kernel/process_start.h"

namespace app_test {
namespace {

class CommandsTest : public AppTest {};
// Commands that end in shots: the driver's callback threads and the encode thread share the state.
class CommandShotThreads : public AppTest {};

TEST_F(CommandsTest, SelectTypeRunsTheFirstProfileOfThatTypeAndIgnoresMissingTypes) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  EXPECT_EQ(App().OnCommand(IDC_CMD_SELECT_TYPE + CAPTURE_TYPE_BURST, 0, 0), 0);
  Pump();
  EXPECT_EQ(App().m_prefs.nProfileIndex(), kBurst);
  EXPECT_EQ(App().ViewCaptureType(), static_cast<DWORD>(CAPTURE_TYPE_BURST));
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
  // A table without sports profiles: the command selects nothing.
  App().m_aProfiles[kSports].dwType = CAPTURE_TYPE_PHOTO;
  EXPECT_EQ(App().OnCommand(IDC_CMD_SELECT_TYPE + CAPTURE_TYPE_SPORTS, 0, 0), 0);
  Pump();
  EXPECT_EQ(App().m_prefs.nProfileIndex(), kBurst);
  EXPECT_TRUE(TraceHas("[Cam-AP] : no profile of capture type 7"));
}

TEST_F(CommandsTest, ProfileCommandWithSecondCameraFallsBackToAProfileThatOffersIt) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // Profile 5 (panorama) does not offer the second camera: the search forward finds 9.
  RunFlagsActiveCamera::Set(App().m_dwRunFlags, ACTIVE_CAMERA_SECOND);
  EXPECT_EQ(App().OnCommand(IDC_CMD_SELECT_PROFILE + kPanorama, 0, 0), 0);
  Pump();
  EXPECT_EQ(App().m_prefs.nProfileIndex(), 9);
  EXPECT_EQ(App().ActiveCamera(), ACTIVE_CAMERA_SECOND);
  EXPECT_TRUE(TraceHas("[Cam-AP] : this profile 9 can support 2nd camera"));
  EXPECT_TRUE(App().IsCameraView());
}

struct SearchCase {
  const char* pszName;
  int nIndex;
  int nDirection;
  std::vector<int> aWithout;  // profiles whose second-camera bit is cleared for the row
  int nExpected;
};

TEST_F(CommandsTest, SecondCameraSearchGoesByDirectionAndWraps) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // Of the default table, profiles 0, 1, 3, 4 and 9 offer the second camera.
  const SearchCase aCases[] = {
      {"offered at once", 3, 0, {}, 3},
      {"forward", 5, 0, {}, 9},
      {"backward with the left key", 5, 0x4, {}, 4},
      {"forward wraps to the start", 6, 0, {9}, 0},
      {"backward wraps to the end", 2, 0x4, {0, 1}, 9},
      {"no profile offers it", 2, 0, {0, 1, 3, 4, 9}, 2},
  };
  const auto aSaved = App().m_aProfiles;
  RunFlagsActiveCamera::Set(App().m_dwRunFlags, ACTIVE_CAMERA_SECOND);
  for (const SearchCase& c : aCases) {
    SCOPED_TRACE(c.pszName);
    App().m_aProfiles = aSaved;
    for (int n : c.aWithout)
      App().m_aProfiles[static_cast<size_t>(n)].dwProperty &= ~PROFILE_PROP_SECOND_CAMERA;
    ASSERT_TRUE(App().SelectProfile(c.nIndex, c.nDirection));
    EXPECT_EQ(App().m_prefs.nProfileIndex(), c.nExpected);
    EXPECT_EQ(App().ViewCaptureType(), App().m_aProfiles[static_cast<size_t>(c.nExpected)].dwType);
  }
  // With the main camera the index is taken as it is.
  App().m_aProfiles = aSaved;
  RunFlagsActiveCamera::Set(App().m_dwRunFlags, ACTIVE_CAMERA_MAIN);
  ASSERT_TRUE(App().SelectProfile(kPanorama, 0));
  EXPECT_EQ(App().m_prefs.nProfileIndex(), kPanorama);
  EXPECT_FALSE(App().SelectProfile(App().m_nProfileCount, 0));
  EXPECT_FALSE(App().SelectProfile(-1, 0));
  EXPECT_EQ(App().m_prefs.nProfileIndex(), kPanorama);
}

TEST_F(CommandsTest, MenuPositionsMapToTheirCaptureTypes) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // The default table holds one profile per type, at the index of its type.
  const int aTypeOfPosition[] = {0, 1, 4, 3, 2, 5, 7, 6, 8, 9};
  for (int nPosition = 0; nPosition < 10; ++nPosition)
    EXPECT_EQ(App().FindProfileByMenuIndex(nPosition), aTypeOfPosition[nPosition]) << nPosition;
  EXPECT_EQ(App().FindProfileByMenuIndex(-1), App().m_nProfileCount);
  EXPECT_EQ(App().FindProfileByMenuIndex(10), App().m_nProfileCount);
  // A shorter table (types 0 to 4): panorama is missing and the answer is the count.
  App().m_nProfileCount = 5;
  EXPECT_EQ(App().FindProfileByMenuIndex(5), 5);
  EXPECT_EQ(App().FindProfileByMenuIndex(2), 4);
  // The count as a profile command selects nothing.
  EXPECT_EQ(
      App().OnCommand(IDC_CMD_SELECT_PROFILE + static_cast<UINT>(App().FindProfileByMenuIndex(5)), 0, 0), 1);
  EXPECT_EQ(App().m_prefs.nProfileIndex(), kPhoto);
  App().m_nProfileCount = 10;
  EXPECT_EQ(CZOCameraApp::GetBuildNumber(), 30665);
}

TEST_F(CommandShotThreads, CaptureFocusesFirstAndShootsWhenTheFocusEnds) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().m_bStartupChecked = 1;
  ASSERT_EQ(App().ActiveCamera(), ACTIVE_CAMERA_MAIN);
  ASSERT_TRUE(App().AutoFocusState() & AF_ENABLED);
  const int nShots = Shots();
  EXPECT_EQ(App().OnCommand(IDC_CMD_CAPTURE, 0, 0), 0);
  EXPECT_TRUE(App().AutoFocusState() & AF_FOCUSING);
  EXPECT_TRUE(TraceHas("[Cam-AP] : IDC_CMD_CAPTURE : VK_RETURN - AF Enable"));
  EXPECT_EQ(Shots(), nShots);
  // A second press during focusing only marks the shot.
  EXPECT_EQ(App().OnCommand(IDC_CMD_CAPTURE, 0, 0), 0);
  EXPECT_TRUE(App().AutoFocusState() & AF_CAPTURE_PENDING);
  EXPECT_TRUE(TraceHas("[Cam-AP] : IDC_CMD_CAPTURE : Camera Focusing"));
  EXPECT_EQ(Shots(), nShots);
  // The driver's focus result takes the one picture.
  ASSERT_TRUE(PumpUntil([&] { return Shots() == nShots + 1; })) << Trace();
  PumpUntil([&] { return App().BaseModeBits() == CM_PREVIEW; });
  EXPECT_EQ(Shots(), nShots + 1);
  EXPECT_FALSE(App().AutoFocusState() & AF_CAPTURE_PENDING);
}

TEST_F(CommandsTest, CaptureWithTheControlBarOnlyHidesTheBar) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().ShowToolbar();
  ASSERT_TRUE(HasMode(CM_TOOLBAR));
  EXPECT_EQ(App().OnCommand(IDC_CMD_CAPTURE, 0, 0), 0);
  EXPECT_FALSE(HasMode(CM_TOOLBAR));
  EXPECT_FALSE(App().AutoFocusState() & AF_FOCUSING);
  // 7039 shows it again, 7040 hides it; the bar lets command 1 not through.
  EXPECT_EQ(App().OnCommand(7039, 0, 0), 0);
  EXPECT_TRUE(HasMode(CM_TOOLBAR));
  EXPECT_EQ(App().OnCommand(IDC_CMD_HIDE_TOOLBAR, 0, 0), 1);
  EXPECT_TRUE(HasMode(CM_TOOLBAR));
  EXPECT_EQ(App().OnCommand(7040, 0, 0), 0);
  EXPECT_FALSE(HasMode(CM_TOOLBAR));
  // Without the bar, 7039 in a self-timer countdown is refused and shows nothing.
  App().SetModeFlags(CM_SELFTIMER, true);
  EXPECT_EQ(App().OnCommand(7039, 0, 0), 1);
  EXPECT_FALSE(HasMode(CM_TOOLBAR));
  App().SetModeFlags(CM_SELFTIMER, false);
}

TEST_F(CommandsTest, SelfTimerCommandsStepOrSetTheCountdown) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  struct Step {
    UINT nId;
    int nSelfTimer;
    int nLeft;
  };
  // 7010 steps 0, 1, 2, 0; 4026..4028 set the value outright.
  App().m_nSelfTimer = 0;
  const Step aSteps[] = {{7010, 1, 2},  {7010, 2, 10}, {7038, 0, 0},
                         {4028, 2, 10}, {4027, 1, 2},  {4026, 0, 0}};
  for (const Step& s : aSteps) {
    EXPECT_EQ(App().OnCommand(s.nId, 0, 0), 0) << s.nId;
    EXPECT_EQ(App().m_nSelfTimer, s.nSelfTimer) << s.nId;
    EXPECT_EQ(App().m_nSelfTimerLeft, s.nLeft) << s.nId;
    // The indicator shows only while a countdown is chosen.
    EXPECT_EQ(App().m_osd.m_MainPanel.SendItemMessage(7010, OSDM_ISVISIBLE) != 0, s.nSelfTimer != 0) << s.nId;
  }
  // The burst profile does not allow the self-timer: stepping changes nothing.
  ASSERT_NO_FATAL_FAILURE(UseProfile(kBurst));
  EXPECT_EQ(App().OnCommand(7010, 0, 0), 0);
  EXPECT_EQ(App().m_nSelfTimer, 0);
}

TEST_F(CommandsTest, ActionScreenCommandsSetTheValueAndTime) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  struct Case {
    UINT nId;
    int nValue;
    int nMs;
  };
  const Case aCases[] = {{4041, 1, 3000}, {4042, 2, 10000}, {4060, 3, 10000}, {4040, 0, 0}, {4060, 3, 0}};
  for (const Case& c : aCases) {
    EXPECT_EQ(App().OnCommand(c.nId, 0, 0), 0) << c.nId;
    EXPECT_EQ(App().m_prefs.nActionScreen(), c.nValue) << c.nId;
    EXPECT_EQ(App().m_prefs.bActionScreen(), c.nValue != 0) << c.nId;
    EXPECT_EQ(App().m_nActionScreenMs, c.nMs) << c.nId;
  }
}

TEST_F(CommandsTest, RecordingLimitAndFormatCommandsNameAProfileInTheTable) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // The default lists: 250, 1024, 2048 KB, then 10, 30, 60, 180 s.
  const auto aChoices = CZOCameraApp::RecordLimitChoices();
  ASSERT_EQ(aChoices.size(), 7u);
  CaptureProfile& video = App().m_aProfiles[kVideo];
  EXPECT_EQ(App().OnCommand(IDC_CMD_RECORD_LIMIT + 2, kVideo, 0), 0);  // entry 1: 1024 KB
  EXPECT_TRUE(video.dwRecLimit & REC_LIMIT_ON);
  EXPECT_FALSE(video.dwRecLimit & REC_LIMIT_IS_TIME);
  EXPECT_EQ(video.nRecLimitSize, 1024);
  EXPECT_EQ(App().m_nRecLimitChoice, 1);
  EXPECT_EQ(App().OnCommand(IDC_CMD_RECORD_LIMIT + 5, kVideo, 0), 0);  // entry 4: 30 s
  EXPECT_TRUE(video.dwRecLimit & REC_LIMIT_IS_TIME);
  EXPECT_EQ(video.nRecLimitSize, 30);
  EXPECT_EQ(App().OnCommand(IDC_CMD_RECORD_LIMIT, kVideo, 0), 0);  // off
  EXPECT_FALSE(video.dwRecLimit & REC_LIMIT_ON);
  // A profile code outside the table changes no profile; an entry past the list is no command.
  const auto aBefore = App().m_aProfiles;
  EXPECT_EQ(App().OnCommand(IDC_CMD_RECORD_LIMIT + 1, 10, 0), 0);
  EXPECT_EQ(App().OnCommand(IDC_CMD_RECORD_LIMIT + 1, 0xFFFFFFFF, 0), 0);
  EXPECT_EQ(App().OnCommand(IDC_CMD_RECORD_LIMIT + 8, kVideo, 0), 1);
  for (size_t i = 0; i < aBefore.size(); ++i) {
    EXPECT_EQ(App().m_aProfiles[i].dwRecLimit, aBefore[i].dwRecLimit) << i;
    EXPECT_EQ(App().m_aProfiles[i].nRecLimitSize, aBefore[i].nRecLimitSize) << i;
  }

  // Longer lists than the menu shows are cut: the ids stay below the template commands.
  ASSERT_TRUE(RegWriteString(u"SOFTWARE\\Tarsk\\Camera\\Video\\RecordTimeList", u"5|10|x||20|40|80|160|320",
                             HKEY_LOCAL_MACHINE));
  const auto aLong = CZOCameraApp::RecordLimitChoices();
  ASSERT_EQ(aLong.size(), 7u);
  EXPECT_EQ(aLong[3].nValue, 5);
  EXPECT_TRUE(aLong[3].bTime);
  EXPECT_EQ(aLong[5].nValue, 20);  // the malformed and empty items are skipped
  EXPECT_EQ(App().OnCommand(IDC_CMD_RECORD_LIMIT + 8, kVideo, 0), 1);

  // Video formats: 4123..4126 give 8, 16, 32, 4096 and byVideoFormat 0..3.
  const int aFormats[] = {8, 16, 32, 4096};
  for (UINT k = 0; k < 4; ++k) {
    EXPECT_EQ(App().OnCommand(IDC_CMD_VIDEO_FORMAT + k, kVideo, 0), 0);
    EXPECT_EQ(video.nCaptureFormat, aFormats[k]) << k;
    EXPECT_EQ(App().m_prefs.byVideoFormat, k);
  }
  // Not for a still profile, nor for one outside the table.
  const int nPhotoFormat = App().m_aProfiles[kPhoto].nCaptureFormat;
  EXPECT_EQ(App().OnCommand(IDC_CMD_VIDEO_FORMAT, kPhoto, 0), 0);
  EXPECT_EQ(App().OnCommand(IDC_CMD_VIDEO_FORMAT, 42, 0), 0);
  EXPECT_EQ(App().m_aProfiles[kPhoto].nCaptureFormat, nPhotoFormat);
  EXPECT_EQ(App().m_prefs.byVideoFormat, 3);
}

TEST_F(CommandsTest, BrightnessStepsWithinItsRange) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().m_prefs.nBrightnessMain = 8;
  EXPECT_EQ(App().OnCommand(7015, 0, 0), 0);
  EXPECT_EQ(App().m_prefs.nBrightnessMain, 9);
  EXPECT_TRUE(TraceHas("EV() = 8"));
  EXPECT_EQ(App().OnCommand(7015, 0, 0), 0);  // at the top: unchanged
  EXPECT_EQ(App().m_prefs.nBrightnessMain, 9);
  EXPECT_EQ(App().OnCommand(7016, 0, 0), 0);
  EXPECT_EQ(App().m_prefs.nBrightnessMain, 8);
}

TEST_F(CommandsTest, WhiteBalanceStepsOnlyWithoutAColourEffect) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().m_prefs.byEffect = 1;
  App().m_prefs.byWhiteBalance = 1;
  std::vector<int> aSeen;
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(App().OnCommand(7001, 0, 0), 0);
    aSeen.push_back(App().m_prefs.byWhiteBalance);
  }
  EXPECT_EQ(aSeen, (std::vector<int>{2, 16, 4, 8, 1}));
  App().m_prefs.byEffect = 2;
  EXPECT_EQ(App().OnCommand(7001, 0, 0), 0);
  EXPECT_EQ(App().m_prefs.byWhiteBalance, 1);
}

TEST_F(CommandsTest, ReviewActionsWrapWithinTheirSet) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().SetModeFlags(CM_REVIEW, true);
  App().SetReviewAction(0);
  EXPECT_EQ(App().OnCommand(7027, 0, 0), 0);
  EXPECT_EQ(App().ReviewAction(), 3);
  EXPECT_TRUE(TraceHas("VK_TLEFT ConfirmAction() = 3"));
  EXPECT_EQ(App().OnCommand(7028, 0, 0), 0);
  EXPECT_EQ(App().ReviewAction(), 0);
  // Serving another program: accept, retake, cancel.
  App().SetModeFlags(CM_IPC, true);
  App().SetReviewAction(AS_IPC_ACCEPT + 2);
  EXPECT_EQ(App().OnCommand(7028, 0, 0), 0);
  EXPECT_EQ(App().ReviewAction(), AS_IPC_ACCEPT);
  EXPECT_TRUE(TraceHas("VK_TLEFT ConfirmAction() for IPC = 4"));
  EXPECT_EQ(App().OnCommand(7027, 0, 0), 0);
  EXPECT_EQ(App().ReviewAction(), AS_IPC_ACCEPT + 2);
  App().SetModeFlags(CM_IPC | CM_REVIEW, false);
}

TEST_F(CommandsTest, OnScreenArrowsArriveAsTheArrowTouchedAfterTheGripRemap) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // Display rotation 1 with orientation code 1: OnKeyDown turns down into right, so the right
  // arrow is posted as down.
  App().m_nDisplayRotation = 1;
  App().m_anOrientationCode[0] = 1;
  struct Case {
    UINT nId;
    UINT nPosted;
  };
  const Case aCases[] = {{7019, VK_DOWN},  {7020, VK_UP},   {7021, VK_RIGHT},
                         {7023, VK_RIGHT}, {7022, VK_LEFT}, {7024, VK_LEFT}};
  for (const Case& c : aCases) {
    const std::string posted = "OnKeyDown, nKey=" + std::to_string(c.nPosted);
    const int nBefore = TraceCount(posted);
    EXPECT_EQ(App().OnCommand(c.nId, 0, 0), 0) << c.nId;
    Pump();
    EXPECT_EQ(TraceCount(posted), nBefore + 1) << c.nId;
    App().m_dwLastKeyTick = 0;
  }
}

TEST_F(CommandsTest, OpenMenuWorksOnlyInThePreviewWithoutABox) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().m_dwFlashMode = 0x1;
  EXPECT_EQ(App().OnCommand(IDC_CMD_OPEN_MENU, 0, 0), 0);
  EXPECT_TRUE(HasMode(CM_MENU));
  ASSERT_NE(App().m_pMenu, nullptr);
  EXPECT_TRUE(App().m_pMenu->IsOpen());
  EXPECT_EQ(App().m_pMenu->Variant() & (MENU_VARIANT_MAIN_CAMERA | MENU_VARIANT_SECOND_CAMERA),
            MENU_VARIANT_MAIN_CAMERA);
  EXPECT_EQ(App().OnCommand(IDC_CMD_CLOSE_MENU, 0, 0), 0);
  Pump();
  EXPECT_FALSE(HasMode(CM_MENU));
  // Refused while the countdown runs.
  App().SetModeFlags(CM_SELFTIMER, true);
  EXPECT_EQ(App().OnCommand(6018, 0, 0), 1);
  EXPECT_FALSE(HasMode(CM_MENU));
  App().SetModeFlags(CM_SELFTIMER, false);
  // Outside the preview the menu does not open.
  App().LeaveCurrentMode();
  EXPECT_EQ(App().OnCommand(6018, 0, 0), 0);
  EXPECT_FALSE(HasMode(CM_MENU));
}

TEST_F(CommandsTest, VideoShareNeedsTheServiceAndReportsTheFailedStart) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // Without the service nothing starts and nothing opens.
  EXPECT_EQ(App().OnCommand(7043, 0, 0), 0);
  EXPECT_FALSE(HasMode(CM_MSGBOX));
  EXPECT_EQ(platform::startedProgramsText(), "");
  ASSERT_TRUE(RegWriteDword(u"SoftWare\\Tarsk\\Phone\\VSData\\VS_ServiceONOFF", 1, HKEY_LOCAL_MACHINE));
  ASSERT_TRUE(RegWriteDword(u"SoftWare\\Tarsk\\Phone\\VSData\\VS_ServiceReady", 1, HKEY_LOCAL_MACHINE));
  ASSERT_TRUE(RegWriteDword(u"software\\tarsk\\phoneinfo\\TotalCallCount", 0, HKEY_LOCAL_MACHINE));
  ASSERT_TRUE(RegWriteDword(u"software\\tarsk\\VideoShare\\Is3G", 1, HKEY_LOCAL_MACHINE));
  Pump();
  // With the service the share program gets the live request, and no box opens.
  EXPECT_EQ(App().OnCommand(7043, 0, 0), 0);
  EXPECT_FALSE(HasMode(CM_MSGBOX));
  EXPECT_EQ(platform::startedProgramsText(),
            "program \\Windows\\LaunchContactPicker.exe\ncommand-line VSE_SHARE_LIVE\nargument VSE_SHARE_LIVE");
  // A device without the program: the box names the mode.
  std::ofstream(Device().root() / "programs.txt") << "\\Windows\\LaunchContactPicker.exe missing\n";
  EXPECT_EQ(App().OnCommand(7043, 0, 0), 0);
  ASSERT_TRUE(HasMode(CM_MSGBOX));
  CWString strName;
  strName.LoadString(13278);
  EXPECT_EQ(App().m_pMsgBox->Caption(), strName);
  EXPECT_NE(App().m_pMsgBox->Body().Find(u" <" + strName + u"> "), -1);
}

TEST_F(CommandsTest, VideoShareIconsFollowTheServiceForTheVideoShareProfileOnly) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  COsdPanel& panel = App().m_osd.m_MainPanel;
  const LRESULT nPhotoImage = panel.SendItemMessage(OSD_ITEM_VIDEO_SHARE, OSDM_GETIMAGE);
  App().m_videoShare.bVideoShareEnabled = 1;
  App().m_videoShare.ShowStatus(App());
  EXPECT_EQ(panel.SendItemMessage(OSD_ITEM_VIDEO_SHARE, OSDM_GETIMAGE), nPhotoImage);
  ASSERT_NO_FATAL_FAILURE(UseProfile(9));
  struct Case {
    int bEnabled;
    LRESULT nShare;
    LRESULT nSend;
  };
  for (const Case& c : {Case{1, 1509, 1511}, Case{0, 1510, 1512}}) {
    App().m_videoShare.bVideoShareEnabled = c.bEnabled;
    App().m_videoShare.ShowStatus(App());
    EXPECT_EQ(panel.SendItemMessage(OSD_ITEM_VIDEO_SHARE, OSDM_GETIMAGE), c.nShare);
    EXPECT_EQ(panel.SendItemMessage(OSD_ITEM_REVIEW_SEND, OSDM_GETIMAGE), c.nSend);
  }
}

TEST_F(CommandsTest, BoxButtonsAndReviewActionsOutsideTheirScreenTakeNoPicture) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().m_bStartupChecked = 1;
  // Their Return would be the shutter in the preview.
  for (UINT nId : {19001u, 19008u, 20000u, 20008u, 7003u, 7006u, 7031u, 7033u}) {
    EXPECT_EQ(App().OnCommand(nId, 0, 0), 1) << nId;
    Pump();
  }
  EXPECT_FALSE(TraceHas("IDC_CMD_CAPTURE, 0x"));
  EXPECT_FALSE(App().AutoFocusState() & AF_FOCUSING);
  // In a box the ids without a button of their own are no command either.
  App().SetModeFlags(CM_MSGBOX, true);
  for (UINT nId : {19004u, 20009u, 20012u}) EXPECT_EQ(App().OnCommand(nId, 0, 0), 1) << nId;
  EXPECT_TRUE(HasMode(CM_MSGBOX));
  App().SetModeFlags(CM_MSGBOX, false);
  // A button of a shown box answers it; an entry the box does not show is no command.
  App().ShowOsdMessage(IDS_NOTE_CAPTION, IDS_CARD_INSERTED);
  ASSERT_TRUE(HasMode(CM_MSGBOX));
  EXPECT_EQ(App().OnCommand(19001, 0, 0), 1);
  EXPECT_EQ(App().OnCommand(20002, 0, 0), 0);
  Pump();
  EXPECT_FALSE(HasMode(CM_MSGBOX));
  EXPECT_FALSE(App().m_pMsgBox->IsShown());
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
}

TEST_F(CommandsTest, TheStorageCommandWaitsForTheFirstStartCheckAndThenStepsTheStorage) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ASSERT_TRUE(platform::setCardInserted());
  App().m_bStartupChecked = 0;
  EXPECT_EQ(App().OnCommand(IDC_CMD_STORAGE, 0, 0), 0);
  EXPECT_EQ(App().m_prefs.nStorageIndex(), 0);
  App().m_bStartupChecked = 1;
  EXPECT_EQ(App().OnCommand(IDC_CMD_STORAGE, 0, 0), 0);
  EXPECT_EQ(App().m_prefs.nStorageIndex(), 1);
  // Code 1 refreshes without stepping.
  EXPECT_EQ(App().OnCommand(IDC_CMD_STORAGE, 1, 0), 0);
  EXPECT_EQ(App().m_prefs.nStorageIndex(), 1);
  EXPECT_EQ(App().OnCommand(IDC_CMD_STORAGE, 0, 0), 0);
  EXPECT_EQ(App().m_prefs.nStorageIndex(), 0);
}

TEST_F(CommandsTest, ExitClosesTheProgram) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().SetModeFlags(CM_SUSPENDED, true);  // the one command a suspended camera takes
  EXPECT_EQ(App().OnCommand(IDC_CMD_EXIT, 0, 0), 0);
  Pump();
  EXPECT_EQ(Window(), nullptr);
}

TEST_F(CommandShotThreads, APictureThemeShotFillsItsWindowAndTheLastOneSavesTheComposition) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  constexpr int kTheme = 2;
  ASSERT_EQ(App().m_aProfiles[kTheme].dwType, static_cast<DWORD>(CAPTURE_TYPE_PICTURE_THEME));
  ASSERT_NO_FATAL_FAILURE(UseProfile(kTheme));
  App().m_bStartupChecked = 1;
  ASSERT_TRUE(App().m_theme.IsCompositionReady()) << Trace();
  const LONG nWindows = App().m_theme.FrameCount() - App().m_theme.FirstShot();
  for (LONG i = 0; i < nWindows; ++i) {
    App().OnCaptureButton();
    ASSERT_TRUE(PumpUntil([&] { return App().BaseModeBits() == CM_PREVIEW; })) << Trace();
  }
  EXPECT_FALSE(HasMode(CM_MSGBOX)) << Trace();
  EXPECT_FALSE(TraceHas("[Cam-AP] : error box")) << Trace();
  // One file for the composition, none of the plain photo path's own.
  EXPECT_EQ(TraceCount("[Cam-AP] : picture theme saved"), 1) << Trace();
  EXPECT_EQ(TraceCount("+++++++++EncodeImage+++++++++++++"), 0);
  EXPECT_EQ(App().m_prefs.nProfileIndex(), kTheme);
}

}  // namespace
}  // namespace app_test
