// CImageSet: filled from the picture header a decoder read.
#include "image/image_set.h"

#include "image/image_decoder.h"

// Carries a picture's header values over into the set, or returns every member to its initial
// value by assigning a fresh object.
void CImageSet::Reset() {
  *this = CImageSet();
}

void CImageSet::FillFrom(const ImageInfo& info) {
  m_dwFormat = info.dwFormat;
  m_nReserved1 = -1;
  m_nReserved2 = -1;
  m_nWidth = info.nWidth;
  m_nHeight = info.nHeight;
  if (info.bExtendedColors) {
    m_nColorCount = 257;
  } else if (info.nBitsPerPixel >= 0 && info.nBitsPerPixel < 25) {
    // 8 bits give 256 colours and 24 give 16777216, which is also the value for any depth outside
    // 0 to 24.
    m_nColorCount = 1 << info.nBitsPerPixel;
  } else {
    m_nColorCount = 16777216;
  }
  m_crBackground = info.crBackground;
  m_nFrameCount = info.nFrameCount;
  m_nCount = info.nCount;
}
