// Text items: spaces of the flags, ellipsis, check box, scrolling and the word-wrap preparation.
#include <gtest/gtest.h>

#include "base/wstring.h"
#include "osd/osd_panel.h"
#include "osd/osd_text_item.h"
#include "osd_test_support.h"

using namespace osd_test;

namespace {

// Has to be wider than 70 pixels in the items' font: the ellipsis and scrolling tests put it in
// items 60 or 70 pixels wide and rely on it not fitting.
constexpr LPCWSTR kLong = u"A caption far too long for its item";

// Gives null when the id belongs to no item or to an item of another kind. The tests dereference
// the result unchecked, so pass only ids of rows made with TextRow.
COsdTextItem* TextItem(PanelHarness& h, LONG nId) {
  return dynamic_cast<COsdTextItem*>(h.m_panel.FindItem(nId));
}

// With no fit count or extent array requested, the maximum extent of 0 limits nothing and size
// covers the whole string. The old font goes back in before the DC is released, because hFont
// belongs to the item.
LONG TextWidth(HFONT hFont, const CWString& str) {
  HDC hdc = GetDC(nullptr);
  HGDIOBJ hOld = SelectObject(hdc, hFont);
  SIZE size = {};
  GetTextExtentExPointW(hdc, str, str.GetLength(), 0, nullptr, nullptr, &size);
  SelectObject(hdc, hOld);
  ReleaseDC(nullptr, hdc);
  return size.cx;
}

// The item rendered alone at (0, 0) of fresh surfaces.
std::vector<WORD> Rendered(COsdTextItem& item) {
  // Returning the full 240 x 320 picture means a comparison also notices pixels drawn outside the
  // item's rectangle. New surfaces for each call keep earlier drawing out of the result.
  OsdTestSurfaces s;
  item.Render(s.Dc(), 0, 0);
  const auto* p = static_cast<const WORD*>(s.CompositionPixels());
  return std::vector<WORD>(p, p + 240 * 320);
}

// What DrawTextW makes of the item's display string in its rectangle with uFormat.
std::vector<WORD> Reference(COsdTextItem& item, const RECT& rcItem, UINT uFormat) {
  // Font, colour and string are taken from the item itself, so a difference from Rendered() can
  // come only from the format or the placement.
  OsdTestSurfaces s;
  SetBkMode(s.Dc(), TRANSPARENT);
  HGDIOBJ hOld = SelectObject(s.Dc(), item.GetFont());
  SetTextColor(s.Dc(), item.GetTextColor());
  // A copy, since DrawTextW takes the rectangle by non-const pointer and the caller's one is
  // shared between several calls.
  RECT rc = rcItem;
  const CWString str = item.DisplayString();
  DrawTextW(s.Dc(), str, -1, &rc, uFormat);
  SelectObject(s.Dc(), hOld);
  const auto* p = static_cast<const WORD*>(s.CompositionPixels());
  return std::vector<WORD>(p, p + 240 * 320);
}

TEST(OsdText, SpacesOfTheFlagsGoInFrontOrBehind) {
  PanelHarness h;
  struct Case {
    DWORD dwFlags;
    LPCWSTR pszExpected;
  };
  const Case kCases[] = {
      {0, u"ab"},
      {OSD_FLAG_LEAD_SPACE1, u" ab"},
      {OSD_FLAG_LEAD_SPACE2, u"  ab"},
      {OSD_FLAG_LEAD_SPACE3, u"   ab"},
      {OSD_FLAG_LEAD_SPACE4, u"    ab"},
      {OSD_FLAG_TRAIL_SPACE1, u"ab "},
      {OSD_FLAG_TRAIL_SPACE4, u"ab    "},
      {OSD_FLAG_LEAD_SPACE2 | OSD_FLAG_TRAIL_SPACE3, u"  ab"},  // leading spaces win
  };
  ASSERT_TRUE(h.Build({TextRow(1, 0, 80, 16, 0, 0, u"ab")}));
  // All cases run on one item, so SetItemFlags has to replace the old flags. If it added them, the
  // leading spaces of an earlier row would still win when the trailing-space rows are reached.
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.dwFlags);
    h.m_panel.SetItemFlags(1, c.dwFlags);
    EXPECT_EQ(TextItem(h, 1)->DisplayString(), c.pszExpected);
  }
}

