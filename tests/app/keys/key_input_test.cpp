// Keys of the camera view: the filters by mode, the arrow remap for the grip and its inverse, the
// key interval, profile stepping with wrap, zoom at its end, Return in each mode, the menu's answers
// and the key-up of the burst.
#include <filesystem>
#include <fstream>
#include <vector>

#include "../modes/app_fixture.h"
#include "app/osd_managers.h"

namespace app_test {
namespace {

class KeyInput : public AppTest {
 protected:
  // The preview with the start-up check done, so that the shutter acts, and no key interval.
  void StartReady() {
    ASSERT_NO_FATAL_FAILURE(StartPreview());
    App().m_bStartupChecked = 1;
    App().m_nContinueKeyInterval2 = 0;
  }
  void Key(UINT nKey) {
    App().OnKeyDown(nKey, 1, 0);
    Pump();
  }
  // The keypad key that means this arrow for the way the device is held.
  UINT Arrow(UINT nArrow) { return App().RemapArrowKey(nArrow); }
  // Makes the photo profile capture at a size whose zoom list has more than two steps.
  void UseZoomingPhotoSize() {
    for (int nSize : {4, 16, 64, 8, 32}) {
      App().m_aProfiles[kPhoto].anCaptSize[CAMERA_SLOT_MAIN] = nSize;
      ASSERT_NO_FATAL_FAILURE(UseProfile(kPhoto));
      if (App().m_session.ZoomStepCount() > 2) return;
    }
    FAIL() << "no photo size zooms";
  }
  // Whether timer nId of the main window was running (it is stopped by asking).
  bool TimerWasRunning(UINT_PTR nId) { return KillTimer(Window(), nId) != FALSE; }
  // Whether WM_CLOSE is queued for the main window (taken out of the queue so the test goes on).
  bool TakeQueuedClose() {
    MSG msg{};
    bool bFound = false;
    while (PeekMessageW(&msg, Window(), WM_CLOSE, WM_CLOSE, PM_REMOVE)) bFound = true;
    return bFound;
  }
  // Puts the mode word back to the plain preview.
  void BackToPreview(DWORD dwPreview) {
    App().SetModeFlags(~0u, false);
    App().SetModeFlags(dwPreview, true);
    App().ClearAutoFocusBits(~0u);
    App().SetAutoFocusBits(AF_ENABLED);
  }
};

// ---- The grip remap ----

struct GripCase {
  int nRotation;
  int nOrientation;
  UINT anKey[4];  // what left, up, right and down become
};

TEST_F(KeyInput, EveryGripRemapsTheArrowsAndItsInverseUndoesIt) {
  const UINT L = VK_LEFT, U = VK_UP, R = VK_RIGHT, D = VK_DOWN;
  const GripCase aCases[] = {
      {1, 1, {D, L, U, R}},
      {1, 3, {U, R, D, L}},
      {2, 0, {D, L, U, R}},
      {2, 1, {R, D, L, U}},
      {3, 0, {U, R, D, L}},
      {3, 3, {R, D, L, U}},
      // Any other pair leaves the arrows alone.
      {0, 0, {L, U, R, D}},
      {0, 1, {L, U, R, D}},
      {1, 0, {L, U, R, D}},
      {2, 3, {L, U, R, D}},
      {3, 1, {L, U, R, D}},
      {4, 1, {L, U, R, D}},
  };
  const UINT aArrows[4] = {L, U, R, D};
  for (const GripCase& c : aCases) {
    App().m_nDisplayRotation = c.nRotation;
    App().m_anOrientationCode = {c.nOrientation, 0, 1};
    for (int i = 0; i < 4; ++i) {
      const UINT nKey = aArrows[i];
      EXPECT_EQ(App().ArrowKeyForGrip(nKey), c.anKey[i])
          << c.nRotation << "/" << c.nOrientation << " key " << nKey;
      EXPECT_EQ(App().ArrowKeyForGrip(App().RemapArrowKey(nKey)), nKey)
          << c.nRotation << "/" << c.nOrientation;
      EXPECT_EQ(App().RemapArrowKey(App().ArrowKeyForGrip(nKey)), nKey)
          << c.nRotation << "/" << c.nOrientation;
    }
    for (UINT nOther : {UINT{VK_RETURN}, UINT{'1'}, UINT{0x86}, UINT{VK_F18}}) {
      EXPECT_EQ(App().ArrowKeyForGrip(nOther), nOther);
      EXPECT_EQ(App().RemapArrowKey(nOther), nOther);
    }
  }
}

TEST_F(KeyInput, AnOnScreenArrowArrivesAsTheArrowTouchedWhateverTheGrip) {
  ASSERT_NO_FATAL_FAILURE(StartReady());
  // Turned the other way: the keypad's up means right, so the touched "right" is posted as up.
  App().m_nDisplayRotation = 3;
  App().m_anOrientationCode[0] = 0;
  ASSERT_EQ(App().RemapArrowKey(VK_RIGHT), UINT{VK_UP});
  ASSERT_EQ(App().m_prefs.nProfileIndex(), kPhoto);
  Key(App().RemapArrowKey(VK_RIGHT));
  EXPECT_EQ(App().m_prefs.nProfileIndex(), kPhoto + 1) << Trace();
}

// ---- Filters ----

struct FilterCase {
  const char* pszName;
  DWORD dwFlags;    // added to the preview
  DWORD dwAFState;  // added to AF_ENABLED
  UINT nKey;        // an arrow as the user means it, or another key
  bool bProfileMoves;
  const char* pszBeep;  // the beep the key gives, null for none
};

TEST_F(KeyInput, ArrowsChangeTheProfileOnlyWhereTheModeLetsThemThrough) {
  ASSERT_NO_FATAL_FAILURE(StartReady());
  const FilterCase aCases[] = {
      {"preview right", 0, 0, VK_RIGHT, true, nullptr},
      {"preview left", 0, 0, VK_LEFT, true, nullptr},
      {"focusing", 0, AF_FOCUSING, VK_RIGHT, false, "0xFFFFFFFF"},
      {"focus done", 0, AF_DONE, VK_LEFT, false, "0xFFFFFFFF"},
      {"function key while focusing", 0, AF_FOCUSING, VK_F5, false, nullptr},
      {"control bar", CM_TOOLBAR, 0, VK_RIGHT, false, "0x1"},
      {"self-timer", CM_SELFTIMER, 0, VK_RIGHT, false, nullptr},
      {"suspended", CM_SUSPENDED, 0, VK_RIGHT, false, nullptr},
      {"message box", CM_MSGBOX, 0, VK_RIGHT, false, nullptr},
      {"serving a request", CM_IPC, 0, VK_RIGHT, false, "0x1"},
      {"preview up at the only zoom step", 0, 0, VK_UP, false, "0x1"},
      {"preview digit", 0, 0, '1', false, nullptr},
  };
  const DWORD dwPreview = App().CurrentMode();
  for (const FilterCase& c : aCases) {
    const int nBefore = App().m_prefs.nProfileIndex();
    App().SetModeFlags(c.dwFlags, true);
    App().SetAutoFocusBits(c.dwAFState);
    const int nBeeps = TraceCount("[Window] MessageBeep(");
    const std::string strBeep = std::string("[Window] MessageBeep(") + (c.pszBeep ? c.pszBeep : "") + ")";
    const int nThisBeep = TraceCount(strBeep);
    Key(Arrow(c.nKey));
    const bool bMoved = App().m_prefs.nProfileIndex() != nBefore;
    EXPECT_EQ(bMoved, c.bProfileMoves) << c.pszName;
    if (c.pszBeep) {
      EXPECT_EQ(TraceCount(strBeep), nThisBeep + 1) << c.pszName;
    } else {
      EXPECT_EQ(TraceCount("[Window] MessageBeep("), nBeeps) << c.pszName;
    }
    BackToPreview(dwPreview);
    if (bMoved) {
      ASSERT_NO_FATAL_FAILURE(UseProfile(kPhoto));
    }
    App().m_session.SetZoomIndex(0);
  }
  EXPECT_TRUE(TraceHas("OnKeyDown-AF handling 0x5")) << Trace();
}

TEST_F(KeyInput, ReturnInThePreviewDuringFocusIsNotRefused) {
  ASSERT_NO_FATAL_FAILURE(StartReady());
  App().SetAutoFocusBits(AF_DONE);
  Key(VK_RETURN);
  EXPECT_FALSE(TraceHas("OnKeyDown-AF handling")) << Trace();
  EXPECT_TRUE(TraceHas("nID=4022")) << Trace();
}

// ---- Interval and profile stepping ----

TEST_F(KeyInput, TwoRightsInsideTheKeyIntervalSelectOneProfile) {
  ASSERT_NO_FATAL_FAILURE(StartReady());
  App().m_nContinueKeyInterval2 = 600000;
  // The interval has just passed since the last accepted arrow.
  App().m_dwLastKeyTick = GetTickCount() - 600000;
  Post(WM_KEYDOWN, Arrow(VK_RIGHT), 1);
  Post(WM_KEYDOWN, Arrow(VK_RIGHT), 1);
  EXPECT_EQ(App().m_prefs.nProfileIndex(), kPhoto + 1) << Trace();
  // Once the interval has passed again the next right steps on.
  App().m_dwLastKeyTick = GetTickCount() - 600000;
  Post(WM_KEYDOWN, Arrow(VK_RIGHT), 1);
  EXPECT_EQ(App().m_prefs.nProfileIndex(), kPhoto + 2) << Trace();
}

TEST_F(KeyInput, ProfileSteppingWrapsAtBothEnds) {
  ASSERT_NO_FATAL_FAILURE(StartReady());
  const int nLast = App().m_nProfileCount - 1;
  ASSERT_GT(nLast, 0);
  Key(Arrow(VK_LEFT));
  EXPECT_EQ(App().m_prefs.nProfileIndex(), nLast) << Trace();
  // Left searches backwards on the second camera: notify code 6.
  EXPECT_TRUE(TraceHas("Search suitalbe capture mode : " + std::to_string(nLast) + ", nSwitch : 6"))
      << Trace();
  Key(Arrow(VK_RIGHT));
  EXPECT_EQ(App().m_prefs.nProfileIndex(), 0) << Trace();
  EXPECT_TRUE(TraceHas("Search suitalbe capture mode : 0, nSwitch : 2")) << Trace();
  EXPECT_TRUE(App().IsCameraView());
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
}

// ---- Zoom keys and the input flush ----

TEST_F(KeyInput, UpAtTheLargestZoomDropsTheQueuedRepeats) {
  ASSERT_NO_FATAL_FAILURE(StartReady());
  ASSERT_NO_FATAL_FAILURE(UseZoomingPhotoSize());
  const int nSteps = App().m_session.ZoomStepCount();
  // Below the end a step moves the zoom and the repeats behind it run too.
  ASSERT_TRUE(PostMessageW(Window(), WM_KEYDOWN, Arrow(VK_UP), 1));
  ASSERT_TRUE(PostMessageW(Window(), WM_KEYDOWN, Arrow(VK_UP), 1));
  Pump();
  EXPECT_EQ(App().m_prefs.byZoomIndex, 2);
  App().m_session.SetZoomIndex(nSteps - 1);
  const std::string strUpKey = "OnKeyDown, nKey=" + std::to_string(Arrow(VK_UP)) + "\n";
  const int nKeysBefore = TraceCount(strUpKey);
  const int nBeepsBefore = TraceCount("[Window] MessageBeep(0x1)");
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(PostMessageW(Window(), WM_KEYDOWN, Arrow(VK_UP), 1));
  // A command queued behind them is not input and stays.
  ASSERT_TRUE(PostMessageW(Window(), WM_COMMAND, IDC_CMD_HELP, 0));
  Pump();
  EXPECT_EQ(TraceCount(strUpKey) - nKeysBefore, 1) << Trace();
  EXPECT_EQ(TraceCount("[Window] MessageBeep(0x1)") - nBeepsBefore, 1);
  EXPECT_EQ(App().m_prefs.byZoomIndex, nSteps - 1);
  EXPECT_TRUE(TraceHas("nID=15550")) << Trace();
  // Down leaves the end again.
  Key(Arrow(VK_DOWN));
  EXPECT_EQ(App().m_prefs.byZoomIndex, nSteps - 2);
}

TEST_F(KeyInput, FlushInputDropsInputAndCommandsOnlyWhenAsked) {
  ASSERT_NO_FATAL_FAILURE(Start());
  const UINT kPrivate = WM_REFRESH_PREVIEW;
  auto queueAll = [&] {
    for (UINT uMsg : {WM_KEYDOWN, WM_KEYUP, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_HOTKEY, WM_COMMAND, kPrivate})
      ASSERT_TRUE(PostMessageW(Window(), uMsg, 0, 0));
  };
  auto remaining = [&] {
    std::vector<UINT> left;
    MSG msg{};
    while (PeekMessageW(&msg, Window(), 0, 0, PM_REMOVE)) {
      if (msg.message == WM_PAINT) continue;
      left.push_back(msg.message);
    }
    return left;
  };
  Pump();
  queueAll();
  CZOCameraApp::FlushInput(Window(), FALSE);
  EXPECT_EQ(remaining(), (std::vector<UINT>{WM_COMMAND, kPrivate}));
  queueAll();
  CZOCameraApp::FlushInput(Window(), TRUE);
  EXPECT_EQ(remaining(), (std::vector<UINT>{kPrivate}));
}

// ---- Return ----

TEST_F(KeyInput, ReturnDuringTheSelfTimerCancelsItWithoutAPicture) {
  ASSERT_NO_FATAL_FAILURE(StartReady());
  App().m_nSelfTimer = 1;
  App().OnCaptureButton();
  Pump();
  ASSERT_TRUE(HasMode(CM_SELFTIMER)) << Trace();
  // The second shutter key is Return during the countdown, and the Return behind it is swallowed.
  Key(0x86);
  EXPECT_FALSE(HasMode(CM_SELFTIMER));
  EXPECT_FALSE(TimerWasRunning(IDT_SELFTIMER));
  const int nCaptures = TraceCount("nID=4022");
  Key(VK_RETURN);
  EXPECT_EQ(TraceCount("nID=4022"), nCaptures) << "the swallowed Return took a picture";
  // A plain Return cancels a countdown too, part-way; the next countdown runs its whole length.
  App().OnCaptureButton();
  Pump();
  ASSERT_TRUE(HasMode(CM_SELFTIMER));
  App().OnTimer(IDT_SELFTIMER);
  ASSERT_EQ(App().m_nSelfTimerLeft, 1);
  Key(VK_RETURN);
  EXPECT_FALSE(HasMode(CM_SELFTIMER));
  App().OnCaptureButton();
  Pump();
  ASSERT_TRUE(HasMode(CM_SELFTIMER));
  EXPECT_EQ(App().m_nSelfTimerLeft, 2);
  Key(VK_RETURN);
  EXPECT_FALSE(HasMode(CM_SELFTIMER));
  EXPECT_FALSE(TimerWasRunning(IDT_SELFTIMER));
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
  EXPECT_EQ(TraceCount("nID=4025"), 3) << Trace();
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Device().fs(), ec))
    EXPECT_NE(entry.path().extension(), ".jpg") << entry.path();
}

