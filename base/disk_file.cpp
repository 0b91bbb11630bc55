// CDiskFile: open by flags, raising reads and writes, the never-raising release path.
#include "base/disk_file.h"

#include <algorithm>

#include "base/error.h"
#include "base/paths.h"
#include "base/string_ids.h"
#include "platform/debug.h"
#include "platform/fileapi.h"

namespace {

// Wraps one system file handle and turns failing system calls into raised errors. Open maps the
// DISKFILE_* bits through three small helpers to CreateFileW arguments and reports failure by its
// return value, while the I/O methods go through this helper, which logs the system error code and
// raises only the message id. With no error frame on the thread the raise returns, so the code
// after it must still leave the method cleanly. Close, Abort, the destructor and a repeated Open
// share CloseHandleNoRaise, which leaves the object closed with an empty path.
void RaiseFileError(UINT nMessageId, LPCWSTR pszOperation, DWORD dwLastError, LPCWSTR pszPath) {
  NKDbgPrintfW(u"[Camera] : CDiskFile::%s(%s) failed : %lu", pszOperation, pszPath, dwLastError);
  RaiseErrorCode(nMessageId);
}

DWORD AccessOf(UINT nOpenFlags) noexcept {
  switch (nOpenFlags & DISKFILE_ACCESS_MASK) {
    case DISKFILE_READ:
      return GENERIC_READ;
    case DISKFILE_WRITE:
      return GENERIC_WRITE;
    case DISKFILE_READWRITE:
      return GENERIC_READ | GENERIC_WRITE;
    default:
      return 0;
  }
}

// The three share bits form one value and are not tested singly: 0x30 means write sharing although
// it contains the 0x20 of read sharing. Values such as 0 or 0x10 give 0, exclusive use.
DWORD ShareOf(UINT nOpenFlags) noexcept {
  switch (nOpenFlags & DISKFILE_SHARE_MASK) {
    case DISKFILE_SHARE_READ:
      return FILE_SHARE_READ;
    case DISKFILE_SHARE_WRITE:
      return FILE_SHARE_WRITE;
    case DISKFILE_SHARE_READWRITE:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default:
      return 0;
  }
}

// DISKFILE_KEEP_CONTENTS counts only together with DISKFILE_CREATE: 0x3000 gives OPEN_ALWAYS,
// 0x1000 gives CREATE_ALWAYS, which empties an existing file, and 0x2000 alone still gives
// OPEN_EXISTING.
DWORD CreationOf(UINT nOpenFlags) noexcept {
  if (!(nOpenFlags & DISKFILE_CREATE)) return OPEN_EXISTING;
  return (nOpenFlags & DISKFILE_KEEP_CONTENTS) ? OPEN_ALWAYS : CREATE_ALWAYS;
}

bool IsZero(const FILETIME& ft) noexcept {
  return ft.dwLowDateTime == 0 && ft.dwHighDateTime == 0;
}

}  // namespace

CDiskFile::~CDiskFile() {
  if (IsOpen() && m_bCloseOnDelete) CloseHandleNoRaise();
}

DWORD CDiskFile::GetPosition() const {
  DWORD dwPosition = SetFilePointer(m_hFile, 0, nullptr, FILE_CURRENT);
  if (dwPosition == INVALID_SET_FILE_POINTER) {
    RaiseFileError(IDS_ERR_FILE, u"GetPosition", GetLastError(), m_strFileName);
    return 0;
  }
  return dwPosition;
}

CWString CDiskFile::GetFileName() const {
  return GetFileNamePart(m_strFileName);
}

CWString CDiskFile::GetFileTitle() const {
  // Only the backslash splits here, so "D:\pics\a/b.jpg" gives "a/b.jpg", extension included; a
  // negative index means no backslash and returns the whole path.
  int nSplit = m_strFileName.ReverseFind(u'\\');
  return nSplit < 0 ? m_strFileName : m_strFileName.Mid(nSplit + 1);
}

CWString CDiskFile::GetFilePath() const {
  return m_strFileName;
}

