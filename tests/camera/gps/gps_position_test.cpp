// The GPS-photo type's position: the age rule across the tick counter's wrap, the records that are
// never kept, the receiver's states as the wrapper sees them, and the search, poll and lost-GPS
// steps driven through a stand-in host on the simulated receiver.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "camera/camera_gps.h"
#include "camera/gps_position.h"
#include "platform/kernel.h"
#include "platform/linux/dummy/gps_receiver.h"
#include "platform/linux/kernel/clock.h"
#include "platform/linux/kernel/utf.h"
#include "support/temp_device.h"

namespace {

using platform::GpsReceiverMode;
using platform::GpsReceiverState;

// Starts from the receiver's current state and changes only what the mode needs. Coordinates are
// written for kFix alone, so a later switch to kLost keeps the last fix's numbers and hadFix. The
// ASSERT ends this helper only; the calling test goes on unless it checks for a fatal failure.
void SetReceiver(GpsReceiverMode mode, double latitude = 0, double longitude = 0) {
  GpsReceiverState state = platform::gpsReceiverState();
  state.mode = mode;
  if (mode == GpsReceiverMode::kFix) {
    state.latitude = latitude;
    state.longitude = longitude;
    state.hadFix = true;
  }
  ASSERT_TRUE(platform::setGpsReceiverState(state));
}

// Passes the length explicitly instead of relying on a terminator, and gives a std::string that
// gtest can compare and print.
std::string Utf8(const CWString& str) {
  return platform::toUtf8(
      std::u16string_view(static_cast<LPCWSTR>(str), static_cast<size_t>(str.GetLength())));
}

// A record that passes every check: exactly the three required valid bits, the full size word and
// version 1. Tests spoil one field of it at a time, so a refusal can be pinned to that field.
// SYSTEMTIME puts the day of the week third, so 5, 28 reads as Friday the 28th.
GPS_POSITION GoodPosition(double latitude = 48.8584, double longitude = 2.2945) {
  GPS_POSITION p{};
  p.dwVersion = GPS_VERSION_1;
  p.dwSize = sizeof(GPS_POSITION);
  p.dwValidFields = GPS_VALID_UTC_TIME | GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
  p.stUTCTime = SYSTEMTIME{2008, 3, 5, 28, 10, 20, 30, 0};
  p.dblLatitude = latitude;
  p.dblLongitude = longitude;
  return p;
}

// The age is now minus stored in unsigned 32-bit arithmetic, and a position is usable while its
// age is below the limit. From 0xFFFFF000 to 0x00001000 that is 0x2000, or 8192 ms, well under
// 300000. From 0xFFFF0000 to 0x00010000 it is 131072 ms, over the 60000 allowed.
TEST(GpsAge, HeldPositionAgesOnTheTickCounterAcrossItsWrap) {
  struct Row {
    const char* name;
    DWORD dwStored, dwNow;
    int nMaxAgeMs;
    bool bUsable;
  };
  const Row rows[] = {
      {"young", 1000, 31000, 300000, true},
      {"just younger than the limit", 1000, 300999, 300000, true},
      {"exactly the limit", 1000, 301000, 300000, false},
      {"across the wrap, young", 0xFFFFF000, 0x00001000, 300000, true},
      // Stored one tick before the wrap, read 199 ticks after it: 200 ms old, so a 200 ms limit is
      // reached; a count that loses the wrap's one tick would still accept it.
      {"across the wrap, exactly the limit", 0xFFFFFFFF, 199, 200, false},
      {"across the wrap, old", 0xFFFF0000, 0x00010000, 60000, false},
      {"a limit of 0 accepts no held position", 5000, 5000, 0, false},
      {"a negative limit accepts none", 5000, 5001, -1, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The current tick comes first and the stored one second; swapped, a young position would look
    // almost a full counter period old.
    EXPECT_EQ(CCameraGPS::HeldPositionUsable(r.dwNow, r.dwStored, r.nMaxAgeMs), r.bUsable);
  }
  // Five ticks lead from 0xFFFFFFFB up to zero and five more follow, so the difference modulo 2^32
  // is 10.
  EXPECT_EQ(GpsTickAge(5, 0xFFFFFFFB), 10u);
}

TEST(GpsRecord, RecordsThatAreNeverKept) {
  struct Row {
    const char* name;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*spoil)(GPS_POSITION&);
  };
  const Row rows[] = {
      {"no longitude (valid fields 0x3)", [](GPS_POSITION& p) { p.dwValidFields = 0x3; }},
      {"no UTC time", [](GPS_POSITION& p) { p.dwValidFields = 0x6; }},
      {"a size word one short", [](GPS_POSITION& p) { p.dwSize = sizeof(GPS_POSITION) - 1; }},
      {"a size word of zero", [](GPS_POSITION& p) { p.dwSize = 0; }},
      {"version 2", [](GPS_POSITION& p) { p.dwVersion = 2; }},
      {"latitude not a number", [](GPS_POSITION& p) { p.dblLatitude = std::nan(""); }},
      {"longitude infinite", [](GPS_POSITION& p) { p.dblLongitude = INFINITY; }},
      {"latitude past the pole", [](GPS_POSITION& p) { p.dblLatitude = 90.0001; }},
      {"longitude past the date line", [](GPS_POSITION& p) { p.dblLongitude = -180.5; }},
  };
  TempDevice device;
  CCameraGPS gps;
  // Something good has to be held first; otherwise the loop could not tell a refused record from
  // one that erased or replaced the held position.
  ASSERT_EQ(gps.StorePosition(GoodPosition(10, 20)), 1);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The coordinates differ from the stored 10 and 20, so a bad record that slipped through would
    // show in the held latitude even when another field is the spoiled one.
    GPS_POSITION bad = GoodPosition(-5, -6);
    r.spoil(bad);
    EXPECT_FALSE(IsUsableGpsPosition(bad));
    EXPECT_EQ(gps.StorePosition(bad), 0);
    GPS_POSITION held{};
    ASSERT_TRUE(gps.GetPositionCopy(&held));
    EXPECT_EQ(held.dblLatitude, 10) << "the good position stays";
  }
  // Both range limits are inclusive: exactly -90 and exactly 180 are still usable.
  EXPECT_TRUE(IsUsableGpsPosition(GoodPosition(-90, 180)));
}

