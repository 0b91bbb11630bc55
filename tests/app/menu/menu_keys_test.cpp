// The settings menu on the real application object, driven as a user drives it: keys (through the
// grip remap) and taps on the menu panel's items, then the menu closed; the program uses the new
// value at once and SaveSettings leaves it in the registry.
#include <functional>
#include <string>

#include "../modes/app_fixture.h"
#include "app/settings_store.h"
#include "osd/osd_menu.h"
#include "osd/osd_menu_items.h"

namespace app_test {
namespace {

// The preferences block as SaveSettings left it.
PreferenceValues StoredBlock(const CZOCameraApp& app) {
  // The checks here are EXPECT, not ASSERT, because a fatal assertion cannot return from a
  // function with a result. After a failed read the caller still gets a block, and the recorded
  // failure marks the test.
  PreferenceValues::Bytes bytes{};
  PreferenceValues stored;
  CWString strPath;
  strPath.Format(u"%s\\Preferences\\Values", static_cast<LPCWSTR>(app.m_strUserRoot));
  EXPECT_TRUE(RegReadBinary(strPath, bytes.data(), static_cast<DWORD>(bytes.size()), HKEY_CURRENT_USER));
  EXPECT_TRUE(stored.Deserialize(bytes));
  return stored;
}

// Reads from HKEY_LOCAL_MACHINE, while the preferences block lies under HKEY_CURRENT_USER.
// nProfileKey counts from one and the profile indexes from zero, so kPhoto (0) is read with key 1
// and kVideo (1) with key 2. The start value 0xDEAD matches no size that a case expects.
DWORD StoredProfileValue(int nProfileKey, LPCWSTR pszName) {
  CWString strPath;
  strPath.Format(u"SOFTWARE\\Tarsk\\Camera\\P%d\\%s", nProfileKey, pszName);
  DWORD dw = 0xDEAD;
  EXPECT_TRUE(RegReadDword(strPath, &dw, HKEY_LOCAL_MACHINE));
  return dw;
}

// The helpers steer by what the menu reports after each key instead of by a fixed key sequence, so
// they survive a changed layout. This works because Post pumps the queue before it returns, which
// makes the state read next already current. A fatal assertion leaves only the helper it stands
// in, so callers wrap these helpers in ASSERT_NO_FATAL_FAILURE.
class MenuKeys : public AppTest {
 protected:
  COsdMenu& Menu() {
    auto* pMenu = dynamic_cast<COsdMenu*>(App().m_pMenu.get());
    EXPECT_NE(pMenu, nullptr);
    return *pMenu;
  }
  // A menu arrow as the device sends it: the program turns it for the grip before the menu sees it.
  void MenuKey(UINT nKey) { KeyDown(nKey == VK_RETURN ? nKey : App().RemapArrowKey(nKey)); }
  void OpenMenu() {
    Post(WM_COMMAND, IDC_CMD_OPEN_MENU);
    ASSERT_TRUE(HasMode(CM_MENU));
    ASSERT_TRUE(Menu().IsOpen());
  }
  void CloseMenu() {
    Post(WM_COMMAND, IDC_CMD_CLOSE_MENU);
    ASSERT_FALSE(HasMode(CM_MENU));
  }
  // The tab, page and place of a row in the layout the menu shows; false when it has none.
  bool FindRow(int nRow, int& nTab, int& nPage, int& nPlace) {
    // The out parameters serve as loop variables and results, so they mean something only when the
    // result is true. Hidden tabs are skipped because no key or tap could reach a row there.
    for (nTab = 0; nTab < MENU_TABS; ++nTab) {
      if (!Menu().IsTabShown(nTab)) continue;
      for (int i = 0; i < MENU_TAB_ENTRIES; ++i) {
        if (Menu().Tab(nTab).anRows[static_cast<size_t>(i)] != nRow) continue;
        // A tab's rows are one flat array across its pages. If a page had six places, entry 8
        // would be page 1, place 2, both counted from zero.
        nPage = i / MENU_PAGE_PLACES;
        nPlace = i % MENU_PAGE_PLACES;
        return true;
      }
    }
    return false;
  }
  // Up to the tab strip, along the tabs, down into the rows, over the pages to the row.
  void GoToRow(int nRow) {
    // Each walk below has an upper limit on its key presses, so a menu that stops responding fails
    // at the next assertion instead of looping forever. The order matters: the tab must be right
    // before the page, and the page before the place.
    int nTab = 0, nPage = 0, nPlace = 0;
    ASSERT_TRUE(FindRow(nRow, nTab, nPage, nPlace)) << "row " << nRow << " is in no tab";
    for (int i = 0; i < 8 && !(Menu().FocusState() & MF_TABS); ++i) MenuKey(VK_UP);
    ASSERT_TRUE(Menu().FocusState() & MF_TABS);
    // Only the right arrow is used, so a tab to the left of the current one is reached by running
    // past the end of the strip and round to its start.
    for (int i = 0; i < MENU_TABS && Menu().CurrentTab() != nTab; ++i) MenuKey(VK_RIGHT);
    ASSERT_EQ(Menu().CurrentTab(), nTab);
    MenuKey(VK_DOWN);
    for (int i = 0; i < MENU_TAB_PAGES && Menu().CurrentPage() != nPage; ++i) {
      // The right arrow turns a page only while the pager has the focus, so the focus is brought
      // back there before each turn.
      for (int k = 0; k < 8 && !(Menu().FocusState() & MF_PAGER); ++k) MenuKey(VK_UP);
      ASSERT_TRUE(Menu().FocusState() & MF_PAGER);
      MenuKey(VK_RIGHT);
    }
    ASSERT_EQ(Menu().CurrentPage(), nPage);
    for (int i = 0; i < 8 && Menu().FocusPlace() != nPlace; ++i) MenuKey(VK_DOWN);
    // Compares the row itself and not just its place, since the same place exists on every page
    // and tab.
    ASSERT_EQ(Menu().FocusedRow(), nRow);
  }
  // Opens the row's list, walks to the option (over list pages) and confirms it with Enter.
  void ChooseByKeys(int nRow, int nOption) {
    ASSERT_NO_FATAL_FAILURE(GoToRow(nRow));
    MenuKey(VK_RETURN);
    ASSERT_TRUE(Menu().HasSubList()) << "row " << nRow << " opens no list";
    // The entries cover all pages of the list in one sequence, including the markers that lead to
    // the next or previous page.
    const std::vector<MenuListEntry>& list = Menu().ListEntries();
    int nAt = -1;
    // The position has to be searched for, because an option's number need not be its index:
    // markers take up places and some options may not be offered.
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].kind == MenuListEntry::kOption && list[i].nOption == nOption) nAt = static_cast<int>(i);
    ASSERT_GE(nAt, 0) << "option " << nOption << " is not offered";
    for (int i = 0; i < MENU_LIST_PAGES && Menu().ListPage() != nAt / MENU_LIST_PLACES; ++i) {
      // Picks the marker by direction. With the list on page 0 and the option on page 1, the walk
      // looks for the next-page marker; in the opposite case it looks for the previous-page one.
      const MenuListEntry::Kind marker =
          Menu().ListPage() < nAt / MENU_LIST_PLACES ? MenuListEntry::kNextPage : MenuListEntry::kPreviousPage;
      for (int k = 0; k < MENU_LIST_PLACES; ++k) {
        // Turns the focus, which counts within the shown page, into an index in the whole list, so
        // that the entry's kind can be looked up.
        const int nFocused = Menu().ListPage() * MENU_LIST_PLACES + Menu().ListFocus();
        if (list[static_cast<size_t>(nFocused)].kind == marker) break;
        MenuKey(VK_DOWN);
      }
      // Enter on a marker turns the page and leaves the list open, whereas Enter on an option, as
      // at the end of this method, chooses it and closes the list.
      MenuKey(VK_RETURN);
    }
    ASSERT_EQ(Menu().ListPage(), nAt / MENU_LIST_PLACES);
    for (int k = 0; k < MENU_LIST_PLACES && Menu().ListFocus() != nAt % MENU_LIST_PLACES; ++k) MenuKey(VK_DOWN);
    ASSERT_EQ(Menu().ListFocus(), nAt % MENU_LIST_PLACES);
    MenuKey(VK_RETURN);
    EXPECT_FALSE(Menu().HasSubList());
  }
  // A tap on a menu-panel item, in window coordinates of the current grip.
  void TapItem(LONG nId) {
    COsdItem* pItem = App().m_osd.m_MenuPanel.FindItem(nId);
    ASSERT_NE(pItem, nullptr) << nId;
    ASSERT_FALSE(pItem->IsHidden()) << nId;
    // The rectangle is fetched first and then converted in place for the current grip; the tap
    // goes to the centre of the converted rectangle.
    RECT rc = pItem->GetScreenRect();
    pItem->ToScreenRect(rc);
    const LPARAM lPoint = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    // Each Post pumps, so the press is fully handled before the release is queued.
    Post(WM_LBUTTONDOWN, 0, lPoint);
    Post(WM_LBUTTONUP, 0, lPoint);
  }
};

