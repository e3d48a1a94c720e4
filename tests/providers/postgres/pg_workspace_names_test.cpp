// Qualified names on PostgreSQL: database.owner.table, the owner the connected role, whose own
// schema holds the geodatabase; every spelling of a table's qualified name reaches it, and a name
// of another database or schema reaches nothing.
#include <algorithm>
#include <vector>

#include "interfaces/provider.h"
#include "interfaces/tables.h"
#include "ole/enumerators.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"

namespace {

using sqlite_test::As;
using sqlite_test::PendingError;
using sqlite_test::Take;
using test_support::Provider;
using test_support::ProviderTest;

// Checks how a PostgreSQL workspace builds, splits, qualifies and resolves table names, mostly
// through tables of cases that pair a spelling with its expected name or error code. The
// parameterized tests share the fixture's scratch_ database and workspace_, and compose their
// spellings from the role and database names in use. The mixed-case test stands outside the
// fixture, because it creates and opens a database of its own as another role. Where a test checks
// stored state, it asks the server over a separate connection. Calls expected to fail are followed
// by clearing or reading the error information, so a later failure message does not show an older
// error.
class PgWorkspaceNamesTest : public ProviderTest {
 protected:
  std::u16string User() const { return Utf8ToUtf16(scratch_->server().user); }
  std::u16string Database() const { return Utf8ToUtf16(scratch_->name()); }
};

// Each case goes both ways: the parts are built into one name, and that name is split again. A
// part not given is passed as a default BString and must come back from the split as empty text.
TEST_P(PgWorkspaceNamesTest, NamesAreBuiltOfThePartsGivenAndSplitIntoThemAgain) {
  auto rules = As<ISqlNameRules>(workspace_);
  // Quoting appears only where a part needs it. The dot in a.b would otherwise read as a
  // separator, so the part becomes "a.b" in quotes; the quote in g"s is doubled inside its
  // delimiters. A database without an owner keeps both dots, as in db..Parcels, or db would read
  // as the owner.
  const struct {
    const char16_t *database, *owner, *table, *built;
  } cases[] = {
      {nullptr, nullptr, u"Parcels", u"Parcels"},
      {nullptr, u"gis", u"Parcels", u"gis.Parcels"},
      {u"db", u"gis", u"Parcels", u"db.gis.Parcels"},
      {u"db", nullptr, u"Parcels", u"db..Parcels"},
      {nullptr, u"gis", u"a.b", u"gis.\"a.b\""},
      {nullptr, u"g\"s", u"Parcels", u"\"g\"\"s\".Parcels"},
  };
  for (const auto& c : cases) {
    BSTR built = nullptr;
    ASSERT_EQ(rules->BuildQualifiedName(c.database ? BString(c.database) : BString(), c.owner ? BString(c.owner) : BString(),
                                        BString(c.table), &built),
              S_OK);
    const std::u16string name = Take(built);
    EXPECT_EQ(name, c.built);
    BSTR database = nullptr, owner = nullptr, table = nullptr;
    ASSERT_EQ(rules->SplitQualifiedName(BString(name.c_str()), &database, &owner, &table), S_OK);
    // Comparing the three parts as one vector makes a failure show them together, so a part that
    // landed in the wrong place is easy to see.
    EXPECT_EQ((std::vector<std::u16string>{Take(database), Take(owner), Take(table)}),
              (std::vector<std::u16string>{c.database ? c.database : u"", c.owner ? c.owner : u"", c.table}))
        << Utf16ToUtf8(name);
  }
}

// Qualifying drops the connected database, fills in a missing owner with the connected role, and
// writes that role as User() spells it even when the caller gave it in capitals. A name with
// another owner or database comes back unchanged.
TEST_P(PgWorkspaceNamesTest, ADatasetNameIsQualifiedWithTheConnectedRoleAndWithoutItsDatabase) {
  auto naming = As<ISystemTableNaming>(workspace_);
  const std::u16string own = User() + u".Parcels";
  // The fourth case combines two rules: the database matches in capitals, and the empty owner
  // between the dots stands for the connected role, so the result is again role.Parcels. In the
  // last case the quotes around a.b must survive, or the result would have three parts.
  const struct {
    std::u16string name, qualified;
  } cases[] = {
      {u"Parcels", own},
      {FoldUpper(User()) + u".Parcels", own},
      {Database() + u"." + User() + u".Parcels", own},
      {FoldUpper(Database()) + u"..Parcels", own},
      {u"gis.Parcels", u"gis.Parcels"},
      {u"otherdb.gis.Parcels", u"otherdb.gis.Parcels"},
      {u"\"a.b\"", User() + u".\"a.b\""},
  };
  for (const auto& c : cases) {
    BSTR qualified = nullptr;
    EXPECT_EQ(naming->QualifyDatasetName(BString(c.name.c_str()), &qualified), S_OK) << Utf16ToUtf8(c.name);
    EXPECT_EQ(Take(qualified), c.qualified) << Utf16ToUtf8(c.name);
  }
  // An empty owner counts as the connected role, just as a bare table name does. The comparison
  // ignores case.
  const struct {
    std::u16string owner;
    VARIANT_BOOL connected;
  } owners[] = {{User(), VARIANT_TRUE},   {FoldUpper(User()), VARIANT_TRUE}, {u"", VARIANT_TRUE},
                {u"public", VARIANT_FALSE}, {u"postgres", VARIANT_FALSE}};
  for (const auto& o : owners) {
    // Starting from VARIANT_FALSE means a call that left the result untouched would fail the three
    // cases that expect VARIANT_TRUE.
    VARIANT_BOOL connected = VARIANT_FALSE;
    EXPECT_EQ(naming->IsConnectedUser(BString(o.owner.c_str()), &connected), S_OK);
    EXPECT_EQ(connected, o.connected) << Utf16ToUtf8(o.owner);
  }
}

TEST_P(PgWorkspaceNamesTest, EverySpellingOfATablesQualifiedNameReachesItAndNoOther) {
  auto access = As<IWorkspaceTableAccess>(workspace_);
  // The quoted spellings differ in case from the stored name and must still match, although
  // PostgreSQL itself takes a quoted identifier exactly as written.
  for (const std::u16string& name :
       std::vector<std::u16string>{User() + u".GDB_Release", Database() + u"." + User() + u".gdb_release",
                                   u"\"GDB_Release\"", u"\"" + User() + u"\".\"GDB_RELEASE\""}) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(access->OpenTable(BString(name.c_str()), table.Reset()), S_OK) << Utf16ToUtf8(name) << ": "
                                                                              << Utf16ToUtf8(PendingError());
    // The failure is already recorded above; going on lets the remaining spellings run without
    // using an empty table pointer.
    if (!table) continue;
    BSTR reported = nullptr;
    As<IDataset>(table)->Name(&reported);
    EXPECT_EQ(Take(reported), u"GDB_Release") << "a system table keeps the schema's name";
  }
  // A wrong database, a schema without the table, a name of four parts and an unknown role all
  // give the same answer, kTableNotFound, rather than falling back to the table part alone.
  for (const std::u16string& name : std::vector<std::u16string>{u"otherdb." + User() + u".GDB_Release",
                                                                u"public.GDB_Release", u"a.b.c.GDB_Release",
                                                                u"nobody.GDB_Release"}) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(access->OpenTable(BString(name.c_str()), table.Reset()), kTableNotFound) << Utf16ToUtf8(name);
    SetErrorInfo(0, nullptr);
  }
  {  // A name holding NUL names no table (PostgreSQL keeps no such name), not the text before the NUL.
    // The length must be given: 11 characters of GDB_Release, the NUL and the x make 13. Without
    // it the literal would end at the NUL and the case would test the plain name.
    const std::u16string withNul(u"GDB_Release\0x", 13);
    // SysAllocStringLen copies by count, so the NUL stays inside the BSTR. The test owns this
    // string and frees it below.
    BSTR name = SysAllocStringLen(withNul.data(), UINT(withNul.size()));
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(access->OpenTable(name, table.Reset()), kTableNotFound);
    EXPECT_FALSE(table);
    SysFreeString(name);
    SetErrorInfo(0, nullptr);
  }
  // A statement names the table by its three parts as PostgreSQL reads them.
  EXPECT_EQ(workspace_->ExecuteSQL(BString((u"UPDATE " + Database() + u"." + User() + u".GDB_Release SET Bugfix = 4").c_str())),
            S_OK)
      << Utf16ToUtf8(PendingError());
}

