// Thin wrappers of the system RECT, SIZE and POINT records.
#pragma once

#include "platform/windef.h"

class CPoint : public POINT {
 public:
  constexpr CPoint() noexcept : POINT{0, 0} {}
  constexpr CPoint(LONG nX, LONG nY) noexcept : POINT{nX, nY} {}
  constexpr CPoint(const POINT& pt) noexcept : POINT(pt) {}  // NOLINT: implicit, a wrapper of the record

  void SetPoint(LONG nX, LONG nY) noexcept {
    x = nX;
    y = nY;
  }
  void Offset(LONG dx, LONG dy) noexcept;
  constexpr bool operator==(const CPoint& pt) const noexcept { return x == pt.x && y == pt.y; }
  constexpr bool operator==(const POINT& pt) const noexcept { return x == pt.x && y == pt.y; }
};

class CSize : public SIZE {
 public:
  constexpr CSize() noexcept : SIZE{0, 0} {}
  constexpr CSize(LONG nCx, LONG nCy) noexcept : SIZE{nCx, nCy} {}
  constexpr CSize(const SIZE& size) noexcept : SIZE(size) {}  // NOLINT: implicit, a wrapper of the record

  void SetSize(LONG nCx, LONG nCy) noexcept {
    cx = nCx;
    cy = nCy;
  }
  constexpr bool operator==(const CSize& size) const noexcept { return cx == size.cx && cy == size.cy; }
  constexpr bool operator==(const SIZE& size) const noexcept { return cx == size.cx && cy == size.cy; }
};

// Rectangles follow the system's convention: right and bottom lie just outside. Arithmetic wraps
// instead of overflowing.
class CRect : public RECT {
 public:
  constexpr CRect() noexcept : RECT{0, 0, 0, 0} {}
  constexpr CRect(LONG nLeft, LONG nTop, LONG nRight, LONG nBottom) noexcept
      : RECT{nLeft, nTop, nRight, nBottom} {}
  constexpr CRect(const RECT& rc) noexcept : RECT(rc) {}  // NOLINT: implicit, a wrapper of the record
  CRect(const POINT& ptTopLeft, const SIZE& size) noexcept;

  constexpr bool operator==(const CRect& rc) const noexcept { return *this == static_cast<const RECT&>(rc); }
  constexpr bool operator==(const RECT& rc) const noexcept {
    return left == rc.left && top == rc.top && right == rc.right && bottom == rc.bottom;
  }

  LONG Width() const noexcept;
  LONG Height() const noexcept;
  CSize Size() const noexcept { return CSize(Width(), Height()); }
  CPoint TopLeft() const noexcept { return CPoint(left, top); }
  CPoint BottomRight() const noexcept { return CPoint(right, bottom); }
  // Empty: no area (width or height 0 or below).
  BOOL IsRectEmpty() const noexcept { return right <= left || bottom <= top; }
  BOOL IsRectNull() const noexcept { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  // Inside when left <= x < right and top <= y < bottom.
  BOOL PtInRect(const POINT& pt) const noexcept;

  void SetRect(LONG nLeft, LONG nTop, LONG nRight, LONG nBottom) noexcept;
  void SetRectEmpty() noexcept { SetRect(0, 0, 0, 0); }
  void CopyRect(const RECT& rcSource) noexcept { *static_cast<RECT*>(this) = rcSource; }
  // Moves every edge outwards by dx and dy (inwards for negative amounts).
  void InflateRect(LONG dx, LONG dy) noexcept;
  void InflateRect(const RECT& rcAmounts) noexcept;  // each edge by its own amount
  void DeflateRect(LONG dx, LONG dy) noexcept;
  void DeflateRect(const RECT& rcAmounts) noexcept;
  void OffsetRect(LONG dx, LONG dy) noexcept;
  void OffsetRect(const POINT& pt) noexcept { OffsetRect(pt.x, pt.y); }
  // The common part of the two; FALSE and an empty (null) rectangle when they do not overlap.
  BOOL IntersectRect(const RECT& rc1, const RECT& rc2) noexcept;
  // The smallest rectangle holding both; empty rectangles are left out. FALSE when the result is empty.
  BOOL UnionRect(const RECT& rc1, const RECT& rc2) noexcept;
  // rc1 without rc2 where rc2 covers a whole side of rc1 (the result must stay a rectangle);
  // otherwise rc1 unchanged. FALSE when the result is empty.
  BOOL SubtractRect(const RECT& rc1, const RECT& rc2) noexcept;
};
