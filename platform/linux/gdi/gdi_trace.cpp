// Failure reporting of the graphics service.
#include "platform/linux/gdi/gdi_trace.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/debug.h"
#include "platform/kernel.h"

namespace platform {

void gdiFail(DWORD error, const char* function, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const std::string line = std::string("GDI: ") + function + ": " + text;
  // The texts are ASCII, so widening byte by byte is exact.
  std::u16string wide(line.begin(), line.end());
  OutputDebugStringW(wide.c_str());
  SetLastError(error);
}

}  // namespace platform