TEST(OsdText, TooLongSingleLinesEndInAnEllipsisButNotWhileScrolling) {
  PanelHarness h;
  const RECT rcItem = {0, 0, 70, 16};
  constexpr UINT kFormat = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  ASSERT_TRUE(
      h.Build({TextRow(1, OSD_FLAG_ELLIPSIS, 70, 16, 0, 0, kLong), TextRow(2, 0, 70, 16, 0, 20, kLong),
               TextRow(3, OSD_FLAG_ELLIPSIS | OSD_FLAG_SCROLL, 70, 16, 0, 40, kLong),
               TextRow(4, OSD_FLAG_ELLIPSIS, 70, 16, 0, 60, u"Ok")}));
  COsdTextItem& ellipsis = *TextItem(h, 1);
  EXPECT_EQ(Rendered(ellipsis), Reference(ellipsis, rcItem, kFormat | DT_WORD_ELLIPSIS));
  // Shows that the ellipsis really changes the picture. Without this the line above would also
  // pass for a caption that fits.
  EXPECT_NE(Rendered(ellipsis), Reference(ellipsis, rcItem, kFormat));
  COsdTextItem& plain = *TextItem(h, 2);
  EXPECT_EQ(Rendered(plain), Reference(plain, rcItem, kFormat));
  COsdTextItem& fits = *TextItem(h, 4);
  // A text that fits looks the same as one drawn without DT_WORD_ELLIPSIS, although the item
  // carries the flag.
  EXPECT_EQ(Rendered(fits), Reference(fits, rcItem, kFormat));

  COsdTextItem& scrolling = *TextItem(h, 3);
  // Having the scroll flag is not enough to lose the ellipsis; it disappears only after
  // OSDM_STARTSCROLL has succeeded, as the next two checks show.
  EXPECT_EQ(Rendered(scrolling), Reference(scrolling, rcItem, kFormat | DT_WORD_ELLIPSIS));
  ASSERT_EQ(h.m_panel.SendItemMessage(3, OSDM_STARTSCROLL, 150, 100), 1);
  EXPECT_NE(Rendered(scrolling), Reference(scrolling, rcItem, kFormat | DT_WORD_ELLIPSIS));
  h.m_panel.SendItemMessage(3, OSDM_STOPSCROLL, 150);
}

TEST(OsdText, CheckBoxOnlyWithItsFlag) {
  PanelHarness h;
  ASSERT_TRUE(h.Build({TextRow(20008, 0x420, 250, 16, 42, 34, u"Do not show again.")}));
  COsdTextItem& item = *TextItem(h, 20008);
  // Baseline for both comparisons: checking must change the picture, and unchecking must bring
  // back exactly these pixels.
  const std::vector<WORD> unchecked = Rendered(item);
  EXPECT_EQ(h.m_panel.SendItemMessage(20008, OSDM_SETCHECK, 1), 1);
  EXPECT_TRUE(item.IsChecked());
  EXPECT_NE(Rendered(item), unchecked);
  EXPECT_EQ(h.m_panel.SendItemMessage(20008, OSDM_SETCHECK, 0), 1);
  EXPECT_EQ(Rendered(item), unchecked);
}

