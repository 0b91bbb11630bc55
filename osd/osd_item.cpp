// COsdItem: coordinates, the base messages, repainting and the shared colour-key paint.
#include "osd/osd_item.h"

#include <algorithm>

#include "base/draw.h"
#include "base/rect.h"
#include "platform/gdi.h"
#include "platform/winuser.h"

namespace {

// The work and rotation bitmaps as their DIB sections describe them.
struct PixelBitmap {
  WORD* pPixels = nullptr;
  // Can exceed nWidth, because DIB rows are padded to four bytes: a row of 5 pixels takes 12
  // bytes, a stride of 6.
  LONG nStride = 0;  // pixels
  LONG nWidth = 0;
  LONG nHeight = 0;
};

// Accepts 16-bit bitmaps only, since the pixels are then read and written as WORDs. GetObjectW
// gives the layout but pPixels must come from the caller and belong to the same bitmap; out is
// untouched on failure.
bool DescribeBitmap(HBITMAP hBitmap, void* pPixels, PixelBitmap& out) {
  BITMAP bm = {};
  if (!hBitmap || !pPixels || GetObjectW(hBitmap, sizeof(bm), &bm) != sizeof(bm)) return false;
  if (bm.bmBitsPixel != 16 || bm.bmWidth <= 0 || bm.bmHeight <= 0) return false;
  out.pPixels = static_cast<WORD*>(pPixels);
  out.nStride = bm.bmWidthBytes / 2;
  out.nWidth = bm.bmWidth;
  out.nHeight = bm.bmHeight;
  return true;
}

}  // namespace

// For a 4 x 2 source, rotation 1 sends (0, 0) to (1, 0) and (3, 1) to (0, 3); rotation 3 sends
// them to (0, 3) and (1, 0). Any other rotation writes nothing.
void RotateOsdPixels(const WORD* pSrc, LONG nSrcStride, LONG nSrcWidth, LONG nSrcHeight, LONG nWidth,
                     LONG nHeight, WORD* pDest, LONG nDestStride, LONG nDestWidth, LONG nDestHeight,
                     LONG nRotation) {
  if (!pSrc || !pDest || (nRotation != 1 && nRotation != 3)) return;
  // Only the loop is clipped to the source. The mapping below uses the full nWidth and nHeight, so
  // clipping leaves the remaining pixels where they belong.
  const LONG w = std::min(nWidth, nSrcWidth);
  const LONG h = std::min(nHeight, nSrcHeight);
  for (LONG y = 0; y < h; ++y) {
    const WORD* pRow = pSrc + static_cast<ptrdiff_t>(y) * nSrcStride;
    for (LONG x = 0; x < w; ++x) {
      // Clockwise: (x, y) -> (height - 1 - y, x); counter-clockwise: (x, y) -> (y, width - 1 - x).
      const LONG dx = nRotation == 1 ? nHeight - 1 - y : y;
      const LONG dy = nRotation == 1 ? x : nWidth - 1 - x;
      if (dx < 0 || dy < 0 || dx >= nDestWidth || dy >= nDestHeight) continue;
      pDest[static_cast<ptrdiff_t>(dy) * nDestStride + dx] = pRow[x];
    }
  }
}

LRESULT COsdItem::OnMessage(UINT uMsg, WPARAM a, LPARAM b) {
  const LONG nA = static_cast<LONG>(a);
  const LONG nB = static_cast<LONG>(b);
  switch (uMsg) {
    case OSDM_SHOW: {
      const BYTE bHidden = a ? 0 : 1;
      if (bHidden != m_bHidden) {
        m_bHidden = bHidden;
        // Needed for hiding as well: the window has to redraw the area the item has left.
        Repaint();
      }
      return 1;
    }
    case OSDM_ISVISIBLE:
      return m_bHidden ? 0 : 1;
    case OSDM_SETPOS0:
      // SetPosition stands first so that the position is stored even while the item is turned;
      // only the repaint depends on the rotation.
      if (SetPosition(0, nA, nB) && m_nRotation == 0) Repaint();
      return 1;
    case OSDM_SETPOS1:
      SetPosition(1, nA, nB);
      if (m_nRotation == 3) Repaint();
      return 1;
    case OSDM_SETPOS2:
      SetPosition(2, nA, nB);
      Repaint();
      return 1;
    default:
      return 0;
  }
}

