// The operating system's version, as the Windows version call answers it. Kestrum runs on Linux, so
// the answer never claims a Windows platform: dwPlatformId is VER_PLATFORM_LINUX (outside the
// Windows identifiers 0 to 2) and the numbers are those of the running kernel (uname). Thread-safe.
#pragma once

#include "ole/types.h"

// The Windows identifiers callers compare with, and the one answered here.
inline constexpr DWORD VER_PLATFORM_WIN32s = 0;
inline constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
inline constexpr DWORD VER_PLATFORM_LINUX = 0x100;

// The Windows layout: five 32-bit numbers and a 128-unit text, 276 bytes in all.
struct OSVERSIONINFOW {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  OLECHAR szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOW) == 276);

// Fills `info` whose dwOSVersionInfoSize is sizeof(OSVERSIONINFOW): the kernel release's first
// three numbers ("6.1.0-18-amd64" gives 6, 1 and 0; a missing number is 0) as major, minor and
// build, VER_PLATFORM_LINUX, and an empty service-pack text. FALSE (nothing written) for a null
// `info`, another size, or when the kernel cannot be asked.
BOOL GetVersionExW(OSVERSIONINFOW* info);

// The numbers of a kernel release text as GetVersionExW reads them (exposed for tests).
void ParseKernelRelease(const char* release, DWORD* major, DWORD* minor, DWORD* build);
