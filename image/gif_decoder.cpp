// CGifDecoder: the file scan, frame headers and the LZW decoder with scaling and clipping.
#include "image/gif_decoder.h"

#include <algorithm>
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

// Marks a code without a string (an undefined table entry, or no previous code).
constexpr int kNoCode = 4098;
// Codes are counted up to one past the last table entry; then the table stays full until a clear
// code (the deferred clear of GIF89a).
constexpr int kNextCodeLimit = CGifDecoder::kMaxCodes + 1;
constexpr int kLastCode = CGifDecoder::kMaxCodes - 1;

constexpr DWORD kCodeMasks[CGifDecoder::kMaxCodeWidth + 1] = {0,   1,   3,   7,    15,   31,  63,
                                                              127, 255, 511, 1023, 2047, 4095};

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
  m_nPrevCode = kNoCode;
  m_nPrevFirst = 0;
  m_nStackDepth = 0;
  m_nBitCount = 0;
  m_dwBitBuffer = 0;
  m_bDataEnded = false;
  m_pBlock = nullptr;
  m_nBlockRemaining = 0;
  std::fill(std::begin(m_aPrefix), std::end(m_aPrefix), static_cast<WORD>(kNoCode));
  return true;
}

void CGifDecoder::ResetCodeTable() {
  // Only the entries defined since the last clear hold a prefix.
  const int nDefinedEnd = std::min(m_nNextCode - 1, kMaxCodes);
  for (int i = m_nEndCode + 1; i < nDefinedEnd; ++i) m_aPrefix[i] = static_cast<WORD>(kNoCode);
  m_nNextCode = m_nEndCode + 1;
  m_nCodeWidth = m_nMinCodeSize + 1;
  m_nWidthLimit = 1 << m_nCodeWidth;
  m_nPrevCode = kNoCode;
}

bool CGifDecoder::NextDataByte(CImageStream* pStream, BYTE& bData) {
  if (m_nBlockRemaining == 0) {
    const BYTE* pCount = pStream->Read(1);
    if (!pCount) return false;
    if (*pCount == 0) {
      // The image data ended before the end code.
      m_bDataEnded = true;
      return RaiseCodecError(IDS_ERR_BAD_POSITION, IMG_MODULE_GIF, kPlaceLzw, 3, 0);
    }
    const BYTE* pBlock = pStream->Read(*pCount);
    if (!pBlock) return false;
    m_pBlock = pBlock;
    m_nBlockRemaining = *pCount;
  }
  bData = *m_pBlock++;
  --m_nBlockRemaining;
  return true;
}

bool CGifDecoder::ReadCode(CImageStream* pStream, int& nCode) {
  while (m_nBitCount < m_nCodeWidth) {
    BYTE bData = 0;
    if (m_nBlockRemaining > 0) {
      bData = *m_pBlock++;
      --m_nBlockRemaining;
    } else if (!NextDataByte(pStream, bData)) {
      return false;
    }
    m_dwBitBuffer |= static_cast<DWORD>(bData) << m_nBitCount;
    m_nBitCount += 8;
  }
  nCode = static_cast<int>(m_dwBitBuffer & kCodeMasks[m_nCodeWidth]);
  m_dwBitBuffer >>= m_nCodeWidth;
  m_nBitCount -= m_nCodeWidth;
  if (m_nNextCode < kNextCodeLimit) {
    ++m_nNextCode;
    if (m_nNextCode > m_nWidthLimit && m_nCodeWidth < kMaxCodeWidth) {
      ++m_nCodeWidth;
      m_nWidthLimit <<= 1;
    }
  }
  return true;
}

