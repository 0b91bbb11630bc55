// Failure reporting of the graphics service.
#include "platform/linux/gdi/gdi_trace.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/debug.h"
#include "platform/kernel.h"

namespace platform {

namespace {

void writeTrace(const char* function, const char* format, va_list args) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, args);
  const std::string line = std::string("GDI: ") + function + ": " + text;
  // The texts are ASCII, so widening byte by byte is exact.
  const std::u16string wide(line.begin(), line.end());
  OutputDebugStringW(wide.c_str());
}

}  // namespace

void gdiFail(DWORD error, const char* function, const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeTrace(function, format, args);
  va_end(args);
  SetLastError(error);
}

void gdiNote(const char* function, const char* format, ...) {
  va_list args;
  va_start(args, format);
  writeTrace(function, format, args);
  va_end(args);
}

}  // namespace platform
