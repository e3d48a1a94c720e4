#include "ole/bstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/ole/bstr_text.h"

namespace {

TEST(Bstr, LengthComesFromThePrefixNotTheTerminator) {
  BSTR b = SysAllocStringLen(u"a\0b\0", 4);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 4u);
  EXPECT_EQ(SysStringByteLen(b), 8u);
  EXPECT_EQ(BstrText(b), std::u16string(u"a\0b\0", 4));
  EXPECT_EQ(b[4], u'\0');  // terminated after the counted units

  BSTR copy = SysAllocString(b);  // stops at the first NUL
  EXPECT_EQ(BstrText(copy), u"a");
  SysFreeString(copy);
  SysFreeString(b);
}

TEST(Bstr, OddByteLengthsKeepTheirBytesAndATerminator) {
  BSTR b = SysAllocStringByteLen("abc", 3);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringByteLen(b), 3u);
  EXPECT_EQ(SysStringLen(b), 1u);
  const char* bytes = reinterpret_cast<const char*>(b);
  EXPECT_EQ(std::memcmp(bytes, "abc", 3), 0);
  EXPECT_EQ(bytes[3], 0);
  EXPECT_EQ(b[2], u'\0');  // a whole NUL unit follows the odd byte
  SysFreeString(b);

  BSTR zeroed = SysAllocStringByteLen(nullptr, 5);
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(SysStringByteLen(zeroed), 5u);
  SysFreeString(zeroed);
}

TEST(Bstr, NullReadsAsEmpty) {
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  SysFreeString(nullptr);

  BSTR empty = SysAllocString(u"");  // an empty text is a real, distinct BSTR
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);
}

TEST(Bstr, ReAllocReplacesAndFreesTheOldText) {
  BSTR b = SysAllocString(u"first");
  ASSERT_TRUE(SysReAllocString(&b, u"second, longer"));
  EXPECT_EQ(BstrText(b), u"second, longer");
  ASSERT_TRUE(SysReAllocStringLen(&b, u"x\0y", 3));
  EXPECT_EQ(BstrText(b), std::u16string(u"x\0y", 3));
  ASSERT_TRUE(SysReAllocString(&b, nullptr));
  EXPECT_EQ(b, nullptr);
  ASSERT_TRUE(SysReAllocString(&b, u"again"));  // from null
  EXPECT_EQ(BstrText(b), u"again");
  SysFreeString(b);
  EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}

// A reallocation keeps to its text whichever way the block goes: grown, shrunk, zeroed without a
// text, and taken from the old string's own text.
TEST(Bstr, ReAllocTakesTextFromTheOldStringItself) {
  BSTR b = SysAllocString(u"abcdef");
  ASSERT_TRUE(SysReAllocStringLen(&b, b + 2, 3));
  EXPECT_EQ(BstrText(b), u"cde");
  ASSERT_TRUE(SysReAllocStringLen(&b, b, 3));
  EXPECT_EQ(BstrText(b), u"cde");
  ASSERT_TRUE(SysReAllocStringLen(&b, nullptr, 2));
  EXPECT_EQ(BstrText(b), std::u16string(2, u'\0'));
  ASSERT_TRUE(SysReAllocStringLen(&b, u"a longer text than any before", 29));
  EXPECT_EQ(BstrText(b), u"a longer text than any before");
  EXPECT_EQ(b[29], u'\0');
  ASSERT_TRUE(SysReAllocStringLen(&b, u"", 0));
  EXPECT_EQ(SysStringLen(b), 0u);
  EXPECT_EQ(b[0], u'\0');
  SysFreeString(b);
}

// Texts of about the same length, as a cursor refills a row's cell with, each read back whole with
// its length and terminator, shorter and longer ones alike.
TEST(Bstr, ReAllocOfAboutTheSameLengthKeepsEachText) {
  BSTR b = SysAllocString(u"even");
  for (const std::u16string text : {u"odd", u"edited", u"", u"even", u"a text of thirty-one characters", u"x"}) {
    ASSERT_TRUE(SysReAllocStringLen(&b, text.c_str(), UINT(text.size())));
    EXPECT_EQ(BstrText(b), text);
    EXPECT_EQ(SysStringLen(b), text.size());
    EXPECT_EQ(b[text.size()], u'\0') << text.size();
  }
  SysFreeString(b);
}

TEST(Bstr, RefusesLengthsPastTheBytePrefix) {
  EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
  BSTR b = SysAllocString(u"kept");
  EXPECT_FALSE(SysReAllocStringLen(&b, nullptr, 0xFFFFFFFFu));
  EXPECT_EQ(BstrText(b), u"kept");
  SysFreeString(b);
}

// Allocation, reallocation and freeing in random order over short and long lengths, against a model
// of each live BSTR's bytes: every block holds exactly its text (zeroes when allocated without one),
// its length and its NUL terminator. Threads free blocks that others allocated.
TEST(Bstr, BlocksHoldOnlyTheirText) {
  const auto churn = [](uint32_t seed, std::vector<std::pair<BSTR, std::string>>& live) {
    std::mt19937 random(seed);
    for (int op = 0; op < 5000; ++op) {
      const UINT bytes = random() % 4 ? UINT(random() % 300) : UINT(random() % 2000);
      std::string text(bytes, '\0');
      for (char& c : text) c = char('a' + random() % 26);
      const uint32_t pick = random() % 5;
      if (pick == 0 && !live.empty()) {  // free
        const size_t at = random() % live.size();
        SysFreeString(live[at].first);
        live.erase(live.begin() + long(at));
      } else if (pick == 1 && !live.empty()) {  // reallocate
        auto& [b, model] = live[random() % live.size()];
        text.resize(bytes & ~1u);
        ASSERT_TRUE(SysReAllocStringLen(&b, reinterpret_cast<const OLECHAR*>(text.data()), bytes / 2));
        model = text;
      } else {  // allocate, from a text or zeroed
        const bool zeroed = pick == 2;
        BSTR b = SysAllocStringByteLen(zeroed ? nullptr : text.data(), bytes);
        ASSERT_NE(b, nullptr);
        live.emplace_back(b, zeroed ? std::string(bytes, '\0') : text);
      }
      for (const auto& [b, model] : live) {
        ASSERT_EQ(SysStringByteLen(b), model.size());
        ASSERT_EQ(SysStringLen(b), model.size() / 2);
        ASSERT_EQ(std::memcmp(b, model.data(), model.size()), 0);
        ASSERT_EQ(b[(model.size() + 1) / 2], u'\0');
        ASSERT_EQ(reinterpret_cast<const char*>(b)[model.size()], '\0');
      }
      if (live.size() > 40) {
        SysFreeString(live.front().first);
        live.erase(live.begin());
      }
    }
  };
  std::vector<std::pair<BSTR, std::string>> made;
  churn(1, made);
  // Each thread takes over a share of the BSTRs made here and frees them among its own.
  std::vector<std::vector<std::pair<BSTR, std::string>>> lists(4);
  for (size_t i = 0; i < made.size(); ++i) lists[i % lists.size()].push_back(made[i]);
  std::vector<std::thread> threads;
  for (uint32_t t = 0; t < lists.size(); ++t) threads.emplace_back([&churn, &lists, t] { churn(10 + t, lists[t]); });
  for (std::thread& thread : threads) thread.join();
  for (const auto& list : lists)
    for (const auto& entry : list) SysFreeString(entry.first);
}

}  // namespace
