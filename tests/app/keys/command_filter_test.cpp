// The command filters of the camera view: which commands each mode lets through, and the profile
// indices a command may name.
#include <algorithm>
#include <vector>

#include "../modes/app_fixture.h"

namespace app_test {
namespace {

class CommandFilter : public AppTest {};

struct FilterCase {
  const char* pszName;
  DWORD dwFlags;  // added to the preview
  UINT nId;
  int nResult;  // 0 accepted, 1 refused
};

TEST_F(CommandFilter, EachModeAcceptsOnlyItsCommands) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  const FilterCase aCases[] = {
      {"preview help", 0, IDC_CMD_HELP, 0},
      {"preview cancel self-timer", 0, IDC_CMD_CANCEL_SELFTIMER, 0},
      {"preview unknown", 0, 4999, 1},
      {"self-timer help", CM_SELFTIMER, IDC_CMD_HELP, 1},
      {"self-timer cancel", CM_SELFTIMER, IDC_CMD_CANCEL_SELFTIMER, 0},
      {"control bar help", CM_TOOLBAR, IDC_CMD_HELP, 1},
      {"message box help", CM_MSGBOX, IDC_CMD_HELP, 1},
      {"suspended help", CM_SUSPENDED, IDC_CMD_HELP, 1},
  };
  const DWORD dwPreview = App().CurrentMode();
  for (const FilterCase& c : aCases) {
    App().SetModeFlags(c.dwFlags, true);
    EXPECT_EQ(App().OnCommand(c.nId, 0, 0), c.nResult) << c.pszName;
    App().SetModeFlags(~0u, false);
    App().SetModeFlags(dwPreview, true);
    Pump();
  }
}

TEST_F(CommandFilter, ProfileIndicesOutsideTheTableSelectNothing) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  const int nBefore = App().m_prefs.nProfileIndex();
  for (int nIndex : {App().m_nProfileCount, MAX_CAPTURE_PROFILES - 1, MAX_CAPTURE_PROFILES + 5}) {
    if (nIndex < App().m_nProfileCount) continue;
    EXPECT_EQ(App().OnCommand(IDC_CMD_SELECT_PROFILE + static_cast<UINT>(nIndex), 0, 0), 1) << nIndex;
    Pump();
    EXPECT_EQ(App().m_prefs.nProfileIndex(), nBefore) << nIndex;
  }
  EXPECT_TRUE(App().IsCameraView());
}

// Every command id the shell knows.
std::vector<UINT> AllCommandIds() {
  std::vector<UINT> a = {1,    4022, 4023, 4024, 4025, 4026, 4027, 4028, 4029, 4030, 4031, 4032,  4040,
                         4041, 4042, 4060, 4061, 4062, 4065, 4070, 6017, 6018, 7025, 7026, 7027,  7028,
                         7029, 7030, 7031, 7032, 7033, 7037, 7038, 7039, 7040, 7041, 7043, 14000, 15550};
  for (UINT n = 4008; n <= 4017; ++n) a.push_back(n);
  for (UINT n = 4043; n <= 4052; ++n) a.push_back(n);
  for (UINT n = 4123; n <= 4126; ++n) a.push_back(n);
  for (UINT n = 7000; n <= 7011; ++n) a.push_back(n);
  for (UINT n = 7014; n <= 7016; ++n) a.push_back(n);
  for (UINT n = 7019; n <= 7024; ++n) a.push_back(n);
  for (UINT n = 19001; n <= 19008; ++n) a.push_back(n);
  for (UINT n = 20000; n <= 20012; ++n) a.push_back(n);
  return a;
}

struct RestrictedMode {
  const char* pszName;
  DWORD dwBase;             // base mode set for the row
  DWORD dwFlags;            // flags added
  int nProfile;             // profile made current first
  bool bStartMenu;          // the Start menu is open
  std::vector<UINT> aPass;  // ids that pass the filter (not run here)
};

// In each restricted mode every other command is refused and changes nothing: the mode word, the
// profile, the camera view, the timers' owner window and the self-timer stay as they were.
TEST_F(CommandFilter, RefusedCommandsInEveryRestrictedModeNeverAct) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  const std::vector<UINT> aToolbar = {7001, 7008, 7011, 7015, 7016, 7037, 7038, 7040, 7041, IDC_CMD_CAPTURE};
  std::vector<UINT> aBox;
  for (UINT n = 19001; n <= 19008; ++n) aBox.push_back(n);
  for (UINT n = 20000; n <= 20012; ++n) aBox.push_back(n);
  const RestrictedMode aModes[] = {
      {"suspended", CM_PREVIEW, CM_SUSPENDED, kPhoto, false, {IDC_CMD_EXIT}},
      {"start menu open", CM_PREVIEW, 0, kPhoto, true, {}},
      {"message box", CM_PREVIEW, CM_MSGBOX, kPhoto, false, aBox},
      {"control bar", CM_PREVIEW, CM_TOOLBAR, kPhoto, false, aToolbar},
      {"self-timer", CM_PREVIEW, CM_SELFTIMER, kPhoto, false, {IDC_CMD_CANCEL_SELFTIMER}},
      {"recording", CM_REC_VIDEO, 0, kVideo, false, {IDC_CMD_STOP_RECORD, IDC_CMD_EXIT}},
      {"still capture", CM_REC_IMAGE, 0, kPhoto, false, {}},
      {"burst running", CM_REC_IMAGE, 0, kBurst, false, {IDC_CMD_LEAVE_REVIEW}},
  };
  const DWORD dwPreview = App().CurrentMode();
  for (const RestrictedMode& m : aModes) {
    SCOPED_TRACE(m.pszName);
    App().m_prefs.SetProfileIndex(m.nProfile);
    App().SetModeFlags(~0u, false);
    App().SetModeFlags(m.dwBase | m.dwFlags, true);
    if (m.bStartMenu) App().m_hStartMenu = Window();
    const DWORD dwMode = App().CurrentMode();
    for (UINT nId : AllCommandIds()) {
      if (std::find(m.aPass.begin(), m.aPass.end(), nId) != m.aPass.end()) continue;
      EXPECT_EQ(App().OnCommand(nId, 0, 0), 1) << nId;
      EXPECT_EQ(App().CurrentMode(), dwMode) << nId;
      EXPECT_EQ(App().m_prefs.nProfileIndex(), m.nProfile) << nId;
      EXPECT_TRUE(App().IsCameraView()) << nId;
      ASSERT_NE(Window(), nullptr) << nId;
    }
    Pump();
    EXPECT_EQ(App().CurrentMode(), dwMode);
    App().m_hStartMenu = nullptr;
  }
  App().SetModeFlags(~0u, false);
  App().SetModeFlags(dwPreview, true);
  App().m_prefs.SetProfileIndex(kPhoto);
}

// A command the shell does not know is refused in the plain preview as well.
TEST_F(CommandFilter, UnknownIdsAreRefusedInThePreview) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  for (UINT nId : {0u, 2u, 4018u, 4053u, 4127u, 7012u, 7044u, 14001u, 19000u, 20013u, 30000u}) {
    EXPECT_EQ(App().OnCommand(nId, 0, 0), 1) << nId;
  }
  EXPECT_EQ(App().BaseModeBits(), CM_PREVIEW);
}

}  // namespace
}  // namespace app_test
