// Wide C-library functions on the device's 16-bit characters and the device's wide printf family.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "platform/windef.h"

// These overload the host C library's wchar_t functions by argument type: on the device WCHAR is
// 16 bits, on the host wchar_t is 32, so the host functions cannot serve. Case mapping and the
// character classes cover ASCII and Latin-1 (U+0000-U+00FF); other characters are left unchanged.

size_t wcslen(const char16_t* s);
char16_t* wcscpy(char16_t* dst, const char16_t* src);
// Copies at most n characters; pads with terminators up to n, and like the C library does not
// terminate when src has n or more characters.
char16_t* wcsncpy(char16_t* dst, const char16_t* src, size_t n);
char16_t* wcscat(char16_t* dst, const char16_t* src);
// Appends at most n characters of src and always a terminator.
char16_t* wcsncat(char16_t* dst, const char16_t* src, size_t n);
int wcscmp(const char16_t* a, const char16_t* b);
int wcsncmp(const char16_t* a, const char16_t* b, size_t n);
// Compare ignoring case: both sides lower-cased, so '_' sorts before letters, as on the device.
int _wcsicmp(const char16_t* a, const char16_t* b);
int _wcsnicmp(const char16_t* a, const char16_t* b, size_t n);
const char16_t* wcschr(const char16_t* s, char16_t c);
char16_t* wcschr(char16_t* s, char16_t c);
const char16_t* wcsrchr(const char16_t* s, char16_t c);
char16_t* wcsrchr(char16_t* s, char16_t c);
const char16_t* wcsstr(const char16_t* s, const char16_t* find);
char16_t* wcsstr(char16_t* s, const char16_t* find);
const char16_t* wcspbrk(const char16_t* s, const char16_t* set);
char16_t* wcspbrk(char16_t* s, const char16_t* set);
size_t wcsspn(const char16_t* s, const char16_t* set);
size_t wcscspn(const char16_t* s, const char16_t* set);

char16_t towlower(char16_t c);
char16_t towupper(char16_t c);
int iswspace(char16_t c);
int iswdigit(char16_t c);
int iswxdigit(char16_t c);
int iswalpha(char16_t c);
int iswupper(char16_t c);
int iswlower(char16_t c);
// In place; return s.
char16_t* _wcslwr(char16_t* s);
char16_t* _wcsupr(char16_t* s);

// Numbers. The device's long is 32 bits, so the long forms return LONG / ULONG. Leading white
// space and a sign are accepted; out-of-range values saturate (LONG_MIN/LONG_MAX, 0xFFFFFFFF).
// base 0 detects "0x" (hex) and a leading 0 (octal); endptr (may be null) receives the first
// character not used, or s itself when no digit was read.
int _wtoi(const char16_t* s);
LONG _wtol(const char16_t* s);
LONGLONG _wtoi64(const char16_t* s);
LONG wcstol(const char16_t* s, char16_t** endptr, int base);
ULONG wcstoul(const char16_t* s, char16_t** endptr, int base);
// Digits of value in radix 2-36 into buffer (room for 33 characters for _itow/_ultow in radix 2);
// return buffer. A negative value prints with '-' only in radix 10.
char16_t* _itow(int value, char16_t* buffer, int radix);
char16_t* _ltow(LONG value, char16_t* buffer, int radix);
char16_t* _ultow(ULONG value, char16_t* buffer, int radix);

// The formatter. Conversions follow the device's wide conventions:
//   %s wide text, %S and %hs narrow (UTF-8) text, %ls %ws wide text, null text prints "(null)";
//   %c wide character, %hc and %C narrow character (a byte, read as Latin-1), %lc %wc wide;
//   %d %i %u %x %X %o with h (16 bits), l (32 bits: the device's long, so DWORD prints with %lu),
//   I64 / ll (64 bits), I (pointer size), hh (8 bits); %e %E %f %F %g %G %a %A (L: long double);
//   %p (upper-case hex, full pointer width), %n (characters written so far), %%.
//   Flags - + space # 0; width and precision as digits or * (an int argument: a negative width
//   means '-', a negative precision means none).
// An unknown conversion is copied to the output as written and consumes no argument.
// The va_list is copied inside, never consumed: the caller may pass the same list again (size
// with _vscwprintf, then write with _vsnwprintf).

// Writes at most count characters. Win32 semantics kept on purpose: a result of exactly count
// characters is written without a terminator and returns count; a longer one is cut at count
// characters, not terminated, and returns -1. A null format returns -1. buffer may be null when
// count is 0 (returns the length needed).
int _vsnwprintf(char16_t* buffer, size_t count, const char16_t* format, va_list args);
int _snwprintf(char16_t* buffer, size_t count, const char16_t* format, ...);
// The exact number of characters the result needs, without the terminator; -1 for a null format
// or a result beyond INT_MAX characters.
int _vscwprintf(const char16_t* format, va_list args);
int _scwprintf(const char16_t* format, ...);
// ISO form with count: always terminated when count > 0; returns the length, or -1 when the result
// needed count or more characters (the buffer then holds the first count-1 and the terminator).
int vswprintf(char16_t* buffer, size_t count, const char16_t* format, va_list args);
int swprintf(char16_t* buffer, size_t count, const char16_t* format, ...);
// Writes at most 1024 characters including the terminator into buffer (which must have room for
// them), always terminated; returns the number of characters stored without the terminator.
inline constexpr size_t WSPRINTF_MAX_CHARS = 1024;
int wvsprintfW(LPWSTR buffer, LPCWSTR format, va_list args);
int wsprintfW(LPWSTR buffer, LPCWSTR format, ...);
