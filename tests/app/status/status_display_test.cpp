// The status display on the real application object: which main-panel elements each state shows,
// the review buttons and their places, the series counters and the capture-size steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/modes/app_fixture.h"
#include "osd/osd_image_item.h"
#include "osd/osd_text_item.h"
#include "platform/linux/display/display_memory.h"
#include "platform/linux/dummy/gps_receiver.h"
#include "platform/linux/kernel/device_control.h"

namespace app_test {
namespace {

// Puts the running application object into a chosen state through mode flags, the profile index,
// preferences and counters, then reads the main panel back by item number. A typical test starts
// the preview, resets the shared state, applies one row of a table, calls UpdateOsdInfo and
// compares visibility, image cell, text or position. Setting a flag or a preference is not taken
// to change the panel by itself, so the refresh has to come between the change and the reading.
// Rows in one test work on the same application object, which is why resets stand at the top of
// the loops and changed settings are put back at the end. Other tests call the size step, series
// counter, fast paint and share offer directly.
constexpr int kTheme = 2;
constexpr int kGpsPhoto = 8;
constexpr int kVideoShare = 9;

// Every element the visibility rules decide on.
const std::vector<LONG> kRuledItems = {
    7000, 7019, 7020, 7025, 7002, 6018, 7007, 6017, 7013, 6000, 7010, 6003, 7014, 7021, 7022, 7023, 7024,
    6001, 7043, 6004, 7026, 7042, 7041, 7001, 7008, 7011, 7015, 7016, 7040, 6019, 6020, 6021, 6024, 7037,
    6023, 7038, 6022, 7039, 6016, 7031, 7032, 7033, 7003, 7004, 7005, 7006, 6002, 7029, 7030, 7018};

class StatusDisplayTest : public AppTest {
 protected:
  COsdPanel& Panel() { return App().m_osd.m_MainPanel; }
  bool Visible(LONG nId) { return Panel().SendItemMessage(nId, OSDM_ISVISIBLE) != 0; }
  // Gives -1 when the number finds no item or one that is not an image item, so a comparison with
  // a real cell fails the test without dereferencing null.
  LONG State(LONG nId) {
    auto* pItem = dynamic_cast<COsdImageItem*>(Panel().FindItem(nId));
    return pItem ? pItem->GetState() : -1;
  }
  // The fallback string takes the place of a null dereference and shows up in the failure output
  // when the number belongs to no text item.
  std::u16string Text(LONG nId) {
    auto* pItem = dynamic_cast<COsdTextItem*>(Panel().FindItem(nId));
    return pItem ? std::u16string(static_cast<LPCWSTR>(pItem->GetText())) : u"<no text item>";
  }
  // The position is asked for in the item's own coordinate type, so the result compares directly
  // with the layout's numbers. A missing item gives -999, -999, which matches none of the expected
  // places.
  POINT Place(LONG nId) {
    COsdItem* pItem = Panel().FindItem(nId);
    return pItem ? pItem->GetPosition(static_cast<int>(pItem->GetCoordinateType())) : POINT{-999, -999};
  }
  // Returns the whole visible subset of kRuledItems, so an equality check also catches an element
  // that should have stayed hidden. Items outside that list, such as 7027 and 7028, go unnoticed
  // here.
  std::set<LONG> VisibleRuled() {
    std::set<LONG> shown;
    for (LONG nId : kRuledItems)
      if (Visible(nId)) shown.insert(nId);
    return shown;
  }
  // The photo profile in the preview with the full display, no flags beyond the base mode.
  // The GPS object holds a fix from the simulated receiver, or none.
  void HoldFix(bool bFix) {
    CZOCameraApp& app = App();
    // The fix is taken under the GPS photo profile, so the caller's profile is remembered here and
    // put back at the end.
    const int nProfile = app.m_prefs.nProfileIndex();
    // Closing comes first in both cases. For a call without a fix it is the whole work: it drops
    // what an earlier row left behind.
    app.m_gps.CloseGps();
    if (bFix) {
      platform::GpsReceiverState state;
      state.mode = platform::GpsReceiverMode::kFix;
      state.latitude = 60.17;
      state.longitude = 24.94;
      state.hadFix = true;
      // A failed ASSERT returns from this helper alone, not from the test, which is why callers
      // wrap the call in ASSERT_NO_FATAL_FAILURE.
      ASSERT_TRUE(platform::setGpsReceiverState(state));
      app.m_prefs.SetProfileIndex(kGpsPhoto);
      app.m_bStartupChecked = 1;
      ASSERT_TRUE(app.m_gps.StartGps());
      // The search step is run by hand, so the position must be there on the next line without any
      // messages being pumped.
      app.m_gps.GpsInitialStep();
      ASSERT_TRUE(app.m_gps.HasPosition());
    }
    app.m_prefs.SetProfileIndex(nProfile);
  }
  // Clears the flags, profile, review action and shot counters that the tests share. It does not
  // repaint, so UpdateOsdInfo must follow before the panel is read. The base mode, self-timer,
  // active camera, capture size, sound, brightness and white balance are not touched; a test that
  // changes one of these has to restore it itself.
  void ResetState() {
    CZOCameraApp& app = App();
    app.SetModeFlags(CM_REVIEW | CM_IPC | CM_TOOLBAR | CM_MSGBOX | CM_SUSPENDED | CM_MENU, false);
    app.m_prefs.SetOsdShowMode(0);
    app.m_prefs.SetProfileIndex(kPhoto);
    app.SetReviewAction(0);
    RunFlagsPanoramaIndex::Set(app.m_dwRunFlags, 0);
    app.m_nShotsTaken = 0;
    app.m_nReviewIndex = 0;
  }
};

// The two lists are partial: an element named in neither is not checked for that state. The
// self-timer row, for example, looks at 7010 alone.
struct VisibilityRow {
  const char* pszName;
  std::function<void(CZOCameraApp&)> setUp;
  std::vector<LONG> shown;
  std::vector<LONG> hidden;
};

TEST_F(StatusDisplayTest, EachStateShowsItsElements) {
  // A fatal failure inside StartPreview ends just that helper; the wrapper makes it end the test
  // too, before anything uses a preview that is not there.
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // The default device has a second camera; the main camera is active. The photo profile's
  // largest size has a single zoom step, a smaller one zooms.
  CaptureProfile& photo = App().m_aProfiles[kPhoto];
  // Several rows overwrite this size through the application object, so the starting value is kept
  // for the loop and for the end of the test.
  const int nPhotoSize = photo.anCaptSize[CAMERA_SLOT_MAIN];
  const std::vector<VisibilityRow> rows = {
      {"photo preview",
       [](CZOCameraApp& app) { app.m_aProfiles[kPhoto].anCaptSize[CAMERA_SLOT_MAIN] = 1024; },
       {7000, 7019, 7020, 7002, 6018, 7007, 6017, 7013, 6000, 6001, 7039, 6016},
       {7025, 7010, 6003, 7014, 7021, 7022, 7023, 7024, 7043, 6004, 7026, 7042,
        7041, 7001, 7008, 7011, 7040, 7037, 7038, 7003, 7031, 6002, 7018}},
      {"photo at a size that zooms",
       [](CZOCameraApp& app) { app.m_aProfiles[kPhoto].anCaptSize[CAMERA_SLOT_MAIN] = 64; },
       {7021, 7022, 7023, 7024, 6001},
       {}},
      {"zoom buttons under a box",
       [](CZOCameraApp& app) {
         // Size 64 is the one at which the row above shows the zoom buttons. With it set here,
         // their absence can be put down to the box and not to a size with a single zoom step.
         app.m_aProfiles[kPhoto].anCaptSize[CAMERA_SLOT_MAIN] = 64;
         app.SetModeFlags(CM_MSGBOX, true);
       },
       {7013},
       {7021, 7022, 7023, 7024, 6001}},
      {"control bar",
       [](CZOCameraApp& app) { app.SetModeFlags(CM_TOOLBAR, true); },
       {7041, 7001, 7008, 7011, 7015, 7016, 7040, 6019, 6020, 6021, 6024, 7037, 6023, 7038, 6022, 7013, 6000,
        6016},
       {7002, 6018, 7007, 6017, 7021, 6001, 7039}},
      {"control bar under a box",
       [](CZOCameraApp& app) { app.SetModeFlags(CM_TOOLBAR | CM_MSGBOX, true); },
       {7001, 7008},
       {7041, 6016}},
      {"second camera active",
       [](CZOCameraApp& app) { RunFlagsActiveCamera::Set(app.m_dwRunFlags, ACTIVE_CAMERA_SECOND); },
       {7014},
       {}},
      {"second camera active while serving a request",
       [](CZOCameraApp& app) {
         // Same camera as in the row above, where 7014 shows. Adding CM_IPC is the one difference,
         // so it is what hides the element.
         RunFlagsActiveCamera::Set(app.m_dwRunFlags, ACTIVE_CAMERA_SECOND);
         app.SetModeFlags(CM_IPC, true);
       },
       {},
       {7014, 7007, 6017}},
      {"box over the preview",
       [](CZOCameraApp& app) { app.SetModeFlags(CM_MSGBOX, true); },
       {7000, 7013, 6000, 7002, 7039},
       {7021, 7022, 7023, 7024, 6001, 6016}},
      {"self-timer on", [](CZOCameraApp& app) { app.m_nSelfTimer = 2; }, {7010}, {}},
      {"video without sound",
       [](CZOCameraApp& app) {
         app.m_prefs.SetProfileIndex(kVideo);
         app.m_prefs.SetRecordAudio(false);
       },
       {7042},
       {7010, 6003}},
      {"burst preview", [](CZOCameraApp& app) { app.m_prefs.SetProfileIndex(kBurst); }, {6003}, {6002, 7029}},
      {"request review",
       [](CZOCameraApp& app) {
         // CM_IPC decides which set of review buttons appears: together with CM_REVIEW it brings
         // 7031 to 7033, while CM_REVIEW alone, in the next row, brings 7003 to 7006.
         app.SetModeFlags(CM_REVIEW | CM_IPC, true);
         app.SetReviewAction(5);
       },
       {7031, 7032, 7033},
       {7003, 7004, 7005, 7006, 7000, 7013, 6000, 6016, 6002}},
      {"photo review",
       [](CZOCameraApp& app) { app.SetModeFlags(CM_REVIEW, true); },
       {7003, 7004, 7005, 7006},
       {7031, 7032, 7033, 6002, 7029, 7030, 7000, 7019, 7013, 6000, 7039}},
  };
  for (const VisibilityRow& row : rows) {
    SCOPED_TRACE(row.pszName);
    ResetState();
    // These four settings lie outside ResetState. Without them the second camera, the self-timer
    // or the muted sound of one row would leak into the rows after it.
    App().m_nSelfTimer = 0;
    App().m_prefs.SetRecordAudio(true);
    photo.anCaptSize[CAMERA_SLOT_MAIN] = nPhotoSize;
    RunFlagsActiveCamera::Set(App().m_dwRunFlags, ACTIVE_CAMERA_MAIN);
    // The row's changes come last so that they override the defaults set just above, and
    // UpdateOsdInfo then brings them to the panel.
    row.setUp(App());
    App().UpdateOsdInfo();
    // EXPECT lets the loop go on after a mismatch, so one run lists all wrong elements of a state,
    // each with its number.
    for (LONG nId : row.shown) EXPECT_TRUE(Visible(nId)) << nId;
    for (LONG nId : row.hidden) EXPECT_FALSE(Visible(nId)) << nId;
  }
  photo.anCaptSize[CAMERA_SLOT_MAIN] = nPhotoSize;
  RunFlagsActiveCamera::Set(App().m_dwRunFlags, ACTIVE_CAMERA_MAIN);
  ResetState();
  App().m_nSelfTimer = 0;
  App().UpdateOsdInfo();
}

TEST_F(StatusDisplayTest, ThePartialDisplayKeepsOnlyTheKeyButtons) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ResetState();
  // A running self-timer shows 7010 in the full display. Setting it here makes the exact
  // comparison below prove that the partial display suppresses it.
  App().m_nSelfTimer = 2;
  App().m_prefs.SetOsdShowMode(1);
  App().UpdateOsdInfo();
  EXPECT_EQ(VisibleRuled(), (std::set<LONG>{7000, 7019, 7020}));
  // Suspension adds 6004 even in the partial display, and the exact set shows that it adds nothing
  // else from the list.
  App().SetModeFlags(CM_SUSPENDED, true);
  App().UpdateOsdInfo();
  EXPECT_EQ(VisibleRuled(), (std::set<LONG>{7000, 7019, 7020, 6004}));
  ResetState();
  App().m_nSelfTimer = 0;
  App().UpdateOsdInfo();
  EXPECT_TRUE(Visible(6000));
  EXPECT_TRUE(Visible(7013));
}

TEST_F(StatusDisplayTest, ReviewButtonsShowTheActionAndMoveAsideInASeries) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // bSeries stands for two effects at once: the buttons sit 30 higher, and the counter 6002 with
  // 7029 and 7030 appears. nSendPicture is the picture expected on 7005, which differs for the
  // contact profile.
  struct Row {
    const char* pszName;
    int nProfile;
    int nAction;
    bool bSeries;
    LONG nSendPicture;
  };
  const Row rows[] = {
      {"photo, back", kPhoto, 0, false, 1206},
      {"contact picture, send", kContact, 2, false, 1224},
      {"burst, send", kBurst, 2, true, 1206},
      {"sports, detail", kSports, 3, true, 1206},
  };
  // The places the layout gave the buttons (grip 1): x as in the table, y 30 less in a series.
  const std::vector<std::pair<LONG, POINT>> kNormal = {{7003, {2, 85}},  {7004, {2, 125}}, {7005, {2, 165}},
                                                       {7006, {2, 205}}, {7027, {7, 62}},  {7028, {7, 248}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pszName);
    ResetState();
    App().m_prefs.SetProfileIndex(row.nProfile);
    App().SetModeFlags(CM_REVIEW, true);
    App().SetReviewAction(row.nAction);
    // Four shots with review index 2 must read "3/4" on 6002: the index counts from 0 and the text
    // from 1. The two rows that are no series get the same numbers and must still hide the
    // counter.
    App().m_nShotsTaken = 4;
    App().m_nReviewIndex = 2;
    App().UpdateOsdInfo();
    for (int i = 0; i < 4; ++i) {
      const LONG nId = 7003 + i;
      EXPECT_TRUE(Visible(nId)) << nId;
      // The button's offset from 7003 is the action number, and cell 0 marks the chosen one. With
      // action 2, 7005 is in cell 0 while 7003, 7004 and 7006 are in cell 1.
      EXPECT_EQ(State(nId), i == row.nAction ? 0 : 1) << nId;
    }
    for (const auto& [nId, pt] : kNormal) {
      const POINT at = Place(nId);
      EXPECT_EQ(at.x, pt.x) << nId;
      // Only y moves in a series: 7003 goes from 85 to 55, and 7028 from 248 to 218.
      EXPECT_EQ(at.y, row.bSeries ? pt.y - 30 : pt.y) << nId;
    }
    EXPECT_EQ(Panel().SendItemMessage(7005, OSDM_GETIMAGE), row.nSendPicture);
    for (LONG nId : {6002, 7029, 7030}) EXPECT_EQ(Visible(nId), row.bSeries) << nId;
    if (row.bSeries) {
      EXPECT_EQ(Text(6002), u"3/4");
    }
  }
  // Out of the review the buttons go back to their places.
  ResetState();
  // The last row was a series, so the buttons still stand 30 higher at this point. The refresh has
  // to move them back although they are hidden again.
  App().UpdateOsdInfo();
  EXPECT_EQ(Place(7003).y, 85);
  EXPECT_FALSE(Visible(7003));
}