// One row of the key test. inProgram is asked once the menu is closed but before saving,
// inRegistry after SaveSettings. The latter also receives the application, for settings that are
// compared with the live value or stored outside the preferences block.
struct KeyCase {
  const char* pszName;
  int nProfile;  // the profile whose layout shows the row
  int nRow;
  int nOption;
  std::function<bool(const CZOCameraApp&)> inProgram;
  std::function<bool(const CZOCameraApp&, const PreferenceValues&)> inRegistry;
};

TEST_F(MenuKeys, EveryRowChangesItsSettingThroughKeys) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // Starts away from 1, so that the image number case can show the reset to 1.
  App().m_prefs.nImageFileNumber = 42;
  // The cases run in order on one application and keep each other's changes: "effect back" undoes
  // what "effect" set. nOption is the option's number, not the stored value: effect option 2
  // stores 4 and option 0 stores 1. For on/off rows option 0 is on and option 1 is off, so "date
  // stamp" expects true after 0 and "shutter sound" expects false after 1.
  const KeyCase aCases[] = {
      {"self-timer", kPhoto, MENU_ROW_SELF_TIMER, 2, [](auto& a) { return a.m_nSelfTimer == 2; },
       [](auto&, auto&) { return true; }},
      {"white balance", kPhoto, MENU_ROW_WHITE_BALANCE, 3, [](auto& a) { return a.m_prefs.byWhiteBalance == 4; },
       [](auto&, auto& s) { return s.byWhiteBalance == 4; }},
      {"effect", kPhoto, MENU_ROW_EFFECT, 2, [](auto& a) { return a.m_prefs.byEffect == 4; },
       [](auto&, auto& s) { return s.byEffect == 4; }},
      {"effect back", kPhoto, MENU_ROW_EFFECT, 0, [](auto& a) { return a.m_prefs.byEffect == 1; },
       [](auto&, auto& s) { return s.byEffect == 1; }},
      {"photo size", kPhoto, MENU_ROW_PHOTO_SIZE, 2,
       [](auto& a) { return a.m_aProfiles[kPhoto].anCaptSize[0] == 64 && a.CurrentCaptureSize() == 64; },
       [](auto&, auto&) { return StoredProfileValue(1, u"MainCamCaptSize") == 64; }},
      {"quality", kPhoto, MENU_ROW_JPEG_QUALITY, 0, [](auto& a) { return a.m_prefs.chJpegQuality == 'A'; },
       [](auto&, auto& s) { return s.chJpegQuality == 'A'; }},
      {"date stamp", kPhoto, MENU_ROW_DATE_STAMP, 0, [](auto& a) { return a.m_prefs.bDateStamp(); },
       [](auto&, auto& s) { return s.bDateStamp(); }},
      {"metering", kPhoto, MENU_ROW_METERING, 1, [](auto& a) { return (a.m_prefs.dwMetering & 3) == 1; },
       [](auto&, auto& s) { return (s.dwMetering & 3) == 1; }},
      {"shutter sound", kPhoto, MENU_ROW_SHUTTER_SOUND, 1, [](auto& a) { return !a.m_prefs.bShutterSound(); },
       [](auto&, auto& s) { return !s.bShutterSound(); }},
      {"shoot option", kPhoto, MENU_ROW_SHOOT_OPTION, 1, [](auto& a) { return (a.m_prefs.dwShootOption & 1) != 0; },
       [](auto&, auto& s) { return (s.dwShootOption & 1) != 0; }},
      {"grid", kPhoto, MENU_ROW_GRID, 0, [](auto& a) { return a.m_prefs.bGrid(); },
       [](auto&, auto& s) { return s.bGrid(); }},
      {"backlight", kPhoto, MENU_ROW_BACKLIGHT, 1, [](auto& a) { return a.m_prefs.bKeepBacklight == 0; },
       [](auto&, auto& s) { return s.bKeepBacklight == 0; }},
      {"review", kPhoto, MENU_ROW_ACTION_SCREEN, 0, [](auto& a) { return a.m_prefs.nActionScreen() == 0; },
       [](auto&, auto& s) { return s.nActionScreen() == 0; }},
      {"flicker", kPhoto, MENU_ROW_FLICKER, 2, [](auto& a) { return a.m_prefs.byFlicker == 4; },
       [](auto&, auto& s) { return s.byFlicker == 4; }},
      {"file names", kPhoto, MENU_ROW_FILENAME_TYPE, 2, [](auto& a) { return a.m_prefs.nFilenameType() == 2; },
       [](auto&, auto& s) { return s.nFilenameType() == 2; }},
      {"image number", kPhoto, MENU_ROW_IMAGE_NUMBER, 1, [](auto& a) { return a.m_prefs.nImageFileNumber == 1; },
       [](auto&, auto& s) { return s.nImageFileNumber == 1; }},
      {"video size", kVideo, MENU_ROW_VIDEO_SIZE, 1,
       [](auto& a) { return a.m_aProfiles[kVideo].anCaptSize[0] == 8; },
       [](auto&, auto&) { return StoredProfileValue(2, u"MainCamCaptSize") == 8; }},
      {"record audio", kVideo, MENU_ROW_RECORD_AUDIO, 1, [](auto& a) { return !a.m_prefs.bRecordAudio(); },
       [](auto&, auto& s) { return !s.bRecordAudio(); }},
      {"video number", kVideo, MENU_ROW_VIDEO_NUMBER, 1, [](auto& a) { return a.m_prefs.nVideoFileNumber == 1; },
       [](auto&, auto& s) { return s.nVideoFileNumber == 1; }},
      {"snap direction", kPanorama, MENU_ROW_SNAP_DIRECTION, 2,
       [](auto& a) { return a.m_prefs.nSnapDirection() == 2; },
       [](auto&, auto& s) { return s.nSnapDirection() == 2; }},
      {"panorama shots", kPanorama, MENU_ROW_PANORAMA_SHOTS, 3,
       [](auto& a) { return a.m_prefs.nPanoramaShots() == 6; },
       [](auto&, auto& s) { return s.nPanoramaShots() == 6; }},
      {"auto stitch", kPanorama, MENU_ROW_AUTO_STITCH, 1, [](auto& a) { return !a.m_prefs.bAutoStitch(); },
       [](auto&, auto& s) { return !s.bAutoStitch(); }},
      {"sport count", kSports, MENU_ROW_SPORTS_COUNT, 1, [](auto& a) { return a.m_prefs.nSportCount() == 5; },
       [](auto&, auto& s) { return s.nSportCount() == 5; }},
      {"burst interval", kBurst, MENU_ROW_BURST_INTERVAL, 2, [](auto& a) { return a.m_prefs.nBurstIntervalMs == 400; },
       [](auto&, auto& s) { return s.nBurstIntervalMs == 400; }},
      {"capture mode", kPhoto, MENU_ROW_CAPTURE_MODE, 1,
       [](auto& a) { return a.CurrentCaptureProfile()->dwType == CAPTURE_TYPE_VIDEO; },
       [](auto& a, auto& s) { return s.nProfileIndex() == a.m_prefs.nProfileIndex(); }},
  };
  for (const KeyCase& c : aCases) {
    SCOPED_TRACE(c.pszName);
    // The profile is selected before the menu opens, because the layout that FindRow searches
    // depends on it.
    ASSERT_NO_FATAL_FAILURE(UseProfile(c.nProfile));
    ASSERT_NO_FATAL_FAILURE(OpenMenu());
    ASSERT_NO_FATAL_FAILURE(ChooseByKeys(c.nRow, c.nOption));
    ASSERT_NO_FATAL_FAILURE(CloseMenu());
    EXPECT_TRUE(c.inProgram(App()));
    // Saving inside the loop lets the registry check see this case's value rather than only the
    // final state.
    SaveSettings(App());
    EXPECT_TRUE(c.inRegistry(App(), StoredBlock(App())));
  }
}

