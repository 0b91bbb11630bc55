// Virtual memory against the simulated device's physical memory.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/kernel.h"
#include "platform/linux/kernel/device_control.h"

namespace {

class Memory : public ::testing::Test {
 protected:
  void TearDown() override { platform::setAvailableMemory(platform::kDefaultAvailableMemory); }
  static DWORD available() {
    MEMORYSTATUS status{};
    GlobalMemoryStatus(&status);
    return status.dwAvailPhys;
  }
};

TEST_F(Memory, ReserveThenCommitPiecesOfAPool) {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  const DWORD page = info.dwPageSize;
  ASSERT_GT(page, 0u);
  platform::setAvailableMemory(16 * page);
  // The pool of the application object: address space first, pages on demand.
  auto* pool = static_cast<BYTE*>(VirtualAlloc(nullptr, 0x800000, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(pool, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pool) % info.dwAllocationGranularity, 0u);
  EXPECT_EQ(available(), 16 * page);  // reserving costs nothing
  auto* first = static_cast<BYTE*>(VirtualAlloc(pool, page + 1, MEM_COMMIT, PAGE_READWRITE));
  ASSERT_EQ(first, pool);
  EXPECT_EQ(available(), 14 * page);  // rounded up to whole pages
  std::memset(first, 0xAB, 2 * page);
  // Committing again keeps the contents and costs nothing.
  EXPECT_EQ(VirtualAlloc(pool, page, MEM_COMMIT, PAGE_READWRITE), pool);
  EXPECT_EQ(pool[page - 1], 0xAB);
  EXPECT_EQ(available(), 14 * page);
  // More than the device has left fails and changes nothing.
  EXPECT_EQ(VirtualAlloc(pool + 2 * page, 15 * page, MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(available(), 14 * page);
  // Decommitted pages come back as zero.
  EXPECT_TRUE(VirtualFree(pool, 0, MEM_DECOMMIT));
  EXPECT_EQ(available(), 16 * page);
  ASSERT_EQ(VirtualAlloc(pool, page, MEM_COMMIT, PAGE_READWRITE), pool);
  EXPECT_EQ(pool[0], 0);
  // Outside the reservation, and a release that is not of a base.
  EXPECT_EQ(VirtualAlloc(pool + 0x800000, page, MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  EXPECT_FALSE(VirtualFree(pool + page, 0, MEM_RELEASE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
  EXPECT_FALSE(VirtualFree(pool, page, MEM_RELEASE));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(VirtualFree(pool, 0, MEM_RELEASE));
  EXPECT_EQ(available(), 16 * page);
  EXPECT_FALSE(VirtualFree(pool, 0, MEM_RELEASE));
}

TEST_F(Memory, CommitWithoutAddressAndBadRequests) {
  platform::setAvailableMemory(1 << 20);
  void* block = VirtualAlloc(nullptr, 100000, MEM_COMMIT, PAGE_READWRITE);
  ASSERT_NE(block, nullptr);
  static_cast<BYTE*>(block)[99999] = 1;
  EXPECT_LT(available(), (1u << 20) - 99999);
  EXPECT_EQ(VirtualAlloc(nullptr, 2 << 20, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_TRUE(VirtualFree(block, 0, MEM_RELEASE));
  EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_RESERVE, PAGE_READWRITE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_EXECUTE_READWRITE), nullptr);
  EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_DECOMMIT, PAGE_READWRITE), nullptr);
}

TEST_F(Memory, StatusReportsTheDeviceFigures) {
  platform::setAvailableMemory(3u << 20);
  MEMORYSTATUS status{};
  GlobalMemoryStatus(&status);
  EXPECT_EQ(status.dwLength, sizeof(MEMORYSTATUS));
  EXPECT_EQ(status.dwAvailPhys, 3u << 20);
  EXPECT_GE(status.dwTotalPhys, status.dwAvailPhys);
  EXPECT_LE(status.dwMemoryLoad, 100u);
  EXPECT_GT(status.dwMemoryLoad, 90u);  // 3 of 128 MiB left
  platform::setAvailableMemory(0);
  EXPECT_EQ(available(), 0u);
  EXPECT_EQ(VirtualAlloc(nullptr, 1, MEM_COMMIT, PAGE_READWRITE), nullptr);
}

}  // namespace
