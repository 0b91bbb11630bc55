// CWString: sharing and copy-on-write, locked buffers, loading by id, formatting, text operations.
#include "base/wstring.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "base_test_support.h"

namespace {

// Copies by stored length, so a length that disagrees with the characters makes the comparison
// fail.
std::u16string Text(const CWString& str) {
  return std::u16string(static_cast<LPCWSTR>(str), str.GetLength());
}

// For the tests that load strings by id; the suites that only work on text in memory use plain
// TEST without the device.
class WStringTest : public BaseDeviceTest {};

// Runs each change twice, once on the copy and once on the original, since either holder of a
// shared buffer must separate before it writes.
TEST(WStringSharing, CopiesShareUntilEitherChanges) {
  struct Change {
    const char* name;
    std::function<void(CWString&)> apply;
    std::u16string expected;
  };
  // "append self", "assign own tail" and "format" pass the string's own characters as the
  // argument. The old buffer must therefore stay readable until the new text is complete.
  const std::vector<Change> changes = {
      {"append text", [](CWString& s) { s += u"!"; }, u"Shared text!"},
      {"append char", [](CWString& s) { s += u'?'; }, u"Shared text?"},
      {"append self", [](CWString& s) { s += s; }, u"Shared textShared text"},
      {"set char", [](CWString& s) { s.SetAt(0, u's'); }, u"shared text"},
      {"insert", [](CWString& s) { s.Insert(6, u'-'); }, u"Shared- text"},
      {"lower", [](CWString& s) { s.MakeLower(); }, u"shared text"},
      {"upper", [](CWString& s) { s.MakeUpper(); }, u"SHARED TEXT"},
      {"trim right char", [](CWString& s) { s.TrimRight(u't'); }, u"Shared tex"},
      {"trim left char", [](CWString& s) { s.TrimLeft(u'S'); }, u"hared text"},
      {"assign text", [](CWString& s) { s = u"other"; }, u"other"},
      {"assign own tail", [](CWString& s) { s = static_cast<LPCWSTR>(s) + 7; }, u"text"},
      {"empty", [](CWString& s) { s.Empty(); }, u""},
      {"direct buffer",
       [](CWString& s) {
         // A size of 0 asks for no extra room, yet the call must still make the buffer private,
         // because the next line writes straight into it.
         LPWSTR p = s.GetBuffer(0);
         p[1] = u'H';
         s.ReleaseBuffer();
       },
       u"SHared text"},
      {"format", [](CWString& s) { s.Format(u"%s/%d", static_cast<LPCWSTR>(s), 7); }, u"Shared text/7"},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    CWString original(u"Shared text");
    CWString copy(original);
    EXPECT_EQ(static_cast<LPCWSTR>(copy), static_cast<LPCWSTR>(original)) << "a copy shares the buffer";
    change.apply(copy);
    EXPECT_EQ(Text(copy), change.expected);
    EXPECT_EQ(Text(original), u"Shared text") << "the other copy is unchanged";
    // Shares with the original again, so the change to the original now has a holder to leave
    // alone.
    CWString second(original);
    change.apply(original);
    EXPECT_EQ(Text(original), change.expected) << "changing the first copy works the same";
    EXPECT_EQ(Text(second), u"Shared text");
  }
}

// Reaches the empty string in four ways: default construction, empty text, Empty, and Mid at the
// end of "abc". Equal pointers show that none of them keeps a buffer of its own.
TEST(WStringSharing, EmptyStringsShareOneRepresentation) {
  CWString a;
  CWString b(u"");
  CWString c(u"x");
  c.Empty();
  CWString d(u"abc");
  d = d.Mid(3);
  EXPECT_EQ(static_cast<LPCWSTR>(a), static_cast<LPCWSTR>(b));
  EXPECT_EQ(static_cast<LPCWSTR>(a), static_cast<LPCWSTR>(c));
  EXPECT_EQ(static_cast<LPCWSTR>(a), static_cast<LPCWSTR>(d));
  // Index 0 of an empty string reads the terminator.
  EXPECT_EQ(a[0], 0);
  EXPECT_TRUE(a.IsEmpty());
  EXPECT_EQ(a.GetAllocLength(), 0);
}

TEST(WStringSharing, LockedBufferIsCopiedNotShared) {
  CWString str(u"abc");
  CWString earlier(str);
  // Asks for room for ten characters while "earlier" shares the text, so the string has to move to
  // a buffer of its own.
  LPWSTR pch = str.GetBuffer(10);
  EXPECT_NE(pch, static_cast<LPCWSTR>(earlier)) << "the buffer was made private";
  EXPECT_GE(str.GetAllocLength(), 10);
  CWString during(str);  // copied while locked: its own characters
  pch[0] = u'X';
  // Index 3 held the terminator of "abc". The next line must write a new one, because
  // ReleaseBuffer without a length measures up to the first zero and so finds "Xbcd".
  pch[3] = u'd';
  pch[4] = 0;
  CWString assigned;
  // Assignment has to copy as well: a shared pointer would let later writes through pch change
  // both strings.
  assigned = str;
  str.ReleaseBuffer();
  EXPECT_EQ(Text(str), u"Xbcd");
  EXPECT_EQ(Text(during), u"abc");
  EXPECT_EQ(Text(earlier), u"abc");
  EXPECT_NE(static_cast<LPCWSTR>(assigned), static_cast<LPCWSTR>(str))
      << "assigned from a locked buffer: copied";
  // Unlocked again, copies share.
  CWString after(str);
  EXPECT_EQ(static_cast<LPCWSTR>(after), static_cast<LPCWSTR>(str));
}

TEST(WStringSharing, BufferNeverShrinksBelowLengthAndReleaseMeasures) {
  CWString str(u"hello world");
  // Asking for 3 with 11 characters present must neither cut the text nor reduce the capacity
  // below 11.
  LPWSTR pch = str.GetBuffer(3);
  EXPECT_GE(str.GetAllocLength(), 11);
  EXPECT_EQ(std::u16string(pch), u"hello world");
  str.ReleaseBuffer(5);
  EXPECT_EQ(Text(str), u"hello");
  pch = str.GetBuffer(40);
  // A length of -1 measures up to the first zero, so the zero at index 2 leaves "he".
  pch[2] = 0;
  str.ReleaseBuffer(-1);
  EXPECT_EQ(Text(str), u"he");
  // A length beyond the capacity is cut to it, never written past it.
  int nAlloc = str.GetAllocLength();
  // The string is locked again without growing, so the capacity read above still holds when the
  // oversized length is released.
  str.GetBuffer(0);
  str.ReleaseBuffer(nAlloc + 100);
  EXPECT_EQ(str.GetLength(), nAlloc);
}

// Six threads copy, assign, move and drop holders of one buffer at once. A lost update of the
// share count could free the buffer early or leave the text damaged.
TEST(WStringThreads, CopiesAcrossThreadsKeepTheSharedBuffer) {
  const CWString shared(PatternText(64).c_str());
  const std::u16string expected = Text(shared);
  std::vector<std::thread> threads;
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&shared, t] {
      for (int i = 0; i < 2000; ++i) {
        CWString copy(shared);
        CWString another;
        another = copy;
        // Adding the thread number shifts the pattern, so at the same step some threads separate
        // while others go on sharing.
        if ((i + t) % 3 == 0) copy += u'x';  // a private copy, never the shared buffer
        CWString moved(std::move(another));
      }
    });
  }
  // The threads use "shared" by reference, so they must end before it is checked and destroyed.
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(Text(shared), expected);
  // A new copy still shares, so the threads did not leave the buffer locked.
  CWString last(shared);
  EXPECT_EQ(static_cast<LPCWSTR>(last), static_cast<LPCWSTR>(shared));
}

