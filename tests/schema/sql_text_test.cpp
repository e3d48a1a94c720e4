/*
 * Pins the exact SQL text produced for string literals, id lists and table names. Checks pass the
 * resulting String through Of to compare it with a plain UTF-16 literal, and a fake workspace
 * supplies the name rules by which the quoter splits a name into parts.
 */
#include "schema/sql_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/interface_ptr.h"
#include "schema/fake_workspace.h"
#include "schema/string_text_support.h"

namespace {

using schema_test::FakeSqlWorkspace;
using schema_test::Of;

TEST(SqlTextTest, TextLiteralsDoubleTheirQuotes) {
  EXPECT_EQ(Of(SqlTextLiteral(u"")), u"''");
  EXPECT_EQ(Of(SqlTextLiteral(u"O'Brien")), u"'O''Brien'");
  EXPECT_EQ(Of(SqlTextLiteral(u"'; DROP TABLE T; --")), u"'''; DROP TABLE T; --'");
  // The same doubling without the quotes around it.
  EXPECT_EQ(Of(SqlQuotesDoubled(u"")), u"");
  // Each quote is doubled on its own, so the pair at the end becomes four instead of passing as
  // already escaped.
  EXPECT_EQ(Of(SqlQuotesDoubled(u"O'Brien''")), u"O''Brien''''");
}

TEST(SqlTextTest, IdListsAreDecimalsBetweenCommas) {
  struct Case {
    std::vector<LONG> ids;
    // Goes in front of each item, after any comma: 5, 6, 5 with a blank gives " 5, 6, 5".
    const char16_t* beforeEach;
    const char16_t* list;
  } cases[] = {
      {{}, u" ", u""},
      {{7}, u"", u"7"},
      {{3, -1, 2147483647, -2147483647 - 1}, u"", u"3,-1,2147483647,-2147483648"},
      {{5, 6, 5}, u" ", u" 5, 6, 5"},
  };
  for (const Case& c : cases) EXPECT_EQ(Of(SqlIdList(c.ids, c.beforeEach)), c.list);
}

TEST(SqlTextTest, TableNamesAreDelimitedPartByPart) {
  InterfacePtr<ISqlNameRules> rules;
  rules.Attach(new FakeSqlWorkspace());
  const SqlNameQuoter quoter(rules.Get());
  struct Case {
    const char16_t* name;
    const char16_t* quoted;
  } cases[] = {
      {u"PARCELS", u"\"PARCELS\""},
      {u"GIS.PARCELS", u"\"GIS\".\"PARCELS\""},
      {u"DB.GIS.PARCELS", u"\"DB\".\"GIS\".\"PARCELS\""},
      {u"DB..PARCELS", u"\"DB\"..\"PARCELS\""},
      {u"A\"B", u"\"A\"\"B\""},
  };
  // The empty middle part of DB..PARCELS stays empty between its two periods.
  for (const Case& c : cases) EXPECT_EQ(Of(quoter.TableName(String(c.name))), c.quoted);

  // Without name rules the whole name is one identifier.
  EXPECT_EQ(Of(SqlNameQuoter(nullptr).TableName(String(u"GIS.PARCELS"))), u"\"GIS.PARCELS\"");
}

}  // namespace
