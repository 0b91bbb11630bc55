// Traces of the window service into the device's trace log.
#pragma once

namespace platform::win {

// printf-style UTF-8 text, written as one trace line prefixed "[Window] ".
[[gnu::format(printf, 1, 2)]] void windowTrace(const char* format, ...);

}  // namespace platform::win
