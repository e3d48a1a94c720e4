/*
 * Checks the SQL text that restricts a query to a set of object IDs, either as a literal list or
 * as a subquery on a table of IDs, and the helpers that copy a filter and join such a clause to
 * its own. Tables and datasets come from one fake workspace owned by the fixture, whose delimiters
 * decide how names are quoted, so changing them in mid-test affects the clauses built afterwards.
 * Results are compared character by character, blanks included.
 */
#include "schema/id_set_where_clause.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "schema/fake_workspace.h"
#include "schema/string_text_support.h"
#include "wendle/bstring.h"

namespace {

using schema_test::FakeSqlWorkspace;
using schema_test::Of;
using schema_test::FakeTable;

class IdSetWhereClauseTest : public ::testing::Test {
 protected:
  InterfacePtr<IRowTable> Table(const char16_t* name, const char16_t* oidField) {
    InterfacePtr<IRowTable> table;
    table.Attach(new FakeTable(name, oidField, workspace.Get()));
    return table;
  }
  // A dataset here is a fake table asked for another interface. Its ID field stays empty because
  // the subquery builder is given its field names as arguments.
  InterfacePtr<IDataset> Dataset(const char16_t* name) {
    return InterfacePtr<IDataset>::ConstructQuery(Table(name, u""));
  }
  std::u16string WhereClause(IRowFilter* filter) {
    BString text;
    EXPECT_EQ(filter->WhereClause(&text), S_OK);
    // A null BSTR counts as empty text, so a literal takes its place before the string is built
    // from pointer and length.
    return std::u16string(text ? static_cast<BSTR>(text) : u"", text.Length());
  }

