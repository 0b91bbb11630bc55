// CImageFrame: one decoded frame of a multi-frame picture: timing, placement and its picture.
#pragma once

#include "image/dib_image.h"
#include "platform/windef.h"

// Built by the decoder's DecodeFrames operations and owned by their caller.
class CImageFrame {
 public:
  CImageFrame() = default;
  CImageFrame(const CImageFrame&) = delete;
  CImageFrame& operator=(const CImageFrame&) = delete;
  virtual ~CImageFrame() = default;

  WORD m_nDelay = 0;     // hundredths of a second
  BYTE m_nDisposal = 1;  // disposal method 0-7
  BYTE m_bInterlaced = 0;
  BYTE m_bUserInput = 0;
  BYTE m_nSpare = 0;
  RECT m_rcFrame = {};     // logical-screen coordinates
  RECT m_rcOutput = {};    // the part of the logical screen that the picture shows
  CDibImage m_dibPicture;  // empty for a frame that produced nothing
};
