// CGifDecoder: GIF87a/GIF89a pictures into 8-bit palette pictures, scaled and clipped while decoding.
#pragma once

#include <cstdint>
#include <memory>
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
  // Copies the frame's data sub-blocks into m_pData.
  bool GatherData(CImageStream* pStream);
  // Raises what running out of data at the current place means; returns false.
  bool DataRanOut(CImageStream* pStream);
  // Reads the next run of codes into m_aCodes; the run stops early at an end code or where the
  // data end.
  void ReadCodes();
  // Writes the string of a code of nLength > 8 pixels from its ninth pixel on; false when its
  // chain breaks off.
  bool WriteStringTail(BYTE* pOut, int nCode, int nLength) const;
  // The string writer's running state, handed between its loops.
  struct StringWriter {
    BYTE* pOut;
    const WORD* pCode;
    int nUndefined;  // the lowest code without a string: the next entry to define
    int nPrevCode;
    int nPrevLength;
    uint64_t qwPrevHead;
  };
  // Writes the strings of codes up to pCodeEnd as long as each has a string, fits before pEnd and
  // defines an entry; false when a chain breaks off.
  bool WriteCommonStrings(StringWriter& writer, BYTE* pEnd, const WORD* pCodeEnd);
  // Writes strings from pStart on until pEnd, the end code or an error (which it raises).
  bool DecodeStrings(CImageStream* pStream, BYTE* pStart, BYTE* pEnd);
  // Decodes the next nRows rows of nWidth pixels into pRows, one after the other; pRows has room
  // for 8 more bytes behind them. pLastRow holds the row decoded last (zero before the first) and
  // is left holding the last of these.
  bool DecodeRows(CImageStream* pStream, BYTE* pRows, int nWidth, int nRows, BYTE* pLastRow);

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

  // LZW state of the frame being decoded. Codes are read ahead in runs, so reading them and
  // writing their strings are two loops: the code reader's state first.
  int m_nMinCodeSize = 0;
  int m_nClearCode = 0;
  int m_nEndCode = 0;
  int m_nNextCode = 0;  // one ahead: the entry being defined is m_nNextCode - 2
  int m_nCodeWidth = 0;
  int m_nWidthLimit = 0;
  // The codes read and not yet decoded (clear and end codes marked above every table code).
  static constexpr int kCodeRun = 512;
  WORD m_aCodes[kCodeRun] = {};
  int m_nCodeAt = 0;
  int m_nCodeCount = 0;
  // The string writer's state from one band of rows to the next.
  int m_nUndefined = 0;
  int m_nPrevCode = 0;
  int m_nPrevLength = 0;      // the previous code's string length
  uint64_t m_qwPrevHead = 0;  // and its first eight pixels
  int m_nPendingAt = 0;       // what of m_aPending the next rows still take
  int m_nPendingEnd = 0;
  bool m_bDataEnded = false;
  BYTE* m_pEndedAt = nullptr;  // where the end code came

  // The frame's image data, gathered from its sub-blocks (with padding behind), read by bit.
  std::unique_ptr<BYTE[]> m_pData;  // kept from frame to frame, grown when a frame needs more
  size_t m_nDataCapacity = 0;
  uint64_t m_qwDataBits = 0;
  uint64_t m_qwBitPosition = 0;
  bool m_bDataTerminated = false;  // the data end in the zero block, not in a cut-off file
  DWORD m_dwMissingAt = 0;         // else the read that the file could not serve
  DWORD m_dwMissingSize = 0;

  // A code's string: its first eight pixels (byte 0 first, so also its first pixel), the code it
  // extends and the pixel it adds (entries only), and its length.
  struct CodeEntry {
    uint64_t qwHead;
    WORD wPrefix;
    WORD wLength;
    BYTE bSuffix;
  };
  CodeEntry m_aEntries[kMaxCodes] = {};
  BYTE m_aPending[kMaxCodes + 8] = {};
};