TEST_F(StatusDisplayTest, RequestReviewButtonsShowTheRequestAction) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  for (int nAction : {4, 5, 6}) {
    SCOPED_TRACE(nAction);
    ResetState();
    App().SetModeFlags(CM_REVIEW | CM_IPC, true);
    App().SetReviewAction(nAction);
    App().UpdateOsdInfo();
    // Button 7031 + i stands for action 4 + i. With action 5, 7032 is in cell 0 and its two
    // neighbours are in cell 1.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(State(7031 + i), 4 + i == nAction ? 0 : 1) << 7031 + i;
  }
}

TEST_F(StatusDisplayTest, ASeriesReviewInTheTurnedGripMovesTheButtonsTheOtherWay) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // The grip is turned before the review state is set, so the positions below are the turned ones
  // plus the series shift.
  ASSERT_EQ(App().m_osd.ChangeOsdOrientation(), 1);
  ResetState();
  App().m_prefs.SetProfileIndex(kBurst);
  App().SetModeFlags(CM_REVIEW, true);
  // The shot count is still 0 from the reset, so the shift depends on the burst profile under
  // review and not on shots having been taken.
  App().UpdateOsdInfo();
  // 7003 (32 x 28 at 2, 85) mirrored through the centre is at (210, 203); a series moves it to 233.
  EXPECT_EQ(Place(7003).x, 210);
  // 203 + 30 = 233. In the normal grip a series subtracts 30 instead, which is the difference this
  // test guards.
  EXPECT_EQ(Place(7003).y, 233);
  // The review stays on and only the profile changes, so the return to 203 shows that the shift
  // belongs to the series type.
  App().m_prefs.SetProfileIndex(kPhoto);
  App().UpdateOsdInfo();
  EXPECT_EQ(Place(7003).y, 203);
  ResetState();
  App().UpdateOsdInfo();
}

