// COsdTextItem: font and glyph texts, frames and check boxes, scrolling and the wrap preparation.
#include "osd/osd_text_item.h"

#include <algorithm>

#include "base/draw.h"
#include "base/rect.h"
#include "osd/osd_resource.h"
#include "platform/gdi.h"
#include "platform/winuser.h"
#include "platform/wstdio.h"

namespace {

constexpr UINT kSimpleBeep = 0xFFFFFFFF;
constexpr COLORREF kRaisedLight = 0xFFFFFF;
// COLORREF is laid out as 0x00BBGGRR, so this is black with a trace of blue (8), not of red.
constexpr COLORREF kRaisedDark = 0x080000;
constexpr COLORREF kShadow = 0x000000;

// Spaces in front of the text for the flags 0x100000-0x800000 (0 when none is set).
int LeadingSpaces(DWORD dwFlags) {
  // The flags are tested in order and the first hit wins, so a row carrying both SPACE1 and SPACE3
  // gets one space.
  if (dwFlags & OSD_FLAG_LEAD_SPACE1) return 1;
  if (dwFlags & OSD_FLAG_LEAD_SPACE2) return 2;
  if (dwFlags & OSD_FLAG_LEAD_SPACE3) return 3;
  if (dwFlags & OSD_FLAG_LEAD_SPACE4) return 4;
  return 0;
}

int TrailingSpaces(DWORD dwFlags) {
  if (dwFlags & OSD_FLAG_TRAIL_SPACE1) return 1;
  if (dwFlags & OSD_FLAG_TRAIL_SPACE2) return 2;
  if (dwFlags & OSD_FLAG_TRAIL_SPACE3) return 3;
  if (dwFlags & OSD_FLAG_TRAIL_SPACE4) return 4;
  return 0;
}

bool IsColor(COLORREF cr) {
  // A COLORREF uses its low 24 bits, so a larger value stands for "no colour". RenderFont then
  // skips the frame line but still reserves its room.
  return cr <= 0xFFFFFF;
}

// The extent of str[nStart, nEnd) in hdc's font.
bool MeasureRun(HDC hdc, const CWString& str, int nStart, int nEnd, LONG& cx) {
  SIZE size = {};
  if (nEnd <= nStart) {
    cx = 0;
    return true;
  }
  LPCWSTR psz = str;
  // With no fit pointer the maximum extent of 0 is ignored and the whole run is measured.
  if (!GetTextExtentExPointW(hdc, psz + nStart, nEnd - nStart, 0, nullptr, nullptr, &size)) return false;
  cx = size.cx;
  return true;
}

bool IsBreakChar(WCHAR ch) {
  return ch == u' ' || ch == u'\\';
}

}  // namespace

BOOL PrepareWrapText(HDC hdc, LONG nWidth, CWString& strText) {
  if (!hdc) return FALSE;
  // The first character never starts a break search, as the message box's texts begin with it.
  int nStart = 1;
  while (nStart < strText.GetLength()) {
    // Read again on each pass, because an insertion makes the text one character longer.
    const int nLength = strText.GetLength();
    auto nextEnd = [&](int nFrom) {
      const int nSlash = strText.Find(u'\\', nFrom);
      return nSlash < 0 ? nLength : nSlash + 1;
    };
    int nEnd = nextEnd(nStart);
    LONG cx = 0;
    if (!MeasureRun(hdc, strText, nStart, nEnd, cx)) return FALSE;
    // Grows the run one backslash-terminated segment at a time until it is too wide or reaches the
    // end of the text.
    while (cx <= nWidth && nEnd < nLength) {
      nEnd = nextEnd(nEnd);
      if (!MeasureRun(hdc, strText, nStart, nEnd, cx)) return FALSE;
    }
    if (cx <= nWidth) return TRUE;  // the rest of the text fits

    int nBreak = -1;
    // Searches backwards for the last space or backslash whose prefix, break character included,
    // is strictly narrower than the line. In the example ":\ab\" measures 50, so the backslash at
    // index 5 fails and the one at index 2 (prefix 20) is taken.
    for (int k = nEnd - 1; k >= nStart && nBreak < 0; --k) {
      if (!IsBreakChar(strText[k])) continue;
      LONG cxPrefix = 0;
      if (!MeasureRun(hdc, strText, nStart, k + 1, cxPrefix)) return FALSE;
      if (cxPrefix < nWidth) nBreak = k;
    }
    if (nBreak < 0) {
      // A run wider than the line: break right after it, so that the work always moves on.
      for (int k = nStart; k < nEnd && nBreak < 0; ++k) {
        if (IsBreakChar(strText[k])) nBreak = k;
      }
      if (nBreak < 0) return TRUE;  // the last run: nothing left to break
    }
    if (strText[nBreak] == u'\\') {
      strText.Insert(nBreak + 1, u' ');
      // Steps over the backslash and the inserted space, so the next line is measured from its
      // first visible character.
      nStart = nBreak + 2;
    } else {
      nStart = nBreak + 1;
    }
  }
  return TRUE;
}

