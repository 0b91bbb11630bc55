// COsdPanel: building items from a table, message routing, painting and pen routing.
#include "osd/osd_panel.h"

#include <new>

#include "base/draw.h"
#include "base/rect.h"
#include "osd/osd_bar_item.h"
#include "osd/osd_image_item.h"
#include "osd/osd_resource.h"
#include "osd/osd_tables.h"
#include "osd/osd_text_item.h"
#include "platform/winuser.h"

COsdPanel::~COsdPanel() {
  Destroy();
}

BOOL COsdPanel::Create(HWND hWnd, HINSTANCE hResModule, int nRows, const OsdItemDesc* pRows,
                       const OsdImageExtra* pImageExtras, int nImageExtras, const OsdTextExtra* pTextExtras,
                       int nTextExtras, const OsdBarExtra* pBarExtras, int nBarExtras) {
  // Runs before the arguments are checked, so even a refused call leaves the panel empty.
  Destroy();
  if (nRows < 0 || (nRows > 0 && !pRows)) return FALSE;
  m_hWnd = hWnd;
  // Must precede the loop, because image items load their pictures inside their own Create.
  SetOsdResourceModule(hResModule);
  m_apItems.reserve(static_cast<size_t>(nRows));
  // One counter for each kind: rows image, text, image take image extras 0 and 1 and text extra 0.
  int nImage = 0;
  int nText = 0;
  int nBar = 0;
  for (int i = 0; i < nRows; ++i) {
    const OsdItemDesc& row = pRows[i];
    std::unique_ptr<COsdItem> pItem;
    OsdItemExtra extra;
    switch (row.nKind) {
      case OSD_KIND_IMAGE:
        pItem.reset(new (std::nothrow) COsdImageItem);
        if (pImageExtras && nImage < nImageExtras) extra.pImage = &pImageExtras[nImage];
        ++nImage;
        break;
      case OSD_KIND_TEXT:
        pItem.reset(new (std::nothrow) COsdTextItem);
        if (pTextExtras && nText < nTextExtras) extra.pText = &pTextExtras[nText];
        ++nText;
        break;
      case OSD_KIND_BAR:
        pItem.reset(new (std::nothrow) COsdBarItem);
        if (pBarExtras && nBar < nBarExtras) extra.pBar = &pBarExtras[nBar];
        ++nBar;
        break;
      default:
        // From here on item indexes fall behind row indexes: in a table of image, unknown, text,
        // the text item has index 1.
        continue;  // rows of another kind make no item
    }
    // The rectangle carries the size only; the positions are kept separately for each coordinate
    // type.
    const RECT rcItem = {0, 0, row.nWidth, row.nHeight};
    if (!pItem || !pItem->Create(hWnd, rcItem, row, extra)) {
      Destroy();
      return FALSE;
    }
    m_apItems.push_back(std::move(pItem));
  }
  // Set only once every item exists. A table without rows also gets here, but CanPaint refuses an
  // empty panel.
  m_bCreated = 1;
  return TRUE;
}

BOOL COsdPanel::Create(HWND hWnd, HINSTANCE hResModule, const OsdPanelTable& table) {
  return Create(hWnd, hResModule, static_cast<int>(table.aRows.size()), table.aRows.data(),
                table.aImageExtras.data(), static_cast<int>(table.aImageExtras.size()),
                table.aTextExtras.data(), static_cast<int>(table.aTextExtras.size()), table.aBarExtras.data(),
                static_cast<int>(table.aBarExtras.size()));
}

// The captured index must go with the items, or it could point at an unrelated item after the next
// Create. m_hWnd keeps its value, so IsCreated, not GetWindow, tells whether the panel is usable.
void COsdPanel::Destroy() {
  m_apItems.clear();
  m_apItems.shrink_to_fit();
  m_nCaptured = -1;
  m_bCreated = 0;
}

