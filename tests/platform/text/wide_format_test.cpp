// The wide printf formatter: conversions, flags, sizes and the Win32 cut and size rules.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <string>
#include <vector>

#include "platform/linux/text/wide_format.h"
#include "platform/wstdio.h"

namespace {

// Tests the wide printf formatter by running each conversion through the public functions and
// comparing whole results. A ROW calls fmt while the table is being built, and fmt measures the
// text, writes it with three buffer sizes and inspects the guard characters; checkRows then
// compares the collected texts. Later tests cover what a table can't show: the cut rules of the
// Win32 variants, very long results, reuse of one argument list, and the separate checker that
// lists the argument types a format needs.
constexpr char16_t kPattern = 0xBEEF;

// Formats through the public functions the way callers do: size with _vscwprintf, then write into
// a buffer of exactly that size plus the terminator, followed by guard characters. Checks the
// size rules on every row: exact room returns the length and terminates; room for the characters
// only returns the length without a terminator; one less returns -1.
std::u16string fmt(const char16_t* format, ...) {
  // One list serves all the calls below, so this works only while the formatter leaves the
  // caller's va_list where it found it.
  va_list ap;
  va_start(ap, format);
  const int n = _vscwprintf(format, ap);
  EXPECT_GE(n, 0) << "size of " << ::testing::PrintToString(std::u16string(format));
  // For "%d" with 42, n is 2 and the buffer has 6 units: two digits, the terminator at index 2 and
  // guards at 3 to 5.
  std::vector<char16_t> buffer(static_cast<size_t>(n) + 4, kPattern);
  const auto size = static_cast<size_t>(n);

  EXPECT_EQ(_vsnwprintf(buffer.data(), size + 1, format, ap), n);
  EXPECT_EQ(buffer[size], 0);
  EXPECT_EQ(buffer[size + 1], kPattern) << "wrote past the room it was given";
  std::u16string result(buffer.data(), size);

  // The refill removes the terminator of the first write; otherwise index size would hold 0 and
  // say nothing about this call.
  std::fill(buffer.begin(), buffer.end(), kPattern);
  EXPECT_EQ(_vsnwprintf(buffer.data(), size, format, ap), n);
  EXPECT_EQ(buffer[size], kPattern) << "terminated a result that filled the buffer";
  // An empty result is left out because size - 1 would wrap round to a huge room.
  if (n > 0) {
    // Without this refill the earlier text would still be in the buffer, and the prefix comparison
    // would pass even if nothing had been written.
    std::fill(buffer.begin(), buffer.end(), kPattern);
    EXPECT_EQ(_vsnwprintf(buffer.data(), size - 1, format, ap), -1);
    EXPECT_EQ(buffer[size - 1], kPattern);
    EXPECT_EQ(std::u16string(buffer.data(), size - 1), result.substr(0, size - 1));
  }
  va_end(ap);
  return result;
}

// Keeps the line of the ROW that made it, because the comparison happens later, in the loop of
// checkRows, where the failing place would be lost.
struct Row {
  std::u16string expected;
  std::u16string actual;
  int line;
};
// The variable part holds the format and its arguments together, so a row without arguments, such
// as "100%%", needs no special form.
#define ROW(expected, ...)               \
  Row {                                  \
    expected, fmt(__VA_ARGS__), __LINE__ \
  }

// By the time this runs every fmt call is over, so the trace covers the text comparison but not
// the size checks inside fmt.
void checkRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(::testing::Message() << "row at line " << row.line);
    EXPECT_EQ(row.actual, row.expected);
  }
}

