/*
 * Checks how GUIDs are written as text, parsed, compared and created. The sample has sixteen
 * different bytes, so a conversion that swaps two of them cannot go unnoticed.
 */
#include "ole/guid.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr GUID kSample = MakeGuid("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9");

TEST(Guid, BracedTextRoundTrip) {
  // Two braces, 32 digits and four hyphens make 38 characters, and the terminator makes 39.
  // StringFromGUID2 counts the terminator in its result too.
  OLECHAR text[39];
  ASSERT_EQ(StringFromGUID2(kSample, text, 39), 39);
  EXPECT_EQ(std::u16string(text), u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9}");
  GUID back{};
  ASSERT_EQ(CLSIDFromString(text, &back), S_OK);
  EXPECT_EQ(back, kSample);
  ASSERT_EQ(CLSIDFromString(u"{0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9}", &back), S_OK);
  EXPECT_EQ(back, kSample);
}

TEST(Guid, RefusesMalformedTextAndSmallBuffers) {
  // One character short, as there is no room for the terminator; the result is then 0.
  OLECHAR text[38];
  EXPECT_EQ(StringFromGUID2(kSample, text, 38), 0);
  // In order: empty, without braces, one digit short, a digit that is not hexadecimal, a plus in
  // place of the first hyphen, and a plain name.
  const char16_t* bad[] = {u"", u"0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9", u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F}",
                           u"{0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8FG}", u"{0A1B2C3D+4E5F-6071-8293-A4B5C6D7E8F9}",
                           u"vornCore.Field"};
  for (auto* t : bad) {
    GUID g = kSample;
    EXPECT_EQ(CLSIDFromString(t, &g), CO_E_CLASSSTRING) << std::string(t, t + std::char_traits<char16_t>::length(t));
    // A refused text leaves the caller's value as it was.
    EXPECT_EQ(g, kSample);
  }
}

// Equal exactly when all 16 bytes are: a copy is equal, one bit changed anywhere makes it unequal, at
// compile time as at run time.
TEST(Guid, EqualExactlyWhenAllSixteenBytesAre) {
  static_assert(kSample == MakeGuid("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"));
  static_assert(!(kSample == MakeGuid("0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f8")));
  GUID copy{};
  std::memcpy(&copy, &kSample, sizeof copy);
  EXPECT_EQ(copy, kSample);
  for (size_t byte = 0; byte < sizeof(GUID); ++byte) {
    for (int bit = 0; bit < 8; ++bit) {
      GUID changed = kSample;
      auto* bytes = reinterpret_cast<uint8_t*>(&changed);
      // The exclusive or flips exactly one bit, so the two loops try 16 * 8 = 128 neighbours of
      // the sample.
      bytes[byte] = uint8_t(bytes[byte] ^ (1 << bit));
      EXPECT_FALSE(changed == kSample) << "byte " << byte << " bit " << bit;
      EXPECT_FALSE(IsEqualGUID(kSample, changed)) << "byte " << byte << " bit " << bit;
    }
  }
}

TEST(Guid, NewGuidsDifferAndCarryVersion4) {
  GUID a{}, b{};
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_NE(a, b);
  // The version is in the top four bits of Data3: 0x4ABC >> 12 is 4.
  EXPECT_EQ(a.Data3 >> 12, 4);
  EXPECT_EQ(CoCreateGuid(nullptr), E_POINTER);
}

}  // namespace
