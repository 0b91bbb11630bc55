// The picture properties as the driver receives them: their order, the stored levels, the colour
// profile, the refusals and what the display is told.
#include <gtest/gtest.h>

#include "session_fixture.h"

namespace camera_test {
namespace {

using Calls = std::vector<std::string>;

// Opens the session on the fake driver and gives the host a known set of levels, so that the tests
// can compare the driver's log call by call. The host stores levels counted from 1 while the
// driver counts from 0: a stored brightness of 7 arrives as "Set 5 6". The order of the stored
// array also differs from the order of sending, in which contrast, second in the array, comes
// fifth.
class PictureProperties : public SessionTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because Open and the lines after it use the session and the
    // host.
    SessionTest::SetUp();
    Open();
    // Stored levels: brightness 7, contrast 3, saturation 4, hue 2, gamma 1, sharpness 5.
    host.settings.nBrightnessMain = 7;
    // Differs from the main camera's 7, so a test can tell from the value sent which of the two
    // was used.
    host.settings.nBrightnessSecond = 8;
    host.settings.anLevel = {7, 3, 4, 2, 1, 5};
    host.settings.anDefaultLevel = {5, 3, 3, 3, 3, 3};
    host.settings.byWhiteBalance = 4;
  }
  // Empties the log as it reads it, so a comparison covers just the calls since the previous one.
  // A test that skips a step must still call it to drop what that step sent.
  static Calls Sent() { return fakecam::state().TakeCalls(); }
};