TEST(WideFormat, Integers) {
  const DWORD dwAll = 0xFFFFFFFF;
  // The l prefix must mean 32 bits here, as on Win32, and not the 64 bits of a Linux long: -1 with
  // %lx gives eight f digits, not sixteen.
  const LONG lMinusOne = -1;
  // Short sizes keep the low bits of the promoted int and then apply the sign: 0x12345 with %hd
  // keeps 0x2345, which is 9029, and 0x1FF with %hhd keeps 0xFF, which is -1.
  checkRows({
      ROW(u"42", u"%d", 42),
      ROW(u"-42", u"%i", -42),
      ROW(u"-2147483648", u"%d", INT_MIN),
      ROW(u"4294967295", u"%u", 4294967295u),
      ROW(u"4294967295", u"%lu", dwAll),
      ROW(u"-1", u"%ld", lMinusOne),
      ROW(u"ffffffff", u"%lx", lMinusOne),
      ROW(u"beef", u"%x", 0xBEEF),
      ROW(u"BEEF", u"%X", 0xbeef),
      ROW(u"17", u"%o", 15),
      ROW(u"9029", u"%hd", 0x12345),
      ROW(u"-1", u"%hd", 0xFFFF),
      ROW(u"5", u"%hu", 0x10005),
      ROW(u"-1", u"%hhd", 0x1FF),
      ROW(u"-9223372036854775808", u"%I64d", LLONG_MIN),
      ROW(u"18446744073709551615", u"%I64u", ULLONG_MAX),
      ROW(u"123456789abcdef0", u"%I64x", 0x123456789ABCDEF0ULL),
      ROW(u"1099511627776", u"%lld", 1LL << 40),
      ROW(u"1099511627776", u"%Iu", size_t{1} << 40),
      ROW(u"-5", u"%I32d", -5),
      // A 64-bit argument after a 32-bit one: each conversion takes exactly its own width.
      ROW(u"1 4294967296 2", u"%d %I64d %d", 1, 4294967296LL, 2),
  });
}

TEST(WideFormat, IntegerFlagsWidthPrecision) {
  // Sign and prefix count towards the width: %#08x of 255 is two prefix characters plus six
  // digits. A precision switches zero padding off, so %08.3d of 5 is 005 behind five spaces. A
  // negative * width means left alignment, and a negative * precision counts as none given. Zero
  // with precision 0 prints nothing, except that %#o still shows its 0.
  checkRows({
      ROW(u"   42", u"%5d", 42),
      ROW(u"42   |", u"%-5d|", 42),
      ROW(u"-0042", u"%05d", -42),
      ROW(u"+42", u"%+d", 42),
      ROW(u" 42", u"% d", 42),
      ROW(u"+42", u"%+ d", 42),
      ROW(u"-42", u"% d", -42),
      ROW(u"5", u"%+u", 5u),
      ROW(u"0xff", u"%#x", 255),
      ROW(u"0XFF", u"%#X", 255),
      ROW(u"0", u"%#x", 0),
      ROW(u"0x0000ff", u"%#08x", 255),
      ROW(u"010", u"%#o", 8),
      ROW(u"0", u"%#o", 0),
      ROW(u"0", u"%#.0o", 0),
      ROW(u"007", u"%.3d", 7),
      ROW(u"-007", u"%.3d", -7),
      ROW(u"", u"%.0d", 0),
      ROW(u"     ", u"%5.0d", 0),
      ROW(u"     005", u"%08.3d", 5),
      ROW(u"5       |", u"%-08d|", 5),
      ROW(u"   42", u"%*d", 5, 42),
      ROW(u"42   |", u"%-*d|", 5, 42),
      ROW(u"42   |", u"%*d|", -5, 42),
      ROW(u"0007", u"%.*d", 4, 7),
      ROW(u"7", u"%.*d", -1, 7),
      ROW(u"  0042", u"%*.*d", 6, 4, 42),
  });
}

