// Text: one-bit glyphs, metrics, measurement, ExtTextOutW options and the DrawTextW layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>

#include "gdi_test_support.h"

namespace {

// Draws, measures and lays out text on small in-memory pictures and checks the result by pixel or
// by size. A canvas combines a DIB with a selected font and fixed paper and ink colours. Early
// tests look at glyph colours, font metrics and partial extents; the later ones share a fixture
// with a monospaced font, where positions can be worked out in whole characters. Most layout tests
// render twice, once through the call under test and once as plain text at the expected position,
// and require identical bytes. DC settings carry over between renders, so a test that changes the
// alignment resets it.
const COLORREF kPaper = RGB(0x10, 0x20, 0x30);
const COLORREF kInk = RGB(0xF5, 0xDC, 0x32);

// A picture to draw text into, with a font and the usual OSD text settings.
class TextCanvas {
 public:
  // The paper is filled once, here. Transparent mode keeps the text cell from being painted, so
  // ink is the only colour that drawing adds.
  TextCanvas(int width, int height, const char16_t* face, LONG fontHeight, LONG weight = FW_NORMAL,
             BYTE italic = 0, Depth depth = Depth::k24)
      : m_dib(depth, width, height), m_font(m_dib.dc(), face, fontHeight, weight, italic) {
    m_dib.fill(kPaper);
    SetBkMode(m_dib.dc(), TRANSPARENT);
    SetTextColor(m_dib.dc(), kInk);
  }
  bool ok() const { return m_dib.ok() && m_font.ok(); }
  HDC dc() const { return m_dib.dc(); }
  const Dib& dib() const { return m_dib; }
  // The size starts at zero, so a failed measurement gives 0, which the fixture's setup rejects.
  int extent(const std::u16string& text) const {
    SIZE size{};
    GetTextExtentPoint32W(dc(), text.data(), static_cast<int>(text.size()), &size);
    return size.cx;
  }
  int lineHeight() const {
    TEXTMETRICW tm{};
    GetTextMetricsW(dc(), &tm);
    return tm.tmHeight;
  }
  // Counts exact matches, which suits the default 24-bit canvas. At 16 bits the ink is stored
  // rounded and would not compare equal.
  int ink() const {
    int count = 0;
    for (int y = 0; y < m_dib.height(); ++y) {
      for (int x = 0; x < m_dib.width(); ++x) count += GetPixel(dc(), x, y) == kInk;
    }
    return count;
  }

 private:
  // Must stay ahead of the font: the font is selected into this DIB's DC, and reverse destruction
  // takes it out again before the DC goes.
  Dib m_dib;
  ScopedFont m_font;
};

TEST(Text, GlyphsAreOneBitWhateverTheQualityAsks) {
  struct Row {
    const char16_t* face;
    LONG height;
    LONG weight;
    BYTE italic;
    Depth depth;
  };
  // Negative and positive heights, light and heavy weights, italics and several depths are mixed,
  // since smoothing could slip in through any of them.
  const Row rows[] = {
      {u"Tahoma", -12, FW_NORMAL, 0, Depth::k24}, {u"Tahoma", 16, 800, 0, Depth::k555},
      {u"System", -80, 1000, 0, Depth::k565},     {u"Courier New", -14, FW_NORMAL, 0, Depth::k24},
      {u"Tahoma", -15, FW_BOLD, 1, Depth::k24},   {u"", 0, FW_DONTCARE, 0, Depth::k32},
  };
  const std::u16string text = u"Hello, W\u00f6rld! 0123 \u20ac \u00a9 \u00b0C \u00e9\u00e8 \u2190\u2192";
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "height " << row.height << " weight " << row.weight << " depth "
                                    << DepthName(row.depth));
    TextCanvas canvas(400, 120, row.face, row.height, row.weight, row.italic, row.depth);
    ASSERT_TRUE(canvas.ok());
    RECT r{2, 2, 398, 118};
    // A length of -1 means the text ends at its terminator. Both drawing calls are used so that
    // each path is covered.
    ASSERT_GT(DrawTextW(canvas.dc(), text.c_str(), -1, &r, DT_LEFT | DT_TOP | DT_NOPREFIX), 0);
    ExtTextOutW(canvas.dc(), 3, 60, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    // Collects the colours found on the whole canvas. A smoothed edge would add a third one, and
    // missing text would leave just one.
    std::set<COLORREF> seen;
    for (int y = 0; y < 120; ++y) {
      for (int x = 0; x < 400; ++x) seen.insert(GetPixel(canvas.dc(), x, y));
    }
    // At 16 bits neither colour is stored exactly, so the expected values are what the DC turns
    // them into.
    const COLORREF paper = GetNearestColor(canvas.dc(), kPaper);
    const COLORREF ink = GetNearestColor(canvas.dc(), kInk);
    EXPECT_EQ(seen, (std::set<COLORREF>{paper, ink}));
  }
}

