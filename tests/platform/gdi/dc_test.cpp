// Device contexts and objects: selection, deletion, window surfaces, shapes, lines, palettes, controls.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <set>
#include <utility>

#include "gdi_test_support.h"
#include "platform/linux/gdi/window_surface.h"
#include "platform/winuser.h"

namespace {

// Exercises the GDI layer through its public calls, judging results by return values, by pixels
// read back and, for windows, by the raw frame bytes. Most drawing goes to small memory bitmaps
// that a test fills with a known colour, draws on and samples with GetPixel. The window test
// instead installs a surface provider, which is process-wide state and has to be reset before the
// test's locals go away. Custom objects are generally swapped out of their DC before they are
// deleted, except where deletion while selected is the point.
HGDIOBJ Obj(const void* h) {
  // Typed handles convert implicitly to const void*, so one helper serves brushes, pens and fonts.
  // The pointer is only recast, never dereferenced.
  return reinterpret_cast<HGDIOBJ>(const_cast<void*>(h));
}

// Each row makes a round trip: the stock object is current, the custom one replaces it, and each
// SelectObject call must return what was selected before.
TEST(DeviceContext, SelectObjectHandsBackThePreviousObjectOfEachKind) {
  Dib dib(Depth::k24, 4, 4);
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  HPEN pen = CreatePen(PS_SOLID, 2, RGB(4, 5, 6));
  LOGFONTW lf{};
  lf.lfHeight = -11;
  HFONT font = CreateFontIndirectW(&lf);
  // Stops the test here if a creation failed, since a null handle would make the rows below
  // meaningless.
  ASSERT_TRUE(brush && pen && font);
  struct Row {
    const char* name;
    HGDIOBJ object;
    HGDIOBJ stock;
    UINT kind;
  };
  const Row rows[] = {
      {"brush", Obj(brush), GetStockObject(WHITE_BRUSH), OBJ_BRUSH},
      {"pen", Obj(pen), GetStockObject(BLACK_PEN), OBJ_PEN},
      {"font", Obj(font), GetStockObject(SYSTEM_FONT), OBJ_FONT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(GetCurrentObject(dib.dc(), row.kind), row.stock) << "the default is the stock object";
    EXPECT_EQ(SelectObject(dib.dc(), row.object), row.stock);
    EXPECT_EQ(GetCurrentObject(dib.dc(), row.kind), row.object);
    // Putting the stock object back also leaves the custom one unselected, so the deletions
    // further down act on objects no DC is using.
    EXPECT_EQ(SelectObject(dib.dc(), row.stock), row.object);
    EXPECT_EQ(GetObjectType(row.object), row.kind);
  }
  LOGPEN lp{};
  ASSERT_EQ(GetObjectW(pen, sizeof lp, &lp), static_cast<int>(sizeof lp));
  EXPECT_EQ(lp.lopnWidth.x, 2);
  EXPECT_EQ(lp.lopnColor, RGB(4, 5, 6));
  LOGBRUSH lb{};
  ASSERT_EQ(GetObjectW(brush, sizeof lb, &lb), static_cast<int>(sizeof lb));
  EXPECT_EQ(lb.lbColor, RGB(1, 2, 3));
  LOGFONTW back{};
  ASSERT_EQ(GetObjectW(font, sizeof back, &back), static_cast<int>(sizeof back));
  EXPECT_EQ(back.lfHeight, -11);
  // A null buffer asks only for the size needed, so nothing is copied.
  EXPECT_EQ(GetObjectW(font, 0, nullptr), static_cast<int>(sizeof(LOGFONTW)));
  EXPECT_EQ(GetObjectType(dib.dc()), static_cast<DWORD>(OBJ_MEMDC));

  EXPECT_EQ(SelectObject(dib.dc(), nullptr), nullptr);
  // An invented DC handle has to be refused by lookup, not followed as a pointer.
  EXPECT_EQ(SelectObject(reinterpret_cast<HDC>(0x99), brush), nullptr);
  EXPECT_TRUE(DeleteObject(brush));
  EXPECT_TRUE(DeleteObject(pen));
  EXPECT_TRUE(DeleteObject(font));
  EXPECT_EQ(SelectObject(dib.dc(), brush), nullptr) << "a deleted handle is gone";
}

// DeleteObject reports success at once, yet the DC must go on painting with the brush it holds.
// The green pixel after PatBlt proves that the brush's colour outlived the delete.
TEST(DeviceContext, ObjectsDeletedWhileSelectedStayUsableByTheirDc) {
  Dib dib(Depth::k24, 2, 1);
  HBRUSH brush = CreateSolidBrush(RGB(0, 200, 0));
  HGDIOBJ old = SelectObject(dib.dc(), brush);
  EXPECT_TRUE(DeleteObject(brush));
  ASSERT_TRUE(PatBlt(dib.dc(), 0, 0, 2, 1, PATCOPY));
  EXPECT_EQ(GetPixel(dib.dc(), 1, 0), RGB(0, 200, 0));
  SelectObject(dib.dc(), old);
}

TEST(DeviceContext, StockObjectsSurviveDeletion) {
  for (int index : {WHITE_BRUSH, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH, WHITE_PEN,
                    BLACK_PEN, NULL_PEN, SYSTEM_FONT, DEFAULT_GUI_FONT, DEFAULT_PALETTE}) {
    SCOPED_TRACE(index);
    HGDIOBJ stock = GetStockObject(index);
    ASSERT_NE(stock, nullptr);
    // Deleting a stock object reports success but does nothing: the same handle must come back
    // afterwards and still have a type.
    EXPECT_TRUE(DeleteObject(stock));
    EXPECT_EQ(GetStockObject(index), stock);
    EXPECT_NE(GetObjectType(stock), 0u);
  }
  EXPECT_EQ(GetStockObject(99), nullptr);
  Dib dib(Depth::k24, 1, 1);
  SelectObject(dib.dc(), GetStockObject(DKGRAY_BRUSH));
  PatBlt(dib.dc(), 0, 0, 1, 1, PATCOPY);
  EXPECT_EQ(GetPixel(dib.dc(), 0, 0), RGB(64, 64, 64));
  EXPECT_FALSE(DeleteObject(dib.dc())) << "DCs go with DeleteDC";
}

TEST(DeviceContext, DeviceCapsOfTheDisplay) {
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, HORZRES), 240);
  EXPECT_EQ(GetDeviceCaps(screen, VERTRES), 320);
  EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 16);
  EXPECT_EQ(GetDeviceCaps(screen, PLANES), 1);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(screen, TECHNOLOGY), DT_RASDISPLAY);
  // A memory DC answers for the device it was made compatible with, so it reports the screen's 240
  // pixel width and 16 bits rather than the size of a bitmap of its own.
  HDC memory = CreateCompatibleDC(screen);
  EXPECT_EQ(GetDeviceCaps(memory, BITSPIXEL), 16);
  EXPECT_EQ(GetDeviceCaps(memory, HORZRES), 240);
  DeleteDC(memory);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 0) << "released once";
  EXPECT_EQ(GetDeviceCaps(reinterpret_cast<HDC>(0x77), BITSPIXEL), 0);
}