TEST(WideFormat, CharactersAndTexts) {
  // Has no terminator, so a search for one beyond the third character would leave the array.
  const char16_t unterminated[3] = {u'a', u'b', u'c'};
  // Plain %s and %c take 16-bit text, while %S, %C and the h forms take bytes. Narrow text is
  // decoded as UTF-8, so C3 A9 becomes one character and a bad byte becomes U+FFFD, but a single
  // %C byte E9 maps straight to U+00E9. Precision counts 16-bit units of output: after the x, %.2S
  // has one unit left, too little for a pair, so the pair is dropped. Null pointers print (null).
  checkRows({
      ROW(u"A", u"%c", u'A'),
      ROW(u"\u263A", u"%c", u'\u263A'),
      ROW(u"\u263A", u"%lc", u'\u263A'),
      ROW(u"\u263A", u"%wc", u'\u263A'),
      ROW(u"b", u"%hc", 'b'),
      ROW(u"z", u"%C", 'z'),
      ROW(u"\u00E9", u"%C", static_cast<char>(0xE9)),
      ROW(u"  A", u"%3c", u'A'),
      ROW(u"A  |", u"%-3c|", u'A'),
      ROW(u"wide", u"%s", u"wide"),
      ROW(u"wide", u"%ls", u"wide"),
      ROW(u"wide", u"%ws", u"wide"),
      ROW(u"wide", u"%lS", u"wide"),
      ROW(u"narrow", u"%S", "narrow"),
      ROW(u"narrow", u"%hs", "narrow"),
      ROW(u"caf\u00E9", u"%S", "caf\xC3\xA9"),
      ROW(u"\U0001F4F7", u"%S", "\xF0\x9F\x93\xB7"),
      ROW(u"x", u"%.2S", "x\xF0\x9F\x93\xB7"),  // a surrogate pair is never split
      ROW(u"\uFFFDa", u"%S",
          "\xFF"
          "a"),
      ROW(u"\uFFFD", u"%S", "\xE2\x82"),  // cut sequence at the terminator
      ROW(u"(null)", u"%s", static_cast<const char16_t*>(nullptr)),
      ROW(u"(null)", u"%S", static_cast<const char*>(nullptr)),
      ROW(u"  (null)", u"%8hs", static_cast<const char*>(nullptr)),
      ROW(u"abc", u"%.3s", u"abcdef"),
      ROW(u"abc", u"%.3s", unterminated),  // precision bounds the read
      ROW(u"abc", u"%.3S", "abcdef"),
      ROW(u"     abc", u"%8s", u"abc"),
      ROW(u"abc     |", u"%-8s|", u"abc"),
      ROW(u"000ab", u"%05s", u"ab"),
      ROW(u"    ab", u"%*.*s", 6, 2, u"abcdef"),
      ROW(u"ab    |", u"%-*.*s|", 6, 2, u"abcdef"),
      ROW(u"[Camera] x=7 \"a.jpg\"", u"[Camera] %s=%lu \"%S\"", u"x", DWORD{7}, "a.jpg"),
  });
}

TEST(WideFormat, FloatingPoint) {
  // %g picks its form from the exponent after rounding to the precision: 0.0001 has exponent -4
  // and stays fixed, 0.00001 has -5 and switches. 999999.5 rounds at six digits to 1.00000e+06,
  // and exponent 6 is no longer below the precision. Exact ties go to the even digit, so 1.25
  // gives 1.2.
  checkRows({
      ROW(u"3.141590", u"%f", 3.14159),
      ROW(u"2.67", u"%.2f", 2.675),  // the double is just below 2.675
      ROW(u"2", u"%.0f", 2.5),       // exact halves round to even
      ROW(u"3.", u"%#.0f", 3.0),
      ROW(u"0.000", u"%.3f", 1e-7),
      ROW(u"0.10000000000000000555", u"%.20f", 0.1),
      ROW(u"-0.000000", u"%f", -0.0),
      ROW(u"+1.2", u"%+.1f", 1.25),
      ROW(u" 1.000000", u"% f", 1.0),
      ROW(u"-0001.50", u"%08.2f", -1.5),
      ROW(u"2.0     |", u"%-8.1f|", 2.0),
      ROW(u"    1.50", u"%*.*f", 8, 2, 1.5),
      ROW(u"1.234568e+04", u"%e", 12345.678),
      ROW(u"1.230000E-04", u"%E", 0.000123),
      ROW(u"5e+10", u"%.0e", 5e10),
      ROW(u"5.e+10", u"%#.0e", 5e10),
      ROW(u"1.0e+300", u"%.1e", 1e300),
      ROW(u"0.0001", u"%g", 0.0001),
      ROW(u"1e-05", u"%g", 0.00001),
      ROW(u"123456", u"%g", 123456.0),
      ROW(u"1.23457e+06", u"%g", 1234567.0),
      ROW(u"1e+06", u"%g", 999999.5),  // rounding moves the exponent
      ROW(u"1E-10", u"%G", 1e-10),
      ROW(u"1.00000", u"%#g", 1.0),
      ROW(u"100", u"%g", 100.0),
      ROW(u"3.14", u"%.3g", 3.14159),
      ROW(u"0", u"%g", 0.0),
      ROW(u"0x1p+0", u"%a", 1.0),
      ROW(u"0X1P-1", u"%A", 0.5),
      ROW(u"0x1.00p+0", u"%.2a", 1.0),
      ROW(u"1.500000", u"%Lf", 1.5L),
      ROW(u"inf", u"%f", INFINITY),
      ROW(u"-INF", u"%F", -INFINITY),
      ROW(u"nan", u"%f", NAN),
      ROW(u"  inf", u"%05f", INFINITY),  // no zeros in front of a word
      ROW(u"+inf", u"%+e", INFINITY),
  });
}

