// A PostgreSQL workspace's edit session whose connection the server ended (pg_terminate_backend
// from another connection): the killed workspace's calls fail with error information and it is let
// go of cleanly; the delta table it left goes with the next session on its table.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/editing.h"
#include "interfaces/provider.h"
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

// Stores `name` in the row `oid` of `table` inside an edit operation of `workspace`'s open session.
HRESULT StoreInOperation(IWorkspace* workspace, IRowTable* table, LONG oid, const char16_t* name) {
  auto editing = As<IWorkspaceEditing>(workspace);
  InterfacePtr<IStoredRow> row;
  HRESULT hr = editing->StartEditOperation();
  if (SUCCEEDED(hr)) hr = table->GetRow(oid, row.Reset());
  if (SUCCEEDED(hr)) hr = row->PutValue(1, Variant(name));
  if (SUCCEEDED(hr)) hr = row->Store();
  return SUCCEEDED(hr) ? editing->StopEditOperation() : hr;
}

TEST_P(PgWorkspaceEditingTest, AKilledConnectionsDeltaTableGoesWithTheNextSessionOnItsTable) {
  InterfacePtr<IRowTable> parcels;
  ASSERT_EQ(As<IWorkspaceTableAccess>(workspace_)->CreateTable(
                BString(u"Parcels"), MakeFields({{u"OBJECTID", kFieldTypeOID}, {u"NAME", kFieldTypeString, 20}}).Get(),
                nullptr, nullptr, nullptr, parcels.Reset()),
            S_OK)
      << Utf16ToUtf8(PendingError());
  for (const char16_t* name : {u"a", u"b"}) Insert(parcels.Get(), {Variant(), Variant(name)});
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

INSTANTIATE_TEST_SUITE_P(Postgres, PgWorkspaceEditingTest, ::testing::Values(Provider::kPostgres),
                         test_support::ProviderName);

}  // namespace
