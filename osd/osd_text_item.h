// COsdTextItem: an OSD item that draws a text with a font or glyph by glyph from a picture strip.
#pragma once

#include "base/wstring.h"
#include "image/dib_image.h"
#include "osd/osd_item.h"

class COsdTextItem : public COsdItem {
 public:
  COsdTextItem() = default;
  ~COsdTextItem() override;

  BOOL Create(HWND hWnd, const RECT& rcItem, const OsdItemDesc& desc, const OsdItemExtra& extra) override;
  BOOL Paint(const OsdDrawContext& ctx) override;
  LRESULT OnMessage(UINT uMsg, WPARAM a, LPARAM b) override;
  BOOL OnPenDown(WPARAM keys, LONG x, LONG y) override;
  BOOL OnPenUp(WPARAM keys, LONG x, LONG y) override;
  BOOL Render(HDC hdc, LONG xOffset, LONG yOffset) override;
  // Measures the text and its scroll padding in the item's font.
  BOOL MeasureScroll() override;
  BOOL NeedsScroll() override;

  // Used by PaintItem: a new text without repainting.
  void SetText(const CWString& str) { m_strText = str; }
  const CWString& GetText() const { return m_strText; }
  HFONT GetFont() const { return m_hFont; }
  COLORREF GetTextColor() const { return m_crText; }
  COLORREF GetBkColor() const { return m_crBackground; }
  COLORREF GetFrameColor() const { return m_crFrame; }
  BOOL IsChecked() const { return m_bChecked; }
  BOOL IsScrolling() const { return m_bScrolling; }
  LONG GetScrollOffset() const { return m_nScrollOffset; }
  LONG GetMeasuredWidth() const { return m_nMeasuredWidth; }
  LONG GetPaddingWidth() const { return m_nPaddingWidth; }
  // The text as drawn: with the leading or trailing spaces of the flags.
  CWString DisplayString() const;

 private:
  BOOL RenderGlyphs(HDC hdc, LONG xOffset);
  BOOL RenderFont(HDC hdc, LONG xOffset);
  LRESULT Activate();
  LRESULT StartScroll(UINT_PTR nTimer, UINT uPeriod);
  LRESULT StopScroll(UINT_PTR nTimer);
  LRESULT ScrollStep(LONG nSpeed, LONG nDirection);
  LRESULT WrapText(LONG nWidth, CWString* pText);

  CWString m_strText;
  HFONT m_hFont = nullptr;
  COLORREF m_crText = 0;
  CWString m_strGlyphChars;
  COLORREF m_crGlyphReplace = OSD_NO_REPLACE;
  COLORREF m_crGlyphReplacement = OSD_NO_REPLACE;
  COLORREF m_crBackground = OSD_NO_COLOR;
  COLORREF m_crFrame = OSD_NO_COLOR;
  LONG m_nGlyphWidth = 0;
  LONG m_nGlyphHeight = 0;
  CDibImage m_dibGlyphs;
  BYTE m_bPenCapture = 0;
  BYTE m_bChecked = 0;
  LONG m_nTextHeight = 0;
  LONG m_nMeasuredWidth = 0;  // text plus scroll padding
  LONG m_nPaddingWidth = 0;
  LONG m_nScrollOffset = 0;
  BYTE m_bScrollForward = 1;
  BYTE m_bScrolling = 0;
};

// The word-wrap preparation of OSDM_WRAPTEXT on its own: inserts a space after the backslash
// where a long run without spaces must break, measuring in hdc's font. Always advances, also
// through a run longer than the line. FALSE when a measurement fails.
BOOL PrepareWrapText(HDC hdc, LONG nWidth, CWString& strText);
