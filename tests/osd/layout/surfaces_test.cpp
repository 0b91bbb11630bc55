// CreateDibBuffer and DeleteDibBuffer, CopyOsdToDisplay's pixel conversion and its clipping.
#include <gtest/gtest.h>

#include <vector>

#include "osd/osd_surfaces.h"
#include "platform/gdi.h"
#include "support/temp_device.h"

namespace {

// GDI traces its refusals into the device's log: every test runs on a fresh device.
class DibBuffer : public testing::Test {
  TempDevice m_device;
};
using DisplayCopy = DibBuffer;

struct Dib {
  HBITMAP hBitmap = nullptr;
  void* pPixels = nullptr;
  LONG nPadding = -1;
  ~Dib() { DeleteDibBuffer(hBitmap, pPixels, nPadding); }
  DIBSECTION Section() const {
    DIBSECTION ds = {};
    GetObjectW(hBitmap, sizeof(ds), &ds);
    return ds;
  }
};

TEST_F(DibBuffer, PadsRowsToFourPixelsTopDown) {
  struct Case {
    LONG nWidth;
    int nBits;
    LONG nPadding;
    WORD wBitCount;
    DWORD dwCompression;
  };
  const Case kCases[] = {{240, 15, 0, 16, BI_RGB},
                         {238, 15, 2, 16, BI_RGB},
                         {237, 24, 3, 24, BI_RGB},
                         {1, 16, 3, 16, BI_BITFIELDS},
                         {320, 15, 0, 16, BI_RGB}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.nWidth << " x " << c.nBits);
    Dib dib;
    ASSERT_TRUE(CreateDibBuffer(c.nWidth, 10, dib.hBitmap, dib.pPixels, dib.nPadding, c.nBits, TRUE));
    EXPECT_EQ(dib.nPadding, c.nPadding);
    const DIBSECTION ds = dib.Section();
    EXPECT_EQ(ds.dsBm.bmWidth, c.nWidth + c.nPadding);
    EXPECT_EQ(ds.dsBmih.biHeight, -10);
    EXPECT_EQ(ds.dsBm.bmBitsPixel, c.wBitCount);
    EXPECT_EQ(ds.dsBmih.biCompression, c.dwCompression);
    EXPECT_EQ(ds.dsBm.bmBits, dib.pPixels);
    const auto* p = static_cast<const BYTE*>(dib.pPixels);
    const size_t cb = static_cast<size_t>(c.nWidth + c.nPadding) * 10 * (c.wBitCount / 8);
    EXPECT_EQ(std::count(p, p + cb, 0), static_cast<std::ptrdiff_t>(cb));
  }
}

TEST_F(DibBuffer, RefusesSizesAndDepthsItCannotMake) {
  struct Case {
    LONG nWidth;
    LONG nHeight;
    int nBits;
  };
  const Case kCases[] = {{0, 10, 15}, {10, 0, 15},  {-4, 10, 15}, {10, -1, 15},
                         {10, 10, 8}, {10, 10, 32}, {10, 10, 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.nWidth << " x " << c.nHeight << " x " << c.nBits);
    Dib dib;
    EXPECT_FALSE(CreateDibBuffer(c.nWidth, c.nHeight, dib.hBitmap, dib.pPixels, dib.nPadding, c.nBits, TRUE));
    EXPECT_EQ(dib.hBitmap, nullptr);
  }
}

// A bitmap is kept only for the same size and the same pixel format.
TEST_F(DibBuffer, ReusesABitmapOnlyWhenSizeAndDepthMatch) {
  Dib dib;
  ASSERT_TRUE(CreateDibBuffer(238, 20, dib.hBitmap, dib.pPixels, dib.nPadding, 15, TRUE));
  HBITMAP hFirst = dib.hBitmap;
  static_cast<WORD*>(dib.pPixels)[5] = 0x1234;
  ASSERT_TRUE(CreateDibBuffer(238, 20, dib.hBitmap, dib.pPixels, dib.nPadding, 15, FALSE));
  EXPECT_EQ(dib.hBitmap, hFirst);
  EXPECT_EQ(static_cast<WORD*>(dib.pPixels)[5], 0x1234);
  ASSERT_TRUE(CreateDibBuffer(238, 20, dib.hBitmap, dib.pPixels, dib.nPadding, 15, TRUE));
  EXPECT_EQ(dib.hBitmap, hFirst);
  EXPECT_EQ(static_cast<WORD*>(dib.pPixels)[5], 0);

  struct Case {
    LONG nWidth;
    LONG nHeight;
    int nBits;
    WORD wBitCount;
    bool bKept;
  };
  // Same row length of 240 pixels but another depth or height; 240 is the same bitmap as 238 with
  // its padding; then another width.
  const Case kCases[] = {{238, 20, 24, 24, false}, {238, 20, 16, 16, false}, {238, 20, 15, 16, false},
                         {238, 21, 15, 16, false}, {240, 21, 15, 16, true},  {236, 21, 15, 16, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.nWidth << " x " << c.nHeight << " x " << c.nBits);
    HBITMAP hBefore = dib.hBitmap;
    ASSERT_TRUE(CreateDibBuffer(c.nWidth, c.nHeight, dib.hBitmap, dib.pPixels, dib.nPadding, c.nBits, TRUE));
    if (c.bKept) {
      EXPECT_EQ(dib.hBitmap, hBefore);
    } else {
      EXPECT_NE(dib.hBitmap, hBefore);
      EXPECT_EQ(GetObjectType(hBefore), 0u);  // the old one is gone
    }
    const DIBSECTION ds = dib.Section();
    EXPECT_EQ(ds.dsBm.bmBitsPixel, c.wBitCount);
    EXPECT_EQ(ds.dsBm.bmHeight, c.nHeight);
    EXPECT_EQ(ds.dsBm.bmWidth, c.nWidth + dib.nPadding);
  }
}

