// The fixture of the system-table cache tests: the shared system-table fixture's geodatabase
// (system_table_fixture.h), the workspace's ISystemTableAccess, caches made by kind, rows written
// with SQL, and the values an enumerator lists. Every cache is dropped at the end.
#pragma once

#include <string>
#include <vector>

#include "interfaces/system_table_access.h"
#include "interfaces/system_table_cache.h"
#include "interfaces/workspace_services.h"
#include "ole/hand_out.h"
#include "workspace/system_table_fixture.h"

namespace sqlite_test {

// The values of column `column` in the rows `rows` lists from its current position (integers;
// -1 for a value that is not VT_I4).
inline std::vector<LONG> Listed(IEnumSystemTableRow* rows, const char16_t* column) {
  std::vector<LONG> values;
  LONG position = -1;
  EXPECT_EQ(rows->FindField(BString(column), &position), S_OK);
  InterfacePtr<IRowValues> row;
  while (rows->Next(row.Reset()) == S_OK) {
    const Variant value = ValueOf(row.Get(), position);
    values.push_back(value.vt == VT_I4 ? value.lVal : -1);
  }
  return values;
}

class SystemTableCacheTest : public SystemTableTest {
 protected:
  void TearDown() override { DropEveryCache(workspace_.Get()); }

  static void DropEveryCache(IUnknown* workspace) {
    if (auto access = InterfacePtr<ISystemTableAccess>::ConstructQuery(workspace))
      for (LONG kind = 0; kind < 10; ++kind) access->DropSystemTableCache(kind);
  }

  InterfacePtr<ISystemTableAccess> Caches() { return As<ISystemTableAccess>(workspace_); }

  // The cache of `kind`, made anew, as its own interface I (empty when it could not be made).
  template <class I>
  InterfacePtr<I> Made(LONG kind) {
    EXPECT_EQ(Caches()->CreateSystemTableCache(kind), S_OK) << "kind " << kind << Utf16ToUtf8(PendingError());
    return Held<I>(kind);
  }
  // The cache the workspace holds for `kind`, as I.
  template <class I>
  InterfacePtr<I> Held(LONG kind) {
    InterfacePtr<ISystemTableCache> cache;
    Caches()->GetSystemTableCache(kind, cache.Reset());
    return InterfacePtr<I>::ConstructQuery(cache);
  }

  void Sql(const std::u16string& sql) {
    ASSERT_EQ(Execute(sql.c_str()), S_OK) << Utf16ToUtf8(sql) << " " << Utf16ToUtf8(PendingError());
  }

  // Replaces the system table `table` by one made with SQL from the column definitions `columns`,
  // so that a test can leave a column out or give one another type.
  void ReplaceTable(const std::u16string& table, const std::u16string& columns) {
    auto cache = As<IWorkspaceObjectCache>(workspace_);
    ASSERT_EQ(cache->DropClassTable(BString(table.c_str())), S_OK) << Utf16ToUtf8(PendingError());
    Sql(u"CREATE TABLE " + table + u" (" + columns + u")");
  }
};

}  // namespace sqlite_test
