// CDiskFile: a file object over a system file handle, raising error objects on failure.
#pragma once

#include "base/time_value.h"
#include "base/wstring.h"
#include "platform/windef.h"

class CErrorObject;

// Open flags (a bit set).
inline constexpr UINT DISKFILE_READ = 0x0000;       // access (flags & 3): read
inline constexpr UINT DISKFILE_WRITE = 0x0001;      // write
inline constexpr UINT DISKFILE_READWRITE = 0x0002;  // read and write
inline constexpr UINT DISKFILE_NO_ACCESS = 0x0003;  // no access requested
inline constexpr UINT DISKFILE_ACCESS_MASK = 0x0003;
inline constexpr UINT DISKFILE_SHARE_READ = 0x0020;       // sharing (flags & 0x70): others may read
inline constexpr UINT DISKFILE_SHARE_WRITE = 0x0030;      // others may write
inline constexpr UINT DISKFILE_SHARE_READWRITE = 0x0040;  // others may read and write
inline constexpr UINT DISKFILE_SHARE_MASK = 0x0070;       // any other value: no sharing
inline constexpr UINT DISKFILE_NO_INHERIT = 0x0080;
inline constexpr UINT DISKFILE_CREATE = 0x1000;         // CREATE_ALWAYS; without it the file must exist
inline constexpr UINT DISKFILE_KEEP_CONTENTS = 0x2000;  // with DISKFILE_CREATE: OPEN_ALWAYS

// What CDiskFile reports about a file. A missing creation or access time takes the last-write time.
struct FileStatus {
  CTimeValue tmCreate;
  CTimeValue tmLastWrite;
  CTimeValue tmLastAccess;
  ULONGLONG nSize = 0;
  DWORD dwAttributes = 0;  // 0 when unknown
  WCHAR szFullName[MAX_PATH] = {};
};

// Failures of Read, Write, Seek, GetPosition, SetLength, GetLength, Flush and Close raise 46014
// (a short write 46022) to the thread's error frame; when the thread has none the operation
// returns (0 for the counts and positions) and the caller goes on. Open never raises: it reports
// through an optional error record. The destructor and Abort never raise. One thread at a time.
class CDiskFile {
 public:
  CDiskFile() noexcept = default;
  CDiskFile(const CDiskFile&) = delete;
  CDiskFile& operator=(const CDiskFile&) = delete;

  // Virtual operations in the system's slot order.
  virtual DWORD GetPosition() const;
  // The part of the path after the last "\", "/" or ":".
  virtual CWString GetFileName() const;
  // The part of the path after the last "\".
  virtual CWString GetFileTitle() const;
  virtual CWString GetFilePath() const;
  virtual void SetFilePath(LPCWSTR pszPath);
  // On a closed object: stores the path and opens as the DISKFILE_* flags say (files are created
  // FILE_ATTRIBUTE_NORMAL). FALSE on failure, with pError (when given) filled with 46014 and no
  // details; nothing is raised.
  virtual BOOL Open(LPCWSTR pszPath, UINT nOpenFlags, CErrorObject* pError = nullptr);
  // nOrigin FILE_BEGIN, FILE_CURRENT or FILE_END; returns the new position.
  virtual DWORD Seek(LONG nDistance, DWORD nOrigin);
  virtual void SetLength(DWORD nNewLength);
  // Restores the position afterwards.
  virtual DWORD GetLength() const;
  // Returns the bytes read (0 at the end, and at once for 0 bytes).
  virtual UINT Read(void* pBuffer, UINT nCount);
  // 0 bytes does nothing. Fewer bytes written than asked (a full storage) raises 46022.
  virtual void Write(const void* pBuffer, UINT nCount);
  // Closes without ever raising.
  virtual void Abort() noexcept;
  // Nothing when closed.
  virtual void Flush();
  // Closes the handle when open, marks the object closed and clears the path; a failed close
  // raises 46014 after that.
  virtual void Close();
  // Closes the file when open and the close-on-destroy flag is set, without raising.
  virtual ~CDiskFile();
  // Kept for the shape of the operation table; always 0.
  virtual DWORD Reserved() const noexcept { return 0; }

  // Fills status (only the path when the file is closed); FALSE when the times or the size cannot
  // be read.
  BOOL GetStatus(FileStatus& status) const;
  BOOL IsOpen() const noexcept { return m_hFile != INVALID_HANDLE_VALUE; }
  HANDLE GetHandle() const noexcept { return m_hFile; }

 private:
  BOOL CloseHandleNoRaise() noexcept;

  HANDLE m_hFile = INVALID_HANDLE_VALUE;
  BOOL m_bCloseOnDelete = FALSE;
  CWString m_strFileName;
};
