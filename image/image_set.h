// CImageSet: what a decoded multi-frame picture is as a whole (format, screen size, colours, frames).
#pragma once

#include "platform/windef.h"

struct ImageInfo;

class CImageSet {
 public:
  CImageSet() = default;
  virtual ~CImageSet() = default;

  // Back to a new set: format 0, size 0 x 0, no colours, background -1, no frames.
  void Reset();
  void FillFrom(const ImageInfo& info);

  DWORD m_dwFormat = 0;
  LONG m_nReserved1 = -1;
  LONG m_nReserved2 = -1;
  LONG m_nWidth = 0;
  LONG m_nHeight = 0;
  LONG m_nColorCount = 0;
  COLORREF m_crBackground = 0xFFFFFFFF;
  LONG m_nFrameCount = 0;
  LONG m_nCount = 0;
};
