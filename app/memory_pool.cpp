// CMemoryPool: reserve, commit in sequence, decommit and release one range of address space.
#include "app/memory_pool.h"

#include "platform/kernel.h"

namespace {

// Ranges at least this large are reserved without access until their pages are committed.
constexpr size_t kReadWriteReserveLimit = 0x200000;

}  // namespace

CMemoryPool::~CMemoryPool() {
  Release();
}

BOOL CMemoryPool::Reserve(size_t cbSize) {
  if (cbSize == 0) return FALSE;
  Release();
  if (m_cbPage == 0) {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    m_cbPage = info.dwPageSize != 0 ? info.dwPageSize : 4096;
  }
  const DWORD dwProtect = cbSize < kReadWriteReserveLimit ? PAGE_READWRITE : PAGE_NOACCESS;
  m_pBase = VirtualAlloc(nullptr, cbSize, MEM_RESERVE, dwProtect);
  if (!m_pBase) return FALSE;
  m_cbSize = cbSize;
  m_cbCommitted = 0;
  return TRUE;
}

void* CMemoryPool::Alloc(size_t cb) {
  if (!m_pBase || cb == 0) return nullptr;
  const size_t cbRounded = (cb + m_cbPage - 1) / m_cbPage * m_cbPage;
  if (cbRounded < cb || cbRounded > m_cbSize - m_cbCommitted) return nullptr;
  BYTE* pNext = static_cast<BYTE*>(m_pBase) + m_cbCommitted;
  void* pCommitted = VirtualAlloc(pNext, cbRounded, MEM_COMMIT, PAGE_READWRITE);
  if (!pCommitted) return nullptr;
  m_cbCommitted += cbRounded;
  return pNext;
}

void CMemoryPool::Reset() {
  if (!m_pBase) return;
  VirtualFree(m_pBase, 0, MEM_DECOMMIT);
  m_cbCommitted = 0;
}

void CMemoryPool::Release() {
  if (!m_pBase) return;
  Reset();
  VirtualFree(m_pBase, 0, MEM_RELEASE);
  m_pBase = nullptr;
  m_cbSize = 0;
}
