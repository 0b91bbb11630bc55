// Rendering through the work bitmap: colour-key composition, the 90-degree turns, clipping, kinds.
#include <gtest/gtest.h>

#include <vector>

#include "image/dib_image.h"
#include "osd/osd_item.h"
#include "osd/osd_panel.h"
#include "osd/osd_resource.h"
#include "osd_test_support.h"

using namespace osd_test;

namespace {

// A 4 x 2 picture whose eight pixels all differ: pixel (x, y) has palette index 1 + y * 4 + x.
Rgb QuadColor(int x, int y) {
  return CellColor(y * 4 + x);
}
std::vector<uint8_t> QuadGif() {
  std::vector<Rgb> palette = {kTransparent};
  for (int i = 0; i < 8; ++i) palette.push_back(CellColor(i));
  return EncodeGif(4, 2, palette, {1, 2, 3, 4, 5, 6, 7, 8}, 0);
}

TEST(OsdRender, ImageItemsAreComposedThroughTheColourKey) {
  PanelHarness h;
  h.m_pack.AddStrip(1201, 3, 32, 28, 2);  // cells with a transparent border of 2 pixels
  ASSERT_TRUE(h.Build({ImageRow(7001, 0, 32, 28, 10, 20, 1201, 3)}));
  ASSERT_TRUE(h.PaintAll());
  const RECT rcInner = {12, 22, 40, 46};
  EXPECT_EQ(h.m_surfaces.Count(rcInner, To555(CellColor(0))), 28 * 24);
  // The border is the picture's transparent colour and the rest never left the colour key.
  EXPECT_EQ(h.m_surfaces.CountNotKey(), 28 * 24);

  h.m_panel.SendItemMessage(7001, OSDM_SETSTATE, 0, 2);
  ASSERT_TRUE(h.PaintAll());
  EXPECT_EQ(h.m_surfaces.Count(rcInner, To555(CellColor(2))), 28 * 24);
  EXPECT_EQ(h.m_surfaces.CountNotKey(), 28 * 24);
}

TEST(OsdRender, RotatedItemsAreTurnedInSoftware) {
  struct Case {
    LONG nRotation;
    // Where source pixel (x, y) of the 4 x 2 item lands, relative to the item's position.
    POINT (*place)(int x, int y);
  };
  const Case kCases[] = {
      {0,
       [](int x, int y) {
         return POINT{x, y};
       }},
      {1,
       [](int x, int y) {
         return POINT{2 - 1 - y, x};
       }},  // clockwise
      {3,
       [](int x, int y) {
         return POINT{y, 4 - 1 - x};
       }},  // counter-clockwise
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.nRotation);
    PanelHarness h;
    h.m_pack.AddFile(1300, QuadGif());
    ASSERT_TRUE(h.Build({ImageRow(1, 0, 4, 2, 50, 60, 1300, 1)}));
    h.m_panel.SetOrientation(c.nRotation, 0);
    ASSERT_TRUE(h.PaintAll());
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 4; ++x) {
        const POINT pt = c.place(x, y);
        EXPECT_EQ(h.m_surfaces.Pixel(50 + pt.x, 60 + pt.y), To555(QuadColor(x, y))) << x << "," << y;
      }
    }
    EXPECT_EQ(h.m_surfaces.CountNotKey(), 8);
  }
}

TEST(OsdRender, PaintRefusesAnUnusableContext) {
  PanelHarness h;
  h.m_pack.AddStrip(1201, 1, 8, 8);
  ASSERT_TRUE(h.Build({ImageRow(1, 0, 8, 8, 0, 0, 1201, 1)}));
  struct Case {
    const char* pszWhat;
    void (*spoil)(OsdDrawContext&, RECT&);
  };
  const Case kCases[] = {
      {"empty update rectangle",
       [](OsdDrawContext&, RECT& rc) {
         rc = {5, 5, 5, 9};
       }},
      {"no update rectangle", [](OsdDrawContext& ctx, RECT&) { ctx.prcUpdate = nullptr; }},
      {"no target", [](OsdDrawContext& ctx, RECT&) { ctx.hdcTarget = nullptr; }},
      {"no work bitmap", [](OsdDrawContext& ctx, RECT&) { ctx.hWorkBitmap = nullptr; }},
      {"display rotation 2", [](OsdDrawContext& ctx, RECT&) { ctx.nDisplayRotation = 2; }},
      {"rotation pixels without bitmap", [](OsdDrawContext& ctx, RECT&) { ctx.hRotationBitmap = nullptr; }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszWhat);
    RECT rc = {0, 0, 240, 320};
    OsdDrawContext ctx = h.m_surfaces.Context(rc);
    c.spoil(ctx, rc);
    EXPECT_FALSE(h.m_panel.Paint(ctx));
    EXPECT_FALSE(h.m_panel.PaintItem(ctx, 0, nullptr));
  }
  EXPECT_EQ(h.m_surfaces.CountNotKey(), 0);
  // A panel without a window paints nothing either.
  COsdPanel noWindow;
  ASSERT_TRUE(noWindow.Create(nullptr, h.m_pack.Load(), h.m_table));
  RECT rc = {0, 0, 240, 320};
  OsdDrawContext ctx = h.m_surfaces.Context(rc);
  EXPECT_FALSE(noWindow.Paint(ctx));
}