COsdTextItem::~COsdTextItem() {
  if (m_hFont) DeleteObject(m_hFont);
}

// Sets up one of two kinds: a non-zero glyph resource gives a picture strip and no font, otherwise
// a font is created. m_hFont therefore stays null for glyph texts, which makes MeasureScroll, and
// with it StartScroll, refuse them.
BOOL COsdTextItem::Create(HWND hWnd, const RECT& rcItem, const OsdItemDesc& desc, const OsdItemExtra& extra) {
  if (!extra.pText) return FALSE;
  const OsdTextExtra& text = *extra.pText;
  CreateCommon(hWnd, rcItem, desc, text.nGlyphResourceId);
  m_nMode = text.nGlyphMode;
  m_strText = text.pszText ? CWString(text.pszText) : CWString();
  m_crText = text.crColor;
  m_bChecked = 0;
  m_bScrolling = 0;
  m_nScrollOffset = 0;
  // Calling Create again must free the earlier font, as the handle is overwritten below.
  if (m_hFont) {
    DeleteObject(m_hFont);
    m_hFont = nullptr;
  }
  if (text.nGlyphResourceId != 0) {
    m_strGlyphChars = text.pszGlyphChars ? CWString(text.pszGlyphChars) : CWString();
    // The strip holds one cell per character of this string; a character's index in it is its cell
    // number in RenderGlyphs.
    m_nCells = m_strGlyphChars.GetLength();
    m_crGlyphReplace = text.crGlyphReplace;
    m_crGlyphReplacement = text.crColor;
    m_nGlyphWidth = text.nGlyphWidth;
    m_nGlyphHeight = text.nGlyphHeight;
    return LoadOsdSrc(m_dibGlyphs, text.nGlyphResourceId);
  }
  LOGFONTW lf = {};
  // A negative lfHeight asks for the character height; a positive one would mean the cell height
  // including internal leading.
  lf.lfHeight = -text.nFontHeight;
  lf.lfWidth = text.nFontWidth;
  lf.lfWeight = text.nFontWeight;
  lf.lfCharSet = static_cast<BYTE>(text.nCharSet);
  lf.lfQuality = NONANTIALIASED_QUALITY;
  // lf was zeroed, so copying at most LF_FACESIZE - 1 characters leaves the terminator in place.
  wcsncpy(lf.lfFaceName, text.pszFaceName ? text.pszFaceName : u"System", LF_FACESIZE - 1);
  m_hFont = CreateFontIndirectW(&lf);
  return m_hFont ? TRUE : FALSE;
}

