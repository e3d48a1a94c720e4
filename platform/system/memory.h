// Memory: the page size, the machine's memory status, zero-filled virtual memory blocks, and the
// C run-time's heap compaction and floating-point reset. Memory status comes from /proc/meminfo and
// /proc/self/status, unless a test has set a simulated status. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ole/types.h"

struct SYSTEM_INFO {
  DWORD dwPageSize;
  void* lpMinimumApplicationAddress;
  void* lpMaximumApplicationAddress;
  DWORD dwNumberOfProcessors;
  DWORD dwAllocationGranularity;  // the page size: mappings need no coarser alignment here
};

// Fills `info` (ignored when null).
void GetSystemInfo(SYSTEM_INFO* info);

using DWORDLONG = uint64_t;

// The 64-byte memory status record. Physical figures are the machine's RAM (available = what can be
// had without swapping); the page file is RAM plus swap; virtual figures are the process's address space
// (total = 128 TiB or the address-space limit, available = total minus the process's mapped size).
struct MEMORYSTATUSEX {
  DWORD dwLength;  // set to sizeof(MEMORYSTATUSEX) by the caller
  DWORD dwMemoryLoad;  // percent of physical memory in use
  DWORDLONG ullTotalPhys;
  DWORDLONG ullAvailPhys;
  DWORDLONG ullTotalPageFile;
  DWORDLONG ullAvailPageFile;
  DWORDLONG ullTotalVirtual;
  DWORDLONG ullAvailVirtual;
  DWORDLONG ullAvailExtendedVirtual;  // always 0
};
static_assert(sizeof(MEMORYSTATUSEX) == 64);

// Fills `status` and answers TRUE. FALSE (status untouched) when it is null, its dwLength is not
// sizeof(MEMORYSTATUSEX), or the system's figures cannot be read.
BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status);
// Test hook: GlobalMemoryStatusEx answers a copy of `status` (its dwLength is ignored) until it is
// called with null, which returns to the system's figures.
void SimulateMemoryStatus(const MEMORYSTATUSEX* status);

inline constexpr DWORD MEM_COMMIT = 0x1000;
inline constexpr DWORD MEM_RESERVE = 0x2000;
inline constexpr DWORD MEM_DECOMMIT = 0x4000;
inline constexpr DWORD MEM_RELEASE = 0x8000;
inline constexpr DWORD PAGE_READWRITE = 0x04;

// A new zero-filled read/write block of `bytes` (rounded up to pages). Supports only a null address,
// MEM_COMMIT (with or without MEM_RESERVE) and PAGE_READWRITE; null for anything else or when memory runs out.
void* VirtualAlloc(void* address, size_t bytes, DWORD allocationType, DWORD protect);
// Releases a whole block of VirtualAlloc: `bytes` 0 and MEM_RELEASE. FALSE for anything else.
BOOL VirtualFree(void* address, size_t bytes, DWORD freeType);

// Returns free heap memory to the system where it can; answers 0.
int _heapmin();
// Clears the floating-point exception flags that a failed computation may have left raised. The
// rounding mode and trap settings, which belong to the host program, are kept.
void _fpreset();
