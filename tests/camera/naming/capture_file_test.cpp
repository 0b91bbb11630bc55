// Capture files appear whole or not at all; what an interrupted write left is removed at start,
// and it never takes or hides a number.
#include "camera/capture_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "camera/file_naming.h"
#include "naming_fixture.h"
#include "platform/linux/kernel/device_control.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPictures = "\\My Documents\\My Pictures";

class CaptureFileTest : public NamingTest {
 protected:
  void TearDown() override {
    platform::clearWriteFault();
    NamingTest::TearDown();
  }
  std::string Read(const std::string& devicePath) const {
    std::ifstream in(HostPath(devicePath), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void Write(const std::string& devicePath, const std::string& bytes) const {
    fs::create_directories(HostPath(devicePath).parent_path());
    std::ofstream(HostPath(devicePath), std::ios::binary) << bytes;
  }
  // The names in a device folder, sorted.
  std::vector<std::string> Names(const std::string& folder) const {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(HostPath(folder), ec))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static CWString Wide(const std::string& s) {
    CWString w;
    for (char c : s) w += static_cast<WCHAR>(c);
    return w;
  }
};

TEST_F(CaptureFileTest, TheFileAppearsWholeUnderItsNameAndReplacesAnOlderOne) {
  fs::create_directories(HostPath(kPictures));
  const std::string path = std::string(kPictures) + "\\CrazyCapture.jpg";
  const std::string first(70000, 'a');
  ASSERT_EQ(WriteCaptureFile(Wide(path), reinterpret_cast<const BYTE*>(first.data()), 70000), 0u);
  EXPECT_EQ(Read(path), first);
  const std::string second = "second";
  ASSERT_EQ(WriteCaptureFile(Wide(path), reinterpret_cast<const BYTE*>(second.data()), 6), 0u);
  EXPECT_EQ(Read(path), second);
  EXPECT_EQ(Names(kPictures), std::vector<std::string>{"CrazyCapture.jpg"});
}

struct FailureCase {
  const char* what;
  void (*arrange)();
  DWORD dwError;
};

// A write that stops part-way leaves neither a part of the new file nor a temporary one, and the
// file of the last shot under that name stays as it was.
TEST_F(CaptureFileTest, AWriteThatStopsLeavesNothingAndKeepsTheOldFile) {
  const FailureCase cases[] = {
      {"disk full", [] { platform::setStorageLimit(u"", 100); }, ERROR_DISK_FULL},
      {"storage stops", [] { platform::armWriteFault(100, platform::WriteFault::kFail); }, ERROR_WRITE_FAULT},
  };
  const std::string path = std::string(kPictures) + "\\CrazyCapture.jpg";
  const std::string bytes(5000, 'n');
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.what);
    Write(path, "old picture");
    c.arrange();
    EXPECT_EQ(WriteCaptureFile(Wide(path), reinterpret_cast<const BYTE*>(bytes.data()), 5000), c.dwError);
    EXPECT_EQ(Read(path), "old picture");
    EXPECT_EQ(Names(kPictures), std::vector<std::string>{"CrazyCapture.jpg"});
    platform::clearStorageLimit(u"");
    platform::clearWriteFault();
    // Nothing of the failure is kept: the next write succeeds.
    ASSERT_EQ(WriteCaptureFile(Wide(path), reinterpret_cast<const BYTE*>(bytes.data()), 5000), 0u);
    EXPECT_EQ(Read(path), bytes);
  }
}

// A leftover temporary file neither takes its number nor hides a real photo's.
TEST_F(CaptureFileTest, ALeftoverTemporaryFileTakesNoNumber) {
  struct Case {
    std::vector<std::string> files;
    int32_t nCounter;
    const char* expected;
  };
  const Case cases[] = {
      {{"IMAGE_001.jpg", "IMAGE_002.jpg.~cam"}, 2, "IMAGE_002.jpg"},
      {{"IMAGE_001.jpg", "IMAGE_002.jpg", "IMAGE_002.jpg.~cam"}, 2, "IMAGE_003.jpg"},
      {{"IMAGE_001.jpg.~cam"}, 1, "IMAGE_001.jpg"},
  };
  for (const Case& c : cases) {
    std::error_code ec;
    fs::remove_all(HostPath(kPictures), ec);
    for (const std::string& name : c.files) Touch(std::string(kPictures) + "\\" + name);
    SCOPED_TRACE(c.files.back());
    int32_t nCounter = c.nCounter;
    EXPECT_EQ(Narrow(MakeFileName(Wide(kPictures), u"IMAGE", 0, FILE_FORMAT_JPG, nCounter, 3, FALSE)),
              c.expected);
    EXPECT_EQ(CountFreeFileNames(Wide(kPictures), u"IMAGE", 0, FILE_FORMAT_JPG, c.nCounter, 3, FALSE, 999),
              999 - static_cast<int>(std::count_if(c.files.begin(), c.files.end(), [](const std::string& n) {
                return n.ends_with(".jpg");
              })));
  }
}

// At start every save folder of every storage loses its temporary capture files, and nothing else.
TEST_F(CaptureFileTest, TheStartRemovesTemporaryFilesFromEverySaveFolderOnly) {
  ASSERT_TRUE(platform::setCardInserted(u"Storage Card"));
  const std::vector<std::string> removed = {
      "\\My Documents\\IMAGE_001.jpg.~cam",
      "\\My Documents\\My Pictures\\IMAGE_002.jpg.~cam",
      "\\My Documents\\My Pictures\\2008-03-28 00001\\IMAGE_003.jpg.~cam",
      "\\My Documents\\My Videos\\2008-03-28 00001\\Video Share\\VS_20080328_001.mp4.~cam",
      "\\Storage Card\\My Documents\\My Pictures\\IMAGE_004.jpg.~cam",
      "\\Storage Card\\DCIM\\100MEDIA\\IMAG0005.jpg.~cam",
  };
  const std::vector<std::string> kept = {
      "\\My Documents\\My Pictures\\IMAGE_001.jpg",
      "\\My Documents\\My Pictures\\notes.~cam.txt",
      "\\My Documents\\My Pictures\\IMAGE_009.jpg.~ca",
      // Deeper than any save folder, or outside the save folders.
      "\\My Documents\\a\\b\\c\\d\\IMAGE_006.jpg.~cam",
      "\\Windows\\IMAGE_007.jpg.~cam",
      "\\Storage Card\\Other\\IMAGE_008.jpg.~cam",
  };
  for (const auto* list : {&removed, &kept}) {
    for (const std::string& path : *list) Touch(path);
  }
  // A folder with the temporary suffix is no capture file.
  fs::create_directories(HostPath("\\My Documents\\My Pictures\\folder.~cam"));

  m_storage.RemoveInterruptedCaptures();

  for (const std::string& path : removed) EXPECT_FALSE(fs::exists(HostPath(path))) << path;
  for (const std::string& path : kept) EXPECT_TRUE(fs::exists(HostPath(path))) << path;
  EXPECT_TRUE(fs::is_directory(HostPath("\\My Documents\\My Pictures\\folder.~cam")));
}

}  // namespace