// The hold and cycle flags count only when they stand alone, whereas the press flag counts in any
// combination. The panel asks this before it offers an item a pen event.
BOOL COsdItem::AcceptsPen() const {
  return m_dwFlags == OSD_FLAG_HOLD || (m_dwFlags & OSD_FLAG_PRESS) || m_dwFlags == OSD_FLAG_CYCLE;
}

BOOL COsdItem::OnPenDown(WPARAM, LONG, LONG) {
  return FALSE;
}

BOOL COsdItem::OnPenMove(WPARAM, LONG, LONG) {
  return FALSE;
}

BOOL COsdItem::OnPenUp(WPARAM, LONG, LONG) {
  return FALSE;
}

BOOL COsdItem::SetResource(LONG nId) {
  m_nUserValue = nId;
  return TRUE;
}

BOOL COsdItem::Render(HDC, LONG, LONG) {
  return TRUE;
}

// The screen width and height are the logical extents, so a turned window is m_nScreenHeight wide.
// With 240 x 320, {10, 20, 50, 40} becomes {20, 190, 40, 230} for rotation 3 and {280, 10, 300,
// 50} for rotation 1. Subtracting reverses the order of two edges, which is why right feeds the
// smaller one.
void COsdItem::ToScreenRect(RECT& rc) const {
  const RECT r = rc;
  const LONG W = m_nScreenWidth;
  const LONG H = m_nScreenHeight;
  if (m_nScreenRotation == 3) {
    rc = {r.top, W - r.right, r.bottom, W - r.left};
  } else if (m_nScreenRotation == 1) {
    rc = {H - r.bottom, r.left, H - r.top, r.right};
  }
}

void COsdItem::ToLogicalRect(RECT& rc) const {
  const RECT r = rc;
  const LONG W = m_nScreenWidth;
  const LONG H = m_nScreenHeight;
  if (m_nScreenRotation == 3) {
    rc = {W - r.bottom, r.left, W - r.top, r.right};
  } else if (m_nScreenRotation == 1) {
    rc = {r.top, H - r.right, r.bottom, H - r.left};
  }
}

POINT COsdItem::ToLogicalPoint(LONG x, LONG y) const {
  if (m_nScreenRotation == 3) return {m_nScreenWidth - y, x};
  if (m_nScreenRotation == 1) return {y, m_nScreenHeight - x};
  return {x, y};
}

BOOL COsdItem::SetFlags(DWORD dwFlags) {
  m_dwFlags = dwFlags;
  return TRUE;
}

POINT COsdItem::GetPosition(int nType) const {
  return m_aptPos[nType >= 0 && nType <= 2 ? nType : 0];
}

RECT COsdItem::GetScreenRect() const {
  // Coordinate type 3 has no position of its own and uses that of type 0.
  const POINT pt = GetPosition(m_nCoordinateType == 1 || m_nCoordinateType == 2 ? m_nCoordinateType : 0);
  const bool bTurned = m_nRotation == 1 || m_nRotation == 3;
  const LONG w = m_rcItem.right - m_rcItem.left;
  const LONG h = m_rcItem.bottom - m_rcItem.top;
  // A 60 x 20 item at (5, 10) covers {5, 10, 65, 30} upright and {5, 10, 25, 70} when turned.
  return {pt.x, pt.y, pt.x + (bTurned ? h : w), pt.y + (bTurned ? w : h)};
}

void COsdItem::SetScreenSize(LONG nWidth, LONG nHeight) {
  m_nScreenWidth = nWidth;
  m_nScreenHeight = nHeight;
}

// Rotation, coordinate type and screen size are not part of the row. A new item has the member
// defaults until the panel's setters are called.
void COsdItem::CreateCommon(HWND hWnd, const RECT& rcItem, const OsdItemDesc& desc, LONG nUserValue) {
  m_hWnd = hWnd;
  m_rcItem = rcItem;
  m_nId = desc.nId;
  m_dwFlags = desc.dwFlags;
  m_crColorKey = desc.crColorKey;
  m_nWidth = desc.nWidth;
  m_nHeight = desc.nHeight;
  m_aptPos[0] = {desc.nX0, desc.nY0};
  m_aptPos[1] = {desc.nX1, desc.nY1};
  m_aptPos[2] = {desc.nX2, desc.nY2};
  m_bHidden = desc.bVisible ? 0 : 1;
  m_bDisabled = 0;
  m_nUserValue = nUserValue;
}