void CDiskFile::SetFilePath(LPCWSTR pszPath) {
  // Null and pointer values below 0x10000 (integer ids, not strings) become an empty path instead
  // of being dereferenced; Open then fails without calling CreateFileW.
  m_strFileName = IS_INTRESOURCE(pszPath) ? CWString() : CWString(pszPath);
}

BOOL CDiskFile::Open(LPCWSTR pszPath, UINT nOpenFlags, CErrorObject* pError) {
  // Meant for a closed object; an open one lets go of its handle first instead of leaking it.
  if (IsOpen()) CloseHandleNoRaise();
  m_hFile = INVALID_HANDLE_VALUE;
  m_bCloseOnDelete = FALSE;
  SetFilePath(pszPath);

  SECURITY_ATTRIBUTES sa{sizeof(SECURITY_ATTRIBUTES), nullptr,
                         (nOpenFlags & DISKFILE_NO_INHERIT) ? FALSE : TRUE};
  HANDLE hFile = m_strFileName.IsEmpty()
                     ? INVALID_HANDLE_VALUE
                     : CreateFileW(m_strFileName, AccessOf(nOpenFlags), ShareOf(nOpenFlags), &sa,
                                   CreationOf(nOpenFlags), FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) {
    NKDbgPrintfW(u"[Camera] : CDiskFile::Open(%s, 0x%x) failed : %lu", static_cast<LPCWSTR>(m_strFileName),
                 nOpenFlags, GetLastError());
    SetError(pError, IDS_ERR_FILE);
    return FALSE;
  }
  m_hFile = hFile;
  m_bCloseOnDelete = TRUE;
  return TRUE;
}

DWORD CDiskFile::Seek(LONG nDistance, DWORD nOrigin) {
  DWORD dwPosition = SetFilePointer(m_hFile, nDistance, nullptr, nOrigin);
  if (dwPosition == INVALID_SET_FILE_POINTER) {
    RaiseFileError(IDS_ERR_FILE, u"Seek", GetLastError(), m_strFileName);
    return 0;
  }
  return dwPosition;
}

void CDiskFile::SetLength(DWORD nNewLength) {
  // With the high part given the distance is unsigned, so every 32-bit length can be set.
  LONG nHigh = 0;
  // As a LONG, 0x80000000 is negative; paired with a high part of 0 it is read as 2147483648. The
  // file pointer stays at the new end, so a caller that needs its old position must seek back.
  DWORD dwPosition = SetFilePointer(m_hFile, static_cast<LONG>(nNewLength), &nHigh, FILE_BEGIN);
  if (dwPosition == INVALID_SET_FILE_POINTER || !SetEndOfFile(m_hFile)) {
    RaiseFileError(IDS_ERR_FILE, u"SetLength", GetLastError(), m_strFileName);
  }
}

DWORD CDiskFile::GetLength() const {
  // The length is measured by moving the handle's own file pointer to the end, so the old position
  // is saved first; without the move back the next Read or Write would carry on at the end.
  DWORD dwPosition = SetFilePointer(m_hFile, 0, nullptr, FILE_CURRENT);
  DWORD dwEnd = dwPosition == INVALID_SET_FILE_POINTER ? INVALID_SET_FILE_POINTER
                                                       : SetFilePointer(m_hFile, 0, nullptr, FILE_END);
  LONG nHigh = 0;
  if (dwEnd == INVALID_SET_FILE_POINTER || SetFilePointer(m_hFile, static_cast<LONG>(dwPosition), &nHigh,
                                                          FILE_BEGIN) == INVALID_SET_FILE_POINTER) {
    RaiseFileError(IDS_ERR_FILE, u"GetLength", GetLastError(), m_strFileName);
    return 0;
  }
  return dwEnd;
}