TEST_F(WStringTest, LoadStringComesBackWholeAtAnyLength) {
  struct Case {
    UINT id;
    std::u16string expected;
  };
  // 255 and 256 characters lie on both sides of what a 256-character buffer holds with its
  // terminator, and 600 goes well past it.
  const Case cases[] = {
      {kIdsTestLong, PatternText(600)},
      {kIdsTest255, PatternText(255, u'b')},
      {kIdsTest256, PatternText(256, u'c')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    CWString str(u"previous");
    EXPECT_TRUE(str.LoadString(c.id));
    EXPECT_EQ(Text(str), c.expected);
    // The constructor takes an id packed into a pointer and must give the same text as LoadString.
    CWString byId(MAKEINTRESOURCEW(c.id));
    EXPECT_EQ(Text(byId), c.expected);
  }
}

// A failed load clears the string instead of keeping the previous text.
TEST_F(WStringTest, MissingStringLoadsEmptyAndFalse) {
  CWString str(u"previous");
  EXPECT_FALSE(str.LoadString(kIdsTestMissing));
  EXPECT_TRUE(str.IsEmpty());
  CWString byId(MAKEINTRESOURCEW(kIdsTestMissing));
  EXPECT_TRUE(byId.IsEmpty());
}

TEST_F(WStringTest, TextPointerBelow0x10000IsAStringId) {
  CWString loaded;
  // 35000 is above 32767, so the id must not pass through a signed 16-bit value.
  ASSERT_TRUE(loaded.LoadString(35000));
  EXPECT_FALSE(loaded.IsEmpty());
  CWString byId(MAKEINTRESOURCEW(35000));
  EXPECT_EQ(byId, loaded);
  CWString assigned(u"x");
  assigned = MAKEINTRESOURCEW(35000);
  EXPECT_EQ(assigned, loaded);
  // Null is below 0x10000 as well, but it means empty text and not string 0.
  CWString fromNull(static_cast<LPCWSTR>(nullptr));
  EXPECT_TRUE(fromNull.IsEmpty());
}

TEST(WStringFormat, ResultIsNeverCut) {
  const std::u16string longText = PatternText(5000);
  CWString str;
  EXPECT_TRUE(str.Format(u"[%s]", longText.c_str()));
  EXPECT_EQ(Text(str), u"[" + longText + u"]");

  // The star takes the width from the arguments: 3000 characters ending in 42, then the bar, make
  // 3001.
  EXPECT_TRUE(str.Format(u"%*d|", 3000, 42));
  EXPECT_EQ(str.GetLength(), 3001);
  EXPECT_EQ(Text(str.Right(3)), u"42|");

  // "1." and 2000 decimals make 2002 characters.
  EXPECT_TRUE(str.Format(u"%.2000f", 1.5));
  EXPECT_EQ(str.GetLength(), 2002);
}

TEST(WStringFormat, ConversionsAndOwnBufferAsArgument) {
  CWString str;
  // %s takes wide text here, while %S and %hs take narrow text. 4000000000 does not fit a signed
  // 32-bit number, and %05.1f pads 3.1 with zeros to five places.
  EXPECT_TRUE(str.Format(u"%s %S %hs %c %d %lu %I64d %x %05.1f", u"wide", "narrow", "hs", u'c', -7,
                         static_cast<DWORD>(4000000000u), static_cast<LONGLONG>(-1234567890123), 255u,
                         3.14159));
  EXPECT_EQ(Text(str), u"wide narrow hs c -7 4000000000 -1234567890123 ff 003.1");
  str = u"abc";
  // Both arguments point into the buffer that receives the result, so the new text must be built
  // before the old one is released.
  EXPECT_TRUE(str.Format(u"<%s><%s>", static_cast<LPCWSTR>(str), static_cast<LPCWSTR>(str)));
  EXPECT_EQ(Text(str), u"<abc><abc>");
  // A null format fails and also empties the string.
  EXPECT_FALSE(str.Format(nullptr));
  EXPECT_TRUE(str.IsEmpty());
}

TEST(WStringText, NarrowTextConvertsFromUtf8) {
  // The literal is split because the escape \x9F would otherwise take the following "e" as one
  // more hex digit. C3 BC becomes U+00FC and C3 9F becomes U+00DF.
  CWString str(
      "Gr\xC3\xBC\xC3\x9F"
      "e");
  EXPECT_EQ(Text(str), u"Gr\u00FC\u00DFe");
  str = "plain";
  EXPECT_EQ(Text(str), u"plain");
  // The cast selects the narrow overload, where null means empty text.
  str = static_cast<LPCSTR>(nullptr);
  EXPECT_TRUE(str.IsEmpty());
}

TEST(WStringText, FindRespectsStartAndBounds) {
  const CWString str(u"a|b|c");
  struct Case {
    int actual;
    int expected;
  };
  // The string has five characters. A negative start counts as 0; at start 5 a character is not
  // found but empty text is, and start 6 is out of range even for empty text. FindOneOf returns
  // the earliest position in the string, so "cb" finds the b at 2.
  const Case cases[] = {
      {str.Find(u'|'), 1},      {str.Find(u'|', 2), 3},     {str.Find(u'|', 4), -1},
      {str.Find(u'a', 5), -1},  {str.Find(u'a', -3), 0},    {str.Find(u'z'), -1},
      {str.Find(u"b|"), 2},     {str.Find(u"|c", 4), -1},   {str.Find(u"", 5), 5},
      {str.Find(u"", 6), -1},   {str.Find(u"a|b|c|"), -1},  {str.FindOneOf(u"cb"), 2},
      {str.FindOneOf(u""), -1}, {str.ReverseFind(u'|'), 3}, {str.ReverseFind(u'x'), -1},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(cases[i].actual, cases[i].expected);
  }
}

TEST(WStringText, PiecesAreClampedToTheString) {
  const CWString str(u"abcdef");
  struct Case {
    CWString actual;
    std::u16string expected;
  };
  // A negative start moves to 0 without shortening the count, so Mid(-3, 2) gives "ab". In the
  // last row start plus count exceeds the int range, so the limits cannot be checked by simply
  // adding them.
  const Case cases[] = {
      {str.Left(2), u"ab"},
      {str.Left(-1), u""},
      {str.Left(99), u"abcdef"},
      {str.Right(2), u"ef"},
      {str.Right(-4), u""},
      {str.Right(99), u"abcdef"},
      {str.Mid(2), u"cdef"},
      {str.Mid(2, 2), u"cd"},
      {str.Mid(-3, 2), u"ab"},
      {str.Mid(4, 99), u"ef"},
      {str.Mid(9, 1), u""},
      {str.Mid(1, -1), u""},
      {str.Mid(0x7FFFFFF0, 0x7FFFFFF0), u""},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Text(cases[i].actual), cases[i].expected);
  }
}