TEST(WideFormat, PointerCountPercentAndUnknown) {
  // The counters start at -1, which no count can be, so a %n that stores nothing is noticed.
  int count = -1;
  short shortCount = -1;
  long long longCount = -1;
  // Pointers print as 16 upper-case hex digits without a prefix. An unknown conversion or a lone
  // percent sign at the end is copied as it stands.
  checkRows({
      ROW(u"0000000000001234", u"%p", reinterpret_cast<void*>(0x1234)),
      ROW(u"0000000000000000", u"%p", nullptr),
      ROW(u"  000000000000ABCD", u"%18p", reinterpret_cast<void*>(0xABCD)),
      ROW(u"100%", u"100%%"),
      ROW(u"%y", u"%y"),
      ROW(u"%k5", u"%k%d", 5),  // an unknown conversion takes no argument
      ROW(u"50%", u"50%"),
      ROW(u"x%-5", u"x%-5"),
  });
  EXPECT_EQ(fmt(u"ab%ncd", &count), u"abcd");
  EXPECT_EQ(count, 2);
  EXPECT_EQ(fmt(u"%s%hn!", u"xyz", &shortCount), u"xyz!");
  EXPECT_EQ(shortCount, 3);
  // The last call inside fmt has room for four characters, yet the count must be 5 afterwards: it
  // is the length of the text, not of what fitted.
  EXPECT_EQ(fmt(u"%5d%lln", 1, &longCount), u"    1");
  EXPECT_EQ(longCount, 5);
}

// The Win32 forms, with their own cut rules.
TEST(WideFormat, CutRules) {
  char16_t buffer[8];
  // Each case starts from guards, so a terminator or digit left by the case before can't satisfy a
  // check.
  auto reset = [&] { std::fill(std::begin(buffer), std::end(buffer), kPattern); };

  reset();
  // This form fills all four units with text and leaves no terminator, which is why the check
  // reads the buffer with an explicit length.
  EXPECT_EQ(_snwprintf(buffer, 4, u"%d", 12345), -1);
  EXPECT_EQ(std::u16string(buffer, 4), u"1234");
  EXPECT_EQ(buffer[4], kPattern);

  reset();
  // With the same room, swprintf gives up the last unit for the terminator: three digits remain,
  // and the result is still -1.
  EXPECT_EQ(swprintf(buffer, 4, u"%d", 12345), -1);
  EXPECT_EQ(std::u16string(buffer), u"123");
  reset();
  EXPECT_EQ(swprintf(buffer, 6, u"%d", 12345), 5);
  EXPECT_EQ(std::u16string(buffer), u"12345");
  EXPECT_EQ(swprintf(buffer, 0, u"x"), -1);

  EXPECT_EQ(_snwprintf(nullptr, 0, u"%d", 12345), 5);  // size query
  EXPECT_EQ(_snwprintf(buffer, 8, nullptr), -1);
  EXPECT_EQ(_scwprintf(nullptr), -1);

  std::vector<char16_t> big(WSPRINTF_MAX_CHARS + 8, kPattern);
  const std::u16string longText(2000, u'x');
  // wsprintfW is given no size, so it cuts at its own limit and, unlike the forms above, returns
  // the count written (1023) instead of -1.
  EXPECT_EQ(wsprintfW(big.data(), u"%s", longText.c_str()), 1023);
  EXPECT_EQ(big[1023], 0);
  EXPECT_EQ(big[1024], kPattern);
  EXPECT_EQ(wsprintfW(big.data(), u"%d-%s", 7, u"ok"), 4);
  EXPECT_EQ(std::u16string(big.data()), u"7-ok");
}

