// CGifDecoder: the file scan, frame headers and the LZW decoder with scaling and clipping.
#include "image/gif_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "base/string_ids.h"
#include "image/codec_error.h"
#include "image/codec_ids.h"
#include "image/image_stream.h"

namespace {

// Places within the GIF decoder (second detail number of its errors).
constexpr DWORD kPlaceHeader = 33;
constexpr DWORD kPlaceFrameHeader = 34;
constexpr DWORD kPlaceDecode = 63;
constexpr DWORD kPlaceLzw = 64;

constexpr BYTE kBlockExtension = 0x21;
constexpr BYTE kBlockImage = 0x2C;
constexpr BYTE kBlockTrailer = 0x3B;
constexpr BYTE kLabelGraphicControl = 0xF9;

// Marks no previous code.
constexpr int kNoCode = 4098;
// Codes are counted up to one past the last table entry; then the table stays full until a clear
// code (the deferred clear of GIF89a).
constexpr int kNextCodeLimit = CGifDecoder::kMaxCodes + 1;
constexpr int kLastCode = CGifDecoder::kMaxCodes - 1;
// Clear and end codes as the code reader hands them on: above every code with a string, so that
// the string writer's one test for an undefined code also catches them.
constexpr WORD kClearMark = CGifDecoder::kMaxCodes;
constexpr WORD kEndMark = CGifDecoder::kMaxCodes + 1;

constexpr DWORD kCodeMasks[CGifDecoder::kMaxCodeWidth + 1] = {0,   1,   3,   7,    15,   31,  63,
                                                              127, 255, 511, 1023, 2047, 4095};

// The data and every line the decoder writes end in this much room for eight-byte loads and stores.
constexpr size_t kDataPadding = 8;
constexpr size_t kLinePadding = 8;
// Rows are decoded in bands of about this many pixels (at least one row).
constexpr int kBandPixels = 4096;

// Eight bytes as a little-endian number, and back.
uint64_t Load64(const BYTE* p) {
  uint64_t v = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&v, p, sizeof v);
  } else {
    for (int i = 7; i >= 0; --i) v = v << 8 | p[i];
  }
  return v;
}

void Store64(BYTE* p, uint64_t v) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(p, &v, sizeof v);
  } else {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
  }
}

// Interlaced rows come in four passes.
constexpr int kPassStart[4] = {0, 4, 2, 1};
constexpr int kPassStep[4] = {8, 8, 4, 2};

LONG Word(const BYTE* p) {
  return static_cast<LONG>(p[0] | (p[1] << 8));
}

RECT Intersect(const RECT& a, const RECT& b) {
  RECT rc = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
             std::min(a.bottom, b.bottom)};
  if (rc.left >= rc.right || rc.top >= rc.bottom) return RECT{0, 0, 0, 0};
  return rc;
}

}  // namespace

bool CGifDecoder::ReadHeader(CImageStream* pStream, ImageInfo* pInfo) {
  CGifDecoder::EndDecode();
  if (!pStream || !pInfo) return RaiseCodecError(IDS_ERR_BAD_ARGUMENT, IMG_MODULE_GIF, kPlaceHeader, 0, 0);
  pStream->Rewind();
  const BYTE* pSignature = pStream->Read(6);
  if (!pSignature) return false;
  if (std::memcmp(pSignature, "GIF87a", 6) != 0 && std::memcmp(pSignature, "GIF89a", 6) != 0) {
    return RaiseCodecError(IDS_ERR_BAD_IMAGE, IMG_MODULE_GIF, kPlaceHeader, 1, 0);
  }
  const BYTE* pScreen = pStream->Read(7);
  if (!pScreen) return false;
  m_nScreenWidth = Word(pScreen);
  m_nScreenHeight = Word(pScreen + 2);
  const BYTE bPacked = pScreen[4];
  m_nBackgroundIndex = pScreen[5];
  m_nGlobalExponent = (bPacked & 7) + 1;
  if (bPacked & 0x80) {
    const int nEntries = 1 << m_nGlobalExponent;
    const BYTE* pTable = pStream->Read(3 * nEntries);
    if (!pTable) return false;
    for (int i = 0; i < nEntries; ++i) {
      m_aGlobalTable[i] = PALETTEENTRY{pTable[3 * i], pTable[3 * i + 1], pTable[3 * i + 2], 0};
    }
    m_nGlobalColors = nEntries;
  }
  if (!ScanBlocks(pStream)) return false;
  if (m_nFrameCount == 0) return RaiseCodecError(IDS_ERR_BAD_IMAGE, IMG_MODULE_GIF, kPlaceHeader, 32, 0);

  pInfo->dwFormat = IMAGE_FORMAT_GIF;
  pInfo->nBitsPerPixel = 8;
  pInfo->bExtendedColors = 0;
  if (m_nGlobalColors > 0 && m_nBackgroundIndex < m_nGlobalColors) {
    const PALETTEENTRY& e = m_aGlobalTable[m_nBackgroundIndex];
    pInfo->crBackground = RGB(e.peRed, e.peGreen, e.peBlue);
  } else {
    pInfo->crBackground = 0xFFFFFF;
  }
  pInfo->nCount = 1;
  pInfo->nFrameCount = m_nFrameCount;
  pInfo->nWidth = m_nScreenWidth;
  pInfo->nHeight = m_nScreenHeight;
  pInfo->palette.palVersion = IMG_PALETTE_VERSION;
  pInfo->palette.palNumEntries = static_cast<WORD>(m_nGlobalColors);
  std::copy_n(m_aGlobalTable, m_nGlobalColors, pInfo->palette.palPalEntry);
  return true;
}

