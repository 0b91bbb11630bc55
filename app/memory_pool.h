// CMemoryPool: the reserved address range the large capture buffers are committed from.
#pragma once

#include <cstddef>

#include "platform/windef.h"

// Owned by the application object; used on the UI thread only. Pieces are committed one behind
// the other and never given back one by one: Reset decommits everything at once.
class CMemoryPool {
 public:
  // The pool makes no platform call until Reserve.
  CMemoryPool() = default;
  ~CMemoryPool();
  CMemoryPool(const CMemoryPool&) = delete;
  CMemoryPool& operator=(const CMemoryPool&) = delete;

  // Reserves cbSize bytes of address space without committing them, releasing an earlier range
  // first. Ranges below 0x200000 bytes are reserved read-write, larger ones without access. FALSE
  // (and nothing reserved) for a size of 0 or when the address space is not available.
  BOOL Reserve(size_t cbSize);
  // Commits the next cb bytes, rounded up to whole pages, directly behind what was committed
  // before. Null when nothing is reserved, cb is 0, the range is used up or the device lacks the
  // memory; the pool is then unchanged.
  void* Alloc(size_t cb);
  // Decommits the whole range; the reservation stays.
  void Reset();
  // Reset, then frees the address space.
  void Release();

  [[nodiscard]] bool IsReserved() const { return m_pBase != nullptr; }
  [[nodiscard]] void* Base() const { return m_pBase; }
  [[nodiscard]] size_t Size() const { return m_cbSize; }
  [[nodiscard]] size_t Committed() const { return m_cbCommitted; }
  [[nodiscard]] size_t PageSize() const { return m_cbPage; }

 private:
  void* m_pBase = nullptr;
  size_t m_cbSize = 0;
  size_t m_cbPage = 0;
  size_t m_cbCommitted = 0;
};