TEST(WStringText, InsertTrimAndCase) {
  CWString str(u"bc");
  // Insert returns the new length. An index below 0 inserts at the front, one past the end
  // appends.
  EXPECT_EQ(str.Insert(-5, u'a'), 3);
  EXPECT_EQ(str.Insert(99, u'd'), 4);
  EXPECT_EQ(Text(str), u"abcd");

  CWString padded(u" \t\r\n text \t");
  padded.TrimLeft();
  EXPECT_EQ(Text(padded), u"text \t");
  padded.TrimRight();
  EXPECT_EQ(Text(padded), u"text");

  CWString quoted(u"\"\"path\"");
  // Removes the whole run of quotes at the front, not just one.
  quoted.TrimLeft(u'"');
  quoted.TrimRight(u'"');
  EXPECT_EQ(Text(quoted), u"path");

  // U+00C9 checks that lower case reaches beyond ASCII.
  CWString mixed(u"AbC\u00C9");
  mixed.MakeLower();
  EXPECT_EQ(Text(mixed), u"abc\u00E9");
}

TEST(WStringText, CompareAndConcatenate) {
  const CWString str(u"Camera");
  EXPECT_EQ(str.Compare(u"Camera"), 0);
  // Upper case C is 0x43 and lower case c is 0x63, so the exact comparison puts "Camera" first.
  EXPECT_LT(str.Compare(u"camera"), 0);
  EXPECT_EQ(str.CompareNoCase(u"CAMERA"), 0);
  // A longer text sorts after its own prefix, and any text sorts after null.
  EXPECT_GT(str.Compare(u"Cam"), 0);
  EXPECT_GT(str.Compare(nullptr), 0);
  EXPECT_TRUE(str == u"Camera");
  EXPECT_TRUE(u"Camera" == str);
  EXPECT_TRUE(str != CWString(u"Other"));

  EXPECT_EQ(Text(str + u".jpg"), u"Camera.jpg");
  EXPECT_EQ(Text(u"\\" + str), u"\\Camera");
  EXPECT_EQ(Text(str + CWString(u"!")), u"Camera!");
  EXPECT_EQ(Text(str + u'1'), u"Camera1");
  EXPECT_EQ(Text(u'>' + str), u">Camera");
  EXPECT_EQ(Text(CWString(u'-', 3)), u"---");
}

// Appending one character at a time makes the buffer grow repeatedly. The running alphabet makes a
// lost, doubled or misplaced character visible at each growth.
TEST(WStringText, LongAppendRunsKeepEveryCharacter) {
  CWString str;
  std::u16string expected;
  for (int i = 0; i < 3000; ++i) {
    char16_t ch = static_cast<char16_t>(u'a' + i % 26);
    str += ch;
    expected += ch;
  }
  EXPECT_EQ(Text(str), expected);
}

}  // namespace
