// The bridge between the menu rows and the settings on the real application object: fill and apply,
// the settings that take effect at once, the two endings of the apply step, the menu's answers and
// the refusal of row values outside a setting's range.
#include <functional>
#include <string>
#include <vector>

#include "../modes/app_fixture.h"

namespace app_test {
namespace {

// Everything the menu may change, compared as a whole so that a test sees exactly what changed.
struct SettingsState {
  // The preferences in serialised form, so a change to a preference that the test does not name
  // still shows up as a differing byte.
  PreferenceValues::Bytes prefs{};
  // The position in the array matters: Difference reports it as the field number, and
  // AChangedRowChangesExactlyItsSetting restores a profile from positions 0 to 2.
  std::vector<std::array<int, 5>> aProfiles;  // format, two sizes, rec-limit bits, rec-limit size
  int nSelfTimer = 0;
  DWORD dwFlashMode = 0;
  int nActiveCamera = 0;
  int bMirror = 0;

  // The defaulted comparison covers each member declared above. A member added later also has to
  // be filled in StateOf, or it compares equal on both sides, and named in Difference, or a
  // failure there reads "none".
  bool operator==(const SettingsState&) const = default;
};

// Takes a copy of the settings by value, so a state taken before a change can be compared with one
// taken after it. Only the first m_nProfileCount profiles are read.
SettingsState StateOf(const CZOCameraApp& app) {
  SettingsState s;
  s.prefs = app.m_prefs.Serialize();
  for (int i = 0; i < app.m_nProfileCount; ++i) {
    const CaptureProfile& p = app.m_aProfiles[static_cast<size_t>(i)];
    // The cast is needed because a braced list does not accept the narrowing from DWORD to int.
    s.aProfiles.push_back({p.nCaptureFormat, p.anCaptSize[0], p.anCaptSize[1], static_cast<int>(p.dwRecLimit),
                           p.nRecLimitSize});
  }
  // These settings are members of the application and not of m_prefs, so they are copied one by
  // one.
  s.nSelfTimer = app.m_nSelfTimer;
  s.dwFlashMode = app.m_dwFlashMode;
  s.nActiveCamera = app.ActiveCamera();
  s.bMirror = app.m_bMirrorSecondCamera;
  return s;
}

// Names the first difference, for a readable failure.
std::string Difference(const SettingsState& a, const SettingsState& b) {
  // Preferences are looked at first, then profiles, then the single members, and the first
  // mismatch ends the search. The number reported here is an offset into the serialised bytes, not
  // a field name.
  for (size_t i = 0; i < a.prefs.size(); ++i)
    if (a.prefs[i] != b.prefs[i])
      return "preferences byte " + std::to_string(i) + ": " + std::to_string(a.prefs[i]) + " vs " +
             std::to_string(b.prefs[i]);
  // Both lengths bound the index, so the loop never reads past the shorter list.
  for (size_t i = 0; i < a.aProfiles.size() && i < b.aProfiles.size(); ++i)
    for (size_t k = 0; k < 5; ++k)
      if (a.aProfiles[i][k] != b.aProfiles[i][k])
        return "profile " + std::to_string(i) + " field " + std::to_string(k) + ": " +
               std::to_string(a.aProfiles[i][k]) + " vs " + std::to_string(b.aProfiles[i][k]);
  if (a.nSelfTimer != b.nSelfTimer) return "self-timer";
  if (a.dwFlashMode != b.dwFlashMode) return "flash mode";
  if (a.nActiveCamera != b.nActiveCamera || a.bMirror != b.bMirror) return "camera";
  return "none";
}

// Reads a property back from the driver, which shows what really arrived there and not just what
// the preferences say. The start value 0xDEAD matches none of the small values the tests expect,
// so a failed read cannot pass for a good one. The check is an EXPECT because ASSERT cannot be
// used in a function that returns a value.
DWORD DriverProperty(CZOCameraApp& app, DWORD dwProperty) {
  DWORD dwValue = 0xDEAD;
  EXPECT_TRUE(app.m_driver.Camera_GetProperty(dwProperty, &dwValue)) << dwProperty;
  return dwValue;
}

// The tests share one pattern: fill the rows from the settings, change a row, let the application
// take it by Apply or by OnMenuAnswer, then compare the settings, the driver or the trace with
// what was there before.
class MenuBridge : public AppTest {
 protected:
  IOsdMenu& Menu() { return *App().m_pMenu; }
  // The user picks an option of a row in the open menu.
  void Choose(int nRow, int nOption) { ASSERT_TRUE(Menu().ConfirmOption(nRow, nOption)) << "row " << nRow; }
  // The queue is emptied after the apply step, so that a command the step posts has run before the
  // test looks at the result.
  void Apply() {
    App().ApplyMenuSettings();
    Pump();
  }
  // Counts selections of profile 0 only, since the bare base id carries index 0. Tests that watch
  // another profile add its index to the id.
  int SelectProfileCommands() const { return TraceCount("nID=" + std::to_string(IDC_CMD_SELECT_PROFILE)); }
};

// A round trip: rows filled from the settings and applied untouched must give back the same
// settings. A row whose two mappings disagree shows up as a difference here.
TEST_F(MenuBridge, FillThenApplyKeepsEverySetting) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // Values away from the defaults, so that each row's mapping is used both ways.
  CZOCameraApp& app = App();
  app.m_nSelfTimer = 2;
  app.m_dwFlashMode = 0x3;
  app.m_prefs.chJpegQuality = 'Z';
  app.m_prefs.SetShutterSound(false);
  app.m_prefs.SetGrid(true);
  app.m_prefs.SetActionScreen(1);
  app.m_prefs.byFlicker = 4;
  app.m_prefs.SetFilenameType(2);
  app.m_prefs.nImageFileNumber = 57;
  app.m_prefs.nGpsFileNumber = 12;
  app.m_prefs.nVideoFileNumber = 33;
  app.m_prefs.SetSportCount(10);
  app.m_prefs.SetSnapDirection(2);
  app.m_prefs.SetPanoramaShots(5);
  app.m_prefs.SetAutoStitch(false);
  app.m_prefs.SetOsdShowMode(1);
  app.m_prefs.nPositionMaxAgeMs = 300000;
  app.m_prefs.bQuickSendContact = 0;
  app.m_prefs.dwShootOption = 1;
  app.m_prefs.SetThemeOption(1);
  app.m_prefs.nSportIntervalMs = 600;
  app.m_prefs.nBurstIntervalMs = 900;
  app.m_prefs.SetRecordAudio(false);
  app.m_aProfiles[kVideo].anCaptSize = {32, 8};
  app.m_aProfiles[4].nCaptureFormat = 4096;  // MMS video
  // A value no row can show stays as it is.
  app.m_prefs.nSportIntervalMs = 500;
  // Taken after the direct writes above, so it holds the values the round trip has to preserve.
  const SettingsState before = StateOf(app);
  const int nSelects = SelectProfileCommands();