// Follows a window DC from the provider callback through drawing to release. Drawing calls use
// client coordinates, while the surface, its clip and the dirty rectangle use frame coordinates,
// so client (0, 0) is frame (5, 3).
TEST(WindowSurface, WindowDcsDrawIntoTheProvidedSurfaceAtTheWindowOrigin) {
  // A 20 x 10 frame buffer; the window's client area starts at (5, 3) and is 8 x 4.
  std::vector<uint8_t> frame(20 * 10 * 2, 0xEE);
  HWND window = reinterpret_cast<HWND>(0x4242);
  // Starts at values no real release would report, so a callback that never runs cannot pass for a
  // correct one.
  RECT released{-1, -1, -1, -1};
  int releases = 0;
  // The callback and its onRelease hold references to this test's locals, so the provider must be
  // taken out before they go out of scope.
  platform::setWindowSurface([&](HWND hWnd) -> std::optional<platform::WindowSurface> {
    if (hWnd != window) return std::nullopt;
    platform::WindowSurface s;
    s.view.pixels = frame.data();
    s.view.width = 20;
    s.view.height = 10;
    // Bytes per row: 20 pixels of 2 bytes each.
    s.view.stride = 40;
    s.view.format = platform::PixelFormat::kRgb565;
    s.origin = POINT{5, 3};
    // Right and bottom are exclusive: 5 + 8 = 13 and 3 + 4 = 7.
    s.clip = RECT{5, 3, 13, 7};
    s.onRelease = [&](const RECT& dirty) {
      released = dirty;
      ++releases;
    };
    return s;
  });
  EXPECT_EQ(GetDC(reinterpret_cast<HWND>(0x1111)), nullptr) << "no surface, no DC";
  HDC dc = GetDC(window);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(WindowFromDC(dc), window);
  EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_DC));
  RECT box{};
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 8);
  EXPECT_EQ(box.bottom, 4);
  // Far larger than the client area on every side, so only clipping keeps the fill from spilling
  // over the rest of the frame.
  const RECT everything{-100, -100, 100, 100};
  FillRect(dc, &everything, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  SetPixel(dc, 0, 0, RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 0, 0));
  // This is frame pixel (4, 3), which exists in memory but lies outside the clip, so it must not
  // be readable.
  EXPECT_EQ(GetPixel(dc, -1, 0), CLR_INVALID);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 1, 1);
  EXPECT_EQ(SelectObject(dc, bitmap), nullptr) << "a window DC keeps its surface";
  DeleteObject(bitmap);
  // A refused release must leave the DC alive and not run onRelease; the count of 1 after the
  // proper release confirms it.
  EXPECT_EQ(ReleaseDC(reinterpret_cast<HWND>(0x1111), dc), 0) << "only the owning window releases it";
  EXPECT_EQ(ReleaseDC(window, dc), 1);
  EXPECT_EQ(releases, 1);
  // The fill touched the whole client area, so the dirty rectangle equals the clip, in frame
  // coordinates.
  EXPECT_EQ(released.left, 5);
  EXPECT_EQ(released.top, 3);
  EXPECT_EQ(released.right, 13);
  EXPECT_EQ(released.bottom, 7);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) {
      // Joins two bytes, low byte first, into one RGB565 pixel.
      const uint16_t value = static_cast<uint16_t>(frame[static_cast<size_t>((y * 20 + x) * 2)] |
                                                   frame[static_cast<size_t>((y * 20 + x) * 2 + 1)] << 8);
      const bool inWindow = x >= 5 && x < 13 && y >= 3 && y < 7;
      // Untouched pixels keep the 0xEE filler in both bytes. Pure red fills the top five bits,
      // giving 0xF800, and white sets all sixteen.
      const uint16_t expected = !inWindow ? 0xEEEE : (x == 5 && y == 3) ? 0xF800 : 0xFFFF;
      ASSERT_EQ(value, expected) << x << "," << y;
    }
  }
  // Removes the provider and with it the references to this test's locals.
  platform::setWindowSurface(nullptr);
  // The built-in screen surface again: what one screen DC draws, the next one reads.
  HDC first = GetDC(nullptr);
  // The last pixel of the 240 x 320 screen; x = 240 below is one past the edge.
  SetPixel(first, 239, 319, RGB(0, 0, 255));
  ReleaseDC(nullptr, first);
  HDC second = GetDC(nullptr);
  EXPECT_EQ(GetPixel(second, 239, 319), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(second, 240, 0), CLR_INVALID);
  ReleaseDC(nullptr, second);
}