  // Must be declared before `workspace`, whose initializer queries it. The reference from new
  // belongs to the fixture and is given back in TearDown; the smart pointer holds a second one
  // until the members are destroyed.
  FakeSqlWorkspace* fake = new FakeSqlWorkspace();
  InterfacePtr<IWorkspace> workspace{InterfacePtr<IWorkspace>::ConstructQuery(fake)};
  void TearDown() override { fake->Release(); }
};

TEST_F(IdSetWhereClauseTest, IdListsAreWrittenToTheBlank) {
  struct Case {
    std::vector<LONG> ids;
    VARIANT_BOOL negate;
    const char16_t* expected;
  } cases[] = {
      {{}, VARIANT_FALSE, u"\"OBJECTID\" IN (  ) "},
      {{7}, VARIANT_FALSE, u"\"OBJECTID\" IN (  7 ) "},
      {{3, -1, 2147483647}, VARIANT_FALSE, u"\"OBJECTID\" IN (  3, -1, 2147483647 ) "},
      {{5, 6}, VARIANT_TRUE, u"\"OBJECTID\" NOT IN (  5, 6 ) "},
      {{5}, 1, u"\"OBJECTID\" NOT IN (  5 ) "},
  };
  // The blanks around the field name must not reach the quoted name: "  OBJECTID " is written as
  // "OBJECTID".
  auto table = Table(u"PARCELS", u"  OBJECTID ");
  for (const Case& c : cases) {
    // Old text shows that the builder replaces the clause instead of adding to it.
    String clause(u"stale");
    // For the empty list the count is 0 and data() may be null. In the last case negate is 1, not
    // VARIANT_TRUE, which is -1, and it still gives NOT IN.
    EXPECT_EQ(BuildIdListClause(table.Get(), LONG(c.ids.size()), c.ids.data(), c.negate, &clause), S_OK);
    EXPECT_EQ(Of(clause), c.expected);
  }
}

TEST_F(IdSetWhereClauseTest, SubqueriesSelectFromTheIdTable) {
  auto table = Table(u"PARCELS", u" OBJECTID");
  String clause;
  ASSERT_EQ(BuildIdSubqueryClause(table.Get(), Dataset(u"SelectedObjects").Get(), String(u"ObjectID"),
                                  String(u"SelectionID"), 12, VARIANT_FALSE, &clause),
            S_OK);
  EXPECT_EQ(Of(clause),
            u"\"OBJECTID\" IN ( SELECT \"ObjectID\" FROM \"SelectedObjects\" WHERE \"SelectionID\" = 12 ) ");
  // A qualified name is quoted part by part, so GIS.SelectedObjects becomes
  // "GIS"."SelectedObjects" and not one name with a dot in it. The two blanks after NOT belong to
  // the expected text.
  ASSERT_EQ(BuildIdSubqueryClause(table.Get(), Dataset(u"GIS.SelectedObjects").Get(), String(u"ObjectID"),
                                  String(u"SelectionID"), -4, VARIANT_TRUE, &clause),
            S_OK);
  EXPECT_EQ(Of(clause),
            u"\"OBJECTID\" NOT  IN ( SELECT \"ObjectID\" FROM \"GIS\".\"SelectedObjects\" "
            u"WHERE \"SelectionID\" = -4 ) ");
}

TEST_F(IdSetWhereClauseTest, NamesCannotBreakOutOfTheirDelimiters) {
  // The quote inside the name is doubled, so the name ID" OR 1=1 -- stays a single identifier up
  // to the final quote.
  auto table = Table(u"T", u"ID\" OR 1=1 --");
  const LONG id = 1;
  String clause;
  ASSERT_EQ(BuildIdListClause(table.Get(), 1, &id, VARIANT_FALSE, &clause), S_OK);
  EXPECT_EQ(Of(clause), u"\"ID\"\" OR 1=1 --\" IN (  1 ) ");

  // Other delimiters of the dialect, and none.
  fake->openDelimiter = u"[";
  fake->closeDelimiter = u"]";
  // Now only the closing bracket is doubled: Sel]x becomes [Sel]]x], while the double quote in the
  // field name is an ordinary character and stays single.
  ASSERT_EQ(BuildIdSubqueryClause(table.Get(), Dataset(u"Sel]x").Get(), String(u"A"), String(u"B"), 1,
                                  VARIANT_FALSE, &clause),
            S_OK);
  EXPECT_EQ(Of(clause), u"[ID\" OR 1=1 --] IN ( SELECT [A] FROM [Sel]]x] WHERE [B] = 1 ) ");
  fake->openDelimiter = fake->closeDelimiter = u"";
  ASSERT_EQ(BuildIdListClause(Table(u"T", u"OID").Get(), 1, &id, VARIANT_FALSE, &clause), S_OK);
  EXPECT_EQ(Of(clause), u"OID IN (  1 ) ");

  // A table whose workspace cannot be had gets the standard double quotes.
  InterfacePtr<IRowTable> alone;
  alone.Attach(new FakeTable(u"T", u"OID", nullptr));
  ASSERT_EQ(BuildIdListClause(alone.Get(), 1, &id, VARIANT_FALSE, &clause), S_OK);
  EXPECT_EQ(Of(clause), u"\"OID\" IN (  1 ) ");
}

TEST_F(IdSetWhereClauseTest, AppendedClausesCannotBeEscapedByAnOr) {
  InterfacePtr<IRowFilter> filter;
  ASSERT_EQ(CopyQueryFilter(nullptr, filter.Reset()), S_OK);
  const String clause(u"\"OBJECTID\" IN (  1, 2 ) ");
  // The new filter has no clause yet, so the text goes in alone, without parentheses or AND.
  ASSERT_EQ(AppendWhereClause(filter.Get(), clause), S_OK);
  EXPECT_EQ(WhereClause(filter.Get()), u"\"OBJECTID\" IN (  1, 2 ) ");

  filter->SetWhereClause(BString(u"A = 1 OR B = 2"));
  ASSERT_EQ(AppendWhereClause(filter.Get(), clause), S_OK);
  // AND binds more tightly than OR. Without the first pair of parentheses the condition would mean
  // A = 1 OR (B = 2 AND ...), and rows with A = 1 would pass whatever their ID.
  EXPECT_EQ(WhereClause(filter.Get()), u"( A = 1 OR B = 2 ) AND  ( \"OBJECTID\" IN (  1, 2 )  )");
  EXPECT_EQ(AppendWhereClause(nullptr, clause), E_POINTER);
}

TEST_F(IdSetWhereClauseTest, CopiedFiltersAreTheCallersOwn) {
  InterfacePtr<IRowFilter> fresh;
  ASSERT_EQ(CopyQueryFilter(nullptr, fresh.Reset()), S_OK);
  EXPECT_EQ(WhereClause(fresh.Get()), u"");

  InterfacePtr<ISpatialRowFilter> source;
  ASSERT_EQ(source.CreateInstance(CLSID_SpatialFilter, nullptr, CLSCTX_INPROC_SERVER), S_OK);
  source->SetWhereClause(BString(u"A = 1"));
  InterfacePtr<IRowFilter> copy;
  ASSERT_EQ(CopyQueryFilter(source.Get(), copy.Reset()), S_OK);
  // The copy keeps the kind of its source: a spatial filter stays one, although it is passed and
  // returned as a plain row filter.
  EXPECT_TRUE(InterfacePtr<ISpatialRowFilter>::ConstructQuery(copy));
  copy->SetWhereClause(BString(u"B = 2"));
  EXPECT_EQ(WhereClause(source.Get()), u"A = 1");

  // A dummy address that is never followed; it shows that a failed copy, here of an object that is
  // no filter, sets the output to null.
  IRowFilter* none = reinterpret_cast<IRowFilter*>(1);
  EXPECT_EQ(CopyQueryFilter(workspace.Get(), &none), E_FAIL);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(CopyQueryFilter(nullptr, nullptr), E_POINTER);
}

}  // namespace
