// OSD pictures: LoadOsdSrc from the resource module, DrawStripCell and HitTestPicture.
#include "osd/osd_resource.h"

#include <utility>

#include "base/draw.h"
#include "base/error.h"
#include "base/rect.h"
#include "image/dib_image.h"
#include "image/gif_decoder.h"
#include "image/image_set.h"
#include "image/memory_stream.h"
#include "platform/debug.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/resource.h"

namespace {

// Loads OSD picture strips from a shared resource module, draws one cell of a strip, and tests
// whether a point falls on a centred cell. SetOsdResourceModule has to run before a load, because
// LoadOsdSrc searches whichever module was stored last. HitTestPicture goes through LoadOsdSrc on
// its own, while DrawStripCell works on a picture its caller already holds. Both centre the cell
// with the same arithmetic, so an unturned cell is hit where it is drawn.
HINSTANCE s_hOsdResourceModule = nullptr;  // window thread only

// Leaves out peFlags, so entries compare with a COLORREF by colour alone.
COLORREF EntryColor(const PALETTEENTRY& pe) {
  return RGB(pe.peRed, pe.peGreen, pe.peBlue);
}

}  // namespace

void SetOsdResourceModule(HINSTANCE hModule) {
  s_hOsdResourceModule = hModule;
}

HINSTANCE GetOsdResourceModule() {
  return s_hOsdResourceModule;
}

BOOL LoadOsdSrc(CDibImage& dib, LONG nId) {
  HMODULE hModule = s_hOsdResourceModule;
  HRSRC hResInfo = FindResourceW(hModule, MAKEINTRESOURCEW(static_cast<UINT>(nId)), OSD_PICTURE_TYPE);
  HGLOBAL hData = hResInfo ? LoadResource(hModule, hResInfo) : nullptr;
  // Stays 0 when the resource was not found, so one test below covers every lookup failure.
  const DWORD dwSize = hResInfo ? SizeofResource(hModule, hResInfo) : 0;
  if (!hData || dwSize == 0) {
    NKDbgPrintfW(u"[Camera+](%lu)LoadOsdSrc() EXCEPTION 1(%x)\n", GetTickCount(), GetLastError());
    return FALSE;
  }
  const void* pSrc = LockResource(hData);
  if (!pSrc) {
    NKDbgPrintfW(u"[Camera+](%lu)LoadOsdSrc()>pSrc = NULL\n", GetTickCount());
    return FALSE;
  }

  // The decoder raises its errors; they end here, so the caller sees only the result.
  CMemoryStream stream;
  CGifDecoder decoder;
  CImageSet imageSet;
  ImageFrameList frames;
  bool bDecoded = false;
  CErrorFrame frame;
  // An error raised while decoding ends in this frame and shows up as bRan being false.
  const bool bRan = frame.Run([&] {
    bDecoded = stream.Open(pSrc, dwSize) && decoder.DecodeFrames(&stream, &imageSet, &frames, 100);
  });
  if (!bRan || !bDecoded || frames.empty() || !frames.front() || frames.front()->m_dibPicture.IsEmpty()) {
    NKDbgPrintfW(u"[Camera+](%lu)LoadOsdSrc() EXCEPTION 2(%x)\n", GetTickCount(),
                 frame.Error() ? frame.Error()->GetErrorCode() : GetLastError());
    return FALSE;
  }
  frame.End();
  // Only this step touches dib; every failure path returns earlier and leaves the caller's picture
  // as it was.
  dib.TakeFrom(frames.front()->m_dibPicture);
  return TRUE;
}

