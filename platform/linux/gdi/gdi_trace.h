// Failure reporting of the graphics service: one trace line and the last error, where a call fails.
#pragma once

#include "platform/windef.h"

namespace platform {

// Sets the thread's last error and writes "GDI: <function>: <text>" to the trace log.
void gdiFail(DWORD error, const char* function, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// A trace line only, for a request carried out differently than asked.
void gdiNote(const char* function, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace platform