bool CGifDecoder::ScanBlocks(CImageStream* pStream) {
  const DWORD dwStart = pStream->GetPosition();
  DWORD dwSize = pStream->GetRemaining();
  const BYTE* pData = pStream->Peek(dwSize);
  if (!pData) dwSize = 0;
  DWORD dwPendingControl = 0;
  size_t i = 0;
  // Skips data sub-blocks from i up to and past their zero terminator; false when they run out.
  auto skipSubBlocks = [&]() {
    while (i < dwSize) {
      const BYTE bCount = pData[i];
      i += 1 + static_cast<size_t>(bCount);
      if (bCount == 0) return true;
    }
    return false;
  };
  // A walk that would leave the data stops quietly: a truncated file keeps the frames found.
  while (i < dwSize) {
    const BYTE bType = pData[i];
    if (bType == kBlockTrailer) break;
    if (bType == kBlockExtension) {
      if (i + 1 >= dwSize) break;
      // A control extension belongs to the next image whatever other extensions (comments, the
      // loop count) stand between them.
      if (pData[i + 1] == kLabelGraphicControl) dwPendingControl = dwStart + static_cast<DWORD>(i + 2);
      i += 2;
      if (!skipSubBlocks()) break;
    } else if (bType == kBlockImage) {
      try {
        m_aControlOffsets.push_back(dwPendingControl);
        m_aDescriptorOffsets.push_back(dwStart + static_cast<DWORD>(i + 1));
      } catch (const std::bad_alloc&) {
        return RaiseCodecError(IDS_ERR_NO_MEMORY, IMG_MODULE_GIF, kPlaceHeader, 40, 0);
      }
      ++m_nFrameCount;
      dwPendingControl = 0;
      if (i + 10 > dwSize) break;
      const BYTE bPacked = pData[i + 9];
      i += 10;
      if (bPacked & 0x80) i += 3 * (static_cast<size_t>(1) << ((bPacked & 7) + 1));
      i += 1;  // minimum code size
      if (!skipSubBlocks()) break;
    } else {
      if (m_nFrameCount > 0) break;
      return RaiseCodecError(IDS_ERR_BAD_IMAGE, IMG_MODULE_GIF, kPlaceHeader, 31, 0);
    }
  }
  return true;
}

bool CGifDecoder::ReadDescriptor(CImageStream* pStream, LONG nIndex, Descriptor& desc) {
  if (!pStream->SeekTo(m_aDescriptorOffsets[nIndex])) return false;
  const BYTE* p = pStream->Read(9);
  if (!p) return false;
  desc = Descriptor{Word(p), Word(p + 2), Word(p + 4), Word(p + 6), p[8]};
  return true;
}

RECT CGifDecoder::VisibleFrame(const Descriptor& desc) const {
  // A frame that reaches beyond the logical screen shows only its part on the screen: everything
  // built on the screen size (target rectangles, scaled sizes, template buffers) stays inside it.
  const RECT rcFrame = {desc.nLeft, desc.nTop, desc.nLeft + desc.nWidth, desc.nTop + desc.nHeight};
  return Intersect(rcFrame, RECT{0, 0, m_nScreenWidth, m_nScreenHeight});
}

bool CGifDecoder::ReadColorTable(CImageStream* pStream, int nEntries, ImagePalette* pPalette) {
  const BYTE* pTable = pStream->Read(static_cast<DWORD>(3 * nEntries));
  if (!pTable) return false;
  if (!pPalette) return true;
  for (int i = 0; i < nEntries; ++i) {
    pPalette->palPalEntry[i] = PALETTEENTRY{pTable[3 * i], pTable[3 * i + 1], pTable[3 * i + 2], 0};
  }
  pPalette->palVersion = IMG_PALETTE_VERSION;
  pPalette->palNumEntries = static_cast<WORD>(nEntries);
  return true;
}

