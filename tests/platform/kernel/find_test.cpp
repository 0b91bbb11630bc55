// Folder searches with wildcards, and the storage-card enumeration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_fixture.h"
#include "platform/fileapi.h"
#include "platform/linux/kernel/device_control.h"
#include "platform/linux/kernel/modules.h"
#include "platform/projects.h"

namespace {

using Find = DeviceTest;

// Returns the names a search yields, in the order it yields them, and checks that a search which
// opened ends with ERROR_NO_MORE_FILES and closes. If it can't open, the result is empty and the
// last error goes to *error; after a successful search *error is left untouched, so read it only
// after a failure.
std::vector<std::u16string> findAll(const char16_t* pattern, DWORD* error = nullptr) {
  std::vector<std::u16string> names;
  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileW(pattern, &data);
  if (search == INVALID_HANDLE_VALUE) {
    if (error) *error = GetLastError();
    return names;
  }
  // FindFirstFileW has already filled data with the first match, so the name is taken before the
  // search advances.
  do {
    names.emplace_back(data.cFileName);
  } while (FindNextFileW(search, &data));
  // Read before FindClose, which could replace the last error.
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(search));
  return names;
}

using Names = std::vector<std::u16string>;

TEST_F(Find, WildcardsMatchWithoutRegardToCaseInNameOrder) {
  for (const char* name :
       {"IMAG0002.JPG", "imag0001.jpg", "IMAG0010.jpg", "VIDEO0001.3gp", "readme", "a.b.c"}) {
    writeHostFile(std::string("DCIM/") + name, "x");
  }
  std::filesystem::create_directories(hostPath("DCIM/Sub"));
  struct Case {
    const char16_t* pattern;
    Names expected;
  };
  // The order ignores case: imag0001.jpg comes before IMAG0002.JPG although lower case has the
  // higher codes. A name needs no dot to match *.* or readme.*, and in *.c the star spans "a.b".
  // The pattern *0?0* finds IMAG0010.jpg through its "010". The last row has a forward slash and
  // no leading separator, yet is still looked up from the root.
  const Case cases[] = {
      {u"\\DCIM\\*.jpg", {u"imag0001.jpg", u"IMAG0002.JPG", u"IMAG0010.jpg"}},
      {u"\\dcim\\IMAG000?.JPG", {u"imag0001.jpg", u"IMAG0002.JPG"}},
      {u"\\DCIM\\*",
       {u"a.b.c", u"imag0001.jpg", u"IMAG0002.JPG", u"IMAG0010.jpg", u"readme", u"Sub", u"VIDEO0001.3gp"}},
      {u"\\DCIM\\*.*",
       {u"a.b.c", u"imag0001.jpg", u"IMAG0002.JPG", u"IMAG0010.jpg", u"readme", u"Sub", u"VIDEO0001.3gp"}},
      {u"\\DCIM\\readme.*", {u"readme"}},
      {u"\\DCIM\\*.c", {u"a.b.c"}},
      {u"\\DCIM\\*0?0*", {u"imag0001.jpg", u"IMAG0002.JPG", u"IMAG0010.jpg", u"VIDEO0001.3gp"}},
      {u"\\DCIM\\IMAG0002.jpg", {u"IMAG0002.JPG"}},
      {u"DCIM/S*", {u"Sub"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::filesystem::path(std::u16string(c.pattern)).string());
    EXPECT_EQ(findAll(c.pattern), c.expected);
  }
  // Each expected error differs from the one before it, so a stale value left in the variable
  // can't satisfy a check.
  DWORD error = 0;
  EXPECT_TRUE(findAll(u"\\DCIM\\*.bmp", &error).empty());
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
  // A missing folder is told apart from an existing folder without a match.
  EXPECT_TRUE(findAll(u"\\Missing\\*", &error).empty());
  EXPECT_EQ(error, ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(findAll(u"\\DCIM\\", &error).empty());
  EXPECT_EQ(error, ERROR_FILE_NOT_FOUND);
  // Climbing above the root is refused as a bad name, not reported as a missing path.
  EXPECT_TRUE(findAll(u"\\..\\*", &error).empty());
  EXPECT_EQ(error, ERROR_BAD_PATHNAME);
}

TEST_F(Find, EntriesCarrySizesAndAttributes) {
  writeHostFile("f/data.bin", std::string(1234, 'x'));
  std::filesystem::create_directories(hostPath("f/folder"));
  WIN32_FIND_DATAW data{};
  HANDLE search = FindFirstFileW(u"\\f\\*", &data);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  // Name order puts data.bin before folder, so the file is checked first.
  EXPECT_EQ(std::u16string(data.cFileName), u"data.bin");
  EXPECT_EQ(data.nFileSizeLow, 1234u);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  ASSERT_TRUE(FindNextFileW(search, &data));
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  // Two entries are all there is: the search doesn't list "." or "..".
  EXPECT_FALSE(FindNextFileW(search, &data));
  EXPECT_TRUE(FindClose(search));
  EXPECT_FALSE(FindClose(search));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(Find, CardsAtTheRootAndTheirEnumeration) {
  WIN32_FIND_DATAW data{};
  // With no card inserted the enumeration fails to open with ERROR_NO_MORE_FILES, where a file
  // search without a match gives ERROR_FILE_NOT_FOUND.
  EXPECT_EQ(FindFirstFlashCard(&data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  std::filesystem::create_directories(hostPath("My Documents"));
  ASSERT_TRUE(platform::setCardInserted(u"Storage Card", true));
  // Inserted second but expected first below, which shows that cards are listed by name and not by
  // order of insertion.
  ASSERT_TRUE(platform::setCardInserted(u"Extended_ROM", true));

  HANDLE cards = FindFirstFlashCard(&data);
  ASSERT_NE(cards, INVALID_HANDLE_VALUE);
  Names names{data.cFileName};
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY);
  while (FindNextFlashCard(cards, &data)) names.emplace_back(data.cFileName);
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(FindClose(cards));
  EXPECT_EQ(names, (Names{u"Extended_ROM", u"Storage Card"}));

  // The root listing marks cards; main memory's folders are not cards.
  {
    HANDLE search = FindFirstFileW(u"\\*", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    do {
      const std::u16string name(data.cFileName);
      // My Documents is the folder that takes the other branch and must lack the temporary bit.
      const bool card = name == u"Storage Card" || name == u"Extended_ROM";
      EXPECT_EQ(data.dwFileAttributes,
                card ? FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY : FILE_ATTRIBUTE_DIRECTORY);
    } while (FindNextFileW(search, &data));
    FindClose(search);
  }
  EXPECT_EQ(GetFileAttributesW(u"\\Storage Card"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY);

  // A removed card leaves the enumeration and the root listing.
  ASSERT_TRUE(platform::setCardInserted(u"Storage Card", false));
  EXPECT_EQ(findAll(u"\\*"), (Names{u"Extended_ROM", u"My Documents"}));
  cards = FindFirstFlashCard(&data);
  EXPECT_EQ(std::u16string(data.cFileName), u"Extended_ROM");
  EXPECT_FALSE(FindNextFlashCard(cards, &data));
  FindClose(cards);
  EXPECT_EQ(platform::insertedCards(), (Names{u"Extended_ROM"}));
}

TEST_F(Find, CardsReachedThroughTheProjectLibrary) {
  ASSERT_TRUE(platform::setCardInserted());
  HINSTANCE library = LoadLibraryW(u"Note_prj.dll");
  ASSERT_NE(library, nullptr);
  using FirstCard = HANDLE (*)(LPWIN32_FIND_DATAW);
  using NextCard = BOOL (*)(HANDLE, LPWIN32_FIND_DATAW);
  // The functions are looked up by ordinal, 7 for the first card and 8 for the next. The pointer
  // types must match the real signatures, since the cast checks nothing.
  auto first = reinterpret_cast<FirstCard>(GetProcAddressW(library, MAKEINTRESOURCEW(7)));
  auto next = reinterpret_cast<NextCard>(GetProcAddressW(library, MAKEINTRESOURCEW(8)));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(next, nullptr);
  WIN32_FIND_DATAW data{};
  HANDLE cards = first(&data);
  ASSERT_NE(cards, INVALID_HANDLE_VALUE);
  // setCardInserted without arguments inserts a card of this name.
  EXPECT_EQ(std::u16string(data.cFileName), u"Storage Card");
  EXPECT_FALSE(next(cards, &data));
  FindClose(cards);
  EXPECT_EQ(GetProcAddressW(library, MAKEINTRESOURCEW(9)), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  // Freed last, because first and next point into the library.
  FreeLibrary(library);
}

}  // namespace
