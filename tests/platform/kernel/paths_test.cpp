// Mapping device paths onto the device folder: case, separators, escapes, cards, the program.
#include <gtest/gtest.h>

#include <filesystem>

#include "device_fixture.h"
#include "platform/fileapi.h"
#include "platform/linux/kernel/device_control.h"
#include "platform/linux/kernel/modules.h"

namespace {

using DevicePaths = DeviceTest;

// One host file is reached through several spellings, and the mapped path must come out in the
// spelling on disk, not in the one typed.
TEST_F(DevicePaths, ExistingComponentsMatchWithoutRegardToCase) {
  writeHostFile("My Documents/My Pictures/IMAG0001.jpg", "x");
  // The leading separator is optional, both kinds of slash work, and doubled separators count as
  // one.
  const char16_t* spellings[] = {
      u"\\My Documents\\My Pictures\\IMAG0001.jpg",     u"My Documents\\My Pictures\\IMAG0001.jpg",
      u"\\my documents\\MY PICTURES\\imag0001.JPG",     u"/My Documents/My Pictures/IMAG0001.jpg",
      u"\\\\My Documents\\\\My Pictures\\IMAG0001.jpg",
  };
  for (const char16_t* p : spellings) {
    SCOPED_TRACE(testing::Message() << std::filesystem::path(std::u16string(p)).string());
    const platform::HostPath hp = platform::devicePathToHost(p);
    ASSERT_TRUE(hp.ok()) << hp.error;
    EXPECT_EQ(hp.path, hostPath("My Documents/My Pictures/IMAG0001.jpg"));
    EXPECT_EQ(hp.name, u"IMAG0001.jpg");
    // The root is empty for a path that is not on a storage card.
    EXPECT_EQ(hp.root, u"");
  }
  // Missing components keep the spelling given, after the existing ones matched.
  const platform::HostPath fresh = platform::devicePathToHost(u"\\MY DOCUMENTS\\New Folder\\a.jpg");
  ASSERT_TRUE(fresh.ok());
  // "MY DOCUMENTS" exists and takes the spelling on disk; "New Folder" and "a.jpg" do not exist
  // and stay as typed.
  EXPECT_EQ(fresh.path, hostPath("My Documents/New Folder/a.jpg"));
}

// Folding has to work on characters, not bytes, as these letters take more than one byte in a
// UTF-8 file name.
TEST_F(DevicePaths, NonAsciiNamesFoldToo) {
  writeHostFile("Ärger/Ωmega.txt", "x");
  const platform::HostPath hp = platform::devicePathToHost(u"\\äRGER\\ωMEGA.TXT");
  ASSERT_TRUE(hp.ok());
  EXPECT_EQ(hp.path, hostPath("Ärger/Ωmega.txt"));
  // Only letters fold: a name never matches an entry whose bytes merely look alike.
  writeHostFile("dir/ab\xC3\x84", "x");   // "abÄ": four bytes, three characters
  // Full Unicode case folding turns this sign into a plain k, so "\dir\k" would wrongly find this
  // entry if that were used.
  writeHostFile("dir/\xE2\x84\xAA", "x");  // the Kelvin sign, not a letter K
  writeHostFile("dir/Q_1.JPG", "x");
  struct Case {
    const char16_t* path;
    const char* host;
  };
  // "abc" has as many characters as the stored "abÄ" and "abcd" as many bytes, so a comparison by
  // length or by loose byte matching would show up here. Both must map to new names.
  const Case cases[] = {
      {u"\\DIR\\q_1.jpg", "dir/Q_1.JPG"},
      {u"\\dir\\ABä", "dir/ab\xC3\x84"},
      {u"\\dir\\abc", "dir/abc"},
      {u"\\dir\\abcd", "dir/abcd"},
      {u"\\dir\\k", "dir/k"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    const platform::HostPath mapped = platform::devicePathToHost(c.path);
    // Mapping succeeds for names that do not exist yet, since a path may be mapped in order to
    // create the file.
    ASSERT_TRUE(mapped.ok());
    EXPECT_EQ(mapped.path, hostPath(c.host));
  }
}

TEST_F(DevicePaths, EscapesAndBadNamesAreRefused) {
  struct Case {
    const char16_t* path;
    DWORD error;
  };
  // 300 characters exceed MAX_PATH, which is 260. The string must outlive the table below, which
  // keeps only a pointer to its text.
  const std::u16string longName(300, u'a');
  // Empty paths and dot components give ERROR_BAD_PATHNAME, even "\.\x", which would not leave the
  // device. Forbidden or control characters give ERROR_INVALID_NAME.
  const Case cases[] = {
      {u"", ERROR_BAD_PATHNAME},
      {u"\\..\\outside.txt", ERROR_BAD_PATHNAME},
      {u"\\My Documents\\..\\..\\x", ERROR_BAD_PATHNAME},
      {u"..", ERROR_BAD_PATHNAME},
      {u"\\.\\x", ERROR_BAD_PATHNAME},
      {u"\\a:b", ERROR_INVALID_NAME},
      {u"\\a|b", ERROR_INVALID_NAME},
      {u"\\a*b", ERROR_INVALID_NAME},
      {u"\\a\x01", ERROR_INVALID_NAME},
      {longName.c_str(), ERROR_FILENAME_EXCED_RANGE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::filesystem::path(std::u16string(c.path)).string());
    const platform::HostPath hp = platform::devicePathToHost(c.path);
    EXPECT_EQ(hp.error, c.error);
    // A refusal leaves no host path behind that a caller could use by mistake.
    EXPECT_TRUE(hp.path.empty());
  }
  // The cast gives the null pointer a string type; a null path is then refused just like an empty
  // one.
  EXPECT_EQ(platform::devicePathToHost(static_cast<LPCWSTR>(nullptr)).error, ERROR_BAD_PATHNAME);
  // Wildcards are allowed only where a search asks for them, in the last component.
  EXPECT_TRUE(platform::devicePathToHost(u"\\My Documents\\*.jpg", true).ok());
  // The flag does not help here, because the wildcard stands in a folder component and not in the
  // last one.
  EXPECT_EQ(platform::devicePathToHost(u"\\My*\\a.jpg", true).error, ERROR_INVALID_NAME);
}

// Links are judged by where they lead, not by being links: "alias" points back inside and works,
// while the others are refused at whatever depth they are met.
TEST_F(DevicePaths, SymbolicLinksLeadingOutsideAreRefused) {
  // This folder is within the device's own folder but beside the tree that device paths map to, so
  // it already counts as outside.
  const std::filesystem::path outside = m_device / "secret";
  std::filesystem::create_directories(outside);
  std::ofstream(outside / "key.txt") << "x";
  std::filesystem::create_directories(hostPath("inside"));
  std::ofstream(hostPath("inside/ok.txt")) << "x";
  std::filesystem::create_directory_symlink(outside, hostPath("escape"));
  std::filesystem::create_symlink(outside / "key.txt", hostPath("key.lnk"));
  // The target does not exist. The link must still be refused, since creating a file through it
  // would create the target outside.
  std::filesystem::create_symlink(m_device / "nowhere", hostPath("dangling"));
  std::filesystem::create_directory_symlink(hostPath("inside"), hostPath("alias"));

  EXPECT_EQ(platform::devicePathToHost(u"\\escape\\key.txt").error, ERROR_ACCESS_DENIED);
  // "new.txt" exists nowhere, so the refusal has to come from the link in front of it.
  EXPECT_EQ(platform::devicePathToHost(u"\\ESCAPE\\new.txt").error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(platform::devicePathToHost(u"\\key.lnk").error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(platform::devicePathToHost(u"\\dangling").error, ERROR_ACCESS_DENIED);
  EXPECT_TRUE(platform::devicePathToHost(u"\\alias\\ok.txt").ok());
  // Links found only by the case-blind lookup, and a link met behind another one.
  std::filesystem::create_directory_symlink(outside, hostPath("inside/out"));
  EXPECT_EQ(platform::devicePathToHost(u"\\KEY.LNK").error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(platform::devicePathToHost(u"\\alias\\out\\key.txt").error, ERROR_ACCESS_DENIED);
  EXPECT_EQ(platform::devicePathToHost(u"\\ALIAS\\Out\\new.txt").error, ERROR_ACCESS_DENIED);
  const platform::HostPath viaAlias = platform::devicePathToHost(u"\\ALIAS\\OK.TXT");
  ASSERT_TRUE(viaAlias.ok());
  // An accepted link is not replaced by its target: the result says "alias", not "inside", with
  // only the case corrected.
  EXPECT_EQ(viaAlias.path, hostPath("alias/ok.txt"));
  // Through the file API as well: nothing is created outside.
  EXPECT_EQ(CreateFileW(u"\\escape\\planted.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(CreateFileW(u"\\dangling", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_FALSE(std::filesystem::exists(outside / "planted.txt"));
  // Opening a dangling link for creation would normally make its target, so this checks the host
  // itself and not just the returned handle.
  EXPECT_FALSE(std::filesystem::exists(m_device / "nowhere"));
}

// A card is a folder on the host plus an inserted state. Taking it out hides the folder from
// device paths without touching its files.
TEST_F(DevicePaths, CardsAreStoragesAndRemovedCardsVanish) {
  ASSERT_TRUE(platform::setCardInserted(u"Storage Card", true));
  writeHostFile("Storage Card/DCIM/a.jpg", "x");
  platform::HostPath hp = platform::devicePathToHost(u"\\storage card\\DCIM\\a.jpg");
  ASSERT_TRUE(hp.ok());
  // The root gives the card's own spelling, although the path was typed in lower case.
  EXPECT_EQ(hp.root, u"Storage Card");
  EXPECT_TRUE(platform::devicePathToHost(u"\\Storage Card").isStorageRoot);
  EXPECT_TRUE(platform::devicePathToHost(u"\\").isDeviceRoot);

  // Card names also match without regard to case, so this removes the card inserted above.
  ASSERT_TRUE(platform::setCardInserted(u"STORAGE CARD", false));
  EXPECT_EQ(platform::devicePathToHost(u"\\Storage Card\\DCIM\\a.jpg").error, ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(GetFileAttributesW(u"\\Storage Card"), INVALID_FILE_ATTRIBUTES);
  // While the card is out, its name cannot be taken by an ordinary folder.
  EXPECT_FALSE(CreateDirectoryW(u"\\Storage Card", nullptr));
  EXPECT_TRUE(std::filesystem::exists(hostPath("Storage Card/DCIM/a.jpg")));  // kept on the host

  // Inserting the card again brings the same file back, as it never left the host.
  ASSERT_TRUE(platform::setCardInserted(u"Storage Card", true));
  EXPECT_NE(GetFileAttributesW(u"\\Storage Card\\DCIM\\a.jpg"), INVALID_FILE_ATTRIBUTES);
  // A card name must be a single plain path component: not empty, no separators, no dot-dot, no
  // wildcards.
  for (const char16_t* bad : {u"", u"a\\b", u"a/b", u"..", u"x*"})
    EXPECT_FALSE(platform::setCardInserted(bad, true));
}

TEST_F(DevicePaths, TheProgramIsAReadOnlyFileOfTheDevice) {
  const std::u16string program = platform::programDevicePath();
  // rfind() with position 0 can match only at the start, so this is a prefix test.
  ASSERT_EQ(program.rfind(u"\\Windows\\", 0), 0u);
  const platform::HostPath hp = platform::devicePathToHost(program);
  ASSERT_TRUE(hp.ok());
  EXPECT_TRUE(hp.isProgram);
  // The device path leads to the running executable itself, so the refused delete and write below
  // protect the real test binary.
  EXPECT_EQ(hp.path, platform::executablePath());

  WCHAR name[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, name, MAX_PATH);
  // The returned length leaves out the terminator, so it can be used directly to build the string.
  EXPECT_EQ(std::u16string(name, length), program);
  // Compared for equality, so read-only must be the sole attribute reported.
  EXPECT_EQ(GetFileAttributesW(name), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(DeleteFileW(name));
  EXPECT_EQ(CreateFileW(name, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  HANDLE read = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(read, INVALID_HANDLE_VALUE);
  EXPECT_GT(GetFileSize(read, nullptr), 0u);
  CloseHandle(read);
  // A short buffer gets the truncated path.
  WCHAR small[4];
  // On truncation the result is the buffer size, 4, but the buffer holds three characters and a
  // terminator: "\Wi".
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 4), 4u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::u16string(small), u"\\Wi");
}

TEST_F(DevicePaths, DeviceFolderHasItsLayout) {
  EXPECT_EQ(platform::deviceFolder(), m_device);
  EXPECT_TRUE(std::filesystem::is_directory(m_device / "fs"));
  EXPECT_TRUE(std::filesystem::is_directory(m_device / "state"));
  EXPECT_EQ(platform::deviceRegistryPath(), m_device / "registry.db");
  EXPECT_EQ(platform::deviceTracePath(), m_device / "trace.log");
  // Taken before the switch, because the test checks the step and not an absolute value: one
  // change of folder raises the number by exactly one.
  const uint32_t generation = platform::deviceGeneration();
  const std::filesystem::path other = m_device / "other";
  platform::setDeviceFolder(other);
  EXPECT_EQ(platform::deviceGeneration(), generation + 1);
  // Switching to a folder that did not exist creates it together with its subfolders.
  EXPECT_TRUE(std::filesystem::is_directory(other / "run"));
  // The device folder is a setting of the whole process, so it goes back to the fixture's own
  // folder.
  platform::setDeviceFolder(m_device);
}

}  // namespace
