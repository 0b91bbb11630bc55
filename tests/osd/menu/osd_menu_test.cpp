// COsdMenu on a real menu panel: tabs, pages with their wrap, rows removed per device, option
// lists with their pages and markers, the row rules, and a stored option outside its mask.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "osd/layout/osd_layout_support.h"
#include "osd/osd_menu.h"
#include "osd/osd_menu_items.h"

namespace osd_test {
namespace {

class OsdMenuTest : public OsdLayoutTest {
 protected:
  // The device's camera and sound scheme as the menu reads them when it is attached.
  void Build(bool bSecondCamera = true, bool bSoundScheme = false) {
    RegWriteDword(u"Drivers\\BuiltIn\\Camera\\SensorType", bSecondCamera ? 0x1004 : 0x4, HKEY_LOCAL_MACHINE);
    RegWriteDword(u"SOFTWARE\\Tarsk\\Camera\\Captparam\\FES", bSoundScheme ? 1 : 0, HKEY_LOCAL_MACHINE);
    m_pOsd = std::make_unique<COsdDisplay>(m_host);
    m_pMenu = std::make_unique<COsdMenu>(*m_pOsd);
    m_pMenu->Attach(m_window.Handle(), 2, TRUE, 147, 150);
    ASSERT_EQ(m_pOsd->InitOsd(OSD_MAIN_PANEL | OSD_MENU_PANEL), 1);
    m_pOsd->ActivateMenuPanel(true);
    // The photo mode, a shown value in every row the photo layout holds.
    ASSERT_TRUE(m_pMenu->SetItemValue(MENU_ROW_CAPTURE_MODE, 0, 0x3FF));
  }
  COsdMenu& Menu() { return *m_pMenu; }
  int Beeps(const std::string& code) {
    std::ifstream in(m_pack.Device().root() / "trace.log");
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    const std::string needle = "MessageBeep(" + code + ")";
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
  }
  // Focus the tab strip and select a tab.
  void ToTab(int nTab) {
    for (int i = 0; i < 8 && !(Menu().FocusState() & MF_TABS); ++i) Menu().OnKey(VK_UP);
    Menu().OnCommand(static_cast<UINT>(Menu().Tab(nTab).nIcon), 0);
    ASSERT_EQ(Menu().CurrentTab(), nTab);
    Menu().OnKey(VK_DOWN);
  }
  void ToPager() {
    for (int i = 0; i < 8 && !(Menu().FocusState() & MF_PAGER); ++i) Menu().OnKey(VK_UP);
    ASSERT_TRUE(Menu().FocusState() & MF_PAGER);
  }
  void ToRow(int nRow) {
    for (int i = 0; i < 8 && Menu().FocusedRow() != nRow; ++i) Menu().OnKey(VK_DOWN);
    ASSERT_EQ(Menu().FocusedRow(), nRow);
  }
  int TabOf(LONG nIcon) {
    for (int nTab = 0; nTab < MENU_TABS; ++nTab)
      if (Menu().Tab(nTab).nIcon == nIcon) return nTab;
    return -1;
  }
  bool Visible(LONG nId) { return m_pOsd->m_MenuPanel.SendItemMessage(nId, OSDM_ISVISIBLE) != 0; }

