// The on-screen box on the real main panel: the button sets and where they go, the frame in both
// grips, long texts wrapped inside the frame, the focus list with its wrap-around, the answers of
// every kind of box, and Close putting the items back as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/rect.h"
#include "osd/osd_msg_box.h"
#include "osd/osd_text_item.h"
#include "osd/widgets/osd_test_support.h"

namespace osd_test {
namespace {

constexpr LPCWSTR kLongPath =
    u"\\Storage Card\\My Documents\\My Pictures\\Holiday 2026\\A_very_long_file_name_without_any_spaces_"
    u"at_all_that_runs_on_and_on.jpg";

const char* const kStrings =
    "35000\tCamera\n"
    "35003\tDelete this file?\n"
    "35006\tSelect\n"
    "35007\tCancel\n"
    "35008\tOK\n"
    "35010\tNo\n"
    "35011\tYes\n"
    "35012\tClose\n"
    "35013\tNote\n"
    "35015\tA memory card was inserted. Where should pictures be saved?\n"
    "35016\tDo not ask again\n"
    "30020\tThe picture could not be saved.\n"
    "46022\tThe storage is full.\n";

class MsgBoxTest : public testing::Test {
 protected:
  MsgBoxTest() {
    m_pack.AddTablePictures();
    m_pack.AddStrings(kStrings);
    InitErrorReporting(nullptr, m_pack.Load(), 0);
    m_table = MakeMainPanelTable();
    MirrorTablePositions(m_table, 240, 320);
    m_bBuilt = m_panel.Create(m_window.Handle(), m_pack.Load(), m_table);
    m_panel.SetScreenSize(240, 320);
    SetGrip(1);
    m_box.Create();
    m_window.Settle();
  }
  ~MsgBoxTest() override {
    m_panel.Destroy();
    InitErrorReporting(nullptr, nullptr, 0);
  }

  // The panel and the box laid out for a grip, as the OSD turns them.
  void SetGrip(int nGrip) {
    m_panel.SetOrientation(nGrip, nGrip == 3 ? 2 : 0);
    m_box.LayoutForOrientation(240, 320, nGrip, 1);
    m_window.Settle();
  }
  // The window's composition: the colour key, the box's frame, then the panel's items.
  void Compose() {
    m_surfaces.Clear(kKey555);
    const RECT rcAll = {0, 0, 240, 320};
    m_box.Paint(m_surfaces.Dc(), rcAll);
    RECT rc = rcAll;
    const OsdDrawContext ctx = m_surfaces.Context(rc);
    EXPECT_TRUE(m_panel.Paint(ctx));
  }
  bool Visible(LONG nId) { return m_panel.SendItemMessage(nId, OSDM_ISVISIBLE) != 0; }
  COsdTextItem* Text(LONG nId) { return dynamic_cast<COsdTextItem*>(m_panel.FindItem(nId)); }
  std::u16string TextOf(LONG nId) {
    COsdTextItem* pItem = Text(nId);
    return pItem ? std::u16string(static_cast<LPCWSTR>(pItem->GetText())) : u"";
  }
  std::vector<LONG> VisibleBoxItems() {
    std::vector<LONG> ids;
    for (LONG nId : {19000, 19001, 19002, 19003, 19004, 19005, 19006, 19007, 19008, 20000, 20001,
                     20002, 20003, 20004, 20005, 20006, 20007, 20008, 20009, 20010, 20011, 20012})
      if (Visible(nId)) ids.push_back(nId);
    return ids;
  }
  // Every pixel that the composition changed outside the frame and its four outer lines.
  int PixelsOutsideTheFrame() {
    CRect rcFrame(m_box.PaintedRect());
    rcFrame.InflateRect(COsdMsgBox::FRAME_LINES - 1, COsdMsgBox::FRAME_LINES - 1);
    int n = 0;
    for (LONG y = 0; y < 320; ++y)
      for (LONG x = 0; x < 240; ++x)
        if (!rcFrame.PtInRect(POINT{x, y}) && m_surfaces.Pixel(x, y) != kKey555) ++n;
    return n;
  }
  void ShowStorageChoice(int nOptions, int nFocused, bool bTransparent = false) {
    std::vector<OsdBoxOption> aOptions;
    for (int i = 0; i < nOptions; ++i)
      aOptions.push_back(
          {.strText = CWString(u"Storage ") + CWString(static_cast<WCHAR>(u'1' + i)), .nValue = i + 1});
    static constexpr int kOkCancel[] = {IDS_BOX_OK, IDS_BOX_CANCEL};
    m_box.ShowOptionBox(bTransparent, 35013, 35015, nFocused, aOptions, kOkCancel, 35016, false);
  }

