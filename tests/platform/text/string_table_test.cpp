// String resources: the table file format, LoadStringW's copy rules, language fallback, the shipped table.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel.h"
#include "platform/resource.h"
#include "platform/linux/kernel/device.h"
#include "platform/linux/kernel/utf.h"
#include "platform/linux/text/string_table.h"
#include "platform/linux/text/wide_format.h"
#include "temp_folder.h"

namespace {

using platform::FormatArg;

// Checks the text format of string tables, the copying rules for loaded strings and the fallback
// between languages. parseStringTable turns file text into a map of strings, the order of the ids
// and a list of problems, while loadStringFrom finds the table in a pack folder and copies one
// string into a buffer. Most tests write small packs into temporary folders; the last one takes
// the shipped table and compares the parsed texts with what LoadStringW returns. Buffers are
// filled with kPattern first where a write beyond the room has to show.
constexpr char16_t kPattern = 0xBEEF;

TEST(StringTableFile, ParsesEscapesCommentsAndRefusesBadLines) {
  const std::string text =
      "\xEF\xBB\xBF# a comment\n"
      "100\tplain\r\n"
      "101\ttab\\there\\nnext \\\\ end\n"
      "\n"
      "102\t\n"
      "103 no tab\n"
      "abc\tnot a number\n"
      "70000\tbeyond 16 bits\n"
      "104\tbad \\q escape\n"
      "105\ttrailing backslash \\\n"
      "100\trepeated\n"
      "106\tcaf\xC3\xA9\n"
      "107\t  spaces kept  ";
  const platform::StringTable table = platform::parseStringTable(text, "t.txt");
  // The first text of id 100 wins over the repeated one. Id 102 is kept as an empty string here,
  // although loading such a string counts as missing.
  const std::map<UINT, std::u16string> expected = {
      {100, u"plain"},     {101, u"tab\there\nnext \\ end"}, {102, u""},
      {106, u"caf\u00E9"}, {107, u"  spaces kept  "},
  };
  EXPECT_EQ(table.strings, expected);
  EXPECT_EQ(table.fileOrder, (std::vector<UINT>{100, 101, 102, 106, 107}));
  ASSERT_EQ(table.problems.size(), 6u);
  const char* const lines[] = {"t.txt:6:", "t.txt:7:", "t.txt:8:", "t.txt:9:", "t.txt:10:", "t.txt:11:"};
  for (size_t i = 0; i < table.problems.size(); ++i) {
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(table.problems[i].rfind(lines[i], 0), 0u) << table.problems[i];
  }
}

// A pack with one table: a short string, a 600-character one and an empty one.
class LoadStringRules : public ::testing::Test {
 protected:
  void SetUp() override {
    // The letters run through the alphabet, so a copy that starts at the wrong place shows up as
    // different text.
    for (int i = 0; i < 600; ++i) m_long += static_cast<char16_t>(u'a' + i % 26);
    m_pack.write("strings/0409.txt", "1\tHello\n2\t" + platform::toUtf8(m_long) + "\n3\t\n");
  }

  TempFolder m_pack;
  std::u16string m_long;
};

TEST_F(LoadStringRules, CopiesAtMostTheRoomLessOne) {
  struct Case {
    UINT id;
    int room;
    int copied;
  };
  const Case cases[] = {
      {1, 100, 5},   {1, 6, 5},     {1, 5, 4},     {1, 1, 0},  // the terminator always fits
      {2, 256, 255}, {2, 600, 599}, {2, 601, 600}, {2, 1000, 600},
      {3, 10, 0},  // an empty string counts as missing
      {9, 10, 0},  // no such id
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "id " << c.id << " room " << c.room);
    // The eight extra characters lie beyond the room passed on, so an overrun lands in the vector
    // and is seen at buffer[room].
    std::vector<char16_t> buffer(static_cast<size_t>(c.room) + 8, kPattern);
    const int n = platform::loadStringFrom(m_pack.path(), LANG_ENGLISH_US, c.id, buffer.data(), c.room);
    EXPECT_EQ(n, c.copied);
    // With "Hello" and room 5, n is 4 and the terminator sits at index 4. For a missing id n is 0,
    // so the buffer must hold an empty string and not the old pattern.
    EXPECT_EQ(buffer[static_cast<size_t>(n)], 0);
    EXPECT_EQ(buffer[static_cast<size_t>(c.room)], kPattern) << "wrote past the room";
    const std::u16string whole = c.id == 1 ? u"Hello" : c.id == 2 ? m_long : u"";
    EXPECT_EQ(std::u16string(buffer.data(), static_cast<size_t>(n)), whole.substr(0, static_cast<size_t>(n)));
  }
}

