/*
 * Splits sample texts with DelimitedList and compares the items: n delimiters give n + 1 items,
 * empty ones included, while empty text gives none.
 */
#include "wendle/delimited_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(DelimitedList, SplitsAtEveryDelimiter) {
  struct Case {
    const char16_t* text;
    OLECHAR delimiter;
    BOOL trim;
    std::vector<std::u16string> items;
  };
  const Case cases[] = {
      {u"OBJECTID,SHAPE,NAME", u',', TRUE, {u"OBJECTID", u"SHAPE", u"NAME"}},
      {u" a , b\t,c ", u',', TRUE, {u"a", u"b", u"c"}},
      {u" a , b ", u',', FALSE, {u" a ", u" b "}},
      {u"a,,b", u',', TRUE, {u"a", u"", u"b"}},
      {u"a, ,b,", u',', TRUE, {u"a", u"", u"b", u""}},
      {u",", u',', FALSE, {u"", u""}},
      {u"", u',', TRUE, {}},
      {u"   ", u',', TRUE, {u""}},
      {u"single", u',', TRUE, {u"single"}},
      {u"x;y,z", u';', TRUE, {u"x", u"y,z"}},
  };
  for (const Case& c : cases) {
    DelimitedList list(c.text, c.delimiter, c.trim);
    // The count must match before the loop, which uses it to index the expected items.
    ASSERT_EQ(list.Count(), LONG(c.items.size())) << String(c.text).ToUtf8();
    for (LONG i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Item(i).View(), c.items[size_t(i)]);
    // An index just outside the list, on either side, gives an empty string instead of failing.
    EXPECT_TRUE(list.Item(list.Count()).IsEmpty());
    EXPECT_TRUE(list.Item(-1).IsEmpty());
  }
}

}  // namespace
