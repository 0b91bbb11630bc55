// Registry access by one path naming key and value: split, open, read or write, close.
#include "base/registry_path.h"

#include <algorithm>

namespace {

// Attempts for a string value that grows between the size query and the read.
constexpr int kStringReadAttempts = 4;

// Owns one key handle and closes it on each way out of the functions below. Copying is deleted
// because two owners would close the same handle twice. Call Open or Create once per object:
// another call would overwrite m_hKey without closing the handle it held.
class OpenKey {
 public:
  OpenKey() noexcept = default;
  ~OpenKey() {
    if (m_hKey) RegCloseKey(m_hKey);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;

  bool Open(HKEY hRoot, LPCWSTR pszKey) {
    return RegOpenKeyExW(hRoot, pszKey, 0, KEY_READ, &m_hKey) == ERROR_SUCCESS;
  }
  // Opens the key when it exists already, and otherwise creates it with its missing parents.
  bool Create(HKEY hRoot, LPCWSTR pszKey) {
    DWORD dwDisposition = 0;
    return RegCreateKeyExW(hRoot, pszKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           &m_hKey, &dwDisposition) == ERROR_SUCCESS;
  }
  HKEY Get() const noexcept { return m_hKey; }

 private:
  HKEY m_hKey = nullptr;
};

bool IsText(LPCWSTR psz) noexcept {
  return !IS_INTRESOURCE(psz);
}

BOOL WriteValue(LPCWSTR pszPath, DWORD dwType, const BYTE* pData, DWORD cbData, HKEY hRoot) {
  if (!IsText(pszPath)) return FALSE;
  CWString strKey, strValueName;
  SplitRegistryPath(pszPath, strKey, strValueName);
  OpenKey key;
  if (!key.Create(hRoot, strKey)) return FALSE;
  return RegSetValueExW(key.Get(), strValueName, 0, dwType, pData, cbData) == ERROR_SUCCESS ? TRUE : FALSE;
}

}  // namespace

void SplitRegistryPath(LPCWSTR pszPath, CWString& strKey, CWString& strValueName) {
  if (!IsText(pszPath)) {
    strKey.Empty();
    strValueName.Empty();
    return;
  }
  // Copied first, so either output may be the string that pszPath points into.
  CWString strPath(pszPath);
  int nSplit = -1;
  for (int i = strPath.GetLength() - 1; i >= 0 && nSplit < 0; --i) {
    WCHAR ch = strPath[i];
    if (ch == u'\\' || ch == u'/' || ch == u':') nSplit = i;
  }
  if (nSplit < 0) {
    strKey = strPath;
    strValueName = strPath;
  } else {
    // "Software\App:Volume" gives the key "Software\App" and the value name "Volume". A trailing
    // separator gives an empty name, which stands for the key's unnamed value.
    strKey = strPath.Left(nSplit);
    strValueName = strPath.Mid(nSplit + 1);
  }
}

BOOL RegReadDword(LPCWSTR pszPath, DWORD* pdwValue, HKEY hRoot) {
  if (!IsText(pszPath) || !pdwValue) return FALSE;
  CWString strKey, strValueName;
  SplitRegistryPath(pszPath, strKey, strValueName);
  OpenKey key;
  if (!key.Open(hRoot, strKey)) return FALSE;
  DWORD dwType = REG_NONE;
  // Read into a local, so the caller's value stays untouched unless type and size both fit. Size
  // alone would not do: the REG_SZ text "1" with its terminator also takes 4 bytes.
  DWORD dwValue = 0;
  DWORD cbData = sizeof(dwValue);
  LONG lResult = RegQueryValueExW(key.Get(), strValueName, nullptr, &dwType,
                                  reinterpret_cast<LPBYTE>(&dwValue), &cbData);
  if (lResult != ERROR_SUCCESS || dwType != REG_DWORD || cbData != sizeof(dwValue)) return FALSE;
  *pdwValue = dwValue;
  return TRUE;
}

BOOL RegWriteDword(LPCWSTR pszPath, DWORD dwValue, HKEY hRoot) {
  return WriteValue(pszPath, REG_DWORD, reinterpret_cast<const BYTE*>(&dwValue), sizeof(dwValue), hRoot);
}

BOOL RegReadBinary(LPCWSTR pszPath, void* pBuffer, DWORD cbSize, HKEY hRoot) {
  if (!IsText(pszPath) || (!pBuffer && cbSize > 0)) return FALSE;
  CWString strKey, strValueName;
  SplitRegistryPath(pszPath, strKey, strValueName);
  OpenKey key;
  if (!key.Open(hRoot, strKey)) return FALSE;
  // Type and size are checked before reading, so a value of another size never touches the buffer.
  DWORD dwType = REG_NONE;
  DWORD cbStored = 0;
  if (RegQueryValueExW(key.Get(), strValueName, nullptr, &dwType, nullptr, &cbStored) != ERROR_SUCCESS ||
      dwType != REG_BINARY || cbStored != cbSize) {
    return FALSE;
  }
  // An empty value needs no second read, and pBuffer may be null here.
  if (cbSize == 0) return TRUE;
  DWORD cbRead = cbSize;
  LONG lResult =
      RegQueryValueExW(key.Get(), strValueName, nullptr, &dwType, static_cast<LPBYTE>(pBuffer), &cbRead);
  // Tested again because the value may change between the size query and the read.
  return lResult == ERROR_SUCCESS && dwType == REG_BINARY && cbRead == cbSize ? TRUE : FALSE;
}

BOOL RegWriteBinary(LPCWSTR pszPath, const void* pBuffer, DWORD cbSize, HKEY hRoot) {
  // Null is accepted with size 0, which stores an empty value.
  if (!pBuffer && cbSize > 0) return FALSE;
  return WriteValue(pszPath, REG_BINARY, static_cast<const BYTE*>(pBuffer), cbSize, hRoot);
}

BOOL RegReadString(LPCWSTR pszPath, CWString& strValue, int nMaxChars, LPCWSTR pszDefault, HKEY hRoot) {
  // Copied before strValue is written, since pszDefault may point into it.
  CWString strDefault = IsText(pszDefault) ? CWString(pszDefault) : CWString();
  auto fail = [&] {
    strValue = strDefault;
    return FALSE;
  };
  if (!IsText(pszPath)) return fail();
  CWString strKey, strValueName;
  SplitRegistryPath(pszPath, strKey, strValueName);
  OpenKey key;
  if (!key.Open(hRoot, strKey)) return fail();
  DWORD dwType = REG_NONE;
  DWORD cbStored = 0;
  // Only REG_SZ passes; even REG_EXPAND_SZ yields the default.
  if (RegQueryValueExW(key.Get(), strValueName, nullptr, &dwType, nullptr, &cbStored) != ERROR_SUCCESS ||
      dwType != REG_SZ) {
    return fail();
  }
  CWString strRead;
  // Starts as ERROR_MORE_DATA so that the first attempt runs; any other result ends the loop.
  LONG lResult = ERROR_MORE_DATA;
  DWORD cbRead = 0;
  for (int nAttempt = 0; nAttempt < kStringReadAttempts && lResult == ERROR_MORE_DATA; ++nAttempt) {
    // The stored byte count plus 16, counted as characters: room for the text and a terminator
    // even when the stored value lacks one.
    if (cbStored > static_cast<DWORD>(CWString::kMaxLength / 2 - 16)) return fail();
    // Five characters and a terminator are stored as 12 bytes, so 28 characters are asked for and
    // 56 bytes offered. The limit above keeps this sum and the byte count from overflowing.
    int nChars = static_cast<int>(cbStored) + 16;
    LPWSTR pch = strRead.GetBuffer(nChars);
    std::fill_n(pch, nChars + 1, WCHAR{0});
    cbRead = static_cast<DWORD>(nChars) * sizeof(WCHAR);
    lResult =
        RegQueryValueExW(key.Get(), strValueName, nullptr, &dwType, reinterpret_cast<LPBYTE>(pch), &cbRead);
    // cbRead now holds the size needed, and the next attempt is sized by it.
    if (lResult == ERROR_MORE_DATA) cbStored = cbRead;
    strRead.ReleaseBuffer(lResult == ERROR_SUCCESS ? -1 : 0);
  }
  // Also fails when the value outgrew the buffer on every attempt.
  if (lResult != ERROR_SUCCESS || dwType != REG_SZ) return fail();
  // A longer text is cut, not refused: "ABCDE" with a limit of 3 returns TRUE and "ABC".
  if (nMaxChars > 0 && strRead.GetLength() > nMaxChars) strRead = strRead.Left(nMaxChars);
  strValue = strRead;
  return TRUE;
}

BOOL RegWriteString(LPCWSTR pszPath, LPCWSTR pszText, HKEY hRoot) {
  CWString strText = IsText(pszText) ? CWString(pszText) : CWString();
  // "abc" makes (3 + 1) * 2 = 8 bytes. A null pszText is stored as empty text, 2 bytes for the
  // terminator alone.
  DWORD cbData = (static_cast<DWORD>(strText.GetLength()) + 1) * sizeof(WCHAR);
  return WriteValue(pszPath, REG_SZ, reinterpret_cast<const BYTE*>(static_cast<LPCWSTR>(strText)), cbData,
                    hRoot);
}