// Text and visibility of 6003 are separate expectations because the text is kept up to date even
// while the item is hidden, as in the theme row for shot 2.
struct CounterRow {
  const char* pszName;
  int nProfile;
  std::function<void(CZOCameraApp&)> setUp;
  std::u16string strText;  // 6003's text
  bool b6003;
  std::vector<std::pair<LONG, bool>> others;
};

TEST_F(StatusDisplayTest, SeriesCountersFollowTheirType) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  const std::vector<CounterRow> rows = {
      {"panorama 2 of 5",
       kPanorama,
       [](CZOCameraApp& app) {
         app.m_prefs.SetPanoramaShots(5);
         // The index counts from 0: with 2 the third picture is due, so the text is "3/5". A begun
         // panorama also swaps 7002 for 7026.
         RunFlagsPanoramaIndex::Set(app.m_dwRunFlags, 2);
       },
       u"3/5",
       true,
       {{7026, true}, {7002, false}}},
      {"panorama not begun",
       kPanorama,
       [](CZOCameraApp& app) { app.m_prefs.SetPanoramaShots(5); },
       u"1/5",
       true,
       {{7026, false}, {7002, true}}},
      {"theme of 4 frames, shot 2",
       kTheme,
       [](CZOCameraApp& app) {
         // Four theme frames give a total of 2 in the text. Going from shot 2 to shot 3 turns
         // "1/2" into "2/2" and replaces 7025 with 6003.
         app.m_nThemeFrames = 4;
         app.m_nThemeShot = 2;
       },
       u"1/2",
       false,
       {{7025, true}}},
      {"theme of 4 frames, shot 3",
       kTheme,
       [](CZOCameraApp& app) {
         app.m_nThemeFrames = 4;
         app.m_nThemeShot = 3;
       },
       u"2/2",
       true,
       {{7025, false}}},
      {"burst of 30 with 4 taken",
       kBurst,
       [](CZOCameraApp& app) {
         // Before the series starts, the counter names the shot that comes next: 4 taken gives 5
         // of 30.
         app.m_nBurstCount = 30;
         app.m_nShotsTaken = 4;
       },
       u"5/30",
       true,
       {}},
      {"sports of 12 with 4 taken",
       kSports,
       [](CZOCameraApp& app) {
         // The sports total comes from the preference, whereas burst reads m_nBurstCount.
         app.m_prefs.SetSportCount(12);
         app.m_nShotsTaken = 4;
       },
       u"5/12",
       true,
       {}},
  };
  for (const CounterRow& row : rows) {
    SCOPED_TRACE(row.pszName);
    ResetState();
    App().m_prefs.SetProfileIndex(row.nProfile);
    // Runs after ResetState, which would otherwise zero the shot count and the panorama index that
    // the row sets.
    row.setUp(App());
    App().UpdateOsdInfo();
    EXPECT_EQ(Text(6003), row.strText);
    EXPECT_EQ(Visible(6003), row.b6003);
    for (const auto& [nId, bShown] : row.others) EXPECT_EQ(Visible(nId), bShown) << nId;
  }
  // While the series is being taken the counter shows the shots taken so far.
  ResetState();
  App().m_prefs.SetProfileIndex(kBurst);
  App().m_nBurstCount = 30;
  App().m_nShotsTaken = 4;
  // In this base mode the counter shows the shots taken without adding one, so the same 4 that
  // read "5/30" in the table now reads "4/30". The mode is put back before the text is read, and
  // the text stays as the call left it.
  App().SetBaseMode(CM_REC_IMAGE);
  App().UpdateSeriesCounter();
  App().SetBaseMode(CM_PREVIEW);
  EXPECT_EQ(Text(6003), u"4/30");
  // Other types leave the counter alone.
  App().m_prefs.SetProfileIndex(kPhoto);
  // For a profile that is no series the call must return with 6003 untouched, so the burst's text
  // is still there.
  App().UpdateSeriesCounter();
  EXPECT_EQ(Text(6003), u"4/30");
  ResetState();
  App().UpdateOsdInfo();
}

