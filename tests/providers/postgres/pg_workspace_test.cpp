// A caller's statements through ExecuteSQL run as the library writes them: names bare or quoted in
// any case reach the stored (lower-case) ones, and the library's functions are there.
#include "postgres/pg_workspace.h"

#include "interfaces/provider.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"

namespace {

using sqlite_test::PendingError;
using test_support::Provider;
using test_support::ProviderTest;
using PgWorkspaceTest = ProviderTest;

// Sends statements through ExecuteSQL and then reads gdb_release over a separate libpq connection,
// so the checks see what the server stored. One test covers statements that must run whatever the
// case or quoting of their names, the other statements that must be refused before any part of
// them takes effect.
TEST_P(PgWorkspaceTest, LibraryStatementsReachTheSystemTablesWhateverTheirNamesCase) {
  ASSERT_TRUE(scratch_->server().Available());
  // The second statement relies on the first: Bugfix becomes 7, the alias finds that row by it,
  // and Minor becomes 7 + 1 = 8. PostgreSQL does not accept a qualified column as a SET target, so
  // T1.Minor has to be rewritten.
  for (const char16_t* statement :
       {u"UPDATE GDB_Release SET Bugfix = 7 WHERE \"Major\" > 0 AND UPPER('Abc') = 'ABC'",
        u"UPDATE GDB_Release T1 SET T1.Minor = T1.\"Bugfix\" + 1 WHERE T1.bugfix = 7"}) {
    EXPECT_EQ(workspace_->ExecuteSQL(BString(statement)), S_OK) << Utf16ToUtf8(statement) << ": "
                                                                 << Utf16ToUtf8(PendingError());
  }
  auto connection = scratch_->server().Connect(scratch_->name());
  std::unique_ptr<PGresult, void (*)(PGresult*)> release(PQexec(connection.get(), "SELECT minor, bugfix FROM gdb_release"),
                                                          PQclear);
  ASSERT_EQ(PQntuples(release.get()), 1) << PQerrorMessage(connection.get());
  EXPECT_STREQ(PQgetvalue(release.get(), 0, 0), "8");
  EXPECT_STREQ(PQgetvalue(release.get(), 0, 1), "7");
}

TEST_P(PgWorkspaceTest, StatementsTheTranslatorRefusesDoNotRun) {
  EXPECT_EQ(workspace_->ExecuteSQL(BString(u"DELETE FROM GDB_Release; DROP TABLE GDB_Release")), kInvalidSql);
  SetErrorInfo(0, nullptr);
  EXPECT_EQ(workspace_->ExecuteSQL(BString(u"DELETE FROM GDB_Release WHERE Major = $1")), kInvalidSql);
  SetErrorInfo(0, nullptr);
  auto connection = scratch_->server().Connect(scratch_->name());
  std::unique_ptr<PGresult, void (*)(PGresult*)> release(PQexec(connection.get(), "SELECT 1 FROM gdb_release"), PQclear);
  // One remaining row shows that neither the DELETE nor the DROP ran.
  EXPECT_EQ(PQntuples(release.get()), 1);
}

INSTANTIATE_TEST_SUITE_P(Postgres, PgWorkspaceTest, ::testing::Values(Provider::kPostgres), test_support::ProviderName);

}  // namespace