TEST_F(LoadStringRules, LongStringComesBackWholeWhenTheRoomGrows) {
  // The string class's loop: a load that filled the room is retried with more room until one
  // character of room is left over.
  std::vector<char16_t> buffer;
  int room = 256;
  int n = 0;
  // The room grows before the first load. At 512 the load copies 511 characters and leaves 1, so
  // it is retried; at 768 it copies all 600, leaves 168 and the loop ends.
  do {
    room += 256;
    buffer.assign(static_cast<size_t>(room), kPattern);
    n = platform::loadStringFrom(m_pack.path(), LANG_ENGLISH_US, 2, buffer.data(), room);
  } while (room - n <= 1);
  EXPECT_EQ(std::u16string(buffer.data()), m_long);
}

TEST_F(LoadStringRules, ZeroRoomGivesThePointerAndNullBufferNothing) {
  const WCHAR* text = nullptr;
  // With a room of 0 the buffer argument is taken as the address of a pointer, which is set to the
  // stored text, and the result is its full length. The text is read as a terminated string below.
  EXPECT_EQ(platform::loadStringFrom(m_pack.path(), LANG_ENGLISH_US, 2, reinterpret_cast<LPWSTR>(&text), 0),
            600);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::u16string(text), m_long);
  EXPECT_EQ(platform::loadStringFrom(m_pack.path(), LANG_ENGLISH_US, 9, reinterpret_cast<LPWSTR>(&text), 0),
            0);
  EXPECT_EQ(platform::loadStringFrom(m_pack.path(), LANG_ENGLISH_US, 1, nullptr, 10), 0);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(LoadStringLanguages, MissingIdsAndTablesFallBackToUsEnglish) {
  TempFolder pack;
  pack.write("strings/0409.txt", "1\tHello\n2\tTwo\n");
  pack.write("strings/0407.txt", "1\tHallo\n");
  pack.write("strings/040c.txt", "2\tDeux\n");  // hex letters in lower case
  struct Case {
    LANGID language;
    UINT id;
    std::u16string text;
  };
  // Fallback works for each id and not for the table as a whole: 0x0407 has its own id 1 but takes
  // id 2 from 0x0409, and 0x040C does the reverse. Id 3 is in neither table and gives an empty
  // string.
  const Case cases[] = {
      {0x0407, 1, u"Hallo"}, {0x0407, 2, u"Two"},   {0x040C, 2, u"Deux"},
      {0x040C, 1, u"Hello"}, {0x0411, 1, u"Hello"},  // no table for the language at all
      {0x0407, 3, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.language << " id " << c.id);
    char16_t buffer[32];
    const int n = platform::loadStringFrom(pack.path(), c.language, c.id, buffer, 32);
    EXPECT_EQ(std::u16string(buffer, static_cast<size_t>(n)), c.text);
  }
}

