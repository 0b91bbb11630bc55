// The device's trace log as the platform writes it (NKDbgPrintfW, OutputDebugStringW).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace platform {

// The trace log of the current device: <device>/trace.log.
[[nodiscard]] std::filesystem::path traceLogPath();

// Whether this process can open the trace log for appending (it is created when missing); on
// failure the errno of the open. The host checks it at start, because a failed line is lost silently.
[[nodiscard]] bool traceLogWritable(int* error);

// Appends text as one line with the tick and thread prefix (trailing CR/LF removed, inner line
// breaks written as "\n"). Any thread. A trace raised while this thread is already writing one
// (a service that traces from inside the write) is dropped instead of recursing.
void writeTraceLine(std::u16string_view text);

// The line exactly as writeTraceLine stores it for the given tick and thread id, without the
// final line feed.
[[nodiscard]] std::u16string traceLineText(std::u16string_view text, uint32_t tick, uint32_t threadId);

}  // namespace platform