// A sample of rows by taps: the tab icon, the row's value, the option entry, the close button.
TEST_F(MenuKeys, RowsChangeByTapsOnTabsRowsAndOptions) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // A start value other than the 4 expected at the end, so the tap on the flicker option has to
  // make the change.
  App().m_prefs.byFlicker = 2;
  ASSERT_NO_FATAL_FAILURE(OpenMenu());
  // The picture tab (icon 14048), the quality row, option 3 (super fine).
  ASSERT_NO_FATAL_FAILURE(TapItem(14048));
  EXPECT_EQ(Menu().CurrentTab(), 3);
  int nTab = 0, nPage = 0, nPlace = 0;
  ASSERT_TRUE(FindRow(MENU_ROW_JPEG_QUALITY, nTab, nPage, nPlace));
  // Item ids run by place on the shown page and do not name the row, so the tap hits the right row
  // only while that row's tab and page are showing.
  ASSERT_NO_FATAL_FAILURE(TapItem(MENU_ITEM_VALUE + nPlace));
  ASSERT_TRUE(Menu().HasSubList());
  ASSERT_NO_FATAL_FAILURE(TapItem(MENU_ITEM_ENTRY + 3));
  EXPECT_FALSE(Menu().HasSubList());
  // Read while the menu is still open; the preferences themselves are checked after the close
  // button.
  EXPECT_EQ(Menu().GetItemValue(MENU_ROW_JPEG_QUALITY), 'Z');
  // A tap beside an open list closes it without a choice.
  ASSERT_TRUE(FindRow(MENU_ROW_DATE_STAMP, nTab, nPage, nPlace));
  ASSERT_NO_FATAL_FAILURE(TapItem(MENU_ITEM_LABEL + nPlace));
  ASSERT_TRUE(Menu().HasSubList());
  // Only the press is posted, so the list has to close on the button going down, without waiting
  // for the release.
  Post(WM_LBUTTONDOWN, 0, MAKELPARAM(10, 10));
  EXPECT_FALSE(Menu().HasSubList());
  // The settings tab through the previous-tab arrow, its second page through the page arrow.
  ASSERT_NO_FATAL_FAILURE(TapItem(MENU_ITEM_PREVIOUS_TAB));
  EXPECT_EQ(Menu().CurrentTab(), 2);
  ASSERT_NO_FATAL_FAILURE(TapItem(14050));
  ASSERT_NO_FATAL_FAILURE(TapItem(MENU_ITEM_PAGE_DOWN));
  EXPECT_EQ(Menu().CurrentPage(), 1);
  ASSERT_TRUE(FindRow(MENU_ROW_FLICKER, nTab, nPage, nPlace));
  ASSERT_NO_FATAL_FAILURE(TapItem(MENU_ITEM_LABEL + nPlace));
  // Without flicker detection the list offers 50 Hz and 60 Hz only: the second entry is 60 Hz.
  ASSERT_NO_FATAL_FAILURE(TapItem(MENU_ITEM_ENTRY + 1));
  ASSERT_NO_FATAL_FAILURE(TapItem(MENU_ITEM_CLOSE));
  EXPECT_FALSE(HasMode(CM_MENU));
  EXPECT_EQ(App().m_prefs.chJpegQuality, 'Z');
  // The second entry gives the same value, 4, that the key test gets from flicker option 2: an
  // entry's place in the list is not its option number.
  EXPECT_EQ(App().m_prefs.byFlicker, 4);
  SaveSettings(App());
  const PreferenceValues stored = StoredBlock(App());
  EXPECT_EQ(stored.chJpegQuality, 'Z');
  EXPECT_EQ(stored.byFlicker, 4);
}