bool CGifDecoder::ReadFrameHeader(CImageStream* pStream, FrameInfo* pFrameInfo, LONG nIndex) {
  if (!pStream || !pFrameInfo) {
    return RaiseCodecError(IDS_ERR_BAD_ARGUMENT, IMG_MODULE_GIF, kPlaceFrameHeader, 0, 0);
  }
  if (nIndex < 0 || nIndex >= m_nFrameCount) return true;

  FrameInfo info = *pFrameInfo;
  const DWORD dwControl = m_aControlOffsets[nIndex];
  if (dwControl != 0) {
    // The offset is that of the block-size byte; the packed byte follows it.
    if (!pStream->SeekTo(dwControl)) return false;
    const BYTE* p = pStream->Read(5);
    if (!p) return false;
    const BYTE b1 = p[1];
    info.nDelay = Word(p + 2);
    info.nDisposal = (b1 >> 2) & 7;
    info.bUserInput = (b1 >> 1) & 1;
    info.nTransparent = (b1 & 1) ? p[4] : -1;
  } else {
    info.nDelay = 100;
    info.nDisposal = 0;
    info.bUserInput = 0;
    info.nTransparent = -1;
  }
  Descriptor desc;
  if (!ReadDescriptor(pStream, nIndex, desc)) return false;
  info.rcFrame = VisibleFrame(desc);
  info.bInterlaced = (desc.bPacked >> 6) & 1;
  info.nBytesPerPixel = 1;
  info.bWantsMask = 0;
  if (info.pDestPalette) {
    if (desc.bPacked & 0x80) {
      if (!ReadColorTable(pStream, 1 << ((desc.bPacked & 7) + 1), info.pDestPalette)) return false;
    } else {
      std::copy_n(m_aGlobalTable, m_nGlobalColors, info.pDestPalette->palPalEntry);
      info.pDestPalette->palVersion = IMG_PALETTE_VERSION;
      info.pDestPalette->palNumEntries = static_cast<WORD>(m_nGlobalColors);
    }
  }
  *pFrameInfo = info;
  return true;
}

bool CGifDecoder::StartFrame(CImageStream* pStream, const Descriptor& desc, ImagePalette* pPalette) {
  // The stream stands after the descriptor: the local colour table, if any, comes next.
  if (desc.bPacked & 0x80) {
    if (!ReadColorTable(pStream, 1 << ((desc.bPacked & 7) + 1), pPalette)) return false;
  } else if (pPalette) {
    std::copy_n(m_aGlobalTable, m_nGlobalColors, pPalette->palPalEntry);
    pPalette->palVersion = IMG_PALETTE_VERSION;
    pPalette->palNumEntries = static_cast<WORD>(m_nGlobalColors);
  }
  const BYTE* pCodeSize = pStream->Read(1);
  if (!pCodeSize) return false;
  m_nMinCodeSize = *pCodeSize ? *pCodeSize : m_nGlobalExponent;
  // Codes are at most 12 bits wide, and the first code is one bit wider than the code size.
  if (m_nMinCodeSize >= kMaxCodeWidth) {
    return RaiseCodecError(IDS_ERR_BAD_IMAGE, IMG_MODULE_GIF, kPlaceDecode, 12,
                           static_cast<DWORD>(m_nMinCodeSize));
  }
  m_nClearCode = 1 << m_nMinCodeSize;
  m_nEndCode = m_nClearCode + 1;
  m_nNextCode = m_nClearCode + 2;
  m_nCodeWidth = m_nMinCodeSize + 1;
  m_nWidthLimit = 1 << m_nCodeWidth;
  m_nCodeAt = 0;
  m_nCodeCount = 0;
  m_nUndefined = m_nEndCode + 1;
  m_nPrevCode = kNoCode;
  m_nPrevLength = 0;
  m_qwPrevHead = 0;
  m_nPendingAt = 0;
  m_nPendingEnd = 0;
  m_bDataEnded = false;
  // Every pixel value is a string of its own: one byte long, itself its first bytes.
  for (int i = 0; i < m_nClearCode; ++i) {
    m_aEntries[i] = CodeEntry{static_cast<uint64_t>(i), 0, 1, static_cast<BYTE>(i)};
  }
  return GatherData(pStream);
}

