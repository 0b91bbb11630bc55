// COsdImageItem: picture cells, the press and click actions and pen handling of button pictures.
#include "osd/osd_image_item.h"

#include "base/rect.h"
#include "osd/osd_resource.h"
#include "platform/gdi.h"
#include "platform/winuser.h"

namespace {

// MessageBeep's "simple beep".
constexpr UINT kSimpleBeep = 0xFFFFFFFF;

}  // namespace

// The mode, cell count and replacement colours come from the image extra, while CreateCommon
// stores the resource id as the user value that SetResource, OSDM_GETIMAGE and IsOverPicture read
// later. The picture is loaded last and its result is returned; FALSE makes the panel drop its
// whole item set.
BOOL COsdImageItem::Create(HWND hWnd, const RECT& rcItem, const OsdItemDesc& desc,
                           const OsdItemExtra& extra) {
  if (!extra.pImage) return FALSE;
  const OsdImageExtra& image = *extra.pImage;
  CreateCommon(hWnd, rcItem, desc, image.nResourceId);
  m_nMode = image.nRenderMode;
  m_nCells = image.nCells;
  m_crReplace = image.crReplace;
  m_crReplacement = image.crReplacement;
  m_nState = 0;
  m_bPressed = 0;
  m_bArmed = 0;
  return LoadOsdSrc(m_dibPicture, image.nResourceId);
}

BOOL COsdImageItem::Paint(const OsdDrawContext& ctx) {
  if (m_bHidden) return TRUE;
  return CommonPaint(ctx, 0);
}

BOOL COsdImageItem::Render(HDC hdc, LONG, LONG) {
  // A state at or past the cell count draws nothing: the work bitmap keeps its colour-key fill, so
  // the item comes out transparent, and that still counts as success.
  if (m_nMode == 1 && m_nState < m_nCells) {
    DrawStripCell(hdc, &m_rcItem, &m_dibPicture, m_nCells, m_nState, m_crReplace, m_crReplacement,
                  OSD_NO_REPLACE);
  }
  return TRUE;
}

// The cell count, mode and state stay as they are, so the new strip needs the same cell layout as
// the old one.
BOOL COsdImageItem::SetResource(LONG nId) {
  if (nId == m_nUserValue) return TRUE;
  m_nUserValue = nId;
  m_dibPicture.Release();
  return LoadOsdSrc(m_dibPicture, nId);
}

LRESULT COsdImageItem::OnMessage(UINT uMsg, WPARAM a, LPARAM b) {
  switch (uMsg) {
    case OSDM_ACTIVATE:
      return Activate();
    case OSDM_ENABLE:
      m_bDisabled = a ? 0 : 1;
      return 1;
    case OSDM_ISENABLED:
      return m_bDisabled ? 0 : 1;
    case OSDM_CLICK:
      return Click();
    case OSDM_SETSTATE: {
      // With three cells, 2 is kept, while 3 and -1 both select cell 0.
      const LONG nState = b >= 0 && b < m_nCells ? static_cast<LONG>(b) : 0;
      if (nState != m_nState) {
        m_nState = nState;
        if (!m_bHidden) Repaint();
      }
      return 1;
    }
    case OSDM_SETIMAGE: {
      const BOOL bLoaded = SetResource(static_cast<LONG>(b));
      if (!m_bHidden) Repaint();
      return bLoaded;
    }
    case OSDM_GETIMAGE:
      return m_nUserValue;
    default:
      return COsdItem::OnMessage(uMsg, a, b);
  }
}

LRESULT COsdImageItem::Activate() {
  if (m_bHidden) return 0;
  if (m_bDisabled) {
    MessageBeep(kSimpleBeep);
    return 0;
  }
  if (m_dwFlags & OSD_FLAG_CYCLE) {
    // Three cells run 0, 1, 2 and back to 0.
    m_nState = m_nState + 1 < m_nCells ? m_nState + 1 : 0;
    // A single-cell cycling item has nothing to step to and stays silent.
    if (m_hWnd && m_nCells >= 2) {
      Repaint();
      SendCommand();
    }
  } else if (m_dwFlags & OSD_FLAG_PRESS) {
    // Click sends nothing for a press item, so the command goes out once, from the next line.
    Click();
    SendCommand();
  } else {
    Repaint();
  }
  return 1;
}

LRESULT COsdImageItem::Click() {
  if (m_bHidden || (m_dwFlags & OSD_FLAG_NO_COMMAND)) return 0;
  Repaint();
  if (!(m_dwFlags & (OSD_FLAG_NO_COMMAND | OSD_FLAG_PRESS))) SendCommand();
  return 1;
}

BOOL COsdImageItem::IsOverPicture(LONG x, LONG y) const {
  const RECT rc = GetScreenRect();
  return CRect(rc).PtInRect(POINT{x, y}) && HitTestPicture(m_nUserValue, m_nCells, rc, x, y, m_nRotation);
}

// Changes state only; the caller repaints. The capture keeps pen messages coming to the window
// after the pen has left it, so the release still arrives.
void COsdImageItem::Press() {
  m_bPressed = 1;
  m_nState = 1;
  if (m_hWnd) SetCapture(m_hWnd);
}

void COsdImageItem::Unpress() {
  m_bPressed = 0;
  m_nState = 0;
  if (m_hWnd) ReleaseCapture();
}

BOOL COsdImageItem::OnPenDown(WPARAM, LONG x, LONG y) {
  if (m_bPressed) Unpress();
  m_bArmed = 0;
  if (m_bHidden || !IsOverPicture(x, y)) return FALSE;
  if (m_bDisabled) {
    if (!(m_dwFlags & OSD_FLAG_CYCLE)) MessageBeep(kSimpleBeep);
    // A disabled item still takes the tap, which keeps it from reaching an item underneath.
    return TRUE;
  }
  if (m_dwFlags & OSD_FLAG_HOLD) {
    // Press comes before Activate so that the repaint there already shows cell 1. An item with the
    // hold flag alone sends no command yet; OnPenUp does that through Click.
    m_bArmed = 1;
    Press();
  }
  Activate();
  return TRUE;
}

BOOL COsdImageItem::OnPenMove(WPARAM, LONG x, LONG y) {
  if (!(m_dwFlags & OSD_FLAG_HOLD)) return FALSE;
  const BOOL bOver = IsOverPicture(x, y);
  // m_bArmed stays set while the pen is off the picture, so sliding back presses the button again.
  if (bOver && m_bArmed && !m_bPressed) {
    Press();
    Repaint();
  } else if (!bOver && m_bPressed) {
    Unpress();
    Repaint();
  }
  return TRUE;
}

BOOL COsdImageItem::OnPenUp(WPARAM, LONG x, LONG y) {
  if (m_bPressed) {
    Unpress();
    if (!(m_dwFlags & (OSD_FLAG_PRESS | OSD_FLAG_NO_COMMAND | OSD_FLAG_CYCLE))) {
      if (IsOverPicture(x, y)) {
        m_bArmed = 0;
        Click();
      } else {
        Repaint();
      }
    } else {
      Repaint();  // back to cell 0
    }
    return TRUE;
  }
  // The pen slid off before the release: the stroke ends here without a command.
  if (m_bArmed) {
    m_bArmed = 0;
    return TRUE;
  }
  return IsOverPicture(x, y);
}