TEST_F(KeyInput, ReturnWhileRecordingStopsItAsTheUser) {
  ASSERT_NO_FATAL_FAILURE(StartReady());
  ASSERT_NO_FATAL_FAILURE(UseProfile(kVideo));
  // The full display shown for a while gives way to the reduced one when the recording starts.
  App().m_prefs.SetOsdShowMode(0);
  App().m_bOsdAutoHide = 1;
  App().OnCaptureButton();
  Pump();
  ASSERT_EQ(App().BaseModeBits(), CM_REC_VIDEO) << Trace();
  EXPECT_EQ(App().m_bOsdAutoHide, 0);
  EXPECT_EQ(App().m_prefs.nOsdShowMode(), 1);
  // Other keys do nothing while recording.
  Key(Arrow(VK_RIGHT));
  EXPECT_EQ(App().m_prefs.nProfileIndex(), kVideo);
  Key(VK_RETURN);
  EXPECT_EQ(App().m_recorder.StopByUser(), 2);
  EXPECT_NE(App().BaseModeBits(), CM_REC_VIDEO) << Trace();
}

TEST_F(KeyInput, ReturnWithTheControlBarHidesIt) {
  ASSERT_NO_FATAL_FAILURE(StartReady());
  App().ShowToolbar();
  ASSERT_TRUE(HasMode(CM_TOOLBAR));
  Key(VK_RETURN);
  EXPECT_FALSE(HasMode(CM_TOOLBAR));
  EXPECT_FALSE(TraceHas("nID=4022")) << Trace();
}

