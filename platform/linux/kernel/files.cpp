// File handles (open, read, write, seek, size, times) and file mappings.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <map>
#include <mutex>
#include <optional>

#include "platform/fileapi.h"
#include "platform/linux/kernel/kernel_internal.h"
#include "platform/linux/kernel/stream_devices.h"

namespace platform {

namespace {

// Implements file handles and file mappings on top of host descriptors. openFile validates the
// request, maps the path, checks sharing against the process-wide table and registers a FileObject
// there; the object's destructor removes that entry and closes the descriptor. Reads and writes
// use the object's own position under its mutex, and growth is reserved from the storage before
// the host file changes. A mapping holds its file and a view holds its mapping, so either handle
// may be closed while a view is in use. The file's helpers also serve the path operations with
// error, attribute and time conversion.
constexpr uint64_t kUnixEpochIn100ns = 116444736000000000ull;
// View offsets must be multiples of this, 64 KiB, even where the host's page size would allow
// finer steps.
constexpr uint64_t kMappingGranularity = 64 * 1024;

// The sharing terms of one open handle. The owner pointer is only compared, never followed; it
// tells apart several opens of the same file when one of them ends.
struct ShareEntry {
  const void* owner;
  DWORD access;
  DWORD share;
};

// Open files of this process by host identity, for the sharing rules.
struct ShareTable {
  std::mutex mutex;
  // Keyed by device and inode, so different spellings or hard links of one file meet under the
  // same key. It is a multimap because a file can be open several times at once.
  std::multimap<std::pair<dev_t, ino_t>, ShareEntry> open;
};

ShareTable& shareTable() {
  // Allocated once and never destroyed, so a FileObject released late in process exit can still
  // lock the table.
  static ShareTable* t = new ShareTable();
  return *t;
}

// Handles without data access (attribute queries) neither block nor are blocked.
bool conflicts(const ShareEntry& existing, DWORD access, DWORD share) {
  if (existing.access == 0 || access == 0) return false;
  // Both directions must agree: the old handle has to share what the new one wants, and the new
  // one has to share what the old one holds. With an existing reader that shares only reads, a new
  // open for writing fails on the second test.
  return ((access & GENERIC_READ) && !(existing.share & FILE_SHARE_READ)) ||
         ((access & GENERIC_WRITE) && !(existing.share & FILE_SHARE_WRITE)) ||
         ((existing.access & GENERIC_READ) && !(share & FILE_SHARE_READ)) ||
         ((existing.access & GENERIC_WRITE) && !(share & FILE_SHARE_WRITE));
}

// One open file, owned through shared pointers. The descriptor lives exactly as long as the
// object, so a call that has looked up the handle can finish even if another thread closes it
// meanwhile.
class FileObject final : public KernelObject {
 public:
  FileObject(int fd, DWORD access, DWORD share, std::u16string root, std::u16string name, dev_t dev,
             ino_t ino)
      : fd(fd),
        access(access),
        share(share),
        root(std::move(root)),
        name(std::move(name)),
        dev(dev),
        ino(ino) {}
  ~FileObject() override {
    {
      // The entry goes before the descriptor is closed. While the descriptor is open the host
      // cannot give the inode number to a new file, so the key cannot come to mean another file.
      // No caller may hold the table's mutex when the last reference drops, as it is taken here.
      ShareTable& t = shareTable();
      std::lock_guard lock(t.mutex);
      auto [first, last] = t.open.equal_range({dev, ino});
      for (auto it = first; it != last; ++it) {
        if (it->second.owner == this) {
          t.open.erase(it);
          break;
        }
      }
    }
    close(fd);
  }
  std::string_view kind() const override { return "file"; }

