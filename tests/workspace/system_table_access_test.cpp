// The workspace base's ISystemTableAccess through the SQLite workspace: caches made, replaced,
// refreshed and dropped by kind and by the file's release, load failures, and the stored-name
// look-ups through the caches with their system-table fall-back.
#include <filesystem>
#include <string>
#include <system_error>

#include "com/error_codes.h"
#include "system_table_cache_fixture.h"

namespace sqlite_test {
namespace {

// Whether a descriptor of this process is open on the file at `path`.
bool FileIsOpen(const std::string& path) {
  namespace fs = std::filesystem;
  const fs::path target = fs::weakly_canonical(path);
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const fs::path linked = fs::read_symlink(entry.path(), error);
    if (!error && linked == target) return true;
  }
  return false;
}

using SystemTableAccessTest = SystemTableCacheTest;

// The kinds the workspace holds a cache of, as a bit set (bit k for kind k).
unsigned HeldKinds(ISystemTableAccess* access) {
  unsigned held = 0;
  for (LONG kind = 0; kind < 10; ++kind) {
    InterfacePtr<ISystemTableCache> cache;
    if (access->GetSystemTableCache(kind, cache.Reset()) == S_OK && cache) held |= 1u << kind;
  }
  return held;
}

TEST_F(SystemTableAccessTest, CachesByKindAndRelease) {
  const struct {
    GeodatabaseRelease release;
    bool releaseInfoTable;
    unsigned kinds;
  } cases[] = {
      {{0, 0, 2}, false, 0x7f},  {{1, 0, 0}, false, 0x7f}, {{1, 1, 0}, false, 0x7f}, {{1, 2, 0}, false, 0x7f},
      {{1, 3, -1}, false, 0x3ff}, {{1, 3, 0}, false, 0x3ff}, {{1, 2, 0}, true, 0x7f},  {{1, 3, 0}, true, 0x3ff},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(index++);
    auto workspace = OpenRelease(c.release, c.releaseInfoTable);
    ASSERT_TRUE(workspace);
    auto access = As<ISystemTableAccess>(workspace);
    EXPECT_EQ(HeldKinds(access.Get()), 0u);  // nothing is made at open
    EXPECT_EQ(access->CreateAllSystemTableCaches(), S_OK) << Utf16ToUtf8(PendingError());
    EXPECT_EQ(HeldKinds(access.Get()), c.kinds);
    EXPECT_EQ(access->DropAllSystemTableCaches(), S_OK);
    EXPECT_EQ(HeldKinds(access.Get()), 0u);
    DropEveryCache(workspace.Get());
  }
}

TEST_F(SystemTableAccessTest, KindsOutsideTheRangeAndNullArguments) {
  auto access = Caches();
  ASSERT_EQ(access->CreateSystemTableCache(3), S_OK);
  for (const LONG kind : {-1, 10}) {
    ISystemTableCache* cache = reinterpret_cast<ISystemTableCache*>(access.Get());
    EXPECT_EQ(access->GetSystemTableCache(kind, &cache), S_FALSE);
    EXPECT_EQ(cache, nullptr);
    EXPECT_EQ(access->CreateSystemTableCache(kind), E_FAIL);
    EXPECT_EQ(access->DropSystemTableCache(kind), S_OK);
  }
  EXPECT_EQ(HeldKinds(access.Get()), 1u << 3);  // the other kinds are as they were
  EXPECT_EQ(access->GetSystemTableCache(3, nullptr), E_POINTER);
  EXPECT_EQ(access->DropSystemTableCache(4), S_OK);  // an empty kind
}

TEST_F(SystemTableAccessTest, CreatingAgainReplacesAndRefreshReadsNewRows) {
  Sql(u"INSERT INTO GDB_FeatureDataset (Name, SRID) VALUES ('Base', 4)");
  auto access = Caches();
  auto first = Made<IFeatureDatasetTableCache>(0);
  Sql(u"INSERT INTO GDB_FeatureDataset (Name, SRID) VALUES ('Added', 5)");
  LONG id = 0, srid = 0;
  EXPECT_EQ(first->FindByName(BString(u"Added"), &id, &srid), E_FAIL);  // made before the row

  auto second = Made<IFeatureDatasetTableCache>(0);
  EXPECT_NE(second.Get(), first.Get());
  EXPECT_EQ(second->FindByName(BString(u"added"), &id, &srid), S_OK);
  EXPECT_EQ(id, 2);
  EXPECT_EQ(srid, 5);

  // The replaced cache still answers its own callers; a refresh reads the table again.
  ASSERT_EQ(As<ISystemTableCache>(first)->Refresh(), S_OK);
  EXPECT_EQ(first->FindByName(BString(u"ADDED"), &id, &srid), S_OK);
  BString name;
  EXPECT_EQ(first->FindByID(1, &name, &srid), S_OK);
  EXPECT_EQ(WideTextOf(name), u"Base");
  EXPECT_EQ(srid, 4);
}

TEST_F(SystemTableAccessTest, AFailingKindDoesNotStopTheOthers) {
  ReplaceTable(u"GDB_FieldInfo", u"ClassID INTEGER, FieldName TEXT");
  auto access = Caches();
  EXPECT_EQ(access->CreateAllSystemTableCaches(), kFieldNotFound);
  EXPECT_EQ(HeldKinds(access.Get()), 0x3ffu & ~(1u << 3));

  // A failed re-creation leaves the kind without a cache.
  ReplaceTable(u"GDB_RelRules", u"RuleID INTEGER");
  EXPECT_EQ(access->CreateSystemTableCache(6), kFieldNotFound);
  EXPECT_EQ(HeldKinds(access.Get()), 0x3ffu & ~(1u << 3) & ~(1u << 6));
}

TEST_F(SystemTableAccessTest, AnUnknownReleaseStopsAfterTheFirstSevenKinds) {
  auto access = Caches();
  ASSERT_EQ(access->CreateAllSystemTableCaches(), S_OK);
  Sql(u"UPDATE GDB_Release SET Major = 9");
  EXPECT_EQ(access->DropAllSystemTableCaches(), E_INVALIDARG);
  EXPECT_EQ(HeldKinds(access.Get()), 0x380u);  // kinds 7 to 9 untouched
  EXPECT_EQ(access->CreateAllSystemTableCaches(), E_INVALIDARG);
  EXPECT_EQ(HeldKinds(access.Get()), 0x3ffu);  // kinds 0 to 6 made again, 7 to 9 left as they were
}

TEST_F(SystemTableAccessTest, FindCachedDatasetName) {
  Sql(u"INSERT INTO GDB_ObjectClasses (Name) VALUES ('Parcels')");
  Sql(u"INSERT INTO GDB_RelClasses (Name) VALUES ('ParcelOwners')");
  Sql(u"INSERT INTO GDB_FeatureDataset (Name) VALUES ('Cadastre')");
  Sql(u"INSERT INTO GDB_Topologies (Name) VALUES ('Cadastre_Topology')");
  auto access = Caches();
  const struct {
    const char16_t* table;
    const char16_t* name;
    HRESULT expected;
    const char16_t* stored;
  } cases[] = {
      {u"GDB_ObjectClasses", u"parcels", S_OK, u"Parcels"},
      {u"gdb_objectclasses", u"main.GDB_DOMAINS", S_OK, u"GDB_Domains"},  // a system table counts as a class
      {u"GDB_ObjectClasses", u"GDB_releaseinfo", S_OK, u"GDB_ReleaseInfo"},
      {u"GDB_ObjectClasses", u"Roads", S_FALSE, nullptr},
      {u"GDB_RelClasses", u"PARCELOWNERS", S_OK, u"ParcelOwners"},
      {u"GDB_RelClasses", u"GDB_Domains", S_FALSE, nullptr},  // no fall-back for other tables
      {u"GDB_FeatureDataset", u"cadastre", S_OK, u"Cadastre"},
      {u"GDB_Topologies", u"Cadastre_Topology", S_FALSE, nullptr},
      {nullptr, u"Parcels", S_FALSE, nullptr},
      {u"GDB_ObjectClasses", nullptr, S_FALSE, nullptr},
  };
  // Without caches nothing is known; with them, as the table says.
  for (const auto& c : cases) {
    BString stored;
    EXPECT_EQ(access->FindCachedDatasetName(BString(c.table), BString(c.name), &stored), S_FALSE);
  }
  ASSERT_EQ(access->CreateAllSystemTableCaches(), S_OK);
  for (const auto& c : cases) {
    BString stored;
    EXPECT_EQ(access->FindCachedDatasetName(BString(c.table), BString(c.name), &stored), c.expected)
        << (c.name ? Utf16ToUtf8(c.name) : "null");
    if (c.stored) {
      EXPECT_EQ(WideTextOf(stored), std::u16string_view(c.stored));
    }
  }
  EXPECT_EQ(access->FindCachedDatasetName(BString(u"GDB_ObjectClasses"), BString(u"Parcels"), nullptr), E_POINTER);
}

TEST_F(SystemTableAccessTest, FindCachedDatasetNameByID) {
  Sql(u"INSERT INTO GDB_ObjectClasses (Name) VALUES ('Parcels')");
  Sql(u"INSERT INTO GDB_RelClasses (Name) VALUES ('ParcelOwners')");
  Sql(u"INSERT INTO GDB_FeatureDataset (Name) VALUES ('Cadastre')");
  auto access = Caches();
  ASSERT_EQ(access->CreateAllSystemTableCaches(), S_OK);
  const struct {
    const char16_t* table;
    LONG id;
    HRESULT expected;
    const char16_t* stored;
  } cases[] = {
      {u"GDB_ObjectClasses", 1, S_OK, u"Parcels"},    {u"gdb_relclasses", 1, S_OK, u"ParcelOwners"},
      {u"GDB_FeatureDataset", 1, S_OK, u"Cadastre"},  {u"GDB_ObjectClasses", 2, S_FALSE, nullptr},
      {u"GDB_Topologies", 1, S_FALSE, nullptr},       {nullptr, 1, S_FALSE, nullptr},
  };
  for (const auto& c : cases) {
    BString stored;
    EXPECT_EQ(access->FindCachedDatasetNameByID(BString(c.table), c.id, &stored), c.expected);
    if (c.stored) {
      EXPECT_EQ(WideTextOf(stored), std::u16string_view(c.stored));
    }
  }
  EXPECT_EQ(access->FindCachedDatasetNameByID(nullptr, 1, nullptr), E_POINTER);
  ASSERT_EQ(access->DropSystemTableCache(1), S_OK);
  BString stored;
  EXPECT_EQ(access->FindCachedDatasetNameByID(BString(u"GDB_ObjectClasses"), 1, &stored), S_FALSE);
}

TEST_F(SystemTableAccessTest, AWorkspaceWithCachesIsFreedWhenItsClientsLetGo) {
  // A workspace with every cache made and a cache, an enumerator and a row that a caller keeps:
  // once the workspace's own clients let go, it is freed and its file closed, though the caller
  // still holds the cache (the leak sanitizer reports anything left at the end of the program).
  const std::string name = "freed.geodatabase", path = folder_.path() + "/" + name;
  ASSERT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), name), S_OK);
  InterfacePtr<IObjectClassesTableCache> kept;
  InterfacePtr<IEnumSystemTableRow> rows;
  InterfacePtr<IRowValues> row;
  {
    auto workspace = Open(Wide(path));
    ASSERT_TRUE(workspace);
    ASSERT_EQ(workspace->ExecuteSQL(BString(u"INSERT INTO GDB_ObjectClasses (Name) VALUES ('Parcels')")), S_OK);
    auto access = As<ISystemTableAccess>(workspace);
    ASSERT_EQ(access->CreateAllSystemTableCaches(), S_OK) << Utf16ToUtf8(PendingError());
    InterfacePtr<ISystemTableCache> cache;
    ASSERT_EQ(access->GetSystemTableCache(1, cache.Reset()), S_OK);
    kept = As<IObjectClassesTableCache>(cache);
    ASSERT_EQ(cache->EnumRows(rows.Reset()), S_OK);
    ASSERT_EQ(rows->Next(row.Reset()), S_OK);
    BString stored;
    EXPECT_EQ(kept->ResolveStoredName(BString(u"PARCELS"), &stored), S_OK);
    EXPECT_TRUE(FileIsOpen(path));
  }
  EXPECT_FALSE(FileIsOpen(path));

  // What the caller kept reads as it did; what needs the workspace answers E_FAIL.
  EXPECT_EQ(Listed(rows.Get(), u"ID"), std::vector<LONG>{});  // the enumerator is past its one row
  LONG position = -1;
  ASSERT_EQ(rows->FindField(BString(u"Name"), &position), S_OK);
  EXPECT_EQ(WideTextOf(ValueOf(row.Get(), position).bstrVal), u"Parcels");
  BString stored;
  EXPECT_EQ(kept->GetNameByID(1, &stored), S_OK);
  EXPECT_EQ(WideTextOf(stored), u"Parcels");
  EXPECT_EQ(kept->ResolveStoredName(BString(u"Parcels"), &stored), E_FAIL);
  EXPECT_EQ(As<ISystemTableCache>(kept)->Refresh(), E_FAIL);

  // The file can go and be made again at once.
  ASSERT_TRUE(std::filesystem::remove(path));
  ASSERT_EQ(test_support::CreateGeodatabase(factory_.Get(), folder_.path(), name), S_OK);
  auto again = Open(Wide(path));
  ASSERT_TRUE(again);
  InterfacePtr<IRowTable> table;
  EXPECT_EQ(As<IWorkspaceTableAccess>(again)->OpenTable(BString(u"GDB_ObjectClasses"), table.Reset()), S_OK);
}

}  // namespace
}  // namespace sqlite_test
