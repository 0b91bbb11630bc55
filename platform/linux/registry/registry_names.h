// Registry names: UTF-16 / UTF-8 conversion, case folding and key-path splitting.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/windef.h"

namespace platform::registry {

// Deepest key path accepted below a root (components).
inline constexpr size_t kMaxKeyDepth = 512;

// Strict conversions: an unpaired surrogate or malformed UTF-8 gives nullopt, so a name never
// changes on its way into the file and back.
std::optional<std::string> strictUtf8(std::u16string_view text);
std::optional<std::u16string> strictUtf16(std::string_view text);

// The form names are compared in: the device's case folding (the one file names use).
std::u16string foldName(std::u16string_view name);
bool namesEqual(std::u16string_view a, std::u16string_view b);

// Splits a "\"-separated key path into its components. Null or empty gives none; one trailing
// "\" is accepted. Empty components (a leading or doubled "\"), a component longer than
// REG_MAX_KEY_NAME or deeper than kMaxKeyDepth give ERROR_BAD_PATHNAME / ERROR_INVALID_PARAMETER.
LONG splitKeyPath(std::u16string_view path, std::vector<std::u16string>* components);
// Reads a terminated UTF-16 text with an upper bound, so an unterminated caller buffer cannot
// run the scan away; nullopt when no terminator lies within maxChars.
std::optional<std::u16string_view> boundedText(LPCWSTR text, size_t maxChars);

}  // namespace platform::registry
