// ScanWhereColumnNames: where the column names of a clause stand, as the parser's scanner finds
// them.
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

}  // namespace
}  // namespace where_clause_parser_test
