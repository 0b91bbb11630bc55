// The OSD's off-screen surfaces: 16-bit DIB buffers and the copy of the composition into display memory.
#pragma once

#include "platform/windef.h"

// Makes (or keeps) a top-down DIB section of nWidth x nHeight pixels with rows padded to a
// multiple of 4 pixels: nBits 15 (5-5-5), 16 (5-6-5) or 24. A bitmap already in hBitmap is kept
// only when its size and pixel format both match (its pixels zeroed when bClear); any other is
// deleted first. TRUE on success with pPixels and nPadding set; FALSE leaves all three reset.
BOOL CreateDibBuffer(LONG nWidth, LONG nHeight, HBITMAP& hBitmap, void*& pPixels, LONG& nPadding, int nBits,
                     BOOL bClear);
// TRUE when a bitmap and pixels were given: the bitmap is deleted and all three reset.
BOOL DeleteDibBuffer(HBITMAP& hBitmap, void*& pPixels, LONG& nPadding);

// One 16-bit pixel plane: nStride pixels from one row to the next, nWidth x nHeight pixels.
struct OsdPixelPlane {
  WORD* pPixels;
  LONG nStride;
  LONG nWidth;
  LONG nHeight;
};

// Copies nWidth x nHeight 5-5-5 pixels from (xSrc, ySrc) of the source to (xDest, yDest) of the
// destination, each turned into 5-6-5 with the lowest green bit 0. The rectangle is clipped to
// both planes; nothing happens without both pixel pointers or with a stride below its width.
void CopyOsdToDisplay(const OsdPixelPlane& dest, LONG xDest, LONG yDest, const OsdPixelPlane& src, LONG xSrc,
                      LONG ySrc, LONG nWidth, LONG nHeight);

// 5-5-5 to 5-6-5 of one pixel.
constexpr WORD Osd555To565(WORD w) {
  return static_cast<WORD>((((w & 0x7FFF) >> 5) << 6) | (w & 0x1F));
}
