// Fills and bevel frames on a device context.
#pragma once

#include "platform/windef.h"

// Fills the rectangle with crColor through an opaque text output without text, and restores the
// previous background colour.
void FillRectColor(HDC hDC, const RECT& rc, COLORREF crColor);
void FillRectColor(HDC hDC, int x, int y, int nWidth, int nHeight, COLORREF crColor);
// Four one-pixel edges inside rc: top (width - 1 wide) and left (height - 1 high) in
// crTopLeft, right (x = right - 1, full height) and bottom (y = bottom - 1, full width) in
// crBottomRight.
void DrawBevelFrame(HDC hDC, const RECT& rc, COLORREF crTopLeft, COLORREF crBottomRight);
