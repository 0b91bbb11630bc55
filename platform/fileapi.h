// Files, folders, searches, free space and file mappings of the device's file system.
#pragma once

#include "platform/kernel.h"

// Paths are device paths: "\" (or "/") separated, rooted at "\" with or without the leading
// separator ("\My Documents\a.jpg" and "My Documents\a.jpg" are the same file). Names compare
// without regard to case and keep the case they were created with. "." and ".." components are
// refused (ERROR_BAD_PATHNAME); nothing reaches outside the device (ERROR_ACCESS_DENIED).
// The first component names the storage: a storage card's folder ("\Storage Card\...") or main
// memory (everything else). Paths under a removed card do not exist. Writes to write-protected
// storage fail with ERROR_WRITE_PROTECT; writes beyond the free space fail with ERROR_DISK_FULL.
// File handles are process-wide and closed with CloseHandle.

inline constexpr DWORD GENERIC_READ = 0x80000000;
inline constexpr DWORD GENERIC_WRITE = 0x40000000;
inline constexpr DWORD GENERIC_EXECUTE = 0x20000000;
inline constexpr DWORD GENERIC_ALL = 0x10000000;

inline constexpr DWORD FILE_SHARE_READ = 0x00000001;
inline constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
inline constexpr DWORD FILE_SHARE_DELETE = 0x00000004;

inline constexpr DWORD CREATE_NEW = 1;
inline constexpr DWORD CREATE_ALWAYS = 2;
inline constexpr DWORD OPEN_EXISTING = 3;
inline constexpr DWORD OPEN_ALWAYS = 4;
inline constexpr DWORD TRUNCATE_EXISTING = 5;

inline constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
inline constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
inline constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x00000004;
inline constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
inline constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
inline constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;
// A storage card's root folder carries this together with FILE_ATTRIBUTE_DIRECTORY.
inline constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x00000100;
inline constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFF;

inline constexpr DWORD FILE_FLAG_WRITE_THROUGH = 0x80000000;
inline constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000;
inline constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000;
inline constexpr DWORD FILE_FLAG_RANDOM_ACCESS = 0x10000000;
inline constexpr DWORD FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000;

inline constexpr DWORD FILE_BEGIN = 0;
inline constexpr DWORD FILE_CURRENT = 1;
inline constexpr DWORD FILE_END = 2;
inline constexpr DWORD INVALID_SET_FILE_POINTER = 0xFFFFFFFF;
inline constexpr DWORD INVALID_FILE_SIZE = 0xFFFFFFFF;

using PLONG = LONG*;
using PULARGE_INTEGER = ULARGE_INTEGER*;

// Asynchronous file access does not exist on the device; the pointer must be NULL.
struct OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  DWORD Offset;
  DWORD OffsetHigh;
  HANDLE hEvent;
};
using LPOVERLAPPED = OVERLAPPED*;

// A name of a stream device of the device ("WAV1:") opens that device; its handle takes only
// DeviceIoControl and CloseHandle. DeviceIoControl answers FALSE with ERROR_INVALID_HANDLE for any
// other handle; lpOverlapped must be NULL.
BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuf, DWORD nInBufSize, LPVOID lpOutBuf,
                     DWORD nOutBufSize, LPDWORD lpBytesReturned, LPOVERLAPPED lpOverlapped);

// INVALID_HANDLE_VALUE and the last error on failure: ERROR_FILE_NOT_FOUND, ERROR_PATH_NOT_FOUND
// (a missing folder on the way), ERROR_FILE_EXISTS (CREATE_NEW), ERROR_ACCESS_DENIED (a folder,
// or a read-only file opened for writing), ERROR_SHARING_VIOLATION (an open handle of this
// process does not share the access), ERROR_WRITE_PROTECT. CREATE_ALWAYS and OPEN_ALWAYS on an
// existing file succeed with ERROR_ALREADY_EXISTS. Of dwFlagsAndAttributes only
// FILE_ATTRIBUTE_READONLY of a new file is kept; the FILE_FLAG_* hints are accepted.
// hTemplateFile must be NULL.
HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// The same as CreateFileW; the handle can be given to CreateFileMappingW.
HANDLE CreateFileForMappingW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                             LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                             DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// Reading at or past the end succeeds with 0 bytes.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped);
// When the storage runs out, writes what fits, sets *lpNumberOfBytesWritten to that and fails
// with ERROR_DISK_FULL.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped);
// Returns the new position's low 32 bits (the high ones in *lpDistanceToMoveHigh when given),
// INVALID_SET_FILE_POINTER with the last error set on failure (ERROR_NEGATIVE_SEEK before the
// start). A position past the end is allowed; the file grows when written there.
DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod);
// Cuts or extends the file to the current position.
BOOL SetEndOfFile(HANDLE hFile);
// Returns once the file's data and size are on the storage (a crash or power loss keeps them).
BOOL FlushFileBuffers(HANDLE hFile);
// INVALID_FILE_SIZE with the last error set on failure (a size whose low word is 0xFFFFFFFF
// returns that with NO_ERROR).
DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
// Each pointer may be NULL. The creation time is the host's status-change time.
BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                 LPFILETIME lpLastWriteTime);

