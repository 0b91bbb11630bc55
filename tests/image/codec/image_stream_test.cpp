// The image streams: bounds of every move, zero-copy reads, and mapping files of the device.
#include <gtest/gtest.h>

#include <numeric>

#include "base/error.h"
#include "base/string_ids.h"
#include "image/codec/codec_support.h"
#include "image/mapped_file_stream.h"
#include "image/memory_stream.h"
#include "platform/linux/kernel/device.h"

namespace codec_test {
namespace {

// Checks the contract that decoders rely on when they read: a stream hands out pointers into its
// block, and a refused seek or read leaves the position where it was. The memory stream tests
// share a block of 100 bytes, opened before each test and owned by the fixture. The mapped file
// tests write real files into a temporary device folder, open them by device path, and expect a
// failed or closed stream to look empty.
class MemoryStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::iota(m_data.begin(), m_data.end(), 0);
    ASSERT_EQ(CatchRaise([&] { m_stream.Open(m_data.data(), 100); }), Raised{});
  }
  std::vector<BYTE> m_data = std::vector<BYTE>(100);
  CMemoryStream m_stream;
};

TEST_F(MemoryStreamTest, ReadsPointIntoTheBlock) {
  EXPECT_EQ(m_stream.GetLength(), 100u);
  EXPECT_EQ(m_stream.GetCurrent(), m_data.data());
  const BYTE* p = nullptr;
  ASSERT_EQ(CatchRaise([&] { p = m_stream.Read(10); }), Raised{});
  EXPECT_EQ(p, m_data.data());
  EXPECT_EQ(m_stream.GetPosition(), 10u);
  EXPECT_EQ(m_stream.GetCurrent(), m_data.data() + 10);
  // Peek takes the wanted count and writes back what is available: 500 becomes 100 - 10 = 90, and
  // the position does not move.
  DWORD count = 500;
  EXPECT_EQ(m_stream.Peek(count), m_data.data() + 10);
  EXPECT_EQ(count, 90u);
  EXPECT_EQ(m_stream.GetPosition(), 10u);
  count = 4;
  m_stream.Peek(count);
  EXPECT_EQ(count, 4u);
  EXPECT_TRUE(m_stream.GetName().IsEmpty());
}

TEST_F(MemoryStreamTest, SeekOriginsAndBounds) {
  struct Case {
    // The position set before the seek under test, so the cases do not depend on each other.
    DWORD from;
    LONG offset;
    int origin;
    Raised raised;
    DWORD position;
  };
  const Raised outside = Error(IDS_ERR_BAD_POSITION);
  // Position 100, just past the last byte, is valid and 101 is not. The unlisted origin 5 acts
  // like the current position: 50 + 50 = 100.
  const Case cases[] = {
      {50, 20, IMG_SEEK_BEGIN, {}, 20},
      {50, 0, IMG_SEEK_END, {}, 100},
      {50, -30, IMG_SEEK_END, {}, 70},
      {50, 7, IMG_SEEK_CURRENT, {}, 57},
      {50, 50, 5, {}, 100},
      {50, 100, IMG_SEEK_BEGIN, {}, 100},
      {50, 101, IMG_SEEK_BEGIN, outside, 50},
      {50, -1, IMG_SEEK_BEGIN, outside, 50},
      {50, 1, IMG_SEEK_END, outside, 50},
      {50, -51, IMG_SEEK_CURRENT, outside, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " from origin " + std::to_string(c.origin));
    m_stream.SeekTo(c.from);
    EXPECT_EQ(CatchRaise([&] { m_stream.Seek(c.offset, c.origin); }), c.raised);
    EXPECT_EQ(m_stream.GetPosition(), c.position) << "a refused position is never taken";
  }
  EXPECT_EQ(m_stream.Rewind(), 0u);
  EXPECT_EQ(m_stream.SeekToEnd(), 100u);
}

TEST_F(MemoryStreamTest, ReadsBeyondTheEndRaiseAndReturnNothing) {
  m_stream.SeekTo(90);
  const BYTE* p = m_data.data();
  // From 90 only 10 bytes are left, and the read is refused whole instead of being shortened.
  EXPECT_EQ(CatchRaise([&] { p = m_stream.Read(11); }), Error(IDS_ERR_BAD_POSITION));
  EXPECT_EQ(m_stream.GetPosition(), 90u);
  // A count that would wrap a 32-bit position around to inside the block.
  EXPECT_EQ(CatchRaise([&] { m_stream.Read(0xFFFFFFF0u); }), Error(IDS_ERR_BAD_POSITION));
  // In 32 bits 90 + 0xFFFFFFF0 wraps to 74, which would look like a valid position inside the
  // block.
  EXPECT_EQ(m_stream.GetPosition(), 90u);
  // Without an error frame the raise returns, and the read hands out nothing.
  ASSERT_EQ(GetCurrentErrorFrame(), nullptr);
  EXPECT_EQ(m_stream.Read(11), nullptr);
  EXPECT_EQ(m_stream.GetPosition(), 90u);
  EXPECT_EQ(m_stream.Read(10), m_data.data() + 90);
  EXPECT_EQ(m_stream.GetPosition(), 100u);
}