TEST_P(PgWorkspaceNamesTest, ATableMadeByAQualifiedNameIsMadeInTheConnectedRolesSchemaOrRefused) {
  auto access = As<IWorkspaceTableAccess>(workspace_);
  // Attempts a table with only an OBJECTID field and returns the HRESULT for the caller to judge.
  // It also checks that a table is handed out exactly when the call succeeds.
  auto make = [&](const std::u16string& name) {
    InterfacePtr<IRowTable> table;
    const HRESULT hr = access->CreateTable(BString(name.c_str()), sqlite_test::MakeFields({{u"OBJECTID", kFieldTypeOID}}).Get(),
                                           nullptr, nullptr, nullptr, table.Reset());
    EXPECT_EQ(SUCCEEDED(hr), bool(table)) << Utf16ToUtf8(name);
    return hr;
  };
  // The owner part names the connected role, in any case; the database part the connected database.
  for (const std::u16string& name : {User() + u".Parcels", Database() + u"." + User() + u".Roads"})
    EXPECT_EQ(make(name), S_OK) << Utf16ToUtf8(name) << ": " << Utf16ToUtf8(PendingError());
  // Bare names must find what the qualified names made, and u"roads" also finds the table created
  // as Roads.
  for (const char16_t* name : {u"Parcels", u"roads"}) {
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(access->OpenTable(BString(name), table.Reset()), S_OK) << Utf16ToUtf8(name);
  }
  // Another owner's schema or another database is refused, and nothing is made.
  for (const std::u16string& name : {u"public.Other" + std::u16string(), u"nobody.Other" + std::u16string(),
                                     u"otherdb." + User() + u".Other", Database() + u".nobody.Other"}) {
    // Creating under a foreign owner or database answers kTableNameInvalid, unlike opening such a
    // name, which answers kTableNotFound.
    EXPECT_EQ(make(name), kTableNameInvalid) << Utf16ToUtf8(name);
    EXPECT_FALSE(PendingError().empty());
  }
  auto connection = scratch_->server().Connect(scratch_->name());
  // The catalog is searched across all schemas. The pattern with a dot catches a qualified name
  // stored as one identifier, and 'other' catches a refused table that was made after all.
  // Ordering by relname fixes the text as role.parcels, then role.roads.
  PGresult* made = PQexec(connection.get(),
                          "SELECT string_agg(n.nspname || '.' || c.relname, ' ' ORDER BY c.relname) FROM pg_class c "
                          "JOIN pg_namespace n ON n.oid = c.relnamespace WHERE c.relkind = 'r' AND "
                          "(c.relname LIKE '%.%' OR c.relname IN ('parcels', 'roads', 'other'))");
  EXPECT_EQ(std::string(PQgetvalue(made, 0, 0)),
            Utf16ToUtf8(User() + u".parcels " + User() + u".roads"));
  PQclear(made);
}