// One wrapper object goes through all the receiver states in turn, so the order matters: each step
// starts from the open state, held position and age limit that the step before it left.
TEST(GpsReceiver, TheWrapperFollowsTheReceiversState) {
  TempDevice device;
  CCameraGPS gps;
  SetReceiver(GpsReceiverMode::kNone);
  EXPECT_EQ(gps.InitialGPS(), 0);
  EXPECT_EQ(gps.LastOpenFailure(), GpsOpenFailure::NO_DEVICE);

  // A service that is not on is refused before the driver is asked to open it.
  SetReceiver(GpsReceiverMode::kOff);
  EXPECT_EQ(gps.InitialGPS(), 0);
  EXPECT_EQ(gps.LastOpenFailure(), GpsOpenFailure::OFF);
  EXPECT_FALSE(gps.IsOpen());

  SetReceiver(GpsReceiverMode::kSearch);
  // A result of 1 means the receiver was opened, not that it has a fix, which is why no position
  // is held yet.
  EXPECT_EQ(gps.InitialGPS(), 1);
  EXPECT_TRUE(gps.IsOpen());
  EXPECT_FALSE(gps.HasPosition());

  SetReceiver(GpsReceiverMode::kFix, -33.8568, 151.2153);
  gps.SetPositionMaxAge(600000);
  bool bFresh = false;
  // The return value says whether a usable position is held after the read, and bFresh whether
  // this very read supplied it. Callers need both to tell a live fix from a held one.
  EXPECT_EQ(gps.RefreshPosition(&bFresh), 1);
  EXPECT_TRUE(bFresh);
  GPS_POSITION held{};
  ASSERT_TRUE(gps.GetPositionCopy(&held));
  EXPECT_EQ(held.dblLatitude, -33.8568);
  EXPECT_EQ(held.dblLongitude, 151.2153);
  EXPECT_NE(held.stUTCTime.wYear, 0);

  // The lost fix's numbers are still in the receiver's record; only its valid bits say they are old.
  SetReceiver(GpsReceiverMode::kLost);
  EXPECT_EQ(gps.RefreshPosition(&bFresh), 1) << "a young held fix stays usable";
  EXPECT_FALSE(bFresh);
  gps.SetPositionMaxAge(0);
  // The held position is still there, but its age can never be below 0, so the lost receiver now
  // yields nothing usable.
  EXPECT_EQ(gps.RefreshPosition(&bFresh), 0) << "with a limit of 0 only a fresh fix counts";

  // The receiver going away while open counts as reads without valid fields.
  SetReceiver(GpsReceiverMode::kNone);
  EXPECT_EQ(gps.RefreshPosition(&bFresh), 0);
  // Resetting undoes both halves of the state: the receiver is closed and the held position is
  // forgotten.
  gps.ResetPosition();
  EXPECT_FALSE(gps.IsOpen());
  EXPECT_FALSE(gps.HasPosition());
}