TEST(Shapes, LinesLeaveOutTheirEndPoint) {
  struct Row {
    const char* name;
    POINT from, to;
    std::set<std::pair<int, int>> pixels;
  };
  // The shallow row fixes the rounding: at x = 1 the exact y is 0.5 and becomes 1, at x = 3 it is
  // 1.5 and becomes 2. The end (4, 2) is left out. A line whose start is its end lights nothing.
  const Row rows[] = {
      {"horizontal", {1, 1}, {5, 1}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {"vertical up", {2, 4}, {2, 1}, {{2, 4}, {2, 3}, {2, 2}}},
      {"diagonal", {0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
      {"shallow", {0, 0}, {4, 2}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}}},
      {"leftwards", {4, 3}, {0, 3}, {{4, 3}, {3, 3}, {2, 3}, {1, 3}}},
      {"a point", {2, 2}, {2, 2}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Dib dib(Depth::k24, 6, 6);
    dib.fill(RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dib.dc(), GetStockObject(WHITE_PEN));
    MoveToEx(dib.dc(), row.from.x, row.from.y, nullptr);
    ASSERT_TRUE(LineTo(dib.dc(), row.to.x, row.to.y));
    POINT position{};
    // Moving away is used here to read the old position: LineTo must leave it at the end point
    // even though that pixel was not drawn.
    MoveToEx(dib.dc(), 0, 0, &position);
    EXPECT_EQ(position.x, row.to.x);
    EXPECT_EQ(position.y, row.to.y);
    for (int y = 0; y < 6; ++y) {
      for (int x = 0; x < 6; ++x) {
        // Every pixel of the bitmap is compared, so stray pixels fail as well as missing ones.
        const bool lit = GetPixel(dib.dc(), x, y) == RGB(255, 255, 255);
        EXPECT_EQ(lit, row.pixels.count({x, y}) == 1) << x << "," << y;
      }
    }
    SelectObject(dib.dc(), old);
  }
}

TEST(Shapes, LinesAndPensAtTheirLimits) {
  Dib dib(Depth::k565, 16, 16);
  dib.fill(RGB(0, 0, 0));
  // End points far outside the surface: clipped, and quick.
  MoveToEx(dib.dc(), INT_MIN + 10, 8, nullptr);
  // The horizontal span is 4294967275, more than a 32-bit int can hold. The default black pen on
  // black leaves no trace, so only completion and the return value are tested.
  ASSERT_TRUE(LineTo(dib.dc(), INT_MAX - 10, 8));
  SelectObject(dib.dc(), GetStockObject(WHITE_PEN));
  MoveToEx(dib.dc(), -1000000000, -1000000000, nullptr);
  // Clipping must not shift the path: the line still runs exactly through x = y, lighting (5, 5)
  // but not (5, 6).
  ASSERT_TRUE(LineTo(dib.dc(), 1000000000, 1000000000));
  EXPECT_EQ(GetPixel(dib.dc(), 5, 5), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dib.dc(), 5, 6), RGB(0, 0, 0));
  // A wide pen covers its width across the line; a null pen draws nothing.
  HPEN wide = CreatePen(PS_SOLID, 3, RGB(255, 0, 0));
  // Width 3 centred on y = 12 covers rows 11 to 13; the loop also looks one row beyond on each
  // side.
  HGDIOBJ old = SelectObject(dib.dc(), wide);
  MoveToEx(dib.dc(), 2, 12, nullptr);
  LineTo(dib.dc(), 10, 12);
  for (int y = 10; y <= 14; ++y)
    EXPECT_EQ(GetPixel(dib.dc(), 5, y) == RGB(255, 0, 0), y >= 11 && y <= 13) << y;
  SelectObject(dib.dc(), GetStockObject(NULL_PEN));
  MoveToEx(dib.dc(), 0, 1, nullptr);
  LineTo(dib.dc(), 15, 1);
  EXPECT_EQ(GetPixel(dib.dc(), 3, 1), RGB(0, 0, 0));
  // Polyline joins its points and leaves out the last.
  SelectObject(dib.dc(), GetStockObject(WHITE_PEN));
  dib.fill(RGB(0, 0, 0));
  const POINT points[] = {{1, 1}, {4, 1}, {4, 4}};
  ASSERT_TRUE(Polyline(dib.dc(), points, 3));
  // The first segment leaves out the corner (4, 1), but the second starts there and draws it. Only
  // the final point (4, 4) stays black.
  EXPECT_EQ(GetPixel(dib.dc(), 4, 1), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dib.dc(), 4, 3), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(dib.dc(), 4, 4), RGB(0, 0, 0));
  // One point makes no segment, so the call fails.
  EXPECT_FALSE(Polyline(dib.dc(), points, 1));
  // XOR drawing twice restores the picture.
  SetROP2(dib.dc(), R2_XORPEN);
  MoveToEx(dib.dc(), 0, 7, nullptr);
  LineTo(dib.dc(), 16, 7);
  // White XOR black gives white; the second pass gives white XOR white, which is black again.
  EXPECT_EQ(GetPixel(dib.dc(), 9, 7), RGB(255, 255, 255));
  MoveToEx(dib.dc(), 0, 7, nullptr);
  LineTo(dib.dc(), 16, 7);
  EXPECT_EQ(GetPixel(dib.dc(), 9, 7), RGB(0, 0, 0));
  EXPECT_EQ(SetROP2(dib.dc(), R2_COPYPEN), R2_XORPEN);
  EXPECT_EQ(CreatePen(3, 1, 0), nullptr) << "dotted pens do not exist here";
  SelectObject(dib.dc(), old);
  DeleteObject(wide);
}

