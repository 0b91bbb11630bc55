// AviFileWriter: the RIFF header, "00dc" and "01wb" chunks with frame repetition and limits, the index.
#include "media/avi_file_writer.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <span>

#include "base/byte_cursor.h"
#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/kernel.h"

namespace {

constexpr DWORD kFourCcBytes = 4;
constexpr DWORD kChunkHeaderBytes = 8;  // four-character code and size
constexpr DWORD kListHeaderBytes = 12;  // "LIST", size, list type
// Chunks are padded to RIFF's even boundary: a stricter grid puts bytes between chunks that a
// reader walking the list by its chunk sizes takes for the next chunk.
constexpr DWORD kChunkAlign = 2;

// Field widths of the records in the header, summed as they are written below.
constexpr DWORD kMainHeaderBytes = 10 * 4 + 4 * 4;                       // ten DWORDs, dwReserved[4]
constexpr DWORD kStreamHeaderBytes = 2 * 4 + 4 + 2 * 2 + 8 * 4 + 4 * 2;  // ..., rcFrame of four 16-bit values
constexpr DWORD kBitmapInfoBytes = 4 + 4 + 4 + 2 + 2 + 6 * 4;
constexpr DWORD kPcmFormatBytes = 2 + 2 + 4 + 4 + 2 + 2;
constexpr DWORD kIndexEntryBytes = 4 * 4;
static_assert(kMainHeaderBytes == 56);
static_assert(kStreamHeaderBytes == 56);
static_assert(kBitmapInfoBytes == 40);
static_assert(kPcmFormatBytes == 16);
static_assert(kIndexEntryBytes == AVI_INDEX_ENTRY_BYTES);

constexpr DWORD kVideoStrlBytes =
    kListHeaderBytes + kChunkHeaderBytes + kStreamHeaderBytes + kChunkHeaderBytes + kBitmapInfoBytes;
constexpr DWORD kAudioStrlBytes =
    kListHeaderBytes + kChunkHeaderBytes + kStreamHeaderBytes + kChunkHeaderBytes + kPcmFormatBytes;

constexpr DWORD HdrlListSize(bool bAudio) {
  return kFourCcBytes + kChunkHeaderBytes + kMainHeaderBytes + kVideoStrlBytes +
         (bAudio ? kAudioStrlBytes : 0);
}
// The "JUNK" data that puts the "movi" list on a multiple of 16 (none when it already is).
constexpr DWORD JunkDataSize(DWORD dwBefore) {
  const DWORD r = dwBefore % 16;
  if (r == 0) return 0;
  return r < 8 ? 8 - r : 24 - r;
}
constexpr DWORD HeaderBytesBeforeJunk(bool bAudio) {
  return kListHeaderBytes + kChunkHeaderBytes + HdrlListSize(bAudio);
}
constexpr DWORD HeaderLength(bool bAudio) {
  const DWORD dwBefore = HeaderBytesBeforeJunk(bAudio);
  const DWORD dwJunk = JunkDataSize(dwBefore);
  return dwBefore + (dwJunk ? kChunkHeaderBytes + dwJunk : 0) + kListHeaderBytes;
}
static_assert(HdrlListSize(false) == 192 && HdrlListSize(true) == 292);
static_assert(JunkDataSize(HeaderBytesBeforeJunk(false)) == 4 &&
              JunkDataSize(HeaderBytesBeforeJunk(true)) == 16);
static_assert(HeaderLength(false) == 236 && HeaderLength(true) == 348);
static_assert(HeaderLength(false) % 16 == 12 && HeaderLength(true) % 16 == 12);  // "movi" data on 16 - 4

constexpr DWORD AVIF_HASINDEX = 0x10;
// Every JPEG frame and every PCM buffer decodes on its own; without the flag readers cannot seek.
constexpr DWORD AVIIF_KEYFRAME = 0x10;
constexpr DWORD AVIF_WASCAPTUREFILE = 0x10000;
constexpr DWORD kQuality = 10000;
constexpr DWORD kMicrosPerSecond = 1000000;
constexpr DWORD kMaxFrameRate = 30;
constexpr DWORD kMaxSide = 0x7FFF;  // rcFrame holds 16-bit coordinates

void FourCc(ByteWriter& w, const char (&fcc)[5]) {
  for (int i = 0; i < 4; ++i) w.u8(static_cast<uint8_t>(fcc[i]));
}

// The opening of a stream's 'strl' list of nListBytes, up to the 'strh' record's size.
void BeginStreamList(ByteWriter& w, DWORD nListBytes) {
  FourCc(w, "LIST");
  w.u32(nListBytes - kChunkHeaderBytes);
  FourCc(w, "strl");
  FourCc(w, "strh");
  w.u32(kStreamHeaderBytes);
}

DWORD PadOf(DWORD dwLength) {
  return (kChunkAlign - dwLength % kChunkAlign) % kChunkAlign;
}

DWORD ReadU32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
         static_cast<DWORD>(p[3]) << 24;
}