// ---- The steps of the GPS-photo type ----

struct ShownBox {
  UINT nCaption = 0;
  UINT nText = 0;
  int nButtons = 0;
  // Tells the boxes apart once they close, since each reason has its own follow-up call on the
  // position object.
  int nReason = 0;
};

// The application object as the steps see it: timers and boxes are recorded, an answered search
// box comes back the way the application's box dispatch hands it on.
class FakeGpsHost final : public IGpsHost {
 public:
  bool IsGpsPhotoType() const override { return bGpsType; }
  bool IsPowerLost() const override { return bPowerLost; }
  bool IsStartupChecked() const override { return true; }
  bool IsMenuOpen() const override { return bMenu; }
  bool IsReviewShown() const override { return bReview; }
  bool IsCapturing() const override { return bCapturing; }
  bool IsBoxShown() const override { return box.has_value(); }
  bool IsSearchBoxShown() const override { return box && box->nReason == GPS_BOX_REASON_SEARCH; }
  int SearchTimeoutMs() const override { return nTimeoutMs; }
  int PositionMaxAgeMs() const override { return nMaxAgeMs; }
  // Only records the period; nothing fires by itself. The tests play the timer by calling the step
  // methods directly. Starting a running timer again replaces its period.
  void StartGpsTimer(GpsTimer timer, UINT nMs) override { timers[timer] = nMs; }
  void KillGpsTimer(GpsTimer timer) override { timers.erase(timer); }
  // One box at a time: with a box already up, the call returns false and leaves that box and its
  // text alone, so the caller has to try again later. On success the text is loaded at once,
  // giving tests a starting text to compare with later updates.
  bool ShowGpsBox(UINT nCaptionId, UINT nTextId, int nButtonType, int nReason) override {
    if (box) return false;
    box = ShownBox{nCaptionId, nTextId, nButtonType, nReason};
    strBoxText.LoadString(nTextId);
    ++nBoxesShown;
    return true;
  }
  void SetGpsBoxText(const CWString& strText) override { strBoxText = strText; }
  // The reason is copied before the box is cleared, and the box is cleared before the callback, so
  // OnSearchBoxClosed already sees no box on the screen. Only a search box is handed on; for the
  // other reasons the tests make the follow-up call themselves.
  void AnswerGpsBox() override {
    ++nAnswers;
    const int nReason = box ? box->nReason : 0;
    box.reset();
    if (nReason == GPS_BOX_REASON_SEARCH && pGps) pGps->OnSearchBoxClosed();
  }
  // Unlike an answer, this removes the box without any callback, so the closing has no effect on
  // the capture type.
  void DropGpsBox() override {
    ++nDrops;
    box.reset();
  }
  void SetGpsIcon(int nState) override { nIcon = nState; }
  void RedrawGpsScreen() override {}
  // The type flag is cleared before CloseGps runs, so the position object already finds itself
  // outside the GPS-photo type while it closes.
  void LeaveGpsPhotoType() override {
    ++nLeaves;
    bGpsType = false;
    if (pGps) pGps->CloseGps();
  }
  void OnGpsFixChanged(bool bHasFix) override { fixChanges.push_back(bHasFix); }

  // Uses count because operator[] would insert a missing timer with period 0 and spoil the later
  // checks that the map is empty.
  bool Running(GpsTimer timer) const { return timers.count(timer) != 0; }

  bool bGpsType = true;
  bool bPowerLost = false;
  bool bMenu = false;
  bool bReview = false;
  bool bCapturing = false;
  int nTimeoutMs = 1800000;
  int nMaxAgeMs = 600000;
  std::map<GpsTimer, UINT> timers;
  std::optional<ShownBox> box;
  CWString strBoxText;
  int nBoxesShown = 0;
  int nAnswers = 0;
  int nDrops = 0;
  int nLeaves = 0;
  // Starts at -1 so that an icon never set differs from the two states checked, 0 for a held fix
  // and 1 for a fresh one.
  int nIcon = -1;
  std::vector<bool> fixChanges;
  // Not owned, and null until the fixture sets it, because the position object is built after the
  // host it takes.
  CGpsPosition* pGps = nullptr;
};

