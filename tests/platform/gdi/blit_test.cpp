// Blits: conversion between depths, palettes, raster operations, clipping, scaling and the colour key.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "gdi_test_support.h"

namespace {

// A 5-bit channel holds a colour to within this much of each 8-bit channel.
constexpr int kFiveBitTolerance = 8;

// Checks the GDI blits pixel by pixel on small in-memory bitmaps of several depths. A source is
// painted with colours that identify each position, blitted, and the destination is read back as
// colours or as raw pixel values. Clipping cases run through one table and one shared check, which
// works out every destination pixel from the definition of a blit. Near allows for the precision
// lost in 5-bit channels.
bool Near(COLORREF a, COLORREF b, int tolerance) {
  return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance &&
         std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
         std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

// A colour that tells every source pixel apart and survives a 5-bit channel.
COLORREF SourceColour(int x, int y) {
  // Red carries the column and green the row, in steps of 8 so that dropping three low bits loses
  // nothing. Pixel (3, 2) is RGB(32, 24, 40). Unique up to column and row 30; at 31 the byte would
  // wrap to 0.
  return RGB(static_cast<BYTE>(8 * (x + 1)), static_cast<BYTE>(8 * (y + 1)),
             static_cast<BYTE>(8 * ((x + y) % 31)));
}

// Paints through SetPixel, so the picture reads the same whether the bitmap is stored top-down or
// bottom-up.
void PaintSource(const Dib& src) {
  for (int y = 0; y < src.height(); ++y) {
    for (int x = 0; x < src.width(); ++x) SetPixel(src.dc(), x, y, SourceColour(x, y));
  }
}

TEST(Blit, EightBitSourceGoesThroughItsColourTableIntoSixteenBits) {
  std::vector<RGBQUAD> table(256, RGBQUAD{0, 0, 0, 0});
  // RGBQUAD lists blue first, so the third number is the red one.
  table[1] = RGBQUAD{0, 0, 255, 0};  // red
  table[2] = RGBQUAD{0, 255, 0, 0};  // green
  table[3] = RGBQUAD{255, 0, 0, 0};  // blue
  table[200] = RGBQUAD{0, 8, 0, 0};  // the OSD colour key
  Dib src(Depth::k8, 4, 1, false, table);
  ASSERT_TRUE(src.ok());
  const uint8_t indices[4] = {1, 2, 3, 200};
  // The indices go straight into the row because SetPixel takes a colour and would choose an index
  // itself.
  std::memcpy(src.row(0), indices, 4);
  Dib dst(Depth::k565, 4, 1);
  ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 4, 1, src.dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(dst.raw(0, 0), 0xF800u);
  EXPECT_EQ(dst.raw(1, 0), 0x07E0u);
  EXPECT_EQ(dst.raw(2, 0), 0x001Fu);
  // Green 8 keeps its top six bits as 2, and 2 << 5 is 0x0040. In 5-5-5 it keeps five bits as 1,
  // which gives the 0x0020 below.
  EXPECT_EQ(dst.raw(3, 0), 0x0040u);
  Dib dst555(Depth::k555, 4, 1);
  ASSERT_TRUE(BitBlt(dst555.dc(), 0, 0, 4, 1, src.dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(dst555.raw(0, 0), 0x7C00u);
  EXPECT_EQ(dst555.raw(3, 0), 0x0020u);
}

TEST(Blit, PaletteRelativeSourceFollowsTheSourceDcPalette) {
  // The negative height makes the bitmap top-down. With DIB_PAL_COLORS its table holds indices
  // into the DC's palette instead of colours, so the same bytes change colour with the palette
  // selected.
  const auto info = MakeBitmapInfo(8, 2, -1);
  uint8_t* bits = nullptr;
  HBITMAP bitmap =
      CreateDIBSection(nullptr, AsInfo(info), DIB_PAL_COLORS, reinterpret_cast<void**>(&bits), nullptr, 0);
  ASSERT_NE(bitmap, nullptr);
  bits[0] = 0;
  bits[1] = 1;
  HDC srcDc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(srcDc, bitmap);
  // LOGPALETTE already contains one entry, so one more PALETTEENTRY makes room for two.
  std::vector<uint8_t> block(sizeof(LOGPALETTE) + sizeof(PALETTEENTRY));
  auto* lp = reinterpret_cast<LOGPALETTE*>(block.data());
  lp->palVersion = 0x300;
  lp->palNumEntries = 2;
  lp->palPalEntry[0] = PALETTEENTRY{255, 255, 0, 0};
  lp->palPalEntry[1] = PALETTEENTRY{0, 0, 255, 0};
  HPALETTE palette = CreatePalette(lp);
  HPALETTE oldPalette = SelectPalette(srcDc, palette, FALSE);
  RealizePalette(srcDc);
  Dib dst(Depth::k24, 2, 1);
  ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 2, 1, srcDc, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(dst.dc(), 0, 0), RGB(255, 255, 0));
  EXPECT_EQ(GetPixel(dst.dc(), 1, 0), RGB(0, 0, 255));
  // The old palette and bitmap go back first, because GDI objects should not be deleted while a DC
  // still has them selected.
  SelectPalette(srcDc, oldPalette, FALSE);
  SelectObject(srcDc, old);
  DeleteDC(srcDc);
  DeleteObject(palette);
  DeleteObject(bitmap);
}

TEST(Blit, EveryDepthConvertsIntoEveryDepth) {
  const Depth depths[] = {Depth::k8, Depth::k555, Depth::k565, Depth::k24, Depth::k32};
  // Pure colours are exact everywhere (the 8-bit test table holds them); the grey needs a 5-bit
  // tolerance and lies on the 8-bit table's ramp.
  const COLORREF colours[] = {RGB(0, 0, 0),   RGB(255, 255, 255), RGB(255, 0, 0),       RGB(0, 255, 0),
                              RGB(0, 0, 255), RGB(255, 255, 0),   RGB(0x80, 0x80, 0x80)};
  constexpr int kCount = sizeof colours / sizeof colours[0];
  for (Depth from : depths) {
    for (Depth to : depths) {
      SCOPED_TRACE(testing::Message() << DepthName(from) << " -> " << DepthName(to));
      Dib src(from, kCount, 2, false);
      // The target is stored top-down and the source bottom-up, and the blit starts at column 1,
      // so rows and columns both have to be translated rather than copied as a block.
      Dib dst(to, kCount + 2, 2, true);
      ASSERT_TRUE(src.ok() && dst.ok());
      for (int i = 0; i < kCount; ++i) {
        SetPixel(src.dc(), i, 0, colours[i]);
        // The second row is the first reversed, so a flipped row order shows up.
        SetPixel(src.dc(), i, 1, colours[kCount - 1 - i]);
      }
      ASSERT_TRUE(BitBlt(dst.dc(), 1, 0, kCount, 2, src.dc(), 0, 0, SRCCOPY));
      for (int i = 0; i < kCount; ++i) {
        // In five bits the grey 0x80 becomes 16, which widens to 132, so an exact comparison would
        // fail for a correct blit.
        EXPECT_TRUE(Near(GetPixel(dst.dc(), i + 1, 0), colours[i], kFiveBitTolerance))
            << "pixel " << i << " " << std::hex << GetPixel(dst.dc(), i + 1, 0) << " for " << colours[i];
        EXPECT_TRUE(Near(GetPixel(dst.dc(), i + 1, 1), colours[kCount - 1 - i], kFiveBitTolerance))
            << "row 1 " << i;
      }
    }
  }
}

TEST(Blit, RasterOperationsCombineSourceDestinationAndBrush) {
  struct Row {
    const char* name;
    DWORD rop;
    std::function<uint32_t(uint32_t p, uint32_t s, uint32_t d)> expected;
  };
  const Row rows[] = {
      {"SRCCOPY", SRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return s; }},
      {"SRCAND", SRCAND, [](uint32_t, uint32_t s, uint32_t d) { return s & d; }},
      {"SRCPAINT", SRCPAINT, [](uint32_t, uint32_t s, uint32_t d) { return s | d; }},
      {"SRCINVERT", SRCINVERT, [](uint32_t, uint32_t s, uint32_t d) { return s ^ d; }},
      {"SRCERASE", SRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return s & ~d; }},
      {"NOTSRCCOPY", NOTSRCCOPY, [](uint32_t, uint32_t s, uint32_t) { return ~s; }},
      {"NOTSRCERASE", NOTSRCERASE, [](uint32_t, uint32_t s, uint32_t d) { return ~(s | d); }},
      {"MERGECOPY", MERGECOPY, [](uint32_t p, uint32_t s, uint32_t) { return p & s; }},
      {"MERGEPAINT", MERGEPAINT, [](uint32_t, uint32_t s, uint32_t d) { return ~s | d; }},
      {"PATCOPY", PATCOPY, [](uint32_t p, uint32_t, uint32_t) { return p; }},
      {"PATPAINT", PATPAINT, [](uint32_t p, uint32_t s, uint32_t d) { return p | ~s | d; }},
      {"PATINVERT", PATINVERT, [](uint32_t p, uint32_t, uint32_t d) { return p ^ d; }},
      {"DSTINVERT", DSTINVERT, [](uint32_t, uint32_t, uint32_t d) { return ~d; }},
      {"BLACKNESS", BLACKNESS, [](uint32_t, uint32_t, uint32_t) { return 0u; }},
      {"WHITENESS", WHITENESS, [](uint32_t, uint32_t, uint32_t) { return 0xFFFFFFu; }},
  };
  // In the top byte the eight bit positions hold all eight combinations of pattern, source and
  // destination bits, so two operations with different truth tables cannot give the same result.
  // SRCAND there gives 0x33 & 0x5A = 0x12.
  const uint32_t s = 0x33CC0F;
  const uint32_t d = 0x5A5AF0;
  const uint32_t p = 0x0FF00F;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Dib src(Depth::k24, 1, 1);
    Dib dst(Depth::k24, 1, 1);
    // The constants hold red in the high byte, as a raw 24-bit pixel does, while a COLORREF holds
    // it in the low byte, so the channels are taken apart and passed by name.
    SetPixel(src.dc(), 0, 0, RGB(s >> 16, (s >> 8) & 0xFF, s & 0xFF));
    SetPixel(dst.dc(), 0, 0, RGB(d >> 16, (d >> 8) & 0xFF, d & 0xFF));
    HBRUSH brush = CreateSolidBrush(RGB(p >> 16, (p >> 8) & 0xFF, p & 0xFF));
    // The pattern operand is the brush selected into the destination DC, not the source DC.
    HGDIOBJ oldBrush = SelectObject(dst.dc(), brush);
    ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, 1, 1, src.dc(), 0, 0, row.rop));
    // The inverting operations also set the unused top byte of the 32-bit value; the mask drops
    // it.
    EXPECT_EQ(dst.raw(0, 0), row.expected(p, s, d) & 0xFFFFFF);
    SelectObject(dst.dc(), oldBrush);
    DeleteObject(brush);
  }
}