TEST_F(MenuKeys, LockedRowsBeepWhileServingAnotherProgram) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  // Set before the menu opens and cleared at the end of the test, so that the fixture closes the
  // application without this mode.
  App().SetModeFlags(CM_IPC, true);
  ASSERT_NO_FATAL_FAILURE(OpenMenu());
  const int nSize = App().m_aProfiles[kPhoto].anCaptSize[0];
  ASSERT_NO_FATAL_FAILURE(GoToRow(MENU_ROW_PHOTO_SIZE));
  // The trace holds the whole run, so the beeps are counted just before Enter and compared with
  // one more afterwards. Counting after GoToRow keeps the walk to the row out of the difference.
  const int nBeeps = TraceCount("MessageBeep(0xFFFFFFFF)");
  MenuKey(VK_RETURN);
  EXPECT_FALSE(Menu().HasSubList());
  EXPECT_EQ(TraceCount("MessageBeep(0xFFFFFFFF)"), nBeeps + 1);
  // A row that stays a list still opens.
  ASSERT_NO_FATAL_FAILURE(ChooseByKeys(MENU_ROW_JPEG_QUALITY, 1));
  ASSERT_NO_FATAL_FAILURE(CloseMenu());
  // The size noted before the locked row was tried must still be there after another row was
  // changed and the menu closed.
  EXPECT_EQ(App().m_aProfiles[kPhoto].anCaptSize[0], nSize);
  EXPECT_EQ(App().m_prefs.chJpegQuality, 'K');
  App().SetModeFlags(CM_IPC, false);
}

