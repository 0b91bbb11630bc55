// Fills and bevel frames through opaque text output.
#include "base/draw.h"

#include "platform/gdi.h"

// Paints solid areas without creating a brush: the other fill and all four bevel edges end in this
// overload, which changes the background colour only for its own call.
void FillRectColor(HDC hDC, const RECT& rc, COLORREF crColor) {
  COLORREF crOld = SetBkColor(hDC, crColor);
  ExtTextOutW(hDC, 0, 0, ETO_OPAQUE, &rc, nullptr, 0, nullptr);
  SetBkColor(hDC, crOld);
}

void FillRectColor(HDC hDC, int x, int y, int nWidth, int nHeight, COLORREF crColor) {
  RECT rc{x, y, x + nWidth, y + nHeight};
  FillRectColor(hDC, rc, crColor);
}

void DrawBevelFrame(HDC hDC, const RECT& rc, COLORREF crTopLeft, COLORREF crBottomRight) {
  LONG nWidth = rc.right - rc.left;
  LONG nHeight = rc.bottom - rc.top;
  // Top and left stop one pixel short, leaving the top-right and bottom-left corners to
  // crBottomRight: a 10 x 8 frame gets a top edge 9 wide and a left edge 7 high.
  FillRectColor(hDC, rc.left, rc.top, nWidth - 1, 1, crTopLeft);
  FillRectColor(hDC, rc.left, rc.top, 1, nHeight - 1, crTopLeft);
  FillRectColor(hDC, rc.right - 1, rc.top, 1, nHeight, crBottomRight);
  FillRectColor(hDC, rc.left, rc.bottom - 1, nWidth, 1, crBottomRight);
}