TEST_P(PgWorkspaceNamesTest, TheReservedWordsAreTheServersKeywordsButTheUnreservedOnes) {
  InterfacePtr<IEnumBSTR> words;
  ASSERT_EQ(As<ISqlNameRules>(workspace_)->ReservedWords(words.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  std::vector<std::u16string> reserved;
  BSTR word = nullptr;
  while (words->Next(&word) == S_OK) reserved.push_back(Take(word));
  // The comparison is exact, so the lower-case u"select" being absent shows that the words are
  // listed in capitals.
  const auto listed = [&](const char16_t* w) { return std::find(reserved.begin(), reserved.end(), w) != reserved.end(); };
  for (const char16_t* w : {u"SELECT", u"USER", u"ORDER", u"BETWEEN", u"LIMIT"}) EXPECT_TRUE(listed(w)) << Utf16ToUtf8(w);
  for (const char16_t* w : {u"ABORT", u"INDEX", u"DATA", u"select"}) EXPECT_FALSE(listed(w)) << Utf16ToUtf8(w);
}

// A role and a database whose names hold capitals (KESTRUM_PG_MIXED_CASE_USER's geodatabase in a
// database so named): every spelling of a qualified name, bare or quoted in any case, reaches the
// table, in an open and in a statement alike.
TEST(PgMixedCaseNamesTest, QualifiedNamesOfARoleAndADatabaseWithCapitalsReachTheirTables) {
  const char* named = std::getenv("KESTRUM_PG_MIXED_CASE_USER");
  ASSERT_TRUE(named && *named) << "KESTRUM_PG_MIXED_CASE_USER is not set: restart scripts/pg-server";
  const std::u16string role = Utf8ToUtf16(named);
  // The scratch object supplies only a name here; the factory's Create call below makes the
  // database.
  test_support::ScratchPgDatabase scratch(test_support::ScratchPgDatabase::Make::kNameOnly, {}, "Kestrum_Caps_");
  const std::u16string database = Utf8ToUtf16(scratch.name());
  auto factory = sqlite_test::Create<IWorkspaceProviderFactory>(CLSID_PgWorkspaceFactory);
  auto properties = sqlite_test::Create<IPropertyCollection>(CLSID_PropertySet);
  properties->SetProperty(BString(u"HOST"), Variant(Utf8ToUtf16(scratch.server().host).c_str()));
  properties->SetProperty(BString(u"PORT"), Variant(Utf8ToUtf16(scratch.server().port).c_str()));
  properties->SetProperty(BString(u"USER"), Variant(role.c_str()));
  // Create receives the new database's name as an argument while DATABASE names the server's
  // existing one. DATABASE must be changed to the new name before Open.
  properties->SetProperty(BString(u"DATABASE"), Variant(Utf8ToUtf16(scratch.server().database).c_str()));
  ASSERT_EQ(factory->Create(nullptr, BString(database.c_str()), properties.Get(), nullptr), S_OK)
      << Utf16ToUtf8(PendingError());
  properties->SetProperty(BString(u"DATABASE"), Variant(database.c_str()));
  InterfacePtr<IWorkspace> workspace;
  ASSERT_EQ(factory->Open(properties.Get(), 0, workspace.Reset()), S_OK) << Utf16ToUtf8(PendingError());
  auto access = As<IWorkspaceTableAccess>(workspace);
  for (const std::u16string& name :
       {role + u".GDB_Release", FoldLower(role) + u".GDB_Release", u"\"" + FoldUpper(role) + u"\".\"GDB_Release\"",
        database + u"." + role + u".GDB_Release", u"\"" + FoldLower(database) + u"\"." + role + u".gdb_release"}) {
    SCOPED_TRACE(Utf16ToUtf8(name));
    InterfacePtr<IRowTable> table;
    EXPECT_EQ(access->OpenTable(BString(name.c_str()), table.Reset()), S_OK) << Utf16ToUtf8(PendingError());
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(workspace->ExecuteSQL(BString((u"UPDATE " + name + u" SET Bugfix = 4").c_str())), S_OK)
        << Utf16ToUtf8(PendingError());
    SetErrorInfo(0, nullptr);
    // The update just before set Bugfix to 4 in every row, so this condition matches none and the
    // table keeps its content for the next spelling.
    EXPECT_EQ(workspace->ExecuteSQL(BString((u"DELETE FROM " + name + u" WHERE Bugfix < 0").c_str())), S_OK)
        << Utf16ToUtf8(PendingError());
    SetErrorInfo(0, nullptr);
  }
  // A table made, filled and dropped by statements naming its owner (also past a subquery in FROM's
  // list, and in DELETE's USING).
  for (const std::u16string& statement :
       {u"CREATE TABLE " + role + u".Scratch (n integer)", u"INSERT INTO " + FoldUpper(role) + u".Scratch VALUES (1)",
        u"INSERT INTO " + role + u".Scratch SELECT 2 FROM (SELECT 1) x, " + FoldLower(role) + u".GDB_Release",
        u"DELETE FROM " + role + u".Scratch USING " + FoldUpper(role) + u".GDB_Release WHERE n < 0",
        u"DELETE FROM ONLY " + role + u".Scratch", u"DROP TABLE IF EXISTS " + role + u".Scratch"}) {
    // The statements depend on their order: the first makes Scratch and the last drops it. The
    // rows inserted hold 1 and 2, so the DELETE with n < 0 removes nothing.
    EXPECT_EQ(workspace->ExecuteSQL(BString(statement.c_str())), S_OK) << Utf16ToUtf8(statement) << ": "
                                                                       << Utf16ToUtf8(PendingError());
    SetErrorInfo(0, nullptr);
  }
  InterfacePtr<IRowTable> dropped;
  // DROP TABLE IF EXISTS also succeeds when its name reaches nothing, so only this failed open
  // shows that the table is really gone.
  EXPECT_EQ(access->OpenTable(BString(u"Scratch"), dropped.Reset()), kTableNotFound);
  SetErrorInfo(0, nullptr);
  // A column qualified by its table's name is no owner, whatever the case.
  EXPECT_EQ(workspace->ExecuteSQL(BString((u"UPDATE " + role + u".GDB_Release SET Bugfix = GDB_Release.Bugfix + 1").c_str())),
            S_OK)
      << Utf16ToUtf8(PendingError());
}

INSTANTIATE_TEST_SUITE_P(Postgres, PgWorkspaceNamesTest, ::testing::Values(Provider::kPostgres),
                         test_support::ProviderName);

}  // namespace