TEST_F(StatusDisplayTest, TheModeIconAndNameFollowTheProfile) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // Profile index of the default table -> 7013's cell (the table order is the type order).
  const std::vector<std::pair<int, LONG>> rows = {{0, 0}, {1, 1}, {2, 4}, {3, 2}, {4, 3},
                                                  {5, 5}, {6, 7}, {7, 6}, {8, 8}, {9, 9}};
  for (const auto& [nProfile, nCell] : rows) {
    // A profile table shorter than this list is accepted: rows past its end are skipped, and
    // m_aProfiles is not read beyond the count.
    if (nProfile >= App().ProfileCount()) continue;
    SCOPED_TRACE(nProfile);
    ResetState();
    App().m_prefs.SetProfileIndex(nProfile);
    App().UpdateOsdInfo();
    EXPECT_EQ(State(7013), nCell);
    EXPECT_EQ(Text(6016), std::u16string(App().m_aProfiles[static_cast<size_t>(nProfile)].szName.data()));
  }
  ResetState();
  App().UpdateOsdInfo();
}

TEST_F(StatusDisplayTest, QuickSettingsReachTheirIndicators) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ResetState();
  App().m_nSelfTimer = 1;
  App().m_prefs.byWhiteBalance = 16;
  App().m_prefs.nBrightnessMain = 2;
  // The brightness pictures 7015 and 7016 are refreshed only outside the first run, so the flag
  // must be 0 for the two picture checks below.
  App().m_bFirstRun = 0;
  App().UpdateOsdInfo();
  EXPECT_EQ(State(7010), 1);
  EXPECT_EQ(State(7038), 1);
  EXPECT_EQ(State(7001), 2);
  EXPECT_EQ(Panel().SendItemMessage(7015, OSDM_GETIMAGE), 1243);
  EXPECT_EQ(Panel().SendItemMessage(7016, OSDM_GETIMAGE), 1244);
  EXPECT_EQ(Text(6001), u"1 x");
  // The first run keeps the brightness pictures as they were.
  App().m_bFirstRun = 1;
  // A value different from the 2 set above: if the first run did refresh the pictures, 7015 would
  // have a reason to change.
  App().m_prefs.nBrightnessMain = 9;
  App().UpdateOsdInfo();
  EXPECT_EQ(Panel().SendItemMessage(7015, OSDM_GETIMAGE), 1243);
  // None of these settings is covered by ResetState, so they are put back by hand and shown once
  // more.
  App().m_bFirstRun = 0;
  App().m_nSelfTimer = 0;
  App().m_prefs.nBrightnessMain = 5;
  App().m_prefs.byWhiteBalance = 1;
  App().UpdateOsdInfo();
}

