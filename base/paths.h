// Path functions on device paths ("\My Documents\x.jpg"), memory-card roots.
#pragma once

#include "base/wstring.h"
#include "platform/fileapi.h"
#include "platform/windef.h"

// Longest field ExtractField returns; longer fields are cut.
inline constexpr int EXTRACT_FIELD_MAX_CHARS = 275;

// Appends "\" when the path has at least 2 characters and does not end with "\" (a network root
// "\\name" included). Paths of 0 or 1 characters ("\" itself) are left alone.
void AddTrailingBackslash(CWString& strPath);
// FALSE for a null or empty path; "\" always exists (a folder named "\", size 0); otherwise TRUE
// when FindFirstFileW finds the path, with the first match copied to pFindData when given.
BOOL FileExists(LPCWSTR pszPath, WIN32_FIND_DATAW* pFindData = nullptr);
// The text after the last "\", "/" or ":".
CWString GetFileNamePart(LPCWSTR pszPath);
// The last component without its extension (up to its last "."); a component without "." whole.
CWString GetBaseName(LPCWSTR pszPath);
// The text up to the last "\", "/" or ":", with that separator unless bWithoutSeparator; a path
// without separator is returned whole.
CWString GetDirectoryPart(LPCWSTR pszPath, BOOL bWithoutSeparator);
// The text after the last "." anywhere in the path. A path without "." is returned whole, as the
// system always did: callers compare it with known extensions, which such a path never matches.
CWString GetExtension(LPCWSTR pszPath);
// Skips nIndex separators and gives the text from there up to the next separator or the end, at
// most EXTRACT_FIELD_MAX_CHARS characters. FALSE (strField emptied) when the text is null or empty
// or has fewer than nIndex separators ("10|30|60|180", 2, '|' gives "60").
BOOL ExtractField(LPCWSTR pszText, int nIndex, CWString& strField, WCHAR chSeparator);
// Creates every missing folder of a path beginning with "\", outermost first, never a memory
// card's own folder. TRUE when the whole path exists afterwards; FALSE for an empty path or on the
// first folder that cannot be created.
BOOL CreateDirectoryPath(LPCWSTR pszPath);
// TRUE when the first component of the path is, ignoring case, the folder of a memory card. The
// card list is one process-wide list, filled on demand from the card enumeration and, while it is
// empty, from the "Folder" values of the storage profiles in the registry. Thread-safe.
BOOL IsStorageCardRoot(LPCWSTR pszPath);
// Starts the card list afresh (a switch to another device, tests).
void ForgetStorageCardFolders();