TEST(Blit, PatBltFillsWithTheBrushAndRefusesSourceOperations) {
  Dib dst(Depth::k565, 6, 4);
  dst.fill(RGB(0, 0, 0));
  HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(dst.dc(), brush);
  // A negative width reaches to the left of the origin.
  ASSERT_TRUE(PatBlt(dst.dc(), 4, 1, -3, 2, PATCOPY));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 6; ++x) {
      // Starting at 4 with width -3 covers columns 1 to 3; column 4 itself is not painted.
      const bool inside = x >= 1 && x < 4 && y >= 1 && y < 3;
      EXPECT_EQ(GetPixel(dst.dc(), x, y), inside ? RGB(255, 0, 0) : RGB(0, 0, 0)) << x << "," << y;
    }
  }
  ASSERT_TRUE(PatBlt(dst.dc(), 0, 0, 1, 1, WHITENESS));
  EXPECT_EQ(GetPixel(dst.dc(), 0, 0), RGB(255, 255, 255));
  // PatBlt has no source bitmap, so an operation that needs one is refused.
  EXPECT_FALSE(PatBlt(dst.dc(), 0, 0, 1, 1, SRCCOPY));
  // The null brush paints nothing.
  SelectObject(dst.dc(), GetStockObject(NULL_BRUSH));
  // Painting nothing still counts as success.
  ASSERT_TRUE(PatBlt(dst.dc(), 0, 0, 6, 4, PATCOPY));
  EXPECT_EQ(GetPixel(dst.dc(), 5, 3), RGB(0, 0, 0));
  SelectObject(dst.dc(), old);
  DeleteObject(brush);
}