TEST_F(StatusDisplayTest, WhileTheMenuIsOpenOnlyTheWindowIsRepainted) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ResetState();
  App().UpdateOsdInfo();
  const std::set<LONG> before = VisibleRuled();
  // CM_REVIEW alone would change many elements. Setting it together with CM_MENU means that an
  // unchanged set proves the menu held the update back.
  App().SetModeFlags(CM_MENU | CM_REVIEW, true);
  // Set to 1 beforehand so that the 0 read afterwards proves that UpdateOsdInfo cleared it on the
  // menu path as well.
  App().m_osd.m_nDuringUpdateOsd = 1;
  App().UpdateOsdInfo();
  EXPECT_EQ(App().m_osd.m_nDuringUpdateOsd, 0);
  EXPECT_EQ(VisibleRuled(), before);
  // With the menu flag gone, the review that was pending all along takes effect on the next
  // update.
  App().SetModeFlags(CM_MENU, false);
  App().UpdateOsdInfo();
  EXPECT_NE(VisibleRuled(), before);
  ResetState();
  App().UpdateOsdInfo();
}

TEST_F(StatusDisplayTest, OneUpdatePaintsTheWindowOnce) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ResetState();
  App().UpdateOsdInfo();
  // Works off messages still waiting from the refresh, so their paints are counted before the
  // baselines are taken. The trace keeps growing, hence the differences further down.
  Pump();
  const int nPaintsBefore = TraceCount("+++[Camera]+++ OnPaint");
  const int nDrawsBefore = TraceCount("Draw Time");
  // The control bar changes a score of elements; each one's repaint is only collected.
  App().SetModeFlags(CM_TOOLBAR, true);
  App().UpdateOsdInfo();
  // No Pump stands between the update and the counts, so the window's one draw has to happen
  // inside UpdateOsdInfo. More than two OnPaint entries against a single "Draw Time" entry show
  // that the items' repaints were gathered.
  EXPECT_EQ(App().m_osd.m_nDuringUpdateOsd, 0);
  EXPECT_GT(TraceCount("+++[Camera]+++ OnPaint") - nPaintsBefore, 2);
  EXPECT_EQ(TraceCount("Draw Time") - nDrawsBefore, 1);
  ResetState();
  App().UpdateOsdInfo();
}

