// CPointerArray: growth, element access, removal and trimming.
#include "base/pointer_array.h"

#include <algorithm>
#include <utility>

#include "base/array_growth.h"

void CPointerArray::SetSize(int nNewSize, int nGrowBy) {
  if (nGrowBy >= 0) m_nGrowBy = nGrowBy;
  if (nNewSize <= 0) {
    RemoveAll();
    return;
  }
  if (nNewSize <= m_nMaxSize) {
    // One fill serves both directions: from 5 to 3 and from 3 to 5 it nulls slots 3 and 4, so a
    // pointer dropped by shrinking never reappears.
    std::fill(m_pData.get() + std::min(m_nSize, nNewSize), m_pData.get() + std::max(m_nSize, nNewSize),
              nullptr);
    m_nSize = nNewSize;
    return;
  }
  int nNewMax = GrownArrayCapacity(m_nSize, m_nMaxSize, m_nGrowBy, nNewSize, sizeof(void*));
  auto pNewData = std::make_unique<void*[]>(static_cast<size_t>(nNewMax));  // value-initialised: null
  std::copy_n(m_pData.get(), m_nSize, pNewData.get());
  // Done only after the allocation and the copy, so an allocation that throws leaves the elements
  // as they were.
  m_pData = std::move(pNewData);
  m_nMaxSize = nNewMax;
  m_nSize = nNewSize;
}

void* CPointerArray::GetAt(int nIndex) const noexcept {
  return nIndex >= 0 && nIndex < m_nSize ? m_pData[nIndex] : nullptr;
}

void*& CPointerArray::ElementAt(int nIndex) noexcept {
  if (nIndex >= 0 && nIndex < m_nSize) return m_pData[nIndex];
  // Cleared each time because a caller may have written through the reference it got before.
  m_pScratch = nullptr;
  return m_pScratch;
}

BOOL CPointerArray::SetAt(int nIndex, void* p) noexcept {
  if (nIndex < 0 || nIndex >= m_nSize) return FALSE;
  m_pData[nIndex] = p;
  return TRUE;
}

int CPointerArray::Add(void* p) {
  int nIndex = m_nSize;
  // May replace the block, so m_pData is read only after it.
  SetSize(nIndex + 1);
  m_pData[nIndex] = p;
  return nIndex;
}

void CPointerArray::RemoveAt(int nIndex, int nCount) noexcept {
  if (nIndex < 0 || nIndex >= m_nSize || nCount <= 0) return;
  // With size 5, RemoveAt(3, 10) gets a count of 2: nothing moves down, and slots 3 and 4 are
  // nulled.
  nCount = std::min(nCount, m_nSize - nIndex);
  std::copy(m_pData.get() + nIndex + nCount, m_pData.get() + m_nSize, m_pData.get() + nIndex);
  std::fill(m_pData.get() + m_nSize - nCount, m_pData.get() + m_nSize, nullptr);
  m_nSize -= nCount;
}

void CPointerArray::FreeExtra() {
  if (m_nSize == m_nMaxSize) return;
  if (m_nSize == 0) {
    RemoveAll();
    return;
  }
  auto pNewData = std::make_unique<void*[]>(static_cast<size_t>(m_nSize));
  std::copy_n(m_pData.get(), m_nSize, pNewData.get());
  m_pData = std::move(pNewData);
  m_nMaxSize = m_nSize;
}

void CPointerArray::RemoveAll() noexcept {
  // m_nGrowBy is kept, so a grow-by set earlier applies to the next growth.
  m_pData.reset();
  m_nSize = 0;
  m_nMaxSize = 0;
}
