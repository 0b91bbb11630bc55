// What the answer of an on-screen box does by its button, reason and last error, and the timers
// of the main window: the review return, the repeated capture, the countdown, the paint check and
// the idle stop.
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "../modes/app_fixture.h"
#include "app/app_string_ids.h"

namespace app_test {
namespace {

// A box that answers with the button the test chose.
class ChosenBox final : public IOsdMsgBox {
 public:
  explicit ChosenBox(int nResult) : m_nResult(nResult) {}
  void ShowMessage(UINT nTitleId, UINT nBodyId, UINT, const CWString& strExtra, std::span<const int>, UINT,
                   bool) override {
    m_strCaption.LoadString(nTitleId);
    m_strBody.LoadString(nBodyId);
    m_strBody += strExtra;
    m_bShown = true;
  }
  void ShowChoice(UINT, std::span<const OsdBoxOption>, std::span<const int>, bool) override {
    m_bShown = true;
  }
  void ShowOptionBox(bool, UINT, UINT, int, std::span<const OsdBoxOption>, std::span<const int>, UINT,
                     bool) override {
    m_bShown = true;
  }
  void UpdateBody(const CWString& strBody) override { m_strBody = strBody; }
  bool MoveFocus(LONG) override { return m_bShown; }
  int Activate() override { return m_nResult; }
  void Close() override { m_bShown = false; }
  void Paint(HDC, const RECT&) override {}
  void LayoutForOrientation(int, int, int, int) override {}
  bool IsShown() const override { return m_bShown; }
  bool IsChecked() const override { return false; }
  OsdMsgBoxContent Content() const override { return OsdMsgBoxContent{.bShown = m_bShown}; }
  const CWString& Caption() const override { return m_strCaption; }
  const CWString& Body() const override { return m_strBody; }

 private:
  int m_nResult;
  bool m_bShown = false;
  CWString m_strCaption;
  CWString m_strBody;
};

constexpr LPCWSTR kCardMessagePath = u"Software\\Tarsk\\Camera\\General\\EnableStorageCardPlugInMsg";

class BoxResultTest : public AppTest {
 protected:
  // Opens a box with the chosen button, reason and last error, then presses Return on it.
  void Answer(int nResult, int nReason, int nLastError, bool bChecked = false) {
    App().m_pMsgBox = std::make_unique<ChosenBox>(nResult);
    App().m_pMsgBox->ShowMessage(35000, 0, 0, u"body", {}, 0, false);
    App().SetModeFlags(CM_MSGBOX, true);
    App().m_nBoxReason = nReason;
    App().m_nLastError = nLastError;
    if (bChecked) App().m_dwRunFlags |= RF_BOX_CHECK_MARK;
    KeyDown(VK_RETURN);
  }
  DWORD CardMessageValue() {
    DWORD dw = 0;
    RegReadDword(kCardMessagePath, &dw, HKEY_LOCAL_MACHINE);
    return dw;
  }
};

class TimersTest : public AppTest {};
// Timers that end in shots: the driver's callback threads and the encode thread share the state.
class TimerShotThreads : public AppTest {};

TEST_F(BoxResultTest, ButtonsThatKeepTheBoxOpenChangeNothing) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  for (int nResult : {-1, -2, -3}) {
    Answer(nResult, 5, LAST_ERROR_CAPTURE);
    EXPECT_TRUE(HasMode(CM_MSGBOX)) << nResult;
    EXPECT_TRUE(App().m_pMsgBox->IsShown()) << nResult;
    EXPECT_EQ(App().m_nBoxReason, 5) << nResult;
    EXPECT_EQ(App().m_nLastError, LAST_ERROR_CAPTURE) << nResult;
  }
}

TEST_F(BoxResultTest, DismissingAnErrorBoxActsByTheLastError) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // A failed capture: back to the preview, the camera enabled again.
  App().SetCameraDisabled(true);
  int nSelects = TraceCount("[Cam-AP] Search suitalbe capture mode");
  Answer(35012, 0, LAST_ERROR_CAPTURE);
  EXPECT_EQ(App().m_nLastError, 0);
  EXPECT_FALSE(HasMode(CM_MSGBOX));
  EXPECT_FALSE(App().IsCameraDisabled());
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
  EXPECT_EQ(TraceCount("[Cam-AP] Search suitalbe capture mode"), nSelects);
  // A picture-theme failure: the current profile is selected again.
  nSelects = TraceCount("[Cam-AP] Search suitalbe capture mode");
  Answer(35012, 0, LAST_ERROR_THEME);
  EXPECT_GT(TraceCount("[Cam-AP] Search suitalbe capture mode"), nSelects);
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
  EXPECT_EQ(App().m_nLastError, 0);
  // A camera that cannot start: the program closes.
  Answer(35012, 0, LAST_ERROR_CAMERA_START);
  EXPECT_EQ(Window(), nullptr);
}

