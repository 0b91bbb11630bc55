// CDiskFile on a fresh device: open flags, raising on failure, short writes, status, release.
#include "base/disk_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/string_ids.h"
#include "base_test_support.h"
#include "platform/fileapi.h"
#include "platform/linux/kernel/device_control.h"

namespace {

// Drives CDiskFile on a scratch device and checks the outcome from two sides: through the object's
// own calls and through the host folder behind the device. The host helpers plant and read back
// bytes with standard streams, so a fault in CDiskFile cannot hide behind its own reads. Calls
// that may raise go through RaisedBy, which turns the raise into a message id that can be
// compared. The device is a member of the fixture, so each test starts on storage of its own.
std::u16string Text(const CWString& str) {
  return std::u16string(static_cast<LPCWSTR>(str), str.GetLength());
}

class DiskFileTest : public BaseDeviceTest {
 protected:
  void WriteHostFile(const std::string& name, const std::string& content) {
    // The temporary stream dies at the end of this statement, which flushes and closes the host
    // file before a test opens it through the device.
    std::ofstream(m_device.fs() / name, std::ios::binary) << content;
  }
  std::string ReadHostFile(const std::string& name) {
    std::ifstream file(m_device.fs() / name, std::ios::binary);
    // Stream buffer iterators copy the bytes unformatted, so blanks and line ends survive. A
    // missing file reads as an empty string, just like an empty one.
    return std::string(std::istreambuf_iterator<char>(file), {});
  }
  // Runs body in an error frame; the raised message id, or 0 when nothing was raised.
  template <typename Body>
  DWORD RaisedBy(Body&& body) {
    CErrorFrame frame;
    if (frame.Run(std::forward<Body>(body))) return 0;
    // The id is copied out before the frame's destructor runs, because that destroys an
    // auto-delete error.
    return frame.Error()->GetErrorCode();
  }
};

TEST_F(DiskFileTest, OpenFlagsChooseAccessAndCreation) {
  WriteHostFile("old.bin", "0123456789");
  struct Case {
    const char* name;
    UINT flags;
    bool opens;
    std::string contentAfterWrite;  // after writing "ab" at the start ("" when writing must fail)
  };
  // The file holds ten digits before each case. Plain CREATE empties it, so writing "ab" leaves
  // "ab"; with KEEP_CONTENTS, or without CREATE, the two bytes replace only "01" and the result is
  // "ab23456789".
  const Case cases[] = {
      {"read existing", DISKFILE_READ, true, ""},
      {"create read write", DISKFILE_CREATE | DISKFILE_READWRITE, true, "ab"},
      {"create keeps contents", DISKFILE_CREATE | DISKFILE_KEEP_CONTENTS | DISKFILE_WRITE, true,
       "ab23456789"},
      {"write existing", DISKFILE_WRITE | DISKFILE_SHARE_READWRITE, true, "ab23456789"},
      {"no access", DISKFILE_NO_ACCESS, true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteHostFile("old.bin", "0123456789");
    CDiskFile file;
    ASSERT_EQ(file.Open(u"\\old.bin", c.flags), c.opens ? TRUE : FALSE);
    // The write is tried in the cases without write access too: there the open succeeds and it is
    // the write that raises.
    DWORD raised = RaisedBy([&] { file.Write("ab", 2); });
    file.Close();
    if (c.contentAfterWrite.empty()) {
      EXPECT_EQ(raised, IDS_ERR_FILE);
      EXPECT_EQ(ReadHostFile("old.bin"), "0123456789");
    } else {
      EXPECT_EQ(raised, 0u);
      EXPECT_EQ(ReadHostFile("old.bin"), c.contentAfterWrite);
    }
  }
}

TEST_F(DiskFileTest, FailedOpenFillsTheRecordAndRaisesNothing) {
  CDiskFile file;
  CErrorObject record;
  // Id 1 and details 2 to 5 are put in first, so the zeros checked below prove that Open refills
  // the whole record.
  SetError(&record, 1, 2, 3, 4, 5);
  DWORD raised = RaisedBy([&] { EXPECT_FALSE(file.Open(u"\\missing\\file.jpg", DISKFILE_READ, &record)); });
  EXPECT_EQ(raised, 0u);
  EXPECT_EQ(record.GetErrorCode(), IDS_ERR_FILE);
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(record.GetDetail(i), 0u) << i;
  EXPECT_FALSE(record.IsAutoDelete());
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(Text(file.GetFilePath()), u"\\missing\\file.jpg");
  EXPECT_FALSE(file.Open(u"\\missing\\file.jpg", DISKFILE_READ)) << "without a record as well";
}

TEST_F(DiskFileTest, ShortWriteOnAFullStorageRaises46022) {
  CDiskFile file;
  ASSERT_TRUE(file.Open(u"\\short.bin", DISKFILE_CREATE | DISKFILE_READWRITE));
  // Set after Open, so that only the write meets the limit: 60 of the 100 bytes fit, and the short
  // count becomes a raise.
  platform::setStorageLimit(u"", 60);
  std::vector<char> data(100, 'x');
  EXPECT_EQ(RaisedBy([&] { file.Write(data.data(), 100); }), IDS_ERR_DISK_FULL);
  platform::clearStorageLimit(u"");
  EXPECT_EQ(file.GetLength(), 60u) << "what fitted was written";
  EXPECT_EQ(RaisedBy([&] { file.Write(data.data(), 0); }), 0u) << "0 bytes does nothing";
}

TEST_F(DiskFileTest, ReadSeekLengthAndPosition) {
  WriteHostFile("data.bin", "abcdefghij");
  CDiskFile file;
  ASSERT_TRUE(file.Open(u"\\DATA.BIN", DISKFILE_READWRITE));
  char buffer[16] = {};
  DWORD raised = RaisedBy([&] {
    EXPECT_EQ(file.Read(buffer, 0), 0u);
    EXPECT_EQ(file.Read(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(file.GetPosition(), 4u);
    EXPECT_EQ(file.GetLength(), 10u);
    EXPECT_EQ(file.GetPosition(), 4u) << "GetLength goes back";
    // Two back from the end of 10 bytes is position 8, so the next read asks for 16 and gets 2.
    // Reaching the end shortens the count and raises nothing.
    EXPECT_EQ(file.Seek(-2, FILE_END), 8u);
    EXPECT_EQ(file.Read(buffer, 16), 2u);
    EXPECT_EQ(file.Read(buffer, 16), 0u) << "at the end";
    file.SetLength(3);
    EXPECT_EQ(file.GetLength(), 3u);
    file.Flush();
  });
  EXPECT_EQ(raised, 0u);
  EXPECT_EQ(RaisedBy([&] { file.Seek(-1, FILE_BEGIN); }), IDS_ERR_FILE);
  file.Close();
  EXPECT_EQ(ReadHostFile("data.bin"), "abc");
}

TEST_F(DiskFileTest, OperationsOnAClosedFileRaiseOrReturn) {
  CDiskFile file;
  char buffer[4];
  // One RaisedBy per call, since a raise leaves the body and a second call in it would not run.
  EXPECT_EQ(RaisedBy([&] { file.Read(buffer, 4); }), IDS_ERR_FILE);
  EXPECT_EQ(RaisedBy([&] { file.Write(buffer, 4); }), IDS_ERR_FILE);
  EXPECT_EQ(RaisedBy([&] { file.GetLength(); }), IDS_ERR_FILE);
  EXPECT_EQ(RaisedBy([&] { file.Seek(0, FILE_BEGIN); }), IDS_ERR_FILE);
  EXPECT_EQ(RaisedBy([&] { file.Flush(); }), 0u) << "nothing to flush";
  EXPECT_EQ(RaisedBy([&] { file.Close(); }), 0u);
  // Without a frame the raise returns and the operation reports nothing done.
  EXPECT_EQ(file.Read(buffer, 4), 0u);
  EXPECT_EQ(file.GetPosition(), 0u);
  file.Abort();
}

TEST_F(DiskFileTest, CloseAndDestructorReleaseTheFile) {
  {
    CDiskFile file;
    ASSERT_TRUE(file.Open(u"\\held.bin", DISKFILE_CREATE | DISKFILE_WRITE));
    EXPECT_FALSE(DeleteFileW(u"\\held.bin")) << "open files cannot be deleted";
  }
  EXPECT_TRUE(DeleteFileW(u"\\held.bin")) << "the destructor closed it";

  // This object stays alive to the end of the test, so the delete that succeeds below shows that
  // Close itself let go of the file.
  CDiskFile file;
  ASSERT_TRUE(file.Open(u"\\closed.bin", DISKFILE_CREATE | DISKFILE_WRITE));
  file.Close();
  EXPECT_FALSE(file.IsOpen());
  EXPECT_TRUE(file.GetFilePath().IsEmpty()) << "Close clears the path";
  EXPECT_TRUE(DeleteFileW(u"\\closed.bin"));
}

TEST_F(DiskFileTest, NamesAndStatus) {
  CDiskFile file;
  // Three kinds of separator in one path: GetFileName takes what follows the last one, here the
  // colon, while GetFileTitle does not split at the slash or the colon and drops only the leading
  // backslash.
  file.SetFilePath(u"\\Storage Card/DCIM:IMAGE001.jpg");
  EXPECT_EQ(Text(file.GetFileName()), u"IMAGE001.jpg");
  EXPECT_EQ(Text(file.GetFileTitle()), u"Storage Card/DCIM:IMAGE001.jpg");
  FileStatus status;
  EXPECT_TRUE(file.GetStatus(status)) << "closed: the path alone";
  EXPECT_EQ(std::u16string(status.szFullName), u"\\Storage Card/DCIM:IMAGE001.jpg");
  EXPECT_EQ(status.nSize, 0u);

  WriteHostFile("status.bin", std::string(1234, 'z'));
  ASSERT_TRUE(file.Open(u"\\status.bin", DISKFILE_READ));
  EXPECT_TRUE(file.GetStatus(status));
  EXPECT_EQ(status.nSize, 1234u);
  EXPECT_NE(status.tmLastWrite.GetTime(), 0);
  EXPECT_GE(status.tmLastWrite.GetYear(), 2020);
  EXPECT_NE(status.tmCreate.GetTime(), 0);
  EXPECT_NE(status.tmLastAccess.GetTime(), 0);
  EXPECT_EQ(status.dwAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(std::u16string(status.szFullName), u"\\status.bin");
}

}  // namespace
