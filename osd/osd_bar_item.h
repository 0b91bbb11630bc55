// COsdBarItem: an OSD item that is a solid filled rectangle (a level bar).
#pragma once

#include "osd/osd_item.h"

class COsdBarItem : public COsdItem {
 public:
  COsdBarItem() = default;
  ~COsdBarItem() override = default;

  BOOL Create(HWND hWnd, const RECT& rcItem, const OsdItemDesc& desc, const OsdItemExtra& extra) override;
  BOOL Paint(const OsdDrawContext& ctx) override;
  LRESULT OnMessage(UINT uMsg, WPARAM a, LPARAM b) override;
  BOOL Render(HDC hdc, LONG xOffset, LONG yOffset) override;

  COLORREF GetFillColor() const { return m_crFill; }

 private:
  LONG m_nFillValue = 0;
  RECT m_rcFill = {};
  COLORREF m_crFill = 0;
  LONG m_nDirection = 0;  // 0 fills from the left edge to the value, else from the value to the right
};
