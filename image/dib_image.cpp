// CDibImage: DIB sections for decoded pictures.
#include "image/dib_image.h"

#include <new>
#include <utility>

#include "base/string_ids.h"
#include "image/codec_error.h"
#include "image/codec_ids.h"

namespace {

// Makes, sizes, frees and hands over the bitmaps behind a decoded picture. Create first drops the
// old picture, checks the request, then builds the colour section, the mask and the palette block
// in that order; a failure at any of these steps goes through Fail, which empties the object
// again. TakeFrom moves the handles, so that one object at a time deletes them.
HBITMAP CreateSection(LONG nRowPixels, LONG nHeight, int nBytesPerPixel, BYTE** ppBits) {
  BITMAPINFO bmi = {};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = nRowPixels;
  bmi.bmiHeader.biHeight = -nHeight;  // rows top-down
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = static_cast<WORD>(8 * nBytesPerPixel);
  bmi.bmiHeader.biCompression = BI_RGB;
  const UINT uUsage = nBytesPerPixel == 3 ? DIB_RGB_COLORS : DIB_PAL_COLORS;
  void* pBits = nullptr;
  HBITMAP hBitmap = CreateDIBSection(nullptr, &bmi, uUsage, &pBits, nullptr, 0);
  *ppBits = static_cast<BYTE*>(pBits);
  // A section without pixel memory counts as a failure, so Create needs to test the handle alone.
  if (hBitmap && !pBits) {
    DeleteObject(reinterpret_cast<HGDIOBJ>(hBitmap));
    return nullptr;
  }
  return hBitmap;
}

}  // namespace

int64_t DibImageBytes(LONG nWidth, LONG nHeight, int nBytesPerPixel) {
  if (nWidth < 1 || nHeight < 1 || nBytesPerPixel < 1) return 0;
  // Rounds the row up to a multiple of 4 pixels: width 5 gives 5 + 3 = 8, width 8 stays 8.
  // Widening before the addition keeps a width near the LONG maximum from overflowing.
  const int64_t nRowPixels = static_cast<int64_t>(nWidth) + (4 - nWidth % 4) % 4;
  return nRowPixels * nHeight * nBytesPerPixel;
}

CDibImage::~CDibImage() {
  Release();
}

bool CDibImage::Fail() {
  Release();
  return RaiseCodecError(IDS_ERR_NO_MEMORY, 0, 0, 0, 0);
}

bool CDibImage::Create(LONG nWidth, LONG nHeight, int nBytesPerPixel, BOOL bWithMask) {
  Release();
  m_nWidth = nWidth > 0 ? nWidth : 0;
  m_nHeight = nHeight > 0 ? nHeight : 0;
  m_nBytesPerPixel = static_cast<BYTE>(nBytesPerPixel);
  // An empty picture succeeds before the pixel size is looked at.
  if (m_nWidth < 1 || m_nHeight < 1) {
    m_nWidth = 0;
    m_nHeight = 0;
    return true;
  }
  // Only palette (1) and B, G, R (3) pictures are made.
  if (nBytesPerPixel != 1 && nBytesPerPixel != 3) return Fail();
  const LONG nPadding = (4 - m_nWidth % 4) % 4;
  // The sides are tested first, which keeps the byte product small. The limit itself is allowed:
  // 16384 x 4096 at 1 byte is exactly 64 MB and passes. The mask is not counted.
  if (m_nWidth > IMG_MAX_PICTURE_SIDE || m_nHeight > IMG_MAX_PICTURE_SIDE ||
      DibImageBytes(m_nWidth, m_nHeight, nBytesPerPixel) > IMG_MAX_PICTURE_BYTES) {
    return Fail();
  }
  m_nPadding = nPadding;
  m_hBitmap = CreateSection(m_nWidth + nPadding, m_nHeight, nBytesPerPixel, &m_pPixels);
  if (!m_hBitmap) return Fail();
  if (bWithMask) {
    m_hMask = CreateSection(m_nWidth + nPadding, m_nHeight, 1, &m_pMaskPixels);
    if (!m_hMask) return Fail();
  }
  if (nBytesPerPixel == 1) {
    m_pPalette.reset(new (std::nothrow) ImagePalette);
    if (!m_pPalette) return Fail();
    m_pPalette->palVersion = IMG_PALETTE_VERSION;
    m_pPalette->palNumEntries = IMG_PALETTE_ENTRIES;
  }
  return true;
}

void CDibImage::Release() {
  if (m_hBitmap) DeleteObject(reinterpret_cast<HGDIOBJ>(m_hBitmap));
  if (m_hMask) DeleteObject(reinterpret_cast<HGDIOBJ>(m_hMask));
  m_nWidth = 0;
  m_nHeight = 0;
  m_nPadding = 0;
  m_nBytesPerPixel = 0;
  m_hBitmap = nullptr;
  m_pPixels = nullptr;
  m_hMask = nullptr;
  m_pMaskPixels = nullptr;
  m_nTransparent = -1;
  m_pPalette.reset();
}

void CDibImage::TakeFrom(CDibImage& other) {
  // Without this test Release would free the very bitmaps about to be taken.
  if (&other == this) return;
  Release();
  m_nWidth = std::exchange(other.m_nWidth, 0);
  m_nHeight = std::exchange(other.m_nHeight, 0);
  m_nPadding = std::exchange(other.m_nPadding, 0);
  m_nBytesPerPixel = std::exchange(other.m_nBytesPerPixel, 0);
  m_hBitmap = std::exchange(other.m_hBitmap, nullptr);
  m_pPixels = std::exchange(other.m_pPixels, nullptr);
  m_hMask = std::exchange(other.m_hMask, nullptr);
  m_pMaskPixels = std::exchange(other.m_pMaskPixels, nullptr);
  // Empty is -1 here, since 0 is a valid palette index.
  m_nTransparent = std::exchange(other.m_nTransparent, -1);
  m_pPalette = std::move(other.m_pPalette);
}