  OsdTestPack m_pack;
  OsdTestWindow m_window;
  OsdTestSurfaces m_surfaces;
  OsdPanelTable m_table;
  COsdPanel m_panel;
  COsdMsgBox m_box{m_panel};
  BOOL m_bBuilt = FALSE;
};

TEST(MsgBoxButtons, EachTypeHasItsSet) {
  struct Case {
    int nType;
    bool bChoice;
    std::vector<int> ids;
  };
  const Case cases[] = {
      {1, false, {35008}},        {1, true, {35008}},   {4, false, {35011, 35010}}, {4, true, {35011, 35010}},
      {32, true, {35008, 35007}}, {32, false, {35012}}, {64, false, {35007}},       {64, true, {35012}},
      {2, false, {35012}},        {0, true, {35012}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.nType) + (c.bChoice ? " choice" : " message"));
    const OsdBoxButtons buttons = BoxButtonsForType(c.nType, c.bChoice);
    EXPECT_EQ(std::vector<int>(buttons.Ids().begin(), buttons.Ids().end()), c.ids);
  }
}

TEST_F(MsgBoxTest, ButtonsTakeTheirRowAndAnswerWithTheirIds) {
  ASSERT_TRUE(m_bBuilt);
  struct Case {
    std::vector<int> buttons;
    std::vector<LONG> items;  // the items that show them, in order
  };
  const Case cases[] = {
      {{}, {}},
      {{35012}, {20002}},
      {{35011, 35010}, {20003, 20004}},
      {{35006, 35007, 35012}, {20000, 20001, 20002}},
      {{35006, 35007, 35012, 35008}, {20000, 20001, 20002}},  // a fourth button is not shown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.buttons.size()) + " buttons");
    m_box.ShowMessage(35000, 30020, 46022, CWString(), c.buttons, 0, false);
    const OsdMsgBoxContent content = m_box.Content();
    ASSERT_EQ(content.aButtons.size(), c.items.size());
    for (size_t i = 0; i < c.items.size(); ++i) {
      EXPECT_TRUE(Visible(c.items[i]));
      EXPECT_EQ(content.aButtons[i].nItemId, c.items[i]);
      EXPECT_EQ(content.aButtons[i].nStringId, c.buttons[i]);
      EXPECT_EQ(TextOf(c.items[i]),
                std::u16string(static_cast<LPCWSTR>(CWString(MAKEINTRESOURCEW(c.buttons[i])))));
    }
    for (LONG nId = 20000; nId <= 20004; ++nId) {
      const bool bUsed = std::find(c.items.begin(), c.items.end(), nId) != c.items.end();
      EXPECT_EQ(Visible(nId), bUsed) << nId;
    }
    // The first button is focused; each answers with its label's id.
    for (size_t i = 0; i < c.items.size(); ++i) {
      ASSERT_TRUE(m_box.MoveFocus(c.items[i]));
      EXPECT_EQ(m_box.Activate(), c.buttons[i]);
    }
    EXPECT_EQ(m_box.Content().strBody, CWString(u"The picture could not be saved. The storage is full."));
    m_box.Close();
    EXPECT_TRUE(VisibleBoxItems().empty());
  }
}

TEST_F(MsgBoxTest, TheFrameTurnsWithTheGripAndLeavesOutTheCheckBoxStripWhenThereIsNone) {
  ASSERT_TRUE(m_bBuilt);
  struct Case {
    int nGrip;
    RECT rcFrame;
    RECT rcReduced;
  };
  // The frame is symmetric about the screen's centre; its check-box strip follows the grip.
  const Case cases[] = {
      {1, {40, 29, 200, 291}, {56, 29, 200, 291}},
      {3, {40, 29, 200, 291}, {40, 29, 184, 291}},
      {1, {40, 29, 200, 291}, {56, 29, 200, 291}},
  };
  static constexpr int kClose[] = {IDS_BOX_CLOSE};
  for (const Case& c : cases) {
    SCOPED_TRACE("grip " + std::to_string(c.nGrip));
    SetGrip(c.nGrip);
    EXPECT_TRUE(CRect(m_box.FrameRect()) == c.rcFrame);
    EXPECT_TRUE(CRect(m_box.ReducedRect()) == c.rcReduced);
    m_box.ShowMessage(35000, 30020, 0, CWString(), kClose, 0, false);
    EXPECT_TRUE(CRect(m_box.PaintedRect()) == c.rcReduced);
    m_box.Close();
    m_box.ShowMessage(35000, 30020, 0, CWString(), kClose, 35016, false);
    EXPECT_TRUE(CRect(m_box.PaintedRect()) == c.rcFrame);
    // The check box lies in the strip the reduced frame leaves out.
    CRect rcCheck(m_panel.FindItem(OSD_BOX_CHECK)->GetScreenRect());
    CRect rcIn;
    EXPECT_TRUE(rcIn.IntersectRect(rcCheck, c.rcFrame) && rcIn == rcCheck);
    EXPECT_FALSE(rcIn.IntersectRect(rcCheck, c.rcReduced) && rcIn.Width() > 2);
    m_box.Close();
  }
  // The unturned layout puts the frame across the screen.
  m_box.LayoutForOrientation(240, 320, 0, 1);
  EXPECT_TRUE(CRect(m_box.FrameRect()) == RECT({29, 40, 291, 200}));
  EXPECT_TRUE(CRect(m_box.ReducedRect()) == RECT({29, 40, 291, 184}));
}

TEST_F(MsgBoxTest, APaintedBoxStaysInsideItsFrameWithLongTextsInEitherGrip) {
  ASSERT_TRUE(m_bBuilt);
  static constexpr int kThree[] = {IDS_BOX_YES, IDS_BOX_NO, IDS_BOX_CANCEL};
  CWString strLong;
  for (int i = 0; i < 12; ++i) strLong += u"Everything said twice is said once too often. ";
  for (int nGrip : {1, 3}) {
    for (const CWString& strExtra : {CWString(kLongPath), strLong}) {
      SCOPED_TRACE("grip " + std::to_string(nGrip) + ", " + std::to_string(strExtra.GetLength()) +
                   " characters");
      SetGrip(nGrip);
      m_box.ShowMessage(35013, 35003, 0, strExtra, kThree, 35016, false);
      Compose();
      EXPECT_GT(m_surfaces.CountNotKey(), 1000);
      EXPECT_EQ(PixelsOutsideTheFrame(), 0);
      // The body keeps its text as given; what the item draws is broken into lines that fit.
      EXPECT_EQ(m_box.Body(), CWString(u"Delete this file? ") + strExtra);
      EXPECT_GT(m_box.WrappedBody().Find(u'\n'), 0);
      m_box.Close();
    }
  }
}

TEST_F(MsgBoxTest, TheFrameStaysWithItsItemsWhenTheDisplayTurns) {
  ASSERT_TRUE(m_bBuilt);
  static constexpr int kYesNo[] = {IDS_BOX_YES, IDS_BOX_NO};
  for (LONG nRotation : {1, 3}) {
    SCOPED_TRACE("screen rotation " + std::to_string(nRotation));
    m_panel.SetScreenRotation(nRotation);
    m_box.ShowMessage(35013, 35003, 0, kLongPath, kYesNo, 35016, false);
    // The composition is drawn in logical coordinates, the box's frame with its items; only the
    // paint's rectangle is mapped, for both alike.
    EXPECT_TRUE(CRect(m_box.PaintedRect()) == m_box.FrameRect());
    Compose();
    EXPECT_GT(m_surfaces.CountNotKey(), 1000);
    EXPECT_EQ(PixelsOutsideTheFrame(), 0);
    m_box.Close();
  }
  m_panel.SetScreenRotation(0);
}

TEST_F(MsgBoxTest, TheWrapBreaksPathsAfterTheirSeparatorsAndCutsRunsWiderThanALine) {
  ASSERT_TRUE(m_bBuilt);
  COsdTextItem* pBody = Text(OSD_BOX_BODY);
  ASSERT_TRUE(pBody && pBody->GetFont());
  HDC hdc = CreateCompatibleDC(nullptr);
  HGDIOBJ hOld = SelectObject(hdc, pBody->GetFont());
  auto width = [hdc](const CWString& str) {
    SIZE size = {};
    GetTextExtentExPointW(hdc, str, str.GetLength(), 0, nullptr, nullptr, &size);
    return size.cx;
  };
  auto lines = [](const CWString& str) {
    std::vector<CWString> out;
    int nStart = 0;
    for (int n = str.Find(u'\n'); n >= 0; n = str.Find(u'\n', nStart)) {
      out.push_back(str.Mid(nStart, n - nStart));
      nStart = n + 1;
    }
    out.push_back(str.Mid(nStart));
    return out;
  };
  constexpr LONG kWidth = 150;

  CWString strPath = kLongPath;
  ASSERT_TRUE(WrapBoxText(hdc, kWidth, 0, strPath));
  // Nothing is lost but the spaces where lines break; folders may end a line at their separator,
  // and the long name is cut where the line is full.
  auto withoutSpaces = [](const CWString& str) {
    std::u16string out;
    for (int i = 0; i < str.GetLength(); ++i)
      if (str[i] != u' ') out += str[i];
    return out;
  };
  std::u16string strJoined;
  int nSeparatorEnds = 0;
  for (const CWString& line : lines(strPath)) {
    EXPECT_LE(width(line), kWidth) << withoutSpaces(line).size();
    strJoined += withoutSpaces(line);
    nSeparatorEnds += line.Right(1) == CWString(u"\\") ? 1 : 0;
  }
  EXPECT_EQ(strJoined, withoutSpaces(kLongPath));
  EXPECT_GT(nSeparatorEnds, 0);
  EXPECT_GT(lines(strPath).size(), 4u);

  // Words fit as words; a text too long for its lines ends in an ellipsis on the last one kept.
  CWString strWords = u"one two three four five six seven eight nine ten eleven twelve thirteen fourteen";
  ASSERT_TRUE(WrapBoxText(hdc, kWidth, 2, strWords));
  const std::vector<CWString> kept = lines(strWords);
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].Left(4), CWString(u"one "));
  EXPECT_EQ(kept[1].Right(3), CWString(u"..."));
  for (const CWString& line : kept) EXPECT_LE(width(line), kWidth);

  // A short text and its own line breaks stay as they are.
  CWString strShort = u"Delete this file?\r\nIMAGE_001.jpg";
  ASSERT_TRUE(WrapBoxText(hdc, kWidth, 0, strShort));
  EXPECT_EQ(strShort, CWString(u"Delete this file?\nIMAGE_001.jpg"));
  EXPECT_FALSE(WrapBoxText(nullptr, kWidth, 0, strShort));
  SelectObject(hdc, hOld);
  DeleteDC(hdc);
}

