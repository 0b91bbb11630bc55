// Process snapshots, code-page conversion and the environment table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/kernel.h"
#include "platform/linux/kernel/environment.h"
#include "platform/linux/kernel/modules.h"
#include "platform/linux/kernel/utf.h"

namespace {

// The list holds whatever runs on the host, so the test looks for one entry it can predict, its
// own process ID, and checks the name, parent and thread count there. Of the rest it asks only
// that the walk ends properly.
TEST(ProcessSnapshot, ListsThisProgramByItsExecutableName) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  ASSERT_NE(snapshot, INVALID_HANDLE_VALUE);
  PROCESSENTRY32W entry{};
  // The caller states the structure size before the first call; the undersized value further down
  // shows that it is checked.
  entry.dwSize = sizeof(entry);
  ASSERT_TRUE(Process32FirstW(snapshot, &entry));
  bool foundSelf = false;
  int count = 0;
  do {
    ++count;
    if (entry.th32ProcessID == GetCurrentProcessId()) {
      foundSelf = true;
      EXPECT_EQ(std::u16string(entry.szExeFile),
                platform::toUtf16(platform::executablePath().filename().string()));
      EXPECT_EQ(entry.th32ParentProcessID, static_cast<DWORD>(getppid()));
      EXPECT_GE(entry.cntThreads, 1u);
    }
  } while (Process32NextW(snapshot, &entry));
  // Read straight after the loop, before another call can replace the error: it tells the end of
  // the list from a walk that broke off.
  EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
  EXPECT_TRUE(foundSelf);
  // The walk starts again from the first.
  ASSERT_TRUE(Process32FirstW(snapshot, &entry));
  // Too small for the structure, so the next step must fail even though the walk has just
  // restarted.
  entry.dwSize = 4;
  EXPECT_FALSE(Process32NextW(snapshot, &entry));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(CloseToolhelp32Snapshot(snapshot));
  // The first close ended the handle, so closing it again reports failure.
  EXPECT_FALSE(CloseToolhelp32Snapshot(snapshot));
  EXPECT_EQ(CreateToolhelp32Snapshot(0x8, 0), INVALID_HANDLE_VALUE);
  EXPECT_GT(count, 0);
}

// Each text is converted to UTF-16 and back under both code pages with the same expected bytes, so
// CP_ACP has to behave as UTF-8 here.
TEST(CodePages, Utf8BothWays) {
  struct Case {
    const char* bytes;
    std::u16string wide;
  };
  const Case cases[] = {
      {"plain", u"plain"},
      {"D\xC3\xA9j\xC3\xA0", u"Déjà"},
      {"\xE2\x82\xAC", u"€"},
      {"\xF0\x9F\x93\xB7", u"\U0001F4F7"},  // a surrogate pair
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    for (const UINT codePage : {CP_ACP, CP_UTF8}) {
      WCHAR wide[16] = {};
      // A length of -1 means the input runs to its terminator, which is converted and counted too:
      // "plain" gives 6.
      const int n = MultiByteToWideChar(codePage, 0, c.bytes, -1, wide, 16);
      EXPECT_EQ(n, static_cast<int>(c.wide.size()) + 1);  // with the terminator
      EXPECT_EQ(std::u16string(wide), c.wide);
      char bytes[16] = {};
      // The result counts bytes, not characters: the euro sign is one WCHAR but three bytes, so 4
      // with the terminator.
      EXPECT_EQ(WideCharToMultiByte(codePage, 0, wide, -1, bytes, 16, nullptr, nullptr),
                static_cast<int>(std::strlen(c.bytes)) + 1);
      EXPECT_STREQ(bytes, c.bytes);
    }
  }
}

