// Registry functions that take one path naming key and value together ("Key\Sub\ValueName").
#pragma once

#include "base/wstring.h"
#include "platform/registry.h"
#include "platform/windef.h"

// The path is split at its last "\", "/" or ":": the part before is the key below hRoot, the part
// after the value name; a path without a separator is used whole for both. Each function opens
// the key, works and closes it again. A read that returns FALSE leaves its output unchanged
// (RegReadString: sets the default); callers apply their own defaults. A null path fails.

// TRUE only when the value exists with type REG_DWORD and 4 bytes.
BOOL RegReadDword(LPCWSTR pszPath, DWORD* pdwValue, HKEY hRoot);
// Creates missing keys (non-volatile) and writes REG_DWORD.
BOOL RegWriteDword(LPCWSTR pszPath, DWORD dwValue, HKEY hRoot);
// TRUE only when the value has type REG_BINARY and exactly cbSize bytes.
BOOL RegReadBinary(LPCWSTR pszPath, void* pBuffer, DWORD cbSize, HKEY hRoot);
// Creates missing keys and writes REG_BINARY of cbSize bytes.
BOOL RegWriteBinary(LPCWSTR pszPath, const void* pBuffer, DWORD cbSize, HKEY hRoot);
// TRUE when the value has type REG_SZ: strValue gets its text, at most nMaxChars characters
// (0 = any length). Otherwise (no key, no value, another type) strValue becomes pszDefault
// (null: empty) and the result is FALSE.
BOOL RegReadString(LPCWSTR pszPath, CWString& strValue, int nMaxChars, LPCWSTR pszDefault, HKEY hRoot);
// Creates missing keys and writes REG_SZ with the terminator.
BOOL RegWriteString(LPCWSTR pszPath, LPCWSTR pszText, HKEY hRoot);

// The split itself: the key part and the value name of pszPath.
void SplitRegistryPath(LPCWSTR pszPath, CWString& strKey, CWString& strValueName);