// As the rows use it, nMode 0 shows the current size, 1 steps to the next and 2 asks for nValue.
// Sizes are single bits and dwMask is their sum: 0x4F0 is 1024 + 128 + 64 + 32 + 16, so a step
// from 128 passes over 256 and 512 and lands on 1024.
struct SizeRow {
  const char* pszName;
  int nMode;
  int nValue;
  int nFormat;
  DWORD dwMask;
  // Bit 0x10 lets the size change. The fixed-size row has 0x0D, which is 0x1D without that bit,
  // and its step leaves 128 alone.
  DWORD dwProperty;
  int nFrom;
  int nTo;
  // The cell depends on the format as well as the size: 16 is cell 1 for format 2 but cell 2 for
  // formats 16 and 32.
  LONG nCell;
};

TEST_F(StatusDisplayTest, CaptureSizeStepsThroughTheSupportedSizes) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  const SizeRow rows[] = {
      {"1024 wraps to the lowest", 1, 0, 2, 0x4F0, 0x1D, 1024, 16, 1},
      {"128 skips the sizes not offered", 1, 0, 2, 0x4F0, 0x1D, 128, 1024, 6},
      {"16 to 32", 1, 0, 2, 0x4F0, 0x1D, 16, 32, 3},
      {"set to an offered size", 2, 64, 2, 0x4F0, 0x1D, 16, 64, 2},
      {"set to a size not offered goes on", 2, 256, 2, 0x4F0, 0x1D, 16, 1024, 6},
      {"set to 0 takes the lowest", 2, 0, 2, 0x4F0, 0x1D, 64, 16, 1},
      {"3GP records only 2, 8 and 32", 1, 0, 32, 0x3A, 0x1A, 8, 32, 3},
      {"3GP past 32 wraps to 2", 1, 0, 32, 0x3A, 0x1A, 32, 2, 0},
      {"video 16 has its own cell", 0, 0, 16, 0x3A, 0x1A, 16, 16, 2},
      {"show only", 0, 0, 2, 0x4F0, 0x1D, 512, 512, 5},
      {"fixed size", 1, 0, 2, 0x4F0, 0x0D, 128, 128, 4},
      {"no size in the mask", 1, 0, 2, 0x0, 0x1D, 128, 128, 4},
      {"3GP without a size it records", 1, 0, 32, 0x10, 0x1A, 16, 16, 2},
  };
  CaptureProfile& profile = App().m_aProfiles[kPhoto];
  // A copy of the whole profile, because the rows overwrite its format, size mask, properties and
  // size through the reference above.
  const CaptureProfile saved = profile;
  for (const SizeRow& row : rows) {
    SCOPED_TRACE(row.pszName);
    profile.nCaptureFormat = row.nFormat;
    profile.anSupportSizes[CAMERA_SLOT_MAIN] = row.dwMask;
    profile.dwProperty = row.dwProperty;
    profile.anCaptSize[CAMERA_SLOT_MAIN] = row.nFrom;
    App().m_prefs.SetProfileIndex(kPhoto);
    App().StepCaptureSize(row.nMode, row.nValue);
    EXPECT_EQ(profile.anCaptSize[CAMERA_SLOT_MAIN], row.nTo);
    // Both codes follow the new size whatever the format, so photo rows also check the video code
    // and the other way round.
    EXPECT_EQ(App().m_prefs.nCaptureSizeCode, row.nTo);
    EXPECT_EQ(App().m_prefs.nVideoSizeCode, row.nTo);
    EXPECT_EQ(State(7008), row.nCell);
  }
  profile = saved;
  // Mode 0 keeps the restored size and brings the two preference codes and the cell of 7008 back
  // in line with it.
  App().StepCaptureSize(0, 0);
}

