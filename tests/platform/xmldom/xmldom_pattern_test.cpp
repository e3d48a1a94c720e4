// The pattern language's index predicates count from 0, XPath's from 1: the translation alone.
#include <gtest/gtest.h>

#include "xmldom/xmldom.h"
#include "xmldom/xmldom_pattern.h"

// Checks the functions that turn a selection pattern into XPath, quote a value for use in a
// pattern and test a name. They work on strings alone, so no document is created here. The tables
// pair an input with its exact output, or with null where it must be refused. The tests of the
// bounds build their input from the limits declared with the functions, so they follow a change of
// those limits.
TEST(XmlDomPattern, TranslatesIndexPredicatesOnly) {
  struct Case {
    const char* pattern;
    const char* xpath;  // null: refused
  } cases[] = {
      {"metadata/idinfo", "metadata/idinfo"},
      {"metadata/procstep[0]", "metadata/procstep[1]"},
      {"eainfo/detailed[0]/attr[12]/attrlabl", "eainfo/detailed[1]/attr[13]/attrlabl"},
      {"a[ 3 ]", "a[4]"},
      {"//*[@Sync]", "//*[@Sync]"},
      {"//*[@Sync = \"TRUE\"]", "//*[@Sync = \"TRUE\"]"},
      {"a/b[. = \"__NEW__\"]", "a/b[. = \"__NEW__\"]"},
      {"a[. = \"x[0]y\"]", "a[. = \"x[0]y\"]"},
      {"a[. = 'say \"[1]\"']", "a[. = 'say \"[1]\"']"},
      {"a[@k = \"1\" or @k = \"2\"][0]", "a[@k = \"1\" or @k = \"2\"][1]"},
      {"a[b[2]]/c", "a[b[3]]/c"},
      {"//comment()", "//comment()"},
      {"metadata/*[0]", "metadata/*[1]"},
      {"a[99999]", "a[100000]"},
      {"a[-1]", "a[-1]"},
      {"a[0", nullptr},
      {"a]0[", nullptr},
      {"a[. = \"open]", nullptr},
      {"a[. = 'x\"]", nullptr},
      {"a[99999999999999]", nullptr},
      {"a[(1]", nullptr},
      {"count(a[0])", "count(a[1])"},
      {"a)", nullptr},
  };
  // An index is raised by one at any depth, so "a[b[2]]/c" becomes "a[b[3]]/c", while "[0]" inside
  // a quoted string and "[-1]" stay as they are.
  for (const Case& c : cases) {
    std::string xpath;
    const bool ok = TranslatePattern(c.pattern, &xpath) == PatternTranslation::kDone;
    if (c.xpath) {
      EXPECT_TRUE(ok) << c.pattern;
      EXPECT_EQ(c.xpath, xpath) << c.pattern;
    } else {
      EXPECT_FALSE(ok) << c.pattern;
    }
  }
}

TEST(XmlDomPattern, RefusesPatternsBeyondTheBounds) {
  // Nested brackets: one pass, no recursion, refused past the bounds.
  std::string xpath;
  // Expects the length to be judged before the depth: 100,000 levels break both bounds and answer
  // kTooLong, while 30,000 are only too deep.
  for (size_t levels : {30000, 100000}) {
    const PatternTranslation expected = levels < 32768 ? PatternTranslation::kTooDeep : PatternTranslation::kTooLong;
    EXPECT_EQ(expected, TranslatePattern("a" + std::string(levels, '[') + std::string(levels, ']'), &xpath));
    EXPECT_EQ(expected, TranslatePattern(std::string(levels, '(') + std::string(levels, ')'), &xpath));
  }
  // Exactly the permitted nesting, with an index at its core that still becomes 1; one more
  // bracket around it is refused.
  const std::string nested = std::string(kMaxDomPatternNesting, '[') + "0" + std::string(kMaxDomPatternNesting, ']');
  ASSERT_EQ(PatternTranslation::kDone, TranslatePattern("a" + nested, &xpath));
  EXPECT_EQ("a" + std::string(kMaxDomPatternNesting, '[') + "1" + std::string(kMaxDomPatternNesting, ']'), xpath);
  EXPECT_EQ(PatternTranslation::kTooDeep, TranslatePattern("a[" + nested + "]", &xpath));
  // Long patterns: up to the bound, in time linear in their length (many predicates and blanks).
  std::string wide = "a";
  while (wide.size() + 6 <= kMaxDomPatternBytes) wide += "[ 0 ]";
  ASSERT_EQ(PatternTranslation::kDone, TranslatePattern(wide, &xpath));
  // Each "[ 0 ]" comes out as "[1]", without its blanks.
  EXPECT_EQ(0u, xpath.find("a[1][1]"));
  EXPECT_EQ(PatternTranslation::kTooLong, TranslatePattern(std::string(kMaxDomPatternBytes + 1, 'a'), &xpath));
}

TEST(XmlDomPattern, QuotesLiteralsAndChecksNames) {
  // An XPath literal cannot escape its own quote, so a value with both kinds is cut into pieces
  // for concat: a"b'c gives "a", then '"', then "b'c".
  struct Literal {
    const char* value;
    const char* quoted;
  } literals[] = {
      {"Image", "\"Image\""},
      {"", "\"\""},
      {"it's", "\"it's\""},
      {"say \"hi\"", "'say \"hi\"'"},
      {"a\"b'c", "concat(\"a\", '\"', \"b'c\")"},
      {"\"'\"", "concat('\"', \"'\", '\"')"},
  };
  for (const Literal& l : literals) EXPECT_EQ(l.quoted, QuotePatternLiteral(l.value)) << l.value;
  for (const char* good : {"Sync", "VornPropertyType", "xml:lang", "_a.b-c", "é"}) EXPECT_TRUE(IsPatternName(good)) << good;
  // Most of these would end the name inside a pattern and let the rest be read as syntax.
  for (const char* bad : {"", "1a", "a b", "a]", "a=\"x\"", "@a", "a/b"}) EXPECT_FALSE(IsPatternName(bad)) << bad;
}
