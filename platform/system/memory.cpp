/*
 * Answers Windows-style memory calls from sysconf, /proc, getrlimit and mmap. One shared state,
 * guarded by its mutex, holds the simulated status and the mapped size of each live block.
 * GlobalMemoryStatusEx looks for a simulated status first and reads the system's figures only
 * after releasing the lock. VirtualAlloc records the size of what it maps because VirtualFree is
 * given only the address, while munmap needs the length as well.
 */
#include "system/memory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cfenv>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

namespace {

constexpr DWORDLONG kAddressSpace = DWORDLONG{1} << 47;  // the user half of a 48-bit address space

struct MemoryState {
  std::mutex mutex;
  std::optional<MEMORYSTATUSEX> simulated;
  // Keyed by start address, so VirtualFree finds nothing for an address inside a block.
  std::map<void*, size_t> blocks;  // VirtualAlloc blocks and their mapped sizes
};

// Never destroyed: blocks may be freed during the process's static clean-up.
MemoryState& State() {
  static MemoryState* state = new MemoryState;
  return *state;
}

size_t PageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }

// The "<key>: <n> kB" figures of a /proc file, in bytes.
std::map<std::string, DWORDLONG> ReadKilobyteFigures(const char* path) {
  std::map<std::string, DWORDLONG> figures;
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string key;
    DWORDLONG kilobytes = 0;
    std::string unit;
    // "MemTotal: 2048 kB" is stored as MemTotal = 2097152. Lines of another shape are skipped, and
    // a file that cannot be opened leaves the map empty.
    if (fields >> key >> kilobytes >> unit && unit == "kB" && key.ends_with(':')) {
      key.pop_back();
      figures[key] = kilobytes * 1024;
    }
  }
  return figures;
}

DWORDLONG AddressSpace() {
  rlimit limit;
  // The soft limit counts only when it is below the 128 TiB default.
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < kAddressSpace) {
    return limit.rlim_cur;
  }
  return kAddressSpace;
}

std::optional<MEMORYSTATUSEX> SystemMemoryStatus() {
  auto machine = ReadKilobyteFigures("/proc/meminfo");
  const DWORDLONG total = machine["MemTotal"];
  // Zero means the figure could not be read; leaving here also keeps the division below from
  // dividing by zero.
  if (total == 0) return std::nullopt;
  // Older kernels report no MemAvailable, so free memory stands in for it. The key is tested with
  // count because operator[] would insert a zero.
  const DWORDLONG available = machine.count("MemAvailable") ? machine["MemAvailable"] : machine["MemFree"];
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  status.ullTotalPhys = total;
  // The cap keeps the unsigned subtraction below from wrapping.
  status.ullAvailPhys = std::min(available, total);
  // Multiplying first keeps the fraction: 250 available of 1000 gives 750 * 100 / 1000 = 75.
  status.dwMemoryLoad = static_cast<DWORD>((total - status.ullAvailPhys) * 100 / total);
  status.ullTotalPageFile = total + machine["SwapTotal"];
  status.ullAvailPageFile = status.ullAvailPhys + machine["SwapFree"];
  status.ullTotalVirtual = AddressSpace();
  const DWORDLONG mapped = ReadKilobyteFigures("/proc/self/status")["VmSize"];
  status.ullAvailVirtual = mapped < status.ullTotalVirtual ? status.ullTotalVirtual - mapped : 0;
  return status;
}

}  // namespace

void GetSystemInfo(SYSTEM_INFO* info) {
  if (!info) return;
  const size_t page = PageSize();
  info->dwPageSize = static_cast<DWORD>(page);
  info->lpMinimumApplicationAddress = reinterpret_cast<void*>(page);
  // With 4096-byte pages this is 0x7FFFFFFFEFFF, the last byte before the top page of the user
  // half.
  info->lpMaximumApplicationAddress = reinterpret_cast<void*>(kAddressSpace - page - 1);
  // hardware_concurrency may answer 0 when the count is unknown.
  info->dwNumberOfProcessors = std::max(1u, std::thread::hardware_concurrency());
  info->dwAllocationGranularity = static_cast<DWORD>(page);
}

BOOL GlobalMemoryStatusEx(MEMORYSTATUSEX* status) {
  if (!status || status->dwLength != sizeof(MEMORYSTATUSEX)) return FALSE;
  {
    MemoryState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.simulated) {
      *status = *state.simulated;
      // The copy brought along the simulated record's dwLength, which its setter need not have
      // filled in.
      status->dwLength = sizeof(MEMORYSTATUSEX);
      return TRUE;
    }
  }
  const auto system = SystemMemoryStatus();
  if (!system) return FALSE;
  *status = *system;
  return TRUE;
}

void SimulateMemoryStatus(const MEMORYSTATUSEX* status) {
  MemoryState& state = State();
  std::lock_guard lock(state.mutex);
  state.simulated = status ? std::optional<MEMORYSTATUSEX>(*status) : std::nullopt;
}

void* VirtualAlloc(void* address, size_t bytes, DWORD allocationType, DWORD protect) {
  if (address || bytes == 0 || protect != PAGE_READWRITE || (allocationType & ~(MEM_COMMIT | MEM_RESERVE)) != 0 ||
      !(allocationType & MEM_COMMIT)) {
    return nullptr;
  }
  const size_t page = PageSize();
  // Keeps the rounding below from overflowing.
  if (bytes > SIZE_MAX - page) return nullptr;
  // With 4096-byte pages, 5000 bytes become 9095 / 4096 * 4096 = 8192.
  const size_t mapped = (bytes + page - 1) / page * page;
  void* block = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) return nullptr;
  MemoryState& state = State();
  std::lock_guard lock(state.mutex);
  state.blocks[block] = mapped;
  return block;
}

BOOL VirtualFree(void* address, size_t bytes, DWORD freeType) {
  if (bytes != 0 || freeType != MEM_RELEASE) return FALSE;
  MemoryState& state = State();
  std::lock_guard lock(state.mutex);
  const auto it = state.blocks.find(address);
  if (it == state.blocks.end()) return FALSE;
  // Unmapping and erasing share one hold of the lock. Once unmapped, the address may be given to
  // another thread's VirtualAlloc, whose new record a later erase would remove.
  munmap(it->first, it->second);
  state.blocks.erase(it);
  return TRUE;
}

int _heapmin() {
  // The result only tells whether memory was given back, so it is not passed on.
  malloc_trim(0);
  return 0;
}

void _fpreset() { std::feclearexcept(FE_ALL_EXCEPT); }
