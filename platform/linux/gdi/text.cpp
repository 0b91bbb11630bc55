// Fonts and text of the device's graphics interface: creation, metrics, measurement, drawing and layout.
#include "platform/gdi.h"

#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "platform/linux/gdi/gdi_objects.h"
#include "platform/linux/gdi/gdi_trace.h"

using namespace platform;

namespace {

// Longest text drawn or measured in one call; longer requests fail instead of running for ages.
constexpr int kMaxTextUnits = 1 << 20;

bool isHighSurrogate(char16_t c) {
  return c >= 0xD800 && c <= 0xDBFF;
}
bool isLowSurrogate(char16_t c) {
  return c >= 0xDC00 && c <= 0xDFFF;
}

// The code point drawn at unit i; 0 when the unit draws nothing (controls, the second half of a
// surrogate pair).
char32_t codePointAt(const char16_t* s, int n, int i) {
  const char16_t c = s[i];
  // The first half of a pair has already produced the character, so its second half draws nothing;
  // a low surrogate on its own shows as U+FFFD.
  if (isLowSurrogate(c)) return (i > 0 && isHighSurrogate(s[i - 1])) ? 0 : 0xFFFD;
  if (isHighSurrogate(c)) {
    if (i + 1 < n && isLowSurrogate(s[i + 1])) {
      // Ten bits come from either half: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      return 0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) +
             (static_cast<char32_t>(s[i + 1]) - 0xDC00);
    }
    return 0xFFFD;
  }
  if (c < 0x20 || c == 0x7F) return 0;
  return c;
}

// Advance of every unit (a pair's advance sits on its first unit); tabs advance to the next stop
// when tabWidth > 0. Returns the total.
int unitAdvances(FontInstance& font, const char16_t* s, int n, int tabWidth, std::vector<int>& out) {
  // Zero is the advance of units that draw nothing, so out keeps one entry per unit and can be
  // indexed like the text.
  out.assign(static_cast<size_t>(n), 0);
  int64_t x = 0;
  for (int i = 0; i < n; ++i) {
    int advance = 0;
    if (s[i] == u'\t' && tabWidth > 0) {
      // With stops 64 apart, a tab at x 70 advances 58 to reach 128. A tab exactly on a stop moves
      // a full 64.
      advance = static_cast<int>(tabWidth - x % tabWidth);
    } else if (const char32_t cp = codePointAt(s, n, i)) {
      advance = font.glyph(cp).advance;
    }
    out[static_cast<size_t>(i)] = advance;
    // Capping the running total keeps it within int for the return value, however long the text
    // is.
    x = std::min<int64_t>(x + advance, INT_MAX / 2);
  }
  return static_cast<int>(x);
}

// Bundles what a drawing call needs. The shared font pointer keeps the font object alive for as
// long as the raw instance pointer is used, even if the DC gets another font meanwhile. Callers
// must check valid before touching instance.
struct TextDc {
  DcDrawing drawing;
  std::shared_ptr<FontObject> font;
  FontInstance* instance = nullptr;
  bool valid = false;

  TextDc(HDC hdc, const char* function, bool needSurface) : drawing(hdc, function) {
    if (!drawing.dc) return;
    // DrawTextW passes needSurface = false for DT_CALCRECT, so pure layout gets by with a DC whose
    // surface cannot be drawn on.
    if (needSurface && !drawing.valid) return;
    font = drawing.dc->font;
    if (!font || !font->instance) {
      gdiFail(ERROR_INVALID_HANDLE, function, "the selected font has no face");
      return;
    }
    instance = font->instance.get();
    valid = true;
  }
};

// Measuring needs the DC's font only, not its surface.
struct MeasureDc {
  std::shared_ptr<DcObject> dc;
  std::shared_ptr<FontObject> font;
  bool valid = false;

