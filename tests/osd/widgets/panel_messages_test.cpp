// Panel creation and the item messages: state, visibility, positions, enabling, pictures, orientation.
#include <gtest/gtest.h>

#include "osd/osd_image_item.h"
#include "osd/osd_panel.h"
#include "osd/osd_text_item.h"
#include "osd_test_support.h"

using namespace osd_test;

namespace {

// Builds one panel from an image button, a text label and a bar, sends it item messages and
// setters, and checks the answer, the item's own state and the repaints that follow. The test
// window records the rectangle of each WM_PAINT it gets, and the tests read that record right
// after a call, without pumping messages, so they rely on a repaint arriving before the call
// returns. The record keeps growing until it is cleared, so a step that may repaint is followed by
// a clear before the next count. The creation tests at the end make their own harness, because
// they need other rows or a build that fails.
constexpr LONG kButton = 7001;  // 3 cells, 32 x 28 at (10, 20)
constexpr LONG kLabel = 6001;
constexpr LONG kBar = 5000;

// Items keep the row order, so index 0 is the button, 1 the label and 2 the bar.
class PanelMessages : public testing::Test {
 protected:
  void SetUp() override {
    // The strips have to be in the pack before Build, which fails when an image row's picture is
    // missing. 1202 belongs to no row; it waits for the test that swaps the picture.
    h.m_pack.AddStrip(1201, 3, 32, 28);
    h.m_pack.AddStrip(1202, 1, 16, 16);
    // A fatal failure in SetUp keeps the test body from running, which is why the tests can use
    // Button() without a null check.
    ASSERT_TRUE(
        h.Build({ImageRow(kButton, OSD_FLAG_PRESS, 32, 28, 10, 20, 1201, 3),
                 TextRow(kLabel, 0, 80, 16, 50, 60, u"Label"), BarRow(kBar, 100, 10, 0, 100, 50, 0x0000FF)}));
  }
  COsdImageItem* Button() { return dynamic_cast<COsdImageItem*>(h.m_panel.FindItem(kButton)); }
  // Returns the paints since the last call and forgets them, so a bare call just discards what
  // came before. A test that needs the rectangle must read m_aPaints before calling this.
  size_t Paints() {
    const size_t n = h.m_window.m_aPaints.size();
    h.m_window.m_aPaints.clear();
    return n;
  }
  PanelHarness h;
};

TEST_F(PanelMessages, UnknownIdsAndUnhandledMessagesAnswerZero) {
  EXPECT_EQ(h.m_panel.SendItemMessage(4242, OSDM_SHOW, 1), 0);
  EXPECT_EQ(h.m_panel.GetItemFlags(4242), 0u);
  EXPECT_FALSE(h.m_panel.SetItemFlags(4242, 1));
  // Each kind answers only its own messages.
  EXPECT_EQ(h.m_panel.SendItemMessage(kBar, OSDM_ENABLE, 1), 0);
  EXPECT_EQ(h.m_panel.SetItemText(kBar, u"x"), 0);
  EXPECT_EQ(h.m_panel.SendItemMessage(kLabel, OSDM_SETSTATE, 0, 1), 0);
  EXPECT_EQ(h.m_panel.SendItemMessage(kButton, OSDM_SETCOLOR, 0), 0);
  // A check without the check-box flag is refused.
  EXPECT_EQ(h.m_panel.SendItemMessage(kLabel, OSDM_SETCHECK, 1), 0);
}

TEST_F(PanelMessages, SetStateTakesOnlyCellsOfTheStrip) {
  struct Case {
    LPARAM nCell;
    LONG nExpected;
  };
  // The strip has cells 0 to 2. A cell outside that range gives cell 0, both above (3, 99) and
  // below (-1).
  const Case kCases[] = {{2, 2}, {1, 1}, {3, 0}, {99, 0}, {-1, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nCell);
    // Starting from cell 1 tells a reset to 0 apart from a message that was ignored and left the
    // state alone.
    h.m_panel.SendItemMessage(kButton, OSDM_SETSTATE, 0, 1);
    EXPECT_EQ(h.m_panel.SendItemMessage(kButton, OSDM_SETSTATE, 0, c.nCell), 1);
    EXPECT_EQ(Button()->GetState(), c.nExpected);
  }
}

TEST_F(PanelMessages, SetStateRepaintsOnlyAChangeOfAVisibleItem) {
  Paints();
  h.m_panel.SendItemMessage(kButton, OSDM_SETSTATE, 0, 2);
  ASSERT_EQ(Paints(), 1u);
  h.m_panel.SendItemMessage(kButton, OSDM_SETSTATE, 0, 2);
  EXPECT_EQ(Paints(), 0u);
  // Hiding repaints by itself, so that paint is discarded before the hidden item's state change is
  // counted.
  h.m_panel.SendItemMessage(kButton, OSDM_SHOW, 0);
  Paints();
  h.m_panel.SendItemMessage(kButton, OSDM_SETSTATE, 0, 1);
  EXPECT_EQ(Paints(), 0u);
  // The new cell is stored although nothing was painted.
  EXPECT_EQ(Button()->GetState(), 1);
}

TEST_F(PanelMessages, ShowRepaintsTheItemRectangleOnlyWhenVisibilityChanges) {
  // Build has already made the item visible, so this changes nothing, yet the message still
  // answers 1.
  EXPECT_EQ(h.m_panel.SendItemMessage(kButton, OSDM_SHOW, 1), 1);
  EXPECT_EQ(Paints(), 0u);
  EXPECT_EQ(h.m_panel.SendItemMessage(kButton, OSDM_SHOW, 0), 1);
  EXPECT_EQ(h.m_panel.SendItemMessage(kButton, OSDM_ISVISIBLE), 0);
  ASSERT_EQ(h.m_window.m_aPaints.size(), 1u);
  // The rectangle is the whole item with exclusive right and bottom edges: 10 + 32 = 42 and 20 +
  // 28 = 48.
  const RECT rc = h.m_window.m_aPaints[0];
  EXPECT_EQ(rc.left, 10);
  EXPECT_EQ(rc.top, 20);
  EXPECT_EQ(rc.right, 42);
  EXPECT_EQ(rc.bottom, 48);
  // Hidden, the item is left out of the paint: its rectangle stays the colour key.
  h.PaintAll();
  // PaintAll fills the area with the key colour first, and the strip has no transparent border, so
  // a drawn button would have replaced these 896 pixels.
  EXPECT_EQ(h.m_surfaces.Count(RECT{10, 20, 42, 48}, kKey555), 32 * 28);
}

TEST_F(PanelMessages, PositionMessagesRepaintOnlyForTheirRotation) {
  struct Case {
    UINT uMsg;
    LONG nRotation;
    bool bRepaints;
    int nType;
  };
  // The type-0 position counts at rotation 0, type 1 at rotation 3, and type 2 at both 1 and 3. In
  // the other cases the position is stored without a repaint.
  const Case kCases[] = {
      {OSDM_SETPOS0, 0, true, 0}, {OSDM_SETPOS0, 1, false, 0}, {OSDM_SETPOS1, 0, false, 1},
      {OSDM_SETPOS1, 3, true, 1}, {OSDM_SETPOS2, 1, true, 2},  {OSDM_SETPOS2, 3, true, 2},
  };
  LONG x = 30;
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "message " << c.uMsg << " rotation " << c.nRotation);
    h.m_panel.SetOrientation(c.nRotation, 0);
    Paints();
    // Each case needs a new x, here 31 to 36, since y stays 7 and an unchanged position would not
    // repaint.
    ++x;
    EXPECT_EQ(h.m_panel.SendItemMessage(kButton, c.uMsg, static_cast<WPARAM>(x), 7), 1);
    EXPECT_EQ(Paints(), c.bRepaints ? 1u : 0u);
    EXPECT_EQ(Button()->GetPosition(c.nType).x, x);
    EXPECT_EQ(Button()->GetPosition(c.nType).y, 7);
  }
  // The same type-0 position again is no change and no repaint.
  h.m_panel.SetOrientation(0, 0);
  h.m_panel.SendItemMessage(kButton, OSDM_SETPOS0, 5, 6);
  Paints();
  h.m_panel.SendItemMessage(kButton, OSDM_SETPOS0, 5, 6);
  EXPECT_EQ(Paints(), 0u);
}