TEST_F(MemoryStreamTest, OpenNeedsDataAndCloseForgetsIt) {
  CMemoryStream other;
  EXPECT_EQ(CatchRaise([&] { other.Open(nullptr, 10); }), Error(IDS_ERR_BAD_ARGUMENT));
  EXPECT_EQ(CatchRaise([&] { other.Open(m_data.data(), 0); }), Error(IDS_ERR_BAD_ARGUMENT));
  // Moves the position off 0, so the check after Close shows that it was really reset.
  m_stream.Read(5);
  m_stream.Close();
  EXPECT_EQ(m_stream.GetLength(), 0u);
  EXPECT_EQ(m_stream.GetPosition(), 0u);
  EXPECT_EQ(m_stream.GetCurrent(), nullptr);
  DWORD count = 10;
  EXPECT_EQ(m_stream.Peek(count), nullptr);
  EXPECT_EQ(count, 0u);
}

// Files on a fresh temporary device.
class MappedFileStreamTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { platform::setDeviceFolder(TempFolder() / "device"); }
  // Expects a relative path without a leading slash, because joining an absolute path would
  // discard the device folder.
  static std::filesystem::path Host(const std::string& devicePath) {
    return platform::deviceFsFolder() / devicePath;
  }
};

TEST_F(MappedFileStreamTest, MapsTheWholeFile) {
  std::vector<uint8_t> bytes(5000);
  // The values wrap after 255, so the pattern repeats every 256 bytes across the file.
  std::iota(bytes.begin(), bytes.end(), 3);
  WriteFileBytes(Host("Pictures/Mapped.bin"), bytes);
  CMappedFileStream stream;
  ASSERT_EQ(CatchRaise([&] { stream.Open(u"\\pictures\\mapped.BIN"); }), Raised{});
  EXPECT_EQ(stream.GetLength(), 5000u);
  // The name is kept as the caller wrote it, not in the case used on disk.
  EXPECT_EQ(stream.GetName(), u"\\pictures\\mapped.BIN");
  const BYTE* p = stream.Read(5000);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), p));
  EXPECT_EQ(CatchRaise([&] { stream.Read(1); }), Error(IDS_ERR_BAD_POSITION));
  stream.Close();
  EXPECT_EQ(stream.GetLength(), 0u);
  EXPECT_EQ(stream.GetCurrent(), nullptr);
  EXPECT_TRUE(stream.GetName().IsEmpty());
  // The stream can be opened again after closing.
  ASSERT_EQ(CatchRaise([&] { stream.Open(u"\\Pictures\\Mapped.bin"); }), Raised{});
  EXPECT_EQ(stream.GetLength(), 5000u);
}

TEST_F(MappedFileStreamTest, OpenFailures) {
  std::filesystem::create_directories(Host("Folder"));
  WriteFileBytes(Host("Empty.gif"), {});
  struct Case {
    LPCWSTR path;
    Raised raised;
  };
  // A folder and a path that climbs with two dots are reported like a missing file. An empty file
  // is found but has nothing to map, so it gets the general file error.
  const Case cases[] = {
      {nullptr, Error(IDS_ERR_BAD_ARGUMENT)},
      {u"", Error(IDS_ERR_BAD_ARGUMENT)},
      {u"\\Missing.gif", Error(IDS_ERR_FILE_NOT_FOUND)},
      {u"\\Folder", Error(IDS_ERR_FILE_NOT_FOUND)},
      {u"\\..\\outside.gif", Error(IDS_ERR_FILE_NOT_FOUND)},
      {u"\\Empty.gif", Error(IDS_ERR_FILE)},
  };
  for (const Case& c : cases) {
    // Narrows the path one UTF-16 unit at a time for the trace text, which is enough because these
    // paths are plain ASCII.
    SCOPED_TRACE(c.path ? std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)).c_str()
                        : "null");
    CMappedFileStream stream;
    EXPECT_EQ(CatchRaise([&] { stream.Open(c.path); }), c.raised);
    EXPECT_EQ(stream.GetLength(), 0u);
    EXPECT_EQ(stream.GetCurrent(), nullptr);
  }
}

}  // namespace
}  // namespace codec_test
