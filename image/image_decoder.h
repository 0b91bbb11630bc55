// CImageDecoder: the abstract decoder whose template operations are written on four format primitives.
#pragma once

#include <memory>
#include <vector>

#include "image/image_frame.h"
#include "image/image_palette.h"
#include "image/image_set.h"
#include "platform/windef.h"

class CDibImage;
class CImageStream;

// Format ids as the format sniffer reports them.
enum ImageFormat : DWORD {
  IMAGE_FORMAT_UNKNOWN = 0,
  IMAGE_FORMAT_BMP = 1,
  IMAGE_FORMAT_JPEG = 2,
  IMAGE_FORMAT_GIF = 3,
  IMAGE_FORMAT_PNG = 4,
  IMAGE_FORMAT_TIFF = 5,
  IMAGE_FORMAT_EPS = 6,
  IMAGE_FORMAT_PICT = 7,
  IMAGE_FORMAT_PCX = 8,
  IMAGE_FORMAT_PGM = 9,
  IMAGE_FORMAT_WBMP = 12,
};

// The picture as a whole, filled by ReadHeader.
struct ImageInfo {
  DWORD dwFormat = IMAGE_FORMAT_UNKNOWN;
  LONG nWidth = 0;
  LONG nHeight = 0;
  COLORREF crBackground = 0;
  LONG nBitsPerPixel = 0;
  LONG nFrameCount = 0;
  LONG nCount = 1;
  LONG nReserved1 = -1;
  LONG nReserved2 = -1;
  BOOL bExtendedColors = 0;  // counts 257 colours; GIF leaves it 0
  ImagePalette palette;      // the global colour table
};

// One frame, exchanged between the template operations and the primitives. Rectangles are in
// logical-screen coordinates; the destination fields describe the caller's pixel memory, which
// must hold nDestHeight rows of (nDestWidth + nDestPadding) x nBytesPerPixel bytes.
struct FrameInfo {
  BOOL bInterlaced = 0;
  BOOL bUserInput = 0;
  LONG nDelay = 0;     // hundredths of a second
  LONG nDisposal = 0;  // 0-7
  RECT rcFrame = {};
  LONG nTransparent = -1;
  LONG nBytesPerPixel = 0;
  BOOL bWantsMask = 0;
  RECT rcTarget = {};  // the part of the screen to produce
  BYTE* pDestPixels = nullptr;
  BYTE* pDestMask = nullptr;
  LONG nDestPadding = 0;
  LONG nDestWidth = 0;
  LONG nDestHeight = 0;
  ImagePalette* pDestPalette = nullptr;
};

// The frames DecodeFrames hands out: one entry per frame, each owned by the list's owner.
using ImageFrameList = std::vector<std::unique_ptr<CImageFrame>>;

// A decoder serves one picture at a time, between ReadHeader and EndDecode; every template
// operation opens and closes that bracket itself, and the stream must stay open throughout (frames
// are read in place). Template operations are protected regions: on an error they call EndDecode,
// release what they built and raise the error again, so the caller sees a complete result or an
// error and no partial output. One thread at a time.
class CImageDecoder {
 public:
  CImageDecoder() = default;
  CImageDecoder(const CImageDecoder&) = delete;
  CImageDecoder& operator=(const CImageDecoder&) = delete;
  virtual ~CImageDecoder() = default;

  virtual bool GetImageInfo(CImageStream* pStream, ImageInfo* pInfo);
  virtual bool GetImageInfo(LPCWSTR pszPath, ImageInfo* pInfo);
  virtual bool GetFrameInfo(CImageStream* pStream, FrameInfo* pFrameInfo, LONG nIndex);
  // The first frame, fitted into the box without enlarging, into pDib.
  virtual bool DecodeToFit(CImageStream* pStream, CDibImage* pDib, LONG nMaxWidth, LONG nMaxHeight);
  virtual bool DecodeToFit(LPCWSTR pszPath, CDibImage* pDib, LONG nMaxWidth, LONG nMaxHeight);
  // Every frame, each scaled to nPercent of its size.
  virtual bool DecodeFrames(CImageStream* pStream, CImageSet* pImageSet, ImageFrameList* pFrames,
                            LONG nPercent);
  // Every frame clipped to pClip (screen coordinates) and scaled so that the whole screen would
  // come out at pSize; either may be null (no clip, no scaling).
  virtual bool DecodeFramesToSize(CImageStream* pStream, CImageSet* pImageSet, ImageFrameList* pFrames,
                                  const SIZE* pSize, const RECT* pClip);
  virtual bool DecodeFramesToSize(LPCWSTR pszPath, CImageSet* pImageSet, ImageFrameList* pFrames,
                                  const SIZE* pSize, const RECT* pClip);

  // The primitives a format supplies. Each raises its errors and returns false when the raise came
  // back (no error frame on the thread).
  virtual bool ReadHeader(CImageStream* pStream, ImageInfo* pInfo) = 0;
  virtual bool ReadFrameHeader(CImageStream* pStream, FrameInfo* pFrameInfo, LONG nIndex) = 0;
  virtual bool DecodeFrame(CImageStream* pStream, FrameInfo* pFrameInfo, LONG nIndex, DWORD dwFlags) = 0;
  virtual void EndDecode() = 0;

 private:
  bool DecodeAllFrames(CImageStream* pStream, CImageSet* pImageSet, ImageFrameList* pFrames, DWORD dwPlace,
                       const LONG* pPercent, const SIZE* pSize, const RECT* pClip);
};

// Flags of DecodeFrame.
inline constexpr DWORD IMG_DECODE_FIT = 1;