  // Leaves valid false on failure, after setting the last error. instance() dereferences without a
  // test, so valid has to be checked first.
  MeasureDc(HDC hdc, const char* function) : dc(findDc(hdc)) {
    if (!dc) {
      gdiFail(ERROR_INVALID_HANDLE, function, "not a device context");
      return;
    }
    font = dc->font;
    if (!font || !font->instance) {
      gdiFail(ERROR_INVALID_HANDLE, function, "the selected font has no face");
      return;
    }
    valid = true;
  }
  FontInstance& instance() const { return *font->instance; }
};

// Draws n units from the pen at (x, top of the cell) with the given advances; underline marks
// (optional, one per unit) draw the prefix underline under single characters.
void drawRun(const RasterTarget& targetIn, const RECT& clip, FontInstance& font, const LOGFONTW& logFont,
             int x, int top, const char16_t* s, int n, const int* advances, uint32_t pixel,
             const std::vector<uint8_t>* underline) {
  // The clip is narrowed in a copy, so the caller's target keeps its own. The copied dirty pointer
  // still leads to the same rectangle, so what is drawn here is recorded.
  RasterTarget target = targetIn;
  target.clip = rectIntersect(target.clip, clip);
  if (rectEmpty(target.clip)) return;
  const FontMetrics& m = font.metrics();
  const int64_t baseline = int64_t{top} + m.ascent;
  int64_t pen = x;
  // Half the int range leaves room for adding a line thickness to the result without overflow.
  const auto clampInt = [](int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN / 2, INT_MAX / 2));
  };
  for (int i = 0; i < n; ++i) {
    // Ends the run once the pen is well past the right edge. The margin allows for glyphs that
    // reach back to the left of their pen position.
    if (pen > target.clip.right + 2 * int64_t{m.maxCharWidth} + 64) break;
    if (const char32_t cp = codePointAt(s, n, i)) {
      const Glyph& g = font.glyph(cp);
      if (g.width > 0) {
        // g.left shifts the bitmap from the pen, and g.top is the height of its first row above
        // the baseline.
        rasterMask(target, clampInt(pen + g.left), clampInt(baseline - g.top), g.bits.data(), g.width,
                   g.height, g.pitch, pixel, target.clip);
      }
    }
    const int advance = advances[i];
    // The second half of a surrogate pair has no advance of its own from unitAdvances, so a mark
    // there draws no line.
    if (underline && (*underline)[static_cast<size_t>(i)] && advance > 0) {
      const int uy = clampInt(baseline + m.underlinePosition);
      rasterFill(target, RECT{clampInt(pen), uy, clampInt(pen + advance), uy + m.underlineThickness}, pixel,
                 0xF0);
    }
    pen += advance;
  }
  // The font's underline is one bar under the whole run, spaces included. If the loop stopped
  // early, pen is already past the clip, so the visible part is still complete.
  if (logFont.lfUnderline) {
    const int uy = clampInt(baseline + m.underlinePosition);
    rasterFill(target, RECT{x, uy, clampInt(pen), uy + m.underlineThickness}, pixel, 0xF0);
  }
  if (logFont.lfStrikeOut) {
    // strikeoutPosition is measured up from the baseline, underlinePosition down from it, hence
    // the opposite signs.
    const int sy = clampInt(baseline - m.strikeoutPosition);
    rasterFill(target, RECT{x, sy, clampInt(pen), sy + m.underlineThickness}, pixel, 0xF0);
  }
}

// Stops at kMaxTextUnits, so a longer string is cut to that length here, whereas DrawTextW refuses
// an explicit count above it.
int textLength(LPCWSTR text) {
  int n = 0;
  while (n < kMaxTextUnits && text[n]) ++n;
  return n;
}

// Stands for "no extra clip". The target's own clip still applies, because drawRun intersects the
// two.
const RECT kNoClip{INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2};

}  // namespace

// ---- Fonts ----