TEST_F(StatusDisplayTest, TheRecordingMarkBlinksInDisplayMemory) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ResetState();
  App().UpdateOsdInfo();
  Pump();
  const OsdFastPaint& mark = App().m_osd.m_aFastPaint[OSD_FAST_PAINT_RECORDING_MARK];
  // A negative row means there is no usable entry, so this is checked before the rectangle is used
  // to index display memory.
  ASSERT_GE(mark.nRow, 0);
  const uint16_t* pDisplay = platform::DisplayMemory::instance().pixels();
  // Counts the pixels in a screen rectangle that differ from the key colour; 0 means that nothing
  // is drawn there. Right and bottom are exclusive, and rows are kDisplayWidth pixels apart.
  auto nonKey = [&](const RECT& rc) {
    int n = 0;
    for (LONG y = rc.top; y < rc.bottom; ++y)
      for (LONG x = rc.left; x < rc.right; ++x)
        n += pDisplay[y * platform::kDisplayWidth + x] != platform::kColourKey565 ? 1 : 0;
    return n;
  };
  // Fixes the blink phase, so the three calls below must draw, erase and draw again in that order.
  App().m_bRecordMarkBlink = 0;
  App().FastPaintRecording();
  EXPECT_GT(nonKey(mark.rcScreen), 0);
  App().FastPaintRecording();
  EXPECT_EQ(nonKey(mark.rcScreen), 0);
  App().FastPaintRecording();
  EXPECT_GT(nonKey(mark.rcScreen), 0);

  // While recording, the time goes into the counter's place too; outside it the counter is left.
  const OsdFastPaint& counter = App().m_osd.m_aFastPaint[OSD_FAST_PAINT_COUNTER];
  ASSERT_GE(counter.nRow, 0);
  const std::u16string strCapacity = Text(6000);
  // If the counter already showed this time, the later check for "00:00:00" would pass without
  // FastPaintRecording having written anything.
  ASSERT_NE(strCapacity, u"00:00:00");
  App().FastPaintRecording();
  EXPECT_EQ(Text(6000), strCapacity);
  App().SetBaseMode(CM_REC_VIDEO);
  App().FastPaintRecording();
  App().SetBaseMode(CM_PREVIEW);
  EXPECT_EQ(Text(6000), u"00:00:00");
  EXPECT_GT(nonKey(counter.rcScreen), 0);
  ResetState();
  App().UpdateOsdInfo();
}

TEST_F(StatusDisplayTest, VideoShareAndPositionIndicatorsFollowTheirServices) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // kVideoShare is used as an index into the profile table, so the table needs at least ten
  // entries.
  ASSERT_GT(App().ProfileCount(), kVideoShare);
  struct Row {
    const char* pszName;
    int nProfile;
    DWORD dwFlags;
    int bShareEnabled;
    int bPosition;
    bool b7043;
    // The picture tells whether the share is available: 7043 stays visible with the service off
    // but changes from 1509 to 1510.
    LONG n7043Picture;  // 0: not looked at
    bool b7018;
  };
  const Row rows[] = {
      {"video share available", kVideoShare, 0, 1, 0, true, 1509, false},
      {"video share not available", kVideoShare, 0, 0, 0, true, 1510, false},
      {"video share while suspended", kVideoShare, CM_SUSPENDED, 1, 0, false, 0, false},
      {"video share under a box", kVideoShare, CM_MSGBOX, 1, 0, false, 0, false},
      {"photo has no video share", kPhoto, 0, 1, 0, false, 0, false},
      {"GPS photo with a fix", kGpsPhoto, 0, 0, 1, false, 0, true},
      {"GPS photo without a fix", kGpsPhoto, 0, 0, 0, false, 0, false},
      {"GPS photo suspended", kGpsPhoto, CM_SUSPENDED, 0, 1, false, 0, false},
      {"photo with a fix", kPhoto, 0, 0, 1, false, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pszName);
    ResetState();
    App().m_prefs.SetProfileIndex(row.nProfile);
    App().SetModeFlags(row.dwFlags, true);
    App().m_videoShare.bVideoShareEnabled = row.bShareEnabled;
    // The fix is set up anew for each row. 7018 needs both the GPS profile and a fix, so the rows
    // also try each of the two without the other.
    ASSERT_NO_FATAL_FAILURE(HoldFix(row.bPosition != 0));
    App().m_prefs.SetProfileIndex(row.nProfile);
    App().UpdateOsdInfo();
    EXPECT_EQ(Visible(7043), row.b7043);
    if (row.n7043Picture != 0) {
      EXPECT_EQ(Panel().SendItemMessage(7043, OSDM_GETIMAGE), row.n7043Picture);
    }
    EXPECT_EQ(Visible(7018), row.b7018);
    if (row.b7018) {
      EXPECT_EQ(State(7018), 1);
    }
  }
  // The review of a shared clip offers the share in place of the send button.
  ResetState();
  App().m_prefs.SetProfileIndex(kVideoShare);
  App().m_videoShare.bVideoShareEnabled = 0;
  App().SetModeFlags(CM_REVIEW, true);
  App().UpdateOsdInfo();
  EXPECT_EQ(Panel().SendItemMessage(7005, OSDM_GETIMAGE), 1512);
  // Drops any fix, so the closing refresh does not depend on the table's last row.
  ASSERT_NO_FATAL_FAILURE(HoldFix(false));
  ResetState();
  App().UpdateOsdInfo();
}

