// CWStringArray: a growable array of CWString.
#pragma once

#include <memory>

#include "base/wstring.h"
#include "platform/windef.h"

// Growing beyond the capacity allocates max(requested size, capacity + grow-by) slots, where an
// automatic grow-by (0) is size / 8 clamped to 4 .. 1024. New slots hold empty strings; shrinking
// releases the dropped strings; size 0 frees everything. Not thread-safe.
class CWStringArray {
 public:
  CWStringArray() noexcept = default;
  ~CWStringArray() = default;
  CWStringArray(const CWStringArray&) = delete;
  CWStringArray& operator=(const CWStringArray&) = delete;

  int GetSize() const noexcept { return m_nSize; }
  int GetCapacity() const noexcept { return m_nMaxSize; }
  // nGrowBy -1 keeps the current grow-by. A negative size counts as 0.
  void SetSize(int nNewSize, int nGrowBy = -1);
  // A copy of element nIndex; an empty string outside 0 .. size - 1.
  CWString GetAt(int nIndex) const;
  CWString operator[](int nIndex) const { return GetAt(nIndex); }
  // Sets element nIndex, growing to nIndex + 1 first when needed; a negative index is ignored.
  void SetAt(int nIndex, const CWString& str);
  // Appends; returns the new element's index.
  int Add(const CWString& str);
  void RemoveAll() noexcept;

 private:
  std::unique_ptr<CWString[]> m_pData;
  int m_nSize = 0;
  int m_nMaxSize = 0;
  int m_nGrowBy = 0;
};
