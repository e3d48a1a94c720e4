#include "system/time.h"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

namespace {

TEST(Time, LocalTimeFieldsMatchTheCLibrary) {
  // std::time may read a coarse clock that lags the precise one by a tick, so the fields match the
  // second it gives or the next.
  const std::time_t before = std::time(nullptr);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const auto fieldsOf = [](std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return std::vector<int>{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_wday,
                            local.tm_hour,        local.tm_min,     local.tm_sec};
  };
  const std::vector<int> got{now.wYear, now.wMonth, now.wDay, now.wDayOfWeek, now.wHour, now.wMinute, now.wSecond};
  EXPECT_TRUE(got == fieldsOf(before) || got == fieldsOf(before + 1) || got == fieldsOf(before + 2));
  EXPECT_LT(now.wMilliseconds, 1000);
  GetLocalTime(nullptr);
}

TEST(Time, SteadySecondsNeverGoBack) {
  const double a = SteadySeconds();
  const double b = SteadySeconds();
  EXPECT_GE(b, a);
}

}  // namespace