TEST_F(KeyInput, ReturnInThePreviewWithTheDisablePolicyClosesTheProgram) {
  ASSERT_NO_FATAL_FAILURE(StartReady());
  const LPCWSTR pszPolicy = u"System\\Pictures\\Camera\\OEM\\DisablingConditions\\CSPValue";
  ASSERT_TRUE(RegWriteDword(pszPolicy, 1, HKEY_LOCAL_MACHINE));
  App().OnKeyDown(VK_RETURN, 1, 0);
  ASSERT_TRUE(RegWriteDword(pszPolicy, 0, HKEY_LOCAL_MACHINE));
  EXPECT_TRUE(TakeQueuedClose());
  EXPECT_FALSE(TraceHas("nID=4022")) << Trace();
}

TEST_F(KeyInput, ReturnAnswersAnOpenBoxBeforeTheModeBehindIt) {
  ASSERT_NO_FATAL_FAILURE(StartReady());
  // A note over the preview, which stops behind it: Return closes it, takes no picture and
  // brings the preview back.
  App().ShowOsdMessage(35013, 35015);
  ASSERT_TRUE(HasMode(CM_MSGBOX));
  ASSERT_EQ(App().BaseModeBits(), CM_IDLE);
  Key(VK_RETURN);
  EXPECT_FALSE(HasMode(CM_MSGBOX)) << Trace();
  EXPECT_FALSE(TraceHas("nID=4022")) << Trace();
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
  // With no preview, no box and no review Return has nothing to do.
  App().LeaveCurrentMode();
  ASSERT_EQ(App().BaseModeBits(), CM_IDLE);
  const int nBeeps = TraceCount("[Window] MessageBeep(0xFFFFFFFF)");
  App().OnKeyDown(VK_RETURN, 1, 0);
  EXPECT_EQ(TraceCount("[Window] MessageBeep(0xFFFFFFFF)"), nBeeps + 1);
  EXPECT_FALSE(TraceHas("nID=4022"));
}