TEST(OsdText, ScrollingMeasuresWithPaddingAndStepsBySpeed) {
  PanelHarness h;
  ASSERT_TRUE(
      h.Build({TextRow(1, OSD_FLAG_SCROLL | OSD_FLAG_LEAD_SPACE1, 60, 16, 0, 0, kLong),
               TextRow(2, OSD_FLAG_SCROLL, 60, 16, 0, 20, u"Ok"), TextRow(3, 0, 60, 16, 0, 40, kLong)}));
  COsdTextItem& item = *TextItem(h, 1);
  EXPECT_EQ(item.DisplayString().GetLength(), CWString(kLong).GetLength() + 1);  // one space shown
  ASSERT_EQ(h.m_panel.SendItemMessage(1, OSDM_STARTSCROLL, 150, 100), 1);
  EXPECT_TRUE(item.IsScrolling());
  // Scrolling pads with three spaces for the one-space flag.
  EXPECT_EQ(item.GetPaddingWidth(), TextWidth(item.GetFont(), u"   "));
  // The measured width is the bare text plus the padding. The single space that DisplayString()
  // shows in front is not counted on top of it.
  EXPECT_EQ(item.GetMeasuredWidth(), TextWidth(item.GetFont(), kLong) + item.GetPaddingWidth());
  EXPECT_EQ(h.m_panel.SendItemMessage(1, OSDM_STARTSCROLL, 150, 100), 0);  // already

  struct Step {
    WPARAM nSpeed;
    LPARAM nDirection;
    LONG nOffset;
  };
  // The offsets add up from row to row, so the order matters. Speed 1 moves 1 pixel, 2 moves 3, 3
  // moves 5, and 7 moves 3 like speed 2. Direction 1 adds, while 0 and 2 subtract: 0+1=1, 1+5=6,
  // 6+3=9, 9+3=12, 12-1=11, 11-5=6. Speed 0 puts the offset back to 0 whatever the direction.
  const Step kSteps[] = {{1, 1, 1},  {3, 1, 6}, {2, 1, 9}, {7, 1, 12},
                         {1, 0, 11}, {3, 2, 6}, {0, 1, 0}, {0, 0, 0}};
  for (const Step& s : kSteps) {
    SCOPED_TRACE(testing::Message() << "speed " << s.nSpeed << " direction " << s.nDirection);
    EXPECT_EQ(h.m_panel.SendItemMessage(1, OSDM_SCROLLSTEP, s.nSpeed, s.nDirection), 1);
    EXPECT_EQ(item.GetScrollOffset(), s.nOffset);
  }
  EXPECT_EQ(h.m_panel.SendItemMessage(1, OSDM_STOPSCROLL, 150), 1);
  EXPECT_FALSE(item.IsScrolling());
  // KillTimer fails for a timer that no longer exists, so a false result here is the proof that
  // the timer is gone.
  EXPECT_FALSE(KillTimer(h.m_window.Handle(), 150));  // stopping killed it
  EXPECT_EQ(h.m_panel.SendItemMessage(1, OSDM_SCROLLSTEP, 1, 1), 0);

  // A text that fits, an item without the scroll flag and a hidden item do not scroll.
  EXPECT_EQ(h.m_panel.SendItemMessage(2, OSDM_STARTSCROLL, 151, 100), 0);
  EXPECT_EQ(h.m_panel.SendItemMessage(3, OSDM_STARTSCROLL, 152, 100), 0);
  // Item 1 scrolled earlier in this test, so being hidden is the one thing that can make the next
  // start fail.
  h.m_panel.SendItemMessage(1, OSDM_SHOW, 0);
  EXPECT_EQ(h.m_panel.SendItemMessage(1, OSDM_STARTSCROLL, 153, 100), 0);
  // Each start used its own timer id, so these calls can tell whether a refused start left its
  // timer running.
  EXPECT_FALSE(KillTimer(h.m_window.Handle(), 151));
  EXPECT_FALSE(KillTimer(h.m_window.Handle(), 153));
}

