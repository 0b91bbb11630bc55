// PositionedFileWriter: container pieces written in place or appended, with the file kept whole on failure.
#include "media/positioned_file_writer.h"

#include <cstdint>
#include <cstring>

#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/kernel.h"

namespace {

struct FrameSize {
  DWORD nWidth;
  DWORD nHeight;
};
constexpr FrameSize kType2Sizes[] = {
    {.nWidth = 352, .nHeight = 288}, {.nWidth = 288, .nHeight = 352}, {.nWidth = 320, .nHeight = 240},
    {.nWidth = 240, .nHeight = 320}, {.nWidth = 240, .nHeight = 180}, {.nWidth = 180, .nHeight = 240},
    {.nWidth = 176, .nHeight = 144}, {.nWidth = 144, .nHeight = 176}, {.nWidth = 160, .nHeight = 120},
    {.nWidth = 120, .nHeight = 160}, {.nWidth = 128, .nHeight = 96},  {.nWidth = 96, .nHeight = 128},
};
constexpr FrameSize kType4Sizes[] = {{.nWidth = 176, .nHeight = 144}, {.nWidth = 128, .nHeight = 96}};

template <size_t N>
bool Contains(const FrameSize (&aSizes)[N], DWORD nWidth, DWORD nHeight) {
  for (const FrameSize& size : aSizes)
    if (size.nWidth == nWidth && size.nHeight == nHeight) return true;
  return false;
}

[[nodiscard]] bool SeekTo(HANDLE hFile, DWORD dwPosition) {
  LONG lHigh = 0;
  const DWORD dwLow = SetFilePointer(hFile, static_cast<LONG>(dwPosition), &lHigh, FILE_BEGIN);
  return !(dwLow == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

}  // namespace

PositionedFileWriter::~PositionedFileWriter() {
  Abandon();
  m_hFile.Close();
}

bool PositionedFileWriter::IsSupportedType(WORD wTypeIn, WORD wSubtypeIn) const {
  return (wTypeIn == MFW_TYPE_POSITIONED || wTypeIn == MFW_TYPE_POSITIONED_3GP) &&
         (wSubtypeIn == 1 || wSubtypeIn == 3);
}

bool PositionedFileWriter::IsSupportedSize(DWORD nWidth, DWORD nHeight) const {
  if (wType == MFW_TYPE_POSITIONED) return Contains(kType2Sizes, nWidth, nHeight);
  if (wType == MFW_TYPE_POSITIONED_3GP) return Contains(kType4Sizes, nWidth, nHeight);
  return false;
}

bool PositionedFileWriter::IsSupportedCodec(WORD wCodec) const {
  return wCodec == 0x20 || wCodec == 0x200 || wCodec == 0x400;
}

DWORD PositionedFileWriter::GetMaxFrameSize() const {
  return IsContainerCodec(params.wCodec) ? MAX_PIECE_BYTES : 0;
}

DWORD PositionedFileWriter::GetProjectedSize() const {
  return IsContainerCodec(params.wCodec) ? dwBytesWritten : 0;
}

int PositionedFileWriter::OpenForData(LPCWSTR pszPath, const RecordParams* pParams) {
  if (int nResult = OpenParams(pszPath, pParams); nResult != MFW_OK) return nResult;
  m_hFile = UniqueFileHandle(CreateFileW(pszPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                         FILE_FLAG_RANDOM_ACCESS, nullptr));
  if (!m_hFile.IsValid()) {
    NKDbgPrintfW(u"[Camera] PositionedFileWriter: the file cannot be created (%u)", GetLastError());
    Abandon();
    return MFW_ERR_CREATE;
  }
  dwBytesWritten = 0;
  m_nFirstError = MFW_OK;
  return MFW_OK;
}

int PositionedFileWriter::AddDataPiece(const BYTE* pData, DWORD dwLength, DWORD dwPosition,
                                       ChunkBatch* pBatch) {
  if (!pData || !dwLength || !pBatch) return MFW_ERR_ARGUMENT;
  if (pBatch->dwCount >= pBatch->dwCapacity || uint64_t{pBatch->dwUsed} + dwLength > pBatch->dwDataSize) {
    NKDbgPrintfW(u"[Camera] PositionedFileWriter: piece of %u bytes does not fit its batch", dwLength);
    return MFW_ERR_ARGUMENT;
  }
  std::memcpy(pBatch->pData + pBatch->dwUsed, pData, dwLength);
  const DWORD n = pBatch->dwCount;
  pBatch->pdwLengths[n] = dwLength;
  pBatch->pdwTimes[n] = dwPosition;
  pBatch->pdwFlags[n] = 0;
  pBatch->dwCount = n + 1;
  pBatch->dwUsed += dwLength;
  return MFW_OK;
}

int PositionedFileWriter::WriteDataBatch(ChunkBatch* pBatch) {
  if (!pBatch || pBatch->dwCount == 0) return MFW_ERR_ARGUMENT;
  if (bVideoDone) return MFW_LIMIT;
  if (!bOpen || !m_hFile.IsValid()) return MFW_ERR_ARGUMENT;
  DWORD dwOffset = 0;
  for (DWORD i = 0; i < pBatch->dwCount; ++i) {
    const DWORD dwLength = pBatch->pdwLengths[i];
    if (uint64_t{dwOffset} + dwLength > pBatch->dwUsed) return MFW_ERR_ARGUMENT;
    if (int nResult = WritePiece(pBatch->pData + dwOffset, dwLength, pBatch->pdwTimes[i]);
        nResult != MFW_OK) {
      bVideoDone = 1;
      if (m_nFirstError == MFW_OK) m_nFirstError = nResult;
      return nResult;
    }
    dwOffset += dwLength;
  }
  return MFW_OK;
}

int PositionedFileWriter::WritePiece(const BYTE* pData, DWORD dwLength, DWORD dwPosition) {
  const HANDLE hFile = m_hFile.Get();
  // A piece at or beyond the end goes at the end: the driver never leaves holes.
  const DWORD dwAt = dwPosition < dwBytesWritten ? dwPosition : dwBytesWritten;
  const uint64_t qwEnd = uint64_t{dwAt} + dwLength;
  if (qwEnd > 0xFFFFFFFFull) {
    // The container's 32-bit positions cannot go further.
    NKDbgPrintfW(u"[Camera] PositionedFileWriter: piece at %u of %u bytes beyond 4 GiB", dwAt, dwLength);
    return MFW_ERR_WRITE;
  }
  if (dwAt != dwBytesWritten && !SeekTo(hFile, dwAt)) return MFW_ERR_SEEK;
  DWORD dwWritten = 0;
  const BOOL bOk = WriteFile(hFile, pData, dwLength, &dwWritten, nullptr);
  if (!bOk || dwWritten != dwLength) {
    NKDbgPrintfW(u"[Camera] PositionedFileWriter: write of %u bytes at %u failed after %u (%u)", dwLength,
                 dwAt, dwWritten, GetLastError());
    // What grew past the old end is a torn piece: cut it off, so the file holds whole pieces only.
    if (SeekTo(hFile, dwBytesWritten)) (void)SetEndOfFile(hFile);
    return MFW_ERR_WRITE;
  }
  if (qwEnd > dwBytesWritten) dwBytesWritten = static_cast<DWORD>(qwEnd);
  if (dwAt + dwLength != dwBytesWritten && !SeekTo(hFile, dwBytesWritten)) return MFW_ERR_SEEK;
  return MFW_OK;
}

int PositionedFileWriter::Close(int bAbort) {
  if (!bOpen && !m_hFile.IsValid()) return MFW_ERR_NOT_OPEN;
  bOpen = 0;
  int nResult = MFW_OK;
  if (m_hFile.IsValid()) {
    if (!bAbort && !FlushFileBuffers(m_hFile.Get())) nResult = MFW_ERR_WRITE;
    if (!m_hFile.Close() && !bAbort && nResult == MFW_OK) nResult = MFW_ERR_WRITE;
  }
  if (!bAbort && nResult == MFW_OK) nResult = m_nFirstError;
  m_nFirstError = MFW_OK;
  return nResult;
}