  // The four checks after the fill matter: if fill and apply both did nothing, the comparison of
  // the states alone would still pass.
  app.FillMenuSettings();
  EXPECT_EQ(Menu().GetItemValue(MENU_ROW_IMAGE_NUMBER), 57);
  EXPECT_EQ(Menu().GetItemValue(MENU_ROW_JPEG_QUALITY), 'Z');
  EXPECT_EQ(Menu().GetItemValue(MENU_ROW_VIDEO_SIZE), 32);
  EXPECT_EQ(Menu().GetItemValue(MENU_ROW_ABOUT), CZOCameraApp::GetBuildNumber());
  Apply();
  const SettingsState after = StateOf(app);
  EXPECT_TRUE(after == before) << Difference(before, after);
  // The photo profile was current and nothing about it changed, so the apply step must not select
  // it again.
  EXPECT_EQ(SelectProfileCommands(), nSelects);
  EXPECT_EQ(app.BaseModeBits(), CM_PREVIEW);

  // The same with the mirrored second camera: the camera row and the second camera's modes.
  ASSERT_EQ(app.OnCommand(7014, 0, 0), 0);
  Pump();
  ASSERT_EQ(app.ActiveCamera(), ACTIVE_CAMERA_SECOND);
  // The mirror is a flag beside the active camera, and the camera row joins the two into one
  // value: 1 is the main camera, and 3 is the second one with the mirror on.
  app.m_bMirrorSecondCamera = 1;
  const SettingsState second = StateOf(app);
  app.FillMenuSettings();
  EXPECT_EQ(Menu().GetItemValue(MENU_ROW_CAMERA), 3);
  // On the second camera the capture-mode row may offer only the types that camera supports, so
  // its option mask must equal the application's type mask.
  EXPECT_EQ(static_cast<DWORD>(Menu().GetItem(MENU_ROW_CAPTURE_MODE).dwMask), app.m_dwSecondCameraTypeMask);
  Apply();
  const SettingsState afterSecond = StateOf(app);
  EXPECT_TRUE(afterSecond == second) << Difference(second, afterSecond);
}

// One change described twice: as a pick in a row and as a direct write to the application. The
// test demands that both lead to the same state.
struct ChangeCase {
  const char* pszName;
  int nRow;
  // The zero-based position in the row, not the value stored: option 3 of the video size row
  // stores 32.
  int nOption;
  std::function<void(CZOCameraApp&)> expect;  // applied to the application before the change
};

// The cases run on one application without a reset, so each starts from what the earlier ones
// left. The flash case sets bit 0x1, for example, and the video light case must add 0x2 without
// losing it. A new case must pick an option that differs from the state at its place in the list.
TEST_F(MenuBridge, AChangedRowChangesExactlyItsSetting) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // Any number but 1 will do; the reset case has to have something to change.
  App().m_prefs.nImageFileNumber = 42;
  const ChangeCase aCases[] = {
      {"self-timer", MENU_ROW_SELF_TIMER, 1, [](CZOCameraApp& a) { a.m_nSelfTimer = 1; }},
      {"flash", MENU_ROW_FLASH, 0, [](CZOCameraApp& a) { a.m_dwFlashMode |= 0x1; }},
      {"video light", MENU_ROW_VIDEO_LIGHT, 0, [](CZOCameraApp& a) { a.m_dwFlashMode |= 0x2; }},
      {"quality", MENU_ROW_JPEG_QUALITY, 0, [](CZOCameraApp& a) { a.m_prefs.chJpegQuality = 'A'; }},
      {"shutter sound", MENU_ROW_SHUTTER_SOUND, 1, [](CZOCameraApp& a) { a.m_prefs.SetShutterSound(false); }},
      {"grid", MENU_ROW_GRID, 0, [](CZOCameraApp& a) { a.m_prefs.SetGrid(true); }},
      {"file names", MENU_ROW_FILENAME_TYPE, 2, [](CZOCameraApp& a) { a.m_prefs.SetFilenameType(2); }},
      {"image number reset", MENU_ROW_IMAGE_NUMBER, 1,
       [](CZOCameraApp& a) { a.m_prefs.nImageFileNumber = 1; }},
      {"video size", MENU_ROW_VIDEO_SIZE, 3,
       [](CZOCameraApp& a) { a.m_aProfiles[kVideo].anCaptSize[0] = 32; }},
      {"video size 2", MENU_ROW_VIDEO_SIZE_2, 1,
       [](CZOCameraApp& a) { a.m_aProfiles[kVideo].anCaptSize[1] = 8; }},
      {"record audio", MENU_ROW_RECORD_AUDIO, 1, [](CZOCameraApp& a) { a.m_prefs.SetRecordAudio(false); }},
      {"MMS format", MENU_ROW_MMS_FORMAT, 1, [](CZOCameraApp& a) { a.m_aProfiles[4].nCaptureFormat = 4096; }},
      {"contact size", MENU_ROW_CONTACT_SIZE, 2,
       [](CZOCameraApp& a) { a.m_aProfiles[kContact].anCaptSize[0] = 64; }},
      {"snap direction", MENU_ROW_SNAP_DIRECTION, 3, [](CZOCameraApp& a) { a.m_prefs.SetSnapDirection(3); }},
      {"panorama shots", MENU_ROW_PANORAMA_SHOTS, 2, [](CZOCameraApp& a) { a.m_prefs.SetPanoramaShots(5); }},
      {"burst interval", MENU_ROW_BURST_INTERVAL, 0,
       [](CZOCameraApp& a) { a.m_prefs.nBurstIntervalMs = 900; }},
      {"position age", MENU_ROW_POSITION_AGE, 3,
       [](CZOCameraApp& a) { a.m_prefs.nPositionMaxAgeMs = 1800000; }},
      {"theme option", MENU_ROW_THEME_OPTION, 1, [](CZOCameraApp& a) { a.m_prefs.SetThemeOption(1); }},
      {"shoot option", MENU_ROW_SHOOT_OPTION, 1, [](CZOCameraApp& a) { a.m_prefs.dwShootOption |= 1; }},
      {"quick send", MENU_ROW_QUICK_SEND_CONTACT, 1,
       [](CZOCameraApp& a) { a.m_prefs.bQuickSendContact = 0; }},
      {"OSD show mode", MENU_ROW_OSD_SHOW_MODE, 1, [](CZOCameraApp& a) { a.m_prefs.SetOsdShowMode(1); }},
  };
  for (const ChangeCase& c : aCases) {
    SCOPED_TRACE(c.pszName);
    // Filled again for each case, so that the rows agree with the settings and the pick below is
    // the only difference to apply.
    App().FillMenuSettings();
    SettingsState expected;
    {
      // The expectation is the state before with the one setting changed.
      const SettingsState before = StateOf(App());
      // The direct write is made, recorded as the expected state and then undone, so that the menu
      // starts from the old settings.
      c.expect(App());
      expected = StateOf(App());
      const PreferenceValues::Bytes bytes = before.prefs;
      ASSERT_TRUE(App().m_prefs.Deserialize(bytes));
      // Only the format and the two sizes are put back, because no case writes the recording
      // limits. A case that did would need them restored here too.
      for (size_t i = 0; i < before.aProfiles.size(); ++i) {
        CaptureProfile& p = App().m_aProfiles[i];
        p.nCaptureFormat = before.aProfiles[i][0];
        p.anCaptSize = {before.aProfiles[i][1], before.aProfiles[i][2]};
      }
      App().m_nSelfTimer = before.nSelfTimer;
      App().m_dwFlashMode = before.dwFlashMode;
    }
    // Checked after the undo: if the old state already equals the expected one, an apply step that
    // did nothing would pass the case.
    ASSERT_NE(StateOf(App()), expected) << "the case changes nothing";
    Choose(c.nRow, c.nOption);
    Apply();
    const SettingsState after = StateOf(App());
    EXPECT_TRUE(after == expected) << Difference(expected, after);
  }
}

