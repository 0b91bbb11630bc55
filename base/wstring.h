// CWString: the system's one string type, UTF-16 text in shared copy-on-write buffers.
#pragma once

#include <cstdarg>

#include "platform/windef.h"

// A string holds one pointer to its characters; in front of them lies a header (reference count,
// length, capacity), all in one allocation. Every empty string shares one static representation
// that is never counted or freed. Copies share the buffer (interlocked counts, so strings may be
// copied between threads); any change first makes a private copy. One string object must not be
// written by two threads at once.
//
// A text pointer whose value is below 0x10000 stands for a string id: constructing or assigning
// from it loads that string resource (from the resource instance of InitErrorReporting). A null
// text is the empty string everywhere.
//
// Allocation failure throws std::bad_alloc, as the standard containers do.
class CWString {
 public:
  CWString() noexcept;
  CWString(const CWString& str);
  CWString(CWString&& str) noexcept;
  CWString(LPCWSTR psz);  // NOLINT: implicit, texts and string ids convert
  // The first nLength characters of pch (which must hold that many).
  CWString(LPCWSTR pch, int nLength);
  CWString(LPCSTR psz);  // NOLINT: narrow text in the system ANSI code page (CP_ACP)
  explicit CWString(WCHAR ch, int nRepeat = 1);
  ~CWString();

  CWString& operator=(const CWString& str);
  CWString& operator=(CWString&& str) noexcept;
  CWString& operator=(LPCWSTR psz);
  CWString& operator=(LPCSTR psz);
  CWString& operator=(WCHAR ch);

  CWString& operator+=(const CWString& str);
  CWString& operator+=(LPCWSTR psz);
  CWString& operator+=(WCHAR ch);

  friend CWString operator+(const CWString& str1, const CWString& str2);
  friend CWString operator+(const CWString& str, LPCWSTR psz);
  friend CWString operator+(LPCWSTR psz, const CWString& str);
  friend CWString operator+(const CWString& str, WCHAR ch);
  friend CWString operator+(WCHAR ch, const CWString& str);

  int GetLength() const noexcept;
  BOOL IsEmpty() const noexcept { return GetLength() == 0; }
  void Empty() noexcept;

  // Characters outside 0 .. length - 1 read as 0.
  WCHAR GetAt(int nIndex) const noexcept;
  WCHAR operator[](int nIndex) const noexcept { return GetAt(nIndex); }
  // Ignored outside 0 .. length - 1.
  void SetAt(int nIndex, WCHAR ch);
  operator LPCWSTR() const noexcept {
    return m_pchData;
  }  // NOLINT: implicit, as the platform calls take texts

  // Ordinal comparison (<0, 0, >0); the case-insensitive one folds case as the platform's _wcsicmp.
  int Compare(LPCWSTR psz) const noexcept;
  int CompareNoCase(LPCWSTR psz) const noexcept;
  friend bool operator==(const CWString& str1, const CWString& str2) noexcept {
    return str1.Compare(str2) == 0;
  }
  friend bool operator==(const CWString& str, LPCWSTR psz) noexcept { return str.Compare(psz) == 0; }
  friend bool operator==(LPCWSTR psz, const CWString& str) noexcept { return str.Compare(psz) == 0; }
  friend bool operator!=(const CWString& str1, const CWString& str2) noexcept { return !(str1 == str2); }
  friend bool operator!=(const CWString& str, LPCWSTR psz) noexcept { return !(str == psz); }
  friend bool operator!=(LPCWSTR psz, const CWString& str) noexcept { return !(str == psz); }

  // Index of the character at or after nStart; -1 when absent or when nStart is not below the length.
  int Find(WCHAR ch, int nStart = 0) const noexcept;
  // Index of the substring at or after nStart; -1 when absent or when nStart is beyond the length.
  int Find(LPCWSTR pszSub, int nStart = 0) const noexcept;
  // Index of the first character that is one of pszCharSet; -1 when none is.
  int FindOneOf(LPCWSTR pszCharSet) const noexcept;
  // Index of the last occurrence of ch; -1 when absent.
  int ReverseFind(WCHAR ch) const noexcept;

  // Bounds are clamped to the string.
  CWString Left(int nCount) const;
  CWString Right(int nCount) const;
  CWString Mid(int nFirst) const;
  CWString Mid(int nFirst, int nCount) const;

  // Inserts ch before nIndex (clamped to 0 .. length); returns the new length.
  int Insert(int nIndex, WCHAR ch);
  void MakeLower();
  void MakeUpper();
  // Removes leading (trailing) white space: space, tab, CR, LF, vertical tab, form feed.
  void TrimLeft();
  void TrimRight();
  // Removes a leading (trailing) run of ch.
  void TrimLeft(WCHAR ch);
  void TrimRight(WCHAR ch);

  // Replaces the contents with string resource nID, however long; true when it exists and is not
  // empty. A missing resource leaves the string empty.
  BOOL LoadString(UINT nID);

  // printf-style formatting with the platform's wide conventions (%s wide, %S/%hs narrow, %lu a
  // 32-bit value, I64 ...). The buffer is sized from an exact measurement of the result, so it is
  // never cut. The arguments may point into this string. A malformed format leaves the string
  // empty and returns false.
  BOOL Format(LPCWSTR pszFormat, ...);
  BOOL FormatV(LPCWSTR pszFormat, va_list args);

  // Direct access: makes the buffer private with room for at least nMinBufLength characters (never
  // less than the current length) plus the terminator, and locks it until ReleaseBuffer, so that
  // copies made meanwhile copy the characters instead of sharing them. ReleaseBuffer sets the
  // length (-1: up to the first 0 character, within the capacity) and the terminator. Any other
  // change of the string between the two may move the buffer.
  LPWSTR GetBuffer(int nMinBufLength);
  void ReleaseBuffer(int nNewLength = -1);
  // Characters the buffer holds without reallocation.
  int GetAllocLength() const noexcept;

  // Longest string the type holds, in characters.
  static constexpr int kMaxLength = 0x3FFFFFF0;

 private:
  struct Data;

  Data* GetData() const noexcept;
  bool IsShared() const noexcept;  // shares the buffer with another string
  void Init() noexcept;
  void Release() noexcept;
  void AllocBuffer(int nLength);
  void AssignCopy(const WCHAR* pch, int nLength);
  void AssignNarrow(LPCSTR psz);
  void ConcatInPlace(const WCHAR* pch, int nLength);
  void CopyBeforeWrite();
  void AllocBeforeWrite(int nLength);
  void SetLength(int nLength) noexcept;
  static CWString Concat(const WCHAR* pch1, int nLength1, const WCHAR* pch2, int nLength2);

  LPWSTR m_pchData;
};