COsdItem* COsdPanel::GetItem(int nIndex) const {
  // Lets -1 through as null, which FindItem and the pen routing rely on when there is no match or
  // no capture.
  if (nIndex < 0 || nIndex >= GetItemCount()) return nullptr;
  return m_apItems[static_cast<size_t>(nIndex)].get();
}

int COsdPanel::FindItemIndex(LONG nId) const {
  for (int i = 0; i < GetItemCount(); ++i) {
    if (m_apItems[static_cast<size_t>(i)]->GetId() == nId) return i;
  }
  return -1;
}

COsdItem* COsdPanel::FindItem(LONG nId) const {
  return GetItem(FindItemIndex(nId));
}

LRESULT COsdPanel::SendItemMessage(LONG nId, UINT uMsg, WPARAM a, LPARAM b) {
  COsdItem* pItem = FindItem(nId);
  // A 0 can also be the item's own answer, so it does not prove that the id is missing.
  return pItem ? pItem->OnMessage(uMsg, a, b) : 0;
}

BOOL COsdPanel::SetItemFlags(LONG nId, DWORD dwFlags) {
  COsdItem* pItem = FindItem(nId);
  return pItem ? pItem->SetFlags(dwFlags) : FALSE;
}

DWORD COsdPanel::GetItemFlags(LONG nId) {
  COsdItem* pItem = FindItem(nId);
  return pItem ? pItem->GetFlags() : 0;
}

// The size is kept in the items and not in the panel, so this has to be called after Create and
// again after each rebuild.
void COsdPanel::SetScreenSize(LONG nWidth, LONG nHeight) {
  for (auto& pItem : m_apItems) pItem->SetScreenSize(nWidth, nHeight);
}

void COsdPanel::SetScreenRotation(LONG nRotation) {
  if (nRotation != 0 && nRotation != 1 && nRotation != 3) return;
  for (auto& pItem : m_apItems) pItem->SetScreenRotation(nRotation);
}

void COsdPanel::SetOrientation(LONG nRotation, LONG nCoordinateType) {
  const LONG nNewRotation = nRotation == 1 || nRotation == 3 ? nRotation : 0;
  const LONG nNewType = nCoordinateType >= 0 && nCoordinateType <= 3 ? nCoordinateType : 0;
  // Read before the loop overwrites it. The first item can stand for the rest because this method
  // sets them together. A new coordinate type alone does not count as a change, so the caller must
  // then see to the repaint.
  const bool bChanged = !m_apItems.empty() && m_apItems.front()->GetRotation() != nNewRotation;
  for (auto& pItem : m_apItems) {
    pItem->SetRotation(nNewRotation);
    pItem->SetCoordinateType(nNewType);
  }
  if (bChanged && m_hWnd) {
    InvalidateRect(m_hWnd, nullptr, FALSE);
    UpdateWindow(m_hWnd);
  }
}

BOOL COsdPanel::CanPaint(const OsdDrawContext& ctx) const {
  if (!m_bCreated || m_apItems.empty() || !m_hWnd) return FALSE;
  if (!ctx.prcUpdate || CRect(*ctx.prcUpdate).IsRectEmpty()) return FALSE;
  if (!ctx.hdcTarget || !ctx.hWorkBitmap) return FALSE;
  if (ctx.nDisplayRotation != 0 && ctx.nDisplayRotation != 1 && ctx.nDisplayRotation != 3) return FALSE;
  // Having neither rotation pixels nor bitmap is accepted here; a turned item then fails in its
  // own paint.
  if (ctx.pRotationPixels && !ctx.hRotationBitmap) return FALSE;
  return TRUE;
}

BOOL COsdPanel::Paint(const OsdDrawContext& ctx) {
  if (!CanPaint(ctx)) return FALSE;
  // The first item's mapping serves for the whole panel, since the setters give every item the
  // same screen size and rotation. The caller's rectangle is overwritten, so a second Paint needs
  // a fresh one in window coordinates.
  m_apItems.front()->ToLogicalRect(*ctx.prcUpdate);
  BOOL bAll = TRUE;
  for (auto& pItem : m_apItems) {
    if (pItem->IsHidden()) continue;
    // A failed item lowers the result but does not stop those after it.
    if (!pItem->Paint(ctx)) bAll = FALSE;
  }
  return bAll;
}

