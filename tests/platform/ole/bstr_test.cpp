#include "ole/bstr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

std::u16string Text(BSTR b) { return std::u16string(b, SysStringLen(b)); }

TEST(Bstr, LengthComesFromThePrefixNotTheTerminator) {
  BSTR b = SysAllocStringLen(u"a\0b\0", 4);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 4u);
  EXPECT_EQ(SysStringByteLen(b), 8u);
  EXPECT_EQ(Text(b), std::u16string(u"a\0b\0", 4));
  EXPECT_EQ(b[4], u'\0');  // terminated after the counted units

  BSTR copy = SysAllocString(b);  // stops at the first NUL
  EXPECT_EQ(Text(copy), u"a");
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
  EXPECT_EQ(Text(b), u"second, longer");
  ASSERT_TRUE(SysReAllocStringLen(&b, u"x\0y", 3));
  EXPECT_EQ(Text(b), std::u16string(u"x\0y", 3));
  ASSERT_TRUE(SysReAllocString(&b, nullptr));
  EXPECT_EQ(b, nullptr);
  ASSERT_TRUE(SysReAllocString(&b, u"again"));  // from null
  EXPECT_EQ(Text(b), u"again");
  SysFreeString(b);
  EXPECT_FALSE(SysReAllocString(nullptr, u"x"));
}

TEST(Bstr, RefusesLengthsPastTheBytePrefix) {
  EXPECT_EQ(SysAllocStringLen(nullptr, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(SysAllocStringByteLen(nullptr, 0xFFFFFFFFu), nullptr);
  BSTR b = SysAllocString(u"kept");
  EXPECT_FALSE(SysReAllocStringLen(&b, nullptr, 0xFFFFFFFFu));
  EXPECT_EQ(Text(b), u"kept");
  SysFreeString(b);
}

}  // namespace