bool CGifDecoder::GatherData(CImageStream* pStream) {
  // The sub-blocks' data in one piece, so codes are read without looking for block ends. Where
  // the data stop is kept, so that running out raises what reading block by block would raise.
  m_qwBitPosition = 0;
  m_bDataTerminated = false;
  const DWORD dwStart = pStream->GetPosition();
  DWORD dwSize = pStream->GetRemaining();
  const BYTE* pBytes = pStream->Peek(dwSize);
  if (!pBytes) dwSize = 0;
  size_t nAt = 0;
  size_t nData = 0;
  // The data bytes first, to size the buffer once.
  while (true) {
    if (nAt >= dwSize) break;
    const size_t nCount = pBytes[nAt];
    if (nCount == 0 || nAt + 1 + nCount > dwSize) break;
    nData += nCount;
    nAt += 1 + nCount;
  }
  if (m_nDataCapacity < nData + kDataPadding) {
    m_pData.reset(new (std::nothrow) BYTE[nData + kDataPadding]);
    m_nDataCapacity = m_pData ? nData + kDataPadding : 0;
    if (!m_pData) return RaiseCodecError(IDS_ERR_NO_MEMORY, IMG_MODULE_GIF, kPlaceDecode, 11, 0);
  }
  BYTE* const pData = m_pData.get();
  nAt = 0;
  size_t nFilled = 0;
  while (true) {
    if (nAt >= dwSize) {
      // The next block's count byte is missing.
      m_dwMissingAt = dwStart + static_cast<DWORD>(nAt);
      m_dwMissingSize = 1;
      break;
    }
    const size_t nCount = pBytes[nAt];
    if (nCount == 0) {
      m_bDataTerminated = true;
      break;
    }
    if (nAt + 1 + nCount > dwSize) {
      // The block is cut short.
      m_dwMissingAt = dwStart + static_cast<DWORD>(nAt + 1);
      m_dwMissingSize = static_cast<DWORD>(nCount);
      break;
    }
    std::memcpy(pData + nFilled, pBytes + nAt + 1, nCount);
    nFilled += nCount;
    nAt += 1 + nCount;
  }
  std::memset(pData + nFilled, 0, nData + kDataPadding - nFilled);
  m_qwDataBits = static_cast<uint64_t>(nFilled) * 8;
  return true;
}

bool CGifDecoder::DataRanOut(CImageStream* pStream) {
  m_bDataEnded = true;
  if (m_bDataTerminated) {
    // The image data ended before the end code.
    return RaiseCodecError(IDS_ERR_BAD_POSITION, IMG_MODULE_GIF, kPlaceLzw, 3, 0);
  }
  // The read the file could not serve raises as the stream does.
  if (pStream->SeekTo(m_dwMissingAt)) (void)pStream->Read(m_dwMissingSize);
  return false;
}