HFONT CreateFontIndirectW(const LOGFONTW* lplf) {
  if (!lplf) {
    gdiFail(ERROR_INVALID_PARAMETER, "CreateFontIndirectW", "no LOGFONTW");
    return nullptr;
  }
  std::string error;
  // The face is opened before the object exists, so a failure leaves nothing in the object table,
  // and fonts created here have an instance.
  auto instance = openFont(*lplf, &error);
  if (!instance) {
    gdiFail(ERROR_INVALID_PARAMETER, "CreateFontIndirectW", "%s (height %d, width %d, weight %d)",
            error.c_str(), lplf->lfHeight, lplf->lfWidth, lplf->lfWeight);
    return nullptr;
  }
  // Rotated text is accepted with a trace note instead of an error; the caller still gets a usable
  // font.
  if (lplf->lfEscapement != 0 || lplf->lfOrientation != 0) {
    gdiNote("CreateFontIndirectW", "escapement %d is drawn horizontally", lplf->lfEscapement);
  }
  auto font = std::make_shared<FontObject>();
  font->logFont = *lplf;
  // The caller's array may lack a terminator, so the stored copy gets one.
  font->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
  font->instance = std::move(instance);
  return toHandle<HFONT>(objectTable().add(font));
}

BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) {
  MeasureDc dc(hdc, "GetTextMetricsW");
  if (!dc.valid || !lptm) return FALSE;
  const FontMetrics& m = dc.instance().metrics();
  const LOGFONTW& lf = dc.font->logFont;
  // Filled in locally and copied out at the end, so *lptm stays untouched when the call fails, and
  // fields not set here read as 0.
  TEXTMETRICW tm{};
  tm.tmHeight = m.height;
  tm.tmAscent = m.ascent;
  tm.tmDescent = m.descent;
  tm.tmInternalLeading = m.internalLeading;
  tm.tmExternalLeading = m.externalLeading;
  tm.tmAveCharWidth = m.aveCharWidth;
  tm.tmMaxCharWidth = m.maxCharWidth;
  tm.tmWeight = lf.lfWeight == FW_DONTCARE ? FW_NORMAL : lf.lfWeight;
  tm.tmOverhang = 0;
  tm.tmDigitizedAspectX = 96;
  tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFFFC;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmItalic = lf.lfItalic ? 1 : 0;
  tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
  tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
  // TMPF_FIXED_PITCH has the reverse of its name's sense in this interface: the bit is set for
  // variable-pitch fonts.
  tm.tmPitchAndFamily =
      static_cast<BYTE>(TMPF_TRUETYPE | TMPF_VECTOR | (m.fixedPitch ? 0 : TMPF_FIXED_PITCH) |
                        (m.fixedPitch ? FF_MODERN : FF_SWISS));
  // A request for the default character set is answered with a concrete one.
  tm.tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : lf.lfCharSet;
  *lptm = tm;
  return TRUE;
}

// ---- Measurement ----

BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR lpszStr, int cchString, int nMaxExtent, LPINT lpnFit, LPINT alpDx,
                           LPSIZE lpSize) {
  static constexpr const char* kFunction = "GetTextExtentExPointW";
  // A null string is accepted when the count is 0, which then measures as width 0 with the font's
  // height.
  if (cchString < 0 || cchString > kMaxTextUnits || (!lpszStr && cchString > 0) || !lpSize) {
    gdiFail(ERROR_INVALID_PARAMETER, kFunction, "bad arguments (%d characters)", cchString);
    return FALSE;
  }
  MeasureDc dc(hdc, kFunction);
  if (!dc.valid) return FALSE;
  std::vector<int> advances;
  // Tab width 0 means tabs are not expanded; as control characters they then get no advance.
  const int total = unitAdvances(dc.instance(), lpszStr, cchString, 0, advances);
  int fit = 0;
  int64_t extent = 0;
  bool fitting = true;
  // alpDx receives running totals for the whole string, also past the fitting part, so it needs
  // cchString entries. With advances 5, 5, 5 and a limit of 12, fit is 2 and alpDx holds 5, 10,
  // 15.
  for (int i = 0; i < cchString; ++i) {
    extent += advances[static_cast<size_t>(i)];
    if (fitting && extent <= nMaxExtent) {
      fit = i + 1;
    } else {
      // Once one unit is over the limit, later ones no longer count, so fit remains the length of
      // a prefix.
      fitting = false;
    }
    if (alpDx) alpDx[i] = static_cast<int>(extent);
  }
  if (lpnFit) *lpnFit = fit;
  // The size covers the whole string, whatever nMaxExtent says.
  lpSize->cx = total;
  lpSize->cy = dc.instance().metrics().height;
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE lpSize) {
  // The extent limit of 0 has no effect, since no fit count is requested.
  return GetTextExtentExPointW(hdc, lpString, c, 0, nullptr, nullptr, lpSize);
}

