// Virtual memory (reserve, commit, decommit, release) against the simulated device's physical memory.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "platform/kernel.h"
#include "platform/linux/kernel/device_control.h"
#include "platform/linux/kernel/kernel_internal.h"

namespace platform {

namespace {

// Hands out anonymous mmap ranges as reservations and opens or closes their pages with mprotect,
// charging newly committed pages to a settable budget instead of the host's real memory. Each
// reservation is a Region found by its base address, with one flag per page. VirtualAlloc creates
// regions or commits inside them, VirtualFree undoes either step, and GlobalMemoryStatus reports
// from the same counters. One mutex guards the map and the totals; the helpers that take a
// MemoryState expect it to be held.
constexpr uint64_t kTotalPhysical = 128ull * 1024 * 1024;
constexpr uint64_t kTotalVirtual = 1024ull * 1024 * 1024;
constexpr size_t kGranularity = 64 * 1024;

size_t pageSize() {
  static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return page;
}

struct Region {
  size_t size = 0;              // bytes, whole pages
  std::vector<bool> committed;  // per page
};

struct MemoryState {
  std::mutex mutex;
  std::map<uintptr_t, Region> regions;  // by base
  uint64_t committed = 0;               // bytes committed in all regions
  uint64_t reserved = 0;
  // Available memory as last set, and the commit total at that moment.
  uint64_t availableBase = kDefaultAvailableMemory;
  uint64_t committedAtSet = 0;

