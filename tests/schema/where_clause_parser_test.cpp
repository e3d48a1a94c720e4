// ScanWhereColumnNames and ScanWhereOrderBy: where the column names and the ORDER BY tail of a
// clause stand, as the parser's scanner finds them.
#include "schema/where_clause_parser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace where_clause_parser_test {
namespace {

// The names `clause` holds, each written as "<qualifier>|<column>" from the spans.
std::vector<std::u16string> Names(std::u16string_view clause) {
  std::vector<WhereColumnSpan> spans;
  EXPECT_EQ(ScanWhereColumnNames(clause, spans), kWhereValid);
  std::vector<std::u16string> names;
  for (const WhereColumnSpan& span : spans)
    names.push_back(
        std::u16string(clause.substr(span.start, span.qualifierLength)) + u"|" +
        std::u16string(clause.substr(span.start + span.qualifierLength, span.length - span.qualifierLength)));
  return names;
}

TEST(ScanWhereColumnNamesTest, FindsColumnsOutsideLiteralsWithTheirQualifiers) {
  const struct {
    const char16_t* clause;
    std::vector<std::u16string> names;
  } cases[] = {
      {u"A = 1", {u"|A"}},
      {u"T.A = 'T.A' AND B <> 'it''s T.B'", {u"T.|A", u"|B"}},
      {u"\"T\".\"A\" >= 2 OR  T . B IS NULL", {u"\"T\".|\"A\"", u"T . |B"}},
      {u"UPPER(o.T.NAME) LIKE 'X%' ORDER BY C DESC", {u"o.T.|NAME", u"|C"}},
      {u"X IN (1, 2) AND DATE '2020-01-01' < D", {u"|X", u"|D"}},
      {u"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Names(c.clause), c.names);
}

TEST(ScanWhereColumnNamesTest, ALexicalErrorFindsNothing) {
  std::vector<WhereColumnSpan> spans{{1, 2, 0}};
  EXPECT_EQ(ScanWhereColumnNames(u"A = 'open", spans), kWhereSyntaxError);
  EXPECT_TRUE(spans.empty());
}

// ScanWhereOrderBy: where the ORDER BY tail starts and its keys when every item is a column.
TEST(ScanWhereOrderByTest, SplitsOffTheTailAndReadsItsColumns) {
  const struct {
    const char16_t* clause;
    size_t start;
    std::vector<std::u16string> keys;  // "-NAME" for a descending key
  } cases[] = {
      {u"A = 1", 5, {}},
      {u"A = 1 ORDER BY T.B DESC, \"C\" asc, D", 6, {u"-B", u"C", u"D"}},
      {u"order by S.T.B", 0, {u"B"}},
      {u"A = 1 ORDER BY 2", 6, {}},              // a column number: a tail without keys
      {u"A = 1 ORDER BY UPPER(B)", 6, {}},       // an expression too
      {u"A = 1 ORDER BY B LIMIT 2", 6, {}},      // and anything after the keys
      {u"A IN (SELECT B FROM T ORDER BY B)", 33, {}},  // inside parentheses: no tail
      {u"A = 'ORDER BY B'", 16, {}},                 // inside a literal neither
      {u"A = 'open ORDER BY B", 20, {}},             // a lexical error finds no tail
  };
  for (const auto& c : cases) {
    WhereOrderBy order;
    ScanWhereOrderBy(c.clause, order);
    std::vector<std::u16string> keys;
    for (const WhereOrderKey& key : order.keys) keys.push_back((key.descending ? u"-" : u"") + key.column);
    EXPECT_EQ(order.start, c.start) << testing::PrintToString(std::u16string(c.clause));
    EXPECT_EQ(keys, c.keys) << testing::PrintToString(std::u16string(c.clause));
  }
}

}  // namespace
}  // namespace where_clause_parser_test
