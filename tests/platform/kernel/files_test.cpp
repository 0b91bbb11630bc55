// Files on the device: opening, reading and writing, full and write-protected storage, sharing,
// attributes, delete / move / copy, folders, free space and mappings.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "platform/fileapi.h"
#include "platform/linux/kernel/device_control.h"

namespace {

// Runs the Win32 file calls on device paths such as \f.txt and compares the outcome with the host
// folder behind them. A test usually acts through the device call, reads GetLastError straight
// after it, and then looks at the real file with hostPath or readHostFile, so a wrong answer and a
// wrong effect show up separately. Limits, write protection, the card and faults are set through
// the platform:: device control calls before the file calls they should affect. Handles count as
// uses of a file, so tests close them before deleting, moving or reopening it.
class Files : public DeviceTest {
 protected:
  // Sharing defaults to 0, which is exclusive use. A test that wants a second handle on the same
  // file has to pass share flags to both opens.
  HANDLE open(const char16_t* path, DWORD access, DWORD disposition, DWORD share = 0, DWORD attributes = 0) {
    return CreateFileW(path, access, share, nullptr, disposition, attributes, nullptr);
  }
  // Writes the whole text; returns the bytes written.
  DWORD write(HANDLE file, const std::string& text, BOOL* result = nullptr) {
    // A value no test expects: if WriteFile left the count alone, a check for 0 bytes written
    // would fail instead of passing by luck.
    DWORD written = 0xDEAD;
    const BOOL ok = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    if (result) *result = ok;
    return written;
  }
  // The fatal check leaves only this helper, not the calling test. The handle is closed before
  // returning because it shares nothing and would block the next open.
  void create(const char16_t* path, const std::string& text) {
    HANDLE file = open(path, GENERIC_WRITE, CREATE_ALWAYS);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    write(file, text);
    CloseHandle(file);
  }
};

TEST_F(Files, DispositionsOnMissingAndExistingFiles) {
  struct Case {
    DWORD disposition;
    bool exists;
    bool opens;
    DWORD error;  // on failure, or the success's last error
    std::string contentAfter;
  };
  // Each disposition appears with the file missing and present. CREATE_ALWAYS and OPEN_ALWAYS both
  // succeed on an existing file and report ERROR_ALREADY_EXISTS; they differ in the content, which
  // the first empties and the second keeps as "old".
  const Case cases[] = {
      {CREATE_NEW, false, true, NO_ERROR, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, NO_ERROR, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
      {OPEN_EXISTING, true, true, NO_ERROR, "old"},
      {OPEN_ALWAYS, false, true, NO_ERROR, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, ""},
      {TRUNCATE_EXISTING, true, true, NO_ERROR, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "disposition " << c.disposition
                                    << (c.exists ? " existing" : " missing"));
    // Every row starts without the file, whatever the row before it left. Removing a file that is
    // not there is no error.
    std::filesystem::remove(hostPath("f.txt"));
    if (c.exists) writeHostFile("f.txt", "old");
    // An existing file is found in another case; a new one takes the case given.
    HANDLE file = open(c.exists ? u"\\F.TXT" : u"\\f.txt", GENERIC_READ | GENERIC_WRITE, c.disposition);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens);
    // Checked on success too, so an old code must not linger: the second row ends with
    // ERROR_FILE_EXISTS, and the third has to report NO_ERROR.
    EXPECT_EQ(GetLastError(), c.error);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    // The lower-case name is checked even when F.TXT was opened. If the open had made a second
    // file under that name, f.txt would keep "old" where the row expects it emptied.
    EXPECT_EQ(std::filesystem::exists(hostPath("f.txt")), c.exists || c.opens);
    if (c.exists || c.opens) {
      EXPECT_EQ(readHostFile("f.txt"), c.contentAfter);
    }
  }
  // A missing folder on the way, a folder itself.
  EXPECT_EQ(open(u"\\nowhere\\f.txt", GENERIC_WRITE, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  // A missing folder on the way gives a different code from a missing last name, which the table
  // above expects as ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  std::filesystem::create_directory(hostPath("dir"));
  EXPECT_EQ(open(u"\\dir", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(open(u"\\", GENERIC_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
}

TEST_F(Files, ReadWriteSeekAndSize) {
  HANDLE file = open(u"\\data.bin", GENERIC_READ | GENERIC_WRITE, CREATE_NEW);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(write(file, "hello world"), 11u);
  // Starts at 7 so that the check for 0 proves the call wrote the high part.
  DWORD high = 7;
  EXPECT_EQ(GetFileSize(file, &high), 11u);
  EXPECT_EQ(high, 0u);
  EXPECT_EQ(SetFilePointer(file, 6, nullptr, FILE_BEGIN), 6u);
  char buffer[16] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(file, buffer, sizeof(buffer), &got, nullptr));
  // The read asks for 16 bytes from position 6 of 11 and gets 5. The string is built with that
  // count because ReadFile adds no terminator.
  EXPECT_EQ(std::string(buffer, got), "world");
  // At the end a read succeeds with nothing.
  EXPECT_TRUE(ReadFile(file, buffer, sizeof(buffer), &got, nullptr));
  EXPECT_EQ(got, 0u);
  // With 11 bytes, 5 back from the end is 6 and one back from there is 5. Six back from 5 would be
  // -1, which is refused.
  EXPECT_EQ(SetFilePointer(file, -5, nullptr, FILE_END), 6u);
  EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_CURRENT), 5u);
  EXPECT_EQ(SetFilePointer(file, -6, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, 9), INVALID_SET_FILE_POINTER);
  // Past the end: the file grows with a zero gap when written there; SetEndOfFile cuts.
  EXPECT_EQ(SetFilePointer(file, 20, nullptr, FILE_BEGIN), 20u);
  EXPECT_EQ(write(file, "!"), 1u);
  // One byte written at position 20 makes the size 21; bytes 11 to 19 are the gap.
  EXPECT_EQ(GetFileSize(file, nullptr), 21u);
  EXPECT_EQ(SetFilePointer(file, 5, nullptr, FILE_BEGIN), 5u);
  // The cut is made at the current position, hence the seek to 5 just before.
  EXPECT_TRUE(SetEndOfFile(file));
  EXPECT_EQ(GetFileSize(file, nullptr), 5u);
  LONG high64 = 1;
  // With a high part given, the return value is only the low 32 bits, here 0 for 1 * 2^32. A low
  // part can equal INVALID_SET_FILE_POINTER by itself, so callers must look at the last error as
  // well.
  EXPECT_EQ(SetFilePointer(file, 0, &high64, FILE_BEGIN), 0u);
  EXPECT_EQ(GetLastError(), NO_ERROR);  // a position of exactly 4 GiB
  EXPECT_EQ(high64, 1);
  EXPECT_TRUE(FlushFileBuffers(file));
  BY_HANDLE_FILE_INFORMATION info{};
  EXPECT_TRUE(GetFileInformationByHandle(file, &info));
  // Moving the position to 4 GiB wrote nothing, so the file still has its 5 bytes.
  EXPECT_EQ(info.nFileSizeLow, 5u);
  EXPECT_EQ(info.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  FILETIME written{};
  EXPECT_TRUE(GetFileTime(file, nullptr, nullptr, &written));
  EXPECT_GT(written.dwHighDateTime, 0x01D00000u);  // after 2015
  CloseHandle(file);
  EXPECT_EQ(readHostFile("data.bin"), "hello");
  // Asynchronous use and the wrong access are refused.
  file = open(u"\\data.bin", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  OVERLAPPED overlapped{};
  EXPECT_FALSE(ReadFile(file, buffer, 1, &got, &overlapped));
  EXPECT_FALSE(WriteFile(file, "x", 1, &got, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(SetEndOfFile(file));
  CloseHandle(file);
  // The handle was closed on the line above, so this shows that a closed handle is recognised and
  // reported.
  EXPECT_FALSE(ReadFile(file, buffer, 1, &got, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Files, FullStorageWritesWhatFitsAndReportsDiskFull) {
  // The limit is the space left from now on, not the size of the storage. Nothing is stored yet,
  // so the total checked further down is 10 as well.
  platform::setStorageLimit(u"", 10);
  HANDLE file = open(u"\\clip.avi", GENERIC_WRITE, CREATE_ALWAYS);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  BOOL ok = TRUE;
  EXPECT_EQ(write(file, "123456", &ok), 6u);
  EXPECT_TRUE(ok);
  // Six of the ten bytes are used, so "abcd" goes in and the rest does not. The call fails
  // although it reports 4 bytes, so a caller needs both the result and the count.
  EXPECT_EQ(write(file, "abcdefgh", &ok), 4u);  // a short write
  EXPECT_FALSE(ok);
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(write(file, "z", &ok), 0u);
  EXPECT_FALSE(ok);
  // Overwriting inside the file needs no space.
  SetFilePointer(file, 0, nullptr, FILE_BEGIN);
  EXPECT_EQ(write(file, "ABCDEFGHIJ", &ok), 10u);
  EXPECT_TRUE(ok);
  ULARGE_INTEGER available{};
  ULARGE_INTEGER total{};
  ULARGE_INTEGER freeBytes{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\", &available, &total, &freeBytes));
  EXPECT_EQ(available.QuadPart, 0u);
  EXPECT_EQ(freeBytes.QuadPart, 0u);
  // The total is what is used plus what is free, here 10 + 0.
  EXPECT_EQ(total.QuadPart, 10u);
  // Cutting the file gives the space back.
  SetFilePointer(file, 4, nullptr, FILE_BEGIN);
  EXPECT_TRUE(SetEndOfFile(file));
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\", &available, nullptr, nullptr));
  // The file went from 10 bytes to 4, which frees 6.
  EXPECT_EQ(available.QuadPart, 6u);
  // Extending beyond the space fails whole.
  SetFilePointer(file, 100, nullptr, FILE_BEGIN);
  // Growing from 4 to 100 bytes needs 96 and only 6 are free. Unlike a write, this takes no part
  // of the space: the file still reads "ABCD" afterwards.
  EXPECT_FALSE(SetEndOfFile(file));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  CloseHandle(file);
  EXPECT_EQ(readHostFile("clip.avi"), "ABCD");
  EXPECT_TRUE(DeleteFileW(u"\\clip.avi"));
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\", &available, nullptr, nullptr));
  EXPECT_EQ(available.QuadPart, 10u);
}

TEST_F(Files, StorageLimitsAreSeparatePerCard) {
  // Stored before the limit is set, so these 100 bytes count as used and come on top of the 1000
  // free ones.
  writeHostFile("existing.jpg", std::string(100, 'x'));
  ASSERT_TRUE(platform::setCardInserted());
  platform::setStorageLimit(u"", 1000);
  // The card is named in lower case here and as "Storage Card" in the paths; both must mean the
  // same storage.
  platform::setStorageLimit(u"storage card", 3);
  ULARGE_INTEGER available{};
  ULARGE_INTEGER total{};
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\", &available, &total, nullptr));
  EXPECT_EQ(available.QuadPart, 1000u);
  EXPECT_EQ(total.QuadPart, 1100u);  // what is used plus what is free
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"\\Storage Card\\", &available, &total, nullptr));
  EXPECT_EQ(available.QuadPart, 3u);
  EXPECT_EQ(total.QuadPart, 3u);
  HANDLE file = open(u"\\Storage Card\\a.jpg", GENERIC_WRITE, CREATE_NEW);
  BOOL ok = TRUE;
  // Three of five bytes fit, and the card is then full. The move and the copy below therefore both
  // fail for want of space.
  EXPECT_EQ(write(file, "12345", &ok), 3u);
  EXPECT_FALSE(ok);
  CloseHandle(file);
  // A file moved onto the card needs its space there; it fails whole when there is none.
  EXPECT_FALSE(MoveFileW(u"\\existing.jpg", u"\\Storage Card\\existing.jpg"));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  // The failed move must leave the file where it was, since that is its only copy.
  EXPECT_TRUE(std::filesystem::exists(hostPath("existing.jpg")));
  // Copying a file that does not fit leaves nothing behind.
  EXPECT_FALSE(CopyFileW(u"\\existing.jpg", u"\\Storage Card\\copy.jpg", TRUE));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_FALSE(std::filesystem::exists(hostPath("Storage Card/copy.jpg")));
  // Without a limit the host's figures stand, capped below 4 GiB.
  platform::clearStorageLimit(u"");
  ASSERT_TRUE(GetDiskFreeSpaceExW(nullptr, &available, &total, nullptr));
  // These bounds keep the high halves at 0, so a program that reads only the low 32 bits still
  // gets the right figures.
  EXPECT_LE(available.QuadPart, 2ull << 30);
  EXPECT_LT(total.QuadPart, 4ull << 30);
  EXPECT_FALSE(GetDiskFreeSpaceExW(u"\\missing folder", &available, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

// The write fault stops a file at the armed size: the write that crosses it puts in what fits and
// then fails (the storage stopped) or ends the process (a crash); it fires once.
TEST_F(Files, TheWriteFaultStopsAFileAtItsSizeOnce) {
  platform::armWriteFault(6, platform::WriteFault::kFail);
  HANDLE small = open(u"\\small.txt", GENERIC_WRITE, CREATE_NEW);
  BOOL ok = FALSE;
  EXPECT_EQ(write(small, "12345", &ok), 5u);  // under the size: the fault waits
  EXPECT_TRUE(ok);
  // The file has 5 bytes and the write would take it to 9, past the armed 6, so one byte goes in
  // before the failure.
  EXPECT_EQ(write(small, "6789", &ok), 1u);
  EXPECT_FALSE(ok);
  EXPECT_EQ(GetLastError(), ERROR_WRITE_FAULT);
  EXPECT_FALSE(platform::writeFaultState().armed);
  // The fault is spent, so the same handle writes on from position 6 and the file ends up
  // complete.
  EXPECT_EQ(write(small, "789", &ok), 3u);
  EXPECT_TRUE(ok);
  CloseHandle(small);
  EXPECT_EQ(readHostFile("small.txt"), "123456789");

  // The statement runs in a child process, so the kill ends only that one. The file lies in the
  // device folder, where this process can read what the child left.
  EXPECT_EXIT(
      {
        platform::armWriteFault(4, platform::WriteFault::kKill);
        HANDLE file = open(u"\\photo.jpg", GENERIC_WRITE, CREATE_NEW);
        write(file, "ABCDEFGH");
        std::_Exit(0);  // not reached
      },
      ::testing::KilledBySignal(SIGKILL), "");
  // The four bytes below the armed size were stored before the process died; the other four never
  // were.
  EXPECT_EQ(readHostFile("photo.jpg"), "ABCD");
}

// A folder on a file system of its own (a small memory file system mounted there) reports that
// file system's space, within a limit device control set on its storage.
TEST_F(Files, FreeSpaceIsTheFolderFileSystems) {
  // Both skips come before the mount is in place, so neither leaves anything to undo.
  if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
  const std::filesystem::path folder = hostPath("My Documents/My Pictures");
  std::filesystem::create_directories(folder);
  if (mount("camera-test", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
  writeHostFile("My Documents/My Pictures/IMAGE_001.jpg", std::string(100 * 1024, 'p'));
  ULARGE_INTEGER available{};
  ULARGE_INTEGER total{};
  // The results are kept and checked only after the unmount. A fatal assertion in between would
  // leave the test with the file system still mounted inside the device folder.
  const bool asked = GetDiskFreeSpaceExW(u"\\My Documents\\My Pictures", &available, &total, nullptr);
  ULARGE_INTEGER rootAvailable{};
  const bool askedRoot = GetDiskFreeSpaceExW(u"\\", &rootAvailable, nullptr, nullptr);
  platform::setStorageLimit(u"", 1ull << 30);
  ULARGE_INTEGER limited{};
  const bool askedLimited = GetDiskFreeSpaceExW(u"\\My Documents\\My Pictures\\", &limited, nullptr, nullptr);
  platform::setStorageLimit(u"", 1000);
  ULARGE_INTEGER tight{};
  const bool askedTight = GetDiskFreeSpaceExW(u"\\My Documents\\My Pictures", &tight, nullptr, nullptr);
  platform::clearStorageLimit(u"");
  // MNT_DETACH takes the mount out of the folder tree at once, even if something still uses it, so
  // the folder can be cleared away afterwards.
  ASSERT_EQ(umount2(folder.c_str(), MNT_DETACH), 0) << std::strerror(errno);
  ASSERT_TRUE(asked && askedRoot && askedLimited && askedTight);
  EXPECT_EQ(total.QuadPart, 256u * 1024);
  // 256 KiB less the 100 KiB picture leaves at most 156 KiB. The lower bound allows 16 KiB for
  // what the file system may use itself.
  EXPECT_LE(available.QuadPart, 156u * 1024);
  EXPECT_GE(available.QuadPart, 140u * 1024);
  EXPECT_NE(rootAvailable.QuadPart, available.QuadPart);
  // A limit larger than the file system does not make it larger; a smaller one holds.
  EXPECT_EQ(limited.QuadPart, available.QuadPart);
  EXPECT_EQ(tight.QuadPart, 1000u);
}

TEST_F(Files, WriteProtectedStorageRefusesEveryChange) {
  create(u"\\keep.txt", "data");
  ASSERT_TRUE(CreateDirectoryW(u"\\folder", nullptr));
  // Opened before the protection is set, to show that each write is checked and not only the open.
  HANDLE openForWrite = open(u"\\keep.txt", GENERIC_WRITE, OPEN_EXISTING);
  platform::setWriteProtected(u"", true);
  EXPECT_FALSE(write(openForWrite, "x") != 0);
  EXPECT_EQ(GetLastError(), ERROR_WRITE_PROTECT);
  CloseHandle(openForWrite);
  struct Op {
    const char* what;
    // Lambdas convert to a plain function pointer only if they capture nothing, so the rows call
    // the API directly instead of the fixture's open().
    BOOL (*run)();
  };
  // Every target here would work on unprotected storage: keep.txt exists, the folder is empty and
  // the new names are free. Only the protection can refuse them.
  const Op ops[] = {
      {"create",
       [] {
         // The comparison gives a bool, and the cast makes the lambda's return type match the BOOL
         // of Op::run.
         return static_cast<BOOL>(CreateFileW(u"\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0,
                                              nullptr) != INVALID_HANDLE_VALUE);
       }},
      {"open for writing",
       [] {
         return static_cast<BOOL>(CreateFileW(u"\\keep.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                                              nullptr) != INVALID_HANDLE_VALUE);
       }},
      {"delete", [] { return DeleteFileW(u"\\keep.txt"); }},
      {"move", [] { return MoveFileW(u"\\keep.txt", u"\\moved.txt"); }},
      {"copy", [] { return CopyFileW(u"\\keep.txt", u"\\copy.txt", FALSE); }},
      {"make folder", [] { return CreateDirectoryW(u"\\new folder", nullptr); }},
      {"remove folder", [] { return RemoveDirectoryW(u"\\folder"); }},
      {"attributes", [] { return SetFileAttributesW(u"\\keep.txt", FILE_ATTRIBUTE_READONLY); }},
  };
  for (const auto& op : ops) {
    SCOPED_TRACE(op.what);
    // All rows expect the same code, so it is cleared first; otherwise one left by the row before
    // could pass for this one.
    SetLastError(0);
    EXPECT_FALSE(op.run());
    EXPECT_EQ(GetLastError(), ERROR_WRITE_PROTECT);
  }
  // Reading still works, and another storage is not affected.
  HANDLE reader = open(u"\\keep.txt", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  ASSERT_TRUE(platform::setCardInserted());
  EXPECT_TRUE(CreateDirectoryW(u"\\Storage Card\\DCIM", nullptr));
  platform::setWriteProtected(u"", false);
  // Succeeds only if the file survived the refused delete and move above, and if the protection
  // was really lifted.
  EXPECT_TRUE(DeleteFileW(u"\\keep.txt"));
}

TEST_F(Files, SharingRulesOfOpenHandles) {
  create(u"\\shared.txt", "x");
  struct Case {
    DWORD firstAccess, firstShare, secondAccess, secondShare;
    bool secondOpens;
  };
  // Both directions count: the first handle's sharing must allow the second's access, and the
  // second's sharing must allow the first's. In the fourth row the first handle writes but the
  // second shares only reading, so it is refused; the fifth adds FILE_SHARE_WRITE and opens.
  const Case cases[] = {
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ, true},
      {GENERIC_READ, 0, GENERIC_READ, FILE_SHARE_READ, false},
      {GENERIC_READ, FILE_SHARE_READ, GENERIC_WRITE, FILE_SHARE_READ, false},
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ,
       false},  // the second must share writing
      {GENERIC_WRITE, FILE_SHARE_READ, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, GENERIC_WRITE,
       FILE_SHARE_READ | FILE_SHARE_WRITE, true},
      {0, 0, GENERIC_READ | GENERIC_WRITE, 0, true},  // a handle without access blocks nobody
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.firstAccess << "/" << c.firstShare << " then "
                                    << c.secondAccess << "/" << c.secondShare);
    HANDLE first = open(u"\\shared.txt", c.firstAccess, OPEN_EXISTING, c.firstShare);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    // Opened under another spelling, so the rules have to follow the file and not the text of the
    // path.
    HANDLE second = open(u"\\SHARED.TXT", c.secondAccess, OPEN_EXISTING, c.secondShare);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens);
    if (second == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    } else {
      CloseHandle(second);
    }
    // Closed at the end of each row, or its share mode would decide the next one too.
    CloseHandle(first);
  }
  // A file in use cannot be deleted or moved, unless every handle shares deletion.
  HANDLE file = open(u"\\shared.txt", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  EXPECT_FALSE(DeleteFileW(u"\\shared.txt"));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(MoveFileW(u"\\shared.txt", u"\\other.txt"));
  CloseHandle(file);
  // With FILE_SHARE_DELETE the move goes through while the handle is still open.
  file = open(u"\\shared.txt", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ | FILE_SHARE_DELETE);
  EXPECT_TRUE(MoveFileW(u"\\shared.txt", u"\\other.txt"));
  CloseHandle(file);
  // A mapping keeps its file in use after the file handle is closed.
  file = open(u"\\other.txt", GENERIC_READ, OPEN_EXISTING, FILE_SHARE_READ);
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  CloseHandle(file);
  EXPECT_FALSE(DeleteFileW(u"\\other.txt"));
  // The mapping was the last use of the file, so the delete that failed just before now succeeds.
  CloseHandle(mapping);
  EXPECT_TRUE(DeleteFileW(u"\\other.txt"));
}

TEST_F(Files, ReadOnlyAttribute) {
  HANDLE file = open(u"\\ro.txt", GENERIC_WRITE, CREATE_NEW, 0, FILE_ATTRIBUTE_READONLY);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  EXPECT_EQ(write(file, "set up"), 6u);  // the creating handle may write
  CloseHandle(file);
  EXPECT_EQ(GetFileAttributesW(u"\\ro.txt"), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(open(u"\\ro.txt", GENERIC_WRITE, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // Only reading is asked for, but CREATE_ALWAYS would empty the file, so the attribute refuses
  // that as well.
  EXPECT_EQ(open(u"\\ro.txt", GENERIC_READ, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileW(u"\\ro.txt"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The copy keeps the attribute.
  EXPECT_TRUE(CopyFileW(u"\\ro.txt", u"\\ro copy.txt", TRUE));
  EXPECT_EQ(GetFileAttributesW(u"\\ro copy.txt"), FILE_ATTRIBUTE_READONLY);
  // FILE_ATTRIBUTE_NORMAL clears the read-only mark, which is what makes the delete below
  // possible.
  EXPECT_TRUE(SetFileAttributesW(u"\\ro.txt", FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesW(u"\\ro.txt"), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(DeleteFileW(u"\\ro.txt"));
  // An attribute that is not kept is refused with an error, so a caller is not told that it was
  // set.
  EXPECT_FALSE(SetFileAttributesW(u"\\ro copy.txt", FILE_ATTRIBUTE_HIDDEN));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  // The return value is the same for both failures; only the last error tells a missing file from
  // a missing folder.
  EXPECT_EQ(GetFileAttributesW(u"\\missing.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesW(u"\\missing\\x.txt"), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(Files, MoveCopyDeleteAndFolders) {
  ASSERT_TRUE(CreateDirectoryW(u"\\My Documents", nullptr));
  EXPECT_FALSE(CreateDirectoryW(u"\\my documents", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // One call makes one folder: \a does not exist, so \a\b cannot be made.
  EXPECT_FALSE(CreateDirectoryW(u"\\a\\b", nullptr));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesW(u"\\MY DOCUMENTS"), FILE_ATTRIBUTE_DIRECTORY);
  create(u"\\My Documents\\a.jpg", "picture");
  EXPECT_TRUE(CopyFileW(u"\\My Documents\\a.jpg", u"\\My Documents\\b.jpg", TRUE));
  // The last argument TRUE means "fail if the target exists". The same copy with FALSE replaces
  // it.
  EXPECT_FALSE(CopyFileW(u"\\My Documents\\a.jpg", u"\\My Documents\\b.jpg", TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_TRUE(CopyFileW(u"\\My Documents\\a.jpg", u"\\My Documents\\b.jpg", FALSE));
  EXPECT_EQ(readHostFile("My Documents/b.jpg"), "picture");
  // B.JPG is the existing b.jpg in another case, so the name is taken. A move never replaces its
  // target.
  EXPECT_FALSE(MoveFileW(u"\\My Documents\\a.jpg", u"\\My Documents\\B.JPG"));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // A change of case alone renames.
  EXPECT_TRUE(MoveFileW(u"\\My Documents\\a.jpg", u"\\My Documents\\A.JPG"));
  EXPECT_TRUE(std::filesystem::exists(hostPath("My Documents/A.JPG")));
  // On a host that tells case apart the two names could both exist, so the old one must be gone as
  // well.
  EXPECT_FALSE(std::filesystem::exists(hostPath("My Documents/a.jpg")));
  // Folders move within a storage, not into themselves, not onto a card.
  ASSERT_TRUE(CreateDirectoryW(u"\\Album", nullptr));
  EXPECT_FALSE(MoveFileW(u"\\Album", u"\\Album\\Inner"));
  EXPECT_TRUE(MoveFileW(u"\\Album", u"\\My Documents\\Album"));
  ASSERT_TRUE(platform::setCardInserted());
  // A folder cannot cross to another storage, while the single file moved two lines below can.
  EXPECT_FALSE(MoveFileW(u"\\My Documents\\Album", u"\\Storage Card\\Album"));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SAME_DEVICE);
  EXPECT_TRUE(MoveFileW(u"\\My Documents\\b.jpg", u"\\Storage Card\\b.jpg"));
  EXPECT_EQ(readHostFile("Storage Card/b.jpg"), "picture");
  // At this point the folder still holds A.JPG and Album.
  EXPECT_FALSE(RemoveDirectoryW(u"\\My Documents"));
  EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
  EXPECT_FALSE(RemoveDirectoryW(u"\\My Documents\\A.JPG"));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
  EXPECT_FALSE(DeleteFileW(u"\\My Documents\\Album"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_TRUE(RemoveDirectoryW(u"\\My Documents\\Album"));
  // The card's folder holds b.jpg, yet the answer is access denied and not "not empty": a
  // storage's own folder cannot be removed at all.
  EXPECT_FALSE(RemoveDirectoryW(u"\\Storage Card"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_FALSE(RemoveDirectoryW(u"\\"));
  EXPECT_FALSE(DeleteFileW(u"\\nothing.jpg"));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(Files, MappingsShowAndChangeTheFile) {
  // View offsets must be multiples of 64 KiB, which is 65536. At 70000 bytes the file reaches into
  // a second such block, and the 'Z' marks that block's first byte.
  std::string content(70000, 'a');
  content[65536] = 'Z';
  create(u"\\map.bin", content);
  HANDLE file = CreateFileForMappingW(u"\\map.bin", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                      0xA7, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
  ASSERT_NE(mapping, nullptr);
  // A size of 0 maps from the offset to the end, here all 70000 bytes; the view at 65536 below
  // gets the last 4464.
  auto* whole = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole[65536], 'Z');
  // Changed through the view only. The host file is checked for this 'B' after the views are
  // unmapped.
  whole[0] = 'B';
  auto* tail = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 65536, 0));
  ASSERT_NE(tail, nullptr);
  EXPECT_EQ(tail[0], 'Z');
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 100, 0), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MAPPED_ALIGNMENT);
  // The offset is fine, but 80000 bytes are more than the 70000 of the mapping.
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 80000), nullptr);
  CloseHandle(mapping);
  CloseHandle(file);
  // Views outlive the handles.
  EXPECT_EQ(tail[0], 'Z');
  EXPECT_TRUE(UnmapViewOfFile(whole));
  EXPECT_TRUE(UnmapViewOfFile(tail));
  // The first call already released this view, so its address no longer belongs to one.
  EXPECT_FALSE(UnmapViewOfFile(tail));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  EXPECT_EQ(readHostFile("map.bin")[0], 'B');

  // A read-only handle maps read-only only; an empty file cannot be mapped whole.
  file =
      CreateFileForMappingW(u"\\map.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // A mapping cannot give more access than its file handle has, nor can a view give more than its
  // mapping, as the FILE_MAP_WRITE attempt below shows.
  EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
  EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  CloseHandle(mapping);
  CloseHandle(file);
  create(u"\\empty.bin", "");
  file = CreateFileForMappingW(u"\\empty.bin", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                               nullptr);
  // Sizes 0, 0 mean "as long as the file", which for an empty file leaves nothing to map.
  EXPECT_EQ(CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_FILE_INVALID);
  CloseHandle(file);

  // Memory mappings: zero-filled, shared between views.
  mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
  ASSERT_NE(mapping, nullptr);
  auto* a = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
  auto* b = static_cast<char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(b[100], 0);
  a[100] = 7;
  // Both views show the same memory, so the change is seen through b at once, without a flush.
  EXPECT_EQ(b[100], 7);
  UnmapViewOfFile(a);
  UnmapViewOfFile(b);
  CloseHandle(mapping);
  // A name would let others open the same mapping. That is refused outright, so the caller does
  // not get a private one by mistake.
  EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, u"named"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

}  // namespace