TEST(CodePages, SizesBuffersAndInvalidInput) {
  // An output size of 0 only asks for the length needed. With an explicit input length no
  // terminator is added, hence 3 and not 4.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, nullptr, 0), 3);
  WCHAR small[2];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abc", 3, small, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  // The buffer is too small here as well, but the unsupported code page is what gets reported.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, small, 2), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // Bad bytes become U+FFFD, or fail on request.
  WCHAR wide[8] = {};
  // One bad byte becomes one replacement character, so three bytes give three units. The literal
  // is split because "\xFFb" would be read as a single hex escape.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0,
                                "a\xFF"
                                "b",
                                3, wide, 8),
            3);
  EXPECT_EQ(wide[1], u'\uFFFD');
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS,
                                "a\xFF"
                                "b",
                                3, wide, 8),
            0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xC0\x80", 2, wide, 8), 0);  // overlong
  // 0xD800 is the first half of a surrogate pair, and no second half follows it.
  const char16_t lone[] = {u'a', 0xD800, u'b'};
  char bytes[8] = {};
  // One byte for each letter and three for the U+FFFD that replaces the lone surrogate: 1 + 3 + 1
  // = 5.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 3, bytes, 8, nullptr, nullptr), 5);
  EXPECT_EQ(std::string(bytes, 5),
            "a\xEF\xBF\xBD"
            "b");
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, bytes, 8, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);
  // A default character is refused for UTF-8, and so is an input length of 0 in the next check.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"x", 1, bytes, 8, "?", nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"x", 0, bytes, 8, nullptr, nullptr), 0);
}

TEST(Environment, TableCoversEveryVariableOnce) {
  // Written out by hand on purpose: the size check after the loop fails when the table gains an
  // entry that is not listed here.
  const platform::EnvVar all[] = {platform::EnvVar::kDevice,      platform::EnvVar::kDisplay,
                                  platform::EnvVar::kResources,   platform::EnvVar::kClockSpeed,
                                  platform::EnvVar::kTraceStderr, platform::EnvVar::kCameraSource,
                                  platform::EnvVar::kRecord,      platform::EnvVar::kAudio,
                                  platform::EnvVar::kAudioInput};
  std::set<std::string> names;
  for (const auto id : all) {
    const auto& info = platform::environmentInfo(id);
    EXPECT_EQ(info.id, id);
    // insert() reports false for a name already in the set, which catches two variables sharing
    // one name.
    EXPECT_TRUE(names.insert(info.name).second) << info.name;
    EXPECT_NE(platform::environmentHelp().find(info.name), std::string::npos);
  }
  EXPECT_EQ(platform::environmentTable().size(), std::size(all));
  setenv("CAMERA_DISPLAY", "headless", 1);
  EXPECT_EQ(platform::environmentValueOr(platform::EnvVar::kDisplay), "headless");
  // An empty value counts as unset: the plain lookup finds nothing and the other one falls back to
  // the default, "window".
  setenv("CAMERA_DISPLAY", "", 1);
  EXPECT_EQ(platform::environmentValue(platform::EnvVar::kDisplay), std::nullopt);
  EXPECT_EQ(platform::environmentValueOr(platform::EnvVar::kDisplay), "window");
  // The environment belongs to the whole test process, so the setting must not reach later tests.
  unsetenv("CAMERA_DISPLAY");
}

TEST(CaseFolding, DeviceNamesCompareWithoutCase) {
  EXPECT_TRUE(platform::equalsNoCase(u"Storage Card", u"STORAGE card"));
  EXPECT_TRUE(platform::equalsNoCase(u"ÀÉÎÕÜ", u"àéîõü"));
  EXPECT_TRUE(platform::equalsNoCase(u"ŁÓDŹ", u"łódź"));
  EXPECT_TRUE(platform::equalsNoCase(u"ΩΣ", u"ωσ"));
  EXPECT_TRUE(platform::equalsNoCase(u"ЖЁ", u"жё"));
  EXPECT_FALSE(platform::equalsNoCase(u"a", u"b"));
  // A common beginning is not enough; the lengths must agree too.
  EXPECT_FALSE(platform::equalsNoCase(u"ab", u"a"));
  // The multiplication sign, U+00D7, sits among the capitals of Latin-1. Folding that whole range
  // by adding 0x20 would turn it into the division sign, U+00F7.
  EXPECT_EQ(platform::foldCase(u'×'), u'×');
}

}  // namespace