// The six levels go out first and the colour settings after them. With an effect chosen,
// saturation and hue are sent as the driver's middle value 2 in place of the stored 4 and 2, while
// the other four levels keep their stored values.
TEST_F(PictureProperties, StoredLevelsThenTheColourProfile) {
  const struct {
    const char* name;
    int nCamera;
    uint8_t byEffect;
    // Tells which setting governs the colours, using the driver's property number: 2 for the white
    // balance and 10 for the effect. In the last case it is 2 while an effect is set, and no
    // colour profile follows the levels.
    uint8_t byColorProperty;
    uint8_t byWhiteBalance;
    Calls calls;
  } cases[] = {
      {"white balance",
       1,
       1,
       2,
       4,
       {"Set 5 6", "Set 6 3", "Set 7 1", "Set 8 0", "Set 4 2", "Set 9 4", "Set 10 1", "Set 2 4"}},
      {"second camera",
       2,
       1,
       2,
       4,
       {"Set 5 7", "Set 6 3", "Set 7 1", "Set 8 0", "Set 4 2", "Set 9 4", "Set 10 1", "Set 2 4"}},
      {"cloudy: effect 128 then automatic white balance",
       1,
       1,
       2,
       16,
       {"Set 5 6", "Set 6 3", "Set 7 1", "Set 8 0", "Set 4 2", "Set 9 4", "Set 10 1", "Set 10 128",
        "Set 2 1"}},
      {"an effect: the driver's colour levels, then the effect",
       1,
       2,
       10,
       4,
       {"Set 5 6", "Set 6 2", "Set 7 2", "Set 8 0", "Set 4 2", "Set 9 4", "Set 2 1", "Set 10 2"}},
      {"an effect over cloudy: the profile is left",
       1,
       2,
       2,
       16,
       {"Set 5 6", "Set 6 2", "Set 7 2", "Set 8 0", "Set 4 2", "Set 9 4"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.nActiveCamera = c.nCamera;
    host.settings.byEffect = c.byEffect;
    host.settings.byColorProperty = c.byColorProperty;
    host.settings.byWhiteBalance = c.byWhiteBalance;
    EXPECT_TRUE(session->ApplyPictureProperties(APPLY_STORED, TRUE));
    EXPECT_EQ(Sent(), c.calls);
  }
  EXPECT_TRUE(TraceHas("[Cam-AP] : Contrast : 3, Saturation : 4, Hue : 2, Sharpness : 5"));
  EXPECT_TRUE(host.errors.empty());
}

// A value of 0 asks for the next white balance in the cycle, and another valid value is taken
// directly. Cloudy, 16, has no driver value of its own here: it is sent as effect 128 together
// with white balance 1.
TEST_F(PictureProperties, WhiteBalanceChoicesSendTheColourProfile) {
  session->SetWhiteBalance(TRUE, 16);
  EXPECT_EQ(Sent(), (Calls{"Set 10 1", "Set 10 128", "Set 6 3", "Set 7 1", "Set 2 1"}));
  EXPECT_EQ(host.settings.byWhiteBalance, 16);
  EXPECT_EQ(host.settings.byColorProperty, 2);
  EXPECT_TRUE(host.TakeOsd().empty()) << "a chosen value leaves the icon to the menu";

  // The white-balance key steps through the cycle and shows its icon.
  const struct {
    uint8_t byNext;
    int nImage;
  } cycle[] = {{4, 3}, {8, 4}, {1, 0}, {2, 1}, {16, 2}};
  // The cycle begins after the 16 chosen above, so the first step gives 4 and the fifth comes back
  // to 16.
  for (const auto& step : cycle) {
    session->SetWhiteBalance(TRUE, 0);
    EXPECT_EQ(host.settings.byWhiteBalance, step.byNext);
    const auto osd = host.TakeOsd();
    ASSERT_EQ(osd.size(), 1u);
    EXPECT_EQ(osd[0].nItemId, CCameraSession::OSD_ITEM_WHITE_BALANCE);
    EXPECT_EQ(osd[0].nImage, step.nImage);
  }
  // Drops the calls of the five cycle steps, so the check below sees only what the invalid value
  // sends.
  Sent();
  session->SetWhiteBalance(TRUE, 3);
  EXPECT_TRUE(Sent().empty()) << "3 is no white balance";
}

// The colour settings are reset first, and then each level is read and written back. A driver
// value outside the range becomes the middle one before it is stored: brightness 12 turns into 4
// and is stored as 5, contrast 7 turns into 2 and is stored as 3.
TEST_F(PictureProperties, TakingTheDriversLevels) {
  // Outside the ranges: brightness 12 and contrast 7 read as the middle levels.
  fakecam::state().values = {{5, 12}, {4, 7}, {6, 2}, {7, 0}, {9, 4}, {8, 3}};
  // A -1 marks a default that was never set and is filled from the driver. Contrast already has 2
  // and keeps it, although the level taken from the driver is 3.
  host.settings.anDefaultLevel = {-1, 2, -1, -1, -1, -1};
  host.settings.byColorProperty = 10;
  host.settings.byEffect = 4;
  EXPECT_TRUE(session->ApplyPictureProperties(APPLY_DRIVER_DEFAULTS, FALSE));
  EXPECT_EQ(Sent(), (Calls{"Set 10 1", "Set 2 1", "Get 5", "Set 5 4", "Get 4", "Set 4 2", "Get 6", "Set 6 2",
                           "Get 7", "Set 7 0", "Get 9", "Set 9 4", "Get 8", "Set 8 3"}));
  EXPECT_EQ(host.settings.anLevel, (std::array<int32_t, 6>{5, 3, 3, 1, 4, 5}));
  EXPECT_EQ(host.settings.anDefaultLevel, (std::array<int32_t, 6>{5, 2, 3, 1, 4, 5}))
      << "a set default stays";
  EXPECT_EQ(host.settings.nBrightnessMain, 5);
  EXPECT_EQ(host.settings.nBrightnessSecond, 5);
  EXPECT_EQ(host.settings.byWhiteBalance, 1);
  EXPECT_EQ(host.settings.byEffect, 1);
  // The property that governed the colours before the reset is kept here, so the 10 set above is
  // not lost.
  EXPECT_EQ(host.settings.byStoredColorProperty, 10);
}

// The refused call is itself in the log, because the fake driver records before it refuses; that
// is why "Set 6 3" ends the list. The second argument decides whether a failure is reported to the
// user, and a reported one also disables the camera.
TEST_F(PictureProperties, ARefusedPropertyStopsTheSequence) {
  fakecam::state().refused = {CAMERA_PROPERTY_SATURATION};
  EXPECT_FALSE(session->ApplyPictureProperties(APPLY_STORED, FALSE));
  EXPECT_EQ(Sent(), (Calls{"Set 5 6", "Set 6 3"}));
  EXPECT_TRUE(host.errors.empty());
  EXPECT_TRUE(TraceHas("    Failed to set up the camera property but without showing the warning message"));

  EXPECT_FALSE(session->ApplyPictureProperties(APPLY_STORED, TRUE));
  ASSERT_EQ(host.errors.size(), 1u);
  EXPECT_EQ(host.errors[0].nLastError, 2006);
  EXPECT_EQ(host.errors[0].nTextId, 30030u);
  EXPECT_TRUE(host.bCameraDisabled);

  // Taking the driver's levels never warns.
  fakecam::state().values = {{5, 4}, {4, 2}, {6, 2}};
  EXPECT_FALSE(session->ApplyPictureProperties(APPLY_DRIVER_DEFAULTS, TRUE));
  EXPECT_EQ(host.errors.size(), 1u);

  // Nothing reaches a closed driver.
  session->DeinitCameraDevice();
  // Closing the device is recorded too, so the log is emptied before checking that nothing more
  // arrives.
  Sent();
  EXPECT_FALSE(session->ApplyPictureProperties(APPLY_STORED, TRUE));
  EXPECT_TRUE(Sent().empty());
}

// Flicker and metering go out first, then the mirror for the second camera, then the levels. The
// main camera's log goes straight from metering to the levels, with no mirror call in between.
TEST_F(PictureProperties, TheViewStartsWithFlickerMeteringMirrorAndLevels) {
  // The second camera with its mirror; stored levels.
  host.nActiveCamera = 2;
  host.settings.dwMetering = 1;
  EXPECT_EQ(session->ApplyViewProperties(TRUE), 0);
  Calls calls = Sent();
  // Guards the iterator arithmetic below, which would run past the end of a shorter log.
  ASSERT_GE(calls.size(), 4u);
  EXPECT_EQ((Calls(calls.begin(), calls.begin() + 4)), (Calls{"Set 1 2", "Set 12 2", "Set 34 4", "Set 5 7"}));
  EXPECT_TRUE(TraceHas("set property to CAMERA_IMAGE_MIRROR_LEFTRIGHT"));
  EXPECT_TRUE(TraceHas("    +Camera_SetProperty(Flicker)"));
  EXPECT_TRUE(TraceHas("    -Camera_SetProperty(MeteringArea)"));

  EXPECT_EQ(session->ApplyViewProperties(FALSE), 0);
  EXPECT_EQ(Sent()[2], "Set 34 1");
  EXPECT_TRUE(TraceHas("set property to CAMERA_IMAGE_MIRROR_NORMAL"));

  // The main camera on a first start takes the driver's levels; a refused flicker is reported
  // after the rest was sent.
  host.nActiveCamera = 1;
  // With no level stored yet, the session asks the driver for its values, so Get calls appear
  // where the stored levels would have been sent.
  host.settings.anLevel = {-1, -1, -1, -1, -1, -1};
  fakecam::state().refused = {CAMERA_PROPERTY_FLICKER};
  fakecam::state().values = {{5, 4}, {4, 2}, {6, 2}, {7, 2}, {9, 2}, {8, 2}};
  // Unlike a refused level, a refused flicker does not stop the sequence: the error is returned,
  // but the last level, "Set 8 2", is still sent.
  EXPECT_EQ(session->ApplyViewProperties(TRUE), CAMERA_ERR_PROPERTY);
  calls = Sent();
  EXPECT_EQ((Calls(calls.begin(), calls.begin() + 5)),
            (Calls{"Set 1 2", "Set 12 2", "Set 10 1", "Set 2 1", "Get 5"}));
  EXPECT_EQ(calls.back(), "Set 8 2");
  EXPECT_EQ(host.settings.anLevel, (std::array<int32_t, 6>{5, 3, 3, 3, 3, 3}));
}

// The first argument asks for a step and the second gives its direction. Without a step the stored
// level is sent again, and the icons are not drawn because the level has not changed. A step on
// either camera sets the brightness of both.
TEST_F(PictureProperties, BrightnessStepsWithinOneToNineAndShowsItsIcons) {
  host.settings.nBrightnessMain = 5;
  EXPECT_TRUE(session->StepBrightness(TRUE, TRUE));
  EXPECT_EQ(Sent(), Calls{"Set 5 5"});
  EXPECT_EQ(host.settings.nBrightnessMain, 6);
  EXPECT_EQ(host.settings.nBrightnessSecond, 6) << "the other camera follows";
  EXPECT_TRUE(TraceHas("EV() = 5"));
  auto osd = host.TakeOsd();
  ASSERT_EQ(osd.size(), 2u);
  EXPECT_EQ(osd[0].nItemId, CCameraSession::OSD_ITEM_BRIGHTNESS_1);
  EXPECT_EQ(osd[0].nImage, 1231);
  EXPECT_EQ(osd[1].nItemId, CCameraSession::OSD_ITEM_BRIGHTNESS_2);
  EXPECT_EQ(osd[1].nImage, 1232);

  EXPECT_TRUE(session->StepBrightness(FALSE, FALSE)) << "the stored level again";
  EXPECT_EQ(Sent(), Calls{"Set 5 5"});
  EXPECT_TRUE(host.TakeOsd().empty()) << "the icons shown already";

  // At 9 going up and at 1 going down the step returns 0 and sends nothing, not even the unchanged
  // level.
  for (const auto& [nLevel, bUp] : {std::pair{9, true}, std::pair{1, false}}) {
    host.settings.nBrightnessMain = nLevel;
    EXPECT_EQ(session->StepBrightness(TRUE, bUp), 0) << nLevel;
    EXPECT_TRUE(Sent().empty()) << nLevel;
  }

  host.nActiveCamera = 2;
  host.settings.nBrightnessSecond = 2;
  EXPECT_TRUE(session->StepBrightness(TRUE, FALSE));
  EXPECT_EQ(Sent(), Calls{"Set 5 0"});
  EXPECT_EQ(host.settings.nBrightnessMain, 1);
  osd = host.TakeOsd();
  ASSERT_EQ(osd.size(), 2u);
  EXPECT_EQ(osd[0].nImage, 1245);

  // A level that was never stored is sent as the middle one.
  host.settings.nBrightnessSecond = -1;
  EXPECT_TRUE(session->StepBrightness(FALSE, FALSE));
  EXPECT_EQ(Sent(), Calls{"Set 5 4"});
}

// The steps form one sequence, since -1 toggles from what the step before has stored. The mode
// sits in the low bits and 0x100 has to survive: mode 1 stores 0x101 and sends 2, mode 0 stores
// 0x100 and sends 1. Modes 3 and 6 are treated as mode 0.
TEST_F(PictureProperties, MeteringCyclesThroughTwoModes) {
  host.settings.dwMetering = 0x100;
  const struct {
    int nMode;
    DWORD dwStored;
    const char* call;
  } steps[] = {{-1, 0x101, "Set 12 2"},
               {-1, 0x100, "Set 12 1"},
               {3, 0x100, "Set 12 1"},
               {1, 0x101, "Set 12 2"},
               {6, 0x100, "Set 12 1"}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.nMode);
    EXPECT_TRUE(session->SetMeteringArea(TRUE, s.nMode));
    EXPECT_EQ(host.settings.dwMetering, s.dwStored);
    EXPECT_EQ(Sent(), Calls{s.call});
  }
  // With the first argument false the call succeeds without reaching the driver.
  EXPECT_TRUE(session->SetMeteringArea(FALSE, 1));
  EXPECT_TRUE(Sent().empty());
}

// Switching flips the bit of the profile's kind and leaves the other alone: a video profile turns
// 0x1 into 0x3. The lamp itself follows only if the profile has the flash flag for the active
// camera; otherwise the bit changes but "Flash 2" is sent. Without a flash light both bits are
// cleared and the icon is hidden.
TEST_F(PictureProperties, TheFlashSwitchOfTheProfilesKind) {
  constexpr DWORD kFlashMain = CameraProfileInfo::PROP_FLASH_MAIN;
  constexpr DWORD kFlashSecond = CameraProfileInfo::PROP_FLASH_SECOND;
  const struct {
    const char* name;
    bool bFlashLight;
    DWORD dwProperty;
    int nCamera;
    DWORD dwBefore;
    DWORD dwAfter;
    int nImage;  // -1: item hidden
    const char* call;
  } cases[] = {
      {"still profile, main flash", true, kStill | kFlashMain, 1, 0x0, 0x1, 1, "Flash 1"},
      {"still profile, off again", true, kStill | kFlashMain, 1, 0x1, 0x0, 0, "Flash 2"},
      {"video profile switches its light", true, kVideo | kFlashMain, 1, 0x1, 0x3, 1, "Flash 1"},
      {"second camera without its flash", true, kStill | kFlashMain, 2, 0x0, 0x1, 0, "Flash 2"},
      {"second camera with its flash", true, kStill | kFlashSecond, 2, 0x0, 0x1, 1, "Flash 1"},
      {"no flash light on the device", false, kStill | kFlashMain, 1, 0x3, 0x0, -1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    host.bFlashLight = c.bFlashLight;
    host.profile = Profile(CameraCaptureType::PHOTO, c.dwProperty, 64);
    host.nActiveCamera = c.nCamera;
    host.dwFlashMode = c.dwBefore;
    session->SwitchFlashLight(TRUE);
    EXPECT_EQ(host.dwFlashMode, c.dwAfter);
    const auto osd = host.TakeOsd();
    ASSERT_EQ(osd.size(), 1u);
    EXPECT_EQ(osd[0].nItemId, CCameraSession::OSD_ITEM_FLASH);
    EXPECT_EQ(osd[0].bVisible, c.nImage >= 0);
    // A hidden item has no meaningful image, so the image is compared only for a visible one.
    if (c.nImage >= 0) {
      EXPECT_EQ(osd[0].nImage, c.nImage);
    }
    EXPECT_EQ(Sent(), c.call ? Calls{c.call} : Calls{});
  }
}

// Works through the settings in one run, so later steps rely on earlier ones: returning to no
// effect sends the saturation and hue that the defaults have just stored.
TEST_F(PictureProperties, PresetsDefaultsEffectsFlickerAndTheAdjustBar) {
  host.settings.anPresetLevel = {2, 3, 4, 5, 1};
  // Brightness and gamma are left out. The five presets start at contrast, so the 5 in fourth
  // place would be gamma, yet gamma stays at 1. The defaults below skip the same two levels.
  EXPECT_TRUE(session->ApplyPresetLevels());
  EXPECT_EQ(Sent(), (Calls{"Set 4 1", "Set 6 2", "Set 7 3", "Set 9 0"}));
  EXPECT_EQ(host.settings.anLevel, (std::array<int32_t, 6>{7, 2, 3, 4, 1, 1}));

  EXPECT_TRUE(session->ApplyDefaultLevels());
  EXPECT_EQ(Sent(), (Calls{"Set 4 2", "Set 6 2", "Set 7 2", "Set 9 2"}));
  EXPECT_EQ(host.settings.anLevel, (std::array<int32_t, 6>{7, 3, 3, 3, 1, 3}));

  // A special effect is switched off by its own code before the next is applied.
  host.settings.byEffect = 4;
  // The old effect is ended by a code of its own, 242 for effect 4 and 244 for effect 8, before
  // anything else is sent.
  EXPECT_TRUE(session->SetColorEffect(8));
  EXPECT_EQ(Sent(), (Calls{"Set 10 242", "Set 6 2", "Set 7 2", "Set 2 1", "Set 10 8"}));
  EXPECT_EQ(host.settings.byColorProperty, 10);
  // Back to no effect: the white balance is applied again.
  EXPECT_TRUE(session->SetColorEffect(1));
  EXPECT_EQ(Sent(), (Calls{"Set 10 244", "Set 10 1", "Set 2 4", "Set 6 2", "Set 7 2"}));
  EXPECT_EQ(host.settings.byColorProperty, 2);

  EXPECT_TRUE(session->SetFlicker(4));
  EXPECT_EQ(Sent(), Calls{"Set 1 4"});
  EXPECT_EQ(host.settings.byFlicker, 4);

  // The adjust bar sends a level only when the driver holds another.
  fakecam::state().values[CAMERA_PROPERTY_HUE] = 1;
  EXPECT_TRUE(session->AdjustLevel(CAMERA_LEVEL_HUE, 2));
  EXPECT_EQ(Sent(), Calls{"Get 7"});
  EXPECT_TRUE(session->AdjustLevel(CAMERA_LEVEL_HUE, 5));
  EXPECT_EQ(Sent(), (Calls{"Get 7", "Set 7 4"}));
  EXPECT_EQ(host.settings.anLevel[CAMERA_LEVEL_HUE], 5);
  // Levels run from 1 to 5 and the array has six entries, so level 6 and index 6 are both refused
  // before the driver is asked.
  EXPECT_FALSE(session->AdjustLevel(CAMERA_LEVEL_HUE, 6));
  EXPECT_FALSE(session->AdjustLevel(6, 1));
  EXPECT_TRUE(Sent().empty());
}

// One driver property carries the whole focus cycle: 1 starts, 0 stops and 2 releases. Cancel
// sends the same 0 as a stop but also clears the host's focus state and hides the icon.
TEST_F(PictureProperties, FocusStartStopReleaseAndCancel) {
  session->StartAutoFocus();
  EXPECT_EQ(Sent(), Calls{"Set 15 1"});
  EXPECT_EQ(host.nFocusRunning, 1);
  EXPECT_EQ(host.nFocusSounds, 1);
  auto osd = host.TakeOsd();
  ASSERT_EQ(osd.size(), 1u);
  EXPECT_EQ(osd[0].nItemId, CCameraSession::OSD_ITEM_FOCUS);
  EXPECT_TRUE(osd[0].bVisible);
  session->StopAutoFocus();
  session->ReleaseAutoFocus();
  EXPECT_EQ(Sent(), (Calls{"Set 15 0", "Set 15 2"}));
  session->CancelAutoFocus();
  EXPECT_EQ(Sent(), Calls{"Set 15 0"});
  EXPECT_EQ(host.nFocusCleared, 1);
  // The list covers stop, release and cancel together; its single entry shows that the first two
  // leave the icon alone.
  osd = host.TakeOsd();
  ASSERT_EQ(osd.size(), 1u);
  EXPECT_FALSE(osd[0].bVisible);
}

TEST_F(PictureProperties, TheFrameRateTimerReadsTheDriversCount) {
  host.mode = CameraMode::PREVIEW;
  CameraBeginParams params{};
  ASSERT_TRUE(session->FillCameraParameter(params));
  session->OnFrameRateTimer();
  EXPECT_TRUE(Sent().empty()) << "no frame-rate text: the timer only stops";

  host.bFrameRateInfo = true;
  // The record is filled again after the text is switched on, because the frame flags that depend
  // on this setting are built there.
  ASSERT_TRUE(session->FillCameraParameter(params));
  fakecam::state().values[CAMERA_PROPERTY_FRAME_COUNT] = 26;
  session->OnFrameRateTimer();
  EXPECT_EQ(Sent(), Calls{"Get 11"});
  // Only the start of the text is compared; the figure after it is not tested.
  EXPECT_EQ(preview.FrameRateText().Left(4), CWString(u"FPS "));
}

}  // namespace
}  // namespace camera_test