TEST_F(PanelMessages, EnableAndFlags) {
  EXPECT_EQ(h.m_panel.SendItemMessage(kButton, OSDM_ISENABLED), 1);
  EXPECT_EQ(h.m_panel.SendItemMessage(kButton, OSDM_ENABLE, 0), 1);
  EXPECT_EQ(h.m_panel.SendItemMessage(kButton, OSDM_ISENABLED), 0);
  EXPECT_EQ(h.m_panel.SendItemMessage(kLabel, OSDM_ENABLE, 0), 1);
  EXPECT_EQ(h.m_panel.SendItemMessage(kLabel, OSDM_ISENABLED), 0);
  EXPECT_TRUE(h.m_panel.SetItemFlags(kButton, OSD_FLAG_HOLD));
  // Setting flags replaces the whole set: the OSD_FLAG_PRESS from SetUp is gone, not merged with
  // the new flag.
  EXPECT_EQ(h.m_panel.GetItemFlags(kButton), OSD_FLAG_HOLD);
}

TEST_F(PanelMessages, SetImageLoadsTheOtherPicture) {
  EXPECT_EQ(h.m_panel.SendItemMessage(kButton, OSDM_GETIMAGE), 1201);
  // The width is that of the whole strip, 3 cells of 32 pixels, not of one cell.
  EXPECT_EQ(Button()->Picture().Width(), 96);
  EXPECT_EQ(h.m_panel.SendItemMessage(kButton, OSDM_SETIMAGE, 0, 1202), 1);
  EXPECT_EQ(h.m_panel.SendItemMessage(kButton, OSDM_GETIMAGE), 1202);
  EXPECT_EQ(Button()->Picture().Width(), 16);
  // A picture the module lacks leaves the item without picture, drawing nothing.
  EXPECT_EQ(h.m_panel.SendItemMessage(kButton, OSDM_SETIMAGE, 0, 4444), 0);
  EXPECT_TRUE(Button()->Picture().IsEmpty());
  // An item without a picture does not make the panel's paint fail.
  EXPECT_TRUE(h.PaintAll());
  EXPECT_EQ(h.m_surfaces.Count(RECT{10, 20, 42, 48}, kKey555), 32 * 28);
}