TEST_F(DibBuffer, DeleteResetsAndRefusesWhatIsNotThere) {
  HBITMAP hBitmap = nullptr;
  void* pPixels = nullptr;
  LONG nPadding = 0;
  EXPECT_FALSE(DeleteDibBuffer(hBitmap, pPixels, nPadding));
  ASSERT_TRUE(CreateDibBuffer(30, 3, hBitmap, pPixels, nPadding, 15, FALSE));
  EXPECT_EQ(nPadding, 2);
  EXPECT_TRUE(DeleteDibBuffer(hBitmap, pPixels, nPadding));
  EXPECT_EQ(hBitmap, nullptr);
  EXPECT_EQ(pPixels, nullptr);
  EXPECT_EQ(nPadding, 0);
  EXPECT_FALSE(DeleteDibBuffer(hBitmap, pPixels, nPadding));
}

TEST_F(DisplayCopy, TurnsEach555PixelInto565) {
  struct Case {
    WORD w555;
    WORD w565;
  };
  const Case kCases[] = {{0x7FFF, 0xFFDF}, {0x001F, 0x001F}, {0x03E0, 0x07C0}, {0x7C00, 0xF800},
                         {0x0020, 0x0040}, {0x0000, 0x0000}, {0x8000, 0x0000}, {0xFFFF, 0xFFDF}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.w555);
    WORD wSrc = c.w555;
    WORD wDest = 0xAAAA;
    CopyOsdToDisplay({&wDest, 1, 1, 1}, 0, 0, {&wSrc, 1, 1, 1}, 0, 0, 1, 1);
    EXPECT_EQ(wDest, c.w565);
    EXPECT_EQ(Osd555To565(c.w555), c.w565);
  }
}

// Both planes exactly as large as they say (a write past them is caught by the sanitizer) and
// filled with a pattern: only the clipped rectangle changes.
TEST_F(DisplayCopy, ClipsToBothPlanesAtEveryEdge) {
  constexpr LONG kW = 24;
  constexpr LONG kH = 32;
  constexpr LONG kStride = 26;
  struct Case {
    LONG xDest, yDest, xSrc, ySrc, nWidth, nHeight;
    LONG nCopied;  // pixels written
  };
  const Case kCases[] = {
      {0, 0, 0, 0, kW, kH, kW * kH},
      {-4, 0, 0, 0, 10, 10, 6 * 10},  // off the destination's left
      {0, -3, 0, 0, 10, 10, 10 * 7},  // top
      {20, 0, 0, 0, 10, 10, 4 * 10},  // right
      {0, 28, 0, 0, 10, 10, 10 * 4},  // bottom
      {0, 0, -5, -5, 10, 10, 5 * 5},  // off the source's top-left
      {0, 0, 20, 30, 10, 10, 4 * 2},  // the source's bottom-right
      {-30, 0, 0, 0, 10, 10, 0},      // entirely outside
      {0, 0, 0, 0, -5, 10, 0},        // negative size
      {0, 0, 0, 0, 100000, 100000, kW * kH},
      {0x7FFFFFF0, 0, 0, 0, 0x7FFFFFFF, 10, 0},  // no overflow of the arithmetic
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.xDest << "," << c.yDest << " from " << c.xSrc << "," << c.ySrc << " "
                                    << c.nWidth << " x " << c.nHeight);
    std::vector<WORD> src(static_cast<size_t>(kStride * kH), 0x7FFF);
    std::vector<WORD> dest(static_cast<size_t>(kStride * kH), 0x1111);
    CopyOsdToDisplay({dest.data(), kStride, kW, kH}, c.xDest, c.yDest, {src.data(), kStride, kW, kH}, c.xSrc,
                     c.ySrc, c.nWidth, c.nHeight);
    EXPECT_EQ(std::count(dest.begin(), dest.end(), 0xFFDF), c.nCopied);
    // The row padding past each row's width is never written.
    for (LONG y = 0; y < kH; ++y) {
      EXPECT_EQ(dest[static_cast<size_t>(y * kStride + kW)], 0x1111);
      EXPECT_EQ(dest[static_cast<size_t>(y * kStride + kW + 1)], 0x1111);
    }
  }
}

TEST_F(DisplayCopy, PlacesRowsByTheirOwnStrides) {
  // A 3 x 2 block from (1, 1) of a 5-pixel-stride source to (2, 0) of a 4-pixel-stride destination.
  std::vector<WORD> src = {0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0, 4, 5, 6, 0};
  std::vector<WORD> dest(4 * 2, 0xEEEE);
  CopyOsdToDisplay({dest.data(), 4, 4, 2}, 1, 0, {src.data(), 5, 5, 3}, 1, 1, 3, 2);
  EXPECT_EQ(dest, (std::vector<WORD>{0xEEEE, 1, 2, 3, 0xEEEE, 4, 5, 6}));
  // Missing planes or a stride below the width: nothing happens.
  CopyOsdToDisplay({nullptr, 4, 4, 2}, 0, 0, {src.data(), 5, 5, 3}, 0, 0, 3, 2);
  CopyOsdToDisplay({dest.data(), 4, 4, 2}, 0, 0, {nullptr, 5, 5, 3}, 0, 0, 3, 2);
  CopyOsdToDisplay({dest.data(), 3, 4, 2}, 0, 0, {src.data(), 5, 5, 3}, 0, 0, 3, 2);
  EXPECT_EQ(dest, (std::vector<WORD>{0xEEEE, 1, 2, 3, 0xEEEE, 4, 5, 6}));
}

}  // namespace
