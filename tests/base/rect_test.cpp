// Rectangle wrappers: intersection, union, subtraction, inflation and the half-open edges.
#include "base/rect.h"

#include <gtest/gtest.h>

#include <ostream>

// Found by argument lookup for failure messages (RECT lives in the global namespace).
std::ostream& operator<<(std::ostream& os, const RECT& rc);
std::ostream& operator<<(std::ostream& os, const RECT& rc) {
  return os << "(" << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom << ")";
}

namespace {

TEST(Rect, SetOperations) {
  enum Op { kIntersect, kUnion, kSubtract };
  struct Case {
    Op op;
    CRect rc1, rc2, expected;
    BOOL bResult;
  };
  const Case cases[] = {
      {kIntersect, {0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, TRUE},
      {kIntersect, {0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, FALSE},  // touching edges share nothing
      {kIntersect, {0, 0, 10, 10}, {2, 2, 2, 8}, {0, 0, 0, 0}, FALSE},
      {kUnion, {0, 0, 10, 10}, {20, 5, 30, 8}, {0, 0, 30, 10}, TRUE},
      {kUnion, {0, 0, 0, 0}, {20, 5, 30, 8}, {20, 5, 30, 8}, TRUE},  // an empty one is left out
      {kUnion, {5, 5, 5, 9}, {1, 1, 1, 1}, {0, 0, 0, 0}, FALSE},
      {kSubtract, {0, 0, 10, 10}, {0, 0, 10, 4}, {0, 4, 10, 10}, TRUE},    // covers the top
      {kSubtract, {0, 0, 10, 10}, {-5, 6, 15, 20}, {0, 0, 10, 6}, TRUE},   // covers the bottom
      {kSubtract, {0, 0, 10, 10}, {0, -1, 3, 11}, {3, 0, 10, 10}, TRUE},   // covers the left
      {kSubtract, {0, 0, 10, 10}, {7, 0, 10, 10}, {0, 0, 7, 10}, TRUE},    // covers the right
      {kSubtract, {0, 0, 10, 10}, {2, 2, 8, 8}, {0, 0, 10, 10}, TRUE},     // a hole: unchanged
      {kSubtract, {0, 0, 10, 10}, {-1, -1, 11, 11}, {0, 0, 0, 0}, FALSE},  // covered whole
      {kSubtract, {0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 10, 10}, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.op << " " << c.rc1 << " " << c.rc2);
    CRect rc(99, 99, 99, 99);
    BOOL bResult = c.op == kIntersect ? rc.IntersectRect(c.rc1, c.rc2)
                   : c.op == kUnion   ? rc.UnionRect(c.rc1, c.rc2)
                                      : rc.SubtractRect(c.rc1, c.rc2);
    EXPECT_EQ(bResult, c.bResult);
    EXPECT_EQ(rc, c.expected) << rc;
  }
}

TEST(Rect, EdgesAndSizes) {
  CRect rc(10, 20, 50, 80);
  EXPECT_EQ(rc.Width(), 40);
  EXPECT_EQ(rc.Height(), 60);
  EXPECT_TRUE(rc.PtInRect(CPoint(10, 20)));
  EXPECT_TRUE(rc.PtInRect(CPoint(49, 79)));
  EXPECT_FALSE(rc.PtInRect(CPoint(50, 40)));
  EXPECT_FALSE(rc.PtInRect(CPoint(30, 80)));

  rc.InflateRect(2, 3);
  EXPECT_EQ(rc, CRect(8, 17, 52, 83));
  rc.DeflateRect(2, 3);
  EXPECT_EQ(rc, CRect(10, 20, 50, 80));
  rc.DeflateRect(RECT{1, 2, 3, 4});
  EXPECT_EQ(rc, CRect(11, 22, 47, 76));
  rc.OffsetRect(-11, -22);
  EXPECT_EQ(rc, CRect(0, 0, 36, 54));
  EXPECT_TRUE(rc != CRect(0, 0, 36, 55));
  EXPECT_EQ(CRect(CPoint(5, 6), CSize(10, 20)), CRect(5, 6, 15, 26));
  EXPECT_EQ(rc.Size(), CSize(36, 54));
  rc.SetRectEmpty();
  EXPECT_TRUE(rc.IsRectNull());
  EXPECT_TRUE(rc.IsRectEmpty());

  // Extreme coordinates wrap instead of overflowing.
  CRect wide(-2147483647 - 1, 0, 2147483647, 1);
  EXPECT_EQ(wide.Width(), -1);
}

}  // namespace
