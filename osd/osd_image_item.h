// COsdImageItem: an OSD item that shows one cell of a picture strip and acts as a button.
#pragma once

#include "image/dib_image.h"
#include "osd/osd_item.h"

class COsdImageItem : public COsdItem {
 public:
  COsdImageItem() = default;
  ~COsdImageItem() override = default;

  BOOL Create(HWND hWnd, const RECT& rcItem, const OsdItemDesc& desc, const OsdItemExtra& extra) override;
  BOOL Paint(const OsdDrawContext& ctx) override;
  LRESULT OnMessage(UINT uMsg, WPARAM a, LPARAM b) override;
  BOOL IsCapturing() const override { return m_bPressed; }
  BOOL IsArmed() const override { return m_bArmed; }
  BOOL OnPenDown(WPARAM keys, LONG x, LONG y) override;
  BOOL OnPenMove(WPARAM keys, LONG x, LONG y) override;
  BOOL OnPenUp(WPARAM keys, LONG x, LONG y) override;
  // Loads the picture of another resource id (nothing when it is the current one).
  BOOL SetResource(LONG nId) override;
  BOOL Render(HDC hdc, LONG xOffset, LONG yOffset) override;

  LONG GetState() const { return m_nState; }
  const CDibImage& Picture() const { return m_dibPicture; }

 private:
  LRESULT Activate();
  LRESULT Click();
  BOOL IsOverPicture(LONG x, LONG y) const;
  void Press();
  void Unpress();

  LONG m_nState = 0;  // the cell shown
  BYTE m_bPressed = 0;
  COLORREF m_crReplace = OSD_NO_REPLACE;
  COLORREF m_crReplacement = OSD_NO_REPLACE;
  BYTE m_bArmed = 0;
  CDibImage m_dibPicture;
};