void CGifDecoder::ReadCodes() {
  const BYTE* const pData = m_pData.get();
  const uint64_t qwDataBits = m_qwDataBits;
  uint64_t qwBitPosition = m_qwBitPosition;
  int nNextCode = m_nNextCode;
  int nCodeWidth = m_nCodeWidth;
  int nWidthLimit = m_nWidthLimit;
  const int nClearCode = m_nClearCode;
  WORD* const pCodes = m_aCodes;
  int nCount = 0;
  while (nCount < kCodeRun) {
    // A stretch of codes of one width: up to where the width grows, or the data end.
    const int nAtWidth = nCodeWidth < kMaxCodeWidth ? nWidthLimit - nNextCode + 1 : kCodeRun;
    const uint64_t qwInData = (qwDataBits - qwBitPosition) / static_cast<uint64_t>(nCodeWidth);
    const int nStretch = static_cast<int>(
        std::min<uint64_t>(qwInData, static_cast<uint64_t>(std::min(kCodeRun - nCount, nAtWidth))));
    if (nStretch == 0) break;
    const DWORD dwMask = kCodeMasks[nCodeWidth];
    const uint64_t qwWidth = static_cast<uint64_t>(nCodeWidth);
    const DWORD dwClearCode = static_cast<DWORD>(nClearCode);
    int nRead = 0;
    bool bControl = false;
    // Four codes of at most 12 bits from each eight-byte load; a clear or end code among them
    // ends the stretch after it.
    while (nRead + 4 <= nStretch) {
      uint64_t qwBits = Load64(pData + (qwBitPosition >> 3)) >> (qwBitPosition & 7);
      DWORD dwCodes[4];
      for (DWORD& dwCode : dwCodes) {
        dwCode = static_cast<DWORD>(qwBits) & dwMask;
        qwBits >>= qwWidth;
      }
      WORD* const pRun = pCodes + nCount + nRead;
      int nTaken = 4;
      for (int i = 0; i < 4; ++i) {
        pRun[i] = static_cast<WORD>(dwCodes[i]);
        if (dwCodes[i] - dwClearCode <= 1) {
          nTaken = i + 1;
          bControl = true;
          break;
        }
      }
      nRead += nTaken;
      qwBitPosition += qwWidth * static_cast<uint64_t>(nTaken);
      if (bControl) break;
    }
    while (!bControl && nRead < nStretch) {
      const DWORD dwCode =
          static_cast<DWORD>(Load64(pData + (qwBitPosition >> 3)) >> (qwBitPosition & 7)) & dwMask;
      qwBitPosition += qwWidth;
      pCodes[nCount + nRead++] = static_cast<WORD>(dwCode);
      if (dwCode - dwClearCode <= 1) {
        bControl = true;
        break;
      }
    }
    nCount += nRead;
    if (nNextCode < kNextCodeLimit) nNextCode = std::min(nNextCode + nRead, kNextCodeLimit);
    if (nNextCode > nWidthLimit && nCodeWidth < kMaxCodeWidth) {
      ++nCodeWidth;
      nWidthLimit <<= 1;
    }
    if (bControl) {
      WORD& wCode = pCodes[nCount - 1];
      if (wCode != nClearCode) {
        // Nothing after the end code is read.
        wCode = kEndMark;
        break;
      }
      wCode = kClearMark;
      nNextCode = m_nEndCode + 1;
      nCodeWidth = m_nMinCodeSize + 1;
      nWidthLimit = 1 << nCodeWidth;
    }
  }
  m_qwBitPosition = qwBitPosition;
  m_nNextCode = nNextCode;
  m_nCodeWidth = nCodeWidth;
  m_nWidthLimit = nWidthLimit;
  m_nCodeAt = 0;
  m_nCodeCount = nCount;
}

bool CGifDecoder::WriteStringTail(BYTE* pOut, int nCode, int nLength) const {
  const CodeEntry* const pEntries = m_aEntries;
  const int nEndCode = m_nEndCode;
  int nAt = nLength - 1;
  int nChain = nCode;
  while (nAt >= 8) {
    if (nChain <= nEndCode || nChain > kLastCode) return false;
    const CodeEntry& link = pEntries[nChain];
    pOut[nAt--] = link.bSuffix;
    nChain = link.wPrefix;
  }
  return true;
}

bool CGifDecoder::WriteCommonStrings(StringWriter& writer, BYTE* const pEnd, const WORD* const pCodeEnd) {
  // In locals, so that they stay in registers while the rows are written through a byte pointer.
  CodeEntry* const pEntries = m_aEntries;
  BYTE* pOut = writer.pOut;
  const WORD* pCode = writer.pCode;
  int nUndefined = writer.nUndefined;
  int nPrevCode = writer.nPrevCode;
  int nPrevLength = writer.nPrevLength;
  uint64_t qwPrevHead = writer.qwPrevHead;
  bool bChained = true;
  // Every code defines an entry until the table is full.
  const WORD* const pStop = pCode + std::min<ptrdiff_t>(pCodeEnd - pCode, kMaxCodes - nUndefined);
  while (pCode < pStop) {
    const int nCode = *pCode;
    if (nCode >= nUndefined) break;
    const CodeEntry& entry = pEntries[nCode];
    const uint64_t qwHead = entry.qwHead;
    const int nStringLength = entry.wLength;
    if (nStringLength > pEnd - pOut) break;
    if (nStringLength > 8 && !WriteStringTail(pOut, nCode, nStringLength)) {
      bChained = false;
      break;
    }
    Store64(pOut, qwHead);
    pOut += nStringLength;
    CodeEntry& next = pEntries[nUndefined++];
    const uint64_t qwFirst = qwHead & 0xFF;
    next.qwHead = nPrevLength < 8 ? qwPrevHead | qwFirst << (8 * nPrevLength) : qwPrevHead;
    next.wPrefix = static_cast<WORD>(nPrevCode);
    next.wLength = static_cast<WORD>(nPrevLength + 1);
    next.bSuffix = static_cast<BYTE>(qwFirst);
    nPrevCode = nCode;
    qwPrevHead = qwHead;
    nPrevLength = nStringLength;
    ++pCode;
  }
  writer = StringWriter{pOut, pCode, nUndefined, nPrevCode, nPrevLength, qwPrevHead};
  return bChained;
}