BOOL COsdPanel::PaintItem(const OsdDrawContext& ctx, int nIndex, LPCWSTR pszText) {
  COsdItem* pItem = GetItem(nIndex);
  if (!CanPaint(ctx) || !pItem) return FALSE;
  // Comes after the checks, so a refused call leaves a hidden item hidden. The item stays visible
  // afterwards.
  pItem->SetHidden(FALSE);
  if (pszText && *pszText) {
    if (auto* pText = dynamic_cast<COsdTextItem*>(pItem)) pText->SetText(pszText);
  }
  // Mapped in a copy: unlike Paint, this leaves the caller's rectangle in window coordinates.
  RECT rcUpdate = *ctx.prcUpdate;
  pItem->ToLogicalRect(rcUpdate);
  OsdDrawContext ctxItem = ctx;
  ctxItem.prcUpdate = &rcUpdate;
  return pItem->IsHidden() ? TRUE : pItem->Paint(ctxItem);
}

BOOL COsdPanel::OnPenDown(WPARAM keys, LONG x, LONG y) {
  if (m_apItems.empty()) return FALSE;
  const POINT pt = m_apItems.front()->ToLogicalPoint(x, y);
  // A capturing item gets the event before any other and the search is skipped, whatever it
  // returns. If it has been hidden meanwhile, the capture is dropped and the normal search runs.
  if (COsdItem* pCaptured = GetItem(m_nCaptured); pCaptured && !pCaptured->IsHidden()) {
    pCaptured->OnPenDown(keys, pt.x, pt.y);
    if (!pCaptured->IsCapturing()) m_nCaptured = -1;
    return TRUE;
  }
  m_nCaptured = -1;
  // Runs backwards because later items are painted over earlier ones, so the topmost item is asked
  // first.
  for (int i = GetItemCount() - 1; i >= 0; --i) {
    COsdItem* pItem = m_apItems[static_cast<size_t>(i)].get();
    if (pItem->IsHidden() || !pItem->AcceptsPen() || !pItem->OnPenDown(keys, pt.x, pt.y)) continue;
    // Remembered so that the pen-up reaches this item even when the pen has left its picture.
    if (pItem->IsCapturing()) m_nCaptured = i;
    return TRUE;
  }
  return FALSE;
}

BOOL COsdPanel::OnPenUp(WPARAM keys, LONG x, LONG y) {
  if (m_apItems.empty()) return FALSE;
  const POINT pt = m_apItems.front()->ToLogicalPoint(x, y);
  // The item ends its press in OnPenUp, and the capture is then given up because IsCapturing turns
  // false.
  if (COsdItem* pCaptured = GetItem(m_nCaptured); pCaptured && !pCaptured->IsHidden()) {
    pCaptured->OnPenUp(keys, pt.x, pt.y);
    if (!pCaptured->IsCapturing()) m_nCaptured = -1;
    return TRUE;
  }
  m_nCaptured = -1;
  for (int i = GetItemCount() - 1; i >= 0; --i) {
    COsdItem* pItem = m_apItems[static_cast<size_t>(i)].get();
    if (pItem->IsHidden() || !pItem->AcceptsPen() || !pItem->OnPenUp(keys, pt.x, pt.y)) continue;
    if (pItem->IsCapturing()) m_nCaptured = i;
    return TRUE;
  }
  return FALSE;
}

void COsdPanel::ClearRect(HDC hdc, const RECT& rc) {
  if (!hdc || m_apItems.empty()) return;
  // One colour serves for the whole area, so the items of a panel should share their colour key.
  FillRectColor(hdc, rc, m_apItems.front()->GetColorKey());
}
