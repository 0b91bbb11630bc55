// Path functions on device paths and the process-wide list of memory-card folders.
#include "base/paths.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "base/registry_path.h"
#include "platform/projects.h"
#include "platform/registry.h"

namespace {

// False for null and for an integer resource id carried in a pointer, so the functions below test
// it before they read a character.
bool IsText(LPCWSTR psz) noexcept {
  return !IS_INTRESOURCE(psz);
}

bool IsPathSeparator(WCHAR ch) noexcept {
  return ch == u'\\' || ch == u'/' || ch == u':';
}

// GetFileNamePart and GetDirectoryPart both split at this index, so their results join up again:
// "\My Documents\x.jpg" splits at 13 into "\My Documents\" and "x.jpg".
int LastPathSeparator(const CWString& strPath) noexcept {
  for (int i = strPath.GetLength() - 1; i >= 0; --i) {
    if (IsPathSeparator(strPath[i])) return i;
  }
  return -1;
}

CWString TextOf(LPCWSTR psz) {
  return IsText(psz) ? CWString(psz) : CWString();
}

// "\\name": two backslashes and a name without a further backslash.
bool IsNetworkRoot(const CWString& strPath) noexcept {
  // The search from index 2 rejects a path that goes on past the name, such as "\\name\share" or
  // "\\name\".
  return strPath.GetLength() > 2 && strPath[0] == u'\\' && strPath[1] == u'\\' && strPath.Find(u'\\', 2) < 0;
}

// The memory-card folder names, filled on demand.
std::mutex s_cardMutex;                   // guards s_astrCardFolders
std::vector<CWString> s_astrCardFolders;  // each name once (ignoring case)

constexpr WCHAR kInternalFlashFolderPath[] = u"System\\StorageManager\\Profiles\\TRUEFFS_DOC1\\Folder";
constexpr WCHAR kStorageProfiles[] = u"System\\StorageManager\\Profiles";
constexpr WCHAR kInternalStorageName[] = u"Storage";

// Adds a card folder name unless it is empty, the internal flash's folder or "Storage".
void AddCardFolder(const CWString& strName, const CWString& strInternalFlash) {
  if (strName.IsEmpty() || strName.CompareNoCase(kInternalStorageName) == 0) return;
  if (!strInternalFlash.IsEmpty() && strName.CompareNoCase(strInternalFlash) == 0) return;
  // Each refresh offers the same names again, and without this test the list would keep growing.
  // The caller must hold s_cardMutex.
  bool bKnown = std::any_of(s_astrCardFolders.begin(), s_astrCardFolders.end(),
                            [&](const CWString& strKnown) { return strKnown.CompareNoCase(strName) == 0; });
  if (!bKnown) s_astrCardFolders.push_back(strName);
}

void AddProfileFolders(const CWString& strInternalFlash) {
  HKEY hProfiles = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kStorageProfiles, 0, KEY_READ, &hProfiles) != ERROR_SUCCESS) return;
  for (DWORD dwIndex = 0;; ++dwIndex) {
    WCHAR szProfile[REG_MAX_KEY_NAME + 1];
    // RegEnumKeyExW overwrites this with the length of the name, so it is set back to the full
    // buffer size on each turn.
    DWORD cchProfile = REG_MAX_KEY_NAME + 1;
    LONG lResult =
        RegEnumKeyExW(hProfiles, dwIndex, szProfile, &cchProfile, nullptr, nullptr, nullptr, nullptr);
    // Skips a profile whose name does not fit the buffer; dwIndex still advances, so the loop
    // cannot stick on it.
    if (lResult == ERROR_MORE_DATA) continue;
    if (lResult != ERROR_SUCCESS) break;
    CWString strFolder;
    CWString strPath =
        CWString(kStorageProfiles) + u"\\" + CWString(szProfile, static_cast<int>(cchProfile)) + u"\\Folder";
    if (RegReadString(strPath, strFolder, MAX_PATH, nullptr, HKEY_LOCAL_MACHINE)) {
      AddCardFolder(strFolder, strInternalFlash);
    }
  }
  RegCloseKey(hProfiles);
}

void RefreshCardFolders() {
  // Taken before the cards are enumerated, so a first refresh reads the storage profiles even when
  // the enumeration has just added a name. Names are only added here: a card taken out stays known
  // until ForgetStorageCardFolders.
  bool bWasEmpty = s_astrCardFolders.empty();
  CWString strInternalFlash;
  RegReadString(kInternalFlashFolderPath, strInternalFlash, MAX_PATH, nullptr, HKEY_LOCAL_MACHINE);

  WIN32_FIND_DATAW fd{};
  HANDLE hCard = FindFirstFlashCard(&fd);
  if (hCard != INVALID_HANDLE_VALUE) {
    do {
      // Ends the name within the array, since the CWString constructor is given no length.
      fd.cFileName[MAX_PATH - 1] = 0;
      AddCardFolder(CWString(fd.cFileName), strInternalFlash);
    } while (FindNextFlashCard(hCard, &fd));
    FindClose(hCard);
  }
  if (bWasEmpty) AddProfileFolders(strInternalFlash);
}

}  // namespace

void AddTrailingBackslash(CWString& strPath) {
  int nLength = strPath.GetLength();
  if (nLength < 2) return;
  if (strPath[nLength - 1] != u'\\' || IsNetworkRoot(strPath)) strPath += u'\\';
}

