// Traces of the window service into the device's trace log.
#include "platform/linux/window/window_trace.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/linux/kernel/utf.h"
#include "platform/linux/text/trace.h"

namespace platform::win {

void windowTrace(const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  writeTraceLine(toUtf16(std::string("[Window] ") + buffer));
}

}  // namespace platform::win
