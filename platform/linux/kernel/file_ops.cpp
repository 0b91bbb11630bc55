// Operations on files and folders by path: attributes, delete, move, copy, folders, free space.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "platform/fileapi.h"
#include "platform/linux/kernel/kernel_internal.h"
#include "platform/linux/kernel/utf.h"

namespace platform {

namespace {

// Carries out path-based file calls on the host's file system. A device path is first mapped by
// devicePathToHost, then the roots and the program's own file are turned away, the host entry is
// examined, and storageWriteError is asked before anything on the disk changes. Calls that free or
// move data keep the storage accounts in step through reserveStorage and releaseStorage, and
// fileInUse brings in the sharing rules of the open handles. CopyFileW works through the handle
// functions instead, so it gets their sharing and space checks. Failures leave their reason in the
// last error.
BOOL fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The error for a path that does not exist: a missing folder on the way or the last component.
DWORD missingError(const HostPath& hp) {
  // Only the direct parent is examined. For "\a\b.txt" a missing or non-folder "a" gives
  // ERROR_PATH_NOT_FOUND, while an existing folder "a" without "b.txt" gives ERROR_FILE_NOT_FOUND.
  struct stat parent {};
  if (stat(hp.path.parent_path().c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode))
    return ERROR_PATH_NOT_FOUND;
  return ERROR_FILE_NOT_FOUND;
}

bool parentIsFolder(const HostPath& hp) {
  struct stat parent {};
  return stat(hp.path.parent_path().c_str(), &parent) == 0 && S_ISDIR(parent.st_mode);
}

bool isAncestor(const std::filesystem::path& ancestor, const std::filesystem::path& path) {
  // Compares whole components, so "/fs/ab" is not taken to lie under "/fs/a" as a plain text
  // prefix would be. Equal paths also count as ancestor and descendant, which is why MoveFileW
  // excludes the same entry separately.
  auto p = path.begin();
  for (auto a = ancestor.begin(); a != ancestor.end(); ++a, ++p) {
    if (p == path.end() || *p != *a) return false;
  }
  return true;
}

// Makes a change of the folder's entries (a rename, a new name) reach the disk.
void syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The rename has already happened by now, so a folder that cannot be opened or flushed does not
  // turn the move into a failure.
  if (fd < 0) return;
  if (fsync(fd) != 0) traceKernel(u"MoveFileW: the folder's entries could not be flushed");
  close(fd);
}

}  // namespace

}  // namespace platform

using namespace platform;

DWORD GetFileAttributesW(LPCWSTR lpFileName) {
  const HostPath hp = devicePathToHost(lpFileName);
  if (!hp.ok()) {
    SetLastError(hp.error);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (hp.isDeviceRoot) return FILE_ATTRIBUTE_DIRECTORY;
  if (hp.isStorageRoot) return FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY;
  struct stat st {};
  if (stat(hp.path.c_str(), &st) != 0) {
    SetLastError(missingError(hp));
    return INVALID_FILE_ATTRIBUTES;
  }
  // The program's file reports read-only whatever its host permissions are, in line with the
  // refusals to change it elsewhere.
  if (hp.isProgram) return FILE_ATTRIBUTE_READONLY;
  return attributesFromMode(st.st_mode);
}

BOOL SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes) {
  const HostPath hp = devicePathToHost(lpFileName);
  if (!hp.ok()) return fail(hp.error);
  if (hp.isDeviceRoot || hp.isStorageRoot || hp.isProgram) return fail(ERROR_ACCESS_DENIED);
  struct stat st {};
  if (stat(hp.path.c_str(), &st) != 0) return fail(missingError(hp));
  if (dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_TEMPORARY)) {
    traceKernel(u"SetFileAttributesW: hidden, system and temporary attributes are not kept on this device");
    return fail(ERROR_NOT_SUPPORTED);
  }
  const bool readOnly = (dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  // Folders have no read-only state here: asking for one fails, and clearing it succeeds without
  // touching the host.
  if (S_ISDIR(st.st_mode)) return readOnly ? fail(ERROR_NOT_SUPPORTED) : TRUE;
  if (const DWORD error = storageWriteError(hp.root)) return fail(error);
  // Read-only takes away the write bits of owner, group and others, while clearing it gives back
  // only the owner's: 0644 becomes 0444, and 0444 becomes 0644. The later mask with 07777 drops
  // the file type bits that st_mode also carries.
  const mode_t mode = readOnly ? (st.st_mode & 07555) : (st.st_mode | S_IWUSR);
  if (chmod(hp.path.c_str(), mode & 07777) != 0) return fail(errorFromErrno(errno));
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR lpFileName) {
  const HostPath hp = devicePathToHost(lpFileName);
  if (!hp.ok()) return fail(hp.error);
  if (hp.isDeviceRoot || hp.isStorageRoot || hp.isProgram) return fail(ERROR_ACCESS_DENIED);
  struct stat st {};
  if (stat(hp.path.c_str(), &st) != 0) return fail(missingError(hp));
  if (S_ISDIR(st.st_mode)) return fail(ERROR_ACCESS_DENIED);
  if (const DWORD error = storageWriteError(hp.root)) return fail(error);
  // On the host, unlink depends on the folder's permissions and not on the file's, so the
  // read-only attribute has to be enforced here.
  if (attributesFromMode(st.st_mode) & FILE_ATTRIBUTE_READONLY) return fail(ERROR_ACCESS_DENIED);
  if (fileInUse(st.st_dev, st.st_ino)) return fail(ERROR_SHARING_VIOLATION);
  if (unlink(hp.path.c_str()) != 0) return fail(errorFromErrno(errno));
  // With another hard link left the data stays on the disk, so space is given back only when the
  // last name goes.
  if (st.st_nlink <= 1) releaseStorage(hp.root, static_cast<uint64_t>(st.st_size));
  return TRUE;
}

