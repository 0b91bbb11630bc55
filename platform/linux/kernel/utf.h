// UTF-16 <-> UTF-8 at the Linux edge and the case folding of device names.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// Invalid input (lone surrogates, bad UTF-8) becomes U+FFFD.
[[nodiscard]] std::string toUtf8(std::u16string_view text);
[[nodiscard]] std::u16string toUtf16(std::string_view text);
// A null pointer gives an empty string.
[[nodiscard]] std::u16string fromWide(const char16_t* text);

// The case folding device names compare with: ASCII, Latin-1, Latin Extended-A, Greek and
// Cyrillic letters.
[[nodiscard]] char16_t foldCase(char16_t c);
[[nodiscard]] bool equalsNoCase(std::u16string_view a, std::u16string_view b);
[[nodiscard]] std::u16string foldCase(std::u16string_view text);

}  // namespace platform