BOOL GetTextExtentPointW(HDC hdc, LPCWSTR lpString, int c, LPSIZE lpSize) {
  return GetTextExtentExPointW(hdc, lpString, c, 0, nullptr, nullptr, lpSize);
}

// ---- Drawing ----

BOOL ExtTextOutW(HDC hdc, int X, int Y, UINT fuOptions, const RECT* lprc, LPCWSTR lpString, UINT cbCount,
                 const int* lpDx) {
  static constexpr const char* kFunction = "ExtTextOutW";
  // The unsigned count is checked before it is converted to int, so a huge value cannot turn
  // negative.
  if (cbCount > static_cast<UINT>(kMaxTextUnits) || (cbCount > 0 && !lpString)) {
    gdiFail(ERROR_INVALID_PARAMETER, kFunction, "bad text (%u characters)", cbCount);
    return FALSE;
  }
  // Indices refused here would otherwise be drawn as if they were characters.
  if (fuOptions & ETO_GLYPH_INDEX) {
    gdiFail(ERROR_NOT_SUPPORTED, kFunction, "glyph indices are not supported");
    return FALSE;
  }
  TextDc text(hdc, kFunction, true);
  if (!text.valid) return FALSE;
  DcDrawing& d = text.drawing;
  DcObject& dc = *d.dc;
  FontInstance& font = *text.instance;
  const FontMetrics& m = font.metrics();
  const int n = static_cast<int>(cbCount);

  std::vector<int> advances;
  int width = unitAdvances(font, lpString, n, 0, advances);
  // The caller's spacing replaces the font's advances, one entry per unit. Entries may be
  // negative, so the sum is clamped at both ends. Alignment and background then use this width.
  if (lpDx) {
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) {
      advances[static_cast<size_t>(i)] = lpDx[i];
      sum += lpDx[i];
    }
    width = static_cast<int>(std::clamp<int64_t>(sum, INT_MIN / 2, INT_MAX / 2));
  }

  int64_t x = X;
  int64_t y = Y;
  const bool updateCp = dc.textAlign & TA_UPDATECP;
  // With TA_UPDATECP the text starts at the DC's current position and X and Y are ignored.
  if (updateCp) x = dc.position.x, y = dc.position.y;
  // TA_CENTER contains the bit of TA_RIGHT, so it serves as the mask for the horizontal field and
  // the values are compared whole. TA_BASELINE does the same for TA_BOTTOM below.
  const UINT horizontal = dc.textAlign & TA_CENTER;
  if (horizontal == TA_CENTER) {
    x -= width / 2;
  } else if (horizontal == TA_RIGHT) {
    x -= width;
  }
  const UINT vertical = dc.textAlign & TA_BASELINE;
  if (vertical == TA_BASELINE) {
    y -= m.ascent;
  } else if (vertical == TA_BOTTOM) {
    y -= m.height;
  }
  // x is the left edge by now. Left-aligned text moves the position to its right end,
  // right-aligned text to its left edge, and centred text leaves it alone. The position is kept in
  // the caller's coordinates, so this comes before the conversion to the surface.
  if (updateCp) {
    if (horizontal == TA_RIGHT) {
      dc.position.x = static_cast<LONG>(std::clamp<int64_t>(x, INT_MIN, INT_MAX));
    } else if (horizontal != TA_CENTER) {
      dc.position.x = static_cast<LONG>(std::clamp<int64_t>(x + width, INT_MIN, INT_MAX));
    }
  }
  const int left =
      toSurface(static_cast<int>(std::clamp<int64_t>(x, INT_MIN / 2, INT_MAX / 2)), d.s.origin.x);
  const int top = toSurface(static_cast<int>(std::clamp<int64_t>(y, INT_MIN / 2, INT_MAX / 2)), d.s.origin.y);

  RECT textClip = kNoClip;
  if (lprc) {
    const RECT r = d.toDevice(*lprc);
    // Filled before the text cell and the glyphs, which go on top. This depends on ETO_OPAQUE
    // alone, not on the background mode.
    if (fuOptions & ETO_OPAQUE) rasterFill(d.s.target, r, d.pixel(dc.bkColor), 0xF0);
    if (fuOptions & ETO_CLIPPED) textClip = r;
  }
  // Comes after the rectangle, so an empty string with ETO_OPAQUE works as a plain rectangle fill.
  if (n == 0) return TRUE;
  if (dc.bkMode == OPAQUE) {
    // The cell spans the text's width and the font's height, cut to the rectangle when ETO_CLIPPED
    // is given.
    const RECT cell =
        rectIntersect(RECT{left, top, toSurface(left, width), toSurface(top, m.height)}, textClip);
    rasterFill(d.s.target, cell, d.pixel(dc.bkColor), 0xF0);
  }
  drawRun(d.s.target, textClip, font, text.font->logFont, left, top, lpString, n, advances.data(),
          d.pixel(dc.textColor), nullptr);
  return TRUE;
}

