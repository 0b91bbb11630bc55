// The growth rule shared by the system's arrays.
#pragma once

#include <algorithm>
#include <limits>
#include <new>

// Capacity for growing an array of nSize elements (capacity nMaxSize, grow-by nGrowBy, 0 =
// automatic: nSize / 8 clamped to 4 .. 1024) to nNewSize > nMaxSize elements of nElementBytes.
// Throws std::bad_alloc when that many elements cannot be addressed.
inline int GrownArrayCapacity(int nSize, int nMaxSize, int nGrowBy, int nNewSize, size_t nElementBytes) {
  int nStep = nGrowBy > 0 ? nGrowBy : std::clamp(nSize / 8, 4, 1024);
  long long nWanted = std::max<long long>(nNewSize, static_cast<long long>(nMaxSize) + nStep);
  long long nLimit = static_cast<long long>(
      std::min<size_t>(std::numeric_limits<int>::max(), std::numeric_limits<size_t>::max() / nElementBytes));
  if (nNewSize > nLimit) throw std::bad_alloc();
  return static_cast<int>(std::min(nWanted, nLimit));
}