BOOL MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName) {
  const HostPath from = devicePathToHost(lpExistingFileName);
  if (!from.ok()) return fail(from.error);
  const HostPath to = devicePathToHost(lpNewFileName);
  if (!to.ok()) return fail(to.error);
  if (from.isDeviceRoot || from.isStorageRoot || from.isProgram || to.isDeviceRoot || to.isStorageRoot ||
      to.isProgram) {
    return fail(ERROR_ACCESS_DENIED);
  }
  struct stat st {};
  if (stat(from.path.c_str(), &st) != 0) return fail(missingError(from));
  struct stat target {};
  const bool targetExists = stat(to.path.c_str(), &target) == 0;
  // Only a change of case names the same entry again.
  const bool sameEntry = targetExists && target.st_dev == st.st_dev && target.st_ino == st.st_ino;
  // The host's rename would silently replace an existing file, so an occupied target has to be
  // refused beforehand.
  if (targetExists && !sameEntry) return fail(ERROR_ALREADY_EXISTS);
  if (!parentIsFolder(to)) return fail(ERROR_PATH_NOT_FOUND);
  for (const HostPath* hp : {&from, &to}) {
    if (const DWORD error = storageWriteError(hp->root)) return fail(error);
  }
  const bool folder = S_ISDIR(st.st_mode);
  // A folder cannot move into itself, such as "\A" to "\A\B". A change of case passes, since there
  // both paths lead to the same entry.
  if (folder && isAncestor(from.path, to.path) && !sameEntry) return fail(ERROR_ACCESS_DENIED);
  if (!folder && fileInUse(st.st_dev, st.st_ino)) return fail(ERROR_SHARING_VIOLATION);
  const bool crossStorage = !equalsNoCase(from.root, to.root);
  if (crossStorage && folder) return fail(ERROR_NOT_SAME_DEVICE);
  const auto size = static_cast<uint64_t>(st.st_size);
  if (crossStorage) {
    // The target storage must take the whole size before the rename. A grant may be partial: if 60
    // of 100 bytes are granted, those 60 go back and the move fails with nothing moved.
    const uint64_t granted = reserveStorage(to.root, size);
    if (granted < size) {
      releaseStorage(to.root, granted);
      return fail(ERROR_DISK_FULL);
    }
  }
  std::filesystem::path destination = to.path;
  // The mapping matched the existing entry without regard to case, so to.path carries the old
  // spelling. For "a.jpg" to "A.JPG" the last component must come from the caller's text, or the
  // rename would change nothing.
  if (sameEntry) {
    // Renaming to another case: the host name takes the spelling given.
    std::u16string_view given(lpNewFileName);
    const size_t slash = given.find_last_of(u"\\/");
    if (slash != std::u16string_view::npos) given = given.substr(slash + 1);
    destination = to.path.parent_path() / toUtf8(given);
  }
  if (rename(from.path.c_str(), destination.c_str()) != 0) {
    // Saved at once, because releaseStorage may overwrite errno.
    const int error = errno;
    if (crossStorage) releaseStorage(to.root, size);
    return fail(errorFromErrno(error));
  }
  if (crossStorage) releaseStorage(from.root, size);
  // The new name is on the disk when the call returns, as a flushed file's data is.
  syncFolder(destination.parent_path());
  // A move between folders changes the entries of both, so the one left behind is flushed too.
  if (from.path.parent_path() != destination.parent_path()) syncFolder(from.path.parent_path());
  return TRUE;
}