TEST_F(MenuKeys, ThePictureAdjustmentPageChangesTheDriversLevelAndCancelRestoresIt) {
  ASSERT_NO_FATAL_FAILURE(StartPreview());
  ASSERT_NO_FATAL_FAILURE(OpenMenu());
  ASSERT_NO_FATAL_FAILURE(GoToRow(MENU_ROW_ADJUST));
  MenuKey(VK_RETURN);
  // Enter on this row leads to the adjustment page instead of a list of options, which is why
  // ChooseByKeys is not used here.
  ASSERT_TRUE(Menu().FocusState() & MF_ADJUST);
  const int nBefore = Menu().GetItemValue(MENU_ROW_ADJUST);
  MenuKey(VK_RIGHT);  // posts the plus command; the answer writes the driver's contrast
  // At the highest level the plus command must leave the value where it is, so the expectation is
  // capped and holds for any starting level.
  EXPECT_EQ(Menu().GetItemValue(MENU_ROW_ADJUST), std::min(nBefore + 1, MENU_ADJUST_MAX_LEVEL));
  EXPECT_TRUE(TraceHas("menu answer 4"));
  // The preference counts one higher than the menu: a menu level of 2 is stored as 3.
  EXPECT_EQ(App().m_prefs.anLevel[LEVEL_CONTRAST], Menu().GetItemValue(MENU_ROW_ADJUST) + 1);
  // Cancel restores the levels of the page's opening.
  ASSERT_NO_FATAL_FAILURE(TapItem(MENU_ITEM_ADJUST_CANCEL));
  EXPECT_FALSE(Menu().HasSubList());
  EXPECT_EQ(Menu().GetItemValue(MENU_ROW_ADJUST), nBefore);
  ASSERT_NO_FATAL_FAILURE(CloseMenu());
}

}  // namespace
}  // namespace app_test