TEST_F(BoxResultTest, TheCheckMarkStopsTheHintAndTheQuickSendQuestions) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ASSERT_TRUE(RegWriteDword(kCardMessagePath, 1, HKEY_LOCAL_MACHINE));
  // Unchecked: the hint comes again.
  Answer(35012, 5, 0, false);
  EXPECT_EQ(CardMessageValue(), 1u);
  Answer(35012, 5, 0, true);
  EXPECT_EQ(CardMessageValue(), 4u);
  EXPECT_FALSE(App().m_dwRunFlags & RF_BOX_CHECK_MARK);
  App().m_prefs.bQuickSendContact = 1;
  App().m_prefs.bQuickSendVideoShare = 1;
  Answer(35010, 7, 0, true);
  EXPECT_EQ(App().m_prefs.bQuickSendContact, 0);
  EXPECT_EQ(App().m_prefs.bQuickSendVideoShare, 1);
  Answer(35007, 8, 0, true);
  EXPECT_EQ(App().m_prefs.bQuickSendVideoShare, 0);
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
  EXPECT_FALSE(HasMode(CM_MSGBOX));
}

TEST_F(BoxResultTest, StorageRowsChooseTheStorageAndPastTheListMainMemory) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().m_bStartupChecked = 1;
  ASSERT_TRUE(platform::setCardInserted());
  Answer(2, 0, 0, true);
  EXPECT_EQ(App().m_prefs.nStorageIndex(), 1);
  EXPECT_EQ(CardMessageValue(), 4u);
  // Row 4 names a storage the device does not have.
  Answer(4, 0, 0);
  EXPECT_EQ(App().m_prefs.nStorageIndex(), 0);
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
}

TEST_F(BoxResultTest, ConfirmingTheDeleteOfTheReviewedPictureDeletesItAndGivesItsNumberBack) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  const std::filesystem::path file = Device().fs() / "last.jpg";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "x";
  App().m_strLastCapture = u"\\last.jpg";
  App().m_prefs.nImageFileNumber = 7;
  App().SetModeFlags(CM_REVIEW, true);
  App().SetReviewAction(1);
  Answer(35011, 0, 0);
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(App().m_prefs.nImageFileNumber, 6);
  EXPECT_TRUE(App().m_strLastCapture.IsEmpty());
  EXPECT_FALSE(HasMode(CM_REVIEW));
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
}

TEST_F(BoxResultTest, ConfirmingTheReducedCopyReportsTheCopyThatCannotBeMade) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().SetModeFlags(CM_REVIEW, true);
  Answer(35011, 1, 0);
  // The copy is not made on this device: its error box replaces the question.
  EXPECT_TRUE(HasMode(CM_MSGBOX));
  CWString strText;
  strText.LoadString(30033);
  EXPECT_NE(App().m_pMsgBox->Body().Find(static_cast<LPCWSTR>(strText)), -1);
  EXPECT_EQ(App().m_nLastError, LAST_ERROR_CAPTURE);
}

