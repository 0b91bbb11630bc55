// Capture files written under a temporary name and renamed once complete.
#include "camera/capture_file.h"

#include "base/paths.h"
#include "platform/debug.h"
#include "platform/fileapi.h"
#include "platform/kernel.h"

namespace {

DWORD LastErrorOr(DWORD dwFallback) {
  const DWORD dwError = GetLastError();
  return dwError != 0 ? dwError : dwFallback;
}

// Writes, flushes and closes the temporary file; the first error wins.
DWORD WriteWhole(LPCWSTR pszPath, const BYTE* pData, DWORD nBytes) {
  HANDLE hFile =
      CreateFileW(pszPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (hFile == INVALID_HANDLE_VALUE) return LastErrorOr(ERROR_DISK_FULL);
  DWORD dwError = 0;
  DWORD nWritten = 0;
  if (!WriteFile(hFile, pData, nBytes, &nWritten, nullptr) || nWritten != nBytes)
    dwError = LastErrorOr(ERROR_DISK_FULL);
  if (dwError == 0 && !FlushFileBuffers(hFile)) dwError = LastErrorOr(ERROR_WRITE_FAULT);
  if (!CloseHandle(hFile) && dwError == 0) dwError = LastErrorOr(ERROR_WRITE_FAULT);
  return dwError;
}

bool IsFolder(DWORD dwAttributes) {
  return dwAttributes != INVALID_FILE_ATTRIBUTES && (dwAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

CWString CaptureTempPath(LPCWSTR pszPath) {
  return CWString(pszPath) + CAPTURE_TEMP_SUFFIX;
}

DWORD WriteCaptureFile(LPCWSTR pszPath, const BYTE* pData, DWORD nBytes) {
  const CWString strTemp = CaptureTempPath(pszPath);
  DWORD dwError = WriteWhole(strTemp, pData, nBytes);
  // The fixed names (the repeated capture, a requested name) replace the file of the last shot.
  if (dwError == 0 && GetFileAttributesW(pszPath) != INVALID_FILE_ATTRIBUTES && !DeleteFileW(pszPath))
    dwError = LastErrorOr(ERROR_ACCESS_DENIED);
  if (dwError == 0 && !MoveFileW(strTemp, pszPath)) dwError = LastErrorOr(ERROR_WRITE_FAULT);
  if (dwError != 0) {
    DeleteFileW(strTemp);
    NKDbgPrintfW(u"[Cam-AP] : capture file not written : %s (error %u)", pszPath, dwError);
  }
  return dwError;
}

int RemoveInterruptedCaptures(LPCWSTR pszFolder, int nDepth) {
  CWString strFolder(pszFolder);
  AddTrailingBackslash(strFolder);
  int nRemoved = 0;
  WIN32_FIND_DATAW fd{};
  HANDLE hFind = FindFirstFileW(strFolder + u"*" + CAPTURE_TEMP_SUFFIX, &fd);
  if (hFind != INVALID_HANDLE_VALUE) {
    do {
      if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      const CWString strPath = strFolder + fd.cFileName;
      if (DeleteFileW(strPath)) {
        ++nRemoved;
        NKDbgPrintfW(u"[Cam-AP] : removed the interrupted capture %s", static_cast<LPCWSTR>(strPath));
      } else {
        NKDbgPrintfW(u"[Cam-AP] : cannot remove the interrupted capture %s (error %u)",
                     static_cast<LPCWSTR>(strPath), GetLastError());
      }
    } while (FindNextFileW(hFind, &fd));
    FindClose(hFind);
  }
  if (nDepth <= 0) return nRemoved;
  hFind = FindFirstFileW(strFolder + u"*", &fd);
  if (hFind == INVALID_HANDLE_VALUE) return nRemoved;
  do {
    if (IsFolder(fd.dwFileAttributes))
      nRemoved += RemoveInterruptedCaptures(strFolder + fd.cFileName, nDepth - 1);
  } while (FindNextFileW(hFind, &fd));
  FindClose(hFind);
  return nRemoved;
}