TEST(Shapes, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
  Dib dib(Depth::k24, 8, 8);
  dib.fill(RGB(0, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
  HGDIOBJ oldBrush = SelectObject(dib.dc(), brush);
  HGDIOBJ oldPen = SelectObject(dib.dc(), GetStockObject(WHITE_PEN));
  // Right and bottom are exclusive, so the outline runs along columns 1 and 5 and rows 1 and 4,
  // leaving columns 2 to 4 and rows 2 to 3 for the brush.
  ASSERT_TRUE(Rectangle(dib.dc(), 1, 1, 6, 5));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const bool border =
          (x >= 1 && x <= 5 && (y == 1 || y == 4)) || (y >= 1 && y <= 4 && (x == 1 || x == 5));
      const bool inside = x >= 2 && x <= 4 && y >= 2 && y <= 3;
      const COLORREF expected = border ? RGB(255, 255, 255) : inside ? RGB(0, 0, 255) : RGB(0, 0, 0);
      EXPECT_EQ(GetPixel(dib.dc(), x, y), expected) << x << "," << y;
    }
  }
  // Without a pen the figure loses its right and bottom edge.
  dib.fill(RGB(0, 0, 0));
  SelectObject(dib.dc(), GetStockObject(NULL_PEN));
  // The fill now covers columns 1 to 4 and rows 1 to 3, so (5, 3) and (4, 4) stay black.
  ASSERT_TRUE(Rectangle(dib.dc(), 1, 1, 6, 5));
  EXPECT_EQ(GetPixel(dib.dc(), 1, 1), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dib.dc(), 4, 3), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(dib.dc(), 5, 3), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dib.dc(), 4, 4), RGB(0, 0, 0));
  // FillRect takes system colour brushes too, and ignores empty rectangles.
  const RECT all{0, 0, 8, 8};
  // A system colour travels as its index plus one in the handle, which keeps index 0 distinct from
  // a null brush.
  ASSERT_TRUE(FillRect(dib.dc(), &all, reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1))));
  EXPECT_EQ(GetPixel(dib.dc(), 7, 7), static_cast<COLORREF>(GetSysColor(COLOR_WINDOW) & 0xFFFFFF));
  // Left exceeds right. The call succeeds but paints nothing; (3, 3) would turn blue if the
  // corners were swapped into order.
  const RECT inverted{5, 5, 2, 2};
  ASSERT_TRUE(FillRect(dib.dc(), &inverted, brush));
  EXPECT_EQ(GetPixel(dib.dc(), 3, 3), static_cast<COLORREF>(GetSysColor(COLOR_WINDOW) & 0xFFFFFF));
  // Neither a live brush nor a system colour index, so the fill is refused.
  EXPECT_FALSE(FillRect(dib.dc(), &all, reinterpret_cast<HBRUSH>(0x5555)));
  SelectObject(dib.dc(), oldBrush);
  SelectObject(dib.dc(), oldPen);
  DeleteObject(brush);
}

