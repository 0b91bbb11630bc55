// The C library's wide string functions on 16-bit characters: comparing, searching, case, numbers.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/wstdio.h"

namespace {

// Checks the 16-bit versions of the C wide string functions with tables and small guarded buffers.
// Comparisons go through sign, which reduces any result to -1, 0 or 1, because the functions
// promise a sign and not a size. The number table gives the same text to wcstol and wcstoul and
// checks both the value and the place where reading stopped.
int sign(int v) {
  return (v > 0) - (v < 0);
}

TEST(WideString, CompareWithAndWithoutCase) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    int exact;
    int noCase;
  };
  const Case cases[] = {
      {u"abc", u"abc", 0, 0},  {u"abc", u"abd", -1, -1},
      {u"ABC", u"abc", -1, 0}, {u"abc", u"ab", 1, 1},
      {u"", u"a", -1, -1},     {u"\u00C9COLE", u"\u00E9cole", -1, 0},  // Latin-1 letters fold too
      {u"_a", u"Za", 1, -1},    // lower-cased: '_' (0x5F) before 'z' (0x7A)
      {u"\uFFFF", u"a", 1, 1},  // compared as unsigned 16-bit units
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::u16string(c.a)) + " vs " +
                 ::testing::PrintToString(std::u16string(c.b)));
    EXPECT_EQ(sign(wcscmp(c.a, c.b)), c.exact);
    EXPECT_EQ(sign(_wcsicmp(c.a, c.b)), c.noCase);
  }
  EXPECT_EQ(wcsncmp(u"abcX", u"abcY", 3), 0);
  EXPECT_EQ(_wcsnicmp(u"SOFTWARE\\x", u"software\\y", 9), 0);
  // The first nine characters match without case; the tenth pits x against y, so the result turns
  // negative.
  EXPECT_LT(_wcsnicmp(u"SOFTWARE\\x", u"software\\y", 10), 0);
}

TEST(WideString, CopySearchAndCase) {
  char16_t buffer[16];
  wcscpy(buffer, u"\\My");
  wcscat(buffer, u" Documents");
  EXPECT_EQ(std::u16string(buffer), u"\\My Documents");
  EXPECT_EQ(wcslen(buffer), 13u);
  // Appends one character and a terminator, bringing the buffer to 15 of its 16 units.
  wcsncat(buffer, u"XYZ", 1);
  EXPECT_EQ(std::u16string(buffer), u"\\My DocumentsX");

  char16_t padded[6];
  std::fill(std::begin(padded), std::end(padded), u'#');
  wcsncpy(padded, u"ab", 5);
  // The expected text needs its length spelled out, or it would end at its first zero and miss the
  // padding up to n.
  EXPECT_EQ(std::u16string(padded, 6), std::u16string(u"ab\0\0\0#", 6));
  wcsncpy(padded, u"abcdefgh", 5);  // like the C library: not terminated when the text fills n
  EXPECT_EQ(std::u16string(padded, 6), u"abcde#");

  // The backslashes sit at 0, 13 and 18, DCIM starts at 14 and the dot is at 20.
  const char16_t* path = u"\\Storage Card\\DCIM\\a.jpg";
  EXPECT_EQ(wcschr(path, u'\\'), path);
  EXPECT_EQ(wcsrchr(path, u'\\'), path + 18);
  EXPECT_EQ(wcschr(path, u'\0'), path + wcslen(path));
  EXPECT_EQ(wcschr(path, u'#'), nullptr);
  EXPECT_EQ(wcsstr(path, u"DCIM"), path + 14);
  EXPECT_EQ(wcsstr(path, u""), path);
  EXPECT_EQ(wcsstr(path, u"dcim"), nullptr);
  EXPECT_EQ(wcspbrk(path, u".:"), path + 20);
  EXPECT_EQ(wcspbrk(path, u"|"), nullptr);
  EXPECT_EQ(wcsspn(u"  \tx", u" \t"), 3u);
  EXPECT_EQ(wcscspn(u"abc|def", u"|"), 3u);

  // A writable array, since both calls change it in place. The multiplication sign lies between
  // the capitals but isn't a letter, and U+0100 is outside the range that folds.
  char16_t text[] = u"Caf\u00C9 \u00DF\u00FF \u00D7Z\u0100";
  EXPECT_EQ(std::u16string(_wcslwr(text)), u"caf\u00E9 \u00DF\u00FF \u00D7z\u0100");
  EXPECT_EQ(std::u16string(_wcsupr(text)), u"CAF\u00C9 \u00DF\u00FF \u00D7Z\u0100");
  EXPECT_EQ(towlower(u'\u00F7'), u'\u00F7');
  EXPECT_TRUE(iswspace(u'\u00A0'));
  EXPECT_FALSE(iswalpha(u'1'));
}

TEST(WideString, Numbers) {
  struct Case {
    const char16_t* text;
    int base;
    LONG asLong;
    ULONG asUnsigned;
    size_t used;  // characters taken (0: none, the end pointer stays at the start)
  };
  // Overflow clamps the value but still takes all digits. The unsigned form negates modulo 2^32,
  // so -2147483649 becomes 2147483647. In "  +12abc" the used count of 5 covers two spaces, the
  // sign and two digits.
  const Case cases[] = {
      {u"42", 10, 42, 42, 2},
      {u"  +12abc", 10, 12, 12, 5},
      {u"-17", 10, -17, static_cast<ULONG>(-17), 3},
      {u"0x1F", 0, 31, 31, 4},
      {u"0x", 0, 0, 0, 1},  // the 0 only
      {u"017", 0, 15, 15, 3},
      {u"ff", 16, 255, 255, 2},
      {u"2147483648", 10, INT32_MAX, 2147483648u, 10},
      {u"-2147483648", 10, INT32_MIN, 2147483648u, 11},
      {u"-2147483649", 10, INT32_MIN, 2147483647u, 11},
      {u"4294967295", 10, INT32_MAX, 4294967295u, 10},
      {u"99999999999", 10, INT32_MAX, 4294967295u, 11},
      {u"xyz", 10, 0, 0, 0},
      {u"", 10, 0, 0, 0},
      {u"12", 1, 0, 0, 0},  // no such base
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::u16string(c.text)));
    char16_t* end = nullptr;
    EXPECT_EQ(wcstol(c.text, &end, c.base), c.asLong);
    EXPECT_EQ(end, c.text + c.used);
    EXPECT_EQ(wcstoul(c.text, &end, c.base), c.asUnsigned);
    EXPECT_EQ(end, c.text + c.used);
  }
  EXPECT_EQ(_wtoi(u" -3000"), -3000);
  EXPECT_EQ(_wtol(u"250|1024"), 250);
  EXPECT_EQ(_wtol(nullptr), 0);
  EXPECT_EQ(_wtoi64(u"-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(_wtoi64(u"99999999999999999999"), INT64_MAX);

  // The longest result here is 32 binary digits plus the terminator.
  char16_t digits[40];
  EXPECT_EQ(std::u16string(_itow(-2147483647 - 1, digits, 10)), u"-2147483648");
  // Outside base 10 a negative number is shown as its 32-bit pattern, without a minus.
  EXPECT_EQ(std::u16string(_itow(-1, digits, 16)), u"ffffffff");
  EXPECT_EQ(std::u16string(_ultow(4294967295u, digits, 2)), std::u16string(32, u'1'));
  EXPECT_EQ(std::u16string(_ltow(35, digits, 36)), u"z");
}

}  // namespace