// Appends one chunk (code, size, data, zero padding) at the batch's used end; the caller checked
// that it fits.
void AppendChunk(ChunkBatch* pBatch, const char (&fcc)[5], const BYTE* pData, DWORD dwLength, DWORD dwTime) {
  const DWORD dwPad = PadOf(dwLength);
  const DWORD dwSize = kChunkHeaderBytes + dwLength + dwPad;
  ByteWriter w(std::span<uint8_t>(pBatch->pData + pBatch->dwUsed, dwSize));
  FourCc(w, fcc);
  w.u32(dwLength);
  w.bytes(std::span<const uint8_t>(pData, dwLength));
  w.zeros(dwPad);
  assert(w.ok() && w.position() == dwSize);
  const DWORD n = pBatch->dwCount;
  pBatch->pdwLengths[n] = dwSize;
  pBatch->pdwTimes[n] = dwTime;
  pBatch->pdwFlags[n] = 0;
  pBatch->dwCount = n + 1;
  pBatch->dwUsed += dwSize;
}

bool IsAcceptedPcm(const RecordParams& p) {
  // The device's sound input takes 8- or 16-bit PCM, mono or stereo, at the usual rates.
  return (p.nChannels == 1 || p.nChannels == 2) && (p.nBitsPerSample == 8 || p.nBitsPerSample == 16) &&
         p.nSampleRate >= 8000 && p.nSampleRate <= 48000;
}