  // What was set, less what has been committed since. Set to 32 MB while 10 MB were committed, a
  // total of 14 MB gives 32 + 10 - 14 = 28 MB. Freeing older pages can raise the figure above the
  // value set. The sum is signed so that a negative balance becomes 0 instead of wrapping to a
  // huge number.
  [[nodiscard]] uint64_t available() const {
    const int64_t value = static_cast<int64_t>(availableBase) + static_cast<int64_t>(committedAtSet) -
                          static_cast<int64_t>(committed);
    return value > 0 ? static_cast<uint64_t>(value) : 0;
  }
};

MemoryState& memory() {
  static MemoryState* m = new MemoryState();
  return *m;
}

bool hostProtection(DWORD flProtect, int& prot) {
  // Only PAGE_NOCACHE is ignored. Any other modifier bit stays in the value, matches no case and
  // is refused. PAGE_WRITECOPY gets plain read-write access.
  switch (flProtect & ~PAGE_NOCACHE) {
    case PAGE_NOACCESS:
      prot = PROT_NONE;
      return true;
    case PAGE_READONLY:
      prot = PROT_READ;
      return true;
    case PAGE_READWRITE:
    case PAGE_WRITECOPY:
      prot = PROT_READ | PROT_WRITE;
      return true;
    default:
      return false;  // executable memory is not offered
  }
}

// The region holding [address, address + size), or end().
std::map<uintptr_t, Region>::iterator findRegion(MemoryState& m, uintptr_t address, size_t size) {
  // upper_bound gives the first region that starts beyond the address, so the one before it is the
  // only candidate. With bases 0x10000 and 0x50000, address 0x20000 steps back to 0x10000, and the
  // size test then decides.
  auto it = m.regions.upper_bound(address);
  if (it == m.regions.begin()) return m.regions.end();
  --it;
  // The last term rejects a size that makes address + size wrap round to a small number.
  if (address < it->first || address + size > it->first + it->second.size || address + size < address) {
    return m.regions.end();
  }
  return it;
}

// Reserves a range aligned to the allocation granularity, inaccessible until committed.
void* reserveRange(size_t size) {
  // mmap aligns to host pages only, so one extra granule ensures that an aligned range fits. For
  // size 0x3000 and start 0x12000 the span ends at 0x25000; 0x20000 is kept, and the pieces before
  // it and from 0x23000 on are unmapped. The size must be whole pages for the second cut to be
  // valid.
  const size_t span = size + kGranularity;
  void* raw = mmap(nullptr, span, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kGranularity - 1) / kGranularity * kGranularity;
  if (aligned > start) munmap(raw, aligned - start);
  const uintptr_t end = start + span;
  if (end > aligned + size) munmap(reinterpret_cast<void*>(aligned + size), end - (aligned + size));
  return reinterpret_cast<void*>(aligned);
}

// Commits pages [first, last) of a region. Lock held. Fails without changing anything when the
// device lacks the memory.
bool commitPages(MemoryState& m, uintptr_t base, Region& r, size_t first, size_t last, int prot) {
  size_t fresh = 0;
  // Only pages not yet committed are charged: four pages with one already committed cost three.
  // Committing a page again just changes its protection.
  for (size_t p = first; p < last; ++p) fresh += r.committed[p] ? 0 : 1;
  const uint64_t bytes = static_cast<uint64_t>(fresh) * pageSize();
  if (bytes > m.available()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  void* address = reinterpret_cast<void*>(base + first * pageSize());
  if (mprotect(address, (last - first) * pageSize(), prot) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return false;
  }
  // Flags and total change only after the host call succeeded, so a refusal leaves the accounting
  // as it was.
  for (size_t p = first; p < last; ++p) r.committed[p] = true;
  m.committed += bytes;
  return true;
}

void decommitPages(MemoryState& m, uintptr_t base, Region& r, size_t first, size_t last) {
  void* address = reinterpret_cast<void*>(base + first * pageSize());
  const size_t length = (last - first) * pageSize();
  // Drop the contents (they read as zero when committed again) and take the access away.
  madvise(address, length, MADV_DONTNEED);
  mprotect(address, length, PROT_NONE);
  for (size_t p = first; p < last; ++p) {
    // Pages that were not committed are skipped in the total, so decommitting a range twice does
    // not credit it twice.
    if (r.committed[p]) m.committed -= pageSize();
    r.committed[p] = false;
  }
}

}  // namespace

void setAvailableMemory(uint64_t bytes) {
  MemoryState& m = memory();
  std::lock_guard lock(m.mutex);
  m.availableBase = bytes;
  // Taking the current total as the reference makes available() equal the given bytes right now,
  // however much is already committed.
  m.committedAtSet = m.committed;
}

}  // namespace platform

using namespace platform;

LPVOID VirtualAlloc(LPVOID lpAddress, SIZE_T dwSize, DWORD flAllocationType, DWORD flProtect) {
  int prot = 0;
  DWORD type = flAllocationType & ~MEM_TOP_DOWN;
  // A commit without an address reserves its own range, as on the device.
  if (type == MEM_COMMIT && !lpAddress) type |= MEM_RESERVE;
  if (!hostProtection(flProtect, prot)) {
    traceKernel(u"VirtualAlloc: only no-access, read-only and read-write pages are available");
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (dwSize == 0 || (type & ~(MEM_RESERVE | MEM_COMMIT)) != 0 || type == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  MemoryState& m = memory();
  std::lock_guard lock(m.mutex);
  const size_t page = pageSize();

  if (type & MEM_RESERVE) {
    if (lpAddress) {
      traceKernel(u"VirtualAlloc: reserving at a chosen address is not available on this device");
      SetLastError(ERROR_INVALID_ADDRESS);
      return nullptr;
    }
    // Rounded up to whole pages: with 4096-byte pages, 5000 bytes become 8192.
    const size_t size = (dwSize + page - 1) / page * page;
    void* base = reserveRange(size);
    if (!base) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    Region region{.size = size, .committed = std::vector<bool>(size / page, false)};
    if ((type & MEM_COMMIT) &&
        !commitPages(m, reinterpret_cast<uintptr_t>(base), region, 0, size / page, prot)) {
      // The region is not in the map yet and nothing was charged, so unmapping undoes everything;
      // commitPages has set the last error.
      munmap(base, size);
      return nullptr;
    }
    m.regions.emplace(reinterpret_cast<uintptr_t>(base), std::move(region));
    m.reserved += size;
    return base;
  }

  // MEM_COMMIT inside a reservation.
  const auto address = reinterpret_cast<uintptr_t>(lpAddress);
  // The range widens outward to whole pages. With 4096-byte pages, 2 bytes at offset 4095 commit
  // pages 0 and 1, and the caller gets the start of page 0 back, not the address it passed.
  const uintptr_t first = address / page * page;
  const uintptr_t last = (address + dwSize + page - 1) / page * page;
  auto it = findRegion(m, first, last - first);
  // A range that crosses from one reservation into the next also ends here, since a single region
  // must hold all of it.
  if (it == m.regions.end()) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return nullptr;
  }
  if (!commitPages(m, it->first, it->second, (first - it->first) / page, (last - it->first) / page, prot)) {
    return nullptr;
  }
  return reinterpret_cast<LPVOID>(first);
}

BOOL VirtualFree(LPVOID lpAddress, SIZE_T dwSize, DWORD dwFreeType) {
  if (dwFreeType != MEM_DECOMMIT && dwFreeType != MEM_RELEASE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  MemoryState& m = memory();
  std::lock_guard lock(m.mutex);
  const size_t page = pageSize();
  const auto address = reinterpret_cast<uintptr_t>(lpAddress);
  if (dwFreeType == MEM_RELEASE) {
    // Release needs the exact base of a reservation, so an address inside one is not found.
    auto it = m.regions.find(address);
    if (it == m.regions.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    if (dwSize != 0) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    for (bool c : it->second.committed) m.committed -= c ? page : 0;
    munmap(lpAddress, it->second.size);
    m.reserved -= it->second.size;
    m.regions.erase(it);
    return TRUE;
  }
  // Size 0 is looked up as one byte, which finds the region around the address; whether it is the
  // base is checked next.
  auto it = findRegion(m, address, dwSize == 0 ? 1 : dwSize);
  if (it == m.regions.end()) {
    SetLastError(ERROR_INVALID_ADDRESS);
    return FALSE;
  }
  if (dwSize == 0) {
    // The whole reservation, given by its base.
    if (address != it->first) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    decommitPages(m, it->first, it->second, 0, it->second.size / page);
    return TRUE;
  }
  // Region bounds lie on pages, so widening the range stays inside the region. Data that shares
  // the first or last page is dropped too.
  const uintptr_t first = address / page * page;
  const uintptr_t last = (address + dwSize + page - 1) / page * page;
  decommitPages(m, it->first, it->second, (first - it->first) / page,
                std::min<size_t>((last - it->first) / page, it->second.size / page));
  return TRUE;
}

void GlobalMemoryStatus(LPMEMORYSTATUS lpBuffer) {
  if (!lpBuffer) return;
  MemoryState& m = memory();
  std::lock_guard lock(m.mutex);
  const uint64_t available = m.available();
  // The total grows with an available figure set above 128 MB, which keeps the load from going
  // negative. With 32 MB available, the load is (128 - 32) * 100 / 128 = 75.
  const uint64_t total = std::max(kTotalPhysical, available);
  const auto clamp = [](uint64_t v) { return static_cast<DWORD>(std::min<uint64_t>(v, 0xFFFFFFFFu)); };
  lpBuffer->dwLength = sizeof(MEMORYSTATUS);
  lpBuffer->dwMemoryLoad = static_cast<DWORD>((total - available) * 100 / total);
  lpBuffer->dwTotalPhys = clamp(total);
  lpBuffer->dwAvailPhys = clamp(available);
  lpBuffer->dwTotalPageFile = 0;
  lpBuffer->dwAvailPageFile = 0;
  lpBuffer->dwTotalVirtual = clamp(kTotalVirtual);
  // Reservations are not limited by kTotalVirtual, so the remainder stops at 0 instead of
  // wrapping.
  lpBuffer->dwAvailVirtual = clamp(m.reserved < kTotalVirtual ? kTotalVirtual - m.reserved : 0);
}

void GetSystemInfo(LPSYSTEM_INFO lpSystemInfo) {
  if (!lpSystemInfo) return;
  *lpSystemInfo = SYSTEM_INFO{};
  lpSystemInfo->wProcessorArchitecture = PROCESSOR_ARCHITECTURE_ARM;
  // The host's page size, since commits and protection changes work in that unit.
  lpSystemInfo->dwPageSize = static_cast<DWORD>(pageSize());
  lpSystemInfo->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x10000));
  lpSystemInfo->lpMaximumApplicationAddress =
      reinterpret_cast<LPVOID>(static_cast<uintptr_t>(0x7FFFFFFFFFFFull));
  lpSystemInfo->dwActiveProcessorMask = 1;
  lpSystemInfo->dwNumberOfProcessors = 1;
  lpSystemInfo->dwProcessorType = 2577;  // an ARM core, as the device reports
  lpSystemInfo->dwAllocationGranularity = static_cast<DWORD>(kGranularity);
}