class GpsSteps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_device.ok());
    m_host.pGps = &m_gps;
  }
  // The clock speed outlives a single test, so it is put back here, where it also runs after a
  // failed assertion.
  void TearDown() override { platform::setClockSpeed(1); }

  // Starts the search on a receiver that has a fix, so the poll runs.
  void StartWithFix() {
    SetReceiver(GpsReceiverMode::kFix, 35.6586, 139.7454);
    // StartGps only arms the search timer. With a fix already there, a single step opens the
    // receiver, takes the position and hands over to the poll.
    ASSERT_TRUE(m_gps.StartGps());
    m_gps.GpsInitialStep();
    ASSERT_TRUE(m_host.Running(GpsTimer::POLL));
    ASSERT_TRUE(m_gps.HasPosition());
  }

  // Members are built in this order and destroyed in reverse, so the device is there before the
  // host and position are used and goes last.
  TempDevice m_device{true};
  FakeGpsHost m_host;
  CGpsPosition m_gps{m_host};
};

TEST_F(GpsSteps, TheSearchShowsItsBoxUntilAFixClosesItAndThePollTakesOver) {
  SetReceiver(GpsReceiverMode::kSearch);
  ASSERT_TRUE(m_gps.StartGps());
  // Starting shows nothing yet: only the 200 ms search timer runs, and the box appears with the
  // first step.
  EXPECT_EQ(m_host.timers[GpsTimer::SEARCH], 200u);
  m_gps.GpsInitialStep();
  ASSERT_TRUE(m_host.box);
  EXPECT_EQ(m_host.box->nCaption, IDS_GPS_CAPTION);
  EXPECT_EQ(m_host.box->nButtons, GPS_BOX_BUTTONS_CANCEL);
  EXPECT_EQ(m_host.timers[GpsTimer::KEEP_ALIVE], 5000u);
  const std::string first = Utf8(m_host.strBoxText);
  m_gps.GpsInitialStep();
  EXPECT_EQ(Utf8(m_host.strBoxText), first + ". ") << "the dots grow while searching";
  EXPECT_EQ(m_host.nBoxesShown, 1);
  EXPECT_EQ(m_host.nAnswers, 0);

  SetReceiver(GpsReceiverMode::kFix, 51.5007, -0.1246);
  // The step that finds the fix closes its own box through the host's answer, which comes back as
  // OnSearchBoxClosed. Because a position is held by then, the type is kept and the poll starts;
  // without one, the same path leaves the type.
  m_gps.GpsInitialStep();
  EXPECT_EQ(m_host.nAnswers, 1);
  EXPECT_FALSE(m_host.box);
  EXPECT_FALSE(m_host.Running(GpsTimer::SEARCH));
  EXPECT_FALSE(m_host.Running(GpsTimer::KEEP_ALIVE));
  EXPECT_EQ(m_host.timers[GpsTimer::POLL], 1000u);
  GPS_POSITION held{};
  ASSERT_TRUE(m_gps.GetPositionCopy(&held));
  EXPECT_EQ(held.dblLatitude, 51.5007);
  EXPECT_EQ(m_host.fixChanges, std::vector<bool>{true});
  EXPECT_EQ(m_host.nLeaves, 0);

  m_gps.GpsPollStep();
  EXPECT_EQ(m_host.nIcon, 1) << "a fresh fix";
}

TEST_F(GpsSteps, NoFixWithinTheTimeLimitAnswersTheBoxAndLeavesTheType) {
  // With the clock running 200 times as fast, a Sleep of 15000 ms takes about 75 ms of real time.
  platform::setClockSpeed(200);
  SetReceiver(GpsReceiverMode::kSearch);
  m_host.nTimeoutMs = 20000;
  ASSERT_TRUE(m_gps.StartGps());
  m_gps.GpsInitialStep();
  ASSERT_TRUE(m_host.box);
  Sleep(15000);
  // About 5 s of the 20 s limit remain, which is below the 11 s where the text changes from dots
  // to a countdown.
  m_gps.GpsInitialStep();
  EXPECT_TRUE(m_host.box) << "still inside the time";
  EXPECT_NE(Utf8(m_host.strBoxText).find(" s left"), std::string::npos) << Utf8(m_host.strBoxText);
  Sleep(5001);
  // The sleeps now add up to 20001 ms, past the limit. The step answers the box, the answer finds
  // no position and leaves the type, and leaving closes the GPS, which empties the timers.
  m_gps.GpsInitialStep();
  EXPECT_EQ(m_host.nAnswers, 1);
  EXPECT_EQ(m_host.nLeaves, 1) << "no fix: back to the photo type";
  EXPECT_TRUE(m_host.timers.empty());
}