TEST_F(MsgBoxTest, TheFocusWalksTheEntriesAndWrapsAround) {
  ASSERT_TRUE(m_bBuilt);
  ShowStorageChoice(2, 0);
  // Options, then the buttons, then the check box.
  const std::vector<LONG> order = {19005, 19006, 20003, 20004, 20008};
  EXPECT_EQ(m_box.Content().nFocusedItem, 19005);
  for (size_t i = 1; i <= order.size(); ++i) {
    ASSERT_TRUE(m_box.MoveFocus(OSD_BOX_FOCUS_NEXT));
    EXPECT_EQ(m_box.Content().nFocusedItem, order[i % order.size()]) << i;
  }
  ASSERT_TRUE(m_box.MoveFocus(OSD_BOX_FOCUS_PREVIOUS));
  EXPECT_EQ(m_box.Content().nFocusedItem, 20008);
  // Only the focused entry carries the focus colour.
  for (LONG nId : order)
    EXPECT_EQ(Text(nId)->GetBkColor(),
              nId == 20008 ? COsdMsgBox::DEFAULT_FOCUS : COsdMsgBox::DEFAULT_BACKGROUND)
        << nId;
  ASSERT_TRUE(m_box.MoveFocus(20003));
  EXPECT_EQ(m_box.Content().nFocusedItem, 20003);
  // An item the box does not show takes no focus.
  EXPECT_FALSE(m_box.MoveFocus(19007));
  EXPECT_FALSE(m_box.MoveFocus(20000));
  EXPECT_EQ(m_box.Content().nFocusedItem, 20003);
  m_box.Close();
  EXPECT_FALSE(m_box.MoveFocus(OSD_BOX_FOCUS_NEXT));
  EXPECT_EQ(m_box.Activate(), OSD_BOX_RESULT_NONE);
}