[[nodiscard]] bool SeekTo(HANDLE hFile, uint64_t qwPosition) {
  LONG lHigh = static_cast<LONG>(qwPosition >> 32);
  const DWORD dwLow =
      SetFilePointer(hFile, static_cast<LONG>(static_cast<DWORD>(qwPosition)), &lHigh, FILE_BEGIN);
  return !(dwLow == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

}  // namespace

AviFileWriter::AviFileWriter(uint64_t qwMaxFileBytes)
    : m_qwMaxFileBytes(std::min(qwMaxFileBytes, AVI_MAX_FILE_BYTES)) {}

AviFileWriter::~AviFileWriter() {
  Abandon();
}

bool AviFileWriter::IsSupportedType(WORD, WORD wSubtypeIn) const {
  return wSubtypeIn == 1;
}

bool AviFileWriter::IsSupportedSize(DWORD nWidth, DWORD nHeight) const {
  return nWidth >= 1 && nHeight >= 1 && nWidth <= kMaxSide && nHeight <= kMaxSide;
}

bool AviFileWriter::IsSupportedCodec(WORD) const {
  return true;
}

int AviFileWriter::Open(LPCWSTR pszPath, const RecordParams* pParams) {
  if (int nResult = OpenParams(pszPath, pParams); nResult != MFW_OK) return nResult;
  if (!params.bVideo) {
    Abandon();
    return MFW_ERR_ARGUMENT;
  }
  if (!IsSupportedSize(params.nWidth, params.nHeight) || params.nFrameRate < 1 ||
      params.nFrameRate > kMaxFrameRate || params.wCodec != RECORD_CODEC_JPEG) {
    Abandon();
    return MFW_ERR_VIDEO_PARAMS;
  }
  m_dwFrameSlotSize = params.nWidth * params.nHeight / 2;
  m_dwMaxFrameSize = m_dwFrameSlotSize;

  m_dwAudioBufferBytes = 0;
  if (params.bAudio) {
    if (!IsAcceptedPcm(params)) {
      Abandon();
      return MFW_ERR_AUDIO_FORMAT;
    }
    const DWORD dwBlockAlign = params.nChannels * params.nBitsPerSample / 8u;
    const DWORD dwBytesPerSec = dwBlockAlign * params.nSampleRate;
    m_dwAudioBufferBytes = (dwBytesPerSec / (1000 / MFW_AUDIO_BUFFER_MS) + 3) / 4 * 4;
  }
  m_dwAudioBufferMs = MFW_AUDIO_BUFFER_MS;

  m_hFile = UniqueFileHandle(CreateFileW(pszPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_FLAG_RANDOM_ACCESS, nullptr));
  if (!m_hFile.IsValid()) {
    NKDbgPrintfW(u"[Camera] AviFileWriter: the file cannot be created (%u)", GetLastError());
    Abandon();
    return MFW_ERR_CREATE;
  }

  ForgetRecording();
  dwHeaderSize = BuildHeader(false, false);
  if (WriteAll(m_abHeader, dwHeaderSize) != MFW_OK) {
    Abandon();
    return MFW_ERR_WRITE;
  }
  dwBytesWritten = dwHeaderSize;
  return MFW_OK;
}

DWORD AviFileWriter::BuildHeader(bool bFinal, bool bHasIndex) {
  const bool bAudio = params.bAudio != 0;
  const DWORD dwLength = HeaderLength(bAudio);
  const DWORD dwRate = params.nFrameRate;
  const DWORD dwMicroSecPerFrame = dwRate ? kMicrosPerSecond / dwRate : 0;
  const DWORD dwBlockAlign = params.nChannels * params.nBitsPerSample / 8u;
  const uint64_t qwFileLength =
      static_cast<uint64_t>(dwBytesWritten) +
      (bHasIndex && m_dwIndexEntries ? kChunkHeaderBytes + uint64_t{kIndexEntryBytes} * m_dwIndexEntries : 0);

  std::memset(m_abHeader, 0, sizeof(m_abHeader));
  ByteWriter w(std::span<uint8_t>(m_abHeader, dwLength));
  FourCc(w, "RIFF");
  w.u32(bFinal ? static_cast<DWORD>(qwFileLength - 8) : 0);
  FourCc(w, "AVI ");
  FourCc(w, "LIST");
  w.u32(HdrlListSize(bAudio));
  FourCc(w, "hdrl");

  FourCc(w, "avih");
  w.u32(kMainHeaderBytes);
  if (bFinal) {
    w.u32(dwMicroSecPerFrame);
    w.u32(2 * dwMicroSecPerFrame);  // dwMaxBytesPerSec: the value players of this device expect
    w.u32(0);                       // dwPaddingGranularity
    w.u32(AVIF_WASCAPTUREFILE | (bHasIndex ? AVIF_HASINDEX : 0));
    w.u32(dwFramesWritten);  // dwTotalFrames
    w.u32(0);                // dwInitialFrames
    w.u32(bAudio ? 2 : 1);
    w.u32(std::max(m_dwLargestAudioChunk, m_dwLargestVideoChunk));
    w.u32(params.nWidth);
    w.u32(params.nHeight);
    w.zeros(4 * 4);
  } else {
    w.zeros(kMainHeaderBytes);
  }

  BeginStreamList(w, kVideoStrlBytes);
  if (bFinal) {
    FourCc(w, "vids");
    FourCc(w, "mjpg");
    w.u32(0);                   // dwFlags
    w.u16(0);                   // wPriority
    w.u16(0);                   // wLanguage
    w.u32(0);                   // dwInitialFrames
    w.u32(dwMicroSecPerFrame);  // dwScale
    w.u32(kMicrosPerSecond);    // dwRate
    w.u32(0);                   // dwStart
    w.u32(dwFramesWritten);     // dwLength
    w.u32(m_dwLargestVideoChunk);
    w.u32(kQuality);
    w.u32(0);  // dwSampleSize
    w.u16(0);
    w.u16(0);
    w.u16(static_cast<uint16_t>(params.nWidth));
    w.u16(static_cast<uint16_t>(params.nHeight));
  } else {
    w.zeros(kStreamHeaderBytes);
  }
  FourCc(w, "strf");
  w.u32(kBitmapInfoBytes);
  w.u32(kBitmapInfoBytes);  // biSize
  w.u32(params.nWidth);
  w.u32(params.nHeight);
  w.u16(1);   // biPlanes
  w.u16(24);  // biBitCount
  FourCc(w, "MJPG");
  w.u32(params.nWidth * params.nHeight * 3);  // biSizeImage
  w.zeros(4 * 4);                             // pels per metre, colours used and important

  if (bAudio) {
    BeginStreamList(w, kAudioStrlBytes);
    if (bFinal) {
      FourCc(w, "auds");
      w.u32(0);  // fccHandler
      w.u32(0);  // dwFlags
      w.u16(0);
      w.u16(0);
      w.u32(0);  // dwInitialFrames
      w.u32(1);  // dwScale
      w.u32(params.nSampleRate);
      w.u32(0);                                                 // dwStart
      w.u32(dwBlockAlign ? m_dwAudioBytes / dwBlockAlign : 0);  // dwLength in sample frames
      w.u32(m_dwLargestAudioChunk);
      w.u32(kQuality);
      w.u32(dwBlockAlign);  // dwSampleSize: one sample of every channel
      w.zeros(4 * 2);       // rcFrame
    } else {
      w.zeros(kStreamHeaderBytes);
    }
    FourCc(w, "strf");
    w.u32(kPcmFormatBytes);
    w.u16(1);  // wFormatTag: PCM
    w.u16(params.nChannels);
    w.u32(params.nSampleRate);
    w.u32(dwBlockAlign * params.nSampleRate);
    w.u16(static_cast<uint16_t>(dwBlockAlign));
    w.u16(params.nBitsPerSample);
  }

  if (const DWORD dwJunk = JunkDataSize(HeaderBytesBeforeJunk(bAudio)); dwJunk) {
    FourCc(w, "JUNK");
    w.u32(dwJunk);
    w.zeros(dwJunk);
  }
  FourCc(w, "LIST");
  w.u32(bFinal ? m_dwMoviSize : 0);
  FourCc(w, "movi");
  assert(w.ok() && w.position() == dwLength);
  return dwLength;
}

DWORD AviFileWriter::GetMaxFrameSize() const {
  const DWORD w = params.nWidth;
  const DWORD h = params.nHeight;
  DWORD dwSize = m_dwFrameSlotSize;
  switch (w) {
    case 352:
    case 288:
    case 320:
    case 240:
      dwSize = w * h / 3;
      break;
    case 160:
    case 120:
    case 176:
    case 144:
      dwSize = w * h * 2 / 3;
      break;
    case 128:
    case 96:
      dwSize = w * h;
      break;
    default:
      break;
  }
  return std::min(dwSize, m_dwFrameSlotSize);
}

DWORD AviFileWriter::GetProjectedSize() const {
  return dwBytesWritten + kIndexEntryBytes * m_dwIndexEntries + kChunkHeaderBytes;
}

int AviFileWriter::AddVideoChunk(const BYTE* pData, DWORD dwLength, DWORD dwTime, ChunkBatch* pBatch) {
  if (!pData || !dwLength || !pBatch || !bOpen || dwFrameRate == 0) return MFW_ERR_ARGUMENT;
  const uint64_t qwSize = uint64_t{kChunkHeaderBytes} + dwLength + PadOf(dwLength);
  // Not even an empty batch holds it: "batch full" would only come back for every new batch.
  if (qwSize > pBatch->dwDataSize) return MFW_ERR_ARGUMENT;
  const DWORD dwSize = static_cast<DWORD>(qwSize);

  const DWORD dwFrame = dwFrameMs;
  uint64_t qwCopies = 1;
  if (uint64_t{dwTime} > uint64_t{dwNextFrameMs} + dwFrame) {
    const uint64_t qwExpected = uint64_t{dwFrameRate} * dwTime / 1000;
    if (dwFramesQueued < qwExpected) qwCopies = qwExpected - dwFramesQueued + 1;
  }

  int nResult = MFW_OK;
  for (uint64_t i = 0; i < qwCopies; ++i) {
    if (pBatch->dwCount >= pBatch->dwCapacity) break;
    if (uint64_t{pBatch->dwUsed} + dwSize > pBatch->dwDataSize) {
      pBatch->dwCapacity = pBatch->dwCount;
      nResult = MFW_BATCH_FULL;
      break;
    }
    AppendChunk(pBatch, "00dc", pData, dwLength, dwNextFrameMs);
    if (i > 0) ++dwFramesRepeated;
    dwNextFrameMs += dwFrame;
    ++dwFramesQueued;
  }
  dwNextFrameMs = static_cast<DWORD>(uint64_t{dwFramesQueued} * 1000 / dwFrameRate);
  return nResult;
}

int AviFileWriter::AddAudioChunk(const BYTE* pData, DWORD dwLength, DWORD dwTime, ChunkBatch* pBatch) {
  if (!pData || !dwLength || !pBatch || !bOpen || m_dwAudioBufferBytes == 0) return MFW_ERR_ARGUMENT;
  dwLength = std::min(dwLength, m_dwAudioBufferBytes);
  const uint64_t qwSize = uint64_t{kChunkHeaderBytes} + dwLength + PadOf(dwLength);
  if (pBatch->dwCount >= pBatch->dwCapacity || uint64_t{pBatch->dwUsed} + qwSize > pBatch->dwDataSize) {
    NKDbgPrintfW(u"[Camera] AviFileWriter: audio chunk of %u bytes does not fit its batch", dwLength);
    return MFW_ERR_ARGUMENT;
  }
  AppendChunk(pBatch, "01wb", pData, dwLength, dwTime);
  dwAudioMs += m_dwAudioBufferMs;
  return MFW_OK;
}

int AviFileWriter::WriteAudioBatch(ChunkBatch* pBatch) {
  return WriteBatch(pBatch, false);
}

int AviFileWriter::WriteVideoBatch(ChunkBatch* pBatch) {
  return WriteBatch(pBatch, true);
}

int AviFileWriter::WriteBatch(ChunkBatch* pBatch, bool bVideo) {
  if (!pBatch || pBatch->dwCount == 0) return MFW_ERR_ARGUMENT;
  if (!bOpen || !m_hFile.IsValid()) return MFW_ERR_ARGUMENT;
  BYTE& bDone = bVideo ? bVideoDone : bAudioDone;
  const BYTE& bOtherDone = bVideo ? bAudioDone : bVideoDone;
  if (bDone) return bOtherDone ? MFW_LIMIT : MFW_OK;

  // Trim from the end what would carry the file past a limit. The projection counts this batch's
  // own index entries, in 64 bits, so neither a tiny limit nor a file near 4 GiB can wrap.
  const uint64_t qwLimit = std::min<uint64_t>(dwSizeLimit, m_qwMaxFileBytes);
  bool bTrimmed = false;
  while (pBatch->dwCount > 0) {
    const DWORD nLast = pBatch->dwCount - 1;
    const uint64_t qwFinished = uint64_t{dwBytesWritten} + pBatch->dwUsed + kChunkHeaderBytes +
                                uint64_t{kIndexEntryBytes} * (uint64_t{m_dwIndexEntries} + pBatch->dwCount);
    const DWORD dwTime = pBatch->pdwTimes[nLast];
    // Video stops at the limit, sound only beyond it.
    const bool bOver = bVideo ? qwFinished >= qwLimit : qwFinished > qwLimit;
    const bool bLate = bVideo ? dwTime >= dwTimeLimitMs : dwTime > dwTimeLimitMs;
    if (!bOver && !bLate) break;
    pBatch->dwCount = nLast;
    pBatch->dwUsed -= pBatch->pdwLengths[nLast];
    bTrimmed = true;
  }
  if (bTrimmed) {
    bVideoDone = 1;
    bAudioDone = 1;
  }

  if (pBatch->dwCount > 0) {
    if (int nResult = ReserveIndex(pBatch->dwCount); nResult != MFW_OK) {
      bDone = 1;
      if (m_nFirstError == MFW_OK) m_nFirstError = nResult;
      return nResult;
    }
    const char(&fcc)[5] = bVideo ? "00dc" : "01wb";
    DWORD dwOffset = 0;
    DWORD dwDataBytes = 0;
    DWORD dwLargest = 0;
    for (DWORD i = 0; i < pBatch->dwCount; ++i) {
      const DWORD dwChunk = pBatch->pdwLengths[i];
      const DWORD dwLength = ReadU32(pBatch->pData + dwOffset + kFourCcBytes);
      assert(dwLength + kChunkHeaderBytes <= dwChunk);
      ByteWriter w(std::span<uint8_t>(IndexEntry(m_dwIndexEntries + i), kIndexEntryBytes));
      FourCc(w, fcc);
      w.u32(AVIIF_KEYFRAME);
      w.u32(m_dwNextChunkOffset + dwOffset);
      w.u32(dwLength);
      assert(w.ok());
      dwOffset += dwChunk;
      dwDataBytes += dwLength;
      dwLargest = std::max(dwLargest, dwChunk - kChunkHeaderBytes);
    }
    if (int nResult = WriteAll(pBatch->pData, pBatch->dwUsed); nResult != MFW_OK) {
      // The entries reserved for this batch are not counted, and the file is cut back to the
      // chunks already written, so the clip can still be finished.
      bDone = 1;
      CutBackToWritten();
      if (m_nFirstError == MFW_OK) m_nFirstError = nResult;
      return nResult;
    }
    m_dwIndexEntries += pBatch->dwCount;
    m_dwNextChunkOffset += pBatch->dwUsed;
    m_dwMoviSize += pBatch->dwUsed;
    dwBytesWritten += pBatch->dwUsed;
    if (bVideo) {
      m_dwLargestVideoChunk = std::max(m_dwLargestVideoChunk, dwLargest);
      dwFramesWritten += pBatch->dwCount;
    } else {
      m_dwLargestAudioChunk = std::max(m_dwLargestAudioChunk, dwLargest);
      m_dwAudioBytes += dwDataBytes;
    }
  }

  if (!bTrimmed) return MFW_OK;
  return bOtherDone ? MFW_LIMIT : MFW_OK;
}

BYTE* AviFileWriter::IndexEntry(DWORD nEntry) {
  const DWORD nBlock = nEntry / AVI_INDEX_BLOCK_ENTRIES;
  const DWORD dwFront = nBlock == 0 ? kChunkHeaderBytes : 0;
  return m_aIndexBlocks[nBlock].pBytes.get() + dwFront +
         (nEntry % AVI_INDEX_BLOCK_ENTRIES) * kIndexEntryBytes;
}

int AviFileWriter::ReserveIndex(DWORD nEntries) {
  const uint64_t qwTotal = uint64_t{m_dwIndexEntries} + nEntries;
  const uint64_t qwBlocks = (qwTotal + AVI_INDEX_BLOCK_ENTRIES - 1) / AVI_INDEX_BLOCK_ENTRIES;
  while (m_aIndexBlocks.size() < qwBlocks) {
    const size_t nBytes =
        AVI_INDEX_BLOCK_ENTRIES * kIndexEntryBytes + (m_aIndexBlocks.empty() ? kChunkHeaderBytes : 0);
    IndexBlock block{std::unique_ptr<BYTE[]>(new (std::nothrow) BYTE[nBytes])};
    if (!block.pBytes) {
      NKDbgPrintfW(u"[Camera] AviFileWriter: no memory for index block %u",
                   static_cast<DWORD>(m_aIndexBlocks.size()));
      return MFW_ERR_MEMORY;
    }
    m_aIndexBlocks.push_back(std::move(block));
  }
  return MFW_OK;
}

int AviFileWriter::WriteIndex() {
  if (m_dwIndexEntries == 0) return MFW_OK;
  BYTE* pFront = m_aIndexBlocks[0].pBytes.get();
  ByteWriter w(std::span<uint8_t>(pFront, kChunkHeaderBytes));
  FourCc(w, "idx1");
  w.u32(kIndexEntryBytes * m_dwIndexEntries);
  DWORD dwLeft = m_dwIndexEntries;
  for (size_t nBlock = 0; dwLeft > 0; ++nBlock) {
    const DWORD nEntries = std::min(dwLeft, AVI_INDEX_BLOCK_ENTRIES);
    const DWORD dwFront = nBlock == 0 ? kChunkHeaderBytes : 0;
    if (int nResult = WriteAll(m_aIndexBlocks[nBlock].pBytes.get(), dwFront + nEntries * kIndexEntryBytes);
        nResult != MFW_OK)
      return nResult;
    dwLeft -= nEntries;
  }
  return MFW_OK;
}

int AviFileWriter::WriteAll(const void* pData, DWORD dwBytes) {
  DWORD dwWritten = 0;
  if (!WriteFile(m_hFile.Get(), pData, dwBytes, &dwWritten, nullptr) || dwWritten != dwBytes) {
    NKDbgPrintfW(u"[Camera] AviFileWriter: write of %u bytes failed after %u (%u)", dwBytes, dwWritten,
                 GetLastError());
    return MFW_ERR_WRITE;
  }
  return MFW_OK;
}

void AviFileWriter::CutBackToWritten() {
  if (SeekTo(m_hFile.Get(), dwBytesWritten)) (void)SetEndOfFile(m_hFile.Get());
}

int AviFileWriter::FinishFile() {
  int nIndexResult = WriteIndex();
  if (nIndexResult != MFW_OK) CutBackToWritten();  // the chunks alone still play, unindexed
  if (!SeekTo(m_hFile.Get(), 0)) return nIndexResult != MFW_OK ? nIndexResult : MFW_ERR_SEEK;
  BuildHeader(true, nIndexResult == MFW_OK);
  int nResult = WriteAll(m_abHeader, dwHeaderSize);
  if (nResult == MFW_OK && !FlushFileBuffers(m_hFile.Get())) nResult = MFW_ERR_WRITE;
  return nIndexResult != MFW_OK ? nIndexResult : nResult;
}

int AviFileWriter::Close(int bAbort) {
  bOpen = 0;
  if (!m_hFile.IsValid()) {
    ForgetRecording();
    return MFW_OK;
  }
  int nResult = bAbort ? MFW_OK : FinishFile();
  if (!m_hFile.Close() && nResult == MFW_OK && !bAbort) nResult = MFW_ERR_WRITE;
  if (!bAbort && nResult == MFW_OK) nResult = m_nFirstError;
  ForgetRecording();
  return nResult;
}

void AviFileWriter::ForgetRecording() {
  m_dwIndexEntries = 0;
  m_dwNextChunkOffset = 4;
  m_dwMoviSize = 4;
  m_dwLargestAudioChunk = 0;
  m_dwLargestVideoChunk = 0;
  m_dwAudioBytes = 0;
  m_nFirstError = MFW_OK;
  m_aIndexBlocks.clear();
}