bool CGifDecoder::DecodeRows(CImageStream* pStream, BYTE* pRows, int nWidth, int nRows, BYTE* pLastRow) {
  // The rows are decoded as one line: strings run on from one row into the next.
  BYTE* const pLine = pRows;
  const ptrdiff_t nLength = static_cast<ptrdiff_t>(nWidth) * nRows;
  ptrdiff_t x = 0;
  // The part of the last string that did not fit into the previous rows.
  if (m_nPendingAt < m_nPendingEnd) {
    const ptrdiff_t n = std::min<ptrdiff_t>(nLength, m_nPendingEnd - m_nPendingAt);
    std::memcpy(pLine, m_aPending + m_nPendingAt, static_cast<size_t>(n));
    m_nPendingAt += static_cast<int>(n);
    x = n;
  }
  // After the end code every row is the row that was decoded last (and no string is pending).
  if (m_bDataEnded) {
    for (int n = 0; n < nRows; ++n)
      std::memcpy(pLine + static_cast<ptrdiff_t>(n) * nWidth, pLastRow, static_cast<size_t>(nWidth));
    return true;
  }
  if (x < nLength) {
    if (!DecodeStrings(pStream, pLine + x, pLine + nLength)) return false;
    if (m_bDataEnded) {
      // The end code leaves the rest of its row as the row before held it, and every later row
      // like its row.
      const ptrdiff_t nEnd = m_pEndedAt - pLine;
      const ptrdiff_t nRow = nEnd / nWidth;
      const ptrdiff_t nColumn = nEnd % nWidth;
      BYTE* const pRow = pLine + nRow * nWidth;
      const BYTE* const pBefore = nRow > 0 ? pRow - nWidth : pLastRow;
      std::memcpy(pRow + nColumn, pBefore + nColumn, static_cast<size_t>(nWidth - nColumn));
      for (ptrdiff_t n = nRow + 1; n < nRows; ++n)
        std::memcpy(pLine + n * nWidth, pRow, static_cast<size_t>(nWidth));
    }
  }
  std::memcpy(pLastRow, pLine + (nLength - nWidth), static_cast<size_t>(nWidth));
  return true;
}

bool CGifDecoder::DecodeStrings(CImageStream* pStream, BYTE* const pStart, BYTE* const pEnd) {
  CodeEntry* const pEntries = m_aEntries;
  const WORD* pCodeEnd = m_aCodes + m_nCodeCount;
  StringWriter w{pStart, m_aCodes + m_nCodeAt, m_nUndefined, m_nPrevCode, m_nPrevLength, m_qwPrevHead};
  auto save = [&] {
    m_nCodeAt = static_cast<int>(w.pCode - m_aCodes);
    m_nUndefined = w.nUndefined;
    m_nPrevCode = w.nPrevCode;
    m_nPrevLength = w.nPrevLength;
    m_qwPrevHead = w.qwPrevHead;
  };
  auto fail = [&](DWORD dwDetail) {
    m_bDataEnded = true;
    save();
    return RaiseCodecError(IDS_ERR_BAD_IMAGE, IMG_MODULE_GIF, kPlaceLzw, dwDetail, 0);
  };
  // The next entry: the previous string followed by the given pixel.
  auto define = [&](uint64_t qwPixel) {
    CodeEntry& entry = pEntries[w.nUndefined++];
    entry.qwHead = w.nPrevLength < 8 ? w.qwPrevHead | qwPixel << (8 * w.nPrevLength) : w.qwPrevHead;
    entry.wPrefix = static_cast<WORD>(w.nPrevCode);
    entry.wLength = static_cast<WORD>(w.nPrevLength + 1);
    entry.bSuffix = static_cast<BYTE>(qwPixel);
  };

  while (w.pOut < pEnd) {
    if (w.pCode == pCodeEnd) {
      save();
      ReadCodes();
      w.pCode = m_aCodes;
      pCodeEnd = m_aCodes + m_nCodeCount;
      if (w.pCode == pCodeEnd) {
        DataRanOut(pStream);
        return false;
      }
    }
    // Most codes have a string that fits into the rows and define an entry.
    if (w.nPrevCode != kNoCode) {
      if (!WriteCommonStrings(w, pEnd, pCodeEnd)) return fail(2);
      if (w.pCode == pCodeEnd || w.pOut == pEnd) continue;
    }

    // Any other code, with every check.
    const int nCode = *w.pCode++;
    if (nCode == kEndMark) {
      m_bDataEnded = true;
      m_pEndedAt = w.pOut;
      break;
    }
    if (nCode == kClearMark) {
      // The entries since the last clear are forgotten.
      w.nUndefined = m_nEndCode + 1;
      w.nPrevCode = kNoCode;
      continue;
    }
    // Right after a clear no entry is defined; a full table keeps its entries.
    bool bDefines = w.nPrevCode != kNoCode && w.nUndefined < kMaxCodes;
    if (nCode >= w.nUndefined) {
      // Only the entry being defined right now may be used undefined: it is the previous string
      // followed by that string's own first pixel.
      if (nCode != w.nUndefined || w.nPrevCode == kNoCode) return fail(1);
      define(w.qwPrevHead & 0xFF);
      bDefines = false;
    }
    const CodeEntry& entry = pEntries[nCode];
    const uint64_t qwHead = entry.qwHead;
    const int nStringLength = entry.wLength;
    // Straight into the rows when the string fits, else into the pending buffer, whose rest goes
    // to the next rows. The first eight bytes are one store; only longer strings walk their chain
    // for the bytes after those.
    const ptrdiff_t nRoom = pEnd - w.pOut;
    const bool bFits = nStringLength <= nRoom;
    BYTE* const pString = bFits ? w.pOut : m_aPending;
    if (nStringLength > 8 && !WriteStringTail(pString, nCode, nStringLength)) return fail(2);
    Store64(pString, qwHead);
    if (bFits) {
      w.pOut += nStringLength;
    } else {
      std::memcpy(w.pOut, m_aPending, static_cast<size_t>(nRoom));
      m_nPendingAt = static_cast<int>(nRoom);
      m_nPendingEnd = nStringLength;
      w.pOut = pEnd;
    }
    if (bDefines) define(qwHead & 0xFF);
    w.nPrevCode = nCode;
    w.qwPrevHead = qwHead;
    w.nPrevLength = nStringLength;
  }
  save();
  return true;
}