TEST(OsdText, ScrollingStartsTheTimerAndWrapsAroundBothWays) {
  PanelHarness h;
  ASSERT_TRUE(h.Build({TextRow(1, OSD_FLAG_SCROLL, 60, 16, 10, 10, kLong)}));
  COsdTextItem& item = *TextItem(h, 1);
  ASSERT_EQ(h.m_panel.SendItemMessage(1, OSDM_STARTSCROLL, 150, 100), 1);
  // Forward: once the text has left on the left it comes back in from the right edge.
  bool bRestarted = false;
  // Speed 3 moves 5 pixels, so 200 steps cover up to 1000. The limit ends the test if the wrap
  // never comes. An offset of -60, minus the item's width, puts the start of the text at the
  // item's right edge.
  for (int i = 0; i < 200 && !bRestarted; ++i) {
    h.m_panel.SendItemMessage(1, OSDM_SCROLLSTEP, 3, 1);  // each step repaints through the window
    bRestarted = item.GetScrollOffset() == -60;
  }
  EXPECT_TRUE(bRestarted);
  // Backward: past the right it restarts at the measured width.
  bRestarted = false;
  for (int i = 0; i < 400 && !bRestarted; ++i) {
    h.m_panel.SendItemMessage(1, OSDM_SCROLLSTEP, 3, 0);
    bRestarted = item.GetScrollOffset() == item.GetMeasuredWidth();
  }
  EXPECT_TRUE(bRestarted);
  // Succeeds only if the timer is still alive, which shows that wrapping did not end the
  // scrolling. It also removes the timer, as no OSDM_STOPSCROLL is sent here.
  EXPECT_TRUE(KillTimer(h.m_window.Handle(), 150));
}

TEST(OsdText, ScrollNeedIsMeasuredInsideTheInsetFrame) {
  PanelHarness h;
  ASSERT_TRUE(h.Build({TextRow(1, OSD_FLAG_SCROLL, 60, 16, 0, 0, u"Capture")}));
  // The first panel serves only to find the width of the text in the item's font; the second Build
  // then sizes its items from it.
  const LONG nText = TextWidth(TextItem(h, 1)->GetFont(), u"Capture");
  ASSERT_TRUE(
      h.Build({TextRow(1, OSD_FLAG_SCROLL, nText + 2, 16, 0, 0, u"Capture"),
               TextRow(2, OSD_FLAG_SCROLL | OSD_FLAG_INSET_FRAME, nText + 2, 16, 0, 20, u"Capture")}));
  // Both items have 2 pixels to spare. That is enough for the plain one, but the inset frame takes
  // more than that from the other, so the same text has to scroll there.
  EXPECT_EQ(h.m_panel.SendItemMessage(1, OSDM_STARTSCROLL, 150, 100), 0);
  EXPECT_EQ(h.m_panel.SendItemMessage(2, OSDM_STARTSCROLL, 151, 100), 1);
  h.m_panel.SendItemMessage(2, OSDM_STOPSCROLL, 151);
}

// Each line of a prepared text: the pieces between the inserted breaks and the spaces.
class OsdWrap : public testing::Test {
 protected:
  // Width() and PrepareWrapText use this same DC and therefore the same font, which makes the
  // widths passed in comparable with those measured inside.
  void SetUp() override { m_hdc = GetDC(nullptr); }
  void TearDown() override { ReleaseDC(nullptr, m_hdc); }
  LONG Width(const std::u16string& s) {
    SIZE size = {};
    GetTextExtentExPointW(m_hdc, s.c_str(), static_cast<int>(s.size()), 0, nullptr, nullptr, &size);
    return size.cx;
  }
  // The text with the spaces the preparation inserted after backslashes removed again.
  static std::u16string WithoutInserted(const CWString& str, const std::u16string& original) {
    std::u16string s(static_cast<LPCWSTR>(str));
    std::u16string out;
    size_t j = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      if (j < original.size() && s[i] == original[j]) {
        out += s[i];
        ++j;
      } else {
        EXPECT_TRUE(i > 0 && s[i] == u' ' && s[i - 1] == u'\\') << "unexpected insertion at " << i;
      }
    }
    return out;
  }
  // As a member it is constructed before SetUp gets the DC and destroyed after TearDown has
  // released it.
  TempDevice m_device;
  HDC m_hdc = nullptr;
};