// A measured result is the exact length of the written one, however long: callers size their
// buffer from it and must never lose the tail.
TEST(WideFormat, LongResultsAreMeasuredExactly) {
  const std::u16string longText(100000, u'w');
  const std::u16string result = fmt(u"<%s|%20000d|%.300f|%S>", longText.c_str(), 1, 1e300, "end");
  // The terms follow the format from left to right. 1e300 has 301 digits before the point and 300
  // after it, and the whole text comes to 120610 characters.
  EXPECT_EQ(result.size(), 1u + 100000 + 1 + 20000 + 1 + 301 + 1 + 300 + 1 + 3 + 1);
  EXPECT_EQ(result.substr(0, 2), u"<w");
  EXPECT_EQ(result.substr(result.size() - 5), u"|end>");
  // 1e300 is printed with all its digits, not rounded to the shortest form.
  EXPECT_NE(
      result.find(u"|1000000000000000052504760255204420248704468581108159154915854115511802457988908195786"),
      std::u16string::npos);
  EXPECT_EQ(platform::formatWide(u"%.10000f", 1.0).size(), 10002u);
  EXPECT_EQ(platform::formatWide(u"%-*d|", 70000, 1).size(), 70001u);
}

std::u16string measureThenWrite(const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  // One list used twice, as the string class does: measuring must not consume it.
  const int n = _vscwprintf(format, ap);
  std::u16string text(static_cast<size_t>(n), u'\0');
  // The extra unit is the string's own terminator slot, where writing a zero is allowed.
  const int written = _vsnwprintf(text.data(), text.size() + 1, format, ap);
  va_end(ap);
  EXPECT_EQ(written, n);
  return text;
}

TEST(WideFormat, MeasuringDoesNotConsumeTheArguments) {
  // Pointer, int, 64-bit and double arguments are mixed, so a second pass that began part-way
  // through the list would fetch wrong values.
  EXPECT_EQ(measureThenWrite(u"%s:%d:%I64d:%f", u"a", 2, 3LL, 4.5), u"a:2:3:4.500000");
}

TEST(WideFormat, FormatCheck) {
  using platform::FormatArg;
  struct Case {
    std::u16string format;
    bool ok;
    std::vector<FormatArg> args;
  };
  const Case cases[] = {
      {u"plain", true, {}},
      {u"%d of %d", true, {FormatArg::kInt, FormatArg::kInt}},
      {u"%lu%%", true, {FormatArg::kInt}},
      {u"%I64d %llu %Iu", true, {FormatArg::kInt64, FormatArg::kInt64, FormatArg::kSize}},
      {u"%*.*s", true, {FormatArg::kInt, FormatArg::kInt, FormatArg::kWideText}},
      {u"%S %hs %ls", true, {FormatArg::kNarrowText, FormatArg::kNarrowText, FormatArg::kWideText}},
      {u"%.2f %Lg %p %n %c",
       true,
       {FormatArg::kDouble, FormatArg::kLongDouble, FormatArg::kPointer, FormatArg::kCountOut,
        FormatArg::kInt}},
      {u"%y", false, {}},
      {u"50% off", false, {FormatArg::kInt}},  // "% o": a lone percent sign read as a conversion
      {u"100%", false, {}},
      {u"%5%", false, {}},
      {u"%hf", false, {FormatArg::kDouble}},
      {u"%Ld", false, {FormatArg::kInt}},
      {u"%+s", false, {FormatArg::kWideText}},
      {u"%.2c", false, {FormatArg::kInt}},
      {u"%#d", false, {FormatArg::kInt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.format));
    const platform::FormatCheck check = platform::checkWideFormat(c.format);
    EXPECT_EQ(check.ok, c.ok);
    // An error text must be present exactly when the format is refused.
    EXPECT_EQ(check.error.empty(), c.ok);
    EXPECT_EQ(check.args, c.args);
  }
}

}  // namespace