// The quick answer makes the rows take effect while the menu stays in use: one answer must carry
// all three picks to both the driver and the preferences.
TEST_F(MenuBridge, QuickSettingsReachTheDriver) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().m_prefs.SetAutoFlicker(true);
  App().FillMenuSettings();
  Choose(MENU_ROW_WHITE_BALANCE, 3);  // 4
  Choose(MENU_ROW_FLICKER, 1);        // 2
  Choose(MENU_ROW_METERING, 1);       // 1: driver value 2
  App().OnMenuAnswer(MENU_ANSWER_QUICK);
  EXPECT_EQ(App().m_prefs.byWhiteBalance, 4);
  EXPECT_EQ(DriverProperty(App(), CAMERA_PROPERTY_WHITE_BALANCE), 4u);
  EXPECT_EQ(DriverProperty(App(), CAMERA_PROPERTY_FLICKER), 2u);
  EXPECT_EQ(App().m_prefs.byFlicker, 2);
  EXPECT_EQ(DriverProperty(App(), CAMERA_PROPERTY_METERING), 2u);
  // The two sides use different numbers: the preference keeps the row's value 1 in its two low
  // bits, while the driver was given 2.
  EXPECT_EQ(App().m_prefs.dwMetering & 0x3, 1u);

  // A colour effect, then back to none: the special effect is switched off by its own code.
  Choose(MENU_ROW_EFFECT, 1);  // 2
  App().OnMenuAnswer(MENU_ANSWER_QUICK);
  EXPECT_EQ(DriverProperty(App(), CAMERA_PROPERTY_EFFECT), 2u);
  EXPECT_EQ(App().m_prefs.byColorProperty, CAMERA_PROPERTY_EFFECT);
  Choose(MENU_ROW_EFFECT, 0);  // 1
  App().OnMenuAnswer(MENU_ANSWER_QUICK);
  // Only the code 241 ends effect 2 in the driver; no-effect itself is not sent.
  EXPECT_EQ(DriverProperty(App(), CAMERA_PROPERTY_EFFECT), 1u);

  // Applying again at close sends nothing new: the quick rows were taken.
  const int nSets = TraceCount("Camera_SetProperty(2,");
  Apply();
  EXPECT_EQ(TraceCount("Camera_SetProperty(2,"), nSets);
}