namespace {

// One laid-out line. text, underline and advances run in parallel with one entry per UTF-16 unit,
// and width is their total advance. After a change to text, measureLine must run again.
struct TextLine {
  std::u16string text;
  std::vector<uint8_t> underline;
  std::vector<int> advances;
  int width = 0;
};

struct LayoutOptions {
  int tabWidth = 0;  // 0: tabs are not expanded
  // Width in pixels that wrapping and ellipses aim for; it is not enforced on a single long word.
  int maxWidth = 0;
};

void measureLine(FontInstance& font, const LayoutOptions& options, TextLine& line) {
  line.width = unitAdvances(font, line.text.data(), static_cast<int>(line.text.size()), options.tabWidth,
                            line.advances);
}

// Copies the units [begin, end) with their marks and measures them afresh, so tab stops count from
// the start of this line.
TextLine makeLine(FontInstance& font, const LayoutOptions& options, const std::u16string& chars,
                  const std::vector<uint8_t>& underline, size_t begin, size_t end) {
  TextLine line;
  line.text = chars.substr(begin, end - begin);
  line.underline.assign(underline.begin() + static_cast<ptrdiff_t>(begin),
                        underline.begin() + static_cast<ptrdiff_t>(end));
  measureLine(font, options, line);
  return line;
}

// Shortens the line so that it and "..." fit the width, then appends "...". A line that already
// fits keeps its text unless force is set (the ellipsis then marks text that follows).
void ellipsize(FontInstance& font, const LayoutOptions& options, TextLine& line, bool force) {
  if (!force && line.width <= options.maxWidth) return;
  const int dots = 3 * font.glyph(U'.').advance;
  int64_t x = 0;
  size_t keep = 0;
  // Counts the units that fit together with the dots. At width 50 with advances of 10 and dots of
  // 12, three units are kept: 20 + 10 + 12 fits, 30 + 10 + 12 does not. If even the dots are too
  // wide, keep is 0 and the line becomes "..." alone.
  while (keep < line.text.size() && x + line.advances[keep] + dots <= options.maxWidth) {
    x += line.advances[keep];
    ++keep;
  }
  // A pair must not be cut in the middle, or its first half would be drawn as U+FFFD.
  if (keep > 0 && keep < line.text.size() && isHighSurrogate(line.text[keep - 1])) --keep;
  while (keep > 0 && (line.text[keep - 1] == u' ' || line.text[keep - 1] == u'\t')) --keep;
  line.text.resize(keep);
  line.underline.resize(keep);
  line.text += u"...";
  // The dots carry no underline marks, and the marks stay as long as the text.
  line.underline.resize(keep + 3, 0);
  measureLine(font, options, line);
}

bool isBreakSpace(char16_t c) {
  return c == u' ' || c == u'\t';
}

// Greedy word wrap of chars[begin, end): breaks between words only; a word wider than the width
// stays whole on its own line.
void wrapParagraph(FontInstance& font, const LayoutOptions& options, const std::u16string& chars,
                   const std::vector<uint8_t>& underline, size_t begin, size_t end,
                   std::vector<TextLine>& lines) {
  // Measures the paragraph once to find the breaks. At width 50 and 10 per unit, "ab cd ef" takes
  // "ab" (20) and "cd" (50), then "ef" would end at 80, so the lines are "ab cd" and "ef".
  std::vector<int> advances;
  unitAdvances(font, chars.data() + begin, static_cast<int>(end - begin), options.tabWidth, advances);
  const auto advanceAt = [&](size_t i) { return advances[i - begin]; };
  size_t pos = begin;
  // Forces one pass, so an empty paragraph still yields an empty line and keeps its height in the
  // layout.
  bool first = true;
  while (first || pos < end) {
    first = false;
    const size_t lineStart = pos;
    int64_t x = 0;
    size_t fitEnd = lineStart;
    bool haveWord = false;
    size_t k = pos;
    // Keeps the value end if the scan reaches the end without a break, which marks the last line.
    size_t breakAt = end;
    while (k < end) {
      if (isBreakSpace(chars[k])) {
        // Spaces add to x but do not move fitEnd, so they count between words and drop off at a
        // line's end.
        x += advanceAt(k);
        ++k;
        continue;
      }
      size_t wordEnd = k;
      int64_t wordX = x;
      while (wordEnd < end && !isBreakSpace(chars[wordEnd])) {
        wordX += advanceAt(wordEnd);
        ++wordEnd;
      }
      // The first word is taken whatever its width. That also guarantees progress: a break happens
      // after at least one word, so pos moves on.
      if (haveWord && wordX > options.maxWidth) {
        breakAt = k;
        break;
      }
      haveWord = true;
      fitEnd = wordEnd;
      x = wordX;
      k = wordEnd;
    }
    if (breakAt == end) {
      // Trailing spaces do not count for alignment, unless the line has nothing else.
      lines.push_back(makeLine(font, options, chars, underline, lineStart, haveWord ? fitEnd : end));
      break;
    }
    lines.push_back(makeLine(font, options, chars, underline, lineStart, fitEnd));
    pos = breakAt;
    while (pos < end && isBreakSpace(chars[pos])) ++pos;
  }
}

}  // namespace

