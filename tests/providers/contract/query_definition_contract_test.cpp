// Query definitions, on each provider: tables joined through the where clause with sub-fields
// qualified by table, the cursor's fields named and typed by their sources (an expression by its
// value), the refusals of a bad clause and of text after ";", and a definition stored and read
// back through a fresh workspace.
#include <string>
#include <vector>

#include "interfaces/provider.h"
#include "interfaces/tables.h"
#include "ole/stream.h"
#include "parcels_and_owners_fixture.h"
#include "wendle/duplicable.h"
#include "wendle/persistence.h"

namespace {

using sqlite_test::As;
using sqlite_test::PendingError;
using sqlite_test::RowTexts;
using sqlite_test::ValueOf;

class QueryDefinitionContractTest : public contract_test::ParcelsAndOwnersTest {
 protected:
  // Every row of the query (RowTexts).
  static std::vector<std::u16string> Rows(IQueryDefinition* query) {
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(query->Evaluate(cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return cursor ? RowTexts(cursor.Get()) : std::vector<std::u16string>{};
  }
};

TEST_P(QueryDefinitionContractTest, JoinsTablesWithQualifiedSubFieldsTypedByTheirSources) {
  auto query = Query(workspace_, u"Parcels P, Owners O", u"P.NAME, O.OWNER, O.SHARE, P.ID",
                     u"P.ID = O.PARCELID AND O.OWNER <> 'Jones' ORDER BY O.OBJECTID");
  EXPECT_EQ(Rows(query.Get()), (std::vector<std::u16string>{u"North|Smith|1|10", u"South|Brown|0.75|20"}));
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(query->Evaluate(cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  const std::pair<const char16_t*, LONG> lookups[] = {{u"P.NAME", 0}, {u"o.owner", 1}, {u"P.ID", 3}, {u"NAME", -1}};
  for (const auto& [name, position] : lookups) {
    LONG found = -2;
    EXPECT_EQ(cursor->FindField(BString(name), &found), S_OK);
    EXPECT_EQ(found, position) << Utf16ToUtf8(name);
  }
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  const VARTYPE types[] = {VT_BSTR, VT_BSTR, VT_R8, VT_I4};
  for (LONG i = 0; i < LONG(std::size(types)); ++i) EXPECT_EQ(ValueOf(row.Get(), i).vt, types[i]) << i;
  EXPECT_EQ(row->Store(), E_FAIL);  // a query's rows are read-only
  PendingError();
  // Every field of both tables, and a table joined under its own name.
  auto all = Query(workspace_, u"Parcels, Owners", u"*", u"Parcels.ID = Owners.PARCELID AND Owners.SHARE < 0.5");
  EXPECT_EQ(Rows(all.Get()), (std::vector<std::u16string>{u"2|20|South|2|20|Jones|0.25"}));
  // An expression reads by its value: an aggregate's count as an integer, a sum as a number.
  auto totals = Query(workspace_, u"Owners", u"COUNT(*), SUM(SHARE)", u"PARCELID = 20");
  InterfacePtr<IRowCursor> counted;
  ASSERT_EQ(totals->Evaluate(counted.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(counted->NextRow(row.Reset()), S_OK);
  EXPECT_EQ(ValueOf(row.Get(), 0).vt, VT_I4);
  EXPECT_EQ(ValueOf(row.Get(), 0).lVal, 2);
  EXPECT_EQ(ValueOf(row.Get(), 1).vt, VT_R8);
  EXPECT_EQ(ValueOf(row.Get(), 1).dblVal, 1.0);
}

TEST_P(QueryDefinitionContractTest, BadClausesAndTextAfterASemicolonAreRefusedAndReported) {
  struct Case {
    const char16_t* subFields;
    const char16_t* where;
    HRESULT code;
  } cases[] = {
      {u"P.NAME", u"P.ID = = 1", kInvalidSql},
      {u"P.NAME", u"P.ID = 10; DELETE FROM Owners", kInvalidSql},
      {u"P.NAME; DELETE FROM Owners", u"", kInvalidSql},
      {u"P.NOSUCH", u"", kInvalidSql},
      {u"P.NAME", u"P.NOSUCH = 1", kInvalidSql},
      // An unpaired surrogate, which read as U+FFFD would match or write another text.
      {u"P.NAME", u"P.NAME = 'North\xD800'", kInvalidSql},
      {u"P.NAME, 'x\xD800'", u"", kInvalidSql},
  };
  for (const Case& c : cases) {
    auto query = Query(workspace_, u"Parcels P", c.subFields, c.where);
    InterfacePtr<IRowCursor> cursor;
    EXPECT_EQ(query->Evaluate(cursor.Reset()), c.code) << Utf16ToUtf8(c.subFields) << " " << Utf16ToUtf8(c.where);
    EXPECT_FALSE(cursor);
    EXPECT_FALSE(PendingError().empty()) << Utf16ToUtf8(c.where);
  }
  InterfacePtr<IRowCursor> cursor;
  EXPECT_EQ(Query(workspace_, u"Parcels, Missing", u"*", u"")->Evaluate(cursor.Reset()), kTableNotFound);
  EXPECT_FALSE(PendingError().empty());
  EXPECT_EQ(Query(workspace_, u"", u"*", u"")->Evaluate(cursor.Reset()), E_FAIL);
  PendingError();
  // A table name with an unpaired surrogate reaches no table named with U+FFFD in its place.
  ASSERT_EQ(workspace_->ExecuteSQL(BString(u"CREATE TABLE \"owners\uFFFD\" (n integer)")), S_OK);
  EXPECT_TRUE(FAILED(Query(workspace_, u"owners\xD800", u"*", u"")->Evaluate(cursor.Reset())));
  EXPECT_FALSE(cursor);
  EXPECT_FALSE(PendingError().empty());
  EXPECT_EQ(Rows(Query(workspace_, u"Owners", u"OWNER", u"").Get()).size(), 3u);  // nothing was deleted
}

TEST_P(QueryDefinitionContractTest, AStoredDefinitionReadsTheSameThroughAFreshWorkspace) {
  auto query = Query(workspace_, u"Parcels P, Owners O", u"P.NAME, O.OWNER", u"P.ID = O.PARCELID ORDER BY O.OWNER");
  InterfacePtr<IStream> stream;
  stream.Attach(CreateMemoryStream());
  ASSERT_EQ(As<IPersistStream>(query)->Save(stream.Get(), TRUE), S_OK);
  InterfacePtr<IWorkspace> fresh = SecondWorkspace();
  ASSERT_TRUE(fresh);
  InterfacePtr<IQueryDefinition> read;
  ASSERT_EQ(As<IWorkspaceTableAccess>(fresh)->CreateQueryDefinition(read.Reset()), S_OK);
  LARGE_INTEGER start{};
  ASSERT_EQ(stream->Seek(start, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(As<IPersistStream>(read)->Load(stream.Get()), S_OK);
  const std::vector<std::u16string> expected{u"South|Brown", u"South|Jones", u"North|Smith"};
  EXPECT_EQ(Rows(read.Get()), expected);
  EXPECT_EQ(Rows(query.Get()), expected);
  // The copy queries the fresh workspace: equal to the definition read there, not to the first.
  InterfacePtr<IUnknown> copy;
  ASSERT_EQ(As<IDuplicable>(read)->Duplicate(copy.Reset()), S_OK);
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_EQ(As<IDuplicable>(read)->ContentEquals(copy.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);
  EXPECT_EQ(As<IDuplicable>(query)->ContentEquals(copy.Get(), &equal), S_FALSE);
}

KESTRUM_FOR_EACH_PROVIDER(QueryDefinitionContractTest);

}  // namespace
