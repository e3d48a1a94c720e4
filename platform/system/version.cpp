/*
 * Answers the Windows version query on Linux by asking uname for the kernel release and reading
 * its leading dotted numbers into the caller's structure.
 */
#include "system/version.h"

#include <sys/utsname.h>

#include <cctype>

void ParseKernelRelease(const char* release, DWORD* major, DWORD* minor, DWORD* build) {
  DWORD* numbers[] = {major, minor, build};
  for (DWORD* number : numbers) *number = 0;
  const char* at = release ? release : "";
  for (DWORD* number : numbers) {
    if (!std::isdigit(static_cast<unsigned char>(*at))) return;
    DWORD value = 0;
    while (std::isdigit(static_cast<unsigned char>(*at))) {
      // From 100000000 on, further digits are passed over instead of added, so the value stays
      // below 1000000000 and cannot overflow 32 bits.
      value = value < 100000000u ? value * 10 + DWORD(*at - '0') : value;
      ++at;
    }
    *number = value;
    if (*at != '.') return;
    ++at;
  }
}

BOOL GetVersionExW(OSVERSIONINFOW* info) {
  if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW)) return FALSE;
  utsname names{};
  if (uname(&names) != 0) return FALSE;
  ParseKernelRelease(names.release, &info->dwMajorVersion, &info->dwMinorVersion, &info->dwBuildNumber);
  info->dwPlatformId = VER_PLATFORM_LINUX;
  info->szCSDVersion[0] = 0;
  return TRUE;
}