BOOL CopyFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName, BOOL bFailIfExists) {
  const DWORD sourceAttributes = GetFileAttributesW(lpExistingFileName);
  if (sourceAttributes == INVALID_FILE_ATTRIBUTES) return FALSE;
  if (sourceAttributes & FILE_ATTRIBUTE_DIRECTORY) return fail(ERROR_ACCESS_DENIED);
  // Sharing only reads keeps writers in this process out during the copy. It also stops a copy
  // onto itself: the target's open for writing meets this handle and fails with a sharing
  // violation before anything is truncated.
  HANDLE source =
      CreateFileW(lpExistingFileName, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (source == INVALID_HANDLE_VALUE) return FALSE;
  const DWORD disposition = bFailIfExists ? CREATE_NEW : CREATE_ALWAYS;
  HANDLE target = CreateFileW(lpNewFileName, GENERIC_WRITE, 0, nullptr, disposition, 0, nullptr);
  if (target == INVALID_HANDLE_VALUE) {
    // The reason is read before the source is closed, since CloseHandle may change the last error.
    const DWORD error = GetLastError();
    CloseHandle(source);
    return fail(error);
  }
  std::vector<BYTE> buffer(256 * 1024);
  DWORD error = NO_ERROR;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(source, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) {
      error = GetLastError();
      break;
    }
    if (got == 0) break;
    DWORD written = 0;
    if (!WriteFile(target, buffer.data(), got, &written, nullptr)) {
      error = GetLastError();
      break;
    }
  }
  FILETIME writeTime{};
  GetFileTime(source, nullptr, nullptr, &writeTime);
  // Both handles must be closed before the clean-up below: the target was opened without sharing,
  // so DeleteFileW would find it in use and leave the partial copy.
  CloseHandle(source);
  CloseHandle(target);
  if (error != NO_ERROR) {
    // No half copy stays behind.
    DeleteFileW(lpNewFileName);
    return fail(error);
  }
  // The copy keeps the original's last-write time and read-only attribute.
  const HostPath hp = devicePathToHost(lpNewFileName);
  if (hp.ok()) {
    const uint64_t v = (static_cast<uint64_t>(writeTime.dwHighDateTime) << 32) | writeTime.dwLowDateTime;
    // Moves the count of 100 ns steps from the FILETIME start in 1601 to the Unix start in 1970. A
    // result of 15000000 becomes 1 second and 500000000 nanoseconds. The access time is left alone
    // by UTIME_OMIT.
    const uint64_t unix100ns = v - 116444736000000000ull;
    const timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT},
                               {.tv_sec = static_cast<time_t>(unix100ns / 10000000),
                                .tv_nsec = static_cast<long>(unix100ns % 10000000 * 100)}};
    utimensat(AT_FDCWD, hp.path.c_str(), times, 0);
    if (sourceAttributes & FILE_ATTRIBUTE_READONLY)
      SetFileAttributesW(lpNewFileName, FILE_ATTRIBUTE_READONLY);
  }
  SetLastError(NO_ERROR);
  return TRUE;
}

BOOL CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES) {
  const HostPath hp = devicePathToHost(lpPathName);
  if (!hp.ok()) return fail(hp.error);
  if (hp.isDeviceRoot || hp.isStorageRoot || hp.isProgram) return fail(ERROR_ALREADY_EXISTS);
  struct stat st {};
  // lstat does not follow links, so a symbolic link whose target is gone still counts as an
  // existing name.
  if (lstat(hp.path.c_str(), &st) == 0) return fail(ERROR_ALREADY_EXISTS);
  if (!parentIsFolder(hp)) return fail(ERROR_PATH_NOT_FOUND);
  if (const DWORD error = storageWriteError(hp.root)) return fail(error);
  // Another process may create the name after the check above. EEXIST is translated here because
  // errorFromErrno would give ERROR_FILE_EXISTS, not the code this call uses for an existing
  // folder.
  if (mkdir(hp.path.c_str(), 0777) != 0)
    return fail(errno == EEXIST ? ERROR_ALREADY_EXISTS : errorFromErrno(errno));
  return TRUE;
}

BOOL RemoveDirectoryW(LPCWSTR lpPathName) {
  const HostPath hp = devicePathToHost(lpPathName);
  if (!hp.ok()) return fail(hp.error);
  if (hp.isDeviceRoot || hp.isStorageRoot || hp.isProgram) return fail(ERROR_ACCESS_DENIED);
  struct stat st {};
  if (stat(hp.path.c_str(), &st) != 0) return fail(missingError(hp));
  if (!S_ISDIR(st.st_mode)) return fail(ERROR_DIRECTORY);
  if (const DWORD error = storageWriteError(hp.root)) return fail(error);
  // The host may report a folder with content as either ENOTEMPTY or EEXIST, and both mean the
  // same here.
  if (rmdir(hp.path.c_str()) != 0) {
    return fail(errno == ENOTEMPTY || errno == EEXIST ? ERROR_DIR_NOT_EMPTY : errorFromErrno(errno));
  }
  return TRUE;
}

BOOL GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                         PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes) {
  const HostPath hp = devicePathToHost(lpDirectoryName ? lpDirectoryName : u"\\");
  // A null name asks about the root, which is main memory. The call expects a folder, so a missing
  // last component is reported as a missing path.
  if (!hp.ok()) return fail(hp.error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : hp.error);
  struct stat st {};
  if (stat(hp.path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return fail(ERROR_PATH_NOT_FOUND);
  const StorageSpace space = storageSpace(hp.root, hp.path);
  if (lpFreeBytesAvailableToCaller) lpFreeBytesAvailableToCaller->QuadPart = space.freeBytes;
  if (lpTotalNumberOfBytes) lpTotalNumberOfBytes->QuadPart = space.totalBytes;
  if (lpTotalNumberOfFreeBytes) lpTotalNumberOfFreeBytes->QuadPart = space.freeBytes;
  return TRUE;
}
