// The device's wide printf formatter (the _vsnwprintf family) and the format checker.
#include "platform/linux/text/wide_format.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <type_traits>

#include "platform/wstdio.h"

namespace platform {
namespace {

// Writes into a fixed buffer and keeps counting past its end, so one pass both fills and measures.
class Output {
 public:
  // A null buffer gets capacity 0 whatever was passed, so the tests against m_capacity keep writes
  // away from it while m_length still counts. No terminator is written by this class; that is left
  // to the functions that own the buffer.
  Output(char16_t* buffer, size_t capacity) : m_buffer(buffer), m_capacity(buffer ? capacity : 0) {}

  void put(char16_t c) {
    if (m_length < m_capacity) m_buffer[m_length] = c;
    ++m_length;
  }
  void repeat(char16_t c, size_t n) {
    // The test also keeps m_capacity - m_length from wrapping once the output has run past the
    // end. With capacity 10 and length 8, five characters store two and raise the length to 13.
    if (m_length < m_capacity) std::fill_n(m_buffer + m_length, std::min(n, m_capacity - m_length), c);
    m_length += n;
  }
  void append(const char16_t* s, size_t n) {
    if (m_length < m_capacity) std::copy_n(s, std::min(n, m_capacity - m_length), m_buffer + m_length);
    m_length += n;
  }
  void appendAscii(std::string_view s) {
    for (char c : s) put(static_cast<char16_t>(static_cast<unsigned char>(c)));
  }
  size_t length() const { return m_length; }