// Works in stages: decode the flags, strip prefixes, split into lines and wrap, shorten with
// ellipses, then either report the size (DT_CALCRECT) or draw line by line. Measuring and drawing
// share the stages up to the ellipses, so a calculated rectangle matches what is drawn later. The
// return value is the height of the text, 0 on failure or for empty text.
int DrawTextW(HDC hDC, LPCWSTR lpString, int nCount, LPRECT lpRect, UINT uFormat) {
  static constexpr const char* kFunction = "DrawTextW";
  if (!lpString || !lpRect || nCount > kMaxTextUnits) {
    gdiFail(ERROR_INVALID_PARAMETER, kFunction, "no text or rectangle");
    return 0;
  }
  UINT format = uFormat;
  int tabChars = 8;
  // With DT_TABSTOP, bits 8 to 15 hold the tab width and not flags. They are cleared before other
  // flags are read: in 0x0480 the tab width is 4, and the 0x0400 would otherwise pass for
  // DT_CALCRECT.
  if (format & DT_TABSTOP) {
    tabChars = static_cast<int>((format >> 8) & 0xFF);
    format &= ~(0xFF00u | DT_TABSTOP);
  }
  const bool calc = format & DT_CALCRECT;
  TextDc text(hDC, kFunction, !calc);
  if (!text.valid) return 0;
  FontInstance& font = *text.instance;
  const FontMetrics& m = font.metrics();
  DcObject& dc = *text.drawing.dc;

  // A negative count means the string is zero-terminated.
  const int n = nCount < 0 ? textLength(lpString) : nCount;
  if (n == 0) {
    if (calc) {
      lpRect->right = lpRect->left;
      lpRect->bottom = lpRect->top;
    }
    return 0;
  }
  if (format & (DT_MODIFYSTRING | DT_PATH_ELLIPSIS)) {
    gdiNote(kFunction, "DT_MODIFYSTRING is ignored and DT_PATH_ELLIPSIS shortens the end");
  }

  const bool singleLine = format & DT_SINGLELINE;
  const bool wordBreak = (format & DT_WORDBREAK) && !singleLine;
  const bool endEllipsis = format & (DT_END_ELLIPSIS | DT_PATH_ELLIPSIS);
  const bool wordEllipsis = format & DT_WORD_ELLIPSIS;
  const int lineHeight = m.height + ((format & DT_EXTERNALLEADING) ? m.externalLeading : 0);
  LayoutOptions options;
  // At least 1, because unitAdvances takes a tab width of 0 as "do not expand".
  options.tabWidth = (format & DT_EXPANDTABS) ? std::max(1, tabChars * m.aveCharWidth) : 0;
  // An inverted rectangle counts as width 0 instead of negative; the height below is treated
  // alike.
  options.maxWidth = static_cast<int>(std::clamp<int64_t>(int64_t{lpRect->right} - lpRect->left, 0, INT_MAX));
  const int rectHeight =
      static_cast<int>(std::clamp<int64_t>(int64_t{lpRect->bottom} - lpRect->top, 0, INT_MAX));

  // Prefix processing: "&x" underlines x, "&&" is one "&".
  std::u16string chars;
  std::vector<uint8_t> underline;
  chars.reserve(static_cast<size_t>(n));
  // Done before measuring, so prefix characters take up no width. "A&&B &C" becomes "A&B C" with a
  // mark on C, and a single "&" at the very end is dropped.
  for (int i = 0; i < n; ++i) {
    char16_t c = lpString[i];
    bool mark = false;
    if (c == u'&' && !(format & DT_NOPREFIX)) {
      if (i + 1 >= n) break;
      c = lpString[++i];
      mark = c != u'&';
    }
    chars.push_back(c);
    underline.push_back(mark ? 1 : 0);
  }

  std::vector<TextLine> lines;
  if (singleLine) {
    lines.push_back(makeLine(font, options, chars, underline, 0, chars.size()));
  } else {
    size_t begin = 0;
    // Runs one step past the last unit so that the final line, which has no line break after it,
    // is stored too.
    for (size_t i = 0; i <= chars.size(); ++i) {
      const bool atEnd = i == chars.size();
      if (!atEnd && chars[i] != u'\r' && chars[i] != u'\n') continue;
      if (wordBreak) {
        wrapParagraph(font, options, chars, underline, begin, i, lines);
      } else {
        lines.push_back(makeLine(font, options, chars, underline, begin, i));
      }
      if (atEnd) break;
      // CR LF counts as one line break; a CR or LF alone also ends a line.
      if (chars[i] == u'\r' && i + 1 < chars.size() && chars[i + 1] == u'\n') ++i;
      begin = i + 1;
      // A line break at the very end adds no empty line: "a\n" is one line.
      if (begin == chars.size()) break;
    }
  }

  if (endEllipsis || wordEllipsis) {
    for (TextLine& line : lines) ellipsize(font, options, line, false);
  }
  // Wrapped text is also cut at the bottom. A height of 50 with lines of 16 shows 3 lines; if
  // there are 5, the third gets dots even when it fits, to mark the missing text. While
  // calculating, the height is a result and not a limit, so this is skipped.
  if (endEllipsis && wordBreak && !calc && lineHeight > 0) {
    const size_t visible = static_cast<size_t>(std::max(1, rectHeight / lineHeight));
    if (lines.size() > visible) {
      lines.resize(visible);
      ellipsize(font, options, lines.back(), true);
    }
  }

  const int64_t totalHeight = static_cast<int64_t>(lines.size()) * lineHeight;
  const int total = static_cast<int>(std::min<int64_t>(totalHeight, INT_MAX / 2));
  // Left and top stay as given; only right and bottom are moved to enclose the text.
  if (calc) {
    int widest = 0;
    for (const TextLine& line : lines) widest = std::max(widest, line.width);
    lpRect->right = static_cast<LONG>(std::min<int64_t>(int64_t{lpRect->left} + widest, INT_MAX));
    lpRect->bottom = static_cast<LONG>(std::min<int64_t>(int64_t{lpRect->top} + total, INT_MAX));
    return total;
  }

  DcDrawing& d = text.drawing;
  int64_t y = lpRect->top;
  if (singleLine && (format & DT_VCENTER)) {
    // A line of 16 in a height of 40 from top 100 starts at 112. A line taller than the rectangle
    // starts above it, so it is cut evenly at both ends.
    y = lpRect->top + (int64_t{rectHeight} - lineHeight) / 2;
  } else if (singleLine && (format & DT_BOTTOM)) {
    y = int64_t{lpRect->bottom} - lineHeight;
  }
  const int64_t firstTop = y;
  const RECT clip = (format & DT_NOCLIP) ? kNoClip : d.toDevice(*lpRect);
  const uint32_t textPixel = d.pixel(dc.textColor);
  const uint32_t backPixel = d.pixel(dc.bkColor);
  const auto clampInt = [](int64_t v) {
    return static_cast<int>(std::clamp<int64_t>(v, INT_MIN / 2, INT_MAX / 2));
  };
  for (const TextLine& line : lines) {
    int64_t x = lpRect->left;
    if (format & DT_CENTER) {
      // A line wider than the rectangle gets a negative offset here and sticks out on both sides.
      x = lpRect->left + (int64_t{options.maxWidth} - line.width) / 2;
    } else if (format & DT_RIGHT) {
      x = int64_t{lpRect->right} - line.width;
    }
    const int left = toSurface(clampInt(x), d.s.origin.x);
    const int top = toSurface(clampInt(y), d.s.origin.y);
    if (dc.bkMode == OPAQUE) {
      const RECT cell{left, top, toSurface(left, line.width), toSurface(top, lineHeight)};
      // The narrowed clip is needed on a copy: rasterFill knows only the target's clip, and the
      // following lines start again from the original.
      RasterTarget target = d.s.target;
      target.clip = rectIntersect(target.clip, clip);
      rasterFill(target, cell, backPixel, 0xF0);
    }
    drawRun(d.s.target, clip, font, text.font->logFont, left, top, line.text.data(),
            static_cast<int>(line.text.size()), line.advances.data(), textPixel, &line.underline);
    y += lineHeight;
  }
  if (singleLine && (format & (DT_VCENTER | DT_BOTTOM))) {
    // For these alignments the height counts from the rectangle's top to the line's bottom: with
    // the line at 112, top 100 and height 16, the result is 28.
    return static_cast<int>(std::clamp<int64_t>(firstTop - lpRect->top + total, INT_MIN / 2, INT_MAX / 2));
  }
  return total;
}