TEST_F(BoxResultTest, DismissingTheGpsQuestionWithoutAGpsGoesBackToThePhotoType) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().m_prefs.SetProfileIndex(8);  // GPS photo
  Answer(35012, 2, 0);
  Pump();
  EXPECT_EQ(App().m_prefs.nProfileIndex(), kPhoto);
}

TEST_F(TimersTest, TheReviewReturnsToTheCameraAfterTheActionScreenTime) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ASSERT_EQ(App().OnCommand(4041, 0, 0), 0);  // 3000 ms
  App().SetModeFlags(CM_REVIEW, true);
  App().m_dwReviewStartTick = GetTickCount() - 2900;
  App().OnTimer(IDT_REVIEW_DURATION);
  EXPECT_TRUE(HasMode(CM_REVIEW));
  EXPECT_TRUE(TraceHas("REVIEW_DURATION_EVENT, "));
  App().m_dwReviewStartTick = GetTickCount() - 3000;
  App().OnTimer(IDT_REVIEW_DURATION);
  EXPECT_FALSE(HasMode(CM_REVIEW));
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
  // A tick after the review ended stops the timer.
  SetTimer(Window(), IDT_REVIEW_DURATION, 250, nullptr);
  App().OnTimer(IDT_REVIEW_DURATION);
  EXPECT_FALSE(KillTimer(Window(), IDT_REVIEW_DURATION));
}

TEST_F(TimerShotThreads, TheSameNameModeKeepsCapturingUntilTheFlagIsCleared) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().m_bStartupChecked = 1;
  App().m_prefs.SetActionScreenOn(false);  // each shot returns to the preview at once
  App().SetViewStateBits(VS_SAVE_THE_SAME_NAME, true);
  const int nShots = Shots();
  for (int n = 1; n <= 2; ++n) {
    App().OnTimer(IDT_SAME_NAME);
    // The mode's own timer may add shots meanwhile; each expiry adds at least one.
    ASSERT_TRUE(PumpUntil([&] { return Shots() >= nShots + n && App().BaseModeBits() == CM_PREVIEW; }))
        << Trace();
  }
  // A tap cleared the flag: the timer stops and no Return is posted.
  App().SetViewStateBits(VS_SAVE_THE_SAME_NAME, false);
  ASSERT_TRUE(PumpUntil(
      [&] { return !(App().AutoFocusState() & AF_FOCUSING) && App().BaseModeBits() == CM_PREVIEW; }));
  const int nReturns = TraceCount("OnKeyDown, nKey=13");
  App().OnTimer(IDT_SAME_NAME);
  Pump();
  EXPECT_EQ(TraceCount("OnKeyDown, nKey=13"), nReturns);
  EXPECT_FALSE(KillTimer(Window(), IDT_SAME_NAME));
}

TEST_F(TimerShotThreads, ReturnDuringTheCountdownCancelsItWithoutAPicture) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  App().m_bStartupChecked = 1;
  App().m_nSelfTimer = 1;
  App().m_nSelfTimerLeft = 0;
  const int nShots = Shots();
  App().OnCaptureButton();
  ASSERT_TRUE(HasMode(CM_SELFTIMER));
  EXPECT_EQ(App().m_nSelfTimerLeft, 2);
  App().OnTimer(IDT_SELFTIMER);
  EXPECT_EQ(App().m_nSelfTimerLeft, 1);
  KeyDown(VK_RETURN);
  EXPECT_FALSE(HasMode(CM_SELFTIMER));
  EXPECT_FALSE(KillTimer(Window(), IDT_SELFTIMER));
  App().OnTimer(IDT_SELFTIMER);  // a tick already queued does nothing
  Pump();
  EXPECT_EQ(Shots(), nShots);
  // Counting down to 0 takes the picture and ends the countdown.
  App().OnCaptureButton();
  ASSERT_TRUE(HasMode(CM_SELFTIMER));
  App().OnTimer(IDT_SELFTIMER);
  App().OnTimer(IDT_SELFTIMER);
  Pump();
  EXPECT_EQ(Shots(), nShots + 1);
  EXPECT_FALSE(HasMode(CM_SELFTIMER));
}

