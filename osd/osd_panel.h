// COsdPanel: a set of OSD items built from a table; routes messages, paints and pen events to them.
#pragma once

#include <memory>
#include <vector>

#include "osd/osd_defs.h"
#include "osd/osd_item.h"
#include "platform/windef.h"

struct OsdPanelTable;

// Owns its items. Every operation runs on the window's thread.
class COsdPanel {
 public:
  COsdPanel() = default;
  COsdPanel(const COsdPanel&) = delete;
  COsdPanel& operator=(const COsdPanel&) = delete;
  virtual ~COsdPanel();

  // Builds an item for each row of kind 1-3, in order, the n-th row of a kind taking the n-th
  // extra of that kind; sets the shared resource module (LoadOsdSrc) first. The tables are read
  // during the call only (the texts they point at must outlive the panel). On any failure every
  // item built so far is destroyed and the result is FALSE. A created panel is destroyed first.
  BOOL Create(HWND hWnd, HINSTANCE hResModule, int nRows, const OsdItemDesc* pRows,
              const OsdImageExtra* pImageExtras, int nImageExtras, const OsdTextExtra* pTextExtras,
              int nTextExtras, const OsdBarExtra* pBarExtras, int nBarExtras);
  BOOL Create(HWND hWnd, HINSTANCE hResModule, const OsdPanelTable& table);
  void Destroy();

  // OnMessage of the first item with that id; 0 when none.
  LRESULT SendItemMessage(LONG nId, UINT uMsg, WPARAM a = 0, LPARAM b = 0);
  // OSDM_SETTEXT with a text (null: empty; below 0x10000: a string id).
  LRESULT SetItemText(LONG nId, LPCWSTR pszText) {
    return SendItemMessage(nId, OSDM_SETTEXT, 0, reinterpret_cast<LPARAM>(pszText));
  }
  BOOL SetItemFlags(LONG nId, DWORD dwFlags);
  DWORD GetItemFlags(LONG nId);
  void SetScreenSize(LONG nWidth, LONG nHeight);
  // 0, 1 or 3; any other value changes nothing.
  void SetScreenRotation(LONG nRotation);
  // Item rotation 1 or 3 (else 0) and coordinate type 0-3 (else 0) for every item; a changed
  // rotation of the first item invalidates and updates the whole window.
  void SetOrientation(LONG nRotation, LONG nCoordinateType);

  // Paints every visible item in table order (later over earlier) where it meets the update
  // rectangle, which is mapped to logical coordinates in place. TRUE only when every item
  // painted; FALSE at once for an unusable context or panel.
  BOOL Paint(const OsdDrawContext& ctx);
  // Shows the item at nIndex (its place in the item array, which for the two tables is its row
  // index), gives it pszText when that is not empty (text items), and paints it alone.
  BOOL PaintItem(const OsdDrawContext& ctx, int nIndex, LPCWSTR pszText);
  // Window coordinates; TRUE when an item took the event (otherwise the tap is the preview's).
  BOOL OnPenDown(WPARAM keys, LONG x, LONG y);
  BOOL OnPenUp(WPARAM keys, LONG x, LONG y);
  // Fills rc (logical) with the first item's colour key.
  virtual void ClearRect(HDC hdc, const RECT& rc);

  BOOL IsCreated() const { return m_bCreated; }
  HWND GetWindow() const { return m_hWnd; }
  int GetItemCount() const { return static_cast<int>(m_apItems.size()); }
  // The item at an index of the item array (rows of kind 1-3 only, in table order); null outside.
  COsdItem* GetItem(int nIndex) const;
  COsdItem* FindItem(LONG nId) const;
  // The index of the first item with that id, -1 when none.
  int FindItemIndex(LONG nId) const;
  int GetCapturedIndex() const { return m_nCaptured; }

 private:
  BOOL CanPaint(const OsdDrawContext& ctx) const;

  HWND m_hWnd = nullptr;
  BYTE m_bCreated = 0;
  std::vector<std::unique_ptr<COsdItem>> m_apItems;
  int m_nCaptured = -1;
};
