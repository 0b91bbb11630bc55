// The C library's wide string functions for the device's 16-bit characters.
#include "platform/wstdio.h"

#include <climits>
#include <cstdint>

// Implements string, character and number functions over zero-terminated char16_t text, one code
// unit at a time, so a surrogate pair counts as two characters. Letter case covers ASCII and
// Latin-1 by fixed ranges without a locale, and the case-blind comparisons build on it. Numbers
// are read by parseNumber as sign and magnitude, which toSigned or an unsigned cast then fits to
// the result type; they are written by unsignedToText. The functions that write text take no
// buffer size, so the caller must supply the room.
size_t wcslen(const char16_t* s) {
  const char16_t* p = s;
  while (*p) ++p;
  return static_cast<size_t>(p - s);
}

char16_t* wcscpy(char16_t* dst, const char16_t* src) {
  char16_t* d = dst;
  while ((*d++ = *src++) != 0) {
  }
  return dst;
}

// Fills exactly n units: "ab" with n 4 writes a, b, 0, 0. When src has n or more characters, no
// terminator is written.
char16_t* wcsncpy(char16_t* dst, const char16_t* src, size_t n) {
  size_t i = 0;
  for (; i < n && src[i]; ++i) dst[i] = src[i];
  for (; i < n; ++i) dst[i] = 0;
  return dst;
}

char16_t* wcscat(char16_t* dst, const char16_t* src) {
  wcscpy(dst + wcslen(dst), src);
  return dst;
}

// Unlike wcsncpy it ends the result with a terminator whatever n is, so dst may need room for its
// old text, n characters and one more.
char16_t* wcsncat(char16_t* dst, const char16_t* src, size_t n) {
  char16_t* d = dst + wcslen(dst);
  size_t i = 0;
  for (; i < n && src[i]; ++i) d[i] = src[i];
  d[i] = 0;
  return dst;
}

int wcscmp(const char16_t* a, const char16_t* b) {
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  return static_cast<int>(*a) - static_cast<int>(*b);
}

int wcsncmp(const char16_t* a, const char16_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i] || !a[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  }
  return 0;
}

int _wcsicmp(const char16_t* a, const char16_t* b) {
  return _wcsnicmp(a, b, SIZE_MAX);
}

// Folding to lower case decides how the signs between Z and a sort: '_' (0x5F) comes before 'Z',
// which is compared as 'z' (0x7A).
int _wcsnicmp(const char16_t* a, const char16_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const int ca = towlower(a[i]);
    const int cb = towlower(b[i]);
    if (ca != cb || !ca) return ca - cb;
  }
  return 0;
}

const char16_t* wcschr(const char16_t* s, char16_t c) {
  for (;; ++s) {
    // c is tested before the end of the text, so searching for 0 finds the terminator instead of
    // giving null.
    if (*s == c) return s;
    if (!*s) return nullptr;
  }
}
char16_t* wcschr(char16_t* s, char16_t c) {
  // The cast to const picks the other overload; without it this function would call itself.
  return const_cast<char16_t*>(wcschr(const_cast<const char16_t*>(s), c));
}

const char16_t* wcsrchr(const char16_t* s, char16_t c) {
  const char16_t* found = nullptr;
  for (;; ++s) {
    if (*s == c) found = s;
    if (!*s) return found;
  }
}
char16_t* wcsrchr(char16_t* s, char16_t c) {
  return const_cast<char16_t*>(wcsrchr(const_cast<const char16_t*>(s), c));
}

const char16_t* wcsstr(const char16_t* s, const char16_t* find) {
  const size_t n = wcslen(find);
  if (n == 0) return s;
  for (; *s; ++s) {
    if (*s == *find && wcsncmp(s, find, n) == 0) return s;
  }
  return nullptr;
}
char16_t* wcsstr(char16_t* s, const char16_t* find) {
  return const_cast<char16_t*>(wcsstr(const_cast<const char16_t*>(s), find));
}

const char16_t* wcspbrk(const char16_t* s, const char16_t* set) {
  for (; *s; ++s) {
    if (wcschr(set, *s)) return s;
  }
  return nullptr;
}
char16_t* wcspbrk(char16_t* s, const char16_t* set) {
  return const_cast<char16_t*>(wcspbrk(const_cast<const char16_t*>(s), set));
}

// The test of s[n] must come first: wcschr also finds the terminator of set, so the count would
// otherwise run past the end of s.
size_t wcsspn(const char16_t* s, const char16_t* set) {
  size_t n = 0;
  while (s[n] && wcschr(set, s[n])) ++n;
  return n;
}

size_t wcscspn(const char16_t* s, const char16_t* set) {
  size_t n = 0;
  while (s[n] && !wcschr(set, s[n])) ++n;
  return n;
}

// Latin-1 letters: U+00C0-U+00DE upper and U+00E0-U+00FE lower, except the signs U+00D7 and U+00F7.
// U+00DF and U+00FF have no upper case inside Latin-1 and stay.
int iswupper(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7);
}
int iswlower(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7);
}
int iswalpha(char16_t c) {
  return iswupper(c) || iswlower(c) || c == 0xAA || c == 0xB5 || c == 0xBA;
}
int iswdigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}
int iswxdigit(char16_t c) {
  return iswdigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}
int iswspace(char16_t c) {
  return c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0;
}

char16_t towlower(char16_t c) {
  // Upper case lies 0x20 below lower case in both ranges: 0x41 becomes 0x61 and 0xC9 becomes 0xE9.
  if (iswupper(c)) return static_cast<char16_t>(c + 0x20);
  return c;
}

char16_t towupper(char16_t c) {
  if (iswlower(c) && c != 0xDF && c != 0xFF) return static_cast<char16_t>(c - 0x20);
  return c;
}