TEST(OsdRender, OnlyItemsMeetingTheUpdateRectangleAreDrawn) {
  PanelHarness h;
  h.m_pack.AddStrip(1201, 1, 8, 8);
  ASSERT_TRUE(h.Build({ImageRow(1, 0, 8, 8, 0, 0, 1201, 1), ImageRow(2, 0, 8, 8, 100, 100, 1201, 1)}));
  ASSERT_TRUE(h.PaintRect(RECT{90, 90, 104, 104}));
  EXPECT_EQ(h.m_surfaces.Count(RECT{100, 100, 108, 108}, To555(CellColor(0))), 64);
  EXPECT_EQ(h.m_surfaces.CountNotKey(), 64);
}

// An item hanging over each edge of the screen, turned or not: only its visible part is drawn.
TEST(OsdRender, ItemsAreClippedAtEveryEdge) {
  struct Case {
    LONG x;
    LONG y;
    LONG nRotation;
  };
  const Case kCases[] = {{-10, 50, 0},  {50, -10, 0},  {225, 50, 0},  {50, 310, 0},  {-15, 240, 1},
                         {100, -20, 1}, {230, 100, 3}, {100, 300, 3}, {-40, -40, 0}, {400, 100, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " rotation " << c.nRotation);
    PanelHarness h;
    h.m_pack.AddStrip(1201, 1, 32, 28);
    ASSERT_TRUE(h.Build({ImageRow(1, 0, 32, 28, c.x, c.y, 1201, 1)}));
    h.m_panel.SetOrientation(c.nRotation, 0);
    EXPECT_TRUE(h.PaintAll());
    const LONG w = c.nRotation ? 28 : 32;
    const LONG hgt = c.nRotation ? 32 : 28;
    const LONG nVisible = std::max<LONG>(0, std::min<LONG>(c.x + w, 240) - std::max<LONG>(c.x, 0)) *
                          std::max<LONG>(0, std::min<LONG>(c.y + hgt, 320) - std::max<LONG>(c.y, 0));
    EXPECT_EQ(h.m_surfaces.Count(RECT{c.x, c.y, c.x + w, c.y + hgt}, To555(CellColor(0))), nVisible);
    EXPECT_EQ(h.m_surfaces.CountNotKey(), nVisible);
  }
}

// An item larger than the work and rotation bitmaps is cut to them, never written past them.
TEST(OsdRender, ItemsLargerThanTheWorkBitmapAreCut) {
  for (LONG nRotation : {0, 1, 3}) {
    SCOPED_TRACE(nRotation);
    PanelHarness h;
    ASSERT_TRUE(h.Build({BarRow(1, 400, 150, 0, 0, 400, 0x0000F8)}));
    h.m_panel.SetOrientation(nRotation, 0);
    h.PaintAll();
    const LONG w = nRotation ? 120 : 240;
    const LONG hgt = nRotation ? 320 : 120;
    EXPECT_EQ(h.m_surfaces.CountNotKey(), h.m_surfaces.Count(RECT{0, 0, w, hgt}, To555(COLORREF{0x0000F8})));
    EXPECT_GT(h.m_surfaces.CountNotKey(), 0);
  }
}