TEST_F(MsgBoxTest, ChoiceAnswersSelectFirstAndConfirmTheSelection) {
  ASSERT_TRUE(m_bBuilt);
  const OsdBoxOption options[] = {{.strText = u"Delete this shot", .nValue = 4120},
                                  {.strText = u"Delete all shots", .nValue = 4121}};
  static constexpr int kYesNo[] = {IDS_BOX_YES, IDS_BOX_NO};
  m_box.ShowChoice(35013, options, kYesNo, false);
  EXPECT_FALSE(Visible(OSD_BOX_BODY));
  EXPECT_EQ(TextOf(19001), u"     Delete this shot");
  EXPECT_TRUE(Visible(20005));
  EXPECT_FALSE(Visible(20006));
  // Enter on another option selects it (-1) and moves the marker; a second Enter takes its value.
  ASSERT_TRUE(m_box.MoveFocus(19002));
  EXPECT_EQ(m_box.Activate(), OSD_BOX_RESULT_SELECTED);
  EXPECT_FALSE(Visible(20005));
  EXPECT_TRUE(Visible(20006));
  EXPECT_EQ(m_box.Activate(), 4121);
  // The left button confirms the selected option, the right one answers with its own id.
  ASSERT_TRUE(m_box.MoveFocus(20003));
  EXPECT_EQ(m_box.Activate(), 4121);
  ASSERT_TRUE(m_box.MoveFocus(20004));
  EXPECT_EQ(m_box.Activate(), IDS_BOX_NO);
  m_box.Close();

  // Three buttons: the first two confirm the selection, the last one is its own answer.
  static constexpr int kThree[] = {IDS_BOX_SELECT, IDS_BOX_OK, IDS_BOX_CANCEL};
  m_box.ShowChoice(35004, options, kThree, false);
  for (LONG nId : {20000, 20001}) {
    ASSERT_TRUE(m_box.MoveFocus(nId));
    EXPECT_EQ(m_box.Activate(), 4120) << nId;
  }
  ASSERT_TRUE(m_box.MoveFocus(20002));
  EXPECT_EQ(m_box.Activate(), IDS_BOX_CANCEL);
  m_box.Close();

  // A question without options: its first button answers with its own id.
  m_box.ShowOptionBox(false, 35038, 35037, 0, {}, kYesNo, 35016, true);
  EXPECT_TRUE(m_box.Content().aOptions.empty());
  EXPECT_EQ(m_box.Activate(), IDS_BOX_YES);
  // The check box toggles and keeps the box open.
  ASSERT_TRUE(m_box.MoveFocus(20008));
  EXPECT_EQ(m_box.Activate(), OSD_BOX_RESULT_CHECKED);
  EXPECT_TRUE(m_box.IsChecked());
  EXPECT_TRUE(Text(20008)->IsChecked());
  EXPECT_EQ(m_box.Activate(), OSD_BOX_RESULT_UNCHECKED);
  EXPECT_FALSE(Text(20008)->IsChecked());
  m_box.Close();
}