TEST_F(PanelMessages, SetTextTakesTextsIdsAndNull) {
  auto* pText = dynamic_cast<COsdTextItem*>(h.m_panel.FindItem(kLabel));
  ASSERT_NE(pText, nullptr);
  EXPECT_EQ(h.m_panel.SetItemText(kLabel, u"New"), 1);
  EXPECT_EQ(pText->GetText(), u"New");
  EXPECT_EQ(h.m_panel.SendItemMessage(kLabel, OSDM_SETTEXT, 0, static_cast<LPARAM>(0)), 1);
  EXPECT_TRUE(pText->GetText().IsEmpty());
  // A text argument below 0x10000 is a string id (35042 "Menu" in the device's strings).
  h.m_panel.SetItemText(kLabel, MAKEINTRESOURCEW(35042));
  EXPECT_EQ(pText->GetText(), u"Menu");
  // Three different values, so that a colour stored in the wrong field would show.
  h.m_panel.SendItemMessage(kLabel, OSDM_SETTEXTCOLOR, 0x00FF00);
  h.m_panel.SendItemMessage(kLabel, OSDM_SETBKCOLOR, 0x112233);
  h.m_panel.SendItemMessage(kLabel, OSDM_SETFRAMECOLOR, 0x445566);
  EXPECT_EQ(pText->GetTextColor(), 0x00FF00u);
  EXPECT_EQ(pText->GetBkColor(), 0x112233u);
  EXPECT_EQ(pText->GetFrameColor(), 0x445566u);
}

