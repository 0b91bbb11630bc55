// CWStringArray: growth, element access and release of dropped strings.
#include "base/wstring_array.h"

#include <utility>

#include "base/array_growth.h"

// Keeps the strings in one block of m_nMaxSize slots, of which the first m_nSize are in use. Add
// goes through SetAt, which grows through SetSize when needed. Shrinking keeps the block but
// empties the dropped slots, so growing again within the capacity only has to raise the count.
void CWStringArray::SetSize(int nNewSize, int nGrowBy) {
  if (nGrowBy >= 0) m_nGrowBy = nGrowBy;
  if (nNewSize <= 0) {
    RemoveAll();
    return;
  }
  if (nNewSize <= m_nMaxSize) {
    for (int i = nNewSize; i < m_nSize; ++i) m_pData[i].Empty();
    m_nSize = nNewSize;
    return;
  }
  int nNewMax = GrownArrayCapacity(m_nSize, m_nMaxSize, m_nGrowBy, nNewSize, sizeof(CWString));
  auto pNewData = std::make_unique<CWString[]>(static_cast<size_t>(nNewMax));
  // Moving hands over the text buffers without copying. The new block is allocated beforehand, so
  // a throw leaves the stored strings in place.
  for (int i = 0; i < m_nSize; ++i) pNewData[i] = std::move(m_pData[i]);
  m_pData = std::move(pNewData);
  m_nMaxSize = nNewMax;
  m_nSize = nNewSize;
}

CWString CWStringArray::GetAt(int nIndex) const {
  return nIndex >= 0 && nIndex < m_nSize ? m_pData[nIndex] : CWString();
}

void CWStringArray::SetAt(int nIndex, const CWString& str) {
  if (nIndex < 0) return;
  if (nIndex >= m_nSize) SetSize(nIndex + 1);
  m_pData[nIndex] = str;
}

int CWStringArray::Add(const CWString& str) {
  int nIndex = m_nSize;
  SetAt(nIndex, str);
  return nIndex;
}

void CWStringArray::RemoveAll() noexcept {
  m_pData.reset();
  m_nSize = 0;
  m_nMaxSize = 0;
}