TEST_F(MsgBoxTest, FourOptionsAllFitAboveTheButtonsAndTheFourthCanBeChosen) {
  ASSERT_TRUE(m_bBuilt);
  for (int nGrip : {1, 3}) {
    SCOPED_TRACE("grip " + std::to_string(nGrip));
    SetGrip(nGrip);
    ShowStorageChoice(4, 3);
    // The current storage is focused and selected: only its marker shows.
    EXPECT_EQ(m_box.Content().nFocusedItem, 19008);
    for (LONG nMarker = 20009; nMarker <= 20012; ++nMarker) EXPECT_EQ(Visible(nMarker), nMarker == 20012);
    EXPECT_EQ(m_box.Activate(), 4);
    // No line overlaps another, the buttons, the check box or the body's text.
    std::vector<CRect> rects;
    for (LONG nId : {19005, 19006, 19007, 19008, 20003, 20004, 20008})
      rects.emplace_back(m_panel.FindItem(nId)->GetScreenRect());
    for (size_t i = 0; i < rects.size(); ++i)
      for (size_t j = i + 1; j < rects.size(); ++j) {
        CRect rc;
        EXPECT_FALSE(rc.IntersectRect(rects[i], rects[j])) << i << " " << j;
      }
    Compose();
    EXPECT_EQ(PixelsOutsideTheFrame(), 0);
    m_box.Close();
  }
}