UINT CDiskFile::Read(void* pBuffer, UINT nCount) {
  if (nCount == 0) return 0;
  DWORD dwRead = 0;
  if (!pBuffer) {
    RaiseFileError(IDS_ERR_FILE, u"Read", ERROR_INVALID_PARAMETER, m_strFileName);
    return 0;
  }
  if (!ReadFile(m_hFile, pBuffer, nCount, &dwRead, nullptr)) {
    RaiseFileError(IDS_ERR_FILE, u"Read", GetLastError(), m_strFileName);
    return 0;
  }
  return std::min<UINT>(dwRead, nCount);
}

void CDiskFile::Write(const void* pBuffer, UINT nCount) {
  if (nCount == 0) return;
  if (!pBuffer) {
    RaiseFileError(IDS_ERR_FILE, u"Write", ERROR_INVALID_PARAMETER, m_strFileName);
    return;
  }
  DWORD dwWritten = 0;
  if (!WriteFile(m_hFile, pBuffer, nCount, &dwWritten, nullptr)) {
    // A full storage writes what fits and fails; that is the short write of the system.
    DWORD dwError = GetLastError();
    RaiseFileError(dwError == ERROR_DISK_FULL ? IDS_ERR_DISK_FULL : IDS_ERR_FILE, u"Write", dwError,
                   m_strFileName);
    return;
  }
  // WriteFile can also succeed with fewer bytes: 100 of 512 written is reported as a full disk,
  // since Write returns no count that a caller could check.
  if (dwWritten < nCount) RaiseFileError(IDS_ERR_DISK_FULL, u"Write", ERROR_DISK_FULL, m_strFileName);
}

BOOL CDiskFile::CloseHandleNoRaise() noexcept {
  BOOL bClosed = TRUE;
  if (IsOpen()) bClosed = CloseHandle(m_hFile);
  m_hFile = INVALID_HANDLE_VALUE;
  m_bCloseOnDelete = FALSE;
  m_strFileName.Empty();
  return bClosed;
}

void CDiskFile::Abort() noexcept {
  CloseHandleNoRaise();
}

void CDiskFile::Flush() {
  if (!IsOpen()) return;
  if (!FlushFileBuffers(m_hFile)) RaiseFileError(IDS_ERR_FILE, u"Flush", GetLastError(), m_strFileName);
}

void CDiskFile::Close() {
  // Copied first because CloseHandleNoRaise empties m_strFileName and a failure still has to be
  // logged with its path.
  CWString strPath = m_strFileName;
  if (!CloseHandleNoRaise()) RaiseFileError(IDS_ERR_FILE, u"Close", GetLastError(), strPath);
}

BOOL CDiskFile::GetStatus(FileStatus& status) const {
  status = FileStatus{};
  int nPath = std::min(m_strFileName.GetLength(), static_cast<int>(MAX_PATH) - 1);
  std::copy_n(static_cast<LPCWSTR>(m_strFileName), nPath, status.szFullName);
  status.szFullName[nPath] = 0;
  if (!IsOpen()) return TRUE;

  FILETIME ftCreate{}, ftAccess{}, ftWrite{};
  if (!GetFileTime(m_hFile, &ftCreate, &ftAccess, &ftWrite)) return FALSE;
  DWORD dwHigh = 0;
  // 0xFFFFFFFF is both the failure value and a valid low half, so only the last error tells them
  // apart; it is cleared to keep an earlier code from being taken for a failure. A size of
  // 0x1FFFFFFFF has that low half and is accepted.
  SetLastError(NO_ERROR);
  DWORD dwLow = GetFileSize(m_hFile, &dwHigh);
  if (dwLow == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return FALSE;
  status.nSize = (static_cast<ULONGLONG>(dwHigh) << 32) | dwLow;
  status.tmLastWrite = CTimeValue(ftWrite);
  status.tmCreate = IsZero(ftCreate) ? status.tmLastWrite : CTimeValue(ftCreate);
  status.tmLastAccess = IsZero(ftAccess) ? status.tmLastWrite : CTimeValue(ftAccess);
  DWORD dwAttributes = GetFileAttributesW(m_strFileName);
  status.dwAttributes = dwAttributes == INVALID_FILE_ATTRIBUTES ? 0 : dwAttributes;
  return TRUE;
}
