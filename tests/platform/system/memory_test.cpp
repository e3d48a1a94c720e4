/*
 * Checks the memory calls: system information, memory status, whole-block allocation and the
 * floating-point reset. Memory status can be replaced by a simulated one, which stays in force
 * until it is withdrawn.
 */
#include "system/memory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cfenv>
#include <cstring>

namespace {

TEST(Memory, PageSizeIsTheSystems) {
  SYSTEM_INFO info{};
  GetSystemInfo(&info);
  EXPECT_EQ(info.dwPageSize, static_cast<DWORD>(sysconf(_SC_PAGESIZE)));
  EXPECT_GE(info.dwNumberOfProcessors, 1u);
}

TEST(Memory, StatusFromTheSystemOrTheSimulation) {
  MEMORYSTATUSEX status{};
  EXPECT_FALSE(GlobalMemoryStatusEx(&status));  // dwLength not set
  EXPECT_FALSE(GlobalMemoryStatusEx(nullptr));
  // The caller must state the structure's size first; without it the call fails.
  status.dwLength = sizeof status;
  ASSERT_TRUE(GlobalMemoryStatusEx(&status));
  EXPECT_GT(status.ullTotalPhys, 0u);
  EXPECT_LE(status.ullAvailPhys, status.ullTotalPhys);
  EXPECT_LE(status.dwMemoryLoad, 100u);
  EXPECT_GE(status.ullTotalPageFile, status.ullTotalPhys);
  EXPECT_GT(status.ullAvailVirtual, 0u);
  EXPECT_LT(status.ullAvailVirtual, status.ullTotalVirtual);  // this process maps something

  MEMORYSTATUSEX exhausted{};
  exhausted.dwMemoryLoad = 100;
  exhausted.ullTotalPhys = 1 << 30;
  // ullAvailPhys was left at 0, so readers now see no free physical memory. The caller's dwLength
  // is kept, although the simulated structure has 0 there.
  SimulateMemoryStatus(&exhausted);
  MEMORYSTATUSEX seen{};
  seen.dwLength = sizeof seen;
  ASSERT_TRUE(GlobalMemoryStatusEx(&seen));
  EXPECT_EQ(seen.ullAvailPhys, 0u);
  EXPECT_EQ(seen.dwMemoryLoad, 100u);
  EXPECT_EQ(seen.dwLength, sizeof seen);
  // Null returns to real figures; without this the simulation would reach later callers.
  SimulateMemoryStatus(nullptr);
  ASSERT_TRUE(GlobalMemoryStatusEx(&seen));
  EXPECT_GT(seen.ullAvailPhys, 0u);
}

TEST(Memory, VirtualBlocksAreZeroFilledAndReleasedOnce) {
  // The odd byte beyond 24,576 makes the size no multiple of a page.
  const size_t bytes = 3 * 8192 + 1;
  auto* block = static_cast<unsigned char*>(VirtualAlloc(nullptr, bytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  ASSERT_NE(block, nullptr);
  size_t nonzero = 0;
  for (size_t i = 0; i < bytes; ++i) nonzero += block[i] != 0;
  EXPECT_EQ(nonzero, 0u);
  std::memset(block, 0xAB, bytes);
  EXPECT_FALSE(VirtualFree(block, bytes, MEM_RELEASE));  // a size with MEM_RELEASE
  EXPECT_FALSE(VirtualFree(block, 0, MEM_DECOMMIT));
  EXPECT_TRUE(VirtualFree(block, 0, MEM_RELEASE));
  // A block already released, like an address never allocated, is refused rather than freed.
  EXPECT_FALSE(VirtualFree(block, 0, MEM_RELEASE));
  EXPECT_FALSE(VirtualFree(&nonzero, 0, MEM_RELEASE));

  int here = 0;
  EXPECT_EQ(VirtualAlloc(&here, 4096, MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_READWRITE), nullptr);
  EXPECT_EQ(VirtualAlloc(nullptr, 4096, MEM_COMMIT, 0x40), nullptr);
  // Rounding this size up to whole pages would overflow, so it must fail rather than yield a tiny
  // block.
  EXPECT_EQ(VirtualAlloc(nullptr, SIZE_MAX, MEM_COMMIT, PAGE_READWRITE), nullptr);
}

TEST(Memory, FpresetClearsRaisedExceptions) {
  std::feraiseexcept(FE_OVERFLOW | FE_INVALID);
  _fpreset();
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
  EXPECT_EQ(_heapmin(), 0);
}

}  // namespace
