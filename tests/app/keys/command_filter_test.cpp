// The command filters of the camera view: which commands each mode lets through, and the profile
// indices a command may name.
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

}  // namespace
}  // namespace app_test