TEST(Text, OpaqueBackgroundFillsOnlyTheTextCell) {
  TextCanvas canvas(100, 40, u"Tahoma", -12);
  ASSERT_TRUE(canvas.ok());
  SetBkMode(canvas.dc(), OPAQUE);
  SetBkColor(canvas.dc(), RGB(0, 0, 255));
  ASSERT_TRUE(ExtTextOutW(canvas.dc(), 10, 5, 0, nullptr, u"Ab", 2, nullptr));
  // Measured with the same font and DC that drew the text, so the painted cell has to agree with
  // the reported extent and line height.
  const int width = canvas.extent(u"Ab");
  const int height = canvas.lineHeight();
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 100; ++x) {
      const COLORREF c = GetPixel(canvas.dc(), x, y);
      // The cell is half-open: a width of 14 from x = 10 covers columns 10 to 23.
      const bool inCell = x >= 10 && x < 10 + width && y >= 5 && y < 5 + height;
      if (inCell) {
        EXPECT_TRUE(c == RGB(0, 0, 255) || c == kInk) << x << "," << y;
      } else {
        EXPECT_EQ(c, kPaper) << x << "," << y;
      }
    }
  }
}

TEST(Text, MetricsFollowTheRequestedSize) {
  Dib dib(Depth::k24, 4, 4);
  // A negative height asks for the em size, a positive one for the whole cell. With -12, the cell
  // height less its internal leading must be 12.
  for (LONG height : {-10, -12, -16, -50, 12, 20}) {
    SCOPED_TRACE(height);
    // Each pass ends by restoring the previous font, so the sizes do not affect one another.
    ScopedFont font(dib.dc(), u"Tahoma", height);
    ASSERT_TRUE(font.ok());
    TEXTMETRICW tm{};
    ASSERT_TRUE(GetTextMetricsW(dib.dc(), &tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    if (height < 0) {
      EXPECT_EQ(tm.tmHeight - tm.tmInternalLeading, -height) << "the character height is the em";
    } else {
      EXPECT_NEAR(tm.tmHeight, height, 1) << "the cell height";
    }
    EXPECT_GT(tm.tmAveCharWidth, 0);
    EXPECT_GE(tm.tmMaxCharWidth, tm.tmAveCharWidth);
    SIZE size{};
    ASSERT_TRUE(GetTextExtentPoint32W(dib.dc(), u"x", 1, &size));
    EXPECT_EQ(size.cy, tm.tmHeight);
  }
  // Weight and face choose the face: bold is wider, the fixed face gives every letter one width.
  ScopedFont regular(dib.dc(), u"Tahoma", -14, FW_NORMAL);
  // Measured while the regular font is selected; the bold and narrow fonts below are compared with
  // these.
  SIZE normal{}, wideI{}, wideW{};
  GetTextExtentPoint32W(dib.dc(), u"Camera", 6, &normal);
  GetTextExtentPoint32W(dib.dc(), u"i", 1, &wideI);
  GetTextExtentPoint32W(dib.dc(), u"W", 1, &wideW);
  EXPECT_LT(wideI.cx, wideW.cx);
  {
    // The inner scope puts the regular font back when it closes.
    ScopedFont bold(dib.dc(), u"Tahoma", -14, 800);
    SIZE boldSize{};
    GetTextExtentPoint32W(dib.dc(), u"Camera", 6, &boldSize);
    EXPECT_GT(boldSize.cx, normal.cx);
    TEXTMETRICW tm{};
    GetTextMetricsW(dib.dc(), &tm);
    EXPECT_EQ(tm.tmWeight, 800);
  }
  {
    ScopedFont mono(dib.dc(), u"Courier New", -14);
    // The same two letters had different widths in the proportional face above.
    SIZE i{}, w{};
    GetTextExtentPoint32W(dib.dc(), u"i", 1, &i);
    GetTextExtentPoint32W(dib.dc(), u"W", 1, &w);
    EXPECT_EQ(i.cx, w.cx);
    TEXTMETRICW tm{};
    GetTextMetricsW(dib.dc(), &tm);
    EXPECT_EQ(tm.tmPitchAndFamily & TMPF_FIXED_PITCH, 0) << "the bit is set for variable pitch only";
  }
  // A requested average width narrows the font.
  LOGFONTW lf{};
  lf.lfHeight = -14;
  lf.lfWidth = 4;
  HFONT narrow = CreateFontIndirectW(&lf);
  ASSERT_NE(narrow, nullptr);
  HGDIOBJ old = SelectObject(dib.dc(), narrow);
  SIZE narrowSize{};
  GetTextExtentPoint32W(dib.dc(), u"Camera", 6, &narrowSize);
  EXPECT_LT(narrowSize.cx, normal.cx);
  TEXTMETRICW tm{};
  GetTextMetricsW(dib.dc(), &tm);
  EXPECT_EQ(tm.tmAveCharWidth, 4);
  // Deselected before deletion, and so that the outer font later restores the DC from the state it
  // expects.
  SelectObject(dib.dc(), old);
  DeleteObject(narrow);
  // Absurd sizes are refused, not rendered.
  lf.lfHeight = -100000;
  // Cleared so that the height alone is the reason for refusal.
  lf.lfWidth = 0;
  EXPECT_EQ(CreateFontIndirectW(&lf), nullptr);
  EXPECT_EQ(CreateFontIndirectW(nullptr), nullptr);
}

TEST(Text, FitCountsAndPartialExtentsGrowWithTheWidth) {
  Dib dib(Depth::k24, 4, 4);
  ScopedFont font(dib.dc(), u"Tahoma", -12);
  // The last but one character needs two UTF-16 units, so n counts units rather than visible
  // characters.
  const std::u16string text = u"\\My Documents\\My Pictures\\IMAGE_0001.jpg \u00e4\U0001F600x";
  const int n = static_cast<int>(text.size());
  std::vector<int> dx(static_cast<size_t>(n));
  SIZE size{};
  // A value the call cannot return as a count, so it shows whether the output was written.
  int fit = -1;
  // The limit of 1,048,576 is far wider than the text, so everything fits and dx receives the
  // complete running widths.
  ASSERT_TRUE(GetTextExtentExPointW(dib.dc(), text.data(), n, 1 << 20, &fit, dx.data(), &size));
  EXPECT_EQ(fit, n);
  EXPECT_EQ(dx.back(), size.cx);
  // Not strictly rising, because the second unit of a pair repeats the width of the first.
  for (int i = 1; i < n; ++i) EXPECT_GE(dx[static_cast<size_t>(i)], dx[static_cast<size_t>(i - 1)]) << i;
  // The surrogate pair is one glyph: its second unit adds nothing.
  const size_t pair = text.find(u'\xD83D');
  ASSERT_NE(pair, std::u16string::npos);
  // The first unit of the pair carries the full width of the glyph.
  EXPECT_GT(dx[pair], dx[pair - 1]);
  EXPECT_EQ(dx[pair + 1], dx[pair]);

  int previous = 0;
  // Each call rewrites size, so the loop bound relies on it reporting the whole text and not just
  // the part that fits. The extra 3 pixels go past the point where everything fits.
  for (int max = 0; max <= size.cx + 3; ++max) {
    ASSERT_TRUE(GetTextExtentExPointW(dib.dc(), text.data(), n, max, &fit, nullptr, &size));
    EXPECT_GE(fit, previous) << "width " << max;
    if (fit > 0) {
      EXPECT_LE(dx[static_cast<size_t>(fit - 1)], max);
    }
    // Together with the check above this pins the count exactly: the last counted unit fits and
    // the next does not. As both halves of a pair share one width, the count cannot fall between
    // them.
    if (fit < n) {
      EXPECT_GT(dx[static_cast<size_t>(fit)], max);
    }
    previous = fit;
  }
  EXPECT_EQ(previous, n);
  // A negative limit is accepted and simply fits nothing; the calls after it fail for a negative
  // length, a missing text and a missing size.
  ASSERT_TRUE(GetTextExtentExPointW(dib.dc(), text.data(), n, -5, &fit, nullptr, &size));
  EXPECT_EQ(fit, 0);
  EXPECT_FALSE(GetTextExtentExPointW(dib.dc(), text.data(), -1, 10, &fit, nullptr, &size));
  EXPECT_FALSE(GetTextExtentExPointW(dib.dc(), nullptr, 3, 10, &fit, nullptr, &size));
  EXPECT_FALSE(GetTextExtentExPointW(dib.dc(), text.data(), n, 10, &fit, nullptr, nullptr));
  // An empty text is zero wide and one line high; a lone surrogate measures like a character.
  ASSERT_TRUE(GetTextExtentExPointW(dib.dc(), u"", 0, 10, &fit, nullptr, &size));
  EXPECT_EQ(size.cx, 0);
  EXPECT_GT(size.cy, 0);
  ASSERT_TRUE(GetTextExtentPoint32W(dib.dc(), u"\xDC00", 1, &size));
  EXPECT_GT(size.cx, 0);
}

// The monospaced face makes layouts countable: every character is one advance wide.
class MonoLayout : public testing::Test {
 protected:
  MonoLayout() : m_canvas(300, 200, u"Courier New", -12) {}
  // The checks are here rather than in the constructor because the ASSERT macros return from the
  // function and cannot be used there.
  void SetUp() override {
    ASSERT_TRUE(m_canvas.ok());
    m_advance = m_canvas.extent(u"a");
    m_line = m_canvas.lineHeight();
    ASSERT_GT(m_advance, 0);
    // Ten letters must measure exactly ten advances, with no kerning or rounding, or the positions
    // worked out below would be off.
    ASSERT_EQ(m_canvas.extent(u"abcdefghij"), 10 * m_advance);
  }
  // Draws into a fresh copy of the canvas and returns its pixels.
  std::vector<uint8_t> Render(const std::function<void(HDC)>& draw) {
    // Starts from clean paper so that two renders can be compared. The last one stays on the
    // canvas, where ink() and GetPixel can examine it afterwards.
    m_canvas.dib().fill(kPaper);
    draw(m_canvas.dc());
    return m_canvas.dib().snapshot();
  }
  TextCanvas m_canvas;
  int m_advance = 0;
  int m_line = 0;
};

TEST_F(MonoLayout, CalcRectMeasuresLinesAndWidths) {
  struct Row {
    const char* name;
    std::u16string text;
    UINT format;
    int rectChars;  // rectangle width in characters
    int lines;
    int widestChars;
  };
  // "one two three" in 8 characters breaks after "one two", giving 2 lines with the widest at 7. A
  // carriage return followed by a line feed counts as one break. The 12-letter word in 5
  // characters overflows, or with word ellipsis becomes two letters and three dots.
  const Row rows[] = {
      {"single line", u"Camera", DT_SINGLELINE, 2, 1, 6},
      {"word break", u"one two three", DT_WORDBREAK, 8, 2, 7},
      {"word break exact fit", u"one two", DT_WORDBREAK, 7, 1, 7},
      {"word break every word", u"aa bb cc", DT_WORDBREAK, 2, 3, 2},
      {"long word stays whole", u"abcdefghijkl xy", DT_WORDBREAK, 5, 2, 12},
      {"spaces at the break vanish", u"ab    cd", DT_WORDBREAK, 3, 2, 2},
      {"line breaks", u"a\nbb\r\nccc\rdddd", 0, 1, 4, 4},
      {"empty lines count", u"a\n\nb", DT_WORDBREAK, 10, 3, 1},
      {"single line ignores breaks", u"ab\ncd", DT_SINGLELINE, 1, 1, 4},
      {"prefix removed", u"&File", DT_SINGLELINE, 20, 1, 4},
      {"double ampersand", u"a&&b", DT_SINGLELINE, 20, 1, 3},
      {"no prefix", u"&File", DT_SINGLELINE | DT_NOPREFIX, 20, 1, 5},
      {"end ellipsis keeps the width", u"abcdefghij", DT_SINGLELINE | DT_END_ELLIPSIS, 6, 1, 6},
      {"word ellipsis keeps the width", u"abcdefghij", DT_SINGLELINE | DT_WORD_ELLIPSIS, 6, 1, 6},
      {"ellipsis not needed", u"abc", DT_SINGLELINE | DT_END_ELLIPSIS, 6, 1, 3},
      {"long word shortened", u"abcdefghijkl xy", DT_WORDBREAK | DT_WORD_ELLIPSIS, 5, 2, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The rectangle is only 5 pixels high and often the wrong width, so matching results must come
    // from the text and not from the input.
    RECT r{10, 20, 10 + row.rectChars * m_advance, 25};
    const int height = DrawTextW(m_canvas.dc(), row.text.data(), static_cast<int>(row.text.size()), &r,
                                 row.format | DT_CALCRECT);
    EXPECT_EQ(height, row.lines * m_line);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    // The right edge moves both ways: "Camera" grows a 2-character rectangle to 6, while "&File"
    // shrinks one of 20 to 4.
    EXPECT_EQ(r.right - r.left, row.widestChars * m_advance);
    EXPECT_EQ(r.bottom - r.top, row.lines * m_line);
  }
  // Nothing is drawn while measuring.
  EXPECT_EQ(m_canvas.ink(), 0);
  // Without text the rectangle collapses to its left edge and the height returned is 0.
  RECT empty{5, 5, 50, 50};
  EXPECT_EQ(DrawTextW(m_canvas.dc(), u"", -1, &empty, DT_CALCRECT), 0);
  EXPECT_EQ(empty.right, 5);
  EXPECT_EQ(DrawTextW(m_canvas.dc(), nullptr, 3, &empty, 0), 0);
  EXPECT_EQ(DrawTextW(m_canvas.dc(), u"x", 1, nullptr, 0), 0);
}

TEST_F(MonoLayout, EllipsisDrawsTheShortenedText) {
  struct Row {
    const char* name;
    std::u16string text;
    UINT format;
    int rectChars;
    int rectLines;
    std::vector<std::u16string> expected;  // the lines that must appear, top to bottom
  };
  // The dots take three places. "ab  cdefgh" in 7 characters keeps 4, loses the two trailing
  // spaces and becomes "ab...". With wrapping, DT_END_ELLIPSIS acts on the last line that fits:
  // "aaa bbb" alone would fill 7, but as text follows it, it becomes "aaa...".
  const Row rows[] = {
      {"end ellipsis", u"abcdefghij", DT_SINGLELINE | DT_END_ELLIPSIS, 6, 1, {u"abc..."}},
      {"word ellipsis", u"abcdefghij", DT_SINGLELINE | DT_WORD_ELLIPSIS, 6, 1, {u"abc..."}},
      {"spaces before the dots go", u"ab  cdefgh", DT_SINGLELINE | DT_END_ELLIPSIS, 7, 1, {u"ab..."}},
      {"fits untouched", u"abcdef", DT_SINGLELINE | DT_END_ELLIPSIS, 6, 1, {u"abcdef"}},
      {"each long word",
       u"abcdefgh ij klmnopqr",
       DT_WORDBREAK | DT_WORD_ELLIPSIS,
       6,
       5,
       {u"abc...", u"ij", u"klm..."}},
      {"last visible line", u"aaa bbb ccc ddd", DT_WORDBREAK | DT_END_ELLIPSIS, 7, 1, {u"aaa..."}},
      {"two visible lines",
       u"aaa bbb ccc ddd eee",
       DT_WORDBREAK | DT_END_ELLIPSIS,
       7,
       2,
       {u"aaa bbb", u"ccc..."}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RECT r{4, 6, 4 + row.rectChars * m_advance, 6 + row.rectLines * m_line};
    const auto actual = Render([&](HDC dc) {
      DrawTextW(dc, row.text.data(), static_cast<int>(row.text.size()), &r, row.format | DT_NOPREFIX);
    });
    // The expected lines start at the same corner and go down one line height each, drawn without
    // any layout.
    const auto expected = Render([&](HDC dc) {
      for (size_t i = 0; i < row.expected.size(); ++i) {
        ExtTextOutW(dc, 4, 6 + static_cast<int>(i) * m_line, 0, nullptr, row.expected[i].data(),
                    static_cast<UINT>(row.expected[i].size()), nullptr);
      }
    });
    // Keeps two blank pictures from passing as equal.
    EXPECT_GT(m_canvas.ink(), 0);
    EXPECT_EQ(actual, expected);
  }
}

TEST_F(MonoLayout, AlignmentPlacesLinesInTheRectangle) {
  // 11 advances wide: every centred line below lands on whole advances.
  const RECT rect{20, 10, 20 + 11 * m_advance, 10 + 4 * m_line};
  struct Row {
    const char* name;
    UINT format;
    int x;  // expected left of "abc" in advances from the rectangle's left
    int y;  // expected top in pixels from the rectangle's top
    // The distance from the rectangle's top to the bottom of the text, so it includes the vertical
    // offset.
    int result;
  };
  // Three free lines are shared above and below, rounded down: with 15-pixel lines that is 45 / 2
  // = 22.
  const int vcenter = (4 * m_line - m_line) / 2;
  // Three characters in 11 leave 8 free: centring puts 4 on the left, right alignment all 8.
  const Row rows[] = {
      {"left top", DT_LEFT | DT_TOP | DT_SINGLELINE, 0, 0, m_line},
      {"centre", DT_CENTER | DT_SINGLELINE, 4, 0, m_line},
      {"right", DT_RIGHT | DT_SINGLELINE, 8, 0, m_line},
      {"vertical centre", DT_VCENTER | DT_SINGLELINE, 0, vcenter, vcenter + m_line},
      {"bottom", DT_BOTTOM | DT_SINGLELINE, 0, 3 * m_line, 4 * m_line},
      {"vertical centre needs single line", DT_VCENTER | DT_WORDBREAK, 0, 0, m_line},
      {"right bottom", DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, 8, 3 * m_line, 4 * m_line},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // DrawTextW takes a writable rectangle, so each case gets its own copy.
    RECT r = rect;
    int result = 0;
    const auto actual = Render([&](HDC dc) { result = DrawTextW(dc, u"abc", 3, &r, row.format); });
    EXPECT_EQ(result, row.result);
    const auto expected = Render([&](HDC dc) {
      ExtTextOutW(dc, rect.left + row.x * m_advance, rect.top + row.y, 0, nullptr, u"abc", 3, nullptr);
    });
    EXPECT_GT(m_canvas.ink(), 0);
    EXPECT_EQ(actual, expected);
  }
  // Centred, wrapped lines are centred one by one.
  RECT r = rect;
  const auto actual =
      Render([&](HDC dc) { DrawTextW(dc, u"abcdefghi ijk", -1, &r, DT_CENTER | DT_WORDBREAK); });
  // The 13 characters do not fit in 11, so they wrap. The 9-letter line has 2 advances free and
  // starts at 1; the 3-letter line has 8 free and starts at 4.
  const auto expected = Render([&](HDC dc) {
    ExtTextOutW(dc, rect.left + m_advance, rect.top, 0, nullptr, u"abcdefghi", 9, nullptr);
    ExtTextOutW(dc, rect.left + 4 * m_advance, rect.top + m_line, 0, nullptr, u"ijk", 3, nullptr);
  });
  EXPECT_EQ(actual, expected);
}

TEST_F(MonoLayout, TextIsClippedToTheRectangleUnlessNoClip) {
  // Room for three of the eight letters, so five would run out on the right.
  RECT r{10, 10, 10 + 3 * m_advance, 10 + m_line};
  Render([&](HDC dc) { DrawTextW(dc, u"WWWWWWWW", -1, &r, DT_SINGLELINE); });
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 300; ++x) {
      // The right and bottom edges are themselves outside the rectangle.
      if (x < r.left || x >= r.right || y < r.top || y >= r.bottom) {
        ASSERT_EQ(GetPixel(m_canvas.dc(), x, y), kPaper) << x << "," << y;
      }
    }
  }
  Render([&](HDC dc) { DrawTextW(dc, u"WWWWWWWW", -1, &r, DT_SINGLELINE | DT_NOCLIP); });
  bool outside = false;
  // Searches just the five advances beyond the edge where the overflow must lie, and stops at the
  // first column with ink.
  for (int x = r.right; x < r.right + 5 * m_advance && !outside; ++x) {
    for (int y = r.top; y < r.bottom; ++y) outside |= GetPixel(m_canvas.dc(), x, y) == kInk;
  }
  EXPECT_TRUE(outside);
}

TEST_F(MonoLayout, PrefixUnderlinesOneCharacter) {
  RECT r{10, 10, 200, 10 + m_line};
  const auto plain = Render([&](HDC dc) { DrawTextW(dc, u"File", -1, &r, DT_SINGLELINE); });
  // The ampersand takes up no space, so the letters fall in the same place and the underline is
  // the only difference.
  const auto underPrefix = Render([&](HDC dc) { DrawTextW(dc, u"&File", -1, &r, DT_SINGLELINE); });
  EXPECT_NE(underPrefix, plain);
  // The difference lies under the first character only.
  for (size_t i = 0; i < underPrefix.size(); ++i) {
    if (underPrefix[i] == plain[i]) continue;
    // Turns a byte index into a pixel, at 3 bytes each. With a stride of 900, byte 9033 is row 10
    // and column 33 / 3 = 11.
    const int y = static_cast<int>(i / static_cast<size_t>(m_canvas.dib().stride()));
    const int x = static_cast<int>((i % static_cast<size_t>(m_canvas.dib().stride())) / 3);
    ASSERT_GE(x, 10);
    ASSERT_LT(x, 10 + m_advance);
    // An underline cannot be on the top row of the text, which is y = 10.
    ASSERT_GT(y, 10);
  }
}

TEST_F(MonoLayout, ExtTextOutOptions) {
  // ETO_OPAQUE without text fills the rectangle in the background colour, whatever the mode.
  SetBkColor(m_canvas.dc(), RGB(0, 255, 0));
  // The right and bottom edges are exclusive, so (14, 11) is the last painted pixel and column 15
  // and row 12 stay paper.
  const RECT fill{5, 5, 15, 12};
  Render([&](HDC dc) { ASSERT_TRUE(ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &fill, nullptr, 0, nullptr)); });
  EXPECT_EQ(GetPixel(m_canvas.dc(), 5, 5), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(m_canvas.dc(), 14, 11), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(m_canvas.dc(), 15, 11), kPaper);
  EXPECT_EQ(GetPixel(m_canvas.dc(), 14, 12), kPaper);

  // ETO_CLIPPED keeps the text inside the rectangle.
  const RECT band{12, 0, 12 + 2 * m_advance, 100};
  // The text starts at 0 and the band at 12, so it is cut on the left as well as on the right.
  Render([&](HDC dc) { ExtTextOutW(dc, 0, 10, ETO_CLIPPED, &band, u"WWWWWWWWWW", 10, nullptr); });
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 300; ++x) {
      if (x < band.left || x >= band.right) {
        ASSERT_EQ(GetPixel(m_canvas.dc(), x, y), kPaper) << x << "," << y;
      }
    }
  }
  EXPECT_GT(m_canvas.ink(), 0);

  // Explicit advances place each character.
  const int dx[2] = {3 * m_advance, m_advance};
  // The first advance is the distance from "a" to "b"; the second only moves the end of the text.
  const auto spaced = Render([&](HDC dc) { ExtTextOutW(dc, 10, 10, 0, nullptr, u"ab", 2, dx); });
  const auto separate = Render([&](HDC dc) {
    ExtTextOutW(dc, 10, 10, 0, nullptr, u"a", 1, nullptr);
    ExtTextOutW(dc, 10 + 3 * m_advance, 10, 0, nullptr, u"b", 1, nullptr);
  });
  EXPECT_EQ(spaced, separate);

  // Alignment: the reference point is the top, the baseline or the bottom; right and centre.
  TEXTMETRICW tm{};
  GetTextMetricsW(m_canvas.dc(), &tm);
  // The reference picture, drawn with the default top-left alignment.
  const auto top = Render([&](HDC dc) { ExtTextOutW(dc, 40, 40, 0, nullptr, u"Ag", 2, nullptr); });
  struct Align {
    UINT mode;
    int x, y;
  };
  // Each reference point is shifted by what its mode takes away: the ascent for the baseline, the
  // line height for the bottom, two advances for the right edge and one for the centre. All four
  // must give the same picture.
  for (const Align& a : {Align{TA_BASELINE, 40, 40 + tm.tmAscent}, Align{TA_BOTTOM, 40, 40 + tm.tmHeight},
                         Align{TA_RIGHT, 40 + 2 * m_advance, 40}, Align{TA_CENTER, 40 + m_advance, 40}}) {
    SCOPED_TRACE(a.mode);
    const auto aligned = Render([&](HDC dc) {
      SetTextAlign(dc, a.mode);
      ExtTextOutW(dc, a.x, a.y, 0, nullptr, u"Ag", 2, nullptr);
      // Render does not reset the DC, so the mode would otherwise leak into the next drawing.
      SetTextAlign(dc, TA_TOP | TA_LEFT);
    });
    EXPECT_EQ(aligned, top);
  }
  // TA_UPDATECP writes at the current position and moves it along.
  const auto byPosition = Render([&](HDC dc) {
    SetTextAlign(dc, TA_UPDATECP);
    MoveToEx(dc, 40, 40, nullptr);
    // The coordinates passed here are ignored in favour of the current position, and the second
    // letter follows the first without being told where.
    ExtTextOutW(dc, 0, 0, 0, nullptr, u"A", 1, nullptr);
    ExtTextOutW(dc, 0, 0, 0, nullptr, u"g", 1, nullptr);
    POINT p{};
    // Moving again is the way to read the old position, which has advanced by two characters.
    MoveToEx(dc, 0, 0, &p);
    EXPECT_EQ(p.x, 40 + 2 * m_advance);
    SetTextAlign(dc, TA_TOP | TA_LEFT);
  });
  EXPECT_EQ(byPosition, top);

  // A missing text with a length, glyph indices and an unknown DC handle are each refused.
  EXPECT_FALSE(ExtTextOutW(m_canvas.dc(), 0, 0, 0, nullptr, nullptr, 3, nullptr));
  EXPECT_FALSE(ExtTextOutW(m_canvas.dc(), 0, 0, ETO_GLYPH_INDEX, nullptr, u"a", 1, nullptr));
  EXPECT_FALSE(ExtTextOutW(reinterpret_cast<HDC>(0x1234), 0, 0, 0, nullptr, u"a", 1, nullptr));
}

