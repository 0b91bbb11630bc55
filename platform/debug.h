// Kernel debug output: the device's trace log.
#pragma once

#include "platform/windef.h"

// Formats with the device's wide printf conventions (platform/wstdio.h) and appends one line to the
// device's trace log: "[<tick> t<thread>] <text>", trailing CR and LF of the text removed. A line
// break inside the text is written as the two characters "\n", so that one call is one line.
// Also to stderr when CAMERA_TRACE_STDERR is 1. Thread-safe; the processes of one device share the
// log (appends). Never fails the caller: when the log cannot be written the line is dropped.
void NKDbgPrintfW(LPCWSTR lpszFmt, ...);
// The same for a text without formatting.
void OutputDebugStringW(LPCWSTR lpOutputString);
