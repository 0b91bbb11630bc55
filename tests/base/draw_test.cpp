// FillRectColor and DrawBevelFrame on a 24-bit DIB: exactly the edge pixels, background restored.
#include "base/draw.h"

#include <gtest/gtest.h>

#include "platform/gdi.h"

namespace {

// Paints on a 12 by 9 bitmap in a memory DC and reads back every pixel, so a stray pixel outside
// the shape fails just like a missing one inside it. SetUp fills the bitmap with a marker colour;
// each test then draws, works out the expected colour of a pixel from the rectangles and compares.
class DrawTest : public testing::Test {
 protected:
  static constexpr int kWidth = 12;
  static constexpr int kHeight = 9;
  static constexpr COLORREF kUntouched = RGB(0x12, 0x34, 0x56);

  void SetUp() override {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = kWidth;
    // A negative height makes the DIB top-down, with row 0 first in memory.
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    m_hDC = CreateCompatibleDC(nullptr);
    ASSERT_NE(m_hDC, nullptr);
    void* bits = nullptr;
    m_hBitmap = CreateDIBSection(m_hDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(m_hBitmap, nullptr);
    m_hOld = SelectObject(m_hDC, reinterpret_cast<HGDIOBJ>(m_hBitmap));
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) SetPixel(m_hDC, x, y, kUntouched);
    }
  }
  void TearDown() override {
    // The old bitmap goes back first, because one still selected into a DC cannot be deleted. The
    // null checks matter since TearDown also runs when an assertion in SetUp failed.
    if (m_hDC) SelectObject(m_hDC, m_hOld);
    if (m_hBitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(m_hBitmap));
    if (m_hDC) DeleteDC(m_hDC);
  }

  HDC m_hDC = nullptr;
  HBITMAP m_hBitmap = nullptr;
  HGDIOBJ m_hOld = nullptr;
};

TEST_F(DrawTest, BevelFrameDrawsTheFourEdges) {
  const COLORREF kTopLeft = RGB(255, 255, 255);
  const COLORREF kBottomRight = RGB(8, 0, 0);
  SetBkColor(m_hDC, RGB(1, 2, 3));
  const RECT rc{1, 1, 9, 7};
  DrawBevelFrame(m_hDC, rc, kTopLeft, kBottomRight);
  EXPECT_EQ(GetBkColor(m_hDC), RGB(1, 2, 3)) << "the background colour is restored";
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      COLORREF expected = kUntouched;
      bool inside = x >= rc.left && x < rc.right && y >= rc.top && y < rc.bottom;
      // Right and bottom are exclusive, so these edges lie at x = 8 and y = 6. They are tested
      // first because they own the shared corners (8,1) and (1,6).
      if (inside && (x == rc.right - 1 || y == rc.bottom - 1)) {
        expected = kBottomRight;
      } else if (inside && (y == rc.top || x == rc.left)) {
        expected = kTopLeft;
      }
      EXPECT_EQ(GetPixel(m_hDC, x, y), expected) << x << "," << y;
    }
  }
}

TEST_F(DrawTest, FillRectColorFillsOnlyTheRectangle) {
  FillRectColor(m_hDC, 2, 3, 4, 2, RGB(0, 255, 0));
  FillRectColor(m_hDC, RECT{10, 7, 20, 20}, RGB(0, 0, 255));  // clipped at the edge
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      COLORREF expected = kUntouched;
      // Position 2,3 with size 4 by 2 covers x 2 to 5 and y 3 to 4.
      if (x >= 2 && x < 6 && y >= 3 && y < 5) expected = RGB(0, 255, 0);
      if (x >= 10 && y >= 7) expected = RGB(0, 0, 255);
      EXPECT_EQ(GetPixel(m_hDC, x, y), expected) << x << "," << y;
    }
  }
}

}  // namespace
