// InitOsd: the resource library, both panels from their tables, labels, about logo and fonts.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "osd/osd_image_item.h"
#include "osd/osd_text_item.h"
#include "osd_layout_support.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/text/string_table.h"

using namespace osd_test;

namespace {

// Gives null both when the panel has no such item and when the item is not a text item, so callers
// name ids that are known to be captions.
COsdTextItem* Text(COsdPanel& panel, LONG nId) {
  return dynamic_cast<COsdTextItem*>(panel.FindItem(nId));
}

// Reads the log afresh on each call and so sees lines written since the last one. A log that does
// not exist gives an empty string.
std::string TraceLog() {
  std::ifstream in(platform::deviceFolder() / "trace.log");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

using InitOsd = OsdLayoutTest;

TEST_F(InitOsd, BuildsBothPanelsFromTheirTables) {
  COsdDisplay osd(m_host);
  ASSERT_EQ(osd.InitOsd(OSD_MAIN_PANEL | OSD_MENU_PANEL), 1);
  // Both panels give 7, and the main panel alone gives 5 in the tests below, so the menu panel
  // accounts for the bit of value 2.
  EXPECT_EQ(osd.m_dwOsdCreated, 7u);
  EXPECT_EQ(osd.ResourceLibrary(), m_pack.Load());
  EXPECT_EQ(osd.m_MainPanel.GetItemCount(), OSD_MAIN_ROWS - 1);  // the end row makes no item
  EXPECT_EQ(osd.m_MenuPanel.GetItemCount(), OSD_MENU_ROWS);
  EXPECT_EQ(osd.ActivePanel(), &osd.m_MainPanel);
  // Building a panel shows nothing: the items start hidden, and they already carry the grip's
  // rotation and coordinate type and the screen size.
  for (COsdPanel* pPanel : {&osd.m_MainPanel, &osd.m_MenuPanel}) {
    for (int i = 0; i < pPanel->GetItemCount(); ++i) {
      COsdItem* pItem = pPanel->GetItem(i);
      SCOPED_TRACE(pItem->GetId());
      EXPECT_TRUE(pItem->IsHidden());
      EXPECT_EQ(pItem->GetRotation(), 1);
      EXPECT_EQ(pItem->GetCoordinateType(), 0);
      EXPECT_EQ(pItem->GetScreenWidth(), 240);
      EXPECT_EQ(pItem->GetScreenHeight(), 320);
    }
  }
  for (int i = 0; i < osd.m_MainPanel.GetItemCount(); ++i)
    EXPECT_EQ(osd.m_MainPanel.GetItem(i)->GetColorKey(), 0x000800u);
  // The menu keeps its own keys (the about page's black, the rows' 0x000008).
  EXPECT_EQ(osd.m_MenuPanel.FindItem(14001)->GetColorKey(), 0x000000u);
  EXPECT_EQ(osd.m_MenuPanel.FindItem(15013)->GetColorKey(), 0x000008u);
  // One layout pass for the grip in use, for the menu and the box as well.
  EXPECT_EQ(m_host.m_aMenuLayouts, std::vector<int>{1});
  EXPECT_EQ(m_host.m_aBoxLayouts, std::vector<int>{1});

  // Labels from the language strings, the suspended notice in the box colours.
  EXPECT_EQ(Text(osd.m_MainPanel, 6017)->GetText(), u"Album");
  EXPECT_EQ(Text(osd.m_MainPanel, 6019)->GetText(), u"Size");
  EXPECT_EQ(Text(osd.m_MainPanel, 6022)->GetText(), u"Self-timer");
  COsdTextItem* pNotice = Text(osd.m_MainPanel, 6004);
  EXPECT_EQ(pNotice->GetText(), u"Camera paused");
  EXPECT_EQ(pNotice->GetBkColor(), 0xE4BB9Bu);
  EXPECT_EQ(pNotice->GetFrameColor(), 0x7F7F7Fu);
  EXPECT_EQ(pNotice->GetTextColor(), 0xFFFFFFu);
  // The guard around the labels is cleared again.
  EXPECT_EQ(osd.m_nDuringUpdateOsd, 0);

  // A second call only fills in what is missing.
  EXPECT_EQ(osd.InitOsd(OSD_MAIN_PANEL | OSD_MENU_PANEL), 1);
  // Still the single layout of the first call: with both panels present, the second call returns
  // success without laying out again.
  EXPECT_EQ(m_host.m_aMenuLayouts.size(), 1u);
}

TEST_F(InitOsd, BoxColoursComeFromTheRegistry) {
  // Written before InitOsd, which gives the notice its colours while it builds the panel. Without
  // these values the notice gets the colours checked in the first test.
  RegWriteDword(u"SOFTWARE\\Tarsk\\Camera\\OSDMenu\\MsgBoxBK", 0x123456, HKEY_LOCAL_MACHINE);
  RegWriteDword(u"SOFTWARE\\Tarsk\\Camera\\OSDMenu\\MsgBoxTxt", 0x00FF00, HKEY_LOCAL_MACHINE);
  COsdDisplay osd(m_host);
  ASSERT_EQ(osd.InitOsd(OSD_MAIN_PANEL), 1);
  EXPECT_EQ(osd.m_dwOsdCreated, 5u);
  EXPECT_EQ(Text(osd.m_MainPanel, 6004)->GetBkColor(), 0x123456u);
  EXPECT_EQ(Text(osd.m_MainPanel, 6004)->GetTextColor(), 0x00FF00u);
}

TEST_F(InitOsd, RefusesWithoutTheManagersOrFlags) {
  COsdDisplay osd(m_host);
  // Without a panel flag there is nothing to build, and the call fails although both managers are
  // there.
  EXPECT_EQ(osd.InitOsd(0), 0);
  m_host.m_bMenuManager = false;
  EXPECT_EQ(osd.InitOsd(3), 0);
  m_host.m_bMenuManager = true;
  // Each manager is taken away on its own, since either one missing must be enough to refuse.
  m_host.m_bBoxManager = false;
  EXPECT_EQ(osd.InitOsd(3), 0);
  // The refusal comes before any work: no panel is marked as created and no layout was asked for.
  EXPECT_EQ(osd.m_dwOsdCreated, 0u);
  EXPECT_TRUE(m_host.m_aMenuLayouts.empty());
}

TEST_F(InitOsd, AMainPanelPictureThatFailsFailsTheOsd) {
  // An empty file takes the picture's place in the pack, so the item that needs it cannot be made.
  m_pack.AddFile(1506, {});  // the control-bar background
  COsdDisplay osd(m_host);
  // Both panels are asked for, but the failing main panel ends the call, and nothing is marked as
  // created, not even the menu.
  EXPECT_EQ(osd.InitOsd(3), 0);
  EXPECT_EQ(osd.m_dwOsdCreated, 0u);
  EXPECT_FALSE(osd.m_MainPanel.IsCreated());
  EXPECT_NE(TraceLog().find("TEXT(\"[Cam-AP]("), std::string::npos);
  EXPECT_NE(TraceLog().find(")OSD SetupControls Fail \\n\")"), std::string::npos);
}

TEST_F(InitOsd, AMenuPanelThatFailsLeavesTheMainPanel) {
  m_pack.AddFile(1450, {});  // the menu's close button
  COsdDisplay osd(m_host);
  // The menu's failure has a result of its own, different from the 0 of a failed main panel,
  // because the caller can go on with the main panel alone.
  EXPECT_EQ(osd.InitOsd(3), OSD_INIT_MENU_FAILED);
  EXPECT_EQ(osd.m_dwOsdCreated, 5u);
  EXPECT_TRUE(osd.m_MainPanel.IsCreated());
  // Messages may still be sent to the missing panel. They answer 0, so callers need not test for
  // it first.
  EXPECT_EQ(osd.m_MenuPanel.SendItemMessage(14000, OSDM_SHOW, 1), 0);
}

TEST_F(InitOsd, AnUnloadableResourceLibraryFallsBackToTheStringsModule) {
  RegWriteString(u"SOFTWARE\\Tarsk\\Camera\\Common\\RCDLL", u"Missing.dll", HKEY_LOCAL_MACHINE);
  // Names the pack as the strings module, which is what LoadResourceLibrary falls back to when the
  // library named in the registry cannot be loaded. It has to be set before that call.
  InitErrorReporting(nullptr, m_pack.Load(), 0);
  COsdDisplay osd(m_host);
  EXPECT_EQ(osd.LoadResourceLibrary(), m_pack.Load());
  // The pack has every picture, so the panels build from the stand-in.
  EXPECT_EQ(osd.InitOsd(3), 1);
}

TEST_F(InitOsd, IconIdChoosesTheAboutLogo) {
  struct Case {
    bool bSet;
    DWORD dwIconId;
    LONG nPicture;
  };
  // The case without a registry value must come first, because the values written by later cases
  // stay. The pictures do not follow the order of the ids: 1 gives 1490 and 2 gives 1489. An id
  // outside 0 to 3, such as 7, gives the same logo as 0.
  const Case kCases[] = {{false, 0, 1488}, {true, 0, 1488}, {true, 1, 1490},
                         {true, 2, 1489},  {true, 3, 1491}, {true, 7, 1488}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.dwIconId);
    if (c.bSet) RegWriteDword(u"SOFTWARE\\Tarsk\\Camera\\Common\\IconID", c.dwIconId, HKEY_LOCAL_MACHINE);
    COsdDisplay osd(m_host);
    ASSERT_EQ(osd.InitOsd(3), 1);
    EXPECT_EQ(osd.m_MenuPanel.SendItemMessage(14001, OSDM_GETIMAGE), c.nPicture);
  }
}

TEST_F(InitOsd, CaptionsKeepTheirTableTextOnlyWhereTheLanguageSaysSo) {
  // 35041 and 13035 are missing: the soft key keeps "Album", the size caption becomes empty.
  UseStrings("35042\tMenu X\n35043\tExposure\n13033\tWB\n");
  // The strings are set up before this point because InitOsd puts the captions in while it builds
  // the panel.
  COsdDisplay osd(m_host);
  ASSERT_EQ(osd.InitOsd(OSD_MAIN_PANEL), 1);
  EXPECT_EQ(Text(osd.m_MainPanel, 6017)->GetText(), u"Album");
  EXPECT_EQ(Text(osd.m_MainPanel, 6018)->GetText(), u"Menu X");
  EXPECT_EQ(Text(osd.m_MainPanel, 6024)->GetText(), u"Exposure");
  // Unlike the soft key, this caption does not fall back to its table text when the string is
  // missing.
  EXPECT_TRUE(Text(osd.m_MainPanel, 6019)->GetText().IsEmpty());
  EXPECT_EQ(Text(osd.m_MainPanel, 6020)->GetText(), u"WB");
}

class AboutTitle : public OsdLayoutTest {
 protected:
  // A string table is read once per module, so each title needs a test of its own.
  void Check(const char* pszTitle, bool bBeside) {
    UseStrings(std::string("35040\t") + pszTitle + "\n");
    COsdDisplay osd(m_host);
    // Read before InitOsd, which moves this row in the table itself. Read afterwards, the shift
    // could not be seen.
    const LONG nX15006 = osd.m_MenuTable.Row(15006)->nX0;
    ASSERT_EQ(osd.InitOsd(3), 1);
    // The title has two rows, one for each place, and the one not in use is parked at 400, 400,
    // outside the 240 by 320 screen. Both rows are checked in both tests, so the title can neither
    // vanish nor appear twice.
    const OsdItemDesc& centred = *osd.m_MenuTable.Row(15005);
    const OsdItemDesc& beside = *osd.m_MenuTable.Row(15025);
    EXPECT_EQ(osd.m_bAboutTitle != 0, bBeside);
    EXPECT_EQ(centred.nX0 == 400 && centred.nY0 == 400, bBeside);
    // The row beside the logo is parked through nY1 and nX2 as well, so more than its first pair
    // of coordinates has to be checked.
    EXPECT_EQ(beside.nX0 == 400 && beside.nY0 == 400 && beside.nY1 == 400 && beside.nX2 == 400, !bBeside);
    EXPECT_EQ(osd.m_nAboutShift, bBeside ? 18 : 0);
    // The row moves left by exactly the shift: 18 with the title beside the logo, 0 with the title
    // centred.
    EXPECT_EQ(osd.m_MenuTable.Row(15006)->nX0, nX15006 - osd.m_nAboutShift);
  }
};

TEST_F(AboutTitle, AWideTitleMovesBesideTheLogo) {
  Check("A rather long title for the about page", true);
}

TEST_F(AboutTitle, ANarrowTitleStaysCentred) {
  Check("Ab", false);
}

TEST_F(InitOsd, AsianLanguagesGetLighterMenuFonts) {
  struct Case {
    DWORD dwLanguage;
    bool bTuned;
  };
  // Two languages get the lighter fonts. 1042 is close to them in number but keeps the normal
  // ones, so the choice is by single values and not by a range.
  const Case kCases[] = {{1041, true}, {1028, true}, {0x0409, false}, {1042, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.dwLanguage);
    RegWriteDword(u"MUI\\CurLang", c.dwLanguage, HKEY_CURRENT_USER);
    // Has to follow each change of the registry value, so that the next display sees the new
    // language and not the one of the case before.
    platform::forgetUiLanguages();
    COsdDisplay osd(m_host);
    ASSERT_EQ(osd.InitOsd(3), 1);
    for (LONG nId : {15013, 15019, 15024, 15034, 15041}) {
      const int nRow = osd.m_MenuTable.FindRow(nId);
      EXPECT_EQ(osd.m_MenuTable.TextExtraAt(nRow)->nFontWeight, c.bTuned ? 400 : 600) << nId;
    }
    // This row keeps 800 for all four languages: the tuning picks out certain menu rows and leaves
    // the rest.
    EXPECT_EQ(osd.m_MenuTable.TextExtraAt(osd.m_MenuTable.FindRow(15012))->nFontWeight, 800);
    // On the main panel the tuned captions get lighter and also taller: weight 800 becomes 400,
    // and height 10 becomes 12.
    for (LONG nId : {6016, 6017, 6018, 6019, 6020, 6021, 6022, 6023}) {
      const OsdTextExtra& text = *osd.m_MainTable.TextExtraAt(osd.m_MainTable.FindRow(nId));
      EXPECT_EQ(text.nFontWeight, c.bTuned ? 400 : 800) << nId;
      EXPECT_EQ(text.nFontHeight, c.bTuned ? 12 : 10) << nId;
    }
    // The scan of the main table ends at 6022: the EV caption after it keeps its font.
    EXPECT_EQ(osd.m_MainTable.TextExtraAt(osd.m_MainTable.FindRow(6024))->nFontWeight, 800);
  }
  // The registry value outlives the test, so the language is put back for whatever runs next.
  RegWriteDword(u"MUI\\CurLang", 0x0409, HKEY_CURRENT_USER);
  platform::forgetUiLanguages();
}

}  // namespace