void DrawStripCell(HDC hdc, const RECT* prcTarget, const CDibImage* pDib, LONG nCells, LONG nCell,
                   COLORREF crReplace, COLORREF crReplacement, COLORREF crBackground) {
  if (!hdc || !prcTarget || !pDib || pDib->IsEmpty() || nCells <= 0 || nCell < 0 || nCell >= nCells) return;
  // The division rounds down: a strip 100 wide with 3 cells gives cells of 33, and its last column
  // is never drawn.
  const LONG nCellWidth = pDib->Width() / nCells;
  const LONG nCellHeight = pDib->Height();
  // A target from 10 to 50 with a cell 30 wide gives x = 10 + (40 - 30) / 2 = 15. A cell larger
  // than the target overhangs it, as nothing clips here.
  const LONG x = prcTarget->left + (prcTarget->right - prcTarget->left - nCellWidth) / 2;
  const LONG y = prcTarget->top + (prcTarget->bottom - prcTarget->top - nCellHeight) / 2;
  const LONG nTransparent = pDib->TransparentIndex();

  // Recolouring works on a separate GDI palette, so the picture's own palette keeps its colours
  // for the next draw.
  HPALETTE hPalette = pDib->Palette() ? CreatePalette(pDib->Palette()->AsLogPalette()) : nullptr;
  if (hPalette && crReplacement != OSD_NO_REPLACE) {
    PALETTEENTRY aEntries[256] = {};
    const UINT nEntries = GetPaletteEntries(hPalette, 0, 256, aEntries);
    // TransparentImage selects by colour, not by index. If the key already has the replacement
    // colour, recoloured pixels would vanish too, so the replacement is skipped.
    const bool bKeyIsReplacement = nTransparent >= 0 && static_cast<UINT>(nTransparent) < nEntries &&
                                   EntryColor(aEntries[nTransparent]) == crReplacement;
    if (!bKeyIsReplacement) {
      for (UINT i = 0; i < nEntries; ++i) {
        if (EntryColor(aEntries[i]) != crReplace) continue;
        aEntries[i].peRed = GetRValue(crReplacement);
        aEntries[i].peGreen = GetGValue(crReplacement);
        aEntries[i].peBlue = GetBValue(crReplacement);
      }
      SetPaletteEntries(hPalette, 0, nEntries, aEntries);
    }
  }

  HDC hdcPicture = CreateCompatibleDC(hdc);
  if (!hdcPicture) {
    if (hPalette) DeleteObject(hPalette);
    return;
  }
  HPALETTE hOldPalette = hPalette ? SelectPalette(hdcPicture, hPalette, FALSE) : nullptr;
  if (hPalette) RealizePalette(hdcPicture);
  HGDIOBJ hOldBitmap = SelectObject(hdcPicture, pDib->Bitmap());
  if (hOldBitmap) {
    if (nTransparent >= 0 && nTransparent < 256) {
      if (crBackground != OSD_NO_REPLACE) FillRectColor(hdc, x, y, nCellWidth, nCellHeight, crBackground);
      PALETTEENTRY pe = {};
      // Read after the recolouring, so the key still matches if the transparent entry itself was
      // replaced.
      if (hPalette) GetPaletteEntries(hPalette, static_cast<UINT>(nTransparent), 1, &pe);
      TransparentImage(hdc, x, y, nCellWidth, nCellHeight, hdcPicture, nCell * nCellWidth, 0, nCellWidth,
                       nCellHeight, EntryColor(pe));
    } else {
      BitBlt(hdc, x, y, nCellWidth, nCellHeight, hdcPicture, nCell * nCellWidth, 0, SRCCOPY);
    }
    // The bitmap belongs to pDib and must be out of the DC before the DC goes; likewise the
    // palette before it is deleted.
    SelectObject(hdcPicture, hOldBitmap);
  }
  if (hOldPalette) SelectPalette(hdcPicture, hOldPalette, FALSE);
  DeleteDC(hdcPicture);
  if (hPalette) DeleteObject(hPalette);
}

BOOL HitTestPicture(LONG nId, LONG nCells, const RECT& rcItem, LONG x, LONG y, LONG nRotation) {
  const CRect rc(rcItem);
  // Rejects misses before the costly decode and keeps the division below from dividing by zero.
  if (!rc.PtInRect(POINT{x, y}) || nCells <= 0) return FALSE;
  CDibImage dib;
  if (!LoadOsdSrc(dib, nId)) return FALSE;
  LONG nCellWidth = dib.Width() / nCells;
  LONG nCellHeight = dib.Height();
  // A strip of 120 x 40 with 4 cells has cells of 30 x 40, tested as 40 x 30 when turned.
  if (nRotation != 0) std::swap(nCellWidth, nCellHeight);
  const LONG left = rc.left + (rc.Width() - nCellWidth) / 2;
  const LONG top = rc.top + (rc.Height() - nCellHeight) / 2;
  return CRect(left, top, left + nCellWidth, top + nCellHeight).PtInRect(POINT{x, y});
}