struct BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
  DWORD dwOID;
};
using LPBY_HANDLE_FILE_INFORMATION = BY_HANDLE_FILE_INFORMATION*;
BOOL GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation);

// A file is FILE_ATTRIBUTE_NORMAL or FILE_ATTRIBUTE_READONLY; a folder FILE_ATTRIBUTE_DIRECTORY
// (with FILE_ATTRIBUTE_TEMPORARY for a card's root). INVALID_FILE_ATTRIBUTES when missing.
DWORD GetFileAttributesW(LPCWSTR lpFileName);
// Keeps FILE_ATTRIBUTE_READONLY; FILE_ATTRIBUTE_NORMAL and FILE_ATTRIBUTE_ARCHIVE clear it.
// FILE_ATTRIBUTE_HIDDEN and FILE_ATTRIBUTE_SYSTEM are not kept by this file system and fail
// with ERROR_NOT_SUPPORTED.
BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);
// ERROR_ACCESS_DENIED for a read-only file or a folder; ERROR_SHARING_VIOLATION while open.
BOOL DeleteFileW(LPCWSTR lpFileName);
// Files and folders; ERROR_ALREADY_EXISTS when the new name exists. A file may move between
// storages (a folder may not: ERROR_NOT_SAME_DEVICE). Within one folder the file has the old name
// or the new one, never neither; the new name is on the storage when the call returns.
BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);
// ERROR_FILE_EXISTS when bFailIfExists and the target exists. A copy that does not fit fails with
// ERROR_DISK_FULL and leaves no target behind.
BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists);
// ERROR_ALREADY_EXISTS, ERROR_PATH_NOT_FOUND (a missing parent).
BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
// ERROR_DIR_NOT_EMPTY; ERROR_ACCESS_DENIED for the root and a card's root.
BOOL RemoveDirectoryW(LPCWSTR lpPathName);

struct WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwOID;
  WCHAR cFileName[MAX_PATH];
};
using LPWIN32_FIND_DATAW = WIN32_FIND_DATAW*;
using WIN32_FIND_DATA = WIN32_FIND_DATAW;

// The last component may hold the wildcards * and ? ("*.*" also matches names without a dot),
// matched without regard to case; entries come in name order, without "." and "..". A search
// lists the folder as it was when FindFirstFileW ran. INVALID_HANDLE_VALUE with
// ERROR_FILE_NOT_FOUND when nothing matches, ERROR_PATH_NOT_FOUND when the folder is missing.
HANDLE FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
// FALSE with ERROR_NO_MORE_FILES past the last entry.
BOOL FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
BOOL FindClose(HANDLE hFindFile);

// The space of the storage that holds lpDirectoryName (an existing folder; a trailing "\" is
// allowed, NULL is the root): a folder on a file system of its own reports that one. Each out
// pointer may be NULL.
BOOL GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                         PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes);

inline constexpr DWORD SEC_COMMIT = 0x08000000;
inline constexpr DWORD FILE_MAP_COPY = 0x0001;
inline constexpr DWORD FILE_MAP_WRITE = 0x0002;
inline constexpr DWORD FILE_MAP_READ = 0x0004;
inline constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;

// hFile a handle from CreateFileW / CreateFileForMappingW, or INVALID_HANDLE_VALUE for memory
// of the given size. flProtect PAGE_READONLY, PAGE_READWRITE or PAGE_WRITECOPY. A size of 0 maps
// the whole file (ERROR_FILE_INVALID for an empty file); a larger size grows a file opened for
// writing. Names are not supported (ERROR_NOT_SUPPORTED). NULL on failure.
HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES lpFileMappingAttributes, DWORD flProtect,
                          DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCWSTR lpName);
// The offset must be a multiple of the allocation granularity (ERROR_MAPPED_ALIGNMENT); 0 bytes
// maps to the end of the mapping. The view stays valid after the mapping handle is closed, until
// UnmapViewOfFile.
LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                     DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap);
BOOL UnmapViewOfFile(LPCVOID lpBaseAddress);