TEST_F(MsgBoxTest, CloseHidesTheBoxAndPutsBackWhatItChanged) {
  ASSERT_TRUE(m_bBuilt);
  const LONG kItems[] = {19004, 19001, 19002, 19003, 20000, 20001, 20002, 20003, 20004,
                         20008, 19005, 19006, 19007, 19008, 20009, 20010, 20011, 20012};
  struct Before {
    LONG nId;
    DWORD dwFlags;
    POINT pt0;
    POINT pt2;
  };
  std::vector<Before> before;
  for (LONG nId : kItems) {
    const COsdItem* pItem = m_panel.FindItem(nId);
    before.push_back({nId, m_panel.GetItemFlags(nId), pItem->GetPosition(0), pItem->GetPosition(2)});
  }
  // A transparent box changes shadow flags; four options move the lines.
  ShowStorageChoice(4, 0, true);
  ASSERT_TRUE(m_box.MoveFocus(20008));
  ASSERT_EQ(m_box.Activate(), OSD_BOX_RESULT_CHECKED);
  bool bChanged = false;
  for (const Before& b : before) bChanged |= m_panel.GetItemFlags(b.nId) != b.dwFlags;
  EXPECT_TRUE(bChanged);
  m_box.Close();
  for (const Before& b : before) {
    const COsdItem* pItem = m_panel.FindItem(b.nId);
    EXPECT_EQ(m_panel.GetItemFlags(b.nId), b.dwFlags) << b.nId;
    EXPECT_EQ(pItem->GetPosition(0).x, b.pt0.x) << b.nId;
    EXPECT_EQ(pItem->GetPosition(2).x, b.pt2.x) << b.nId;
  }
  EXPECT_TRUE(VisibleBoxItems().empty());
  EXPECT_FALSE(m_box.IsShown());
  EXPECT_FALSE(m_box.IsChecked());
  EXPECT_FALSE(Text(20008)->IsChecked());
  EXPECT_FALSE(m_box.Content().bShown);
  EXPECT_TRUE(CRect(m_box.PaintedRect()).IsRectEmpty());
  // A closed box paints nothing.
  Compose();
  EXPECT_EQ(m_surfaces.CountNotKey(), 0);
}

TEST_F(MsgBoxTest, TheContentDescribesTheOpenBox) {
  ASSERT_TRUE(m_bBuilt);
  ShowStorageChoice(2, 1);
  const OsdMsgBoxContent content = m_box.Content();
  EXPECT_TRUE(content.bShown);
  EXPECT_EQ(content.nMode, OSD_BOX_MODE_CHOICE);
  EXPECT_EQ(content.strCaption, CWString(u"Note"));
  ASSERT_EQ(content.aOptions.size(), 2u);
  EXPECT_EQ(content.aOptions[1].strText, CWString(u"Storage 2"));
  EXPECT_EQ(content.aOptions[1].nValue, 2);
  EXPECT_FALSE(content.aOptions[0].bSelected);
  EXPECT_TRUE(content.aOptions[1].bSelected);
  ASSERT_EQ(content.aButtons.size(), 2u);
  EXPECT_EQ(content.aButtons[0].strLabel, CWString(u"OK"));
  EXPECT_TRUE(content.bHasCheckBox);
  EXPECT_EQ(content.strCheckBox, CWString(u"Do not ask again"));
  EXPECT_EQ(content.nFocusedItem, 19006);
  EXPECT_EQ(TextOf(OSD_BOX_TITLE), u"Note");
  m_box.Close();
}

}  // namespace
}  // namespace osd_test