 private:
  char16_t* m_buffer;
  size_t m_capacity;
  size_t m_length = 0;
};

// Named after the letters that stand before the conversion. For integers, readInteger takes kLL,
// kI64 and kJ as 64 bits, kI, kZ and kT as pointer size, kH and kHH as promoted ints cut back, and
// the rest as 32 bits.
enum class Length { kNone, kHH, kH, kL, kLL, kBigL, kI, kI32, kI64, kW, kZ, kJ, kT };

// One parsed conversion. A width or precision given as '*' is just marked here; formatInto fills
// in the numbers from the arguments before it formats.
struct Spec {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alt = false;
  bool zero = false;
  bool anyFlag = false;
  // Kept besides width because the checker must see that a width was written, also for '*', where
  // width is still 0.
  bool hasWidth = false;
  int width = 0;
  bool widthStar = false;
  int precision = -1;  // -1: none
  bool precisionStar = false;
  Length length = Length::kNone;
  char16_t conversion = 0;  // 0: the format ended inside the conversion
  const char16_t* end = nullptr;
};

int readCount(const char16_t*& p, const char16_t* end) {
  long long v = 0;
  while (p < end && *p >= u'0' && *p <= u'9') {
    // Capping after each digit keeps v far inside long long however many digits follow. Without
    // digits the result is 0.
    v = std::min<long long>(v * 10 + (*p - u'0'), INT_MAX);
    ++p;
  }
  return static_cast<int>(v);
}

// p points just behind the '%'.
Spec parseSpec(const char16_t* p, const char16_t* end) {
  Spec s;
  // Flags may come in any order and repeat. A leading 0 is taken here as a flag, which is why a
  // width starts with 1 to 9: "%08d" gives zero and width 8.
  for (; p < end; ++p) {
    if (*p == u'-') {
      s.left = true;
    } else if (*p == u'+') {
      s.plus = true;
    } else if (*p == u' ') {
      s.space = true;
    } else if (*p == u'#') {
      s.alt = true;
    } else if (*p == u'0') {
      s.zero = true;
    } else {
      break;
    }
    s.anyFlag = true;
  }
  if (p < end && *p == u'*') {
    s.widthStar = true;
    s.hasWidth = true;
    ++p;
  } else if (p < end && *p >= u'1' && *p <= u'9') {
    s.hasWidth = true;
    s.width = readCount(p, end);
  }
  if (p < end && *p == u'.') {
    ++p;
    if (p < end && *p == u'*') {
      s.precisionStar = true;
      ++p;
    } else {
      // A point without digits means precision 0, which differs from no precision at all (-1).
      s.precision = readCount(p, end);
    }
  }
  auto next = [&](char16_t c) { return p < end && *p == c; };
  if (next(u'h')) {
    ++p;
    s.length = Length::kH;
    if (next(u'h')) {
      ++p;
      s.length = Length::kHH;
    }
  } else if (next(u'l')) {
    ++p;
    s.length = Length::kL;
    if (next(u'l')) {
      ++p;
      s.length = Length::kLL;
    }
  } else if (next(u'L')) {
    ++p;
    s.length = Length::kBigL;
  } else if (next(u'I')) {
    ++p;
    s.length = Length::kI;
    // The length is tested before p[0] and p[1] because the checker passes a view that need not
    // end in a terminator. A bare I, as in "%Id", stays pointer-sized.
    if (end - p >= 2 && p[0] == u'6' && p[1] == u'4') {
      p += 2;
      s.length = Length::kI64;
    } else if (end - p >= 2 && p[0] == u'3' && p[1] == u'2') {
      p += 2;
      s.length = Length::kI32;
    }
  } else if (next(u'w')) {
    ++p;
    s.length = Length::kW;
  } else if (next(u'z')) {
    ++p;
    s.length = Length::kZ;
  } else if (next(u'j')) {
    ++p;
    s.length = Length::kJ;
  } else if (next(u't')) {
    ++p;
    s.length = Length::kT;
  }
  // At the end of the format, or at a 0 inside a view, conversion stays 0 and p does not move, so
  // callers can tell a cut conversion from an unknown one.
  if (p < end && *p) s.conversion = *p++;
  s.end = p;
  return s;
}

bool isIntegerConversion(char16_t c) {
  return c == u'd' || c == u'i' || c == u'u' || c == u'x' || c == u'X' || c == u'o';
}
bool isFloatConversion(char16_t c) {
  return c == u'e' || c == u'E' || c == u'f' || c == u'F' || c == u'g' || c == u'G' || c == u'a' || c == u'A';
}
bool isKnownConversion(char16_t c) {
  return isIntegerConversion(c) || isFloatConversion(c) || c == u'c' || c == u'C' || c == u's' || c == u'S' ||
         c == u'p' || c == u'n' || c == u'%';
}

bool isIntegerLength(Length l) {
  return l != Length::kBigL && l != Length::kW;
}

// Text and character conversions: %s and %c are wide unless h; %S and %C narrow unless l or w.
bool isNarrow(const Spec& s) {
  const bool upper = s.conversion == u'S' || s.conversion == u'C';
  if (s.length == Length::kH) return true;
  if (s.length == Length::kL || s.length == Length::kW) return false;
  // Lengths not handled above, such as none or ll, leave the choice to the case of the letter.
  return upper;
}

// Reads one code point of UTF-8; never reads past a terminator. Bad bytes become U+FFFD one by one.
char32_t decodeUtf8(const unsigned char*& p) {
  const unsigned char b = *p++;
  if (b < 0x80) return b;
  int extra;
  char32_t cp;
  char32_t minimum;
  // C0, C1 and bytes above F4 cannot start a valid sequence, and 80 to BF are continuation bytes;
  // all of them end in the last branch as one bad character.
  if (b >= 0xC2 && b <= 0xDF) {
    extra = 1;
    cp = b & 0x1F;
    minimum = 0x80;
  } else if (b >= 0xE0 && b <= 0xEF) {
    extra = 2;
    cp = b & 0x0F;
    minimum = 0x800;
  } else if (b >= 0xF0 && b <= 0xF4) {
    extra = 3;
    cp = b & 0x07;
    minimum = 0x10000;
  } else {
    return 0xFFFD;
  }
  const unsigned char* q = p;
  for (int i = 0; i < extra; ++i, ++q) {
    // A terminator fails this test as well, which is what stops the loop at the end of the text.
    if ((*q & 0xC0) != 0x80) {
      // A cut sequence is one bad character; what follows it is read afresh.
      p = q;
      return 0xFFFD;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (*q & 0x3F);
  }
  // Refuses overlong forms, surrogates and values past the Unicode range. p still stands just
  // behind the lead byte, so the continuation bytes are read again as bad ones: E0 80 80 gives
  // three U+FFFD.
  if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
  p = q;
  return cp;
}

// Converts narrow text up to maxUnits UTF-16 units (a pair is never split) into out, or only
// counts when out is null. Returns the units produced.
size_t narrowToWide(const char* text, size_t maxUnits, Output* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  size_t units = 0;
  while (*p && units < maxUnits) {
    const unsigned char* before = p;
    const char32_t cp = decodeUtf8(p);
    if (cp >= 0x10000) {
      // With room for a single unit the pair is left out whole, so the result can be one unit
      // shorter than maxUnits.
      if (maxUnits - units < 2) {
        p = before;
        break;
      }
      if (out) {
        // U+1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D and its lower ten bits
        // 0x200 give DE00.
        out->put(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
        out->put(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
      }
      units += 2;
    } else {
      if (out) out->put(static_cast<char16_t>(cp));
      ++units;
    }
  }
  return units;
}

// bodyLength must be exactly what writeBody puts out, because the padding in front is written
// before the body. Padding on the right is spaces whatever padChar says, as zeros there would read
// as part of the value.
void padded(Output& out, const Spec& s, size_t bodyLength, char16_t padChar, auto&& writeBody) {
  const size_t width = static_cast<size_t>(s.width);
  const size_t pad = width > bodyLength ? width - bodyLength : 0;
  if (!s.left) out.repeat(padChar, pad);
  writeBody();
  if (s.left) out.repeat(u' ', pad);
}

// The device's C library pads text and characters with zeros under the 0 flag too.
char16_t textPadChar(const Spec& s) {
  return s.zero && !s.left ? u'0' : u' ';
}

void formatWideText(Output& out, const Spec& s, const char16_t* text) {
  if (!text) text = u"(null)";
  // The loop below tests the limit before it reads a unit, so text with a precision needs no
  // terminator within that many units. The replacement for null is cut too: "%.3s" gives "(nu".
  const size_t limit = s.precision < 0 ? SIZE_MAX : static_cast<size_t>(s.precision);
  size_t n = 0;
  while (n < limit && text[n]) ++n;
  padded(out, s, n, textPadChar(s), [&] { out.append(text, n); });
}

void formatNarrowText(Output& out, const Spec& s, const char* text) {
  if (!text) text = "(null)";
  const size_t limit = s.precision < 0 ? SIZE_MAX : static_cast<size_t>(s.precision);
  // Counts first because left padding depends on the converted length, not the byte length. The
  // second run uses the same limit and so produces the same number of units.
  const size_t n = narrowToWide(text, limit, nullptr);
  padded(out, s, n, textPadChar(s), [&] { narrowToWide(text, limit, &out); });
}

void formatChar(Output& out, const Spec& s, int value) {
  // A narrow character is one byte, taken as Latin-1 (a lone byte of UTF-8 cannot be decoded).
  const char16_t c =
      isNarrow(s) ? static_cast<char16_t>(static_cast<unsigned char>(value)) : static_cast<char16_t>(value);
  // A character 0 is put out and counted like any other, so the result can contain a 0 before its
  // end. Precision has no effect here.
  padded(out, s, 1, textPadChar(s), [&] { out.put(c); });
}

// Lays a number out as spaces, sign or 0x, zeros, digits, and spaces again when left-aligned. The
// sign comes in separately so that the full 64-bit range fits in magnitude.
void formatInteger(Output& out, const Spec& s, uint64_t magnitude, bool negative) {
  const char16_t conv = s.conversion;
  const bool isSigned = conv == u'd' || conv == u'i';
  const unsigned base = (conv == u'x' || conv == u'X' || conv == u'p') ? 16 : conv == u'o' ? 8 : 10;
  const char* digitSet = (conv == u'X' || conv == u'p') ? "0123456789ABCDEF" : "0123456789abcdef";

  // Enough for the longest case, a 64-bit value in octal with 22 digits.
  char16_t digits[24];
  size_t nDigits = 0;
  // Zero with an explicit precision of 0 has no digits at all, so "%.0d" of 0 prints nothing but
  // its padding and sign flag.
  if (!(magnitude == 0 && s.precision == 0)) {
    char16_t reversed[24];
    do {
      reversed[nDigits++] = static_cast<char16_t>(digitSet[magnitude % base]);
      magnitude /= base;
    } while (magnitude);
    for (size_t i = 0; i < nDigits; ++i) digits[i] = reversed[nDigits - 1 - i];
  }
  // Precision is a minimum number of digits: "%.5d" of 42 needs three zeros.
  size_t zeros = s.precision > 0 && static_cast<size_t>(s.precision) > nDigits
                     ? static_cast<size_t>(s.precision) - nDigits
                     : 0;
  // '#' with %o makes the first digit a 0.
  if (s.alt && conv == u'o' && zeros == 0 && (nDigits == 0 || digits[0] != u'0')) zeros = 1;

  // Two units suffice: a sign goes with d and i, 0x with x and X, and no conversion takes both.
  char16_t prefix[2];
  size_t nPrefix = 0;
  if (negative) {
    prefix[nPrefix++] = u'-';
  } else if (isSigned && s.plus) {
    prefix[nPrefix++] = u'+';
  } else if (isSigned && s.space) {
    prefix[nPrefix++] = u' ';
  }
  // Asks the digits because the loop above has divided magnitude down to 0. The value 0 gets no
  // 0x.
  const bool nonZero = nDigits > 0 && !(nDigits == 1 && digits[0] == u'0');
  if (s.alt && nonZero && (conv == u'x' || conv == u'X')) {
    prefix[nPrefix++] = u'0';
    prefix[nPrefix++] = conv;
  }

  const size_t body = nPrefix + zeros + nDigits;
  const size_t width = static_cast<size_t>(s.width);
  const size_t pad = width > body ? width - body : 0;
  // A precision switches the 0 flag off: "%08.3d" of 42 gives five spaces and 042.
  const bool zeroPad = s.zero && !s.left && s.precision < 0;
  if (!s.left && !zeroPad) out.repeat(u' ', pad);
  out.append(prefix, nPrefix);
  // Zero padding goes behind the sign or 0x, space padding in front of it: "%08d" of -42 gives
  // -0000042.
  if (zeroPad) out.repeat(u'0', pad);
  out.repeat(u'0', zeros);
  out.append(digits, nDigits);
  if (s.left) out.repeat(u' ', pad);
}

// Precision handed to the number conversion. Every finite value has at most this many digits
// after the point that are not 0 (a double 1074, a long double 16445), so digits asked beyond it
// are added as zeros instead of being computed.
template <class F>
constexpr int kMaxExactDigits = std::is_same_v<F, long double> ? 16500 : 1100;

// The pieces stay apart until formatFloat joins them, because padding zeros go between prefix and
// body, and the added zeros between body and exponent.
struct FloatText {
  std::string body;          // digits with the point, without sign; exponent part separate
  size_t trailingZeros = 0;  // zeros that follow body
  std::string exponent;      // "e+05", "p-3" or empty
  std::string prefix;        // "0x" for %a
};

template <class F>
std::string toChars(F value, std::chars_format fmt, int precision) {
  // Leaves room for the 4933 digits that the largest long double can have before the point, plus
  // the digits asked for behind it. If the conversion failed, the result would be an empty string.
  std::string buffer(5100 + static_cast<size_t>(std::max(precision, 0)), '\0');
  // floatBody passes a negative precision for %a alone; it selects the shortest form that keeps
  // the exact value.
  const auto r = precision < 0
                     ? std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, fmt)
                     : std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, fmt, precision);
  buffer.resize(r.ec == std::errc() ? static_cast<size_t>(r.ptr - buffer.data()) : 0);
  return buffer;
}

// The marker stays with the exponent part. Text without a marker becomes the body as a whole.
void splitExponent(const std::string& text, char marker, FloatText& ft) {
  const size_t e = text.find(marker);
  if (e == std::string::npos) {
    ft.body = text;
  } else {
    ft.body = text.substr(0, e);
    ft.exponent = text.substr(e);
  }
}

void ensurePoint(FloatText& ft) {
  if (ft.body.find('.') == std::string::npos) ft.body += '.';
}

template <class F>
FloatText floatBody(const Spec& s, F a) {
  FloatText ft;
  const char16_t conv = s.conversion;
  // Setting bit 0x20 turns an ASCII capital into its small letter, so G and g share a branch;
  // formatFloat restores the capitals at the end.
  const char lower = static_cast<char>(conv | 0x20);
  if (lower == 'f') {
    const int prec = s.precision < 0 ? 6 : s.precision;
    const int capped = std::min(prec, kMaxExactDigits<F>);
    ft.body = toChars(a, std::chars_format::fixed, capped);
    // "%.1200f" of a double computes 1100 digits and leaves 100 zeros to be added on output.
    ft.trailingZeros = static_cast<size_t>(prec - capped);
    if (s.alt && prec == 0) ensurePoint(ft);
  } else if (lower == 'e') {
    const int prec = s.precision < 0 ? 6 : s.precision;
    const int capped = std::min(prec, kMaxExactDigits<F>);
    splitExponent(toChars(a, std::chars_format::scientific, capped), 'e', ft);
    ft.trailingZeros = static_cast<size_t>(prec - capped);
    if (s.alt && prec == 0) ensurePoint(ft);
  } else if (lower == 'g') {
    const int p = s.precision < 0 ? 6 : s.precision == 0 ? 1 : s.precision;
    const int capped = std::min(p, kMaxExactDigits<F>);
    // The exponent the number has once rounded to p significant digits decides the style.
    int x = 0;
    if (a != 0) {
      const std::string sci = toChars(a, std::chars_format::scientific, capped - 1);
      // Taken from the rounded text and not from the value, since rounding can raise the exponent:
      // 999999.9 with six digits becomes 1.00000e+06, so x is 6 and not 5.
      x = std::atoi(sci.c_str() + sci.find('e') + 1);
    }
    if (p > x && x >= -4) {
      // Turns significant digits into digits behind the point. For 0.0001234 with p 6, x is -4 and
      // nine places give 0.000123400, which loses its zeros below. As p is greater than x, the
      // count cannot be negative.
      ft.body = toChars(a, std::chars_format::fixed, capped - 1 - x);
    } else {
      splitExponent(toChars(a, std::chars_format::scientific, capped - 1), 'e', ft);
    }
    // '#' keeps the trailing zeros and the point. Without it zeros are stripped, but just when
    // there is a point, or 100000 would shrink to 1.
    if (s.alt) {
      ft.trailingZeros = static_cast<size_t>(p - capped);
      ensurePoint(ft);
    } else if (ft.body.find('.') != std::string::npos) {
      while (ft.body.back() == '0') ft.body.pop_back();
      if (ft.body.back() == '.') ft.body.pop_back();
    }
  } else {  // 'a'
    ft.prefix = "0x";
    const int prec = s.precision < 0 ? -1 : std::min(s.precision, kMaxExactDigits<F>);
    splitExponent(toChars(a, std::chars_format::hex, prec), 'p', ft);
    if (s.precision > kMaxExactDigits<F>)
      ft.trailingZeros = static_cast<size_t>(s.precision - kMaxExactDigits<F>);
    if (s.alt && s.precision == 0) ensurePoint(ft);
  }
  return ft;
}

template <class F>
void formatFloat(Output& out, const Spec& s, F value) {
  const bool upper =
      s.conversion == u'E' || s.conversion == u'F' || s.conversion == u'G' || s.conversion == u'A';
  // The sign bit is used instead of a comparison with 0, so that -0.0 keeps its minus.
  const bool negative = std::signbit(value);
  const F a = std::fabs(value);
  FloatText ft;
  const bool finite = std::isfinite(a);
  // Infinity and NaN ignore the precision, and the 0 flag pads them with spaces.
  if (!finite) {
    ft.body = std::isnan(a) ? "nan" : "inf";
  } else {
    ft = floatBody(s, a);
  }
  std::string sign;
  if (negative) {
    sign = "-";
  } else if (s.plus) {
    sign = "+";
  } else if (s.space) {
    sign = " ";
  }
  // Done on the finished parts, so "%A" also gets 0X and P, and "%F" gets INF and NAN.
  if (upper) {
    for (std::string* part : {&ft.body, &ft.exponent, &ft.prefix}) {
      for (char& c : *part) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  }
  const size_t body = sign.size() + ft.prefix.size() + ft.body.size() + ft.trailingZeros + ft.exponent.size();
  const size_t width = static_cast<size_t>(s.width);
  const size_t pad = width > body ? width - body : 0;
  const bool zeroPad = s.zero && !s.left && finite;
  if (!s.left && !zeroPad) out.repeat(u' ', pad);
  out.appendAscii(sign);
  out.appendAscii(ft.prefix);
  // Zeros follow the sign and 0x: "%08.2f" of -3.14159 has a body of 5, a pad of 3 and gives
  // -0003.14.
  if (zeroPad) out.repeat(u'0', pad);
  out.appendAscii(ft.body);
  out.repeat(u'0', ft.trailingZeros);
  out.appendAscii(ft.exponent);
  if (s.left) out.repeat(u' ', pad);
}

// Reads an integer argument of the conversion's length and splits it into magnitude and sign.
void readInteger(const Spec& s, va_list& ap, uint64_t& magnitude, bool& negative) {
  const bool isSigned = s.conversion == u'd' || s.conversion == u'i';
  int64_t sv = 0;
  uint64_t uv = 0;
  switch (s.length) {
    case Length::kLL:
    case Length::kI64:
    case Length::kJ:
      if (isSigned) {
        sv = va_arg(ap, long long);
      } else {
        uv = va_arg(ap, unsigned long long);
      }
      break;
    case Length::kI:
    case Length::kZ:
    case Length::kT:
      if (isSigned) {
        sv = va_arg(ap, ptrdiff_t);
      } else {
        uv = va_arg(ap, size_t);
      }
      break;
    case Length::kH:
      if (isSigned) {
        // Short arguments arrive promoted to int; the cast cuts them back, so "%hd" of 65535
        // prints -1.
        sv = static_cast<short>(va_arg(ap, int));
      } else {
        uv = static_cast<unsigned short>(va_arg(ap, unsigned int));
      }
      break;
    case Length::kHH:
      if (isSigned) {
        sv = static_cast<signed char>(va_arg(ap, int));
      } else {
        uv = static_cast<unsigned char>(va_arg(ap, unsigned int));
      }
      break;
    default:  // none, l, I32: 32 bits on the device
      if (isSigned) {
        sv = va_arg(ap, int);
      } else {
        uv = va_arg(ap, unsigned int);
      }
      break;
  }
  if (isSigned) {
    negative = sv < 0;
    // Negated as unsigned, because the smallest 64-bit value has no positive counterpart in
    // int64_t.
    magnitude = negative ? 0 - static_cast<uint64_t>(sv) : static_cast<uint64_t>(sv);
  } else {
    negative = false;
    magnitude = uv;
  }
}

void storeCount(const Spec& s, va_list& ap, size_t count) {
  // count includes units that did not fit in the buffer. It is capped at INT_MAX, and the narrower
  // targets below cut it further.
  const auto n = static_cast<long long>(std::min<size_t>(count, INT_MAX));
  switch (s.length) {
    case Length::kHH:
      *va_arg(ap, signed char*) = static_cast<signed char>(n);
      break;
    case Length::kH:
      *va_arg(ap, short*) = static_cast<short>(n);
      break;
    case Length::kLL:
    case Length::kI64:
    case Length::kJ:
      *va_arg(ap, long long*) = n;
      break;
    case Length::kI:
    case Length::kZ:
    case Length::kT:
      *va_arg(ap, size_t*) = static_cast<size_t>(n);
      break;
    default:
      *va_arg(ap, int*) = static_cast<int>(n);
      break;
  }
}

// Reads the arguments through ap and leaves it advanced, so callers pass their own va_copy.
// Filling and measuring share this one loop, which keeps measured and written lengths equal for
// the same arguments.
void formatInto(Output& out, const char16_t* format, va_list& ap) {
  const char16_t* end = format + wcslen(format);
  const char16_t* p = format;
  while (p < end) {
    const char16_t* percent = p;
    while (percent < end && *percent != u'%') ++percent;
    out.append(p, static_cast<size_t>(percent - p));
    if (percent == end) break;
    Spec s = parseSpec(percent + 1, end);
    p = s.end;
    // An unknown or cut conversion is copied as written and takes no argument, not even for '*'.
    // It is tested before the stars are read for that reason: "100%!" comes out unchanged.
    if (!isKnownConversion(s.conversion)) {
      out.append(percent, static_cast<size_t>(s.end - percent));
      continue;
    }
    // Width, precision and value are taken from the arguments in this order, which checkWideFormat
    // repeats in its list.
    if (s.widthStar) {
      const int w = va_arg(ap, int);
      if (w < 0) s.left = true;
      // A negative width means left alignment: -8 gives left and width 8. INT_MIN cannot be
      // negated and becomes INT_MAX.
      s.width = w < 0 ? (w == INT_MIN ? INT_MAX : -w) : w;
    }
    if (s.precisionStar) {
      const int prec = va_arg(ap, int);
      s.precision = prec < 0 ? -1 : prec;
    }
    switch (s.conversion) {
      case u'%':
        out.put(u'%');
        break;
      case u'c':
      case u'C':
        formatChar(out, s, va_arg(ap, int));
        break;
      case u's':
      case u'S':
        if (isNarrow(s)) {
          formatNarrowText(out, s, va_arg(ap, const char*));
        } else {
          formatWideText(out, s, va_arg(ap, const char16_t*));
        }
        break;
      case u'p': {
        const auto v = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
        Spec ps = s;
        // Two digits per byte print a pointer in full, 16 digits where pointers have 8 bytes. The
        // precision also switches the 0 flag off, so extra width is filled with spaces.
        ps.precision = static_cast<int>(2 * sizeof(void*));
        ps.alt = ps.plus = ps.space = false;
        formatInteger(out, ps, v, false);
        break;
      }
      case u'n':
        // Runs in a measuring pass as well, so vformatWide stores the count twice, with the same
        // value.
        storeCount(s, ap, out.length());
        break;
      default:
        if (isFloatConversion(s.conversion)) {
          if (s.length == Length::kBigL) {
            formatFloat(out, s, va_arg(ap, long double));
          } else {
            formatFloat(out, s, va_arg(ap, double));
          }
        } else {
          uint64_t magnitude;
          bool negative;
          readInteger(s, ap, magnitude, negative);
          formatInteger(out, s, magnitude, negative);
        }
        break;
    }
  }
}

// Formats into an Output without a buffer and returns the length without a terminator. args is
// copied, so the caller can still use it for the pass that writes.
size_t measure(const char16_t* format, va_list args) {
  va_list ap;
  va_copy(ap, args);
  Output out(nullptr, 0);
  formatInto(out, format, ap);
  va_end(ap);
  return out.length();
}

// Must group the lengths as readInteger does, or the checker would report another argument type
// than the formatter reads. h and hh count as int because of the promotion.
FormatArg integerArg(Length l) {
  switch (l) {
    case Length::kLL:
    case Length::kI64:
    case Length::kJ:
      return FormatArg::kInt64;
    case Length::kI:
    case Length::kZ:
    case Length::kT:
      return FormatArg::kSize;
    default:
      return FormatArg::kInt;
  }
}

// Quotes the conversion in front of the reason, as in "%y": unknown conversion.
std::u16string describe(const char16_t* from, const char16_t* to, std::u16string_view why) {
  std::u16string text(u"\"");
  text.append(from, to);
  text += u"\": ";
  text += why;
  return text;
}

}  // namespace

// Walks the format with formatInto's own parser and lists the argument types in the order they
// would be read. Checking goes on after a fault, but unknown and cut conversions add nothing to
// the list.
FormatCheck checkWideFormat(std::u16string_view format) {
  FormatCheck result;
  const char16_t* p = format.data();
  const char16_t* end = p + format.size();
  auto fail = [&](const char16_t* from, const char16_t* to, std::u16string_view why) {
    // Keeps the text of the first fault; later ones leave it as it is.
    if (result.ok) result.error = describe(from, to, why);
    result.ok = false;
  };
  while (p < end) {
    if (*p != u'%') {
      ++p;
      continue;
    }
    const char16_t* percent = p;
    const Spec s = parseSpec(p + 1, end);
    p = s.end;
    const char16_t c = s.conversion;
    if (c == 0) {
      fail(percent, p, u"incomplete conversion");
      continue;
    }
    if (!isKnownConversion(c)) {
      fail(percent, p, u"unknown conversion");
      continue;
    }
    if (c == u'%') {
      // hasWidth is set for '*' as well, so a star width is covered here.
      if (s.anyFlag || s.hasWidth || s.precision >= 0 || s.precisionStar || s.length != Length::kNone) {
        fail(percent, p, u"%% takes no flags, width, precision or length");
      }
      continue;
    }
    if (s.widthStar) result.args.push_back(FormatArg::kInt);
    if (s.precisionStar) result.args.push_back(FormatArg::kInt);
    const bool textOrChar = c == u'c' || c == u'C' || c == u's' || c == u'S';
    if (isIntegerConversion(c)) {
      if (!isIntegerLength(s.length)) fail(percent, p, u"length modifier not for an integer");
      if (s.alt && (c == u'd' || c == u'i' || c == u'u')) fail(percent, p, u"# not for a decimal number");
      // A sign flag on an unsigned conversion is legal but does nothing; in a text it is far more
      // likely a lone percent sign ("50% off" reads as "% o").
      if ((s.plus || s.space) && c != u'd' && c != u'i')
        fail(percent, p, u"sign flag not for an unsigned number");
      result.args.push_back(integerArg(s.length));
    } else if (isFloatConversion(c)) {
      // l is accepted because it changes nothing: the formatter reads a double with or without it.
      if (s.length != Length::kNone && s.length != Length::kL && s.length != Length::kBigL) {
        fail(percent, p, u"length modifier not for a floating-point number");
      }
      result.args.push_back(s.length == Length::kBigL ? FormatArg::kLongDouble : FormatArg::kDouble);
    } else if (textOrChar) {
      if (s.length != Length::kNone && s.length != Length::kH && s.length != Length::kL &&
          s.length != Length::kW) {
        fail(percent, p, u"length modifier not for a text or character");
      }
      if (s.plus || s.space || s.alt) fail(percent, p, u"flag not for a text or character");
      const bool isText = c == u's' || c == u'S';
      if (isText) {
        // Uses the same test as the formatter, so the type listed is the one it will read.
        result.args.push_back(isNarrow(s) ? FormatArg::kNarrowText : FormatArg::kWideText);
      } else {
        if (s.precision >= 0 || s.precisionStar) fail(percent, p, u"precision not for a character");
        result.args.push_back(FormatArg::kInt);
      }
    } else if (c == u'p') {
      if (s.length != Length::kNone) fail(percent, p, u"length modifier not for a pointer");
      result.args.push_back(FormatArg::kPointer);
    } else {  // 'n'
      if (!isIntegerLength(s.length)) fail(percent, p, u"length modifier not for a count");
      if (s.anyFlag || s.hasWidth || s.precision >= 0 || s.precisionStar)
        fail(percent, p, u"%n takes no flags");
      result.args.push_back(FormatArg::kCountOut);
    }
  }
  return result;
}

std::u16string vformatWide(const char16_t* format, va_list args) {
  if (!format) return {};
  // The first pass gives the exact size and the second fills it. Both work on copies of args,
  // since a va_list that has been read cannot be read again.
  std::u16string text(measure(format, args), u'\0');
  va_list ap;
  va_copy(ap, args);
  Output out(text.data(), text.size());
  formatInto(out, format, ap);
  va_end(ap);
  return text;
}

std::u16string formatWide(const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::u16string text = vformatWide(format, ap);
  va_end(ap);
  return text;
}

}  // namespace platform

using platform::Output;

int _vsnwprintf(char16_t* buffer, size_t count, const char16_t* format, va_list args) {
  // A null buffer is accepted with count 0, which asks for the length alone.
  if (!format || (!buffer && count)) {
    errno = EINVAL;
    return -1;
  }
  va_list ap;
  va_copy(ap, args);
  Output out(buffer, count);
  platform::formatInto(out, format, ap);
  va_end(ap);
  const size_t n = out.length();
  if (n > INT_MAX) return -1;
  if (!buffer) return static_cast<int>(n);  // the size query
  // With count 4, "abc" is terminated and returns 3, "abcd" fills the buffer without a terminator
  // and returns 4, and "abcde" leaves "abcd" unterminated and returns -1.
  if (n < count) {
    buffer[n] = 0;
    return static_cast<int>(n);
  }
  if (n == count) return static_cast<int>(n);
  return -1;
}

int _snwprintf(char16_t* buffer, size_t count, const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  const int n = _vsnwprintf(buffer, count, format, ap);
  va_end(ap);
  return n;
}

int _vscwprintf(const char16_t* format, va_list args) {
  if (!format) {
    errno = EINVAL;
    return -1;
  }
  const size_t n = platform::measure(format, args);
  // The length excludes the terminator, so a buffer for the text needs one unit more.
  return n > INT_MAX ? -1 : static_cast<int>(n);
}

int _scwprintf(const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  const int n = _vscwprintf(format, ap);
  va_end(ap);
  return n;
}

int vswprintf(char16_t* buffer, size_t count, const char16_t* format, va_list args) {
  if (!buffer || count == 0 || !format) {
    errno = EINVAL;
    return -1;
  }
  va_list ap;
  va_copy(ap, args);
  // One unit is held back for the terminator, so unlike _vsnwprintf this ends the text even when
  // it is cut: count 4 and "abcd" store "abc" and return -1.
  Output out(buffer, count - 1);
  platform::formatInto(out, format, ap);
  va_end(ap);
  const size_t n = out.length();
  buffer[std::min(n, count - 1)] = 0;
  return n < count && n <= INT_MAX ? static_cast<int>(n) : -1;
}

int swprintf(char16_t* buffer, size_t count, const char16_t* format, ...) {
  va_list ap;
  va_start(ap, format);
  const int n = vswprintf(buffer, count, format, ap);
  va_end(ap);
  return n;
}

int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args) {
  if (!buffer) return 0;
  if (!format) {
    buffer[0] = 0;
    return 0;
  }
  va_list ap;
  va_copy(ap, args);
  // There is no size parameter, so the buffer must have room for the text and its terminator, up
  // to WSPRINTF_MAX_CHARS units. Longer text is cut there, and the return value is the stored
  // length, not an error.
  Output out(buffer, WSPRINTF_MAX_CHARS - 1);
  platform::formatInto(out, format, ap);
  va_end(ap);
  const size_t n = std::min(out.length(), WSPRINTF_MAX_CHARS - 1);
  buffer[n] = 0;
  return static_cast<int>(n);
}

int wsprintfW(LPWSTR buffer, LPCWSTR format, ...) {
  va_list ap;
  va_start(ap, format);
  const int n = wvsprintfW(buffer, format, ap);
  va_end(ap);
  return n;
}
