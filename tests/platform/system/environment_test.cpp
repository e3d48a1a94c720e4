/*
 * Checks that environment variables arrive as UTF-16, with unset or impossible names told apart
 * from empty values.
 */
#include "system/environment.h"

#include <gtest/gtest.h>

#include "test_support/scoped_env.h"

namespace {

TEST(Environment, ReadsVariablesAsUtf16) {
  ScopedEnv env;
  // The literal is split because "e" is a hex digit and would otherwise extend the \x9F escape.
  env.Set("KESTRUM_TEST_VALUE", "fal\xC3\x9F" "e");
  env.Set("KESTRUM_TEST_EMPTY", "");
  env.Set("KESTRUM_TEST_BAD", "a\xFF");
  env.Set("KESTRUM_TEST_UNSET", std::nullopt);
  EXPECT_EQ(GetEnvironmentVariableW(u"KESTRUM_TEST_VALUE"), u"fal\u00DFe");
  EXPECT_EQ(GetEnvironmentVariableW(u"KESTRUM_TEST_EMPTY"), u"");
  EXPECT_EQ(GetEnvironmentVariableW(u"KESTRUM_TEST_BAD"), u"a\uFFFD");
  EXPECT_EQ(GetEnvironmentVariableW(u"KESTRUM_TEST_UNSET"), std::nullopt);
  EXPECT_EQ(GetEnvironmentVariableW(u""), std::nullopt);
  EXPECT_EQ(GetEnvironmentVariableW(u"KESTRUM_TEST_VALUE=x"), std::nullopt);
  // 20 units cover the 18-unit name, the NUL and the "x".
  EXPECT_EQ(GetEnvironmentVariableW(std::u16string_view(u"KESTRUM_TEST_VALUE\0x", 20)), std::nullopt);
}

}  // namespace