bool CGifDecoder::DecodeFrame(CImageStream* pStream, FrameInfo* pFrameInfo, LONG nIndex, DWORD /*dwFlags*/) {
  if (!pStream || !pFrameInfo)
    return RaiseCodecError(IDS_ERR_BAD_ARGUMENT, IMG_MODULE_GIF, kPlaceDecode, 0, 0);
  if (nIndex < 0 || nIndex >= m_nFrameCount) {
    return RaiseCodecError(IDS_ERR_BAD_POSITION, IMG_MODULE_GIF, kPlaceDecode, 2, static_cast<DWORD>(nIndex));
  }
  // The frame's place, size and interlacing come from the file, not from the caller's record.
  Descriptor desc;
  if (!ReadDescriptor(pStream, nIndex, desc)) return false;
  const RECT rcFrame = {desc.nLeft, desc.nTop, desc.nLeft + desc.nWidth, desc.nTop + desc.nHeight};
  const RECT rcWork = Intersect(VisibleFrame(desc), pFrameInfo->rcTarget);
  if (rcWork.right <= rcWork.left) return true;

  const LONG nDestWidth = pFrameInfo->nDestWidth;
  const LONG nDestHeight = pFrameInfo->nDestHeight;
  // Nothing to produce for an empty destination.
  if (nDestWidth < 1 || nDestHeight < 1) return true;
  if (!pFrameInfo->pDestPixels || pFrameInfo->nBytesPerPixel != 1 || pFrameInfo->nDestPadding < 0 ||
      nDestWidth > IMG_MAX_PICTURE_SIDE || nDestHeight > IMG_MAX_PICTURE_SIDE) {
    return RaiseCodecError(IDS_ERR_BAD_ARGUMENT, IMG_MODULE_GIF, kPlaceDecode, 3, 0);
  }
  const int nFrameWidth = desc.nWidth;
  const int nFrameHeight = desc.nHeight;
  const LONG nWorkLeft = rcWork.left - rcFrame.left;
  const LONG nWorkTop = rcWork.top - rcFrame.top;
  const int64_t nWorkWidth = rcWork.right - rcWork.left;
  const int64_t nWorkHeight = rcWork.bottom - rcWork.top;
  const size_t nStride = static_cast<size_t>(nDestWidth + pFrameInfo->nDestPadding);
  BYTE* const pDest = pFrameInfo->pDestPixels;

  // Rows are decoded a band at a time, behind the row decoded last; the decoder stores eight
  // bytes at a time, so the band has room behind its end.
  const int nBandRows = std::max(1, std::min(kBandPixels / nFrameWidth, nFrameHeight));
  const size_t nBandBytes =
      static_cast<size_t>(nFrameWidth) * static_cast<size_t>(nBandRows + 1) + kLinePadding;
  std::unique_ptr<BYTE[]> pBuffer(new (std::nothrow) BYTE[nBandBytes]());
  std::unique_ptr<LONG[]> pColumns(new (std::nothrow) LONG[nDestWidth]);
  if (!pBuffer || !pColumns) return RaiseCodecError(IDS_ERR_NO_MEMORY, IMG_MODULE_GIF, kPlaceDecode, 11, 0);
  BYTE* const pLastRow = pBuffer.get();
  BYTE* const pBand = pLastRow + nFrameWidth;
  // Nearest lower neighbour in both directions.
  for (LONG i = 0; i < nDestWidth; ++i)
    pColumns[i] = nWorkLeft + static_cast<LONG>(i * nWorkWidth / nDestWidth);
  auto sourceRow = [&](LONG n) { return nWorkTop + static_cast<LONG>(n * nWorkHeight / nDestHeight); };
  const LONG* const pColumnMap = pColumns.get();
  const bool bUnscaled = nDestWidth == nWorkWidth;
  auto writeRow = [&](LONG n, const BYTE* pPixels) {
    BYTE* pRow = pDest + static_cast<size_t>(n) * nStride;
    if (bUnscaled) {
      std::memcpy(pRow, pPixels + nWorkLeft, static_cast<size_t>(nDestWidth));
      return;
    }
    for (LONG i = 0; i < nDestWidth; ++i) pRow[i] = pPixels[pColumnMap[i]];
  };
  // The band holds rows nBandFirst .. nBandFirst + nBandCount - 1 in the order they are decoded.
  LONG nBandFirst = 0;
  LONG nBandCount = 0;
  // The band with row nRow (in decoding order), decoding up to nRows rows.
  auto bandRow = [&](LONG nRow, LONG nRows) -> const BYTE* {
    while (nRow >= nBandFirst + nBandCount) {
      nBandFirst += nBandCount;
      nBandCount = std::min<LONG>(nBandRows, nRows - nBandFirst);
      if (!DecodeRows(pStream, pBand, nFrameWidth, nBandCount, pLastRow)) return nullptr;
    }
    return pBand + static_cast<size_t>(nRow - nBandFirst) * static_cast<size_t>(nFrameWidth);
  };

  if (!StartFrame(pStream, desc, pFrameInfo->pDestPalette)) return false;

  if (!(desc.bPacked & 0x40)) {
    // Rows are decoded only as far as the last one needed; a row needed twice is copied.
    const LONG nRowsNeeded = sourceRow(nDestHeight - 1) + 1;
    LONG nLastSource = -1;
    for (LONG n = 0; n < nDestHeight; ++n) {
      const LONG nSource = sourceRow(n);
      if (nSource == nLastSource) {
        std::memcpy(pDest + static_cast<size_t>(n) * nStride, pDest + static_cast<size_t>(n - 1) * nStride,
                    static_cast<size_t>(nDestWidth));
        continue;
      }
      const BYTE* const pPixels = bandRow(nSource, nRowsNeeded);
      if (!pPixels) return false;
      writeRow(n, pPixels);
      nLastSource = nSource;
    }
    return true;
  }

  LONG nDecoded = 0;
  for (int nPass = 0; nPass < 4; ++nPass) {
    for (LONG nRow = kPassStart[nPass]; nRow < nFrameHeight; nRow += kPassStep[nPass]) {
      const BYTE* const pPixels = bandRow(nDecoded++, nFrameHeight);
      if (!pPixels) return false;
      if (nRow < nWorkTop || nRow >= nWorkTop + nWorkHeight) continue;
      // Every destination row whose source is this row: a run around the estimate.
      const LONG nGuess =
          std::min(static_cast<LONG>((nRow - nWorkTop) * nDestHeight / nWorkHeight), nDestHeight - 1);
      for (LONG n = nGuess; n >= 0 && sourceRow(n) >= nRow; --n) {
        if (sourceRow(n) == nRow) writeRow(n, pPixels);
      }
      for (LONG n = nGuess + 1; n < nDestHeight && sourceRow(n) <= nRow; ++n) {
        if (sourceRow(n) == nRow) writeRow(n, pPixels);
      }
    }
  }
  return true;
}

void CGifDecoder::EndDecode() {
  // The code-width masks are constant here, so there is nothing to restore.
  m_nFrameCount = 0;
  m_nScreenWidth = 0;
  m_nScreenHeight = 0;
  m_nGlobalColors = 0;
  m_nBackgroundIndex = 0;
  m_nGlobalExponent = 0;
  m_aControlOffsets.clear();
  m_aDescriptorOffsets.clear();
}
