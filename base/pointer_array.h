// CPointerArray: a growable array of untyped pointers (borrowed: the array never frees them).
#pragma once

#include <memory>

#include "platform/windef.h"

// The growth rule of CWStringArray: beyond the capacity max(requested size, capacity + grow-by)
// slots, an automatic grow-by (0) being size / 8 clamped to 4 .. 1024. New slots are null.
// Not thread-safe.
class CPointerArray {
 public:
  CPointerArray() noexcept = default;
  ~CPointerArray() = default;
  CPointerArray(const CPointerArray&) = delete;
  CPointerArray& operator=(const CPointerArray&) = delete;

  int GetSize() const noexcept { return m_nSize; }
  int GetCapacity() const noexcept { return m_nMaxSize; }
  // nGrowBy -1 keeps the current grow-by. A negative size counts as 0.
  void SetSize(int nNewSize, int nGrowBy = -1);
  // Element nIndex; null outside 0 .. size - 1.
  void* GetAt(int nIndex) const noexcept;
  void* operator[](int nIndex) const noexcept { return GetAt(nIndex); }
  // A reference to element nIndex, valid until the array changes size. Outside 0 .. size - 1 (a
  // caller's bug) it is a scratch slot that is null on every call and belongs to no element.
  void*& ElementAt(int nIndex) noexcept;
  // Sets element nIndex; FALSE (and nothing set) outside 0 .. size - 1.
  BOOL SetAt(int nIndex, void* p) noexcept;
  // Appends; returns the new element's index.
  int Add(void* p);
  // Removes nCount elements from nIndex on, closing the gap; the range is clamped to the array.
  void RemoveAt(int nIndex, int nCount = 1) noexcept;
  // Gives back the capacity beyond the size.
  void FreeExtra();
  void RemoveAll() noexcept;

 private:
  std::unique_ptr<void*[]> m_pData;
  int m_nSize = 0;
  int m_nMaxSize = 0;
  int m_nGrowBy = 0;
  void* m_pScratch = nullptr;
};
