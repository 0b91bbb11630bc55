// Layout of the main panel for each grip, the turn with the sliding keyboard, the update guard.
#include <gtest/gtest.h>

#include <vector>

#include "base/rect.h"
#include "osd/osd_text_item.h"
#include "osd_layout_support.h"

using namespace osd_test;

namespace {

class OsdOrientation : public OsdLayoutTest {
 protected:
  // The device option has to be on before a display is built, because InitOsd then also lays out
  // the other grip, and without it the keyboard turns nothing.
  void SetUp() override { m_host.m_bChangeOrientation = true; }
  // The item is used without a null check, so the id must be one that the built panel contains.
  static RECT ScreenRect(COsdPanel& panel, LONG nId) { return panel.FindItem(nId)->GetScreenRect(); }
};

void ExpectRect(const RECT& rc, LONG l, LONG t, LONG r, LONG b) {
  EXPECT_EQ(rc.left, l);
  EXPECT_EQ(rc.top, t);
  EXPECT_EQ(rc.right, r);
  EXPECT_EQ(rc.bottom, b);
}

TEST_F(OsdOrientation, MainPanelPlacesForEachGrip) {
  COsdDisplay osd(m_host);
  // InitOsd is not called here. The layout works on the tables alone and needs no panel items.
  osd.LayoutMainPanel(240, 320, 1, 1);
  EXPECT_EQ(osd.m_nOsdPosMessage, static_cast<int>(OSDM_SETPOS0));
  // This pointer and the references below stay in use across the second layout, which therefore
  // has to update the entries in place.
  const OsdReviewPlace* pBack = osd.FindReviewPlace(7003);
  ASSERT_NE(pBack, nullptr);
  EXPECT_EQ(pBack->ptNormal.x, 2);
  EXPECT_EQ(pBack->ptNormal.y, 85);
  EXPECT_EQ(pBack->ptSeries.x, 2);
  // In a series the button sits 30 pixels further up: 85 - 30 = 55. With the other grip, up is the
  // other way on the screen, and 203 becomes 233.
  EXPECT_EQ(pBack->ptSeries.y, 55);
  const OsdFastPaint& counter = osd.m_aFastPaint[OSD_FAST_PAINT_COUNTER];
  EXPECT_EQ(counter.nId, 6000);
  EXPECT_EQ(counter.nRow, 3);
  ExpectRect(counter.rcScreen, 216, 186, 232, 270);
  const OsdFastPaint& mark = osd.m_aFastPaint[OSD_FAST_PAINT_RECORDING_MARK];
  EXPECT_EQ(mark.nRow, 48);
  ExpectRect(mark.rcScreen, 210, 90, 238, 122);
  for (const OsdItemDesc& row : osd.m_MainTable.aRows) EXPECT_EQ(row.crColorKey, OSD_COLOR_KEY);

  osd.LayoutMainPanel(240, 320, 3, 1);
  EXPECT_EQ(osd.m_nOsdPosMessage, static_cast<int>(OSDM_SETPOS2));
  EXPECT_EQ(pBack->ptNormal.x, 210);
  EXPECT_EQ(pBack->ptNormal.y, 203);
  EXPECT_EQ(pBack->ptSeries.x, 210);
  EXPECT_EQ(pBack->ptSeries.y, 233);
  // Turned by 180 degrees within 240 by 320, the old right edge gives the new left one: 240 - 232
  // = 8 and 320 - 270 = 50, then 240 - 216 = 24 and 320 - 186 = 134.
  ExpectRect(counter.rcScreen, 8, 50, 24, 134);
  // The grip-1 positions are what the turned ones are computed from; they never change.
  const OsdItemDesc& back = *osd.m_MainTable.Row(7003);
  EXPECT_EQ(back.nX0, 2);
  EXPECT_EQ(back.nY0, 85);
  // The button covers 2 to 30 across and 85 to 117 down, so its turned corner is 240 - 30 = 210
  // and 320 - 117 = 203. The row holds both corners, and a layout selects one without overwriting
  // the other.
  EXPECT_EQ(back.nX2, 210);
  EXPECT_EQ(back.nY2, 203);
  // Every review button has both places.
  for (const OsdReviewPlace& place : osd.m_aReviewPlaces) {
    SCOPED_TRACE(place.nId);
    const OsdItemDesc& row = *osd.m_MainTable.Row(place.nId);
    EXPECT_EQ(place.ptNormal.x, row.nX2);
    EXPECT_EQ(place.ptSeries.y, row.nY2 + 30);
  }
}

TEST_F(OsdOrientation, TwoTurnsLeaveEverythingAsBefore) {
  COsdDisplay osd(m_host);
  ASSERT_EQ(osd.InitOsd(3), 1);
  // Laid out for the other grip first, then for the grip in use.
  EXPECT_EQ(m_host.m_aMenuLayouts, (std::vector<int>{3, 1}));
  // Copied after InitOsd and before the first turn, so that a turn that computes from already
  // turned values would show as drift.
  const std::vector<OsdItemDesc> rowsBefore = osd.m_MainTable.aRows;
  std::vector<RECT> rectsBefore;
  for (int i = 0; i < osd.m_MainPanel.GetItemCount(); ++i)
    rectsBefore.push_back(osd.m_MainPanel.GetItem(i)->GetScreenRect());
  ExpectRect(ScreenRect(osd.m_MainPanel, 7003), 2, 85, 30, 117);

  ASSERT_EQ(osd.ChangeOsdOrientation(), 1);
  // The first two codes are the numbers that the items report below as rotation and coordinate
  // type, so host and panels have to change together.
  EXPECT_EQ(m_host.m_anCodes, (std::array<int, 3>{3, 2, 3}));
  EXPECT_EQ(osd.m_MainPanel.GetItem(5)->GetRotation(), 3);
  EXPECT_EQ(osd.m_MainPanel.GetItem(5)->GetCoordinateType(), 2);
  EXPECT_EQ(osd.m_MenuPanel.GetItem(5)->GetRotation(), 3);
  ExpectRect(ScreenRect(osd.m_MainPanel, 7003), 210, 203, 238, 235);
  EXPECT_EQ(m_host.m_aMenuLayouts.back(), 3);
  EXPECT_EQ(m_host.m_aBoxLayouts.back(), 3);

  ASSERT_EQ(osd.ChangeOsdOrientation(), 1);
  EXPECT_EQ(m_host.m_anCodes, (std::array<int, 3>{1, 0, 1}));
  EXPECT_EQ(osd.m_nOsdPosMessage, static_cast<int>(OSDM_SETPOS0));
  for (size_t i = 0; i < rowsBefore.size(); ++i) {
    SCOPED_TRACE(rowsBefore[i].nId);
    EXPECT_EQ(osd.m_MainTable.aRows[i].nX0, rowsBefore[i].nX0);
    EXPECT_EQ(osd.m_MainTable.aRows[i].nY0, rowsBefore[i].nY0);
    EXPECT_EQ(osd.m_MainTable.aRows[i].nX2, rowsBefore[i].nX2);
    EXPECT_EQ(osd.m_MainTable.aRows[i].nY2, rowsBefore[i].nY2);
  }
  for (int i = 0; i < osd.m_MainPanel.GetItemCount(); ++i) {
    COsdItem* pItem = osd.m_MainPanel.GetItem(i);
    SCOPED_TRACE(pItem->GetId());
    // RECT has no comparison of its own, so one side is wrapped in a CRect.
    EXPECT_TRUE(CRect(pItem->GetScreenRect()) == rectsBefore[static_cast<size_t>(i)]);
    EXPECT_EQ(pItem->GetRotation(), 1);
    EXPECT_EQ(pItem->GetCoordinateType(), 0);
  }
}

TEST_F(OsdOrientation, TheTurnEndsARecordingOrPanoramaAndTurnsTheReview) {
  struct Case {
    bool bRecording;
    bool bPanorama;
    bool bReview;
    std::vector<UINT> aCommands;
  };
  // When a recording and a panorama are both marked as running, only the recording's command is
  // sent. A review sends no command but is turned once itself.
  const Case kCases[] = {{false, false, false, {}},
                         {true, false, false, {4023}},
                         {false, true, false, {7026}},
                         {true, true, true, {4023}},
                         {false, false, true, {}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.bRecording << c.bPanorama << c.bReview);
    // A new host for each case, because the commands and the turn count add up over its lifetime.
    FakeOsdHost host;
    host.m_hWnd = m_window.Handle();
    host.m_bRecording = c.bRecording;
    host.m_bPanorama = c.bPanorama;
    host.m_bReview = c.bReview;
    COsdDisplay osd(host);
    ASSERT_EQ(osd.ChangeOsdOrientation(), 1);
    EXPECT_EQ(host.m_aCommands, c.aCommands);
    EXPECT_EQ(host.m_nReviewTurns, c.bReview ? 1 : 0);
  }
  m_host.m_bBoxManager = false;
  COsdDisplay osd(m_host);
  EXPECT_EQ(osd.ChangeOsdOrientation(), 0);
  // The refused turn has changed nothing: the codes still name the grip from before, so host and
  // display stay in agreement.
  EXPECT_EQ(m_host.m_anCodes, (std::array<int, 3>{1, 0, 1}));
}

// The turned grip shows the same picture turned by 180 degrees, pixel for pixel.
TEST_F(OsdOrientation, TheTurnedOsdIsThePictureTurnedBy180Degrees) {
  COsdDisplay osd(m_host);
  ASSERT_EQ(osd.InitOsd(3), 1);
  // The items are hidden after InitOsd. Without showing some, both pictures would be bare
  // background and trivially equal.
  for (LONG nId : {7041, 7003, 7004, 7013, 7000, 6001, 6000, 6016, 20008}) {
    osd.m_MainPanel.SendItemMessage(nId, OSDM_SHOW, 1);
  }
  osd.m_MainPanel.SendItemMessage(7013, OSDM_SETSTATE, 0, 4);
  OsdTestSurfaces surfaces;
  auto paint = [&] {
    // Clearing to the key colour removes the previous picture and lets undrawn pixels be told from
    // drawn ones.
    surfaces.Clear(kKey555);
    RECT rc = {0, 0, 240, 320};
    OsdDrawContext ctx = surfaces.Context(rc);
    EXPECT_TRUE(osd.m_MainPanel.Paint(ctx));
    const auto* p = static_cast<const WORD*>(surfaces.CompositionPixels());
    return std::vector<WORD>(p, p + 240 * 320);
  };
  const std::vector<WORD> normal = paint();
  ASSERT_EQ(osd.ChangeOsdOrientation(), 1);
  const std::vector<WORD> turned = paint();
  int nDrawn = 0;
  int nDifferent = 0;
  for (int y = 0; y < 320; ++y) {
    for (int x = 0; x < 240; ++x) {
      const WORD w = normal[static_cast<size_t>(y * 240 + x)];
      nDrawn += w != kKey555;
      // Pixel (x, y) must reappear at (239 - x, 319 - y), so the top left corner is compared with
      // the bottom right one.
      nDifferent += w != turned[static_cast<size_t>((319 - y) * 240 + (239 - x))];
    }
  }
  // A quarter of the screen's 76800 pixels must have been drawn, or the perfect match would say
  // little.
  EXPECT_GT(nDrawn, 120 * 320 / 2);
  EXPECT_EQ(nDifferent, 0);
}

TEST_F(OsdOrientation, UpdateGuardCollectsAndPaintsOnce) {
  COsdDisplay osd(m_host);
  ASSERT_EQ(osd.InitOsd(OSD_MAIN_PANEL), 1);
  std::vector<RECT> composed;
  // While the guard is set, CollectOsdPaint takes the rectangle and returns true, and nothing is
  // composed. Otherwise the paint goes through and is noted here.
  m_window.m_onPaint = [&](const RECT& rc) {
    if (!osd.CollectOsdPaint(rc)) composed.push_back(rc);
  };
  // Paints left over from InitOsd must be out of the way first, because exactly two are counted
  // below.
  m_window.Settle();
  ASSERT_TRUE(osd.BeginUpdateOsd());
  EXPECT_FALSE(osd.BeginUpdateOsd());  // already set: the outer owner clears it
  osd.m_MainPanel.SendItemMessage(7003, OSDM_SHOW, 1);
  osd.m_MainPanel.SendItemMessage(7006, OSDM_SHOW, 1);
  EXPECT_TRUE(composed.empty());
  // The window did get a paint for each of the two items. The guard does not stop them, it only
  // holds back the composing.
  EXPECT_EQ(m_window.m_aPaints.size(), 2u);
  // The collected rectangles are joined into the smallest one that holds both, so the gap between
  // the buttons is painted too, but in a single pass.
  osd.EndUpdateOsd(OsdRepaint::kDirty);
  ASSERT_EQ(composed.size(), 1u);
  // The two items' rectangles: 7003 (2, 85, 30, 117) and 7006 (2, 205, 30, 237).
  ExpectRect(composed[0], 2, 85, 30, 237);
  EXPECT_EQ(osd.m_nDuringUpdateOsd, 0);

  // Without changes nothing is painted; the guard of a scope repaints as asked.
  composed.clear();
  { COsdUpdateGuard guard(osd, OsdRepaint::kDirty); }
  EXPECT_TRUE(composed.empty());
  {
    // With kNone the change made inside the scope is dropped from painting: the button is hidden,
    // yet no repaint follows until someone asks for one.
    COsdUpdateGuard guard(osd, OsdRepaint::kNone);
    osd.m_MainPanel.SendItemMessage(7003, OSDM_SHOW, 0);
  }
  EXPECT_TRUE(composed.empty());
  { COsdUpdateGuard guard(osd, OsdRepaint::kWindow); }
  // The whole window is painted although nothing changed inside that scope, so kWindow does not
  // depend on what was collected.
  ASSERT_EQ(composed.size(), 1u);
  ExpectRect(composed[0], 0, 0, 240, 320);
}

TEST_F(OsdOrientation, RotationChangeFollowsTheDisplayAndTheKeyboard) {
  COsdDisplay osd(m_host);
  ASSERT_EQ(osd.InitOsd(3), 1);
  struct Case {
    int nDisplay;
    BOOL bTurn;
    LONG nScreenRotation;
    int nGrip;
  };
  // The cases share one display and build on each other: the third turns the grip from 1 to 3 and
  // the fourth turns it back. The screen rotation is not the display value itself: 2 gives 1 and 4
  // gives 0.
  const Case kCases[] = {{3, FALSE, 3, 1}, {2, FALSE, 1, 1}, {0, TRUE, 0, 3}, {4, TRUE, 0, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.nDisplay << " turn " << c.bTurn);
    m_host.m_nDisplayOrientation = c.nDisplay;
    osd.OrientationChanged(c.bTurn);
    // The host is told the display value unchanged, while the items get the translated rotation.
    EXPECT_EQ(m_host.m_nDisplayRotation, c.nDisplay);
    EXPECT_EQ(osd.m_MainPanel.GetItem(0)->GetScreenRotation(), c.nScreenRotation);
    EXPECT_EQ(osd.m_MenuPanel.GetItem(0)->GetScreenRotation(), c.nScreenRotation);
    EXPECT_EQ(m_host.m_anCodes[0], c.nGrip);
    EXPECT_EQ(osd.m_nDuringUpdateOsd, 0);
  }
  // Without the device option the keyboard turns nothing.
  m_host.m_bChangeOrientation = false;
  // The grip is 1 again after the last case, so an ignored turn leaves 1 where a real one would
  // give 3.
  osd.OrientationChanged(TRUE);
  EXPECT_EQ(m_host.m_anCodes[0], 1);
}

TEST_F(OsdOrientation, RotationChangeRedrawsReviewOrMessageBox) {
  COsdDisplay osd(m_host);
  ASSERT_EQ(osd.InitOsd(3), 1);
  m_host.m_bReview = true;
  osd.OrientationChanged(FALSE);
  EXPECT_EQ(m_host.m_nReviewRedraws, 1);
  // During a review the review is redrawn in place of the normal refresh, so the two counters
  // never rise together here.
  EXPECT_EQ(m_host.m_nUpdateOsdInfo, 0);
  m_host.m_bReview = false;
  m_host.m_bMessageBox = true;
  osd.OrientationChanged(FALSE);
  EXPECT_EQ(m_host.m_nUpdateOsdInfo, 1);
  // The picture behind a message box is copied anew only while the camera is in front. The
  // counters add up over the three calls, so the unchanged 1 further down means that the last call
  // made no copy.
  EXPECT_EQ(m_host.m_nPictureCopies, 1);
  m_host.m_bInFront = false;
  osd.OrientationChanged(FALSE);
  EXPECT_EQ(m_host.m_nUpdateOsdInfo, 2);
  EXPECT_EQ(m_host.m_nPictureCopies, 1);
  EXPECT_EQ(m_host.m_nReviewRedraws, 1);
}

}  // namespace
