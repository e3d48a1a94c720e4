/*
 * Fills a new database with the system tables of a given layout. The layout is first turned into a
 * list of table names and fields, each table is then made through TableCatalog, and last the
 * release numbers are written as one row. The first failure ends the work and leaves the tables
 * already made to the caller's transaction.
 */
#include "sqlite/system_tables.h"

#include <memory>
#include <vector>

#include "common/sql_quoting.h"
#include "sqlite/sqlite_database.h"
#include "sqlite/sqlite_errors.h"
#include "sqlite/table_catalog.h"

namespace {

HRESULT InsertRelease(SqliteDatabase& database, std::u16string_view table, const GeodatabaseRelease& release,
                      const IID& failingInterface) {
  SqlStatement insert;
  HRESULT hr =
      database.Prepare(u"INSERT INTO " + QuoteIdentifier(table) + u" (" + QuoteIdentifier(GDB_Release::Major.View()) +
                           u", " + QuoteIdentifier(GDB_Release::Minor.View()) + u", " +
                           QuoteIdentifier(GDB_Release::Bugfix.View()) + u") VALUES (?1, ?2, ?3)",
                       &insert, failingInterface);
  if (FAILED(hr)) return hr;
  insert.BindInt(1, release.major);
  insert.BindInt(2, release.minor);
  insert.BindInt(3, release.bugfix);
  return database.Run(insert, failingInterface);
}

}  // namespace

HRESULT SystemTables::Create(SqliteDatabase& database, const SystemTableLayout& layout, const IID& failingInterface) {
  std::vector<SystemTableToMake> tables;
  HRESULT hr = SystemTablesToMake(layout, &tables);
  // E_INVALIDARG is kept apart from other failures only to report a clearer text; the code
  // returned is the same.
  if (hr == E_INVALIDARG) return ReportFailure(hr, failingInterface, u"an unknown release");
  if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"a system table's column has no stored type");
  for (SystemTableToMake& table : tables) {
    std::shared_ptr<const TableDefinition> made;
    // The fields are moved out of the list, which is why the loop variable is not const. The
    // finished definition in `made` is not used.
    if (FAILED(hr = TableCatalog::CreateTable(database, table.name, std::move(table.fields), failingInterface, &made)))
      return hr;
  }
  // Comes last because the release table must exist before its row can be inserted.
  return InsertRelease(database, ReleaseTableOf(layout), layout.release, failingInterface);
}