struct ReviewCase {
  const char* pszName;
  int nAction;
  bool bServing;
  bool bFileKept;
  bool bCloses;
  bool bPreviewAgain;
  const char* pszTrace;
};

TEST_F(KeyInput, ReturnInTheReviewRunsTheChosenAction) {
  ASSERT_NO_FATAL_FAILURE(StartReady());
  const std::filesystem::path picture = Device().fs() / "My Documents" / "last.jpg";
  std::filesystem::create_directories(picture.parent_path());
  const ReviewCase aCases[] = {
      {"back to the camera", 0, false, true, false, true, "AS_BACK_TO_REVIEW"},
      {"detail view", 3, false, true, false, true, "AS_DETAIL_VIEW"},
      {"accept for the requester", 4, true, true, true, false, "    IsWindow()=0, WndHandle=0x0"},
      {"retake for the requester", 5, true, false, false, true, nullptr},
      {"cancel for the requester", 6, true, false, true, false, nullptr},
      {"requester action after the request ended", 6, false, true, false, true, nullptr},
  };
  for (const ReviewCase& c : aCases) {
    std::ofstream(picture) << "jpeg";
    App().m_strLastCapture = u"\\My Documents\\last.jpg";
    // The review shows the last capture with the preview stopped.
    App().LeaveCurrentMode();
    App().SetModeFlags(CM_REVIEW | (c.bServing ? CM_IPC : 0), true);
    App().SetReviewAction(c.nAction);
    App().OnKeyDown(VK_RETURN, 1, 0);
    EXPECT_FALSE(HasMode(CM_REVIEW)) << c.pszName;
    EXPECT_EQ(std::filesystem::exists(picture), c.bFileKept) << c.pszName;
    EXPECT_EQ(TakeQueuedClose(), c.bCloses) << c.pszName;
    EXPECT_EQ(App().BaseModeBits() == CM_PREVIEW, c.bPreviewAgain) << c.pszName;
    if (c.pszTrace) {
      EXPECT_TRUE(TraceHas(c.pszTrace)) << c.pszName;
    }
    Pump();
    App().SetModeFlags(CM_IPC, false);
    App().ReEnterPreview(1, 1);
    Pump();
    ASSERT_EQ(App().BaseModeBits(), CM_PREVIEW) << c.pszName;
  }
}

