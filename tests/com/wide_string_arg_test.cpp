/*
 * Checks that WideStringArg converts UTF-8 text to UTF-16 once, keeping the buffer for later
 * calls, and that wide text or a null pointer comes back as given.
 */
#include "com/wide_string_arg.h"

#include <gtest/gtest.h>

namespace {

TEST(WideStringArgTest, ConvertsNarrowTextOnceAndLeavesWideTextAlone) {
  WideStringArg narrow("Caf\xC3\xA9 \xF0\x9F\x8C\x8D");
  const OLECHAR* first = narrow.Wide();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::u16string(first), u"Caf\u00E9 \U0001F30D");
  EXPECT_EQ(narrow.Wide(), first) << "the same buffer on every call";

  const OLECHAR text[] = u"given";
  WideStringArg wide(text);
  EXPECT_EQ(wide.Wide(), text);
  EXPECT_EQ(WideStringArg(static_cast<const char*>(nullptr)).Wide(), nullptr);
}

}  // namespace
