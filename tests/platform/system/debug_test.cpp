/*
 * Checks the sink that gathers OutputDebugStringW texts; its content outlives a test, so each one
 * clears it first.
 */
#include "system/debug.h"

#include <gtest/gtest.h>

namespace {

TEST(Debug, SinkCollectsTextsUntilCleared) {
  ClearDebugOutput();
  OutputDebugStringW(u"Kestrum.DLL Initializing!\n");
  OutputDebugStringW(nullptr);
  OutputDebugStringW(u"\u00E9\n");
  EXPECT_EQ(DebugOutput(), u"Kestrum.DLL Initializing!\n\u00E9\n");
  ClearDebugOutput();
  EXPECT_EQ(DebugOutput(), u"");
}

TEST(Debug, SinkKeepsTheMostRecentText) {
  ClearDebugOutput();
  const std::u16string block(1000, u'x');
  for (int i = 0; i < 100; ++i) OutputDebugStringW(block.c_str());
  OutputDebugStringW(u"last");
  const std::u16string text = DebugOutput();
  // 100 * 1000 + 4 units were written, so the oldest 34,468 are gone.
  EXPECT_EQ(text.size(), 64u * 1024);
  EXPECT_TRUE(text.ends_with(u"xlast"));
  ClearDebugOutput();
}

}  // namespace