  const int fd;
  const DWORD access;
  const DWORD share;
  const std::u16string root;
  const std::u16string name;  // the last component of the path it was opened by
  const dev_t dev;
  const ino_t ino;
  std::mutex mutex;  // guards position and the size checks of writes
  // The file pointer of this handle. Transfers pass it to pread and pwrite, so the host's own
  // offset plays no part.
  uint64_t position = 0;
  uint64_t written = 0;  // bytes written through this handle, for the write fault
};

// Backed either by an open file or by an anonymous memory descriptor. Only the latter is closed
// here, since the file's descriptor belongs to its FileObject.
class MappingObject final : public KernelObject {
 public:
  ~MappingObject() override {
    if (memoryFd >= 0) close(memoryFd);
  }
  std::string_view kind() const override { return "file mapping"; }
  [[nodiscard]] int fd() const { return file ? file->fd : memoryFd; }

  std::shared_ptr<FileObject> file;  // keeps the file open (and its sharing) while mapped
  int memoryFd = -1;
  uint64_t size = 0;
  DWORD protect = PAGE_READONLY;
};

// What UnmapViewOfFile needs but is not given: the length for munmap. The mapping pointer keeps
// the backing object alive after its handle is closed.
struct View {
  size_t length;
  std::shared_ptr<MappingObject> mapping;
};

struct ViewTable {
  std::mutex mutex;
  // Keyed by the start address of the view.
  std::map<uintptr_t, View> views;
};

ViewTable& viewTable() {
  // Like the share table, it is never destroyed, so views can still be unmapped during process
  // exit.
  static ViewTable* t = new ViewTable();
  return *t;
}

std::shared_ptr<FileObject> fileFromHandle(HANDLE h) {
  // The typed lookup gives nothing for a handle of another kind, so an event or a mapping passed
  // as a file also ends in ERROR_INVALID_HANDLE.
  auto file = lookupHandleAs<FileObject>(h);
  if (!file) SetLastError(ERROR_INVALID_HANDLE);
  return file;
}

// The file behind a ReadFile/WriteFile call, after the checks both share: a valid handle, no
// overlapped request, a buffer for a non-empty transfer and the access the call needs.
std::shared_ptr<FileObject> transferFile(HANDLE h, LPCVOID buffer, DWORD count, LPOVERLAPPED overlapped,
                                         DWORD access) {
  auto f = fileFromHandle(h);
  if (!f) return nullptr;
  // A null buffer is accepted for a transfer of zero bytes.
  if (overlapped || (!buffer && count > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!(f->access & access)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  return f;
}

HANDLE failFile(DWORD error) {
  SetLastError(error);
  return INVALID_HANDLE_VALUE;
}

bool fileSize(int fd, uint64_t& size) {
  struct stat st {};
  // On failure errno is left for the caller to translate, and size is not touched.
  if (fstat(fd, &st) != 0) return false;
  size = static_cast<uint64_t>(st.st_size);
  return true;
}

FILETIME toFileTime(uint64_t v) {
  return FILETIME{.dwLowDateTime = static_cast<DWORD>(v), .dwHighDateTime = static_cast<DWORD>(v >> 32)};
}

struct HostTimes {
  uint64_t creation, access, write;
};

bool hostTimes(int fd, HostTimes& times) {
  struct statx sx {};
  // The empty path with AT_EMPTY_PATH asks about the descriptor itself, so the answer stays right
  // after the file has been renamed.
  if (statx(fd, "", AT_EMPTY_PATH, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  // Not every host file system records a birth time. Without one, the time of the last status
  // change stands in for the creation time.
  const statx_timestamp created = (sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime;
  times.creation = fileTimeFromHost(created.tv_sec, created.tv_nsec);
  times.access = fileTimeFromHost(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
  times.write = fileTimeFromHost(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  return true;
}

// Grows or cuts the file to newSize, taking or giving back the storage's space.
bool resizeFile(FileObject& f, uint64_t newSize) {
  // Callers hold the file's mutex, so no write through this handle changes the size between the
  // query and the cut.
  uint64_t size = 0;
  if (!fileSize(f.fd, size)) {
    SetLastError(errorFromErrno(errno));
    return false;
  }
  if (newSize > size) {
    // Space is taken before the file grows. From 100 to 160 bytes it asks for 60; if only 40 are
    // granted, those go back and the file keeps its 100 bytes.
    const uint64_t growth = newSize - size;
    const uint64_t granted = reserveStorage(f.root, growth);
    if (granted < growth) {
      releaseStorage(f.root, granted);
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
  }
  if (ftruncate(f.fd, static_cast<off_t>(newSize)) != 0) {
    const int error = errno;
    if (newSize > size) releaseStorage(f.root, newSize - size);
    SetLastError(errorFromErrno(error));
    return false;
  }
  // When shrinking, space is given back only after the host has really cut the file.
  if (newSize < size) releaseStorage(f.root, size - newSize);
  return true;
}

HANDLE openFile(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, DWORD dwCreationDisposition,
                DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  if (lpFileName) {
    // Stream devices come before all file checks. A null result means the name is not handled
    // there and the open goes on as a file; every other result is returned as it is.
    if (HANDLE device = openStreamDevice(lpFileName)) return device;
  }
  if (hTemplateFile) {
    traceKernel(u"CreateFileW: template files are not available on this device");
    return failFile(ERROR_NOT_SUPPORTED);
  }
  if (dwFlagsAndAttributes & FILE_FLAG_OVERLAPPED) {
    traceKernel(u"CreateFileW: asynchronous files are not available on this device");
    return failFile(ERROR_INVALID_PARAMETER);
  }
  // The five dispositions are consecutive numbers, so a range check covers them.
  if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING) {
    return failFile(ERROR_INVALID_PARAMETER);
  }
  // Reduces the request to read and write, the two bits that the sharing rules and the transfers
  // test. All-access becomes both, and execute counts as read. A request with none of them leaves
  // 0, a handle for queries only.
  DWORD access = dwDesiredAccess & (GENERIC_READ | GENERIC_WRITE);
  if (dwDesiredAccess & GENERIC_ALL) access = GENERIC_READ | GENERIC_WRITE;
  if (dwDesiredAccess & GENERIC_EXECUTE) access |= GENERIC_READ;
  const DWORD share = dwShareMode & (FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (dwCreationDisposition == TRUNCATE_EXISTING && !(access & GENERIC_WRITE)) {
    return failFile(ERROR_INVALID_PARAMETER);
  }

  const HostPath hp = devicePathToHost(lpFileName);
  if (!hp.ok()) return failFile(hp.error);
  if (hp.isDeviceRoot || hp.isStorageRoot) return failFile(ERROR_ACCESS_DENIED);

  struct stat st {};
  const bool exists = stat(hp.path.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) return failFile(ERROR_ACCESS_DENIED);
  // A missing folder is reported before a missing file, and also for the dispositions that would
  // create the file.
  if (!exists) {
    struct stat parent {};
    if (stat(hp.path.parent_path().c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode)) {
      return failFile(ERROR_PATH_NOT_FOUND);
    }
    if (dwCreationDisposition == OPEN_EXISTING || dwCreationDisposition == TRUNCATE_EXISTING) {
      return failFile(ERROR_FILE_NOT_FOUND);
    }
  }
  if (exists && dwCreationDisposition == CREATE_NEW) return failFile(ERROR_FILE_EXISTS);
  const bool create = !exists;
  const bool truncate =
      exists && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == TRUNCATE_EXISTING);
  // Creating or truncating changes the storage even when the caller asked for read access only, so
  // write protection applies to those opens as well.
  const bool writes = (access & GENERIC_WRITE) || create || truncate;
  // The program's executable stands in for a file in ROM.
  if (hp.isProgram && writes) return failFile(ERROR_ACCESS_DENIED);
  if (writes) {
    if (const DWORD error = storageWriteError(hp.root)) return failFile(error);
  }
  if (exists && (attributesFromMode(st.st_mode) & FILE_ATTRIBUTE_READONLY) &&
      ((access & GENERIC_WRITE) || truncate)) {
    return failFile(ERROR_ACCESS_DENIED);
  }

  ShareTable& t = shareTable();
  // Held from the conflict check until the new entry is in the table, so two threads cannot both
  // pass the check with opens that exclude each other.
  std::unique_lock lock(t.mutex);
  if (exists) {
    auto [first, last] = t.open.equal_range({st.st_dev, st.st_ino});
    for (auto it = first; it != last; ++it) {
      if (conflicts(it->second, access, share)) return failFile(ERROR_SHARING_VIOLATION);
    }
  }
  int flags = O_CLOEXEC;
  if ((access & GENERIC_WRITE) || truncate) {
    // Truncating needs a writable descriptor on the host. A read-only CREATE_ALWAYS on an existing
    // file therefore opens for both, while WriteFile still refuses because it tests the access
    // stored in the object.
    flags |= (access & GENERIC_READ) || truncate ? O_RDWR : O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  // If another process creates the file after the stat above, O_EXCL makes the open fail with
  // ERROR_FILE_EXISTS and does not take over that file.
  if (create) flags |= O_CREAT | O_EXCL;
  if (truncate) flags |= O_TRUNC;
  // The mode matters only when the file is created, and then for later opens: the creating handle
  // can still write to its new read-only file.
  const mode_t mode = (dwFlagsAndAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  const int fd = open(hp.path.c_str(), flags, mode);
  if (fd < 0) return failFile(errorFromErrno(errno));
  // The old content is gone once the open has succeeded, so its whole size returns to the storage.
  // A failed open gives nothing back.
  if (truncate) releaseStorage(hp.root, static_cast<uint64_t>(st.st_size));
  struct stat opened {};
  // A file just created has no identity from the earlier stat, so the key is taken from the open
  // descriptor.
  fstat(fd, &opened);
  auto file = std::make_shared<FileObject>(fd, access, share, hp.root, hp.name, opened.st_dev, opened.st_ino);
  t.open.emplace(std::make_pair(opened.st_dev, opened.st_ino),
                 ShareEntry{.owner = file.get(), .access = access, .share = share});
  // The lock must be free before the handle is inserted: if the last reference were dropped there,
  // the FileObject's destructor would wait for this same mutex.
  lock.unlock();
  HANDLE handle = insertHandle(std::move(file));
  // The handle table reports failure as null, but callers of CreateFileW test for
  // INVALID_HANDLE_VALUE.
  if (!handle) return INVALID_HANDLE_VALUE;
  // Success also sets the last error: ERROR_ALREADY_EXISTS tells the caller that CREATE_ALWAYS or
  // OPEN_ALWAYS found a file and did not make one.
  const bool reopened =
      exists && (dwCreationDisposition == CREATE_ALWAYS || dwCreationDisposition == OPEN_ALWAYS);
  SetLastError(reopened ? ERROR_ALREADY_EXISTS : NO_ERROR);
  return handle;
}

}  // namespace

// Errors without a case of their own, such as EACCES, EPERM or EIO, come out as
// ERROR_ACCESS_DENIED. Callers should pass errno right after the failing call, before something
// else overwrites it.
DWORD errorFromErrno(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

DWORD attributesFromMode(unsigned mode) {
  if (S_ISDIR(mode)) return FILE_ATTRIBUTE_DIRECTORY;
  // Only the owner's write bit decides, matching the bit that SetFileAttributesW sets and clears.
  return (mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

uint64_t fileTimeFromHost(int64_t seconds, int64_t nanoseconds) {
  // One and a half seconds after the Unix start (1, 500000000) adds 10000000 + 5000000 steps to
  // the epoch offset. Times before 1601 would be negative and are returned as 0.
  const int64_t value = static_cast<int64_t>(kUnixEpochIn100ns) + seconds * 10000000 + nanoseconds / 100;
  return value > 0 ? static_cast<uint64_t>(value) : 0;
}

bool fileInUse(dev_t device, ino_t inode) {
  ShareTable& t = shareTable();
  std::lock_guard lock(t.mutex);
  auto [first, last] = t.open.equal_range({device, inode});
  for (auto it = first; it != last; ++it) {
    // One handle that does not share deletion is enough. Unlike the conflict check for opens, this
    // counts handles without data access too. Only handles of this process are known here.
    if (!(it->second.share & FILE_SHARE_DELETE)) return true;
  }
  return false;
}

}  // namespace platform

using namespace platform;

HANDLE CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode, LPSECURITY_ATTRIBUTES,
                   DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE hTemplateFile) {
  return openFile(lpFileName, dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes,
                  hTemplateFile);
}

HANDLE CreateFileForMappingW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                             LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                             HANDLE hTemplateFile) {
  // Takes the same way as CreateFileW, so the handle also works with ReadFile and the other file
  // calls.
  return openFile(lpFileName, dwDesiredAccess, dwShareMode, dwCreationDisposition, dwFlagsAndAttributes,
                  hTemplateFile);
}

BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              LPOVERLAPPED lpOverlapped) {
  // Cleared first, so that a call refused by the checks reports zero bytes.
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = 0;
  auto f = transferFile(hFile, lpBuffer, nNumberOfBytesToRead, lpOverlapped, GENERIC_READ);
  if (!f) return FALSE;
  std::lock_guard lock(f->mutex);
  DWORD done = 0;
  auto* out = static_cast<char*>(lpBuffer);
  // The host may deliver less than asked, so the loop goes on until the buffer is full or the file
  // ends. Reaching the end is a success with a smaller count, zero when already there. The
  // position moves with each piece, so after an error it matches the count reported.
  while (done < nNumberOfBytesToRead) {
    const ssize_t n = pread(f->fd, out + done, nNumberOfBytesToRead - done, static_cast<off_t>(f->position));
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastError(errorFromErrno(errno));
      if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
      return FALSE;
    }
    if (n == 0) break;
    done += static_cast<DWORD>(n);
    f->position += static_cast<uint64_t>(n);
  }
  if (lpNumberOfBytesRead) *lpNumberOfBytesRead = done;
  return TRUE;
}

BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPOVERLAPPED lpOverlapped) {
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = 0;
  auto f = transferFile(hFile, lpBuffer, nNumberOfBytesToWrite, lpOverlapped, GENERIC_WRITE);
  if (!f) return FALSE;
  if (const DWORD error = storageWriteError(f->root)) {
    SetLastError(error);
    return FALSE;
  }
  // Held for the whole write: size, reservation and position belong together, and a second write
  // through the same handle must not see them half updated.
  std::lock_guard lock(f->mutex);
  uint64_t size = 0;
  if (!fileSize(f->fd, size)) {
    SetLastError(errorFromErrno(errno));
    return FALSE;
  }
  // Only what grows the file takes space; a write into a gap past the end takes the gap too.
  const uint64_t end = f->position + nNumberOfBytesToWrite;
  // With 100 bytes in the file, a position of 150 and 20 bytes to write, the end is 170 and the
  // growth 70. A write that stays inside the file has no growth.
  const uint64_t growth = end > size ? end - size : 0;
  const uint64_t granted = reserveStorage(f->root, growth);
  const uint64_t missing = growth - granted;
  // What the storage did not grant is cut from the end of the write. In the case of 70 bytes of
  // growth with 60 granted, 10 are missing and 10 of the 20 bytes may be written.
  DWORD allowed = missing >= nNumberOfBytesToWrite ? 0 : nNumberOfBytesToWrite - static_cast<DWORD>(missing);
  // An armed write fault lets the file take its bytes up to the limit, then stops the write.
  const std::optional<WriteFaultHit> fault = takeWriteFault(f->written, nNumberOfBytesToWrite);
  if (fault) allowed = std::min<DWORD>(allowed, fault->allowedBytes);

  DWORD done = 0;
  int error = 0;
  const auto* in = static_cast<const char*>(lpBuffer);
  while (done < allowed) {
    const ssize_t n = pwrite(f->fd, in + done, allowed - done, static_cast<off_t>(f->position + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    done += static_cast<DWORD>(n);
  }
  // Moves only by what the host took, so after a partial write the next one continues where the
  // data ends.
  f->position += done;
  f->written += done;
  const uint64_t newEnd = f->position;
  // Compares the new end with the old size to find how much of the reservation was needed. If 70
  // were granted and the write stopped at 155 in a file of 100, 55 are used and 15 go back.
  const uint64_t used = newEnd > size ? newEnd - size : 0;
  if (granted > used) releaseStorage(f->root, granted - used);
  if (lpNumberOfBytesWritten) *lpNumberOfBytesWritten = done;
  if (fault) {
    // Comes after the bytes are in the file and the count is stored, because the kill action ends
    // the process here. A fault also takes precedence over a host error or a full storage.
    fireWriteFault(*fault, f->name, f->written);
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  if (error != 0) {
    SetLastError(errorFromErrno(error));
    return FALSE;
  }
  // No host error but a short write means that the reservation fell short. The part that fitted
  // stays in the file and is included in the count.
  if (done < nNumberOfBytesToWrite) {
    SetLastError(ERROR_DISK_FULL);
    return FALSE;
  }
  return TRUE;
}

DWORD SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh, DWORD dwMoveMethod) {
  auto f = fileFromHandle(hFile);
  if (!f) return INVALID_SET_FILE_POINTER;
  // With a high part the two halves form one signed 64-bit distance, so the low half must not be
  // sign-extended: high -1 and low -10 give -10. Without it, the low part alone is a signed 32-bit
  // distance.
  const int64_t distance =
      lpDistanceToMoveHigh
          ? static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(*lpDistanceToMoveHigh)) << 32) |
                                 static_cast<uint32_t>(lDistanceToMove))
          : static_cast<int64_t>(lDistanceToMove);
  std::lock_guard lock(f->mutex);
  int64_t base = 0;
  switch (dwMoveMethod) {
    case FILE_BEGIN:
      break;
    case FILE_CURRENT:
      base = static_cast<int64_t>(f->position);
      break;
    case FILE_END: {
      uint64_t size = 0;
      if (!fileSize(f->fd, size)) {
        SetLastError(errorFromErrno(errno));
        return INVALID_SET_FILE_POINTER;
      }
      base = static_cast<int64_t>(size);
      break;
    }
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_SET_FILE_POINTER;
  }
  const int64_t position = base + distance;
  if (position < 0) {
    SetLastError(ERROR_NEGATIVE_SEEK);
    return INVALID_SET_FILE_POINTER;
  }
  // Without a high part the result must fit the return value, and 0xFFFFFFFF is excluded because
  // it is INVALID_SET_FILE_POINTER. A position past the end of the file is accepted and does not
  // grow it by itself.
  if (!lpDistanceToMoveHigh && position > 0xFFFFFFFEll) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_SET_FILE_POINTER;
  }
  f->position = static_cast<uint64_t>(position);
  if (lpDistanceToMoveHigh) *lpDistanceToMoveHigh = static_cast<LONG>(static_cast<uint64_t>(position) >> 32);
  // With a high part, a valid low half may equal INVALID_SET_FILE_POINTER. Clearing the last error
  // lets callers tell that apart from a failure.
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(position);
}

BOOL SetEndOfFile(HANDLE hFile) {
  auto f = fileFromHandle(hFile);
  if (!f) return FALSE;
  if (!(f->access & GENERIC_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (const DWORD error = storageWriteError(f->root)) {
    SetLastError(error);
    return FALSE;
  }
  // Taken before the position is read, and required by resizeFile. The file is cut or extended to
  // exactly the current position.
  std::lock_guard lock(f->mutex);
  return resizeFile(*f, f->position) ? TRUE : FALSE;
}

BOOL FlushFileBuffers(HANDLE hFile) {
  auto f = fileFromHandle(hFile);
  if (!f) return FALSE;
  if (!(f->access & GENERIC_WRITE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // The data and the file's size and times reach the disk before this returns.
  if (fsync(f->fd) != 0) {
    SetLastError(errorFromErrno(errno));
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh) {
  auto f = fileFromHandle(hFile);
  if (!f) return INVALID_FILE_SIZE;
  uint64_t size = 0;
  if (!fileSize(f->fd, size)) {
    SetLastError(errorFromErrno(errno));
    return INVALID_FILE_SIZE;
  }
  if (lpFileSizeHigh) *lpFileSizeHigh = static_cast<DWORD>(size >> 32);
  // A file size whose low half is 0xFFFFFFFF looks like INVALID_FILE_SIZE, so the cleared last
  // error marks success.
  SetLastError(NO_ERROR);
  return static_cast<DWORD>(size);
}

BOOL GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                 LPFILETIME lpLastWriteTime) {
  auto f = fileFromHandle(hFile);
  if (!f) return FALSE;
  // No access check comes before this, so handles opened without data access can ask for times
  // too.
  HostTimes times{};
  if (!hostTimes(f->fd, times)) {
    SetLastError(errorFromErrno(errno));
    return FALSE;
  }
  if (lpCreationTime) *lpCreationTime = toFileTime(times.creation);
  if (lpLastAccessTime) *lpLastAccessTime = toFileTime(times.access);
  if (lpLastWriteTime) *lpLastWriteTime = toFileTime(times.write);
  return TRUE;
}

BOOL GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation) {
  auto f = fileFromHandle(hFile);
  if (!f) return FALSE;
  struct stat st {};
  HostTimes times{};
  if (!lpFileInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (fstat(f->fd, &st) != 0 || !hostTimes(f->fd, times)) {
    SetLastError(errorFromErrno(errno));
    return FALSE;
  }
  const auto size = static_cast<uint64_t>(st.st_size);
  // The inode number serves as the file index and the host's device number as the volume, so two
  // handles to one file report the same pair.
  const auto index = static_cast<uint64_t>(st.st_ino);
  *lpFileInformation = BY_HANDLE_FILE_INFORMATION{
      .dwFileAttributes = attributesFromMode(st.st_mode),
      .ftCreationTime = toFileTime(times.creation),
      .ftLastAccessTime = toFileTime(times.access),
      .ftLastWriteTime = toFileTime(times.write),
      .dwVolumeSerialNumber = static_cast<DWORD>(st.st_dev),
      .nFileSizeHigh = static_cast<DWORD>(size >> 32),
      .nFileSizeLow = static_cast<DWORD>(size),
      .nNumberOfLinks = static_cast<DWORD>(st.st_nlink),
      .nFileIndexHigh = static_cast<DWORD>(index >> 32),
      .nFileIndexLow = static_cast<DWORD>(index),
      .dwOID = 0,
  };
  return TRUE;
}

HANDLE CreateFileMappingW(HANDLE hFile, LPSECURITY_ATTRIBUTES, DWORD flProtect, DWORD dwMaximumSizeHigh,
                          DWORD dwMaximumSizeLow, LPCWSTR lpName) {
  if (lpName && *lpName) {
    traceKernel(u"CreateFileMappingW: named mappings are not available on this device");
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // The page protection sits in the low byte; section flags such as SEC_COMMIT lie above it and
  // are ignored.
  const DWORD protect = flProtect & 0xFF;
  if (protect != PAGE_READONLY && protect != PAGE_READWRITE && protect != PAGE_WRITECOPY) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const uint64_t wanted = (static_cast<uint64_t>(dwMaximumSizeHigh) << 32) | dwMaximumSizeLow;
  auto mapping = std::make_shared<MappingObject>();
  mapping->protect = protect;
  // INVALID_HANDLE_VALUE asks for memory without a file. There is no file to take a size from, so
  // the caller must give one. If a later step fails, the mapping's destructor closes the memory
  // descriptor.
  if (hFile == INVALID_HANDLE_VALUE) {
    if (wanted == 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    mapping->memoryFd = memfd_create("camera-mapping", MFD_CLOEXEC);
    if (mapping->memoryFd < 0 || ftruncate(mapping->memoryFd, static_cast<off_t>(wanted)) != 0) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    mapping->size = wanted;
  } else {
    auto f = fileFromHandle(hFile);
    if (!f) return nullptr;
    const bool writable = protect == PAGE_READWRITE;
    // Read access is needed for every protection. PAGE_WRITECOPY does not need write access,
    // because changes made through copy views never reach the file.
    if (!(f->access & GENERIC_READ) || (writable && !(f->access & GENERIC_WRITE))) {
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    std::lock_guard lock(f->mutex);
    uint64_t size = 0;
    if (!fileSize(f->fd, size)) {
      SetLastError(errorFromErrno(errno));
      return nullptr;
    }
    if (wanted == 0 && size == 0) {
      SetLastError(ERROR_FILE_INVALID);
      return nullptr;
    }
    // A mapping larger than the file extends it first, which only a writable mapping may do: 4096
    // bytes wanted over a 1000-byte file takes 3096 more from the storage.
    if (wanted > size) {
      if (!writable) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      if (const DWORD error = storageWriteError(f->root)) {
        SetLastError(error);
        return nullptr;
      }
      if (!resizeFile(*f, wanted)) return nullptr;
    }
    // A wanted size of zero means the file's size at this moment; later growth of the file does
    // not widen the mapping.
    mapping->size = wanted == 0 ? size : wanted;
    // The mapping now owns the reference and outlives the lock declared above, so the file's mutex
    // still exists when it is released.
    mapping->file = std::move(f);
  }
  HANDLE handle = insertHandle(std::move(mapping));
  if (handle) SetLastError(NO_ERROR);
  return handle;
}

LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                     DWORD dwFileOffsetLow, SIZE_T dwNumberOfBytesToMap) {
  auto mapping = lookupHandleAs<MappingObject>(hFileMappingObject);
  if (!mapping) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // FILE_MAP_ALL_ACCESS contains the copy bit as well, so it is excluded by comparison; otherwise
  // a full-access view would become private and its changes would be lost.
  const bool copy = (dwDesiredAccess & FILE_MAP_COPY) != 0 && dwDesiredAccess != FILE_MAP_ALL_ACCESS;
  const bool write = !copy && (dwDesiredAccess & FILE_MAP_WRITE) != 0;
  if (write && mapping->protect != PAGE_READWRITE) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const uint64_t offset = (static_cast<uint64_t>(dwFileOffsetHigh) << 32) | dwFileOffsetLow;
  if (offset % kMappingGranularity != 0) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  // The first test guarantees that the subtraction cannot wrap, and comparing with the remainder
  // avoids adding offset and length, which could overflow.
  if (offset >= mapping->size || dwNumberOfBytesToMap > mapping->size - offset) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const size_t length =
      dwNumberOfBytesToMap ? dwNumberOfBytesToMap : static_cast<size_t>(mapping->size - offset);
  // A copy view is writable but private: its changes stay in this process's pages. A write view is
  // shared and passes them on to the file or memory behind it.
  const int prot = (write || copy) ? PROT_READ | PROT_WRITE : PROT_READ;
  void* address =
      mmap(nullptr, length, prot, copy ? MAP_PRIVATE : MAP_SHARED, mapping->fd(), static_cast<off_t>(offset));
  if (address == MAP_FAILED) {
    SetLastError(errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  ViewTable& t = viewTable();
  std::lock_guard lock(t.mutex);
  t.views.emplace(reinterpret_cast<uintptr_t>(address),
                  View{.length = length, .mapping = std::move(mapping)});
  return address;
}

BOOL UnmapViewOfFile(LPCVOID lpBaseAddress) {
  std::shared_ptr<MappingObject> mapping;  // let go after the table lock
  ViewTable& t = viewTable();
  std::lock_guard lock(t.mutex);
  // Only the exact address returned by MapViewOfFile is found; a pointer into the middle of a view
  // gives ERROR_INVALID_ADDRESS.
  auto it = t.views.find(reinterpret_cast<uintptr_t>(lpBaseAddress));
  if (it == t.views.end()) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  // Unmapping and erasing happen under one lock. Once unmapped, the host may hand the same address
  // to another thread's MapViewOfFile, whose entry can only go in after the old one has been
  // erased.
  munmap(const_cast<void*>(lpBaseAddress), it->second.length);
  mapping = std::move(it->second.mapping);
  t.views.erase(it);
  return TRUE;
}
