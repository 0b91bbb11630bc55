// COsdItem: the abstract display item of an OSD panel (geometry, visibility, messages, painting).
#pragma once

#include "osd/osd_defs.h"
#include "platform/windef.h"

// An item lives in its panel's item array and is driven only on the window's thread. Its
// geometry is logical: a landscape rectangle placed at the position of its coordinate type and
// drawn turned by 90 degrees when the item rotation is 1 or 3.
class COsdItem {
 public:
  COsdItem() = default;
  COsdItem(const COsdItem&) = delete;
  COsdItem& operator=(const COsdItem&) = delete;
  virtual ~COsdItem() = default;

  // Takes the row's geometry and flags, and the extra of its kind. FALSE when the item cannot be
  // built (a picture that does not load, a font that cannot be made, a missing extra).
  virtual BOOL Create(HWND hWnd, const RECT& rcItem, const OsdItemDesc& desc, const OsdItemExtra& extra) = 0;
  // Draws the item into the draw context's target where it meets the update rectangle (logical).
  virtual BOOL Paint(const OsdDrawContext& ctx) = 0;
  // The item messages (OSDM_*); 0 for a message the kind does not handle.
  virtual LRESULT OnMessage(UINT uMsg, WPARAM a, LPARAM b);
  virtual BOOL IsCapturing() const { return FALSE; }
  virtual BOOL IsArmed() const { return FALSE; }
  virtual BOOL IsHidden() const { return m_bHidden; }
  virtual BOOL AcceptsPen() const;
  // Pen events in logical coordinates; non-zero when the item took the event.
  virtual BOOL OnPenDown(WPARAM keys, LONG x, LONG y);
  virtual BOOL OnPenMove(WPARAM keys, LONG x, LONG y);
  virtual BOOL OnPenUp(WPARAM keys, LONG x, LONG y);
  virtual BOOL SetResource(LONG nId);
  // Draws the item's content into hdc (the work bitmap), its rectangle at (0, 0).
  virtual BOOL Render(HDC hdc, LONG xOffset, LONG yOffset);
  // Logical to window coordinates with the screen rotation.
  virtual void ToScreenRect(RECT& rc) const;
  virtual COLORREF GetColorKey() const { return m_crColorKey; }
  virtual BOOL SetFlags(DWORD dwFlags);
  virtual DWORD GetFlags() const { return m_dwFlags; }
  virtual BOOL MeasureScroll() { return FALSE; }
  virtual BOOL NeedsScroll() { return FALSE; }

  LONG GetId() const { return m_nId; }
  LONG GetUserValue() const { return m_nUserValue; }
  BOOL IsDisabled() const { return m_bDisabled; }
  LONG GetRotation() const { return m_nRotation; }
  LONG GetCoordinateType() const { return m_nCoordinateType; }
  LONG GetScreenRotation() const { return m_nScreenRotation; }
  LONG GetScreenWidth() const { return m_nScreenWidth; }
  LONG GetScreenHeight() const { return m_nScreenHeight; }
  // The position of one coordinate type (0, 1 or 2).
  POINT GetPosition(int nType) const;
  // The item's logical rectangle: the position of its coordinate type, the size turned when the
  // item is rotated.
  RECT GetScreenRect() const;

  void SetScreenSize(LONG nWidth, LONG nHeight);
  void SetScreenRotation(LONG nRotation) { m_nScreenRotation = nRotation; }
  void SetRotation(LONG nRotation) { m_nRotation = nRotation; }
  void SetCoordinateType(LONG nType) { m_nCoordinateType = nType; }
  // Visibility without a repaint (PaintItem paints the item itself).
  void SetHidden(BOOL bHidden) { m_bHidden = bHidden ? 1 : 0; }
  // Window to logical coordinates, the inverse of ToScreenRect (points and rectangles).
  POINT ToLogicalPoint(LONG x, LONG y) const;
  void ToLogicalRect(RECT& rc) const;

 protected:
  // Stores what every kind keeps of its row.
  void CreateCommon(HWND hWnd, const RECT& rcItem, const OsdItemDesc& desc, LONG nUserValue);
  // Invalidates the item's window rectangle and updates the window at once (no window: nothing).
  void Repaint();
  // Invalidates the item's window rectangle without updating.
  void InvalidateArea();
  // The shared paint: the work bitmap filled with the colour key, Render, the turn for rotated
  // items, and the colour-key blit into the target.
  BOOL CommonPaint(const OsdDrawContext& ctx, LONG xOffset);
  // Sends WM_COMMAND with the item id to the window.
  void SendCommand();
  BOOL SetPosition(int nType, LONG x, LONG y);

  LONG m_nRotation = 0;        // item rotation: 0, 1 or 3
  LONG m_nCoordinateType = 0;  // 0-3
  LONG m_nScreenRotation = 0;  // 0, 1 or 3
  LONG m_nScreenWidth = 240;
  LONG m_nScreenHeight = 320;
  BYTE m_bHidden = 1;
  HWND m_hWnd = nullptr;
  LONG m_nUserValue = 0;  // picture id of an image item, glyph-strip id of a text item
  LONG m_nId = 0;
  LONG m_nMode = 0;  // render mode or glyph mode
  DWORD m_dwFlags = 0;
  RECT m_rcItem = {};
  LONG m_nCells = 0;
  LONG m_nWidth = 0;
  LONG m_nHeight = 0;
  BYTE m_bDisabled = 0;
  COLORREF m_crColorKey = OSD_COLOR_KEY;
  POINT m_aptPos[3] = {};  // coordinate types 0, 1, 2
};

// Pixel copy of the common paint, exposed for tests: turns the top-left nWidth x nHeight pixels
// of a 16-bit source (row stride in pixels) by 90 degrees, clockwise for rotation 1 and
// counter-clockwise for rotation 3, into a destination of nDestWidth x nDestHeight pixels (row
// stride nDestStride). Pixels that would land outside the destination or come from outside the
// source are skipped.
void RotateOsdPixels(const WORD* pSrc, LONG nSrcStride, LONG nSrcWidth, LONG nSrcHeight, LONG nWidth,
                     LONG nHeight, WORD* pDest, LONG nDestStride, LONG nDestWidth, LONG nDestHeight,
                     LONG nRotation);
