// A PostgreSQL workspace's edit session whose connection the server ended (pg_terminate_backend
// from another connection): the killed workspace's calls fail with error information and it is let
// go of cleanly; the delta table it left goes with the next session on its table.
#include <algorithm>
#include <chrono>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/editing.h"
#include "interfaces/provider.h"
#include "postgres/pg_schema_locks.h"
#include "test_support/provider_fixture.h"
#include "test_support/sqlite_fixture.h"

namespace {

using sqlite_test::As;
using sqlite_test::IdsAndNames;
using sqlite_test::Insert;
using sqlite_test::MakeFields;
using sqlite_test::PendingError;
using test_support::FirstColumn;
using test_support::Provider;
using test_support::ProviderTest;
using PgWorkspaceEditingTest = ProviderTest;

// The table `name` of OBJECTID and NAME made in `workspace`, a row of each of `names` in it; empty,
// with a test failure, when it is not made.
InterfacePtr<IRowTable> MakeTable(IWorkspace* workspace, const char16_t* name,
                                  std::initializer_list<const char16_t*> names) {
  InterfacePtr<IRowTable> made;
  EXPECT_EQ(As<IWorkspaceTableAccess>(workspace)->CreateTable(
                BString(name), MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}).Get(),
                nullptr, nullptr, nullptr, made.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  for (const char16_t* value : names)
    if (made) Insert(made.Get(), {Variant(), Variant(value)});
  return made;
}

// Stores `name` in the row `oid` of `table`.
HRESULT StoreName(IRowTable* table, LONG oid, const char16_t* name) {
  InterfacePtr<IStoredRow> row;
  HRESULT hr = table->GetRow(oid, row.Reset());
  if (SUCCEEDED(hr)) hr = row->PutValue(1, Variant(name));
  return SUCCEEDED(hr) ? row->Store() : hr;
}

// StoreName inside an edit operation of `workspace`'s open session.
HRESULT StoreInOperation(IWorkspace* workspace, IRowTable* table, LONG oid, const char16_t* name) {
  auto editing = As<IWorkspaceEditing>(workspace);
  HRESULT hr = editing->StartEditOperation();
  if (SUCCEEDED(hr)) hr = StoreName(table, oid, name);
  return SUCCEEDED(hr) ? editing->StopEditOperation() : hr;
}

TEST_P(PgWorkspaceEditingTest, AKilledConnectionsDeltaTableGoesWithTheNextSessionOnItsTable) {
  auto parcels = MakeTable(workspace_.Get(), u"Parcels", {u"a", u"b"});
  ASSERT_TRUE(parcels);
  auto other = SecondWorkspace();
  ASSERT_TRUE(other);
  InterfacePtr<IRowTable> otherParcels;
  ASSERT_EQ(As<IWorkspaceTableAccess>(other)->OpenTable(BString(u"Parcels"), otherParcels.Reset()), S_OK);
  ASSERT_EQ(As<IWorkspaceEditing>(other)->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(StoreInOperation(other.Get(), otherParcels.Get(), 1, u"lost"), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::string> left = StoredTablesStartingWith("delta_parcels_");
  ASSERT_EQ(left.size(), 1u);

  // The delta table's name ends with its connection's server process ID.
  const std::string killed = left[0].substr(std::string("delta_parcels_").size());
  const auto connection = scratch_->server().Connect(scratch_->name());
  ASSERT_EQ(FirstColumn(connection.get(), "SELECT pg_terminate_backend(" + killed + ")"),
            std::vector<std::string>{"t"});
  const std::string alive = "SELECT count(*) FROM pg_stat_activity WHERE pid = " + killed;
  for (int tries = 0; tries < 500 && FirstColumn(connection.get(), alive) != std::vector<std::string>{"0"}; ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(FAILED(As<IWorkspaceEditing>(other)->StopEditing(VARIANT_TRUE)));
  EXPECT_FALSE(PendingError().empty()) << "the lost connection is reported";

  ASSERT_EQ(As<IWorkspaceEditing>(workspace_)->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(StoreInOperation(workspace_.Get(), parcels.Get(), 2, u"mine"), S_OK) << Utf16ToUtf8(PendingError());
  const std::vector<std::string> now = StoredTablesStartingWith("delta_parcels_");
  ASSERT_EQ(now.size(), 1u);
  EXPECT_NE(now[0], left[0]) << "the killed connection's delta table is dropped";
  ASSERT_EQ(As<IWorkspaceEditing>(workspace_)->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  otherParcels = nullptr;
  other = nullptr;
  EXPECT_EQ(StoredTablesStartingWith("delta_parcels_"), std::vector<std::string>{});
  EXPECT_EQ(IdsAndNames(parcels.Get()), (std::vector<std::string>{"1|a", "2|mine"}));
}

// Makes `table`, laid out as a delta table of OBJECTID and NAME, through `connection`.
void MakeDeltaTable(PGconn* connection, const std::string& table) {
  FirstColumn(connection, "CREATE TABLE " + table +
                              " (delta_id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY, delta_isnew smallint, "
                              "delta_isdeleted smallint, objectid integer, name text)");
}

// Inside a transaction PostgreSQL keeps its first view of the server's sessions. A connection that
// began after an edit operation's transaction first looked (preparing another table's session, which
// drops an ended connection's delta table) is alive all the same: the delta table under its process
// ID stays when the operation goes on to prepare a session on that table.
TEST_P(PgWorkspaceEditingTest, AConnectionThatBeganDuringAnEditOperationKeepsItsDeltaTable) {
  auto roads = MakeTable(workspace_.Get(), u"Roads", {u"a"});
  auto parcels = MakeTable(workspace_.Get(), u"Parcels", {u"a"});
  ASSERT_TRUE(roads && parcels);
  const auto early = scratch_->server().Connect(scratch_->name());
  MakeDeltaTable(early.get(), "delta_roads_2147483646");  // no server process has that ID
  auto editing = As<IWorkspaceEditing>(workspace_);
  ASSERT_EQ(editing->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StartEditOperation(), S_OK);
  ASSERT_EQ(StoreName(roads.Get(), 1, u"road"), S_OK) << Utf16ToUtf8(PendingError());

  // A session of another program, begun now, has just made its delta table on Parcels.
  const auto late = scratch_->server().Connect(scratch_->name());
  const std::string theirs = "delta_parcels_" + std::to_string(PQbackendPID(late.get()));
  MakeDeltaTable(late.get(), theirs);
  ASSERT_EQ(StoreName(parcels.Get(), 1, u"parcel"), S_OK) << Utf16ToUtf8(PendingError());
  ASSERT_EQ(editing->StopEditOperation(), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(StoredTablesStartingWith("delta_roads_2147483646"), std::vector<std::string>{}) << "the ended one's goes";
  const std::vector<std::string> left = StoredTablesStartingWith("delta_parcels_");
  EXPECT_EQ(std::count(left.begin(), left.end(), theirs), 1) << "the live connection's delta table stays";
  ASSERT_EQ(editing->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(StoredTablesStartingWith("delta_parcels_"), std::vector<std::string>{theirs});
}

// A delta table is locked (its class's shared schema lock) before it is made, so that no other
// connection's clean-up finds it unheld in between: a trigger on the provider's catalog, whose row
// the table's creation writes, checks that the connection holds the table's lock.
TEST_P(PgWorkspaceEditingTest, ADeltaTableIsLockedBeforeItIsMade) {
  auto parcels = MakeTable(workspace_.Get(), u"Parcels", {u"a"});
  ASSERT_TRUE(parcels);
  PgConnection& own = dynamic_cast<PgWorkspace&>(*workspace_.Get()).Connection();
  int32_t key = 0;
  ASSERT_EQ(PgSchemaLocks::KeyOf(own, u"delta_parcels_" + Utf8ToUtf16(std::to_string(own.ServerProcessId())), &key),
            S_OK);
  const auto connection = scratch_->server().Connect(scratch_->name());
  FirstColumn(connection.get(),
              "CREATE FUNCTION check_locked() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
              "IF NEW.table_name LIKE 'delta\\_%' AND NOT EXISTS (SELECT 1 FROM pg_locks WHERE locktype = 'advisory' "
              "AND granted AND pid = pg_backend_pid() AND classid = " +
                  std::to_string(uint32_t(kPgSchemaLockSpace)) + " AND objid = " + std::to_string(uint32_t(key)) +
                  " AND objsubid = 2) THEN RAISE EXCEPTION 'made unlocked'; END IF; RETURN NEW; END $$");
  FirstColumn(connection.get(),
              "CREATE TRIGGER check_locked AFTER INSERT ON kes_tables FOR EACH ROW EXECUTE FUNCTION check_locked()");
  ASSERT_EQ(As<IWorkspaceEditing>(workspace_)->StartEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(StoreInOperation(workspace_.Get(), parcels.Get(), 1, u"b"), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(As<IWorkspaceEditing>(workspace_)->StopEditing(VARIANT_TRUE), S_OK) << Utf16ToUtf8(PendingError());
  EXPECT_EQ(IdsAndNames(parcels.Get()), std::vector<std::string>{"1|b"});
}

INSTANTIATE_TEST_SUITE_P(Postgres, PgWorkspaceEditingTest, ::testing::Values(Provider::kPostgres),
                         test_support::ProviderName);

}  // namespace
