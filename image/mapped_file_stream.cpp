// CMappedFileStream: maps a file read-only and hands out pointers into the view.
#include "image/mapped_file_stream.h"

#include "base/string_ids.h"
#include "image/codec_error.h"
#include "image/codec_ids.h"
#include "platform/fileapi.h"
#include "platform/kernel.h"

namespace {

bool IsValid(HANDLE h) {
  return h != INVALID_HANDLE_VALUE && h != nullptr;
}

// The attribute bits CreateFileForMappingW accepts from the file's own attributes.
constexpr DWORD kMappingAttributeMask = 0xA7;

}  // namespace

CMappedFileStream::~CMappedFileStream() {
  Close();
}

void CMappedFileStream::Close() {
  if (m_pView) UnmapViewOfFile(m_pView);
  if (IsValid(m_hMapping)) CloseHandle(m_hMapping);
  if (IsValid(m_hFile)) CloseHandle(m_hFile);
  m_pView = nullptr;
  m_hMapping = INVALID_HANDLE_VALUE;
  m_hFile = INVALID_HANDLE_VALUE;
  m_strPath = CWString();
  CImageStream::Close();
}

const BYTE* CMappedFileStream::Peek(DWORD& dwCount) {
  if (dwCount > GetRemaining()) dwCount = GetRemaining();
  return GetCurrent();
}

const BYTE* CMappedFileStream::GetCurrent() {
  return m_pView ? m_pView + GetPosition() : nullptr;
}

const BYTE* CMappedFileStream::Read(DWORD n) {
  const DWORD dwOld = GetPosition();
  if (!SetPosition(static_cast<int64_t>(dwOld) + n) || !m_pView) return nullptr;
  return m_pView + dwOld;
}

bool CMappedFileStream::Fail(DWORD dwMessage) {
  Close();
  return RaiseCodecError(dwMessage, 0, 0, 0, 0);
}

bool CMappedFileStream::Open(LPCWSTR pszPath) {
  Close();
  if (!pszPath || !pszPath[0]) return RaiseCodecError(IDS_ERR_BAD_ARGUMENT, 0, 0, 0, 0);
  m_strPath = CWString(pszPath);

  const DWORD dwAttributes = GetFileAttributesW(pszPath);
  if (dwAttributes == INVALID_FILE_ATTRIBUTES || (dwAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    return Fail(IDS_ERR_FILE_NOT_FOUND);
  }
  m_hFile = CreateFileForMappingW(pszPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  dwAttributes & kMappingAttributeMask, nullptr);
  if (!IsValid(m_hFile)) return Fail(IDS_ERR_FILE);

  DWORD dwSizeHigh = 0;
  const DWORD dwSize = GetFileSize(m_hFile, &dwSizeHigh);
  // Stream positions are 32-bit: a file of 4 GiB or more cannot be read.
  if ((dwSize == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) || dwSizeHigh != 0) {
    return Fail(IDS_ERR_FILE);
  }
  m_hMapping = CreateFileMappingW(m_hFile, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (!IsValid(m_hMapping)) return Fail(IDS_ERR_FILE);
  m_pView = static_cast<const BYTE*>(MapViewOfFile(m_hMapping, FILE_MAP_READ, 0, 0, 0));
  if (!m_pView) return Fail(IDS_ERR_FILE);

  Reset(dwSize);
  return true;
}
