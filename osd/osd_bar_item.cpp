// COsdBarItem: a filled rectangle whose colour the application sets.
#include "osd/osd_bar_item.h"

#include "base/draw.h"

// Draws a level bar: Create works out the filled rectangle once, Render paints it, and a colour
// message changes only the colour and invalidates the area.
BOOL COsdBarItem::Create(HWND hWnd, const RECT& rcItem, const OsdItemDesc& desc, const OsdItemExtra& extra) {
  if (!extra.pBar) return FALSE;
  CreateCommon(hWnd, rcItem, desc, 0);
  m_nFillValue = extra.pBar->nFillValue;
  m_crFill = extra.pBar->crFill;
  m_nDirection = 0;
  m_rcFill = rcItem;
  if (m_nDirection == 0) {
    // A row at left 10 with a fill value of 30 is filled from x 10 to 40.
    m_rcFill.right = rcItem.left + m_nFillValue;
  } else {
    m_rcFill.left = rcItem.left + m_nFillValue;
  }
  return TRUE;
}

BOOL COsdBarItem::Paint(const OsdDrawContext& ctx) {
  if (m_bHidden) return TRUE;
  return CommonPaint(ctx, 0);
}

BOOL COsdBarItem::Render(HDC hdc, LONG, LONG) {
  // A fill value of 0 leaves an empty rectangle; nothing is drawn, yet the call succeeds.
  if (m_rcFill.right > m_rcFill.left && m_rcFill.bottom > m_rcFill.top)
    FillRectColor(hdc, m_rcFill, m_crFill);
  return TRUE;
}

LRESULT COsdBarItem::OnMessage(UINT uMsg, WPARAM a, LPARAM b) {
  if (uMsg == OSDM_SETCOLOR) {
    m_crFill = static_cast<COLORREF>(a);
    InvalidateArea();
    return 1;
  }
  return COsdItem::OnMessage(uMsg, a, b);
}