// Clipping: every blit writes only the destination pixels that lie inside the destination and
// whose source pixel lies inside the source.
struct ClipCase {
  const char* name;
  // Destination origin, size and source origin. Nothing is scaled, so destination (x, y) takes
  // source (sx + x - dx, sy + y - dy).
  int dx, dy, w, h, sx, sy;
};

constexpr int kDstW = 16, kDstH = 12, kSrcW = 10, kSrcH = 8;
// No source pixel has this colour: red and green of 64 occur together only at (7, 7), where blue
// is 112. Background therefore always means that nothing was drawn.
const COLORREF kBackground = RGB(0x40, 0x40, 0x40);

// In the negative source case, columns 4 and 5 would read source columns -2 and -1 and stay
// background, so the first pixel painted is (6, 7), taken from source (0, 0). The huge case has
// edges that do not fit in an int when origin and size are added.
const ClipCase kClipCases[] = {
    {"inside", 2, 3, 5, 4, 1, 1},
    {"negative destination origin", -3, -2, 8, 6, 0, 0},
    {"past the right and bottom edges", 12, 9, 10, 8, 0, 0},
    {"negative source origin", 4, 4, 6, 5, -2, -3},
    {"source past its edges", 0, 0, 10, 8, 6, 5},
    {"oversized on every side", -50, -50, 200, 200, -60, -60},
    {"entirely outside", 20, 20, 4, 4, 0, 0},
    {"source entirely outside", 0, 0, 4, 4, 40, 0},
    {"huge coordinates", 0x7FFFFFF0, -0x7FFFFFF0, 0x7FFFFFFF, 0x7FFFFFFF, 0, 0},
};