TEST_F(PanelMessages, OrientationTakesOnlyKnownValues) {
  struct Case {
    LONG nRotation;
    LONG nType;
    LONG nExpectedRotation;
    LONG nExpectedType;
  };
  // Rotation and type are checked separately: an unknown value becomes 0 while the other one is
  // kept. The case {2, 5} follows {3, 2}, which shows that the fallback is 0 and not the previous
  // value.
  const Case kCases[] = {{1, 0, 1, 0}, {3, 2, 3, 2}, {2, 5, 0, 0}, {-1, 3, 0, 3}, {3, -1, 3, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.nRotation << ", " << c.nType);
    h.m_panel.SetOrientation(c.nRotation, c.nType);
    for (int i = 0; i < h.m_panel.GetItemCount(); ++i) {
      EXPECT_EQ(h.m_panel.GetItem(i)->GetRotation(), c.nExpectedRotation);
      EXPECT_EQ(h.m_panel.GetItem(i)->GetCoordinateType(), c.nExpectedType);
    }
  }
  // A rotation change of the first item repaints the whole window; the same rotation does not.
  h.m_panel.SetOrientation(1, 0);
  Paints();
  // Only the coordinate type changes here, and that alone causes no repaint.
  h.m_panel.SetOrientation(1, 2);
  EXPECT_EQ(Paints(), 0u);
  h.m_panel.SetOrientation(3, 2);
  ASSERT_EQ(h.m_window.m_aPaints.size(), 1u);
  EXPECT_EQ(h.m_window.m_aPaints[0].right, 240);
  EXPECT_EQ(h.m_window.m_aPaints[0].bottom, 320);

  h.m_panel.SetScreenRotation(2);
  EXPECT_EQ(h.m_panel.GetItem(0)->GetScreenRotation(), 0);
  h.m_panel.SetScreenRotation(3);
  // The last item is read to show that the rotation reaches beyond the first one.
  EXPECT_EQ(h.m_panel.GetItem(2)->GetScreenRotation(), 3);
}

TEST(PanelCreate, AFailingItemDestroysThePanel) {
  PanelHarness h;
  h.m_pack.AddStrip(1201, 1, 8, 8);
  // The second picture is missing from the module.
  EXPECT_FALSE(h.Build({ImageRow(1, OSD_FLAG_PRESS, 8, 8, 0, 0, 1201, 1), TextRow(2, 0, 40, 16, 0, 20, u"x"),
                        ImageRow(3, OSD_FLAG_PRESS, 8, 8, 0, 40, 1299, 1)}));
  // Item 1 could be created, but the failure of the third row takes it away too, so no half-built
  // panel remains.
  EXPECT_FALSE(h.m_panel.IsCreated());
  EXPECT_EQ(h.m_panel.GetItemCount(), 0);
  EXPECT_EQ(h.m_panel.SendItemMessage(1, OSDM_SHOW, 1), 0);
  // The context keeps a pointer to rc, so rc must live until Paint returns.
  RECT rc = {0, 0, 240, 320};
  OsdDrawContext ctx = h.m_surfaces.Context(rc);
  EXPECT_FALSE(h.m_panel.Paint(ctx));
}

TEST(PanelCreate, RowsOfOtherKindsMakeNoItemAndExtrasGoByKind) {
  PanelHarness h;
  h.m_pack.AddStrip(1201, 2, 8, 8);
  h.m_pack.AddStrip(1202, 5, 8, 8);
  // A zeroed row has kind 0 and makes no item, just like the row of kind 7: five rows give three
  // items.
  OsdTableRow end = {};
  // The row is a valid image row apart from its kind, so the kind alone must cause the skip.
  OsdTableRow odd = ImageRow(9, 0, 8, 8, 0, 0, 1201, 2);
  odd.nKind = 7;
  ASSERT_TRUE(h.Build({ImageRow(1, 0, 8, 8, 0, 0, 1201, 2), odd, TextRow(2, 0, 40, 16, 0, 20, u"a"),
                       ImageRow(3, 0, 8, 8, 0, 40, 1202, 5), end}));
  EXPECT_EQ(h.m_panel.GetItemCount(), 3);
  EXPECT_EQ(h.m_panel.FindItemIndex(9), -1);
  // The index counts items, not rows: row 3 becomes item 2 because the odd row before it is
  // skipped.
  EXPECT_EQ(h.m_panel.FindItemIndex(3), 2);
  // The second image row (after the skipped one) took the second image extra.
  EXPECT_EQ(h.m_panel.SendItemMessage(3, OSDM_GETIMAGE), 1202);
}

TEST(PanelCreate, PicturesThatDoNotDecodeFailTheirItem) {
  PanelHarness h;
  h.m_pack.AddFile(1201, {'G', 'I', 'F', '8', '9', 'a', 1, 0});  // cut short
  h.m_pack.AddFile(1202, {});                                    // empty
  h.m_pack.AddFile(1203, {'B', 'M', 0, 0, 0, 0});                // not a GIF
  for (LONG nId : {1201, 1202, 1203}) {
    SCOPED_TRACE(nId);
    // Build runs again on the same panel after a failure, with the module already loaded.
    EXPECT_FALSE(h.Build({ImageRow(1, 0, 8, 8, 0, 0, nId, 1)}));
  }
}

}  // namespace