TEST_F(GpsSteps, SearchTextCountsTheLastSecondsDown) {
  CWString strSearching;
  strSearching.LoadString(IDS_GPS_SEARCHING);
  const std::string searching = Utf8(strSearching);
  struct Row {
    int nTimeoutMs;
    DWORD dwSearchedMs;
    int nDots;
    std::string text;
  };
  // The countdown starts below 11000 ms and cuts to whole seconds: 1800000 - 1789001 leaves 10999
  // ms, shown as 10, and 999 ms shows as 0. The dots wrap, so a count of 5 shows one. Past the
  // limit, a plain unsigned subtraction would give a huge remainder and bring the dots back.
  const Row rows[] = {
      {1800000, 0, 0, searching},
      {1800000, 0, 3, searching + ". . . "},
      {1800000, 0, 5, searching + ". "},
      {1800000, 1789000, 2, searching + ". . "},  // 11000 ms left: still the dots
      {1800000, 1789001, 2, searching + " (10 s left)"},
      {1800000, 1799001, 0, searching + " (0 s left)"},
      {1800000, 1900000, 0, searching + " (0 s left)"},  // past the limit counts as 0
      {0, 0xFFFFFFFF, 1, searching + " (0 s left)"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.dwSearchedMs);
    EXPECT_EQ(Utf8(CGpsPosition::SearchText(r.nTimeoutMs, r.dwSearchedMs, r.nDots)), r.text);
  }
}

TEST_F(GpsSteps, AReceiverThatCannotBeOpenedSaysWhy) {
  struct Row {
    GpsReceiverMode mode;
    UINT nText;
  };
  for (const Row& r :
       {Row{GpsReceiverMode::kNone, IDS_GPS_NO_RECEIVER}, Row{GpsReceiverMode::kOff, IDS_GPS_RECEIVER_OFF}}) {
    SCOPED_TRACE(r.nText);
    // Assigned in place, so the position object keeps talking to the same host. The assignment
    // also clears pGps, which must be set again, and turns bGpsType back on after the previous
    // round left the type.
    m_host = FakeGpsHost{};
    m_host.pGps = &m_gps;
    SetReceiver(r.mode);
    ASSERT_TRUE(m_gps.StartGps());
    m_gps.GpsInitialStep();
    ASSERT_TRUE(m_host.box);
    EXPECT_EQ(m_host.box->nText, r.nText);
    EXPECT_EQ(m_host.box->nReason, GPS_BOX_REASON_NO_GPS);
    EXPECT_FALSE(m_host.Running(GpsTimer::SEARCH));
    m_host.box.reset();
    // Closing this box tries the receiver once more. It still cannot be opened here, so the type
    // is left.
    m_gps.OnNoGpsBoxClosed();
    EXPECT_EQ(m_host.nLeaves, 1);
  }

  // Another box on the screen: the failure waits for it instead of being dropped unseen.
  m_host = FakeGpsHost{};
  m_host.pGps = &m_gps;
  // The receiver is still off from the last round. A box with a different reason makes ShowGpsBox
  // return false, and the search timer must keep running so that a later step can report the
  // failure.
  m_host.box = ShownBox{35013, 35015, 32, 5};
  ASSERT_TRUE(m_gps.StartGps());
  m_gps.GpsInitialStep();
  EXPECT_EQ(m_host.box->nReason, 5);
  EXPECT_TRUE(m_host.Running(GpsTimer::SEARCH));

  // The receiver switched on meanwhile: the box's answer searches instead of leaving.
  m_host.box.reset();
  SetReceiver(GpsReceiverMode::kSearch);
  m_gps.OnNoGpsBoxClosed();
  EXPECT_EQ(m_host.nLeaves, 0);
  EXPECT_TRUE(m_host.Running(GpsTimer::SEARCH));
}

