// String and binary resources of a module, and the device's user-interface language.
#pragma once

#include "platform/windef.h"

using LANGID = WORD;
using LCID = DWORD;

inline constexpr LANGID LANG_ENGLISH_US = 0x0409;
inline constexpr WORD PRIMARYLANGID(LANGID lgid) {
  return static_cast<WORD>(lgid & 0x3FF);
}
inline constexpr WORD SUBLANGID(LANGID lgid) {
  return static_cast<WORD>(lgid >> 10);
}
inline constexpr LANGID MAKELANGID(WORD p, WORD s) {
  return static_cast<LANGID>((s << 10) | p);
}
inline constexpr DWORD SORT_DEFAULT = 0;
inline constexpr LCID MAKELCID(LANGID lgid, DWORD srtid) {
  return (srtid << 16) | lgid;
}

// Standard resource types, passed as MAKEINTRESOURCEW ids.
inline const LPCWSTR RT_BITMAP = MAKEINTRESOURCEW(2);
inline const LPCWSTR RT_STRING = MAKEINTRESOURCEW(6);
inline const LPCWSTR RT_RCDATA = MAKEINTRESOURCEW(10);

// Copies string uID of the module's language table (falling back to US English when the id is
// missing there) into lpBuffer: at most cchBufferMax - 1 characters and a terminator. Returns the
// number of characters copied, 0 when the string does not exist (the buffer then holds an empty
// text) or lpBuffer is null. With cchBufferMax 0, lpBuffer is taken as a `const WCHAR**` that
// receives a read-only pointer to the whole string (valid for the life of the process) and the
// string's length is returned. Thread-safe; each language's table is read once per process.
int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax);

// Finds a binary resource of the module. Name and type are MAKEINTRESOURCEW ids or texts ("#12"
// is the id 12); texts compare ignoring case. A null module is the program. Null and
// ERROR_RESOURCE_NAME_NOT_FOUND / ERROR_RESOURCE_TYPE_NOT_FOUND when missing, ERROR_INVALID_HANDLE
// for a module without resources.
HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType);
// Loads the found resource's bytes; they stay in memory, read-only, for the life of the process.
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);
// Obsolete on the platform, kept for callers: does nothing and returns FALSE.
BOOL FreeResource(HGLOBAL hResData);

inline constexpr DWORD ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
inline constexpr DWORD ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
inline constexpr DWORD ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// The device's languages (0x0409 unless the device's registry says otherwise: HKCU "MUI\CurLang"
// and HKLM "MUI\SysLang"). Read once per process: the device applies a new language on restart.
LANGID GetUserDefaultUILanguage();
LANGID GetSystemDefaultUILanguage();
LCID GetUserDefaultLCID();