TEST_F(MenuBridge, CameraRowSwitchesTheCamera) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().FillMenuSettings();
  // Value 1 is the main camera. Options count from 0, so option 2 below picks the value 3.
  EXPECT_EQ(Menu().GetItemValue(MENU_ROW_CAMERA), 1);
  Choose(MENU_ROW_CAMERA, 2);  // second camera, mirrored
  App().OnMenuAnswer(MENU_ANSWER_QUICK);
  Pump();
  EXPECT_EQ(App().ActiveCamera(), ACTIVE_CAMERA_SECOND);
  EXPECT_EQ(App().m_bMirrorSecondCamera, 1);
  EXPECT_TRUE(App().IsCameraView());
  // Switching the camera must carry the mirror along: it has to be set in the driver for the
  // camera that is now active.
  EXPECT_EQ(DriverProperty(App(), CAMERA_PROPERTY_MIRROR), CAMERA_IMAGE_MIRROR_LEFTRIGHT);
  // Only the mirror changes: set at once, the view is not restarted.
  const int nStarts = TraceCount("ToCameraView");
  Choose(MENU_ROW_CAMERA, 1);
  App().OnMenuAnswer(MENU_ANSWER_QUICK);
  // There is no Pump between the answer and these checks, so the mirror has to reach the driver
  // within the call itself.
  EXPECT_EQ(App().m_bMirrorSecondCamera, 0);
  EXPECT_EQ(DriverProperty(App(), CAMERA_PROPERTY_MIRROR), CAMERA_IMAGE_MIRROR_NORMAL);
  EXPECT_EQ(TraceCount("ToCameraView"), nStarts);
}

TEST_F(MenuBridge, UnchangedProfileReentersThePreviewAndAChangedOneSelectsIt) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().FillMenuSettings();
  Choose(MENU_ROW_GRID, 0);
  // Both counts are taken just before applying, since starting the preview may have left the same
  // lines in the trace.
  const int nSelects = SelectProfileCommands();
  const int nLeaves = TraceCount("-LeaveCurrentMode(");
  Apply();
  EXPECT_EQ(SelectProfileCommands(), nSelects);
  // The base mode is the preview before and after, so only the trace can show that it was left and
  // entered again.
  EXPECT_GT(TraceCount("-LeaveCurrentMode("), nLeaves) << "the preview was not entered again";
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);

  // The capture-mode row names a type by its menu position; the first profile of it is chosen.
  App().FillMenuSettings();
  Choose(MENU_ROW_CAPTURE_MODE, 1);  // video
  Apply();
  EXPECT_TRUE(TraceHas("nID=" + std::to_string(IDC_CMD_SELECT_PROFILE + kVideo)));
  EXPECT_EQ(App().m_prefs.nProfileIndex(), kVideo);

  // A new capture size of the current profile selects it again.
  App().FillMenuSettings();
  // The step before already left this line in the trace, so the test needs the count and not just
  // its presence.
  const int nBefore = TraceCount("nID=" + std::to_string(IDC_CMD_SELECT_PROFILE + kVideo));
  Choose(MENU_ROW_VIDEO_SIZE, 1);  // 8
  Apply();
  EXPECT_EQ(TraceCount("nID=" + std::to_string(IDC_CMD_SELECT_PROFILE + kVideo)), nBefore + 1);
  EXPECT_EQ(App().CurrentCaptureSize(), 8);
  // With the video profile current, the size code in the preferences follows the profile's new
  // size. The video size case of AChangedRowChangesExactlyItsSetting runs with the photo profile
  // and expects only the profile to change.
  EXPECT_EQ(App().m_prefs.nVideoSizeCode, 8);
}

