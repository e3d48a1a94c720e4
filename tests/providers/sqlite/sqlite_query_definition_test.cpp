// Query definitions: joins of tables with aliases, sub-fields found by the text they were given,
// expressions, and the refusals of tables and fields that do not exist.
#include "sqlite/sqlite_errors.h"
#include "test_support/sqlite_fixture.h"
#include "wendle/duplicable.h"

namespace sqlite_test {
namespace {

// Runs query definitions (a table list, a sub-field list and a where clause) against a small
// SQLite workspace and compares the rows or error codes that come back. SetUp fills three tables
// linked by parcel number: parcel 10 has one owner, 20 has two owners and a zone, and 30 has
// neither owner nor zone and a null name. Tests build a definition with Query, and Rows evaluates
// it and flattens the cursor into texts such as "North|Smith". Expected values depend on these
// rows and on their insertion order, so a changed row here changes results in several tests.
class SqliteQueryDefinitionTest : public SqliteTest {
 protected:
  void SetUp() override {
    SqliteTest::SetUp();
    auto parcels =
        CreateTable(u"PARCELS", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"ID"}, {u"NAME", kFieldTypeString}}));
    auto owners =
        CreateTable(u"OWNERS", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"PARCELID"}, {u"OWNER", kFieldTypeString}}));
    auto zones =
        CreateTable(u"ZONES", MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"PARCELID"}, {u"ZONE", kFieldTypeString}}));
    // The empty first value leaves OBJECTID to be assigned on insert. The IDs count up from 1,
    // which later expectations such as "2|20|South" rely on.
    Insert(parcels.Get(), {Variant(), Variant(10), Variant(u"North")});
    Insert(parcels.Get(), {Variant(), Variant(20), Variant(u"South")});
    Insert(parcels.Get(), {Variant(), Variant(30), Variant()});
    Insert(owners.Get(), {Variant(), Variant(10), Variant(u"Smith")});
    Insert(owners.Get(), {Variant(), Variant(20), Variant(u"Jones")});
    Insert(owners.Get(), {Variant(), Variant(20), Variant(u"smith")});
    Insert(zones.Get(), {Variant(), Variant(20), Variant(u"R1")});
  }

  // Every row of the query, its values as text joined by "|".
  std::vector<std::u16string> Rows(IQueryDefinition* query) {
    InterfacePtr<IRowCursor> cursor;
    // EXPECT rather than ASSERT, because ASSERT cannot return from a function with a result. After
    // a failure the null cursor gives an empty list instead of being read.
    EXPECT_EQ(query->Evaluate(cursor.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    return cursor ? RowTexts(cursor.Get()) : std::vector<std::u16string>{};
  }
};

TEST_F(SqliteQueryDefinitionTest, JoinsWithAliasesAndFieldsNamedAsGiven) {
  // UPPER lets both "Smith" (owner 1, parcel 10) and "smith" (owner 3, parcel 20) match. "Jones"
  // drops out, and ordering by O.OBJECTID fixes the sequence North, South.
  auto query = Query(u"PARCELS P, OWNERS O", u"P.NAME, O.OWNER",
                     u"P.ID = O.PARCELID AND UPPER(O.OWNER) = 'SMITH' ORDER BY O.OBJECTID");
  EXPECT_EQ(Rows(query.Get()), (std::vector<std::u16string>{u"North|Smith", u"South|smith"}));
  InterfacePtr<IRowCursor> cursor;
  ASSERT_EQ(query->Evaluate(cursor.Reset()), S_OK);
  // Names match without regard to case but must keep the alias they were given: "o.owner" finds
  // position 1, while a bare "NAME" yields -1 with the call still returning S_OK.
  const std::pair<const char16_t*, LONG> lookups[] = {{u"P.NAME", 0}, {u"o.owner", 1}, {u"NAME", -1}};
  for (const auto& [name, position] : lookups) {
    // -2 is neither a position nor the not-found value, so a call that leaves the result unwritten
    // fails the comparison.
    LONG found = -2;
    EXPECT_EQ(cursor->FindField(BString(name), &found), S_OK);
    EXPECT_EQ(found, position) << Utf16ToUtf8(name);
  }
  InterfacePtr<IStoredRow> row;
  ASSERT_EQ(cursor->NextRow(row.Reset()), S_OK);
  EXPECT_EQ(ValueOf(row.Get(), 0).vt, VT_BSTR);
  EXPECT_EQ(row->Store(), E_FAIL);  // a query's rows are read-only
  PendingError();
  BSTR text = nullptr;
  EXPECT_EQ(query->Tables(&text), S_OK);
  EXPECT_EQ(Take(text), u"PARCELS P, OWNERS O");
}

TEST_F(SqliteQueryDefinitionTest, TablesSubFieldsAndClausesTheLibraryWrites) {
  // An empty sub-field list reads the same columns as "*". COUNT(*) gives 3 because parcel 10 has
  // one owner and parcel 20 two. The prefix in "someone.PARCELS" does not keep the table from
  // being found, and the EXISTS case refers from its inner query to the outer PARCELS row.
  struct Case {
    const char16_t *tables, *subFields, *where;
    std::vector<std::u16string> rows;
  } cases[] = {
      {u"PARCELS", u"*", u"ID = 20", {u"2|20|South"}},
      {u"PARCELS", u"", u"NAME IS NULL", {u"3|30|<null>"}},
      {u"PARCELS AS P, OWNERS AS O, ZONES Z",
       u"P.NAME, O.OWNER, Z.ZONE",
       u"P.ID = O.PARCELID AND O.PARCELID = Z.PARCELID AND O.OWNER = 'Jones'",
       {u"South|Jones|R1"}},
      {u"OWNERS", u"COUNT(*)", u"PARCELID IN (10, 20)", {u"3"}},
      {u"PARCELS",
       u"NAME",
       u"EXISTS (SELECT * FROM OWNERS WHERE OWNERS.PARCELID = PARCELS.ID AND OWNER = 'Jones')",
       {u"South"}},
      {u"someone.PARCELS", u"ID", u"ID < 20", {u"10"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Rows(Query(c.tables, c.subFields, c.where).Get()), c.rows) << Utf16ToUtf8(c.tables);
}

// "North  " equals "North" padded with blanks; "North\t" sorts before "North" (which pads to
// "North ") and after it byte by byte.
TEST_F(SqliteQueryDefinitionTest, TextsCompareAndSortPaddedAcrossTablesAndInAggregates) {
  auto owners = OpenTable(u"OWNERS");
  // These owners get parcels 30, 40 and 50, numbers the rows from SetUp do not use in OWNERS, so
  // the where clauses below can single them out. The first element spells out std::pair so that
  // the list's type can be deduced.
  for (const auto& [parcel, owner] : {std::pair{30, u"North"}, {40, u"North\t"}, {50, u"North  "}})
    Insert(owners.Get(), {Variant(), Variant(parcel), Variant(owner)});
  // Plain byte comparison would give other answers: the join would return only 10|30, the sort 30
  // before 40, MIN "North", the distinct count 3, and BETWEEN only 30. With padding, a tab (9)
  // sorts below a blank (32), and "North" and "North  " count as one value.
  struct Case {
    const char16_t *tables, *subFields, *where;
    std::vector<std::u16string> rows;
  } cases[] = {
      {u"PARCELS P, OWNERS O", u"P.ID, O.PARCELID", u"P.NAME = O.OWNER ORDER BY O.PARCELID", {u"10|30", u"10|50"}},
      {u"OWNERS", u"PARCELID", u"PARCELID IN (30, 40) ORDER BY OWNER", {u"40", u"30"}},
      {u"OWNERS", u"MIN(OWNER)", u"PARCELID >= 30", {u"North\t"}},
      {u"OWNERS", u"COUNT(DISTINCT OWNER)", u"PARCELID >= 30", {u"2"}},
      {u"OWNERS", u"PARCELID", u"OWNER BETWEEN 'North' AND 'North' ORDER BY PARCELID DESC", {u"50", u"30"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Rows(Query(c.tables, c.subFields, c.where).Get()), c.rows) << Utf16ToUtf8(c.subFields);
}

TEST_F(SqliteQueryDefinitionTest, MissingTablesAndFieldsAreReported) {
  // Only an unknown table has its own code. An unknown field, two aliases after one table and a
  // trailing comma are reported as invalid SQL, and an empty table list as E_FAIL.
  struct Case {
    const char16_t *tables, *subFields;
    HRESULT code;
  } cases[] = {
      {u"NOWHERE", u"*", kTableNotFound},    {u"PARCELS P", u"P.NOPE", kInvalidSql},
      {u"PARCELS P Q R", u"*", kInvalidSql}, {u"", u"*", E_FAIL},
      {u"PARCELS", u"ID, ", kInvalidSql},
  };
  for (const Case& c : cases) {
    InterfacePtr<IRowCursor> cursor;
    // The texts are judged by Evaluate, so the code is expected there. A refusal must also leave
    // an error text and a null cursor.
    EXPECT_EQ(Query(c.tables, c.subFields, u"")->Evaluate(cursor.Reset()), c.code) << Utf16ToUtf8(c.tables);
    EXPECT_FALSE(PendingError().empty());
    EXPECT_FALSE(cursor);
  }
}

TEST_F(SqliteQueryDefinitionTest, ACopyHasItsOwnTextsOverTheSameWorkspace) {
  auto query = Query(u"PARCELS P, OWNERS O", u"P.NAME, O.OWNER", u"P.ID = O.PARCELID AND O.OWNER = 'Smith'");
  auto duplicable = As<IDuplicable>(query);
  ASSERT_TRUE(duplicable);
  InterfacePtr<IUnknown> made;
  ASSERT_EQ(duplicable->Duplicate(made.Reset()), S_OK);
  auto copy = As<IQueryDefinition>(made);
  ASSERT_TRUE(copy);
  EXPECT_NE(copy.Get(), query.Get());
  EXPECT_EQ(Rows(copy.Get()), std::vector<std::u16string>{u"North|Smith"});
  VARIANT_BOOL equal = VARIANT_FALSE;
  EXPECT_EQ(duplicable->ContentEquals(copy.Get(), &equal), S_OK);
  EXPECT_EQ(equal, VARIANT_TRUE);

  // Each text is part of the content; changing the copy leaves the original.
  using Setter = HRESULT (IQueryDefinition::*)(BSTR);
  for (Setter set : {&IQueryDefinition::SetTables, &IQueryDefinition::SetSubFields, &IQueryDefinition::SetWhereClause}) {
    // Restoring the copy first means that exactly one text differs in each round. Without it, the
    // second round would pass on the difference left by the first.
    ASSERT_EQ(As<IDuplicable>(copy)->CopyFrom(query.Get()), S_OK);
    ASSERT_EQ((copy.Get()->*set)(BString(u"OWNERS")), S_OK);
    // S_FALSE is a success code, so a test with SUCCEEDED could not tell unequal from equal; the
    // exact value is compared.
    EXPECT_EQ(duplicable->ContentEquals(copy.Get(), &equal), S_FALSE);
    EXPECT_EQ(equal, VARIANT_FALSE);
  }
  EXPECT_EQ(Rows(query.Get()), std::vector<std::u16string>{u"North|Smith"});

  // CopyFrom takes every text; other classes are refused.
  ASSERT_EQ(As<IDuplicable>(copy)->CopyFrom(query.Get()), S_OK);
  EXPECT_EQ(duplicable->ContentEquals(copy.Get(), &equal), S_OK);
  auto fields = MakeFields({{u"X"}});
  // A field list is an object of another class. Copying from it is an error, but comparing with it
  // simply answers "not equal".
  EXPECT_EQ(duplicable->CopyFrom(fields.Get()), E_FAIL);
  EXPECT_EQ(duplicable->CopyFrom(nullptr), E_POINTER);
  EXPECT_EQ(duplicable->ContentEquals(fields.Get(), &equal), S_FALSE);
  EXPECT_EQ(duplicable->Duplicate(nullptr), E_POINTER);
  VARIANT_BOOL same = VARIANT_FALSE;
  EXPECT_EQ(duplicable->SameInstance(duplicable.Get(), &same), S_OK);
  // The copy has equal content at this point, yet it is not the same instance.
  EXPECT_EQ(duplicable->SameInstance(copy.Get(), &same), S_FALSE);
}

}  // namespace
}  // namespace sqlite_test
