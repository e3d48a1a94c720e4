// Faults in the load of a system-table cache: a next-row call that fails part way through the one
// search of the load, injected between the cache and the SQLite provider's real table and cursor.
// The load (or refresh) answers the injected code and keeps none of the rows read before it; the
// same table read again without the fault gives every row.
#include <optional>
#include <vector>

#include "dictionary/workspace_stand_in.h"
#include "system_table_cache_fixture.h"
#include "next_row_fault.h"
#include "test_support/ref_count.h"
#include "workspace/system_table_caches.h"

namespace sqlite_test {
namespace {

using dictionary_test::WorkspaceStandIn;
using test_support::RefCount;

class SystemTableLoadFaultTest : public SystemTableCacheTest {
 protected:
  void SetUp() override {
    SystemTableCacheTest::SetUp();
    Sql(u"INSERT INTO GDB_ObjectClasses (Name) VALUES ('Roads'), ('Rivers'), ('Wells')");
    standIn_.emplace(workspace_.Get(), 1);
    standIn_->OpenTablesThrough([this](IRowTable* table) {
      InterfacePtr<IRowTable> wrapped;
      wrapped.Attach(NewComObject<FaultingTable>(table, fault_));
      return wrapped;
    });
  }

  // A new, unloaded object-class cache (kind 1).
  static InterfacePtr<ISystemTableCache> NewObjectClassCache() {
    SystemTableRowArray* made = NewSystemTableCache(1);
    InterfacePtr<ISystemTableCache> cache;
    if (made) cache.Attach(made);
    return cache;
  }
  static SystemTableRowArray* Loader(const InterfacePtr<ISystemTableCache>& cache) {
    return static_cast<SystemTableRowArray*>(cache.Get());
  }

  IUnknown* StandIn() { return static_cast<IWorkspace*>(&*standIn_); }

  // No row read by a search is held by anyone but the fault's list.
  void ExpectEveryRowReleased() {
    for (const auto& row : fault_.handedOut) EXPECT_EQ(RefCount(row.Get()), 1u);
  }

  // The IDs the cache enumerates, and whether its name look-up finds each of the three classes.
  static void ExpectRows(ISystemTableCache* cache, const std::vector<LONG>& ids) {
    InterfacePtr<IEnumSystemTableRow> rows;
    ASSERT_EQ(cache->EnumRows(rows.Reset()), S_OK);
    EXPECT_EQ(Listed(rows.Get(), u"ID"), ids);
    auto names = As<IObjectClassesTableCache>(cache);
    for (const char16_t* name : {u"Roads", u"rivers", u"WELLS"}) {
      BString stored;
      EXPECT_EQ(names->ResolveStoredName(BString(name), &stored) == S_OK, !ids.empty()) << Utf16ToUtf8(name);
      EXPECT_EQ(bool(stored), !ids.empty());
    }
  }

  NextRowFault fault_;
  std::optional<WorkspaceStandIn> standIn_;  // over workspace_, its tables opened as FaultingTables
};

TEST_F(SystemTableLoadFaultTest, AFailingNextRowFailsTheLoadAndKeepsNoRow) {
  const struct {
    HRESULT code;
    int rowsBefore;
  } cases[] = {{E_UNEXPECTED, 0}, {E_ACCESSDENIED, 1}, {E_ABORT, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rowsBefore);
    fault_ = {c.code, c.rowsBefore, {}};
    auto cache = NewObjectClassCache();
    ASSERT_TRUE(cache);
    EXPECT_EQ(Loader(cache)->Load(StandIn()), c.code);
    EXPECT_EQ(fault_.handedOut.size(), size_t(c.rowsBefore));
    ExpectEveryRowReleased();
    ExpectRows(cache.Get(), {});

    // The same cache loaded again without the fault reads every row.
    fault_.code = S_OK;
    EXPECT_EQ(Loader(cache)->Load(StandIn()), S_OK);
    ExpectRows(cache.Get(), {1, 2, 3});
  }
}

TEST_F(SystemTableLoadFaultTest, AFailingRefreshKeepsNoRowUntilARefreshSucceeds) {
  auto cache = NewObjectClassCache();
  ASSERT_TRUE(cache);
  ASSERT_EQ(Loader(cache)->Load(StandIn()), S_OK);
  ExpectRows(cache.Get(), {1, 2, 3});

  fault_.code = E_ACCESSDENIED;
  fault_.rowsBefore = 2;
  EXPECT_EQ(cache->Refresh(), E_ACCESSDENIED);
  ExpectEveryRowReleased();  // the rows of the first load and the two of the failed refresh
  ExpectRows(cache.Get(), {});

  fault_.code = S_OK;
  EXPECT_EQ(cache->Refresh(), S_OK);
  ExpectRows(cache.Get(), {1, 2, 3});
}

}  // namespace
}  // namespace sqlite_test
