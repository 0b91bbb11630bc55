// Path functions: name pieces, fields, existence, and creating folders without a card's own folder.
#include "base/paths.h"

#include <gtest/gtest.h>

#include <string>

#include "base/registry_path.h"
#include "base_test_support.h"
#include "platform/fileapi.h"
#include "platform/linux/kernel/device_control.h"

namespace {

// Runs the path functions first on tables of strings, then on real folders of a scratch device.
// The string tests need no device; those that touch folders use PathsTest, which forgets the
// remembered card folders before and after each test, because that memory is not part of the
// device. The card tests join two functions: IsStorageCardRoot recognises a card by the first
// folder of a path, and CreateDirectoryPath refuses to make that folder itself, though it makes
// the ones below it while the card is in.
std::u16string Text(const CWString& str) {
  return std::u16string(static_cast<LPCWSTR>(str), str.GetLength());
}

bool IsFolder(LPCWSTR path) {
  DWORD attributes = GetFileAttributesW(path);
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit too, so without the first test a
  // missing path would count as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

class PathsTest : public BaseDeviceTest {
 protected:
  void SetUp() override {
    BaseDeviceTest::SetUp();
    // Names remembered from an earlier test's device would otherwise decide the answers in this
    // one.
    ForgetStorageCardFolders();
  }
  void TearDown() override { ForgetStorageCardFolders(); }
};

TEST(PathPieces, NamePartsOfAPath) {
  struct Case {
    LPCWSTR path;
    std::u16string name, base, dirWith, dirWithout, extension;
  };
  // Backslash, slash and colon all end the folder part. The extension is what follows the last dot
  // anywhere in the path, so \My.Folder\README gives Folder\README, and a path with no dot comes
  // back whole. Without a separator, the folder part is the whole text as well.
  const Case cases[] = {
      {u"\\My Documents\\My Pictures\\IMAGE001.jpg", u"IMAGE001.jpg", u"IMAGE001",
       u"\\My Documents\\My Pictures\\", u"\\My Documents\\My Pictures", u"jpg"},
      {u"\\Storage Card/DCIM/clip.3gp", u"clip.3gp", u"clip", u"\\Storage Card/DCIM/", u"\\Storage Card/DCIM",
       u"3gp"},
      {u"A:archive.tar.gz", u"archive.tar.gz", u"archive.tar", u"A:", u"A", u"gz"},
      {u"\\My.Folder\\README", u"README", u"README", u"\\My.Folder\\", u"\\My.Folder", u"Folder\\README"},
      {u"noseparator", u"noseparator", u"noseparator", u"noseparator", u"noseparator", u"noseparator"},
      {u"\\Folder\\", u"", u"", u"\\Folder\\", u"\\Folder", u"\\Folder\\"},
      {u"", u"", u"", u"", u"", u""},
      {nullptr, u"", u"", u"", u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path ? ToAscii(c.path) : "null");
    EXPECT_EQ(Text(GetFileNamePart(c.path)), c.name);
    EXPECT_EQ(Text(GetBaseName(c.path)), c.base);
    EXPECT_EQ(Text(GetDirectoryPart(c.path, FALSE)), c.dirWith);
    EXPECT_EQ(Text(GetDirectoryPart(c.path, TRUE)), c.dirWithout);
    EXPECT_EQ(Text(GetExtension(c.path)), c.extension);
  }
}

TEST(PathPieces, AddTrailingBackslash) {
  struct Case {
    LPCWSTR path;
    std::u16string expected;
  };
  // A path of fewer than two characters is left alone: "a" stays "a", while "ab" gets its
  // backslash.
  const Case cases[] = {
      {u"\\My Documents", u"\\My Documents\\"},
      {u"\\My Documents\\", u"\\My Documents\\"},
      {u"\\\\server", u"\\\\server\\"},
      {u"\\", u"\\"},
      {u"a", u"a"},
      {u"", u""},
      {u"ab", u"ab\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToAscii(c.path));
    CWString path(c.path);
    AddTrailingBackslash(path);
    EXPECT_EQ(Text(path), c.expected);
  }
}

TEST(PathPieces, ExtractField) {
  struct Case {
    LPCWSTR text;
    int index;
    WCHAR separator;
    BOOL found;
    std::u16string field;
  };
  const std::u16string longField = PatternText(300);
  // The middle field has 300 characters, of which ExtractField returns 275. The cut affects only
  // the copy: field 2 behind it is still found as "y".
  const std::u16string longText = u"x|" + longField + u"|y";
  // Indexes start at 0, and an empty field counts as found: "a||b" has one at 1, and a leading
  // backslash puts an empty field 0 before My Documents. An empty text, however, has no field 0.
  const Case cases[] = {
      {u"10|30|60|180", 0, u'|', TRUE, u"10"},
      {u"10|30|60|180", 2, u'|', TRUE, u"60"},
      {u"10|30|60|180", 3, u'|', TRUE, u"180"},
      {u"10|30|60|180", 4, u'|', FALSE, u""},
      {u"whole", 0, u'|', TRUE, u"whole"},
      {u"whole", 1, u'|', FALSE, u""},
      {u"a||b", 1, u'|', TRUE, u""},
      {u"a|", 1, u'|', TRUE, u""},
      {u"\\My Documents\\DCIM", 1, u'\\', TRUE, u"My Documents"},
      {u"", 0, u'|', FALSE, u""},
      {nullptr, 0, u'|', FALSE, u""},
      {u"a|b", -1, u'|', FALSE, u""},
      {longText.c_str(), 1, u'|', TRUE, longField.substr(0, 275)},
      {longText.c_str(), 2, u'|', TRUE, u"y"},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    // Filled beforehand, so the empty results show that a failed search clears the field.
    CWString field(u"previous");
    EXPECT_EQ(ExtractField(cases[i].text, cases[i].index, field, cases[i].separator), cases[i].found);
    EXPECT_EQ(Text(field), cases[i].field);
  }
}

TEST_F(PathsTest, FileExistsReportsTheRootAndFoundEntries) {
  WIN32_FIND_DATAW fd{};
  // For the root, fd still receives a name, the lone backslash, and the directory attribute.
  EXPECT_TRUE(FileExists(u"\\", &fd));
  EXPECT_EQ(std::u16string(fd.cFileName), u"\\");
  EXPECT_TRUE(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(FileExists(u""));
  EXPECT_FALSE(FileExists(nullptr));
  EXPECT_FALSE(FileExists(u"\\nothing.jpg"));
  HANDLE file =
      CreateFileW(u"\\Found.jpg", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, "12345", 5, &written, nullptr);
  CloseHandle(file);
  // The lookup ignores case, but fd returns the name as it was stored.
  EXPECT_TRUE(FileExists(u"\\found.JPG", &fd));
  EXPECT_EQ(fd.nFileSizeLow, 5u);
  EXPECT_EQ(std::u16string(fd.cFileName), u"Found.jpg");
}

TEST_F(PathsTest, CreateDirectoryPathCreatesEveryMissingFolder) {
  EXPECT_TRUE(CreateDirectoryPath(u"\\My Documents\\My Pictures\\2024"));
  EXPECT_TRUE(IsFolder(u"\\My Documents\\My Pictures\\2024"));
  EXPECT_TRUE(CreateDirectoryPath(u"\\My Documents\\My Pictures\\2024")) << "an existing path";
  EXPECT_TRUE(CreateDirectoryPath(u"\\My Documents\\Videos\\")) << "a trailing backslash";
  EXPECT_TRUE(IsFolder(u"\\My Documents\\Videos"));
  EXPECT_FALSE(CreateDirectoryPath(u""));
  EXPECT_FALSE(CreateDirectoryPath(nullptr));

  HANDLE file =
      CreateFileW(u"\\blocker", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  EXPECT_FALSE(CreateDirectoryPath(u"\\blocker\\sub")) << "a file in the way";
}

TEST_F(PathsTest, CreateDirectoryPathNeverCreatesACardFolder) {
  ASSERT_TRUE(platform::setCardInserted(u"Storage Card", true));
  // Only the first folder of the path counts, compared without case. Anything below the card
  // matches, while a folder of the same name inside My Documents does not.
  EXPECT_TRUE(IsStorageCardRoot(u"\\Storage Card\\DCIM"));
  EXPECT_TRUE(IsStorageCardRoot(u"\\STORAGE CARD"));
  EXPECT_FALSE(IsStorageCardRoot(u"\\My Documents\\Storage Card"));
  EXPECT_TRUE(CreateDirectoryPath(u"\\Storage Card\\DCIM\\100TARSK"));
  EXPECT_TRUE(IsFolder(u"\\Storage Card\\DCIM\\100TARSK"));

  // With the card out, its folder is not made in main memory.
  ASSERT_TRUE(platform::setCardInserted(u"Storage Card", false));
  // Taken for an ordinary missing folder, \Storage Card would now be created in main memory, and
  // later files would land there instead of on the card.
  EXPECT_TRUE(IsStorageCardRoot(u"\\Storage Card")) << "names are remembered";
  EXPECT_FALSE(CreateDirectoryPath(u"\\Storage Card\\DCIM\\101TARSK"));
  EXPECT_FALSE(IsFolder(u"\\Storage Card"));
  // The card goes back in to show that the refused call left nothing on it either.
  ASSERT_TRUE(platform::setCardInserted(u"Storage Card", true));
  EXPECT_FALSE(IsFolder(u"\\Storage Card\\DCIM\\101TARSK"));
}

TEST_F(PathsTest, CardFoldersFromTheStorageProfiles) {
  // The profiles are written before the first question about a card, because names are remembered
  // once they have been looked up.
  ASSERT_TRUE(
      RegWriteString(u"System\\StorageManager\\Profiles\\SDMemory\\Folder", u"SD Card", HKEY_LOCAL_MACHINE));
  ASSERT_TRUE(RegWriteString(u"System\\StorageManager\\Profiles\\TRUEFFS_DOC1\\Folder", u"Internal",
                             HKEY_LOCAL_MACHINE));
  ASSERT_TRUE(
      RegWriteString(u"System\\StorageManager\\Profiles\\Other\\Folder", u"Storage", HKEY_LOCAL_MACHINE));
  EXPECT_TRUE(IsStorageCardRoot(u"\\sd card\\DCIM"));
  EXPECT_FALSE(IsStorageCardRoot(u"\\Internal\\DCIM")) << "the internal flash is no card";
  // A Folder value alone does not make a card: the profile Other names Storage, and the answer is
  // still no.
  EXPECT_FALSE(IsStorageCardRoot(u"\\Storage"));
  EXPECT_FALSE(IsStorageCardRoot(u"\\"));
  EXPECT_FALSE(IsStorageCardRoot(nullptr));
  // No card was inserted here, so the folder is absent and the refusal rests on the name from the
  // registry alone.
  EXPECT_FALSE(CreateDirectoryPath(u"\\SD Card\\DCIM"));
  EXPECT_FALSE(IsFolder(u"\\SD Card"));
}

}  // namespace