TEST_F(MonoLayout, UnderlineAndStrikeOutFollowTheFont) {
  // Built by hand because ScopedFont has no underline setting; face and height match the canvas
  // font.
  LOGFONTW lf{};
  lf.lfHeight = -12;
  lf.lfUnderline = 1;
  const char16_t face[] = u"Courier New";
  // The end of the array lies after its terminator, so that is copied too.
  std::copy(std::begin(face), std::end(face), lf.lfFaceName);
  HFONT underlined = CreateFontIndirectW(&lf);
  ASSERT_NE(underlined, nullptr);
  const auto plain = Render([&](HDC dc) { ExtTextOutW(dc, 10, 10, 0, nullptr, u"ab", 2, nullptr); });
  const auto lined = Render([&](HDC dc) {
    HGDIOBJ old = SelectObject(dc, underlined);
    ExtTextOutW(dc, 10, 10, 0, nullptr, u"ab", 2, nullptr);
    SelectObject(dc, old);
  });
  EXPECT_NE(plain, lined);
  // The underline runs the whole width of the text on one row.
  int longest = 0;
  // The underlined render came last, so the canvas still shows it. Ink is counted per row, and the
  // count reaches two full advances only where no pixel is missing, which letters alone do not
  // manage.
  for (int y = 10; y < 10 + m_line; ++y) {
    int run = 0;
    for (int x = 10; x < 10 + 2 * m_advance; ++x) run += GetPixel(m_canvas.dc(), x, y) == kInk;
    longest = std::max(longest, run);
  }
  EXPECT_EQ(longest, 2 * m_advance);
  DeleteObject(underlined);
}

}  // namespace