// Works out each destination pixel independently of how the blit clips. Optional skip marks source
// pixels that must leave the background showing, as a colour key does.
void ExpectClipped(const Dib& dst, const ClipCase& c,
                   const std::function<bool(int sx, int sy)>& skip = nullptr) {
  for (int y = 0; y < kDstH; ++y) {
    for (int x = 0; x < kDstW; ++x) {
      const int64_t sx = int64_t{c.sx} + (x - int64_t{c.dx});
      const int64_t sy = int64_t{c.sy} + (y - int64_t{c.dy});
      // The far edge is tested as x - dx < w in 64 bits. Adding dx and w as ints would overflow in
      // the huge case, where they are 0x7FFFFFF0 and 0x7FFFFFFF.
      const bool inDest = x >= c.dx && x - int64_t{c.dx} < c.w && y >= c.dy && y - int64_t{c.dy} < c.h;
      const bool inSource = sx >= 0 && sx < kSrcW && sy >= 0 && sy < kSrcH;
      COLORREF expected = kBackground;
      if (inDest && inSource && !(skip && skip(static_cast<int>(sx), static_cast<int>(sy)))) {
        expected = SourceColour(static_cast<int>(sx), static_cast<int>(sy));
      }
      ASSERT_EQ(GetPixel(dst.dc(), x, y), expected) << "at " << x << "," << y;
    }
  }
}

TEST(BlitClipping, EveryBlitStaysInsideTheDestination) {
  for (const ClipCase& c : kClipCases) {
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(testing::Message() << c.name
                                      << (kind == 0   ? " BitBlt"
                                          : kind == 1 ? " StretchBlt"
                                                      : " Transparent"));
      Dib src(Depth::k24, kSrcW, kSrcH, false);
      PaintSource(src);
      // Bottom-up destination: a wrong row order or an overrun shows here.
      Dib dst(Depth::k24, kDstW, kDstH, false);
      dst.fill(kBackground);
      BOOL ok = FALSE;
      if (kind == 0) ok = BitBlt(dst.dc(), c.dx, c.dy, c.w, c.h, src.dc(), c.sx, c.sy, SRCCOPY);
      // With equal source and destination sizes a stretch must behave as a plain copy, so one
      // expectation serves all three calls.
      if (kind == 1) ok = StretchBlt(dst.dc(), c.dx, c.dy, c.w, c.h, src.dc(), c.sx, c.sy, c.w, c.h, SRCCOPY);
      if (kind == 2) {
        // The source channels are all multiples of 8, so this key matches no pixel and nothing is
        // left out.
        ok = TransparentImage(dst.dc(), c.dx, c.dy, c.w, c.h, src.dc(), c.sx, c.sy, c.w, c.h, RGB(1, 2, 3));
      }
      // A blit that lies entirely outside still succeeds; it just draws nothing.
      ASSERT_TRUE(ok);
      ExpectClipped(dst, c);
    }
  }
}