bool CGifDecoder::DecodeLine(CImageStream* pStream, BYTE* pLine, int nLength) {
  int x = 0;
  while (x < nLength && m_nStackDepth > 0) pLine[x++] = m_aStack[--m_nStackDepth];
  while (x < nLength) {
    // After the end code the rest of the frame keeps what the line buffer held.
    if (m_bDataEnded) return true;
    int nCode = 0;
    if (!ReadCode(pStream, nCode)) {
      m_bDataEnded = true;
      return false;
    }
    if (nCode == m_nEndCode) {
      m_bDataEnded = true;
      return true;
    }
    if (nCode == m_nClearCode) {
      ResetCodeTable();
      continue;
    }
    int nFirst = nCode;
    if (nCode < m_nClearCode) {
      pLine[x++] = static_cast<BYTE>(nCode);
    } else {
      int nChain = nCode;
      if (m_aPrefix[nCode] == kNoCode) {
        // Only the entry being defined right now may be used undefined: it is the previous string
        // followed by that string's own first pixel.
        if (nCode != m_nNextCode - 2 || m_nPrevCode == kNoCode) {
          m_bDataEnded = true;
          return RaiseCodecError(IDS_ERR_BAD_IMAGE, IMG_MODULE_GIF, kPlaceLzw, 1, 0);
        }
        m_aStack[m_nStackDepth++] = static_cast<BYTE>(m_nPrevFirst);
        m_aSuffix[nCode] = static_cast<BYTE>(m_nPrevFirst);
        nChain = m_nPrevCode;
      }
      // A string is shorter than the table; a longer chain, or one that meets an undefined entry,
      // is corrupt data (and the stack can never overflow).
      constexpr int kMaxSteps = kMaxCodes - 2;
      int nSteps = 0;
      while (nChain > m_nClearCode && nChain <= kLastCode && nSteps < kMaxSteps) {
        m_aStack[m_nStackDepth++] = m_aSuffix[nChain];
        nChain = m_aPrefix[nChain];
        ++nSteps;
      }
      if (nSteps >= kMaxSteps || nChain >= m_nClearCode) {
        m_bDataEnded = true;
        return RaiseCodecError(IDS_ERR_BAD_IMAGE, IMG_MODULE_GIF, kPlaceLzw, 2, 0);
      }
      nFirst = nChain;
      m_aStack[m_nStackDepth++] = static_cast<BYTE>(nChain);
      while (x < nLength && m_nStackDepth > 0) pLine[x++] = m_aStack[--m_nStackDepth];
    }
    const int nEntry = m_nNextCode - 2;
    if (m_nPrevCode != kNoCode && nEntry > m_nEndCode && nEntry < kMaxCodes && m_aPrefix[nEntry] == kNoCode) {
      m_aPrefix[nEntry] = static_cast<WORD>(m_nPrevCode);
      m_aSuffix[nEntry] = static_cast<BYTE>(nFirst);
    }
    m_nPrevCode = nCode;
    m_nPrevFirst = nFirst;
  }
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

  std::unique_ptr<BYTE[]> pLine(new (std::nothrow) BYTE[nFrameWidth]());
  std::unique_ptr<LONG[]> pColumns(new (std::nothrow) LONG[nDestWidth]);
  if (!pLine || !pColumns) return RaiseCodecError(IDS_ERR_NO_MEMORY, IMG_MODULE_GIF, kPlaceDecode, 11, 0);
  // Nearest lower neighbour in both directions.
  for (LONG i = 0; i < nDestWidth; ++i)
    pColumns[i] = nWorkLeft + static_cast<LONG>(i * nWorkWidth / nDestWidth);
  auto sourceRow = [&](LONG n) { return nWorkTop + static_cast<LONG>(n * nWorkHeight / nDestHeight); };
  const BYTE* const pLinePixels = pLine.get();
  const LONG* const pColumnMap = pColumns.get();
  const bool bUnscaled = nDestWidth == nWorkWidth;
  auto writeRow = [&](LONG n) {
    BYTE* pRow = pDest + static_cast<size_t>(n) * nStride;
    if (bUnscaled) {
      std::memcpy(pRow, pLinePixels + nWorkLeft, static_cast<size_t>(nDestWidth));
      return;
    }
    for (LONG i = 0; i < nDestWidth; ++i) pRow[i] = pLinePixels[pColumnMap[i]];
  };

  if (!StartFrame(pStream, desc, pFrameInfo->pDestPalette)) return false;

  if (!(desc.bPacked & 0x40)) {
    // Rows are decoded only as far as the last one needed; a row needed twice is copied.
    LONG nNextRow = 0;
    LONG nLastSource = -1;
    for (LONG n = 0; n < nDestHeight; ++n) {
      const LONG nSource = sourceRow(n);
      if (nSource == nLastSource) {
        std::memcpy(pDest + static_cast<size_t>(n) * nStride, pDest + static_cast<size_t>(n - 1) * nStride,
                    static_cast<size_t>(nDestWidth));
        continue;
      }
      while (nNextRow <= nSource) {
        if (!DecodeLine(pStream, pLine.get(), nFrameWidth)) return false;
        ++nNextRow;
      }
      writeRow(n);
      nLastSource = nSource;
    }
    return true;
  }

  for (int nPass = 0; nPass < 4; ++nPass) {
    for (LONG nRow = kPassStart[nPass]; nRow < nFrameHeight; nRow += kPassStep[nPass]) {
      if (!DecodeLine(pStream, pLine.get(), nFrameWidth)) return false;
      if (nRow < nWorkTop || nRow >= nWorkTop + nWorkHeight) continue;
      // Every destination row whose source is this row: a run around the estimate.
      const LONG nGuess =
          std::min(static_cast<LONG>((nRow - nWorkTop) * nDestHeight / nWorkHeight), nDestHeight - 1);
      for (LONG n = nGuess; n >= 0 && sourceRow(n) >= nRow; --n) {
        if (sourceRow(n) == nRow) writeRow(n);
      }
      for (LONG n = nGuess + 1; n < nDestHeight && sourceRow(n) <= nRow; ++n) {
        if (sourceRow(n) == nRow) writeRow(n);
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
  m_pBlock = nullptr;
  m_nBlockRemaining = 0;
}
