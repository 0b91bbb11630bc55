// Pen handling: hit testing on the picture, press / hold / cycle actions, capture and WM_COMMAND.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "osd/osd_image_item.h"
#include "osd/osd_panel.h"
#include "osd/osd_resource.h"
#include "osd_test_support.h"
#include "platform/linux/kernel/device.h"

using namespace osd_test;

namespace {

// How often the device traced a beep so far.
int Beeps() {
  // Reads the whole trace each time, so the result is a running total; callers compare it with a
  // count taken earlier. A log that cannot be opened counts as 0.
  std::ifstream in(platform::deviceFolder() / "trace.log");
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  int n = 0;
  for (size_t at = log.find("MessageBeep"); at != std::string::npos; at = log.find("MessageBeep", at + 1))
    ++n;
  return n;
}

// The fixture only prepares the pictures. Each test builds its own rows, and Build clears the
// recorded commands, so counts start at 0.
class OsdPen : public testing::Test {
 protected:
  void SetUp() override {
    h.m_pack.AddStrip(1201, 3, 32, 28);
    h.m_pack.AddStrip(1202, 1, 32, 28);
    h.m_pack.AddStrip(1203, 2, 16, 14);  // cells smaller than their item
  }
  // Null when the id is unknown or belongs to another kind of item.
  COsdImageItem* Image(LONG nId) { return dynamic_cast<COsdImageItem*>(h.m_panel.FindItem(nId)); }
  size_t Commands() const { return h.m_window.m_aCommands.size(); }
  PanelHarness h;
};

TEST_F(OsdPen, PressItemSendsItsIdAtPenDown) {
  ASSERT_TRUE(h.Build({ImageRow(7001, OSD_FLAG_PRESS, 32, 28, 10, 20, 1201, 3)}));
  // The point lies in the item, which covers 10 to 42 by 20 to 48, and the cell fills it
  // completely.
  EXPECT_TRUE(h.m_panel.OnPenDown(MK_LBUTTON, 20, 30));
  ASSERT_EQ(Commands(), 1u);
  EXPECT_EQ(h.m_window.m_aCommands[0].wParam, 7001u);
  EXPECT_EQ(h.m_window.m_aCommands[0].lParam, reinterpret_cast<LPARAM>(h.m_window.Handle()));
  // The pen-up over the item is taken but adds no second command.
  EXPECT_TRUE(h.m_panel.OnPenUp(0, 20, 30));
  EXPECT_EQ(Commands(), 1u);
  EXPECT_EQ(h.m_panel.GetCapturedIndex(), -1);
}

TEST_F(OsdPen, HoldItemPressesAndSendsOnPenUpOverThePicture) {
  ASSERT_TRUE(h.Build({ImageRow(7020, OSD_FLAG_HOLD, 32, 28, 10, 20, 1201, 3)}));
  COsdImageItem* pItem = Image(7020);
  EXPECT_TRUE(h.m_panel.OnPenDown(MK_LBUTTON, 20, 30));
  EXPECT_EQ(Commands(), 0u);
  // Cell 1 is shown while the pen is down on the item; the release brings back cell 0.
  EXPECT_EQ(pItem->GetState(), 1);
  EXPECT_TRUE(pItem->IsCapturing());
  EXPECT_EQ(h.m_panel.GetCapturedIndex(), 0);
  EXPECT_EQ(GetCapture(), h.m_window.Handle());
  EXPECT_TRUE(h.m_panel.OnPenUp(0, 25, 35));
  ASSERT_EQ(Commands(), 1u);
  EXPECT_EQ(h.m_window.m_aCommands[0].wParam, 7020u);
  EXPECT_EQ(pItem->GetState(), 0);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(h.m_panel.GetCapturedIndex(), -1);

  // Released away from the picture: the captured item still gets the pen-up, and sends nothing.
  EXPECT_TRUE(h.m_panel.OnPenDown(MK_LBUTTON, 20, 30));
  // Only the capture brings this pen-up to the item. Without one, a pen-up at the same point
  // answers FALSE, as a later test checks.
  EXPECT_TRUE(h.m_panel.OnPenUp(0, 200, 300));
  EXPECT_EQ(Commands(), 1u);
  EXPECT_EQ(pItem->GetState(), 0);
  EXPECT_EQ(h.m_panel.GetCapturedIndex(), -1);
}

TEST_F(OsdPen, HoldItemFollowsThePenWhileItMoves) {
  ASSERT_TRUE(h.Build({ImageRow(7020, OSD_FLAG_HOLD, 32, 28, 10, 20, 1201, 3)}));
  COsdImageItem* pItem = Image(7020);
  ASSERT_TRUE(h.m_panel.OnPenDown(MK_LBUTTON, 20, 30));
  // The moves go straight to the item, not through the panel. Leaving the picture ends the
  // capturing state and shows cell 0, but the item stays armed, so coming back presses it again.
  pItem->OnPenMove(MK_LBUTTON, 150, 150);
  EXPECT_EQ(pItem->GetState(), 0);
  EXPECT_FALSE(pItem->IsCapturing());
  EXPECT_TRUE(pItem->IsArmed());
  pItem->OnPenMove(MK_LBUTTON, 21, 31);
  EXPECT_EQ(pItem->GetState(), 1);
  EXPECT_TRUE(pItem->IsCapturing());
  // Up away after moving off: armed only, no command.
  pItem->OnPenMove(MK_LBUTTON, 150, 150);
  // Being armed is enough for the item to take the pen-up away from its picture; it then disarms.
  EXPECT_TRUE(pItem->OnPenUp(0, 150, 150));
  EXPECT_FALSE(pItem->IsArmed());
  EXPECT_EQ(Commands(), 0u);
}

TEST_F(OsdPen, DisabledItemsBeepExceptCyclingOnesAndSendNothing) {
  ASSERT_TRUE(h.Build({ImageRow(1, OSD_FLAG_PRESS, 32, 28, 10, 20, 1201, 3),
                       ImageRow(2, OSD_FLAG_CYCLE, 32, 28, 10, 60, 1201, 3)}));
  h.m_panel.SendItemMessage(1, OSDM_ENABLE, 0);
  h.m_panel.SendItemMessage(2, OSDM_ENABLE, 0);
  // The log may already hold beeps, so the checks are relative to this count.
  const int nBefore = Beeps();
  // A disabled item still takes the pen, so the tap does not count as one beside the items.
  EXPECT_TRUE(h.m_panel.OnPenDown(MK_LBUTTON, 20, 30));
  EXPECT_EQ(Beeps(), nBefore + 1);
  EXPECT_TRUE(h.m_panel.OnPenDown(MK_LBUTTON, 20, 70));
  EXPECT_EQ(Beeps(), nBefore + 1);
  EXPECT_EQ(Image(2)->GetState(), 0);
  EXPECT_EQ(Commands(), 0u);
  // The press action of a disabled item beeps as well.
  EXPECT_EQ(h.m_panel.SendItemMessage(1, OSDM_ACTIVATE), 0);
  EXPECT_EQ(Beeps(), nBefore + 2);
}

TEST_F(OsdPen, CyclingItemsStepTheirCellAndSendOnlyWithTwoCellsOrMore) {
  ASSERT_TRUE(h.Build({ImageRow(1, OSD_FLAG_CYCLE, 32, 28, 10, 20, 1201, 3),
                       ImageRow(2, OSD_FLAG_CYCLE, 32, 28, 10, 60, 1202, 1)}));
  // With three cells the state steps 0, 1, 2 and wraps to 0. Each pen-down is a step of its own,
  // with no pen-up needed between them.
  for (LONG nExpected : {1, 2, 0, 1}) {
    EXPECT_TRUE(h.m_panel.OnPenDown(MK_LBUTTON, 20, 30));
    EXPECT_EQ(Image(1)->GetState(), nExpected);
  }
  EXPECT_EQ(Commands(), 4u);
  // A single cell has nothing to step to: the pen is taken, but the state stays 0 and no command
  // goes out.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(h.m_panel.OnPenDown(MK_LBUTTON, 20, 70));
  EXPECT_EQ(Image(2)->GetState(), 0);
  EXPECT_EQ(Commands(), 4u);
}

TEST_F(OsdPen, TheLaterOfOverlappingItemsTakesThePress) {
  ASSERT_TRUE(h.Build({ImageRow(1, OSD_FLAG_PRESS, 32, 28, 10, 20, 1201, 3),
                       ImageRow(2, OSD_FLAG_PRESS, 32, 28, 20, 30, 1201, 3)}));
  // Item 1 covers 10 to 42 by 20 to 48 and item 2 covers 20 to 52 by 30 to 58, so (25, 35) lies in
  // both.
  EXPECT_TRUE(h.m_panel.OnPenDown(MK_LBUTTON, 25, 35));
  ASSERT_EQ(Commands(), 1u);
  EXPECT_EQ(h.m_window.m_aCommands[0].wParam, 2u);
  h.m_panel.SendItemMessage(2, OSDM_SHOW, 0);
  // With item 2 hidden, the same point falls through to item 1.
  EXPECT_TRUE(h.m_panel.OnPenDown(MK_LBUTTON, 25, 35));
  ASSERT_EQ(Commands(), 2u);
  EXPECT_EQ(h.m_window.m_aCommands[1].wParam, 1u);
}

TEST_F(OsdPen, PenEventsBesideEveryItemAreTheTapOnThePreview) {
  ASSERT_TRUE(h.Build({ImageRow(1, OSD_FLAG_PRESS, 32, 28, 10, 20, 1203, 2),
                       ImageRow(2, 0, 32, 28, 100, 100, 1201, 3),  // flags 0: takes no pen
                       TextRow(3, 0, 60, 20, 100, 200, u"label")}));
  // No item holds the capture, so the pen-up is not taken.
  EXPECT_FALSE(h.m_panel.OnPenUp(0, 200, 300));
  EXPECT_FALSE(h.m_panel.OnPenDown(MK_LBUTTON, 200, 300));
  // Inside item 2, and the next point is inside the label, but neither has flags that take the
  // pen.
  EXPECT_FALSE(h.m_panel.OnPenDown(MK_LBUTTON, 110, 110));
  EXPECT_FALSE(h.m_panel.OnPenDown(MK_LBUTTON, 110, 210));
  // Inside the item but beside its smaller, centred picture cell (16 x 14 at 18, 27).
  EXPECT_FALSE(h.m_panel.OnPenDown(MK_LBUTTON, 12, 22));
  // The cell spans 18 to 34 by 27 to 41 with exclusive right and bottom edges, so this point is
  // just outside.
  EXPECT_FALSE(h.m_panel.OnPenDown(MK_LBUTTON, 34, 42));
  EXPECT_TRUE(h.m_panel.OnPenDown(MK_LBUTTON, 18, 27));
  EXPECT_EQ(Commands(), 1u);
}

TEST_F(OsdPen, HitTestPictureUsesTheCentredCellTurnedWithTheItem) {
  // No panel is built here, so the module has to be loaded by hand for HitTestPicture to find the
  // picture.
  h.m_pack.Load();
  const RECT rcItem = {10, 20, 42, 48};  // 32 x 28; the cell is 16 x 14
  struct Case {
    LONG x;
    LONG y;
    LONG nRotation;
    bool bHit;
  };
  // Unturned, the cell starts at 10 + (32 - 16) / 2 = 18 and 20 + (28 - 14) / 2 = 27. At rotations
  // 1 and 3 its sides swap to 14 x 16, so it spans 19 to 33 by 26 to 42. That is why x = 33 hits
  // at rotation 0 but misses at rotation 3.
  const Case kCases[] = {
      {18, 27, 0, true},  {33, 40, 0, true},  {17, 27, 0, false}, {34, 27, 0, false},
      {18, 41, 0, false}, {19, 26, 1, true},  {32, 41, 1, true},  {18, 26, 1, false},
      {19, 25, 1, false}, {33, 30, 3, false}, {0, 0, 0, false},   {42, 48, 0, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " rotation " << c.nRotation);
    EXPECT_EQ(HitTestPicture(1203, 2, rcItem, c.x, c.y, c.nRotation) != FALSE, c.bHit);
  }
  // A picture that does not load never hits, nor does a strip without cells.
  EXPECT_FALSE(HitTestPicture(1999, 1, rcItem, 26, 34, 0));
  EXPECT_FALSE(HitTestPicture(1203, 0, rcItem, 26, 34, 0));
}

TEST_F(OsdPen, ActivateAndClickMessages) {
  ASSERT_TRUE(
      h.Build({ImageRow(1, OSD_FLAG_PRESS, 32, 28, 10, 20, 1201, 3), ImageRow(2, 0, 32, 28, 10, 60, 1201, 3),
               ImageRow(3, OSD_FLAG_NO_COMMAND, 32, 28, 10, 100, 1201, 3),
               TextRow(4, OSD_FLAG_PRESS, 60, 20, 100, 200, u"OK"), TextRow(5, 0, 60, 20, 100, 240, u"x")}));
  EXPECT_EQ(h.m_panel.SendItemMessage(1, OSDM_ACTIVATE), 1);
  EXPECT_EQ(Commands(), 1u);  // once, not also from the click action
  // An image item with flags 0 takes no pen, but a click message makes it send its command.
  EXPECT_EQ(h.m_panel.SendItemMessage(2, OSDM_CLICK), 1);
  EXPECT_EQ(Commands(), 2u);
  EXPECT_EQ(h.m_panel.SendItemMessage(3, OSDM_CLICK), 0);
  EXPECT_EQ(h.m_panel.SendItemMessage(1, OSDM_CLICK), 1);  // repaints; the command is the press's
  EXPECT_EQ(Commands(), 2u);
  EXPECT_EQ(h.m_panel.SendItemMessage(4, OSDM_ACTIVATE), 1);
  EXPECT_EQ(Commands(), 3u);
  EXPECT_EQ(h.m_panel.SendItemMessage(4, OSDM_CLICK), 1);
  // Unlike the image item with flags 0, a text item with flags 0 refuses the click as well as the
  // activation.
  EXPECT_EQ(h.m_panel.SendItemMessage(5, OSDM_CLICK), 0);
  EXPECT_EQ(h.m_panel.SendItemMessage(5, OSDM_ACTIVATE), 0);
  h.m_panel.SendItemMessage(1, OSDM_SHOW, 0);
  EXPECT_EQ(h.m_panel.SendItemMessage(1, OSDM_ACTIVATE), 0);
  EXPECT_EQ(h.m_panel.SendItemMessage(1, OSDM_CLICK), 0);
  // Still 3: neither the click on the text button nor the messages to the hidden item sent a
  // command.
  EXPECT_EQ(Commands(), 3u);
}

TEST_F(OsdPen, TextButtonsSendAtPenDown) {
  ASSERT_TRUE(h.Build({TextRow(20000, OSD_FLAG_PRESS | OSD_FLAG_FRAME, 80, 20, 59, 35, u"OK")}));
  // The text item covers 59 to 139 by 35 to 55, and the press counts near its left edge too; there
  // is no picture cell to hit.
  EXPECT_TRUE(h.m_panel.OnPenDown(MK_LBUTTON, 60, 40));
  ASSERT_EQ(Commands(), 1u);
  EXPECT_EQ(h.m_window.m_aCommands[0].wParam, 20000u);
  EXPECT_TRUE(h.m_panel.OnPenUp(0, 60, 40));
  EXPECT_FALSE(h.m_panel.OnPenUp(0, 10, 10));
  h.m_panel.SendItemMessage(20000, OSDM_ENABLE, 0);
  // Disabled, the text button still takes the pen but sends nothing.
  EXPECT_TRUE(h.m_panel.OnPenDown(MK_LBUTTON, 60, 40));
  EXPECT_EQ(Commands(), 1u);
}

// Window points map to logical points through the screen rotation, the inverse of ToScreenRect.
TEST_F(OsdPen, ScreenRotationMapsPointsAndRectanglesBothWays) {
  ASSERT_TRUE(h.Build({ImageRow(1, OSD_FLAG_PRESS, 32, 28, 100, 50, 1201, 3)}));
  COsdItem* pItem = h.m_panel.GetItem(0);
  for (LONG nRotation : {0, 1, 3}) {
    SCOPED_TRACE(nRotation);
    // The rotation must be set before the rectangles are mapped, since both conversions depend on
    // it.
    h.m_panel.SetScreenRotation(nRotation);
    const RECT rcLogical = {100, 50, 132, 78};
    RECT rc = rcLogical;
    // The conversions change the rectangle in place, so copies keep the logical one for
    // comparison.
    pItem->ToScreenRect(rc);
    RECT rcBack = rc;
    pItem->ToLogicalRect(rcBack);
    EXPECT_EQ(rcBack.left, rcLogical.left);
    EXPECT_EQ(rcBack.top, rcLogical.top);
    EXPECT_EQ(rcBack.right, rcLogical.right);
    EXPECT_EQ(rcBack.bottom, rcLogical.bottom);
    // The middle of the window rectangle is a press on the item.
    const size_t nBefore = Commands();
    // The panel gets a window point and has to map it back itself. At rotation 1 the middle is
    // (256, 116), which maps to the logical point (116, 320 - 256 = 64), inside the item.
    EXPECT_TRUE(h.m_panel.OnPenDown(MK_LBUTTON, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
    EXPECT_EQ(Commands(), nBefore + 1);
  }
  h.m_panel.SetScreenRotation(1);
  RECT rc = {100, 50, 132, 78};
  pItem->ToScreenRect(rc);
  // At rotation 1 the logical y runs backwards along the window's x axis. The bottom edge 78
  // becomes the left edge 242 and the top edge 50 the right edge 270, so the rectangle stays
  // ordered and its 32 x 28 size turns into 28 x 32.
  EXPECT_EQ(rc.left, 320 - 78);
  EXPECT_EQ(rc.top, 100);
  EXPECT_EQ(rc.right, 320 - 50);
  EXPECT_EQ(rc.bottom, 132);
}

}  // namespace