// For panorama nothing is picked at all, and the profile must still be selected again, unlike the
// photo profile in the round trip above.
TEST_F(MenuBridge, PanoramaAndSportCountAlwaysSelectTheProfileAgain) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ASSERT_NO_FATAL_FAILURE(UseProfile(kPanorama));
  App().FillMenuSettings();
  int nSelects = TraceCount("nID=" + std::to_string(IDC_CMD_SELECT_PROFILE + kPanorama));
  Apply();
  EXPECT_EQ(TraceCount("nID=" + std::to_string(IDC_CMD_SELECT_PROFILE + kPanorama)), nSelects + 1);

  ASSERT_NO_FATAL_FAILURE(UseProfile(kSports));
  App().FillMenuSettings();
  // Counted anew because the command id contains the profile index, so the panorama count says
  // nothing about this one.
  nSelects = TraceCount("nID=" + std::to_string(IDC_CMD_SELECT_PROFILE + kSports));
  Choose(MENU_ROW_SPORTS_COUNT, 1);  // 5
  Apply();
  EXPECT_EQ(App().m_prefs.nSportCount(), 5);
  EXPECT_EQ(TraceCount("nID=" + std::to_string(IDC_CMD_SELECT_PROFILE + kSports)), nSelects + 1);
}

TEST_F(MenuBridge, OpenAndCloseCommandsFillAndApplyTheMenu) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // The grid starts switched off, so that picking "on" in the open menu is a real change.
  App().m_prefs.SetGrid(false);
  ASSERT_EQ(App().OnCommand(IDC_CMD_OPEN_MENU, 0, 0), 0);
  Pump();
  ASSERT_TRUE(Menu().IsOpen());
  EXPECT_TRUE(HasMode(CM_MENU));
  EXPECT_EQ(Menu().Variant(), MENU_VARIANT_MAIN_CAMERA);
  // Value and option differ here: the value 0 means off, while option 0, picked next, is the one
  // that turns the grid on.
  EXPECT_EQ(Menu().GetItemValue(MENU_ROW_GRID), 0);
  Choose(MENU_ROW_GRID, 0);
  // The close button: the menu answers that it closed, and the shell applies the rows.
  ASSERT_EQ(App().OnCommand(IDC_CMD_CLOSE_MENU, 0, 0), 0);
  Pump();
  EXPECT_FALSE(Menu().IsOpen());
  EXPECT_FALSE(HasMode(CM_MENU));
  EXPECT_TRUE(App().m_prefs.bGrid());
  // The flag that marks a running apply step must be cleared again once the close command has been
  // handled.
  EXPECT_EQ(App().m_bApplyingMenu, 0);
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
}

TEST_F(MenuBridge, AdjustBarWritesTheDriverOnlyWhenTheValueDiffers) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().FillMenuSettings();
  const DWORD dwContrast = DriverProperty(App(), CAMERA_PROPERTY_CONTRAST);
  // The bar has the levels 0 to 4, so a driver value above 4 could not be set on it in the next
  // step.
  ASSERT_LE(dwContrast, 4u);
  // Contrast at the driver's value: a beep, the level is the value + 1 and nothing is sent.
  Menu().SetAdjustFocus(0);
  ASSERT_TRUE(Menu().SetAdjustLevel(0, static_cast<int>(dwContrast)));
  const int nBeeps = TraceCount("MessageBeep(");
  const int nSets = TraceCount("Camera_SetProperty(4,");
  App().OnMenuAnswer(MENU_ANSWER_ADJUST);
  EXPECT_EQ(TraceCount("MessageBeep("), nBeeps + 1);
  EXPECT_EQ(TraceCount("Camera_SetProperty(4,"), nSets);
  EXPECT_EQ(App().m_prefs.anLevel[CAMERA_LEVEL_CONTRAST], static_cast<int>(dwContrast) + 1);

  // Each bar moved: its own property written, no beep.
  const struct {
    int nBar;
    DWORD dwProperty;
    // The slot in anLevel. Bar number, driver property and slot are three separate numberings,
    // which is why each row of the table spells them out.
    int nSlot;
  } aBars[] = {{0, CAMERA_PROPERTY_CONTRAST, CAMERA_LEVEL_CONTRAST},
               {1, CAMERA_PROPERTY_SATURATION, CAMERA_LEVEL_SATURATION},
               {2, CAMERA_PROPERTY_HUE, CAMERA_LEVEL_HUE},
               {3, CAMERA_PROPERTY_SHARPNESS, CAMERA_LEVEL_SHARPNESS}};
  for (const auto& bar : aBars) {
    SCOPED_TRACE("bar " + std::to_string(bar.nBar));
    // Picks a level that surely differs from the driver's: 4, or 0 when the driver already stands
    // at 4. An equal level would beep and write nothing.
    const int nLevel = DriverProperty(App(), bar.dwProperty) == 4 ? 0 : 4;
    // The adjust answer carries no bar number, so the focus has to be set first to say which bar
    // is meant.
    Menu().SetAdjustFocus(bar.nBar);
    ASSERT_TRUE(Menu().SetAdjustLevel(bar.nBar, nLevel));
    App().OnMenuAnswer(MENU_ANSWER_ADJUST);
    EXPECT_EQ(DriverProperty(App(), bar.dwProperty), static_cast<DWORD>(nLevel));
    EXPECT_EQ(App().m_prefs.anLevel[static_cast<size_t>(bar.nSlot)], nLevel + 1);
  }
  // Still the single beep from the unchanged contrast above; none of the four real changes added
  // one.
  EXPECT_EQ(TraceCount("MessageBeep("), nBeeps + 1);

  // Reset: the driver's own levels again, and the page shows them.
  App().OnMenuAnswer(MENU_ANSWER_RESET_LEVELS);
  // Stored levels count from 1 and driver values from 0, so a default level of 3 would be the
  // driver value 2.
  const int nDefaultHue = App().m_prefs.anDefaultLevel[CAMERA_LEVEL_HUE];
  EXPECT_EQ(DriverProperty(App(), CAMERA_PROPERTY_HUE), static_cast<DWORD>(nDefaultHue - 1));
  // The adjust row reports the level of the bar that has the focus, so the hue bar is chosen
  // before reading it.
  Menu().SetAdjustFocus(2);
  EXPECT_EQ(Menu().GetItemValue(MENU_ROW_ADJUST), nDefaultHue - 1);
}

