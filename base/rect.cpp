// Rectangle and point arithmetic of the RECT / POINT wrappers.
#include "base/rect.h"

#include <algorithm>

namespace {
// Sums and differences wrap like the device's 32-bit arithmetic instead of overflowing.
constexpr LONG Wrap(long long n) noexcept {
  // Keeps the value modulo 2^32: 2147483647 + 1 comes out as -2147483648. Callers widen an operand
  // first, so that the sum itself is made in 64 bits.
  return static_cast<LONG>(static_cast<uint32_t>(n));
}
}  // namespace

void CPoint::Offset(LONG dx, LONG dy) noexcept {
  x = Wrap(static_cast<long long>(x) + dx);
  y = Wrap(static_cast<long long>(y) + dy);
}

CRect::CRect(const POINT& ptTopLeft, const SIZE& size) noexcept
    : RECT{ptTopLeft.x, ptTopLeft.y, Wrap(static_cast<long long>(ptTopLeft.x) + size.cx),
           Wrap(static_cast<long long>(ptTopLeft.y) + size.cy)} {}

LONG CRect::Width() const noexcept {
  // Negative when the edges are crossed. A span above 2147483647 wraps as well: from -2147483648
  // to 2147483647 gives -1.
  return Wrap(static_cast<long long>(right) - left);
}

LONG CRect::Height() const noexcept {
  return Wrap(static_cast<long long>(bottom) - top);
}

BOOL CRect::PtInRect(const POINT& pt) const noexcept {
  // Two rectangles that share an edge never both contain a point on it, and an empty rectangle
  // contains none.
  return pt.x >= left && pt.x < right && pt.y >= top && pt.y < bottom;
}

void CRect::SetRect(LONG nLeft, LONG nTop, LONG nRight, LONG nBottom) noexcept {
  left = nLeft;
  top = nTop;
  right = nRight;
  bottom = nBottom;
}

void CRect::InflateRect(LONG dx, LONG dy) noexcept {
  left = Wrap(static_cast<long long>(left) - dx);
  top = Wrap(static_cast<long long>(top) - dy);
  right = Wrap(static_cast<long long>(right) + dx);
  bottom = Wrap(static_cast<long long>(bottom) + dy);
}

void CRect::InflateRect(const RECT& rc) noexcept {
  // The fields of rc are amounts, not positions: (10, 10, 20, 20) with (1, 2, 3, 4) gives (9, 8,
  // 23, 24).
  left = Wrap(static_cast<long long>(left) - rc.left);
  top = Wrap(static_cast<long long>(top) - rc.top);
  right = Wrap(static_cast<long long>(right) + rc.right);
  bottom = Wrap(static_cast<long long>(bottom) + rc.bottom);
}

void CRect::DeflateRect(LONG dx, LONG dy) noexcept {
  // Nothing puts crossed edges back in order: 0 to 10 deflated by 6 gives left 6 and right 4,
  // which counts as empty.
  left = Wrap(static_cast<long long>(left) + dx);
  top = Wrap(static_cast<long long>(top) + dy);
  right = Wrap(static_cast<long long>(right) - dx);
  bottom = Wrap(static_cast<long long>(bottom) - dy);
}

void CRect::DeflateRect(const RECT& rc) noexcept {
  left = Wrap(static_cast<long long>(left) + rc.left);
  top = Wrap(static_cast<long long>(top) + rc.top);
  right = Wrap(static_cast<long long>(right) - rc.right);
  bottom = Wrap(static_cast<long long>(bottom) - rc.bottom);
}

void CRect::OffsetRect(LONG dx, LONG dy) noexcept {
  left = Wrap(static_cast<long long>(left) + dx);
  top = Wrap(static_cast<long long>(top) + dy);
  right = Wrap(static_cast<long long>(right) + dx);
  bottom = Wrap(static_cast<long long>(bottom) + dy);
}

BOOL CRect::IntersectRect(const RECT& rc1, const RECT& rc2) noexcept {
  // Built apart from this object, so rc1 or rc2 may be this rectangle itself. Rectangles that only
  // touch, such as 0 to 10 and 10 to 20, give left = right = 10 and count as empty.
  CRect rc(std::max(rc1.left, rc2.left), std::max(rc1.top, rc2.top), std::min(rc1.right, rc2.right),
           std::min(rc1.bottom, rc2.bottom));
  if (rc.IsRectEmpty()) {
    SetRectEmpty();
    return FALSE;
  }
  CopyRect(rc);
  return TRUE;
}

BOOL CRect::UnionRect(const RECT& rc1, const RECT& rc2) noexcept {
  bool bEmpty1 = CRect(rc1).IsRectEmpty();
  bool bEmpty2 = CRect(rc2).IsRectEmpty();
  if (bEmpty1 && bEmpty2) {
    SetRectEmpty();
    return FALSE;
  }
  // An empty rectangle would stretch the result: (0, 0, 0, 0) and (5, 5, 9, 9) give (5, 5, 9, 9),
  // not (0, 0, 9, 9).
  if (bEmpty1) {
    CopyRect(rc2);
  } else if (bEmpty2) {
    CopyRect(rc1);
  } else {
    SetRect(std::min(rc1.left, rc2.left), std::min(rc1.top, rc2.top), std::max(rc1.right, rc2.right),
            std::max(rc1.bottom, rc2.bottom));
  }
  return TRUE;
}

BOOL CRect::SubtractRect(const RECT& rc1, const RECT& rc2) noexcept {
  CRect rc(rc1);
  CRect rcCut;
  // rcCut is the part of rc2 inside rc1, so an rc2 reaching beyond rc1 still matches the edges
  // below.
  if (!rc.IsRectEmpty() && rcCut.IntersectRect(rc1, rc2)) {
    bool bFullWidth = rcCut.left == rc.left && rcCut.right == rc.right;
    bool bFullHeight = rcCut.top == rc.top && rcCut.bottom == rc.bottom;
    if (bFullWidth && bFullHeight) {
      rc.SetRectEmpty();
    } else if (bFullWidth && rcCut.top == rc.top) {
      // (0, 0, 10, 10) less (0, 0, 10, 4) gives (0, 4, 10, 10). A middle band such as (0, 3, 10,
      // 6) matches no branch, since two pieces would remain.
      rc.top = rcCut.bottom;
    } else if (bFullWidth && rcCut.bottom == rc.bottom) {
      rc.bottom = rcCut.top;
    } else if (bFullHeight && rcCut.left == rc.left) {
      rc.left = rcCut.right;
    } else if (bFullHeight && rcCut.right == rc.right) {
      rc.right = rcCut.left;
    }
  }
  CopyRect(rc);
  return rc.IsRectEmpty() ? FALSE : TRUE;
}
