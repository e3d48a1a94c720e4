/*
 * Checks the system's version query against what uname reports, and the parser of kernel release
 * strings against a table. The first test passes uname's release through that same parser, so it
 * shows only that the two agree; the table pins down what the parser answers.
 */
#include "system/version.h"

#include <gtest/gtest.h>
#include <sys/utsname.h>

namespace {

TEST(Version, ReportsTheKernelAndNeverAWindowsPlatform) {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = sizeof info;
  // Filled beforehand, so the empty text expected below must have been written by the call.
  info.szCSDVersion[0] = u'x';
  ASSERT_TRUE(GetVersionExW(&info));
  EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_LINUX);
  EXPECT_GT(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(info.szCSDVersion[0], u'\0');
  utsname names{};
  ASSERT_EQ(uname(&names), 0);
  DWORD major = 0, minor = 0, build = 0;
  ParseKernelRelease(names.release, &major, &minor, &build);
  EXPECT_EQ(info.dwMajorVersion, major);
  EXPECT_EQ(info.dwMinorVersion, minor);
  EXPECT_EQ(info.dwBuildNumber, build);
}

TEST(Version, RefusesAWrongSizeOrNoStructure) {
  OSVERSIONINFOW info{};
  info.dwOSVersionInfoSize = 148;  // the older, shorter layout
  // A mark that a refused call must leave as it is.
  info.dwMajorVersion = 77;
  EXPECT_FALSE(GetVersionExW(&info));
  EXPECT_EQ(info.dwMajorVersion, 77u);
  EXPECT_FALSE(GetVersionExW(nullptr));
}

TEST(Version, ReadsTheFirstThreeNumbersOfARelease) {
  struct Case {
    const char* release;
    DWORD major, minor, build;
  } cases[] = {
      {"6.1.0-18-amd64", 6, 1, 0},
      {"5.15.153.1-microsoft-standard", 5, 15, 153},
      {"4.19", 4, 19, 0},
      {"6", 6, 0, 0},
      {"rc-6.1", 0, 0, 0},
      {"", 0, 0, 0},
  };
  for (const Case& c : cases) {
    // Starting from 9 shows that numbers a release lacks are written as 0: "4.19" gives 4, 19, 0.
    DWORD major = 9, minor = 9, build = 9;
    ParseKernelRelease(c.release, &major, &minor, &build);
    EXPECT_EQ(major, c.major) << c.release;
    EXPECT_EQ(minor, c.minor) << c.release;
    EXPECT_EQ(build, c.build) << c.release;
  }
}

}  // namespace