// ---- Review and box arrows ----

TEST_F(KeyInput, ArrowsInTheReviewStepTheActionAndKeepTheReviewUp) {
  ASSERT_NO_FATAL_FAILURE(StartReady());
  App().m_prefs.SetActionScreenOn(true);
  App().SetModeFlags(CM_REVIEW, true);
  ASSERT_NE(SetTimer(Window(), IDT_REVIEW_DURATION, 250, nullptr), 0u);
  Key(Arrow(VK_RIGHT));
  EXPECT_TRUE(TraceHas("nID=7028")) << Trace();
  EXPECT_FALSE(TimerWasRunning(IDT_REVIEW_DURATION));
  // Keys the review does not know are refused before they reach anything.
  const int nKeys = TraceCount("nID=");
  Key('Z');
  Key(VK_F5);
  EXPECT_EQ(TraceCount("nID="), nKeys);
  EXPECT_TRUE(HasMode(CM_REVIEW));
}

// ---- The reduced display ----

TEST_F(KeyInput, AKeyShowsTheReducedDisplayInFullForAWhile) {
  ASSERT_NO_FATAL_FAILURE(StartReady());
  App().m_prefs.SetOsdShowMode(1);
  // Not for the shutter (here it hides the control bar).
  App().ShowToolbar();
  ASSERT_TRUE(HasMode(CM_TOOLBAR));
  Key(VK_RETURN);
  EXPECT_FALSE(HasMode(CM_TOOLBAR));
  EXPECT_EQ(App().m_prefs.nOsdShowMode(), 1);
  Key(VK_F5);
  EXPECT_EQ(App().m_prefs.nOsdShowMode(), 0);
  EXPECT_EQ(App().m_bOsdAutoHide, 1);
  EXPECT_TRUE(TimerWasRunning(IDT_OSD_AUTOHIDE));
  // While the full display is up every key restarts its time.
  Key(VK_F5);
  EXPECT_TRUE(TimerWasRunning(IDT_OSD_AUTOHIDE));
}