// Draws each control in a 16 x 16 rectangle on a fresh background and scans the whole bitmap:
// nothing outside may change, and something inside must.
TEST(Shapes, EdgesAndCheckBoxesStayInTheirRectangle) {
  Dib dib(Depth::k24, 30, 30);
  const COLORREF paper = RGB(1, 2, 3);
  struct Row {
    const char* name;
    std::function<BOOL(HDC, RECT*)> draw;
  };
  const Row rows[] = {
      {"raised edge", [](HDC dc, RECT* r) { return DrawEdge(dc, r, EDGE_RAISED, BF_RECT | BF_MIDDLE); }},
      {"sunken edge", [](HDC dc, RECT* r) { return DrawEdge(dc, r, EDGE_SUNKEN, BF_RECT); }},
      {"check box", [](HDC dc, RECT* r) { return DrawFrameControl(dc, r, DFC_BUTTON, DFCS_BUTTONCHECK); }},
      {"checked",
       [](HDC dc, RECT* r) { return DrawFrameControl(dc, r, DFC_BUTTON, DFCS_BUTTONCHECK | DFCS_CHECKED); }},
      {"push button", [](HDC dc, RECT* r) { return DrawFrameControl(dc, r, DFC_BUTTON, DFCS_BUTTONPUSH); }},
  };
  std::vector<std::vector<uint8_t>> pictures;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    dib.fill(paper);
    RECT r{5, 6, 21, 22};
    ASSERT_TRUE(row.draw(dib.dc(), &r));
    int changed = 0;
    for (int y = 0; y < 30; ++y) {
      for (int x = 0; x < 30; ++x) {
        const bool inside = x >= 5 && x < 21 && y >= 6 && y < 22;
        const bool touched = GetPixel(dib.dc(), x, y) != paper;
        if (!inside) {
          EXPECT_FALSE(touched) << x << "," << y;
        }
        changed += touched;
      }
    }
    EXPECT_GT(changed, 0);
    pictures.push_back(dib.snapshot());
  }
  // Indexes follow the order of rows: 2 is the empty check box and 3 the checked one. Inserting a
  // row before them means changing these numbers.
  EXPECT_NE(pictures[2], pictures[3]) << "the check mark shows";
  RECT r{0, 0, 10, 10};
  // A raised edge is two one-pixel bevels, so BF_ADJUST moves each side in by 2: left from 0 to 2,
  // bottom from 10 to 8.
  ASSERT_TRUE(DrawEdge(dib.dc(), &r, EDGE_RAISED, BF_RECT | BF_ADJUST));
  EXPECT_EQ(r.left, 2);
  EXPECT_EQ(r.bottom, 8);
  EXPECT_FALSE(DrawFrameControl(dib.dc(), &r, DFC_CAPTION, 0));
}

