#include "wendle/hash_proc.h"

#include <gtest/gtest.h>

namespace {

// The values are fixed for good: hash-table order depends on them.
TEST(HashProc, KnownValues) {
  struct Case {
    const char16_t* text;
    uint32_t hash;
  };
  const Case cases[] = {{u"", 0x811C9DC5u}, {u"a", 0x2B24D044u}, {u"Parcels", 0x240EDE37u}, {u"Straße", 0x2A45436Bu}};
  for (const Case& c : cases) {
    EXPECT_EQ(HashProc(c.text), c.hash);
    EXPECT_EQ(HashProc(std::u16string_view(c.text)), c.hash);
  }
  EXPECT_EQ(HashProc(static_cast<const OLECHAR*>(nullptr)), 0x811C9DC5u);
  EXPECT_NE(HashProc(u"parcels"), HashProc(u"Parcels"));
}

}  // namespace