// Leading spaces take precedence: when flags of both groups are set, the trailing ones are
// ignored.
CWString COsdTextItem::DisplayString() const {
  const int nLead = LeadingSpaces(m_dwFlags);
  if (nLead) return CWString(u' ', nLead) + m_strText;
  const int nTrail = TrailingSpaces(m_dwFlags);
  if (nTrail) return m_strText + CWString(u' ', nTrail);
  return m_strText;
}

BOOL COsdTextItem::Paint(const OsdDrawContext& ctx) {
  if (m_bHidden || m_strText.IsEmpty()) return TRUE;
  LONG xOffset = 0;
  // Glyph texts are aligned here, since DrawTextW does it for font texts. With an item from 10 to
  // 110 and 4 glyphs of 12 (48 wide), centred text starts at 10 + 52 / 2 = 36 and right-aligned
  // text at 62.
  if (m_nUserValue != 0) {
    const LONG nItemWidth = m_rcItem.right - m_rcItem.left;
    const LONG nTextWidth = m_strText.GetLength() * m_nGlyphWidth;
    xOffset = m_rcItem.left;
    if (m_dwFlags & OSD_FLAG_CENTER) {
      xOffset += (nItemWidth - nTextWidth) / 2;
    } else if (m_dwFlags & OSD_FLAG_RIGHT) {
      xOffset += nItemWidth - nTextWidth;
    }
  }
  return CommonPaint(ctx, xOffset);
}

BOOL COsdTextItem::Render(HDC hdc, LONG xOffset, LONG) {
  // A glyph mode other than 1 draws nothing and still reports success.
  if (m_nUserValue != 0) return m_nMode == 1 ? RenderGlyphs(hdc, xOffset) : TRUE;
  return RenderFont(hdc, xOffset);
}

BOOL COsdTextItem::RenderGlyphs(HDC hdc, LONG xOffset) {
  const LONG nItemHeight = m_rcItem.bottom - m_rcItem.top;
  const LONG yTop = (nItemHeight - m_nGlyphHeight) / 2;
  BOOL bDrawn = FALSE;
  for (int i = 0; i < m_strText.GetLength(); ++i) {
    const int k = m_strGlyphChars.Find(m_strText[i]);
    if (k < 0) continue;  // a character without a glyph leaves a gap
    const RECT rc = {xOffset + i * m_nGlyphWidth, yTop, xOffset + (i + 1) * m_nGlyphWidth,
                     yTop + m_nGlyphHeight};
    DrawStripCell(hdc, &rc, &m_dibGlyphs, m_nCells, k, m_crGlyphReplace, m_crGlyphReplacement,
                  OSD_NO_REPLACE);
    bDrawn = TRUE;
  }
  return bDrawn;
}

