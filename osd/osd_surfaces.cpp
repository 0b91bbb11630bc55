// CreateDibBuffer, DeleteDibBuffer and CopyOsdToDisplay.
#include "osd/osd_surfaces.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi.h"

namespace {

// The pixel format a bits value asks for, as the DIB section reports it.
struct DibFormat {
  WORD wBitCount;
  DWORD dwCompression;
};

// 15 takes the last return: 16 bits per pixel with BI_RGB means 5-5-5 to GDI, while 5-6-5 has to
// be asked for with BI_BITFIELDS and masks.
DibFormat FormatOf(int nBits) {
  if (nBits == 24) return {24, BI_RGB};
  if (nBits == 16) return {16, BI_BITFIELDS};
  return {16, BI_RGB};
}

bool Matches(HBITMAP hBitmap, LONG nRowPixels, LONG nHeight, const DibFormat& format, void** ppBits) {
  DIBSECTION ds = {};
  // For a plain bitmap GetObjectW fills only a BITMAP and returns that smaller size, so this test
  // lets only DIB sections through.
  if (GetObjectW(hBitmap, sizeof(ds), &ds) != sizeof(ds) || !ds.dsBm.bmBits) return false;
  const LONG nDibHeight = ds.dsBmih.biHeight < 0 ? -ds.dsBmih.biHeight : ds.dsBmih.biHeight;
  // A bottom-up bitmap of the same size would still be laid out the other way round.
  if (ds.dsBmih.biHeight >= 0 || nDibHeight != nHeight || ds.dsBm.bmWidth != nRowPixels) return false;
  if (ds.dsBm.bmBitsPixel != format.wBitCount || ds.dsBmih.biCompression != format.dwCompression)
    return false;
  // BI_BITFIELDS alone does not say 5-6-5; the masks have to agree too.
  if (format.dwCompression == BI_BITFIELDS &&
      (ds.dsBitfields[0] != 0xF800 || ds.dsBitfields[1] != 0x07E0 || ds.dsBitfields[2] != 0x001F)) {
    return false;
  }
  *ppBits = ds.dsBm.bmBits;
  return true;
}

}  // namespace

BOOL CreateDibBuffer(LONG nWidth, LONG nHeight, HBITMAP& hBitmap, void*& pPixels, LONG& nPadding, int nBits,
                     BOOL bClear) {
  if (nWidth <= 0 || nHeight <= 0 || (nBits != 15 && nBits != 16 && nBits != 24)) return FALSE;
  // The outer % 4 turns a padding of 4 into 0: width 118 gets 2, width 120 gets 0. A row of a
  // multiple of 4 pixels also ends on a 4-byte boundary at 24 bits (120 pixels are 360 bytes), so
  // GDI adds nothing and cbBuffer is exact.
  const LONG nNewPadding = (4 - nWidth % 4) % 4;
  const LONG nRowPixels = nWidth + nNewPadding;
  const DibFormat format = FormatOf(nBits);
  const size_t cbBuffer =
      static_cast<size_t>(nRowPixels) * static_cast<size_t>(nHeight) * (format.wBitCount / 8);

  void* pExisting = nullptr;
  if (hBitmap && Matches(hBitmap, nRowPixels, nHeight, format, &pExisting)) {
    pPixels = pExisting;
    nPadding = nNewPadding;
    if (bClear) std::memset(pPixels, 0, cbBuffer);
    return TRUE;
  }
  // Deleting the bitmap also frees its pixels, so pPixels must be cleared along with the handle.
  if (hBitmap) DeleteObject(hBitmap);
  hBitmap = nullptr;
  pPixels = nullptr;
  nPadding = 0;

  // BITMAPINFO has room for one colour entry only, and the three masks must follow the header
  // directly. With BI_RGB they are not used.
  struct {
    BITMAPINFOHEADER bmiHeader;
    DWORD adwMasks[3];
  } bmi = {};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = nRowPixels;
  // A negative height makes the rows run top-down, which Matches insists on when the buffer is to
  // be kept.
  bmi.bmiHeader.biHeight = -nHeight;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = format.wBitCount;
  bmi.bmiHeader.biCompression = format.dwCompression;
  bmi.adwMasks[0] = 0xF800;
  bmi.adwMasks[1] = 0x07E0;
  bmi.adwMasks[2] = 0x001F;
  void* pBits = nullptr;
  HBITMAP hNew = CreateDIBSection(nullptr, reinterpret_cast<const BITMAPINFO*>(&bmi), DIB_RGB_COLORS, &pBits,
                                  nullptr, 0);
  if (!hNew || !pBits) {
    if (hNew) DeleteObject(hNew);
    return FALSE;
  }
  hBitmap = hNew;
  pPixels = pBits;
  nPadding = nNewPadding;
  if (bClear) std::memset(pPixels, 0, cbBuffer);
  return TRUE;
}

BOOL DeleteDibBuffer(HBITMAP& hBitmap, void*& pPixels, LONG& nPadding) {
  if (!hBitmap || !pPixels) return FALSE;
  DeleteObject(hBitmap);
  hBitmap = nullptr;
  pPixels = nullptr;
  nPadding = 0;
  return TRUE;
}

void CopyOsdToDisplay(const OsdPixelPlane& dest, LONG xDest, LONG yDest, const OsdPixelPlane& src, LONG xSrc,
                      LONG ySrc, LONG nWidth, LONG nHeight) {
  if (!dest.pPixels || !src.pPixels || dest.nStride < dest.nWidth || src.nStride < src.nWidth) return;
  // Clip the rectangle to both planes, moving both origins together. 64-bit: callers' numbers
  // are not trusted not to overflow.
  int64_t x0 = 0;
  int64_t y0 = 0;
  int64_t x1 = nWidth;
  int64_t y1 = nHeight;
  // x0 and y0 become the first offsets that fall inside both planes. With xDest -3, xSrc 0 and
  // nWidth 10, x0 is 3: copying starts at destination column 0 from source column 3.
  x0 = std::max({x0, -static_cast<int64_t>(xDest), -static_cast<int64_t>(xSrc)});
  y0 = std::max({y0, -static_cast<int64_t>(yDest), -static_cast<int64_t>(ySrc)});
  x1 = std::min({x1, static_cast<int64_t>(dest.nWidth) - xDest, static_cast<int64_t>(src.nWidth) - xSrc});
  y1 = std::min({y1, static_cast<int64_t>(dest.nHeight) - yDest, static_cast<int64_t>(src.nHeight) - ySrc});
  // A zero or negative size ends here too.
  if (x1 <= x0 || y1 <= y0) return;
  for (int64_t y = y0; y < y1; ++y) {
    const WORD* pS = src.pPixels + (ySrc + y) * src.nStride + xSrc + x0;
    WORD* pD = dest.pPixels + (yDest + y) * dest.nStride + xDest + x0;
    for (int64_t x = x0; x < x1; ++x) *pD++ = Osd555To565(*pS++);
  }
}