TEST(Palette, EntriesNearestIndexAndValidation) {
  // LOGPALETTE already contains one entry, so three entries need room for two more.
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + 2 * sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 3;
  lp->palPalEntry[0] = {0, 0, 0, 0};
  lp->palPalEntry[1] = {250, 10, 10, 0};
  lp->palPalEntry[2] = {10, 10, 250, 0};
  HPALETTE palette = CreatePalette(lp);
  ASSERT_NE(palette, nullptr);
  // With no buffer the call returns the number of entries.
  EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 3u);
  PALETTEENTRY entries[5] = {};
  // Five are requested from index 1, but only 3 - 1 = 2 remain, so the count is cut to fit.
  EXPECT_EQ(GetPaletteEntries(palette, 1, 5, entries), 2u);
  EXPECT_EQ(entries[0].peRed, 250);
  // By squared distance, entry 2 is 10² + 10² + 50² = 2700 away, while black is 200² = 40000 away.
  EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(0, 0, 200)), 2u);
  EXPECT_EQ(GetNearestPaletteIndex(palette, RGB(200, 0, 0)), 1u);
  WORD count = 0;
  // For a palette, GetObjectW writes only a two-byte entry count.
  EXPECT_EQ(GetObjectW(palette, sizeof count, &count), 2);
  EXPECT_EQ(count, 3);
  // PALETTEINDEX colours pick the DC palette's entry.
  Dib dib(Depth::k24, 1, 1);
  HPALETTE old = SelectPalette(dib.dc(), palette, FALSE);
  SetPixel(dib.dc(), 0, 0, PALETTEINDEX(2));
  EXPECT_EQ(GetPixel(dib.dc(), 0, 0), RGB(10, 10, 250));
  // Takes the palette out of the DC before it is deleted.
  SelectPalette(dib.dc(), old, FALSE);
  DeleteObject(palette);

  lp->palNumEntries = 0;
  EXPECT_EQ(CreatePalette(lp), nullptr);
  EXPECT_EQ(CreatePalette(nullptr), nullptr);
  // The stock palette is shared and cannot be altered, so no entries are set.
  EXPECT_EQ(SetPaletteEntries(reinterpret_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE)), 0, 1, entries),
            0u);
}