TEST(OsdRender, RotationCopyStaysInsideItsDestination) {
  // Destination buffers exactly as large as they claim, so a write past them is caught.
  std::vector<WORD> src(6 * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<WORD>(i + 1);
  for (LONG nRotation : {1, 3}) {
    SCOPED_TRACE(nRotation);
    std::vector<WORD> dest(3 * 5, 0);  // room for 3 x 5 of the 4 x 6 turned picture
    RotateOsdPixels(src.data(), 6, 6, 4, 6, 4, dest.data(), 3, 3, 5, nRotation);
    int nWritten = 0;
    for (WORD w : dest) nWritten += w != 0;
    EXPECT_EQ(nWritten, 15);
    // Source (x, y) = src[y * 6 + x]; spot-check one pixel of each turn.
    // Clockwise (height - 1 - y, x) = (0, 0) takes source (0, 3); counter-clockwise
    // (y, width - 1 - x) = (0, 0) takes source (5, 0).
    EXPECT_EQ(dest[0], nRotation == 1 ? src[3 * 6 + 0] : src[0 * 6 + 5]);
  }
  // A source smaller than the item is read only where it exists.
  std::vector<WORD> dest(8 * 8, 0);
  RotateOsdPixels(src.data(), 6, 6, 4, 8, 8, dest.data(), 8, 8, 8, 1);
  int nWritten = 0;
  for (WORD w : dest) nWritten += w != 0;
  EXPECT_EQ(nWritten, 24);
}

TEST(OsdRender, BarFillsToItsValueAndTakesANewColour) {
  PanelHarness h;
  ASSERT_TRUE(h.Build({BarRow(5000, 100, 10, 0, 100, 50, 0x0000F8)}));
  ASSERT_TRUE(h.PaintAll());
  EXPECT_EQ(h.m_surfaces.Count(RECT{0, 100, 50, 110}, To555(COLORREF{0x0000F8})), 500);
  EXPECT_EQ(h.m_surfaces.CountNotKey(), 500);
  EXPECT_EQ(h.m_panel.SendItemMessage(5000, OSDM_SETCOLOR, 0x00F800), 1);
  // The colour change only invalidates: the paint comes with the queue.
  EXPECT_TRUE(h.m_window.m_aPaints.empty());
  PumpPending();
  ASSERT_EQ(h.m_window.m_aPaints.size(), 1u);
  EXPECT_EQ(h.m_surfaces.Count(RECT{0, 100, 50, 110}, To555(COLORREF{0x00F800})), 500);
}

TEST(OsdRender, FontTextStaysInItsRectangleWithItsColours) {
  PanelHarness h;
  ASSERT_TRUE(h.Build({TextRow(1, 0, 80, 20, 20, 40, u"Hello", 14, 0xF8F8F8),
                       TextRow(2, OSD_FLAG_SHADOW, 80, 20, 20, 80, u"Hello", 14, 0xF8F8F8),
                       TextRow(3, OSD_FLAG_FRAME, 80, 20, 20, 120, u"Hi", 14, 0xF8F8F8)}));
  h.m_panel.SendItemMessage(3, OSDM_SETFRAMECOLOR, 0x0000F8);
  h.m_panel.SendItemMessage(3, OSDM_SETBKCOLOR, 0x00F800);
  ASSERT_TRUE(h.PaintAll());
  const WORD wWhite = To555(COLORREF{0xF8F8F8});
  const int nPlain = h.m_surfaces.Count(RECT{20, 40, 100, 60}, wWhite);
  EXPECT_GT(nPlain, 20);
  EXPECT_EQ(h.m_surfaces.Count(RECT{20, 40, 100, 60}, 0), 0);
  // The shadow is black, one pixel down and right; the text itself is the same.
  EXPECT_GT(h.m_surfaces.Count(RECT{20, 80, 101, 101}, 0), 10);
  EXPECT_EQ(h.m_surfaces.Count(RECT{20, 80, 100, 100}, wWhite), nPlain);
  // Background fill and a one-pixel frame around it.
  const WORD wRed = To555(COLORREF{0x0000F8});
  EXPECT_EQ(h.m_surfaces.Count(RECT{20, 120, 100, 121}, wRed), 80);
  EXPECT_EQ(h.m_surfaces.Count(RECT{20, 139, 100, 140}, wRed), 80);
  EXPECT_GT(h.m_surfaces.Count(RECT{21, 121, 99, 139}, To555(COLORREF{0x00F800})), 500);
  // Nothing outside the three items.
  const int nInside = 80 * 20 * 2 - h.m_surfaces.Count(RECT{20, 40, 100, 60}, kKey555) -
                      h.m_surfaces.Count(RECT{20, 120, 100, 140}, kKey555) + 80 * 20 -
                      h.m_surfaces.Count(RECT{20, 80, 100, 100}, kKey555);
  EXPECT_EQ(h.m_surfaces.CountNotKey(), nInside);
}

TEST(OsdRender, GlyphTextDrawsCellsOfItsStrip) {
  PanelHarness h;
  h.m_pack.AddStrip(1400, 10, 6, 8);
  h.m_table = MakePanelTable(std::vector<OsdTableRow>{TextRow(1, OSD_FLAG_CENTER, 40, 12, 100, 100, u"12"),
                                                      TextRow(2, OSD_FLAG_RIGHT, 40, 12, 100, 150, u"1x3"),
                                                      TextRow(3, 0, 40, 12, 100, 200, u"abc")});
  for (OsdTextExtra& text : h.m_table.aTextExtras) {
    text.nGlyphResourceId = 1400;
    text.nGlyphMode = 1;
    text.pszGlyphChars = u"0123456789";
    text.nGlyphWidth = 6;
    text.nGlyphHeight = 8;
    text.crGlyphReplace = 0x0000F8;  // the red of cell 0 ...
    text.crColor = 0xF8F8F8;         // ... drawn white
  }
  for (OsdItemDesc& row : h.m_table.aRows) row.bVisible = 1;
  ASSERT_TRUE(h.m_panel.Create(h.m_window.Handle(), h.m_pack.Load(), h.m_table));
  // Item 3 has no character of the strip: nothing is drawn and the paint reports it.
  EXPECT_FALSE(h.PaintAll());
  // Centred: (40 - 2 x 6) / 2 = 14; glyphs 8 high centred in 12.
  EXPECT_EQ(h.m_surfaces.Count(RECT{114, 102, 120, 110}, To555(CellColor(1))), 48);
  EXPECT_EQ(h.m_surfaces.Count(RECT{120, 102, 126, 110}, To555(CellColor(2))), 48);
  // Right-aligned at 40 - 3 x 6 = 22; the unknown 'x' leaves a gap.
  EXPECT_EQ(h.m_surfaces.Count(RECT{122, 152, 128, 160}, To555(CellColor(1))), 48);
  EXPECT_EQ(h.m_surfaces.Count(RECT{128, 152, 134, 160}, kKey555), 48);
  EXPECT_EQ(h.m_surfaces.Count(RECT{134, 152, 140, 160}, To555(CellColor(3))), 48);
  EXPECT_EQ(h.m_surfaces.CountNotKey(), 4 * 48);

  // The replacement colour turns the strip's red (cell 0) white.
  h.m_panel.SetItemText(1, u"0");
  h.PaintAll();
  EXPECT_EQ(h.m_surfaces.Count(RECT{117, 102, 123, 110}, To555(COLORREF{0xF8F8F8})), 48);
}

TEST(OsdRender, DrawStripCellCentresAndRefusesCellsOutsideTheStrip) {
  OsdTestPack pack;
  pack.AddStrip(1201, 2, 10, 6);
  pack.Load();
  CDibImage dib;
  ASSERT_TRUE(LoadOsdSrc(dib, 1201));
  OsdTestSurfaces s;
  const RECT rc = {100, 100, 120, 120};
  for (LONG nCell : {-1, 2, 5})
    DrawStripCell(s.Dc(), &rc, &dib, 2, nCell, OSD_NO_REPLACE, OSD_NO_REPLACE, OSD_NO_REPLACE);
  DrawStripCell(s.Dc(), &rc, &dib, 0, 0, OSD_NO_REPLACE, OSD_NO_REPLACE, OSD_NO_REPLACE);
  DrawStripCell(s.Dc(), nullptr, &dib, 2, 0, OSD_NO_REPLACE, OSD_NO_REPLACE, OSD_NO_REPLACE);
  DrawStripCell(s.Dc(), &rc, nullptr, 2, 0, OSD_NO_REPLACE, OSD_NO_REPLACE, OSD_NO_REPLACE);
  EXPECT_EQ(s.CountNotKey(), 0);
  // Cell 1 (10 x 6) centred in 20 x 20 over a background fill of its own size.
  DrawStripCell(s.Dc(), &rc, &dib, 2, 1, OSD_NO_REPLACE, OSD_NO_REPLACE, 0x000000);
  EXPECT_EQ(s.Count(RECT{105, 107, 115, 113}, To555(CellColor(1))), 60);
  EXPECT_EQ(s.CountNotKey(), 60);
}

}  // namespace