BOOL COsdTextItem::RenderFont(HDC hdc, LONG xOffset) {
  SetBkMode(hdc, TRANSPARENT);
  HGDIOBJ hOldFont = SelectObject(hdc, m_hFont);
  SetTextColor(hdc, m_crText);

  const CWString str = DisplayString();
  CRect rc(m_rcItem);
  if (xOffset != 0) rc.left = xOffset;
  UINT uFormat = (m_dwFlags & OSD_FLAG_MULTILINE) ? DT_WORDBREAK : (DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  if (m_dwFlags & OSD_FLAG_CENTER) uFormat |= DT_CENTER;
  if (m_dwFlags & OSD_FLAG_RIGHT) uFormat |= DT_RIGHT;
  // DT_CALCRECT overwrites the rectangle it is given, so the measurement runs on a copy and rc
  // keeps the item's area.
  CRect rcCalc(rc);
  DrawTextW(hdc, str, -1, &rcCalc, uFormat | DT_CALCRECT);
  const bool bScrolls = (m_dwFlags & OSD_FLAG_SCROLL) && m_bScrolling;
  if (rcCalc.Width() > rc.Width() && (m_dwFlags & OSD_FLAG_ELLIPSIS) && !bScrolls)
    uFormat |= DT_WORD_ELLIPSIS;

  // Filled before any frame shrinks rc, so the background also lies under the frames.
  if (m_crBackground != OSD_NO_COLOR) FillRectColor(hdc, rc, m_crBackground);
  // The frames nest: each block draws on the current rc and then shrinks it for the next and for
  // the text. An 80 x 20 item with RAISED and FRAME has its inner frame at 66 x 16 and leaves 64 x
  // 14. Reordering the blocks moves both frames and text.
  if (m_dwFlags & OSD_FLAG_RAISED) {
    DrawBevelFrame(hdc, rc, kRaisedLight, kRaisedDark);
    rc.DeflateRect(7, 2);
  }
  if (m_dwFlags & OSD_FLAG_FRAME) {
    if (IsColor(m_crFrame)) DrawBevelFrame(hdc, rc, m_crFrame, m_crFrame);
    rc.DeflateRect(1, 1);
  }
  if (m_dwFlags & OSD_FLAG_INSET_FRAME) {
    rc.DeflateRect(1, 1);
    if (IsColor(m_crFrame)) DrawBevelFrame(hdc, rc, m_crFrame, m_crFrame);
    rc.DeflateRect(1, 1);
  }
  if (m_dwFlags & OSD_FLAG_CHECKBOX) {
    // The box is a square with a one-pixel margin. For an rc of 100 x 20 at the origin, the side
    // is 18, the box spans 1 to 19 and the text starts at 21.
    const LONG nSide = std::min(rc.Width(), rc.Height()) - 2;
    RECT rcBox = {rc.left + 1, rc.top + 1, rc.left + 1 + nSide, rc.top + 1 + nSide};
    DrawFrameControl(hdc, &rcBox, DFC_BUTTON, DFCS_BUTTONCHECK | (m_bChecked ? DFCS_CHECKED : 0));
    rc.left = rcBox.right + 2;
  }

  const int nLength = str.GetLength();
  // Draws the text once, shifted by (dx, dy), so shadow and text share one path. Scrolling text is
  // placed at x = -m_nScrollOffset, so a growing offset moves it left, and it relies on the sizes
  // MeasureScroll stored.
  auto draw = [&](LONG dx, LONG dy) -> BOOL {
    if (m_bScrolling) {
      const LONG y = (rc.Height() - m_nTextHeight) / 2 + dy;
      const RECT rcClip = {m_nPaddingWidth, rc.top, m_nMeasuredWidth, rc.bottom};
      return ExtTextOutW(hdc, -m_nScrollOffset + dx, y, ETO_CLIPPED | ETO_IGNORELANGUAGE, &rcClip, str,
                         static_cast<UINT>(nLength), nullptr);
    }
    CRect rcText(rc);
    rcText.OffsetRect(dx, dy);
    return DrawTextW(hdc, str, -1, &rcText, uFormat) != 0;
  };
  // Wraps the offset once the text has run out, before both draws so that shadow and text agree.
  // With a measured width of 200 and rc.right at 120, a forward offset of 200 becomes -120 and the
  // text re-enters at x = 120. Going backwards, -200 becomes 200, which puts it off the left side.
  if (m_bScrolling) {
    if (m_bScrollForward && m_nScrollOffset >= m_nMeasuredWidth) {
      m_nScrollOffset = -rc.right;
    } else if (!m_bScrollForward && -m_nScrollOffset >= m_nMeasuredWidth) {
      m_nScrollOffset = m_nMeasuredWidth;
    }
  }
  BOOL bDrawn = FALSE;
  if (m_dwFlags & OSD_FLAG_SHADOW) {
    SetTextColor(hdc, kShadow);
    bDrawn = draw(1, 1);
    SetTextColor(hdc, m_crText);
  }
  if (draw(0, 0)) bDrawn = TRUE;
  // The font must not stay selected in the DC, because this item deletes it later.
  if (hOldFont) SelectObject(hdc, hOldFont);
  return bDrawn;
}

LRESULT COsdTextItem::OnMessage(UINT uMsg, WPARAM a, LPARAM b) {
  switch (uMsg) {
    case OSDM_ACTIVATE:
      return Activate();
    case OSDM_SETTEXT:
      m_strText = b ? CWString(reinterpret_cast<LPCWSTR>(b)) : CWString();
      Repaint();
      return 1;
    case OSDM_ENABLE:
      m_bDisabled = a ? 0 : 1;
      return 1;
    case OSDM_ISENABLED:
      return m_bDisabled ? 0 : 1;
    case OSDM_SETCHECK:
      if (!(m_dwFlags & OSD_FLAG_CHECKBOX)) return 0;
      m_bChecked = a ? 1 : 0;
      Repaint();
      return 1;
    case OSDM_CLICK:
      // Only tells whether the item can be pressed; the command itself is sent through Activate.
      return (m_dwFlags & OSD_FLAG_PRESS) ? 1 : 0;
    case OSDM_SETBKCOLOR:
      m_crBackground = static_cast<COLORREF>(a);
      InvalidateArea();
      return 1;
    case OSDM_SETFRAMECOLOR:
      m_crFrame = static_cast<COLORREF>(a);
      InvalidateArea();
      return 1;
    case OSDM_SETTEXTCOLOR:
      // Neither repaints nor invalidates, so the new colour shows with the next painting.
      m_crText = static_cast<COLORREF>(a);
      return 1;
    case OSDM_STARTSCROLL:
      return StartScroll(static_cast<UINT_PTR>(a), static_cast<UINT>(b));
    case OSDM_STOPSCROLL:
      return StopScroll(static_cast<UINT_PTR>(a));
    case OSDM_SCROLLSTEP:
      return ScrollStep(static_cast<LONG>(a), static_cast<LONG>(b));
    case OSDM_WRAPTEXT:
      // Works on the caller's string, passed by pointer, and leaves m_strText alone.
      return WrapText(static_cast<LONG>(a), reinterpret_cast<CWString*>(b));
    default:
      return COsdItem::OnMessage(uMsg, a, b);
  }
}

// Sends the command for a visible, enabled item with the PRESS flag. The disabled test comes
// first, so a disabled item beeps even without that flag.
LRESULT COsdTextItem::Activate() {
  if (m_bHidden) return 0;
  if (m_bDisabled) {
    MessageBeep(kSimpleBeep);
    return 0;
  }
  if (!(m_dwFlags & OSD_FLAG_PRESS)) return 0;
  SendCommand();
  return 1;
}

BOOL COsdTextItem::OnPenDown(WPARAM, LONG x, LONG y) {
  if (m_bPenCapture) {
    if (m_hWnd) ReleaseCapture();
    m_bPenCapture = 0;
  }
  if (m_bHidden || !CRect(GetScreenRect()).PtInRect(POINT{x, y})) return FALSE;
  // The command goes out on pen down, not on pen up. A disabled item is filtered here, so touching
  // it is silent, yet the hit still returns TRUE.
  if (!m_bDisabled && (m_dwFlags & OSD_FLAG_PRESS)) Activate();
  return TRUE;
}

BOOL COsdTextItem::OnPenUp(WPARAM, LONG x, LONG y) {
  return (m_dwFlags & OSD_FLAG_PRESS) && !m_bHidden && CRect(GetScreenRect()).PtInRect(POINT{x, y});
}

// Stores the text height, padding and total width that NeedsScroll and RenderFont use. They are
// refreshed only when StartScroll runs.
BOOL COsdTextItem::MeasureScroll() {
  if (!m_hFont) return FALSE;
  HDC hdc = GetDC(m_hWnd);
  if (!hdc) return FALSE;
  HGDIOBJ hOld = SelectObject(hdc, m_hFont);
  int nPadding = 0;
  if (m_dwFlags & OSD_FLAG_LEAD_SPACE1) {
    nPadding = 3;
  } else if (m_dwFlags & OSD_FLAG_LEAD_SPACE2) {
    nPadding = 4;
  } else if (m_dwFlags & OSD_FLAG_LEAD_SPACE3) {
    nPadding = 5;
  } else if (m_dwFlags & OSD_FLAG_LEAD_SPACE4) {
    nPadding = 6;
  }
  SIZE sizeText = {};
  SIZE sizePad = {};
  BOOL bOk = GetTextExtentExPointW(hdc, m_strText, m_strText.GetLength(), 0, nullptr, nullptr, &sizeText);
  if (bOk && nPadding) {
    const CWString strPad(u' ', nPadding);
    bOk = GetTextExtentExPointW(hdc, strPad, nPadding, 0, nullptr, nullptr, &sizePad);
  }
  if (hOld) SelectObject(hdc, hOld);
  ReleaseDC(m_hWnd, hdc);
  // Checked only after the old font is back and the DC released, so a failed measurement leaks
  // nothing and keeps the previous sizes.
  if (!bOk) return FALSE;
  m_nTextHeight = sizeText.cy;
  m_nPaddingWidth = sizePad.cx;
  m_nMeasuredWidth = sizeText.cx + sizePad.cx;
  return TRUE;
}

// Valid only after MeasureScroll. The inset frame costs 2 pixels per side, as in RenderFont: a
// 104-wide item leaves 100, so a measured 102 scrolls and exactly 100 does not.
BOOL COsdTextItem::NeedsScroll() {
  if (m_bHidden || m_strText.IsEmpty() || !(m_dwFlags & OSD_FLAG_SCROLL)) return FALSE;
  CRect rc(m_rcItem);
  if (m_dwFlags & OSD_FLAG_INSET_FRAME) rc.DeflateRect(2, 2);
  return m_nMeasuredWidth > rc.Width();
}

LRESULT COsdTextItem::StartScroll(UINT_PTR nTimer, UINT uPeriod) {
  if (m_bScrolling) return 0;
  if (!MeasureScroll() || !NeedsScroll()) return 0;
  m_nScrollOffset = 0;
  m_bScrollForward = 1;
  // Without a callback the timer arrives as WM_TIMER at m_hWnd; the text advances when
  // OSDM_SCROLLSTEP is then sent to this item.
  if (m_hWnd) SetTimer(m_hWnd, nTimer, uPeriod, nullptr);
  m_bScrolling = 1;
  return 1;
}

LRESULT COsdTextItem::StopScroll(UINT_PTR nTimer) {
  // nTimer must be the id given to StartScroll, as the item does not store it. The offset is left
  // as it is; the next start resets it.
  if (m_hWnd) KillTimer(m_hWnd, nTimer);
  m_bScrolling = 0;
  return 1;
}

// Direction 1 moves the text left, any other value right. Speed 0 returns it to the start, 1 moves
// 1 pixel, 3 moves 5 and other speeds 3. The offset may pass the end here, since RenderFont wraps
// it while painting.
LRESULT COsdTextItem::ScrollStep(LONG nSpeed, LONG nDirection) {
  if (!m_bScrolling || !m_hWnd) return 0;
  m_bScrollForward = nDirection == 1 ? 1 : 0;
  LONG nStep = 3;
  if (nSpeed == 1) {
    nStep = 1;
  } else if (nSpeed == 3) {
    nStep = 5;
  }
  if (nSpeed == 0) {
    m_nScrollOffset = 0;
  } else {
    m_nScrollOffset += m_bScrollForward ? nStep : -nStep;
  }
  Repaint();
  return 1;
}

LRESULT COsdTextItem::WrapText(LONG nWidth, CWString* pText) {
  if (!pText) return 0;
  HDC hdc = GetDC(m_hWnd);
  if (!hdc) return 0;
  const BOOL bOk = PrepareWrapText(hdc, nWidth, *pText);
  ReleaseDC(m_hWnd, hdc);
  return bOk;
}