TEST(BlitClipping, TheClipRegionLimitsBlits) {
  Dib src(Depth::k24, kSrcW, kSrcH);
  PaintSource(src);
  Dib dst(Depth::k24, kDstW, kDstH);
  dst.fill(kBackground);
  // Right and bottom are exclusive, so columns 2 to 4 and rows 2 to 5 remain.
  EXPECT_EQ(IntersectClipRect(dst.dc(), 2, 2, 5, 6), SIMPLEREGION);
  ASSERT_TRUE(BitBlt(dst.dc(), 0, 0, kSrcW, kSrcH, src.dc(), 0, 0, SRCCOPY));
  RECT box{};
  EXPECT_EQ(GetClipBox(dst.dc(), &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 2);
  EXPECT_EQ(box.bottom, 6);
  EXPECT_EQ(GetPixel(dst.dc(), 1, 2), CLR_INVALID) << "outside the clip nothing is read either";
  // Passing no region removes the clip. It has to come before the scan, because GetPixel returns
  // CLR_INVALID outside a clip.
  EXPECT_EQ(SelectClipRgn(dst.dc(), nullptr), SIMPLEREGION);
  for (int y = 0; y < kDstH; ++y) {
    for (int x = 0; x < kDstW; ++x) {
      const bool inClip = x >= 2 && x < 5 && y >= 2 && y < 6;
      ASSERT_EQ(GetPixel(dst.dc(), x, y), inClip ? SourceColour(x, y) : kBackground) << x << "," << y;
    }
  }
  ASSERT_EQ(GetClipBox(dst.dc(), &box), SIMPLEREGION);
  EXPECT_EQ(box.right, kDstW);
  // This region starts at (10, 10), so intersecting it with a rectangle that ends at (5, 5) leaves
  // nothing.
  HRGN region = CreateRectRgn(10, 10, 30, 30);
  EXPECT_EQ(SelectClipRgn(dst.dc(), region), SIMPLEREGION);
  EXPECT_EQ(IntersectClipRect(dst.dc(), 0, 0, 5, 5), NULLREGION);
  // SelectClipRgn works on a copy, so the region can be deleted while the DC is still clipped by
  // it.
  DeleteObject(region);
}

TEST(Blit, BlitWithinOneBitmapOverlapping) {
  Dib dib(Depth::k24, kSrcW, kSrcH);
  PaintSource(dib);
  // Scrolling right by 2 reads each source pixel before it is overwritten.
  ASSERT_TRUE(BitBlt(dib.dc(), 2, 0, kSrcW - 2, kSrcH, dib.dc(), 0, 0, SRCCOPY));
  // Copying from left to right in place would go wrong from column 4 on: it would read column 2
  // after column 0's colour had been written there.
  for (int x = 2; x < kSrcW; ++x) EXPECT_EQ(GetPixel(dib.dc(), x, 3), SourceColour(x - 2, 3)) << x;
  // Columns 0 and 1 lie outside the target and keep their colours.
  EXPECT_EQ(GetPixel(dib.dc(), 1, 3), SourceColour(1, 3));
}

TEST(StretchBlt, NearestPixelScalingAndMirroring) {
  struct Row {
    const char* name;
    int dw, sw;
    std::vector<int> expected;  // source column of each destination column
  };
  // The expected columns follow from sampling at pixel centres. For three to five, destination
  // column 3 has its centre at 3.5 * 3 / 5 = 2.1 and so takes source column 2. For half, the
  // centres fall on 1 and 3, not on 0 and 2.
  const Row rows[] = {
      {"double", 8, 4, {0, 0, 1, 1, 2, 2, 3, 3}},
      {"half", 2, 4, {1, 3}},
      {"same", 4, 4, {0, 1, 2, 3}},
      {"mirrored destination", -4, 4, {3, 2, 1, 0}},
      {"mirrored source", 4, -4, {3, 2, 1, 0}},
      {"three to five", 5, 3, {0, 0, 1, 2, 2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Dib src(Depth::k24, 4, 1);
    for (int x = 0; x < 4; ++x) SetPixel(src.dc(), x, 0, SourceColour(x, 0));
    Dib dst(Depth::k24, 8, 1);
    dst.fill(kBackground);
    // A negative width runs left from the origin, so the origin is moved to the edge after the
    // last pixel, and columns 0 to 3 are covered again.
    const int sx = row.sw < 0 ? 4 : 0;
    const int dx = row.dw < 0 ? 4 : 0;
    SetStretchBltMode(dst.dc(), COLORONCOLOR);
    ASSERT_TRUE(StretchBlt(dst.dc(), dx, 0, row.dw, 1, src.dc(), sx, 0, row.sw, 1, SRCCOPY));
    for (size_t i = 0; i < row.expected.size(); ++i) {
      EXPECT_EQ(GetPixel(dst.dc(), static_cast<int>(i), 0), SourceColour(row.expected[i], 0))
          << "column " << i;
    }
    if (row.expected.size() < 8) {
      // The first column after the result must be untouched, which catches a stretch that writes
      // one pixel too many.
      EXPECT_EQ(GetPixel(dst.dc(), static_cast<int>(row.expected.size()), 0), kBackground);
    }
  }
  // Vertical scaling of a two-row source into four rows of a bottom-up bitmap.
  Dib src(Depth::k565, 1, 2);
  SetPixel(src.dc(), 0, 0, RGB(255, 0, 0));
  SetPixel(src.dc(), 0, 1, RGB(0, 0, 255));
  Dib dst(Depth::k565, 1, 4, false);
  ASSERT_TRUE(StretchBlt(dst.dc(), 0, 0, 1, 4, src.dc(), 0, 0, 1, 2, SRCCOPY));
  // Two rows become four, so the change of colour lies between rows 1 and 2. Checking just these
  // two catches both a flipped order and a shifted edge.
  EXPECT_EQ(GetPixel(dst.dc(), 0, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dst.dc(), 0, 2), RGB(0, 0, 255));
  // An unknown mode is refused with 0, the failure value.
  EXPECT_EQ(SetStretchBltMode(dst.dc(), 99), 0);
}

TEST(TransparentImage, KeyIsComparedAfterConversionToTheDestination) {
  // 0x000B07 differs from the key 0x000800 in 8-8-8 but is the same 5-6-5 pixel.
  const COLORREF key = RGB(0, 8, 0);
  // Green 8 and green 11 both become 2 in six bits, and blue 7 becomes 0 in five, so both colours
  // are 0x0040 in 5-6-5.
  const COLORREF nearKey = RGB(0, 0x0B, 0x07);
  Dib src(Depth::k24, 3, 1);
  SetPixel(src.dc(), 0, 0, key);
  SetPixel(src.dc(), 1, 0, nearKey);
  SetPixel(src.dc(), 2, 0, RGB(255, 255, 255));

  Dib dst565(Depth::k565, 3, 1);
  dst565.fill(RGB(255, 0, 0));
  ASSERT_TRUE(TransparentImage(dst565.dc(), 0, 0, 3, 1, src.dc(), 0, 0, 3, 1, key));
  EXPECT_EQ(GetPixel(dst565.dc(), 0, 0), RGB(255, 0, 0));
  // The near key is left out here too, since it cannot be told from the key at this depth.
  EXPECT_EQ(GetPixel(dst565.dc(), 1, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dst565.dc(), 2, 0), RGB(255, 255, 255));

  Dib dst24(Depth::k24, 3, 1);
  dst24.fill(RGB(255, 0, 0));
  ASSERT_TRUE(TransparentImage(dst24.dc(), 0, 0, 3, 1, src.dc(), 0, 0, 3, 1, key));
  EXPECT_EQ(GetPixel(dst24.dc(), 0, 0), RGB(255, 0, 0));
  // At 24 bits the two colours stay apart, so this pixel is drawn.
  EXPECT_EQ(GetPixel(dst24.dc(), 1, 0), nearKey);

  // The OSD's road: a 5-5-5 work bitmap with the key onto the 5-6-5 display.
  Dib work(Depth::k555, 2, 1);
  // In 5-5-5 the key's green is stored as 1 and widens back to 8, so it still becomes the same
  // 5-6-5 pixel as the key and is left out.
  SetPixel(work.dc(), 0, 0, key);
  SetPixel(work.dc(), 1, 0, RGB(0, 255, 0));
  Dib display(Depth::k565, 2, 1);
  display.fill(RGB(0, 0, 255));
  ASSERT_TRUE(TransparentBlt(display.dc(), 0, 0, 2, 1, work.dc(), 0, 0, 2, 1, key));
  EXPECT_EQ(display.raw(0, 0), 0x001Fu);
  EXPECT_EQ(display.raw(1, 0), 0x07E0u);

  // An 8-bit source: the key is the palette colour at the transparent index.
  std::vector<RGBQUAD> table(256, RGBQUAD{0, 0, 0, 0});
  table[5] = RGBQUAD{0, 8, 0, 0};
  table[6] = RGBQUAD{255, 255, 255, 0};
  Dib indexed(Depth::k8, 2, 1, true, table);
  // Indices are written directly, so the pixel is known to use entry 5 even if another entry had
  // the same colour.
  indexed.memory()[0] = 5;
  indexed.memory()[1] = 6;
  display.fill(RGB(0, 0, 255));
  ASSERT_TRUE(TransparentImage(display.dc(), 0, 0, 2, 1, indexed.dc(), 0, 0, 2, 1, RGB(0, 8, 0)));
  EXPECT_EQ(display.raw(0, 0), 0x001Fu);
  EXPECT_EQ(display.raw(1, 0), 0xFFFFu);
}

TEST(TransparentImage, ClipsAtEveryEdgeAndTakesABitmapHandle) {
  // Key pixels on a diagonal of the source must stay background wherever the blit lands.
  const auto isKey = [](int sx, int sy) { return sx == sy; };
  for (const ClipCase& c : kClipCases) {
    SCOPED_TRACE(c.name);
    Dib src(Depth::k24, kSrcW, kSrcH);
    PaintSource(src);
    // Red is 0 here and at least 8 in every painted pixel, so only the diagonal set below matches
    // the key.
    const COLORREF key = RGB(0, 0x80, 0);
    for (int i = 0; i < std::min(kSrcW, kSrcH); ++i) SetPixel(src.dc(), i, i, key);
    Dib dst(Depth::k24, kDstW, kDstH);
    dst.fill(kBackground);
    // Takes the bitmap handle in place of a DC, while that bitmap is still selected into the
    // source's own DC.
    ASSERT_TRUE(TransparentImage(dst.dc(), c.dx, c.dy, c.w, c.h, src.bitmap(), c.sx, c.sy, c.w, c.h, key));
    ExpectClipped(dst, c, isKey);
  }
  Dib dst(Depth::k24, 2, 2);
  // A negative size is refused here, whereas StretchBlt treats it as mirroring.
  EXPECT_FALSE(TransparentImage(dst.dc(), 0, 0, -1, 1, dst.dc(), 0, 0, 1, 1, 0));
  // A handle that is neither a DC nor a bitmap makes the call fail.
  EXPECT_FALSE(TransparentImage(dst.dc(), 0, 0, 1, 1, reinterpret_cast<HANDLE>(0x1234), 0, 0, 1, 1, 0));
}

TEST(TransparentImage, StretchesAndKeepsTheKeyOut) {
  Dib src(Depth::k24, 2, 1);
  SetPixel(src.dc(), 0, 0, RGB(0, 8, 0));
  SetPixel(src.dc(), 1, 0, RGB(200, 100, 50));
  Dib dst(Depth::k24, 4, 2);
  dst.fill(RGB(1, 1, 1));
  ASSERT_TRUE(TransparentImage(dst.dc(), 0, 0, 4, 2, src.dc(), 0, 0, 2, 1, RGB(0, 8, 0)));
  for (int y = 0; y < 2; ++y) {
    // Each source pixel covers two columns, so columns 1 and 2 meet at the key's edge. Both must
    // be exact: blending there would mix the key colour into the picture.
    EXPECT_EQ(GetPixel(dst.dc(), 1, y), RGB(1, 1, 1));
    EXPECT_EQ(GetPixel(dst.dc(), 2, y), RGB(200, 100, 50));
    EXPECT_EQ(GetPixel(dst.dc(), 3, y), RGB(200, 100, 50));
  }
}

}  // namespace