TEST_F(MenuBridge, PresetLevelsAreAppliedOnlyWhenStored) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  const DWORD dwContrast = DriverProperty(App(), CAMERA_PROPERTY_CONTRAST);
  // A stored level is at least 1, so zeros mean that nothing was stored, and the driver must keep
  // its contrast.
  App().m_prefs.anPresetLevel = {0, 0, 0, 0, 0};
  App().OnMenuAnswer(MENU_ANSWER_PRESET);
  EXPECT_EQ(DriverProperty(App(), CAMERA_PROPERTY_CONTRAST), dwContrast);
  EXPECT_TRUE(TraceHas("no preset levels stored"));

  // Each level is sent less one: 5, 4 and 2 give contrast 4, saturation 3 and hue 1, and the last
  // slot's 1 gives sharpness 0. The zero in the fourth slot, which no bar uses, must not make the
  // preset count as missing.
  App().m_prefs.anPresetLevel = {5, 4, 2, 0, 1};
  App().OnMenuAnswer(MENU_ANSWER_PRESET);
  EXPECT_EQ(DriverProperty(App(), CAMERA_PROPERTY_CONTRAST), 4u);
  EXPECT_EQ(DriverProperty(App(), CAMERA_PROPERTY_SATURATION), 3u);
  EXPECT_EQ(DriverProperty(App(), CAMERA_PROPERTY_HUE), 1u);
  EXPECT_EQ(DriverProperty(App(), CAMERA_PROPERTY_SHARPNESS), 0u);
}

struct RangeCase {
  const char* pszName;
  int nRow;
  int nFirst;
  int nLast;
  // An option position like the one in ChangeCase. It lies inside the widened range, so the row
  // takes it, but the setting has no value for it.
  int nCurrent;
};

TEST_F(MenuBridge, RowValuesOutsideTheSettingsRangeAreRefused) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  const RangeCase aCases[] = {
      // Ranges widened at run time leave the current option past what the setting can take.
      {"self-timer 7", MENU_ROW_SELF_TIMER, 13200, 13209, 7},
      {"white balance past the values", MENU_ROW_WHITE_BALANCE, 13010, 13019, 8},
      {"photo size 32 not offered", MENU_ROW_PHOTO_SIZE, 13208, 13215, 3},
      {"storage 3 of 1", MENU_ROW_STORAGE, 0, 5, 3},
      {"sports count past the values", MENU_ROW_SPORTS_COUNT, 13349, 13355, 6},
      {"camera 5", MENU_ROW_CAMERA, 13357, 13362, 4},
      {"action screen 5", MENU_ROW_ACTION_SCREEN, 13289, 13296, 5},
      {"panorama shots 9", MENU_ROW_PANORAMA_SHOTS, 13340, 13349, 6},
  };
  for (const RangeCase& c : aCases) {
    SCOPED_TRACE(c.pszName);
    // Filling again also repairs the row that the previous case widened.
    App().FillMenuSettings();
    const SettingsState before = StateOf(App());
    const int nRefused = TraceCount("refused, setting kept");
    // The menu itself accepts the range, as the assertion shows, so the refusal has to come from
    // the code that takes the row's value over into the setting.
    ASSERT_TRUE(Menu().SetItemRange(c.nRow, c.nFirst, c.nLast, c.nCurrent, MENU_ALL_OPTIONS));
    // Some rows are taken by the quick answer and others by the apply step. Running both lets each
    // case reach its own check, and the count below demands one refusal from the two together.
    App().OnMenuAnswer(MENU_ANSWER_QUICK);
    Apply();
    const SettingsState after = StateOf(App());
    EXPECT_TRUE(after == before) << Difference(before, after);
    EXPECT_EQ(TraceCount("refused, setting kept"), nRefused + 1);
    EXPECT_EQ(App().m_prefs.byWhiteBalance, 1);
  }
}