// ---- The settings menu ----

// A menu whose answer to a key the test chooses; its rows are plain row state.
class ScriptedMenu final : public IOsdMenu {
 public:
  int nAnswer = MENU_KEY_TAKEN;
  std::vector<UINT> keys;

  int OnKey(UINT nKey) override {
    keys.push_back(nKey);
    return nAnswer;
  }
  void Attach(HWND, int, BOOL, int, int) override {}
  void Open(DWORD dwVariant) override { m_dwVariant = dwVariant; }
  DWORD Variant() const override { return m_dwVariant; }
  bool IsOpen() const override { return true; }
  void Close() override {}
  const MenuItemDef& GetItem(int nRow) const override { return m_rows.Item(nRow); }
  int GetItemValue(int nRow) const override { return m_rows.GetItemValue(nRow); }
  BOOL SetItemValue(int nRow, int nValue, DWORD dwMask) override { return m_rows.SetItemValue(nRow, nValue, dwMask); }
  BOOL SetItemRange(int nRow, int nFirst, int nLast, int nCurrent, DWORD dwMask) override {
    return m_rows.SetItemRange(nRow, nFirst, nLast, nCurrent, dwMask);
  }
  BOOL ConfirmOption(int nRow, int nOption) override { return m_rows.ConfirmOption(nRow, nOption); }
  void SetStorageNames(const std::vector<CWString>& aNames) override {
    m_rows.SetNameCount(MENU_ROW_STORAGE, static_cast<int>(aNames.size()));
  }
  void SetTemplateNames(const std::vector<CWString>&) override {}
  void SetCaptureModes(const std::array<CWString, MENU_CAPTURE_MODES>&, DWORD, DWORD) override {}
  void SetInfoText(int, const CWString&) override {}
  int AdjustFocus() const override { return m_rows.AdjustFocus(); }
  void SetAdjustFocus(int nBar) override { m_rows.SetAdjustFocus(nBar); }
  BOOL SetAdjustLevel(int nBar, int nLevel) override { return m_rows.SetAdjustLevel(nBar, nLevel); }
  int OnCommand(UINT, UINT) override { return MENU_ANSWER_SHELL; }
  bool HasSubList() const override { return false; }
  bool ScrollTick() override { return false; }
  void PauseAnimations() override {}
  void ResumeAnimations() override {}
  void Paint(HDC) override {}
  void LayoutForOrientation(int, int, int, int) override {}