TEST_F(GpsSteps, ALostFixIsHeldWhileYoungAndAskedAboutOnceTooOld) {
  // StartWithFix contains assertions that end only the helper, so the wrapper is needed to stop
  // this test when the setup fails.
  ASSERT_NO_FATAL_FAILURE(StartWithFix());
  SetReceiver(GpsReceiverMode::kLost);
  m_gps.GpsPollStep();
  EXPECT_EQ(m_host.nIcon, 0) << "a held fix that is still young enough";
  EXPECT_FALSE(m_host.box);

  // Too old (a limit of 0 takes only fresh fixes), but the review, the menu or a capture is on
  // the screen: nothing is asked and the GPS stays.
  m_host.nMaxAgeMs = 0;
  // A pointer to member lets each flag be raised alone, which proves that any one of them is
  // enough to hold the question back.
  for (bool FakeGpsHost::*flag : {&FakeGpsHost::bReview, &FakeGpsHost::bMenu, &FakeGpsHost::bCapturing}) {
    m_host.*flag = true;
    m_gps.GpsPollStep();
    m_host.*flag = false;
    EXPECT_FALSE(m_host.box);
    EXPECT_TRUE(m_host.Running(GpsTimer::POLL));
  }

  // With nothing in the way, the poll closes the GPS first and then asks, so no timer or held
  // position remains while the question is open.
  m_gps.GpsPollStep();
  ASSERT_TRUE(m_host.box);
  EXPECT_EQ(m_host.box->nCaption, IDS_GPS_LOST_CAPTION);
  EXPECT_EQ(m_host.box->nText, IDS_GPS_LOST);
  EXPECT_EQ(m_host.box->nButtons, GPS_BOX_BUTTONS_YES_NO);
  EXPECT_EQ(m_host.box->nReason, GPS_BOX_REASON_LOST);
  EXPECT_TRUE(m_host.timers.empty()) << "the GPS is closed";
  EXPECT_FALSE(m_gps.HasPosition());
  EXPECT_EQ(m_host.fixChanges, (std::vector<bool>{true, false})) << "the indicator goes with the fix";

  m_host.box.reset();
  m_gps.OnLostQuestionAnswered(true);
  EXPECT_TRUE(m_host.Running(GpsTimer::SEARCH)) << "yes searches again";
  // Closed first so that the second answer, like the first, is given with no search running.
  m_gps.CloseGps();
  m_gps.OnLostQuestionAnswered(false);
  EXPECT_EQ(m_host.nLeaves, 1) << "no leaves the GPS-photo type";
}

TEST_F(GpsSteps, StartIsRefusedDuringASuspendInTheMenuAndOutsideTheTypeAndTheSearchWaitsForThem) {
  for (bool FakeGpsHost::*flag : {&FakeGpsHost::bPowerLost, &FakeGpsHost::bMenu}) {
    m_host.*flag = true;
    EXPECT_FALSE(m_gps.StartGps());
    m_host.*flag = false;
  }
  m_host.bGpsType = false;
  EXPECT_FALSE(m_gps.StartGps());
  // A refused start must not leave a timer behind, or steps would run without a started search.
  EXPECT_TRUE(m_host.timers.empty());

  // A search step with the menu open or a capture running waits: its box would end either.
  m_host.bGpsType = true;
  SetReceiver(GpsReceiverMode::kSearch);
  ASSERT_TRUE(m_gps.StartGps());
  // The timer has to survive each waiting step, since it is what brings the next attempt once the
  // menu or capture is over.
  for (bool FakeGpsHost::*flag : {&FakeGpsHost::bMenu, &FakeGpsHost::bCapturing}) {
    m_host.*flag = true;
    m_gps.GpsInitialStep();
    m_host.*flag = false;
    EXPECT_FALSE(m_host.box);
    EXPECT_TRUE(m_host.Running(GpsTimer::SEARCH));
  }
}

TEST_F(GpsSteps, CloseDropsTheSearchBoxUnansweredAndKeepsTheStreamsTimer) {
  SetReceiver(GpsReceiverMode::kSearch);
  ASSERT_TRUE(m_gps.StartGps());
  m_gps.GpsInitialStep();
  ASSERT_TRUE(m_host.IsSearchBoxShown());
  m_gps.CloseGps();
  EXPECT_EQ(m_host.nDrops, 1);
  EXPECT_EQ(m_host.nAnswers, 0) << "an answer would change the capture type";
  EXPECT_EQ(m_host.nLeaves, 0);
  EXPECT_TRUE(m_host.timers.empty());

  // Timer 121 that the camera stream started is not the search's to kill.
  m_host.StartGpsTimer(GpsTimer::KEEP_ALIVE, 5000);
  // The first close ended the keep-alive timer because the search had started it. This one finds
  // no search running, so CloseGps has to go by who started the timer, not by whether it runs.
  m_gps.CloseGps();
  EXPECT_TRUE(m_host.Running(GpsTimer::KEEP_ALIVE));
}

}  // namespace
