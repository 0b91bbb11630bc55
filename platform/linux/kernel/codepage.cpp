// Code-page conversion: every code page of the device is UTF-8.
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/kernel.h"
#include "platform/linux/kernel/utf.h"

namespace {

// Converts text between UTF-8 and UTF-16 for the two Windows-style calls. Both check their
// arguments, work out the input length, validate strictly if the flag asks for it, and convert the
// whole input into a temporary string. They then return its size or copy it out when it fits.
// Failures return 0 with the last error set and leave the output text buffer unwritten.
bool validUtf8(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    const auto b0 = static_cast<uint8_t>(text[i]);
    size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
      ++i;
      continue;
    }
    if ((b0 & 0xE0) == 0xC0) {
      len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
      len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
      len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
      return false;
    }
    // Checked before the continuation bytes are read, so a sequence cut off at the end is refused
    // without reading past the text.
    if (i + len > text.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      const auto b = static_cast<uint8_t>(text[i + k]);
      if ((b & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (b & 0x3F);
    }
    // The minimum rejects overlong forms: C0 80 decodes to 0, below 0x80. ED A0 80 decodes to
    // 0xD800, a surrogate, which UTF-8 may not carry.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += len;
  }
  return true;
}

bool validUtf16(std::u16string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 >= text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) return false;
      // Steps over the low half of the pair, which the next round would otherwise refuse as
      // unpaired.
      ++i;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

bool knownCodePage(UINT codePage) {
  return codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_UTF8;
}

}  // namespace

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
  if (!knownCodePage(CodePage) || !lpMultiByteStr || cbMultiByte == 0 || cbMultiByte < -1 ||
      cchWideChar < 0 || (cchWideChar > 0 && !lpWideCharStr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // -1: the terminator is converted too.
  const size_t length =
      cbMultiByte == -1 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
  const std::string_view input(lpMultiByteStr, length);
  if ((dwFlags & MB_ERR_INVALID_CHARS) && !validUtf8(input)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  const std::u16string output = platform::toUtf16(input);
  // A size query: the result counts UTF-16 units, including the terminator when the input length
  // was -1, so "abc" gives 4.
  if (cchWideChar == 0) return static_cast<int>(output.size());
  if (output.size() > static_cast<size_t>(cchWideChar)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // With an explicit input length no terminator is added; the caller has to rely on the returned
  // count.
  std::memcpy(lpWideCharStr, output.data(), output.size() * sizeof(char16_t));
  return static_cast<int>(output.size());
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                        LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar,
                        LPBOOL lpUsedDefaultChar) {
  // A default character is refused outright.
  if (!knownCodePage(CodePage) || !lpWideCharStr || cchWideChar == 0 || cchWideChar < -1 || cbMultiByte < 0 ||
      (cbMultiByte > 0 && !lpMultiByteStr) || lpDefaultChar) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Written before the validity and size checks, so the caller finds FALSE here even if one of
  // those fails.
  if (lpUsedDefaultChar) *lpUsedDefaultChar = FALSE;
  size_t length = 0;
  if (cchWideChar == -1) {
    while (lpWideCharStr[length] != 0) ++length;
    ++length;
  } else {
    length = static_cast<size_t>(cchWideChar);
  }
  const std::u16string_view input(lpWideCharStr, length);
  if ((dwFlags & WC_ERR_INVALID_CHARS) && !validUtf16(input)) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return 0;
  }
  const std::string output = platform::toUtf8(input);
  if (cbMultiByte == 0) return static_cast<int>(output.size());
  // The limit is in bytes, not characters: U+20AC is one UTF-16 unit but needs three bytes.
  if (output.size() > static_cast<size_t>(cbMultiByte)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(lpMultiByteStr, output.data(), output.size());
  return static_cast<int>(output.size());
}