TEST_F(StatusDisplayTest, TheVideoShareOfferNeedsTheTypeTheSettingAndTheService) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ASSERT_GT(App().ProfileCount(), kVideoShare);
  struct Row {
    const char* pszName;
    int nProfile;
    int bQuickSend;
    int bEnabled;
    DWORD dwFlags;
    bool bOffered;
  };
  // The first row meets all conditions, and each later one breaks exactly one of them, so a
  // refusal can be traced to its cause.
  const Row rows[] = {
      {"all given", kVideoShare, 1, 1, 0, true},
      {"another type", kVideoShare - 8, 1, 1, 0, false},
      {"quick send off", kVideoShare, 0, 1, 0, false},
      {"service off", kVideoShare, 1, 0, 0, false},
      {"serving a request", kVideoShare, 1, 1, CM_IPC, false},
  };
  const std::string kOffer = "OfferVideoShare";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.pszName);
    ResetState();
    App().m_prefs.SetProfileIndex(row.nProfile);
    App().m_prefs.bQuickSendVideoShare = row.bQuickSend;
    App().m_videoShare.bVideoShareEnabled = row.bEnabled;
    App().SetModeFlags(row.dwFlags, true);
    // The trace also holds the offers of earlier rows, so only the growth during this call is
    // compared.
    const int nBefore = TraceCount(kOffer);
    App().OfferVideoShare();
    EXPECT_EQ(TraceCount(kOffer) - nBefore, row.bOffered ? 1 : 0);
    // The offer is the question with the "do not ask again" check box; without it no box waits.
    EXPECT_EQ(HasMode(CM_MSGBOX), row.bOffered);
    if (row.bOffered) {
      const OsdMsgBoxContent box = App().m_pMsgBox->Content();
      EXPECT_EQ(box.strCaption, CWString(MAKEINTRESOURCEW(13278)));
      EXPECT_TRUE(box.bHasCheckBox);
      EXPECT_EQ(box.aButtons.size(), 2u);
      // The box must be closed properly before the next row; ResetState would merely clear its
      // mode flag.
      App().CloseOsdMessageBox();
    }
  }
  ResetState();
}

// The driver threads of a series share the shot count with the window's thread.
class StatusDisplayThreadsTest : public StatusDisplayTest {};

TEST_F(StatusDisplayThreadsTest, TheSeriesCounterIsHandedToTheWindow) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ResetState();
  App().m_prefs.SetProfileIndex(kBurst);
  App().m_nBurstCount = 30;
  App().UpdateOsdInfo();
  Pump();
  const std::u16string before = Text(6003);
  // The frame callbacks of a series count on a driver thread and only post the refresh.
  std::thread driver([this] {
    for (int i = 0; i < 3; ++i) {
      // The count changes on the driver thread while the text must not: PostSeriesCounter only
      // queues a message for the window.
      ++App().m_nShotsTaken;
      App().PostSeriesCounter();
    }
  });
  // Joining first means that the count and the message queue are complete, and no longer shared,
  // when this thread looks at them.
  driver.join();
  EXPECT_EQ(Text(6003), before);
  MSG msg{};
  int nPosted = 0;
  while (PeekMessageW(&msg, Window(), WM_SERIES_COUNTER, WM_SERIES_COUNTER, PM_REMOVE)) ++nPosted;
  // Three posts give three separate messages. PM_REMOVE takes them off the queue without
  // dispatching them, so the counter is not refreshed by this check.
  EXPECT_EQ(nPosted, 3);
  ResetState();
  App().UpdateOsdInfo();
}

TEST_F(StatusDisplayTest, ThePicturesLeftFollowTheCaptureSize) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ResetState();
  // The limit keeps the room fixed, so the two counts differ because of the picture size alone.
  platform::setStorageLimit(u"", 40000000);
  App().UpdateOsdInfo();
  const std::u16string strLargest = Text(6000);
  // The size key wraps from the largest size to the smallest one, whose pictures take less room.
  App().OnCommand(7008, 0, 0);
  // Read without another UpdateOsdInfo, so the size command itself must have refreshed 6000.
  const std::u16string strSmallest = Text(6000);
  // Compared as numbers, because as text "99" would rank above "1000".
  EXPECT_GT(std::stoi(std::string(strSmallest.begin(), strSmallest.end())),
            std::stoi(std::string(strLargest.begin(), strLargest.end())))
      << "the counter after the size change";
  platform::clearStorageLimit(u"");
}

}  // namespace
}  // namespace app_test
