// COsdMenu: the menu's frames in the window's composition and their place for each grip.
#include "base/draw.h"
#include "osd/osd_display.h"
#include "osd/osd_menu.h"
#include "osd/osd_tables.h"
#include "platform/gdi.h"
#include "platform/winuser.h"

namespace {

// The frames in the portrait window coordinates of the normal grip.
constexpr RECT kMenuFrame = {54, 9, 229, 311};
constexpr RECT kListFrame = {36, 148, 238, 312};
constexpr RECT kAboutFrame = {34, 148, 238, 320};
constexpr RECT kSpareFrame = {34, 148, 238, 320};
constexpr RECT kAdjustFrame = {36, 25, 238, 154};
// A frame is six one-pixel rings: the outer one and five inside it.
constexpr int kFrameRings = 6;
constexpr COLORREF kWhite = 0xFFFFFF;

// The rectangle turned through the centre of a W x H screen.
RECT TurnRect(const RECT& rc, LONG nWidth, LONG nHeight) {
  return {nWidth - rc.right, nHeight - rc.bottom, nWidth - rc.left, nHeight - rc.top};
}

void Ring(HDC hdc, const RECT& rc, COLORREF cr) {
  DrawBevelFrame(hdc, rc, cr, cr);
}

// Rounds a corner: the corner pixel and its two neighbours show the live picture.
void CutCorner(HDC hdc, LONG x, LONG y, LONG dx, LONG dy) {
  SetPixel(hdc, x, y, OSD_COLOR_KEY);
  SetPixel(hdc, x + dx, y, OSD_COLOR_KEY);
  SetPixel(hdc, x, y + dy, OSD_COLOR_KEY);
}

}  // namespace

void COsdMenu::LayoutForOrientation(int nWidth, int nHeight, int nGrip, int) {
  if (nGrip == OSD_GRIP_TURNED) {
    for (RECT* pRect : {&m_rcMenu, &m_rcList, &m_rcAbout, &m_rcSpare, &m_rcAdjust})
      *pRect = TurnRect(*pRect, nWidth, nHeight);
    MirrorTablePositions(m_osd.m_MenuTable, nWidth, nHeight);
    return;
  }
  m_rcMenu = kMenuFrame;
  m_rcList = kListFrame;
  m_rcAbout = kAboutFrame;
  m_rcSpare = kSpareFrame;
  m_rcAdjust = kAdjustFrame;
}

void COsdMenu::FrameRect(HDC hdc, const RECT& rc, COLORREF crOuter, COLORREF crInner, bool bTopCorners,
                         bool bBottomCorners) const {
  Ring(hdc, rc, crOuter);
  // Top and bottom of the normal grip; the turned grip has the frames turned, so they swap.
  const bool bTurned = m_osd.OsdComponentRotation() == OSD_GRIP_TURNED;
  const bool bTop = bTurned ? bBottomCorners : bTopCorners;
  const bool bBottom = bTurned ? bTopCorners : bBottomCorners;
  if (m_bSmoothEdge) {
    if (bTop) {
      CutCorner(hdc, rc.left, rc.top, 1, 1);
      CutCorner(hdc, rc.right - 1, rc.top, -1, 1);
    }
    if (bBottom) {
      CutCorner(hdc, rc.left, rc.bottom - 1, 1, -1);
      CutCorner(hdc, rc.right - 1, rc.bottom - 1, -1, -1);
    }
  }
  RECT rcRing = rc;
  for (int i = 1; i < kFrameRings; ++i) {
    rcRing = {rcRing.left + 1, rcRing.top + 1, rcRing.right - 1, rcRing.bottom - 1};
    if (rcRing.right <= rcRing.left || rcRing.bottom <= rcRing.top) break;
    Ring(hdc, rcRing, crInner);
  }
}

void COsdMenu::Paint(HDC hdc) {
  if (!m_bOpen || !hdc) return;
  PaintFrames(hdc);
}

void COsdMenu::PaintFrames(HDC hdc) const {
  FrameRect(hdc, m_rcMenu, m_acrColor[MC_FRAME], m_acrColor[MC_FRAME], true, true);
  if (m_nFocusState & MF_LIST) PaintListFrame(hdc, (m_nFocusState & MF_ABOUT) != 0);
}

void COsdMenu::PaintListFrame(HDC hdc, bool bFill) const {
  if (!(m_nFocusState & MF_LIST)) return;
  const bool bAdjust = (m_nFocusState & MF_ADJUST) != 0;
  const RECT& rcList = (m_nFocusState & MF_ABOUT) ? m_rcAbout : m_rcList;
  if (bFill) FillRectColor(hdc, rcList, kWhite);
  FrameRect(hdc, rcList, m_acrColor[MC_FRAME], m_acrColor[MC_OPTION_FRAME], !bAdjust, true);
  if (bAdjust) {
    const RECT rcInside = {m_rcAdjust.left + kFrameRings, m_rcAdjust.top + kFrameRings,
                           m_rcAdjust.right - kFrameRings, m_rcAdjust.bottom - kFrameRings};
    FillRectColor(hdc, rcInside, OSD_COLOR_KEY);
    FrameRect(hdc, m_rcAdjust, m_acrColor[MC_FRAME], m_acrColor[MC_OPTION_FRAME], true, false);
  }
}

void COsdMenu::InvalidateMenu() const {
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, FALSE);
}