BOOL FileExists(LPCWSTR pszPath, WIN32_FIND_DATAW* pFindData) {
  if (!IsText(pszPath) || pszPath[0] == 0) return FALSE;
  if (pszPath[0] == u'\\' && pszPath[1] == 0) {
    if (pFindData) {
      *pFindData = WIN32_FIND_DATAW{};
      pFindData->dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
      pFindData->cFileName[0] = u'\\';
    }
    return TRUE;
  }
  WIN32_FIND_DATAW fd{};
  HANDLE hFind = FindFirstFileW(pszPath, &fd);
  if (hFind == INVALID_HANDLE_VALUE) return FALSE;
  // Only the first match is wanted. A pattern with wildcards thus counts as existing when anything
  // matches it.
  FindClose(hFind);
  if (pFindData) *pFindData = fd;
  return TRUE;
}

CWString GetFileNamePart(LPCWSTR pszPath) {
  CWString strPath = TextOf(pszPath);
  int nSplit = LastPathSeparator(strPath);
  return nSplit < 0 ? strPath : strPath.Mid(nSplit + 1);
}

CWString GetBaseName(LPCWSTR pszPath) {
  CWString strName = GetFileNamePart(pszPath);
  // The dot is sought in the last component only: "\a.b\c" gives "c", "x.tar.gz" gives "x.tar" and
  // ".x" gives an empty name.
  int nDot = strName.ReverseFind(u'.');
  return nDot < 0 ? strName : strName.Left(nDot);
}

CWString GetDirectoryPart(LPCWSTR pszPath, BOOL bWithoutSeparator) {
  CWString strPath = TextOf(pszPath);
  int nSplit = LastPathSeparator(strPath);
  if (nSplit < 0) return strPath;
  return strPath.Left(bWithoutSeparator ? nSplit : nSplit + 1);
}

CWString GetExtension(LPCWSTR pszPath) {
  CWString strPath = TextOf(pszPath);
  // Folder names count as well: "\a.b\c" gives "b\c".
  int nDot = strPath.ReverseFind(u'.');
  return nDot < 0 ? strPath : strPath.Mid(nDot + 1);
}

BOOL ExtractField(LPCWSTR pszText, int nIndex, CWString& strField, WCHAR chSeparator) {
  // Emptied before pszText is read, so pszText must not point into strField.
  strField.Empty();
  if (!IsText(pszText) || pszText[0] == 0 || nIndex < 0) return FALSE;
  const WCHAR* pch = pszText;
  for (int i = 0; i < nIndex; ++i) {
    while (*pch && *pch != chSeparator) ++pch;
    // The text ended too early. A separator at the very end still opens an empty field: "a|" gives
    // TRUE for index 1 and FALSE for 2.
    if (!*pch) return FALSE;
    ++pch;
  }
  const WCHAR* pchEnd = pch;
  while (*pchEnd && *pchEnd != chSeparator && pchEnd - pch < EXTRACT_FIELD_MAX_CHARS) ++pchEnd;
  strField = CWString(pch, static_cast<int>(pchEnd - pch));
  return TRUE;
}

BOOL CreateDirectoryPath(LPCWSTR pszPath) {
  if (!IsText(pszPath) || pszPath[0] == 0) return FALSE;
  if (FileExists(pszPath)) return TRUE;
  // Field 0 is the empty text before the leading "\"; a path without it starts at field 0.
  int nFirstField = pszPath[0] == u'\\' ? 1 : 0;
  // Grows by one component per turn: "\A\B" is tried as "\A", then as "\A\B". A path without a
  // leading backslash gets one.
  CWString strPrefix;
  CWString strComponent;
  for (int nField = nFirstField; ExtractField(pszPath, nField, strComponent, u'\\'); ++nField) {
    if (strComponent.IsEmpty()) continue;  // a doubled or trailing "\"
    bool bFirst = strPrefix.IsEmpty();
    strPrefix += u'\\';
    strPrefix += strComponent;
    if (FileExists(strPrefix)) continue;
    // A card's own folder exists only while the card is in; creating it would put files in main memory.
    if (bFirst && IsStorageCardRoot(strPrefix)) continue;
    // Another thread or process may create the folder after the FileExists test, so
    // ERROR_ALREADY_EXISTS counts as success.
    if (!CreateDirectoryW(strPrefix, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return FALSE;
  }
  // Covers a skipped card folder: with a known card out, "\Card" alone passes the loop without an
  // error and still has to return FALSE.
  return !strPrefix.IsEmpty() && FileExists(strPrefix) ? TRUE : FALSE;
}

BOOL IsStorageCardRoot(LPCWSTR pszPath) {
  if (!IsText(pszPath)) return FALSE;
  const WCHAR* pch = pszPath;
  while (*pch == u'\\' || *pch == u'/') ++pch;
  const WCHAR* pchEnd = pch;
  while (*pchEnd && *pchEnd != u'\\' && *pchEnd != u'/') ++pchEnd;
  if (pchEnd == pch) return FALSE;
  // Only the first component counts: "\Card\DCIM\1.jpg" and "Card" both give "Card".
  CWString strFirst(pch, static_cast<int>(pchEnd - pch));

  std::lock_guard lock(s_cardMutex);
  // Runs on every call because a card may have been put in since the last one. s_cardMutex is not
  // recursive, so nothing called from here may lock it.
  RefreshCardFolders();
  return std::any_of(s_astrCardFolders.begin(), s_astrCardFolders.end(),
                     [&](const CWString& strCard) { return strCard.CompareNoCase(strFirst) == 0; })
             ? TRUE
             : FALSE;
}

void ForgetStorageCardFolders() {
  std::lock_guard lock(s_cardMutex);
  // The next IsStorageCardRoot finds the list empty and so reads the storage profiles again.
  s_astrCardFolders.clear();
}