// nType indexes the array unchecked and must be 0, 1 or 2. TRUE means that the position changed.
BOOL COsdItem::SetPosition(int nType, LONG x, LONG y) {
  POINT& pt = m_aptPos[nType];
  if (pt.x == x && pt.y == y) return FALSE;
  pt = {x, y};
  return TRUE;
}

void COsdItem::InvalidateArea() {
  if (!m_hWnd) return;
  RECT rc = GetScreenRect();
  ToScreenRect(rc);
  InvalidateRect(m_hWnd, &rc, FALSE);
}

// UpdateWindow has the window paint before it returns, so callers must store the new state first.
void COsdItem::Repaint() {
  if (!m_hWnd) return;
  InvalidateArea();
  UpdateWindow(m_hWnd);
}

void COsdItem::SendCommand() {
  if (!m_hWnd) return;
  // SendMessageW returns only after the window has handled the command. The id fills wParam, so a
  // handler that reads LOWORD sees it whole only below 0x10000.
  SendMessageW(m_hWnd, WM_COMMAND, static_cast<WPARAM>(static_cast<DWORD>(m_nId)),
               reinterpret_cast<LPARAM>(m_hWnd));
}

// Works in logical coordinates throughout: the update rectangle must already be mapped, and the
// target receives the item at its logical place, without the screen rotation. An item outside the
// update rectangle is a success.
BOOL COsdItem::CommonPaint(const OsdDrawContext& ctx, LONG xOffset) {
  const CRect rcScreen(GetScreenRect());
  CRect rcCommon;
  if (!ctx.prcUpdate || !rcCommon.IntersectRect(rcScreen, *ctx.prcUpdate)) return TRUE;

  PixelBitmap work;
  if (!DescribeBitmap(ctx.hWorkBitmap, ctx.pWorkPixels, work)) return FALSE;
  HDC hdcWork = CreateCompatibleDC(ctx.hdcTarget);
  if (!hdcWork) return FALSE;
  // GDI selects a bitmap into one device context at a time, so the work bitmap must not be
  // selected elsewhere during the call.
  HGDIOBJ hOldWork = SelectObject(hdcWork, ctx.hWorkBitmap);
  if (!hOldWork) {
    DeleteDC(hdcWork);
    return FALSE;
  }
  // The items of a panel share this bitmap one after another. The fill removes the previous item's
  // pixels and makes whatever Render leaves alone transparent.
  FillRectColor(hdcWork, 0, 0, work.nWidth, work.nHeight, m_crColorKey);

  BOOL bOk = Render(hdcWork, xOffset, 0);
  const LONG w = m_rcItem.right - m_rcItem.left;
  const LONG h = m_rcItem.bottom - m_rcItem.top;
  if (bOk && (m_nRotation == 1 || m_nRotation == 3)) {
    PixelBitmap rot;
    HDC hdcRot = nullptr;
    HGDIOBJ hOldRot = nullptr;
    // Only turned items need the rotation bitmap; upright ones paint without it.
    bOk = DescribeBitmap(ctx.hRotationBitmap, ctx.pRotationPixels, rot);
    if (bOk) hdcRot = CreateCompatibleDC(ctx.hdcTarget);
    if (hdcRot) hOldRot = SelectObject(hdcRot, ctx.hRotationBitmap);
    bOk = bOk && hdcRot && hOldRot;
    if (bOk) {
      FillRectColor(hdcRot, 0, 0, rot.nWidth, rot.nHeight, m_crColorKey);
      RotateOsdPixels(work.pPixels, work.nStride, work.nWidth, work.nHeight, w, h, rot.pPixels, rot.nStride,
                      rot.nWidth, rot.nHeight, m_nRotation);
      // Width and height change places: a 60 x 20 item is copied as 20 x 60.
      bOk = TransparentImage(ctx.hdcTarget, rcScreen.left, rcScreen.top, h, w, hdcRot, 0, 0, h, w,
                             m_crColorKey);
    }
    if (hOldRot) SelectObject(hdcRot, hOldRot);
    if (hdcRot) DeleteDC(hdcRot);
  } else if (bOk) {
    bOk =
        TransparentImage(ctx.hdcTarget, rcScreen.left, rcScreen.top, w, h, hdcWork, 0, 0, w, h, m_crColorKey);
  }
  // The caller's bitmap is deselected before the context is deleted, so the next item can select
  // it again.
  SelectObject(hdcWork, hOldWork);
  DeleteDC(hdcWork);
  return bOk ? TRUE : FALSE;
}