 private:
  CMenuRows m_rows;
  DWORD m_dwVariant = 0;
};

TEST_F(KeyInput, TheMenuSeesTheRemappedKeyFirstAndItsAnswerDecides) {
  ASSERT_NO_FATAL_FAILURE(StartReady());
  auto pOwn = std::make_unique<ScriptedMenu>();
  ScriptedMenu& menu = *pOwn;
  std::unique_ptr<IOsdMenu> pKept = std::move(App().m_pMenu);
  App().m_pMenu = std::move(pOwn);
  App().SetModeFlags(CM_MENU, true);
  App().m_nDisplayRotation = 2;
  App().m_anOrientationCode[0] = 1;

  // Taken: the profile stays.
  menu.nAnswer = MENU_KEY_TAKEN;
  Key(VK_LEFT);
  EXPECT_EQ(menu.keys, std::vector<UINT>{VK_RIGHT});
  EXPECT_EQ(App().m_prefs.nProfileIndex(), kPhoto);

  // Store: the four adjustable levels become the preset, the unused slot stays.
  std::array<int32_t, LEVEL_COUNT>& anLevel = App().m_prefs.anLevel;
  anLevel = {1, 2, 3, 4, 5, 6};
  App().m_prefs.anPresetLevel = {0, 0, 0, 77, 0};
  menu.nAnswer = MENU_KEY_STORE_PRESET;
  Key(VK_RETURN);
  EXPECT_EQ(App().m_prefs.anPresetLevel, (std::array<int32_t, 5>{2, 3, 4, 77, 6}));
  EXPECT_FALSE(TraceHas("nID=4022")) << Trace();

  // Not taken: the shell has the key.
  menu.nAnswer = MENU_KEY_NOT_TAKEN;
  Key(VK_LEFT);
  EXPECT_EQ(App().m_prefs.nProfileIndex(), kPhoto + 1) << Trace();

  App().SetModeFlags(CM_MENU, false);
  App().m_pMenu = std::move(pKept);
}

// ---- Key up ----

TEST_F(KeyInput, TheShutterComingUpWhileABurstFocusesArmsTheDelayedStop) {
  ASSERT_NO_FATAL_FAILURE(StartReady());
  ASSERT_NO_FATAL_FAILURE(UseProfile(kBurst));
  App().OnKeyUp(VK_RETURN);
  EXPECT_FALSE(TimerWasRunning(IDT_BURST_DELAY_STOP));
  App().SetAutoFocusBits(AF_FOCUSING);
  App().OnKeyUp(HOTKEY_CAMERA_VK);
  EXPECT_TRUE(TimerWasRunning(IDT_BURST_DELAY_STOP));
  // Not for other types.
  App().ClearAutoFocusBits(AF_FOCUSING);
  ASSERT_NO_FATAL_FAILURE(UseProfile(kPhoto));
  App().SetAutoFocusBits(AF_FOCUSING);
  App().OnKeyUp(VK_RETURN);
  EXPECT_FALSE(TimerWasRunning(IDT_BURST_DELAY_STOP));
}

TEST_F(KeyInput, ThePowerKeyIsNotedUnlessSuspended) {
  ASSERT_NO_FATAL_FAILURE(StartReady());
  App().SetModeFlags(CM_SUSPENDED, true);
  App().OnKeyUp(VK_F18);
  EXPECT_EQ(App().m_dwRunFlags & RF_POWER_KEY_PRESSED, 0u);
  App().SetModeFlags(CM_SUSPENDED, false);
  App().OnKeyUp(VK_F18);
  EXPECT_NE(App().m_dwRunFlags & RF_POWER_KEY_PRESSED, 0u);
  EXPECT_TRUE(TraceHas("  (X) Receive Power Button Event(VK_F18)"));
}

}  // namespace
}  // namespace app_test