TEST_F(OsdWrap, LongPathsGetBreaksAfterBackslashes) {
  const std::u16string path = u"\\My Documents\\Pictures\\Camera\\IMG_0001.jpg";
  // Room for the first folder and one letter of the next, so the line has to end after "\My
  // Documents\".
  const LONG nWidth = Width(u"\\My Documents\\P");
  CWString str(path.c_str());
  ASSERT_TRUE(PrepareWrapText(m_hdc, nWidth, str));
  EXPECT_GT(str.GetLength(), static_cast<int>(path.size()));
  EXPECT_EQ(WithoutInserted(str, path), path);
  // The breaks fall after the folders that end a line.
  std::u16string s(static_cast<LPCWSTR>(str));
  EXPECT_NE(s.find(u"\\ Pictures"), std::u16string::npos);
  EXPECT_NE(s.find(u"\\ IMG_0001.jpg"), std::u16string::npos);
}

TEST_F(OsdWrap, ARunWiderThanTheLineIsPassedNotLoopedOn) {
  const std::u16string path = u"\\AVeryLongFolderNameWithoutAnyBreakInside\\Sub\\x.jpg";
  CWString str(path.c_str());
  // The first folder alone is wider than this line and has no backslash inside, so the break can
  // only come at its end, before Sub.
  ASSERT_TRUE(PrepareWrapText(m_hdc, Width(u"Sub\\x"), str));
  EXPECT_EQ(WithoutInserted(str, path), path);
  EXPECT_NE(std::u16string(static_cast<LPCWSTR>(str)).find(u"Inside\\ Sub"), std::u16string::npos);
  // Nothing at all to break on, narrower than one character.
  CWString word(u"Unbreakable");
  // The call has to return, and succeed, even though no character fits and there is no place for a
  // break.
  ASSERT_TRUE(PrepareWrapText(m_hdc, 1, word));
  EXPECT_EQ(word, u"Unbreakable");
}

TEST_F(OsdWrap, TextsThatFitOrBreakAtSpacesStayAsTheyAre) {
  // The long sentence is wider than the line but has no backslash, so nothing is inserted. The
  // lone backslash gets no space after it, and the empty string counts as success.
  for (LPCWSTR psz : {u"Short", u"Several plain words that wrap at their spaces", u"", u"\\"}) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(CWString(psz).GetLength()));
    CWString str(psz);
    ASSERT_TRUE(PrepareWrapText(m_hdc, Width(u"words"), str));
    EXPECT_EQ(str, psz);
  }
  CWString str(u"\\a\\b");
  EXPECT_FALSE(PrepareWrapText(nullptr, 10, str));
}

TEST(OsdWrapMessage, TheMessageWorksOnTheGivenString) {
  PanelHarness h;
  ASSERT_TRUE(h.Build({TextRow(19004, OSD_FLAG_MULTILINE, 248, 84, 88, 36, u"Hello")}));
  CWString str(u"\\Storage Card\\DCIM\\100CAMERA\\IMG_0001.jpg");
  // LPARAM carries the address of the caller's string, which is changed in place and so must
  // outlive the call. A null address gives 0.
  EXPECT_EQ(h.m_panel.SendItemMessage(19004, OSDM_WRAPTEXT, 40, reinterpret_cast<LPARAM>(&str)), 1);
  EXPECT_NE(CWString(u"\\Storage Card\\DCIM\\100CAMERA\\IMG_0001.jpg"), str);
  EXPECT_EQ(h.m_panel.SendItemMessage(19004, OSDM_WRAPTEXT, 40, static_cast<LPARAM>(0)), 0);
}

}  // namespace