TEST_F(MenuBridge, DateStampRowFollowsTheDevice) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // A device that cannot stamp hides the row, and the setting stays.
  App().m_dwRunFlags &= ~RF_SUPPORT_DATE_STAMP;
  App().m_prefs.SetDateStamp(false);
  App().FillMenuSettings();
  // A current option of -1 marks a row that offers nothing to pick.
  EXPECT_EQ(Menu().GetItem(MENU_ROW_DATE_STAMP).nCurrent, -1);
  Apply();
  EXPECT_FALSE(App().m_prefs.bDateStamp());

  // Turned on where the device stamps: the stamp bitmap is built at once.
  App().m_dwRunFlags |= RF_SUPPORT_DATE_STAMP;
  // The rows must be filled again, because filling is what decides from the run flags whether the
  // row is there.
  App().FillMenuSettings();
  ASSERT_EQ(Menu().GetItemValue(MENU_ROW_DATE_STAMP), 0);
  // No bitmap may exist yet, or finding one after Apply would not show that turning the stamp on
  // built it.
  ASSERT_EQ(App().m_hStampBitmap, nullptr);
  Choose(MENU_ROW_DATE_STAMP, 0);
  Apply();
  EXPECT_TRUE(App().m_prefs.bDateStamp());
  EXPECT_NE(App().m_hStampBitmap, nullptr);
}

TEST_F(MenuBridge, BacklightRowKeepsOrReleasesTheBacklightAtOnce) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().m_prefs.bKeepBacklight = 1;
  // The backlight is really held before the row is changed, so that the release can be observed.
  // Setting the preference alone would not do that.
  App().KeepBackLight();
  ASSERT_EQ(App().m_bBacklightKeeped, 1);
  App().FillMenuSettings();
  Choose(MENU_ROW_BACKLIGHT, 1);  // off
  Apply();
  EXPECT_EQ(App().m_prefs.bKeepBacklight, 0);
  EXPECT_EQ(App().m_bBacklightKeeped, 0);
  // Releasing must also give up the power handle, not just clear the flag.
  EXPECT_EQ(App().m_hLCDPower, nullptr);
  App().FillMenuSettings();
  Choose(MENU_ROW_BACKLIGHT, 0);  // on
  Apply();
  EXPECT_EQ(App().m_prefs.bKeepBacklight, 1);
  EXPECT_EQ(App().m_bBacklightKeeped, 1);
  EXPECT_NE(App().m_hLCDPower, nullptr);
}

TEST_F(MenuBridge, FlickerRowOffersAutomaticOnlyWithDetection) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().m_prefs.SetAutoFlicker(false);
  App().m_prefs.byFlicker = 2;
  App().FillMenuSettings();
  // One mask bit stands for each option: 0x6 leaves options 1 and 2, and the missing bit 0 is the
  // automatic one, which ConfirmOption then refuses. With detection the mask becomes 0x7.
  EXPECT_EQ(Menu().GetItem(MENU_ROW_FLICKER).dwMask, 0x6);
  EXPECT_FALSE(Menu().ConfirmOption(MENU_ROW_FLICKER, 0));
  // Even a row forced to automatic is refused without detection.
  ASSERT_TRUE(Menu().SetItemRange(MENU_ROW_FLICKER, 13293, 13295, 0, MENU_ALL_OPTIONS));
  App().OnMenuAnswer(MENU_ANSWER_QUICK);
  EXPECT_EQ(App().m_prefs.byFlicker, 2);
  EXPECT_EQ(DriverProperty(App(), CAMERA_PROPERTY_FLICKER), 2u);

  App().m_prefs.SetAutoFlicker(true);
  App().FillMenuSettings();
  EXPECT_EQ(Menu().GetItem(MENU_ROW_FLICKER).dwMask, 0x7);
}

TEST_F(MenuBridge, LargePhotoSizesForceTheJpegFormat) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // A reference to the live profile, so the checks below see what each Apply writes.
  CaptureProfile& photo = App().m_aProfiles[kPhoto];
  // The test rests on this start: a large size with format 2. Both are asserted, so that changed
  // defaults fail here and not in a misleading place further down.
  ASSERT_EQ(photo.anCaptSize[CAMERA_SLOT_MAIN], 1024);
  ASSERT_EQ(photo.nCaptureFormat, 2);
  App().FillMenuSettings();
  // Format 1 put into the row: the size keeps the profile at 2.
  ASSERT_TRUE(Menu().SetItemValue(MENU_ROW_PHOTO_FORMAT, 1, 0x3));
  Apply();
  EXPECT_EQ(photo.nCaptureFormat, 2);
  // At 640 x 480 format 1 stays.
  App().FillMenuSettings();
  Choose(MENU_ROW_PHOTO_SIZE, 2);  // 64
  // The fill above put the row back to the profile's format 2, so format 1 has to be entered
  // again. The mask 0x3 offers both formats.
  ASSERT_TRUE(Menu().SetItemValue(MENU_ROW_PHOTO_FORMAT, 1, 0x3));
  Apply();
  EXPECT_EQ(photo.anCaptSize[CAMERA_SLOT_MAIN], 64);
  EXPECT_EQ(photo.nCaptureFormat, 1);
}

