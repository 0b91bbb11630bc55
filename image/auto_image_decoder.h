// CAutoImageDecoder: recognises a picture's format from its first bytes and delegates to that decoder.
#pragma once

#include <memory>

#include "image/image_decoder.h"

class CImageStream;

// The format of the picture in the stream, from its first bytes (IMAGE_FORMAT_UNKNOWN for an
// empty or missing stream). The stream's position is kept.
ImageFormat SniffImageFormat(CImageStream* pStream);

// Only GIF is decoded; the format's decoder lives from ReadHeader to EndDecode.
class CAutoImageDecoder : public CImageDecoder {
 public:
  CAutoImageDecoder() = default;
  ~CAutoImageDecoder() override;

  bool ReadHeader(CImageStream* pStream, ImageInfo* pInfo) override;
  bool ReadFrameHeader(CImageStream* pStream, FrameInfo* pFrameInfo, LONG nIndex) override;
  bool DecodeFrame(CImageStream* pStream, FrameInfo* pFrameInfo, LONG nIndex, DWORD dwFlags) override;
  void EndDecode() override;

 private:
  std::unique_ptr<CImageDecoder> m_pDecoder;
};
