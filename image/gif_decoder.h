// CGifDecoder: GIF87a/GIF89a pictures into 8-bit palette pictures, scaled and clipped while decoding.
#pragma once

#include <vector>

#include "image/image_decoder.h"

// ReadHeader scans the file once and records where every frame's control extension and image
// descriptor lie; the other primitives read the frames in place through those offsets.
class CGifDecoder : public CImageDecoder {
 public:
  CGifDecoder() = default;
  ~CGifDecoder() override = default;

  bool ReadHeader(CImageStream* pStream, ImageInfo* pInfo) override;
  // Leaves the record untouched for an index outside 0 .. frame count - 1.
  bool ReadFrameHeader(CImageStream* pStream, FrameInfo* pFrameInfo, LONG nIndex) override;
  // Writes the frame's palette indices for the target rectangle into the destination fields.
  bool DecodeFrame(CImageStream* pStream, FrameInfo* pFrameInfo, LONG nIndex, DWORD dwFlags) override;
  void EndDecode() override;

  LONG FrameCount() const { return m_nFrameCount; }

  // The LZW code table of GIF: at most 4096 codes of at most 12 bits.
  static constexpr int kMaxCodes = 4096;
  static constexpr int kMaxCodeWidth = 12;

 private:
  struct Descriptor {
    LONG nLeft;
    LONG nTop;
    LONG nWidth;
    LONG nHeight;
    BYTE bPacked;
  };

  bool ScanBlocks(CImageStream* pStream);
  bool ReadDescriptor(CImageStream* pStream, LONG nIndex, Descriptor& desc);
  // The part of the frame that lies on the logical screen (empty when none does).
  [[nodiscard]] RECT VisibleFrame(const Descriptor& desc) const;
  bool ReadColorTable(CImageStream* pStream, int nEntries, ImagePalette* pPalette);
  bool StartFrame(CImageStream* pStream, const Descriptor& desc, ImagePalette* pPalette);
  void ResetCodeTable();
  bool NextDataByte(CImageStream* pStream, BYTE& bData);
  bool ReadCode(CImageStream* pStream, int& nCode);
  bool DecodeLine(CImageStream* pStream, BYTE* pLine, int nLength);

  // The scanned file.
  LONG m_nScreenWidth = 0;
  LONG m_nScreenHeight = 0;
  LONG m_nFrameCount = 0;
  std::vector<DWORD> m_aControlOffsets;     // 0: the frame has no control extension
  std::vector<DWORD> m_aDescriptorOffsets;  // the byte after the frame's 0x2C
  int m_nGlobalColors = 0;
  PALETTEENTRY m_aGlobalTable[IMG_PALETTE_ENTRIES] = {};
  int m_nBackgroundIndex = 0;
  int m_nGlobalExponent = 0;

  // LZW state of the frame being decoded.
  int m_nMinCodeSize = 0;
  int m_nClearCode = 0;
  int m_nEndCode = 0;
  int m_nNextCode = 0;  // one ahead: the entry being defined is m_nNextCode - 2
  int m_nCodeWidth = 0;
  int m_nWidthLimit = 0;
  int m_nPrevCode = 0;
  int m_nPrevFirst = 0;  // first pixel of the previous code's string
  int m_nStackDepth = 0;
  int m_nBitCount = 0;
  DWORD m_dwBitBuffer = 0;
  bool m_bDataEnded = false;

  // The current data sub-block, read in place from the stream.
  const BYTE* m_pBlock = nullptr;
  int m_nBlockRemaining = 0;

  WORD m_aPrefix[kMaxCodes] = {};
  BYTE m_aSuffix[kMaxCodes] = {};
  BYTE m_aStack[kMaxCodes] = {};
};