// Setters return the previous value, so the first call of each also pins the default: white
// background, black text, OPAQUE, BLACKONWHITE and top-left alignment.
TEST(DeviceContext, AttributesKeepTheirPreviousValues) {
  Dib dib(Depth::k24, 1, 1);
  EXPECT_EQ(SetBkColor(dib.dc(), RGB(1, 1, 1)), RGB(255, 255, 255));
  EXPECT_EQ(GetBkColor(dib.dc()), RGB(1, 1, 1));
  EXPECT_EQ(SetTextColor(dib.dc(), RGB(2, 2, 2)), RGB(0, 0, 0));
  EXPECT_EQ(GetTextColor(dib.dc()), RGB(2, 2, 2));
  EXPECT_EQ(SetBkMode(dib.dc(), TRANSPARENT), OPAQUE);
  EXPECT_EQ(GetBkMode(dib.dc()), TRANSPARENT);
  // An unknown mode returns 0 and must leave the current one in place, as the next line checks.
  EXPECT_EQ(SetBkMode(dib.dc(), 7), 0);
  EXPECT_EQ(GetBkMode(dib.dc()), TRANSPARENT);
  EXPECT_EQ(SetStretchBltMode(dib.dc(), HALFTONE), BLACKONWHITE);
  EXPECT_EQ(SetTextAlign(dib.dc(), TA_BASELINE | TA_CENTER), TA_TOP | TA_LEFT);
  EXPECT_EQ(GetTextAlign(dib.dc()), TA_BASELINE | TA_CENTER);
  EXPECT_EQ(SetBkColor(reinterpret_cast<HDC>(0x42), 0), CLR_INVALID);
  EXPECT_EQ(GetNearestColor(dib.dc(), RGB(9, 9, 9)), RGB(9, 9, 9));
  Dib shallow(Depth::k565, 1, 1);
  // On 565, red and blue keep five bits: 9 >> 3 = 1, which expands to 8. Green keeps six: 9 >> 2 =
  // 2, which also expands to 8. The 24-bit bitmap above returns 9 unchanged.
  EXPECT_EQ(GetNearestColor(shallow.dc(), RGB(9, 9, 9)), RGB(8, 8, 8));
}

}  // namespace
