// The device's wide printf formatter: formatting into std::u16string and checking format texts.
#pragma once

#include <cstdarg>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The argument a conversion (or a '*' width or precision) takes from the list, by the C type the
// caller must pass.
enum class FormatArg {
  kInt,         // int: %d %c %hd %ld (the device's long is 32 bits), '*'
  kInt64,       // long long: %I64d %lld
  kSize,        // size_t / ptrdiff_t: %Id %zd
  kWideText,    // const char16_t*: %s %ls %ws %lS
  kNarrowText,  // const char* (UTF-8): %S %hs
  kDouble,      // double: %e %f %g %a
  kLongDouble,  // long double: %Lf
  kPointer,     // void*: %p
  kCountOut,    // int* (or the pointer of its length modifier): %n
};

struct FormatCheck {
  bool ok = true;
  std::u16string error;  // why the format is not well formed (first problem), empty when ok
  std::vector<FormatArg> args;
};

// Parses format as the formatter does and lists the arguments it takes. A format is not well
// formed when a conversion is unknown, incomplete at the end, or has a length modifier or flag
// the conversion does not take (%hf, %l%, ...).
[[nodiscard]] FormatCheck checkWideFormat(std::u16string_view format);

// Formats into a new string, never cut. args is copied, not consumed. A null format gives "".
[[nodiscard]] std::u16string vformatWide(const char16_t* format, va_list args);
[[nodiscard]] std::u16string formatWide(const char16_t* format, ...);

}  // namespace platform