  std::unique_ptr<COsdDisplay> m_pOsd;
  std::unique_ptr<COsdMenu> m_pMenu;
};

TEST_F(OsdMenuTest, OpensOnTheFirstTabWithRowsAndClosesEveryItem) {
  ASSERT_NO_FATAL_FAILURE(Build());
  Menu().Open(MENU_VARIANT_MAIN_CAMERA);
  EXPECT_TRUE(Menu().IsOpen());
  EXPECT_EQ(Menu().CurrentTab(), 0);
  EXPECT_EQ(Menu().FocusState(), MF_ROW);
  EXPECT_EQ(Menu().FocusedRow(), MENU_ROW_SELF_TIMER);
  EXPECT_TRUE(Visible(MENU_ITEM_CLOSE));
  EXPECT_TRUE(Visible(MENU_ITEM_LABEL));
  Menu().Close();
  EXPECT_FALSE(Menu().IsOpen());
  for (int i = 0; i < m_pOsd->m_MenuPanel.GetItemCount(); ++i)
    EXPECT_TRUE(m_pOsd->m_MenuPanel.GetItem(i)->IsHidden()) << m_pOsd->m_MenuPanel.GetItem(i)->GetId();
  EXPECT_EQ(Menu().OnKey(VK_DOWN), MENU_KEY_NOT_TAKEN);
  EXPECT_EQ(Menu().OnCommand(MENU_ITEM_CLOSE, 0), MENU_ANSWER_SHELL);

  // The video layout (capture type 1) has no capture tab: the first tab with rows is the storage
  // tab.
  ASSERT_TRUE(Menu().SetItemValue(MENU_ROW_CAPTURE_MODE, 1, 0x3FF));
  Menu().Open(MENU_VARIANT_MAIN_CAMERA);
  EXPECT_EQ(Menu().CurrentTab(), 1);
  EXPECT_FALSE(Menu().IsTabShown(0));
  Menu().Close();
}

TEST_F(OsdMenuTest, TabsWrapAndPagesTurnOnlyInLongTabs) {
  ASSERT_NO_FATAL_FAILURE(Build());
  Menu().Open(MENU_VARIANT_MAIN_CAMERA);
  // Previous from the first tab is the last one.
  Menu().OnKey(VK_UP);
  ASSERT_TRUE(Menu().FocusState() & MF_TABS);
  Menu().OnCommand(MENU_ITEM_PREVIOUS_TAB, 0);
  EXPECT_EQ(Menu().CurrentTab(), 5);
  Menu().OnCommand(MENU_ITEM_NEXT_TAB, 0);
  EXPECT_EQ(Menu().CurrentTab(), 0);

  // The settings tab: three pages (6 + 6 + 3 entries), turning both ways with wrap.
  ASSERT_NO_FATAL_FAILURE(ToTab(5));
  EXPECT_EQ(Menu().TabPageCount(5), 3);
  ASSERT_NO_FATAL_FAILURE(ToPager());
  Menu().OnKey(VK_LEFT);
  EXPECT_EQ(Menu().CurrentPage(), 2);
  EXPECT_EQ(Menu().FocusState(), MF_PAGER);
  Menu().OnKey(VK_RIGHT);
  EXPECT_EQ(Menu().CurrentPage(), 0);
  Menu().OnKey(VK_RIGHT);
  EXPECT_EQ(Menu().CurrentPage(), 1);
  EXPECT_EQ(Menu().RowAtPlace(0), MENU_ROW_ACTION_SCREEN);

  // A tab of five rows ignores the page arrows.
  ASSERT_NO_FATAL_FAILURE(ToTab(3));
  Menu().OnCommand(MENU_ITEM_PAGE_DOWN, 0);
  EXPECT_EQ(Menu().CurrentPage(), 0);
  // Down from the last row reaches the tab strip, and down again the first row.
  for (int i = 0; i < 5; ++i) Menu().OnKey(VK_DOWN);
  EXPECT_TRUE(Menu().FocusState() & MF_TABS);
  Menu().OnKey(VK_DOWN);
  EXPECT_EQ(Menu().FocusPlace(), 0);
  Menu().Close();
}

TEST_F(OsdMenuTest, RowsTheDeviceLacksAreRemovedAndThePageRowsStayInTheSixthPlace) {
  ASSERT_NO_FATAL_FAILURE(Build(false, true));
  Menu().Open(MENU_VARIANT_MAIN_CAMERA);
  // Without a second camera the camera row is gone and the rows after it move up.
  const MenuTab& picture = Menu().Tab(3);
  EXPECT_EQ(picture.anRows[0], MENU_ROW_PHOTO_SIZE);
  EXPECT_EQ(picture.anRows[1], MENU_ROW_JPEG_QUALITY);
  EXPECT_EQ(Menu().TabRowCount(3), 4);
  // With a sound scheme the shutter-sound row is gone: 11 rows on three pages, five a page.
  const MenuTab& settings = Menu().Tab(5);
  for (int i = 0; i < MENU_TAB_ENTRIES; ++i) {
    const int nRow = settings.anRows[static_cast<size_t>(i)];
    EXPECT_NE(nRow, MENU_ROW_SHUTTER_SOUND);
    EXPECT_EQ(nRow == MENU_ROW_PAGER, i == 5 || i == 11 || i == 17) << "place " << i;
  }
  EXPECT_EQ(settings.anRows[1], MENU_ROW_SHOOT_OPTION);
  EXPECT_EQ(settings.anRows[6], MENU_ROW_FLICKER);
  EXPECT_EQ(settings.anRows[10], MENU_ROW_HELP);
  EXPECT_EQ(settings.anRows[12], MENU_ROW_ABOUT);
  EXPECT_EQ(settings.anRows[13], MENU_NO_ROW);
  EXPECT_EQ(Menu().TabPageCount(5), 3);
  Menu().Close();
}

TEST_F(OsdMenuTest, ALongListHasPagesWithMarkersAndFocusWraps) {
  ASSERT_NO_FATAL_FAILURE(Build());
  ASSERT_TRUE(Menu().SetItemValue(MENU_ROW_CAPTURE_MODE, 0, 0x1FF));  // nine modes
  Menu().Open(MENU_VARIANT_MAIN_CAMERA);
  ASSERT_NO_FATAL_FAILURE(ToTab(TabOf(MENU_MODE_TAB_ICON)));
  Menu().OnKey(VK_RETURN);
  ASSERT_TRUE(Menu().HasSubList());
  const std::vector<MenuListEntry>& list = Menu().ListEntries();
  ASSERT_EQ(list.size(), 11u);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(list[static_cast<size_t>(i)].kind, MenuListEntry::kOption) << i;
  EXPECT_EQ(list[7].kind, MenuListEntry::kNextPage);
  EXPECT_EQ(list[8].kind, MenuListEntry::kPreviousPage);
  EXPECT_EQ(list[10].nNumber, 9);
  EXPECT_EQ(Menu().ListEntriesOnPage(), 8);
  EXPECT_TRUE(Visible(MENU_ITEM_LIST_DOWN));
  EXPECT_TRUE(Visible(MENU_ITEM_MARKER));  // the current mode, first entry
  EXPECT_EQ(Menu().ListFocus(), 0);
  // Up from the first entry wraps to the marker; Enter on it shows the second page.
  Menu().OnKey(VK_UP);
  EXPECT_EQ(Menu().ListFocus(), 7);
  Menu().OnKey(VK_RETURN);
  EXPECT_EQ(Menu().ListPage(), 1);
  EXPECT_EQ(Menu().ListEntriesOnPage(), 3);
  EXPECT_TRUE(Visible(MENU_ITEM_LIST_UP));
  EXPECT_FALSE(Visible(MENU_ITEM_MARKER + 1));  // the current option is on the first page
  // A place beyond the page's entries is refused with the disabled beep.
  const int nBeeps = Beeps("0x1");
  EXPECT_EQ(Menu().OnCommand(MENU_ITEM_ENTRY + 5, 0), MENU_ANSWER_HANDLED);
  EXPECT_EQ(Beeps("0x1"), nBeeps + 1);
  // The last option confirmed: GPS photo (position 8), and the mode tab stays current.
  EXPECT_EQ(Menu().OnCommand(MENU_ITEM_ENTRY + 2, 0), MENU_ANSWER_QUICK);
  EXPECT_EQ(Menu().GetItemValue(MENU_ROW_CAPTURE_MODE), 1 << 8);
  EXPECT_EQ(Menu().Tab(Menu().CurrentTab()).nIcon, MENU_MODE_TAB_ICON);
  EXPECT_EQ(Menu().Tab(3).anRows[0], MENU_ROW_GPS_SIZE);
  Menu().Close();
}

TEST_F(OsdMenuTest, RightInAnOpenListAppliesAndOpensItAgain) {
  ASSERT_NO_FATAL_FAILURE(Build());
  ASSERT_TRUE(Menu().SetItemValue(MENU_ROW_SELF_TIMER, 0, MENU_KEEP_MASK));
  Menu().Open(MENU_VARIANT_MAIN_CAMERA);
  EXPECT_EQ(Menu().OnKey(VK_RIGHT), MENU_KEY_TAKEN);
  ASSERT_TRUE(Menu().HasSubList());
  Menu().OnKey(VK_DOWN);
  EXPECT_EQ(Menu().OnKey(VK_RIGHT), MENU_KEY_APPLY);
  EXPECT_TRUE(Menu().HasSubList());
  EXPECT_EQ(Menu().GetItemValue(MENU_ROW_SELF_TIMER), 1);
  // Left cancels without a choice.
  Menu().OnKey(VK_DOWN);
  EXPECT_EQ(Menu().OnKey(VK_LEFT), MENU_KEY_TAKEN);
  EXPECT_FALSE(Menu().HasSubList());
  EXPECT_EQ(Menu().GetItemValue(MENU_ROW_SELF_TIMER), 1);
  Menu().Close();
}

TEST_F(OsdMenuTest, AColourEffectLocksTheWhiteBalanceAndTheAdjustmentPage) {
  ASSERT_NO_FATAL_FAILURE(Build());
  ASSERT_TRUE(Menu().SetItemValue(MENU_ROW_EFFECT, 4, MENU_KEEP_MASK));  // sepia
  Menu().Open(MENU_VARIANT_MAIN_CAMERA);
  const int nBeeps = Beeps("0xFFFFFFFF");
  ASSERT_NO_FATAL_FAILURE(ToTab(2));
  ASSERT_NO_FATAL_FAILURE(ToRow(MENU_ROW_WHITE_BALANCE));
  Menu().OnKey(VK_RETURN);
  EXPECT_FALSE(Menu().HasSubList());
  ASSERT_NO_FATAL_FAILURE(ToTab(5));
  ASSERT_NO_FATAL_FAILURE(ToPager());
  Menu().OnKey(VK_RIGHT);
  ASSERT_NO_FATAL_FAILURE(ToRow(MENU_ROW_ADJUST));
  Menu().OnKey(VK_RETURN);
  EXPECT_FALSE(Menu().HasSubList());
  EXPECT_EQ(Beeps("0xFFFFFFFF"), nBeeps + 2);

  // Back to no effect: both open again; the adjustment page shows the four levels.
  ASSERT_NO_FATAL_FAILURE(ToTab(2));
  ASSERT_NO_FATAL_FAILURE(ToRow(MENU_ROW_EFFECT));
  Menu().OnKey(VK_RETURN);
  EXPECT_EQ(Menu().OnCommand(MENU_ITEM_ENTRY + 0, 0), MENU_ANSWER_QUICK);
  EXPECT_EQ(Menu().GetItem(MENU_ROW_WHITE_BALANCE).nType, MIT_LIST);
  ASSERT_NO_FATAL_FAILURE(ToRow(MENU_ROW_WHITE_BALANCE));
  Menu().OnKey(VK_RETURN);
  EXPECT_TRUE(Menu().HasSubList());
  Menu().OnKey(VK_LEFT);
  Menu().Close();
}

TEST_F(OsdMenuTest, AStoredOptionOutsideItsMaskIsShownAsTheNearestAndKept) {
  ASSERT_NO_FATAL_FAILURE(Build());
  // Size 1024 (option 7) stored, the profile offering options 0-4 only.
  ASSERT_TRUE(Menu().SetItemValue(MENU_ROW_PHOTO_SIZE, 1024, 0x1F));
  ASSERT_EQ(Menu().GetItem(MENU_ROW_PHOTO_SIZE).nCurrent, 7);
  EXPECT_EQ(Menu().ShownOption(MENU_ROW_PHOTO_SIZE), 4);
  Menu().Open(MENU_VARIANT_MAIN_CAMERA);
  ASSERT_NO_FATAL_FAILURE(ToTab(3));
  ASSERT_NO_FATAL_FAILURE(ToRow(MENU_ROW_PHOTO_SIZE));
  Menu().OnKey(VK_RETURN);
  ASSERT_TRUE(Menu().HasSubList());
  EXPECT_EQ(Menu().ListFocus(), 4);  // the nearest offered size has the focus and the marker
  EXPECT_TRUE(Visible(MENU_ITEM_MARKER + 4));
  Menu().OnKey(VK_LEFT);  // cancelled: nothing is written back
  EXPECT_EQ(Menu().GetItemValue(MENU_ROW_PHOTO_SIZE), 1024);
  Menu().Close();
  EXPECT_EQ(Menu().GetItemValue(MENU_ROW_PHOTO_SIZE), 1024);
}

TEST_F(OsdMenuTest, CounterRowsKeepOrResetTheirNumber) {
  ASSERT_NO_FATAL_FAILURE(Build());
  ASSERT_TRUE(Menu().SetItemValue(MENU_ROW_IMAGE_NUMBER, 57, MENU_KEEP_MASK));
  Menu().Open(MENU_VARIANT_MAIN_CAMERA);
  ASSERT_NO_FATAL_FAILURE(ToTab(5));
  ASSERT_NO_FATAL_FAILURE(ToPager());
  Menu().OnKey(VK_RIGHT);
  ASSERT_NO_FATAL_FAILURE(ToRow(MENU_ROW_IMAGE_NUMBER));
  Menu().OnKey(VK_RETURN);
  ASSERT_EQ(Menu().ListEntries().size(), 2u);
  EXPECT_EQ(Menu().OnKey(VK_RETURN), MENU_KEY_APPLY);  // the first entry: the number kept
  EXPECT_EQ(Menu().GetItemValue(MENU_ROW_IMAGE_NUMBER), 57);
  Menu().OnKey(VK_RETURN);
  Menu().OnKey(VK_DOWN);
  EXPECT_EQ(Menu().OnKey(VK_RETURN), MENU_KEY_APPLY);
  EXPECT_EQ(Menu().GetItemValue(MENU_ROW_IMAGE_NUMBER), 1);
  Menu().Close();
}

TEST_F(OsdMenuTest, LockedRowsOfARequestBeepAndTheFramesTurnWithTheGrip) {
  ASSERT_NO_FATAL_FAILURE(Build());
  Menu().Open(MENU_VARIANT_IPC | MENU_VARIANT_MAIN_CAMERA);
  const int nBeeps = Beeps("0xFFFFFFFF");
  ASSERT_NO_FATAL_FAILURE(ToTab(3));
  ASSERT_NO_FATAL_FAILURE(ToRow(MENU_ROW_PHOTO_SIZE));
  Menu().OnKey(VK_RETURN);
  EXPECT_FALSE(Menu().HasSubList());
  EXPECT_EQ(Beeps("0xFFFFFFFF"), nBeeps + 1);
  Menu().Close();

  const RECT rcNormal = Menu().MenuRect();
  EXPECT_EQ(rcNormal.left, 54);
  Menu().LayoutForOrientation(240, 320, 3, 1);
  EXPECT_EQ(Menu().MenuRect().left, 240 - rcNormal.right);
  EXPECT_EQ(Menu().MenuRect().top, 320 - rcNormal.bottom);
  EXPECT_EQ(Menu().AdjustRect().right, 240 - 36);
  Menu().LayoutForOrientation(240, 320, 1, 1);
  EXPECT_EQ(Menu().MenuRect().left, rcNormal.left);
  EXPECT_EQ(Menu().MenuRect().bottom, rcNormal.bottom);
}

}  // namespace
}  // namespace osd_test