char16_t* _wcslwr(char16_t* s) {
  for (char16_t* p = s; *p; ++p) *p = towlower(*p);
  return s;
}

char16_t* _wcsupr(char16_t* s) {
  for (char16_t* p = s; *p; ++p) *p = towupper(*p);
  return s;
}

namespace {

// The 99 for a non-digit lies above the highest base, 36, so it ends parseNumber's loop, at the
// terminator too.
int digitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'z') return c - u'a' + 10;
  if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
  return 99;
}

struct ParsedNumber {
  uint64_t magnitude = 0;
  bool negative = false;
  bool overflow = false;  // magnitude beyond limit
  const char16_t* end = nullptr;
};

// Reads an optionally signed number; the magnitude saturates at limit.
ParsedNumber parseNumber(const char16_t* s, int base, uint64_t limit) {
  ParsedNumber r;
  // Without a digit, end stays here, before any spaces and sign, which tells the caller that
  // nothing was converted.
  r.end = s;
  if (!s || base < 0 || base == 1 || base > 36) return r;
  const char16_t* p = s;
  while (iswspace(*p)) ++p;
  if (*p == u'+' || *p == u'-') r.negative = (*p++ == u'-');
  // The prefix counts only with a hex digit behind it: in base 0, "0x1F" gives 31, while "0xg"
  // reads just the 0 and ends at the x.
  if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X') && digitValue(p[2]) < 16) {
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = (p[0] == u'0') ? 8 : 10;
  }
  const char16_t* digits = p;
  for (int d; (d = digitValue(*p)) < base; ++p) {
    // Digits after an overflow are still consumed, so end lands behind the whole number.
    if (r.overflow) continue;
    // Tests for overflow before multiplying, as the product could wrap. With limit 4294967295 and
    // base 10, 429496729 followed by 5 fits; followed by 6, the right side is 429496728 and the
    // value saturates.
    if (r.magnitude > (limit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) {
      r.overflow = true;
      r.magnitude = limit;
    } else {
      r.magnitude = r.magnitude * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
  }
  if (p != digits) r.end = p;
  return r;
}

int64_t toSigned(const ParsedNumber& n, int64_t minValue, int64_t maxValue) {
  if (n.negative) {
    // The magnitude of minValue, found without negating minValue itself, which would overflow:
    // INT32_MIN gives 2147483647 + 1.
    const uint64_t limit = static_cast<uint64_t>(-(minValue + 1)) + 1;
    if (n.overflow || n.magnitude >= limit) return minValue;
    return -static_cast<int64_t>(n.magnitude);
  }
  if (n.overflow || n.magnitude > static_cast<uint64_t>(maxValue)) return maxValue;
  return static_cast<int64_t>(n.magnitude);
}

char16_t* unsignedToText(uint64_t value, bool negative, char16_t* buffer, int radix) {
  if (radix < 2 || radix > 36) {
    buffer[0] = 0;
    return buffer;
  }
  // Base 2 needs the most room, 64 digits. They come out lowest first and are copied in reverse;
  // the do loop yields "0" for zero.
  char16_t digits[70];
  int n = 0;
  do {
    const int d = static_cast<int>(value % static_cast<uint64_t>(radix));
    digits[n++] = static_cast<char16_t>(d < 10 ? u'0' + d : u'a' + d - 10);
    value /= static_cast<uint64_t>(radix);
  } while (value);
  char16_t* out = buffer;
  if (negative) *out++ = u'-';
  while (n) *out++ = digits[--n];
  *out = 0;
  return buffer;
}

}  // namespace

LONG wcstol(const char16_t* s, char16_t** endptr, int base) {
  // The limit lies above both signed bounds, so toSigned does the clamping: 3000000000 arrives
  // whole and becomes 2147483647.
  const ParsedNumber n = parseNumber(s, base, uint64_t{1} << 32);
  if (endptr) *endptr = const_cast<char16_t*>(n.end);
  return static_cast<LONG>(toSigned(n, INT32_MIN, INT32_MAX));
}

ULONG wcstoul(const char16_t* s, char16_t** endptr, int base) {
  const ParsedNumber n = parseNumber(s, base, UINT32_MAX);
  if (endptr) *endptr = const_cast<char16_t*>(n.end);
  if (n.overflow) return UINT32_MAX;
  // As in the C library, a minus sign negates in the unsigned type.
  const auto v = static_cast<ULONG>(n.magnitude);
  return n.negative ? static_cast<ULONG>(0u - v) : v;
}

int _wtoi(const char16_t* s) {
  return static_cast<int>(_wtol(s));
}

LONG _wtol(const char16_t* s) {
  if (!s) return 0;
  return wcstol(s, nullptr, 10);
}

LONGLONG _wtoi64(const char16_t* s) {
  if (!s) return 0;
  const ParsedNumber n = parseNumber(s, 10, UINT64_MAX);
  return toSigned(n, INT64_MIN, INT64_MAX);
}

char16_t* _itow(int value, char16_t* buffer, int radix) {
  return _ltow(value, buffer, radix);
}

// Only base 10 shows a minus sign; other bases show the 32-bit pattern, so -1 in base 16 gives
// "ffffffff". Widening before the negation keeps the lowest LONG from overflowing.
char16_t* _ltow(LONG value, char16_t* buffer, int radix) {
  if (radix == 10 && value < 0) {
    return unsignedToText(static_cast<uint64_t>(-static_cast<int64_t>(value)), true, buffer, radix);
  }
  return unsignedToText(static_cast<ULONG>(value), false, buffer, radix);
}

char16_t* _ultow(ULONG value, char16_t* buffer, int radix) {
  return unsignedToText(value, false, buffer, radix);
}