TEST_F(MenuBridge, OsdShowModeRowShowsTheReducedModeWhileTheFullDisplayIsShownForAWhile) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // Mode 0 together with the auto-hide flag means that the full display is only temporary and the
  // user's setting is still 1. The row must show 1, or applying an untouched menu would make the
  // full display permanent.
  App().m_prefs.SetOsdShowMode(0);
  App().m_bOsdAutoHide = 1;
  App().FillMenuSettings();
  EXPECT_EQ(Menu().GetItemValue(MENU_ROW_OSD_SHOW_MODE), 1);
  Choose(MENU_ROW_OSD_SHOW_MODE, 0);
  Apply();
  EXPECT_EQ(App().m_prefs.nOsdShowMode(), 0);
  // Picking the full display by hand makes it the setting, so the temporary state has to end;
  // otherwise the display would be reduced again later.
  EXPECT_EQ(App().m_bOsdAutoHide, 0);
}

TEST_F(MenuBridge, TemplateRowListsNothingWithoutTemplates) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ASSERT_EQ(App().TemplateCount(), 0);
  App().m_nTemplateIndex = 0;
  App().FillMenuSettings();
  EXPECT_EQ(Menu().GetItem(MENU_ROW_TEMPLATE).nCurrent, -1);
  // Forces option 2 into the row although there is no template, so the index must stay 0 and not
  // become 2.
  ASSERT_TRUE(Menu().SetItemRange(MENU_ROW_TEMPLATE, 0, 3, 2, MENU_ALL_OPTIONS));
  Apply();
  EXPECT_EQ(App().m_nTemplateIndex, 0);
}

TEST_F(MenuBridge, ApplyWithoutFillChangesNoSetting) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // No fill has run, so the rows hold built-in values, and Apply must not take those for choices
  // of the user.
  const SettingsState before = StateOf(App());
  // Rows still as built in.
  Apply();
  const SettingsState after = StateOf(App());
  EXPECT_TRUE(after == before) << Difference(before, after);
}

// The menu state's own rules: the file-name style locked while the menu is open in some modes, the
// locked rows of a request, and the close button.
TEST_F(MenuBridge, OpenLocksTheFileNameStyleForVideoShareAndCloseGivesItBack) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().m_prefs.SetFilenameType(2);
  ASSERT_NO_FATAL_FAILURE(UseProfile(9));
  App().FillMenuSettings();
  // Open comes after the fill, because it has to remember the filled choice 2 while the locked row
  // shows 1.
  Menu().Open(MENU_VARIANT_MAIN_CAMERA);
  EXPECT_EQ(Menu().GetItem(MENU_ROW_FILENAME_TYPE).nCurrent, 1);
  EXPECT_EQ(Menu().GetItem(MENU_ROW_FILENAME_TYPE).nType, MIT_LOCKED);
  EXPECT_FALSE(Menu().ConfirmOption(MENU_ROW_FILENAME_TYPE, 0));
  // Close comes before Apply. It puts 2 back into the row; applying while the row still showed 1
  // would overwrite the user's choice.
  Menu().Close();
  EXPECT_EQ(Menu().GetItem(MENU_ROW_FILENAME_TYPE).nCurrent, 2);
  Apply();
  EXPECT_EQ(App().m_prefs.nFilenameType(), 2);

  // Another mode: the row is a list again and the user's choice survives Close.
  ASSERT_NO_FATAL_FAILURE(UseProfile(kPhoto));
  App().FillMenuSettings();
  Menu().Open(MENU_VARIANT_MAIN_CAMERA);
  EXPECT_EQ(Menu().GetItem(MENU_ROW_FILENAME_TYPE).nType, MIT_LIST);
  Choose(MENU_ROW_FILENAME_TYPE, 0);
  Menu().Close();
  Apply();
  EXPECT_EQ(App().m_prefs.nFilenameType(), 0);
}

TEST_F(MenuBridge, RequestVariantLocksTheRowsItLocks) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().FillMenuSettings();
  // The variant is a set of flags: the request bit adds its locks to the main camera's menu. The
  // photo size then refuses a pick, while the self-timer still accepts one.
  Menu().Open(MENU_VARIANT_IPC | MENU_VARIANT_MAIN_CAMERA);
  EXPECT_EQ(Menu().Variant(), MENU_VARIANT_IPC | MENU_VARIANT_MAIN_CAMERA);
  EXPECT_FALSE(Menu().ConfirmOption(MENU_ROW_PHOTO_SIZE, 2));
  EXPECT_TRUE(Menu().ConfirmOption(MENU_ROW_SELF_TIMER, 1));
  Menu().Close();
}

TEST_F(MenuBridge, OnlyAnOpenMenuAnswersTheCloseButton) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // A closed menu leaves the command to the shell, and an open one does the same with an id it
  // does not know, such as 4999.
  EXPECT_EQ(Menu().OnCommand(IDC_CMD_CLOSE_MENU, 0), MENU_ANSWER_SHELL);
  App().FillMenuSettings();
  Menu().Open(MENU_VARIANT_MAIN_CAMERA);
  EXPECT_EQ(Menu().OnCommand(IDC_CMD_CLOSE_MENU, 0), MENU_ANSWER_CLOSED);
  EXPECT_EQ(Menu().OnCommand(4999, 0), MENU_ANSWER_SHELL);
  Menu().Close();
  EXPECT_FALSE(Menu().IsOpen());
  // A closed menu must not take the key, or Return would never reach the shell and its shutter.
  EXPECT_EQ(Menu().OnKey(VK_RETURN), MENU_KEY_NOT_TAKEN);
}

}  // namespace
}  // namespace app_test