TEST_F(TimersTest, ThePaintCheckReportsAFailureAndStopsWatchingAfterItsBound) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // Drawing works: the check re-arms a bounded number of times, then stops.
  int nExpiries = 0;
  SetTimer(Window(), IDT_PAINT_RETRY, 500, nullptr);
  while (nExpiries < 100) {
    App().OnTimer(IDT_PAINT_RETRY);
    ++nExpiries;
    if (!KillTimer(Window(), IDT_PAINT_RETRY)) break;
    SetTimer(Window(), IDT_PAINT_RETRY, 500, nullptr);  // put back what the probe removed
  }
  EXPECT_LT(nExpiries, 100);
  EXPECT_FALSE(HasMode(CM_MSGBOX));
  // Drawing failed: the camera-start error and its box.
  App().SetViewStateBits(VS_DRAW_FAILED, true);
  App().OnTimer(IDT_PAINT_RETRY);
  EXPECT_TRUE(HasMode(CM_MSGBOX));
  EXPECT_EQ(App().m_nLastError, LAST_ERROR_CAMERA_START);
  CWString strText;
  strText.LoadString(IDS_DRAW_FAILED);
  EXPECT_NE(App().m_pMsgBox->Body().Find(static_cast<LPCWSTR>(strText)), -1);
  EXPECT_FALSE(KillTimer(Window(), IDT_PAINT_RETRY));
}

TEST_F(TimersTest, TheIdleStopClosesTheMenuAndTheCameraAndStopsTheFocusKeys) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ASSERT_EQ(App().OnCommand(IDC_CMD_OPEN_MENU, 0, 0), 0);
  ASSERT_TRUE(HasMode(CM_MENU));
  App().OnTimer(IDT_IDLE_STOP);
  EXPECT_TRUE(TraceHas("   Enter Suspend mode"));
  EXPECT_FALSE(HasMode(CM_MENU));
  EXPECT_FALSE(App().m_pMenu->IsOpen());
  EXPECT_TRUE(HasMode(CM_SUSPENDED));
  EXPECT_FALSE(App().IsCameraView());
  EXPECT_FALSE(App().AutoFocusState() & AF_ENABLED);
  EXPECT_EQ(App().m_bStartupChecked, 1);
  EXPECT_FALSE(KillTimer(Window(), IDT_IDLE_STOP));
  // Commands other than the exit are refused while suspended.
  EXPECT_EQ(App().OnCommand(IDC_CMD_OPEN_MENU, 0, 0), 1);
  EXPECT_FALSE(HasMode(CM_MENU));
}

TEST_F(TimersTest, TheFirstStartHintIsABoxWhoseCheckMarkStopsIt) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ASSERT_TRUE(platform::setCardInserted());
  ASSERT_TRUE(RegWriteDword(kCardMessagePath, 2, HKEY_LOCAL_MACHINE));
  App().OnTimer(IDT_FIRST_START);
  ASSERT_TRUE(HasMode(CM_MSGBOX));
  EXPECT_EQ(App().m_nBoxReason, 5);
  EXPECT_TRUE(App().m_prefs.bStorageCardPresent());
  // Bit 1 (the hint once) became 4 (no more hints).
  DWORD dw = 0;
  ASSERT_TRUE(RegReadDword(kCardMessagePath, &dw, HKEY_LOCAL_MACHINE));
  EXPECT_EQ(dw, 4u);
  KeyDown(VK_RETURN);
  EXPECT_FALSE(HasMode(CM_MSGBOX));
  EXPECT_EQ(App().m_nBoxReason, 0);
}

}  // namespace
}  // namespace app_test