TEST(StringTableThreads, ConcurrentFirstLoadsSeeOneTable) {
  TempFolder pack;
  std::string text;
  for (int id = 0; id < 2000; ++id) text += std::to_string(id) + "\ttext " + std::to_string(id) + "\n";
  pack.write("strings/0409.txt", text);
  // Both vectors have their full size before the threads start, and each thread writes only its
  // own element, so no lock is needed. The results are read after the joins.
  std::vector<const platform::StringTable*> seen(8);
  std::vector<int> mismatches(8);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t) {
    threads.emplace_back([&, t] {
      // The folder is new, so the threads race for the first load of its table. They must all end
      // up with the same pointer, not with equal copies.
      seen[t] = platform::loadedStringTable(pack.path(), LANG_ENGLISH_US);
      // Steps of 7 sample 286 of the 2000 ids in each thread.
      for (UINT id = 0; id < 2000; id += 7) {
        char16_t buffer[32];
        const int n = platform::loadStringFrom(pack.path(), LANG_ENGLISH_US, id, buffer, 32);
        if (std::u16string(buffer, static_cast<size_t>(n)) !=
            platform::toUtf16("text " + std::to_string(id))) {
          ++mismatches[t];
        }
      }
    });
  }
  for (std::thread& th : threads) th.join();
  for (size_t t = 0; t < seen.size(); ++t) {
    EXPECT_EQ(seen[t], seen[0]);
    EXPECT_EQ(mismatches[t], 0);
  }
  ASSERT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0]->strings.size(), 2000u);
}

// The shipped table: every line is taken, ids are sorted and lie in the system's ranges, every id
// loads through LoadStringW, and each text carries exactly the conversions its caller passes (none
// for texts that are shown as they are).
TEST(ShippedStringTable, LoadsWholeAndFormatsAreWellFormed) {
  TempFolder device;  // LoadStringW reads the device's language
  platform::setDeviceFolder(device.path());
  platform::forgetUiLanguages();
  const char* packEnv = std::getenv("CAMERA_RESOURCES");
  ASSERT_NE(packEnv, nullptr) << "CAMERA_RESOURCES names the built resource pack";
  const std::filesystem::path file = platform::stringTablePath(packEnv, LANG_ENGLISH_US);
  std::ifstream in(file, std::ios::binary);
  ASSERT_TRUE(in) << file;
  std::ostringstream content;
  content << in.rdbuf();
  const platform::StringTable table = platform::parseStringTable(content.str(), "0409.txt");
  EXPECT_EQ(table.problems, std::vector<std::string>{});
  ASSERT_FALSE(table.fileOrder.empty());
  // Sorting alone would let equal neighbours pass, but the parser reports a repeated id as a
  // problem, so the ids are strictly ascending.
  EXPECT_TRUE(std::is_sorted(table.fileOrder.begin(), table.fileOrder.end()));

  const std::map<UINT, std::vector<FormatArg>> formatted = {
      {13381, {FormatArg::kInt, FormatArg::kWideText}},  // the copyright sign and the year
      {30039, {FormatArg::kWideText}},                   // " <target> "
      {30044, {FormatArg::kInt}},                        // seconds left
  };
  const HINSTANCE program = GetModuleHandleW(nullptr);
  for (UINT id : table.fileOrder) {
    SCOPED_TRACE(::testing::Message() << "string " << id);
    const bool inRange = (id >= 13000 && id <= 13395) || (id >= 30000 && id <= 30048) ||
                         (id >= 35000 && id <= 35045) || (id >= 46000 && id <= 46043);
    EXPECT_TRUE(inRange);
    const std::u16string& text = table.strings.at(id);
    // An empty text could not be told from a missing one when loaded.
    EXPECT_FALSE(text.empty());
    // A text of 1024 characters or more would come back cut short and fail the comparison with the
    // parsed one.
    char16_t buffer[1024];
    const int n = LoadStringW(program, id, buffer, 1024);
    EXPECT_EQ(std::u16string(buffer, static_cast<size_t>(n)), text);

    const platform::FormatCheck check = platform::checkWideFormat(text);
    EXPECT_TRUE(check.ok) << ::testing::PrintToString(check.error);
    const auto it = formatted.find(id);
    // An id without an entry is compared with an empty list, so a stray conversion in a plain text
    // fails here.
    EXPECT_EQ(check.args, it == formatted.end() ? std::vector<FormatArg>{} : it->second);
  }
  // The loop above visits only ids the table has, so a formatted string that disappeared from it
  // would go unnoticed without this.
  for (const auto& entry : formatted) EXPECT_TRUE(table.strings.count(entry.first)) << entry.first;
}

}  // namespace
