#include "system/time.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

TEST(Time, LocalTimeFieldsMatchTheCLibrary) {
  SYSTEMTIME now{};
  std::time_t before = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {  // retry when a second turned meanwhile
    before = std::time(nullptr);
    GetLocalTime(&now);
    if (std::time(nullptr) == before) break;
  }
  std::tm local{};
  localtime_r(&before, &local);
  EXPECT_EQ(now.wYear, local.tm_year + 1900);
  EXPECT_EQ(now.wMonth, local.tm_mon + 1);
  EXPECT_EQ(now.wDay, local.tm_mday);
  EXPECT_EQ(now.wDayOfWeek, local.tm_wday);
  EXPECT_EQ(now.wHour, local.tm_hour);
  EXPECT_EQ(now.wMinute, local.tm_min);
  EXPECT_EQ(now.wSecond, local.tm_sec);
  EXPECT_LT(now.wMilliseconds, 1000);
  GetLocalTime(nullptr);
}

TEST(Time, SteadySecondsNeverGoBack) {
  const double a = SteadySeconds();
  const double b = SteadySeconds();
  EXPECT_GE(b, a);
}

}  // namespace
