/*
 * Builds the SQL that gives a new geodatabase its system tables, and works out which schema of a
 * database already holds one. Create takes the table list from the shared layout code, runs one
 * CREATE TABLE for each entry and then inserts the release row; it stops at the first failure and
 * undoes nothing itself. Locate runs one catalog query and decides from its first two sorted rows.
 * Both work only through the connection they are given.
 */
#include "postgres/pg_system_tables.h"

#include <vector>

#include "postgres/pg_column_types.h"
#include "postgres/pg_connection.h"
#include "postgres/pg_errors.h"
#include "postgres/pg_sql_translator.h"

namespace {

HRESULT CreateTable(PgConnection& connection, const SystemTableToMake& table, const IID& failingInterface) {
  std::u16string sql = u"CREATE TABLE " + QuotePgName(table.name) + u" (";
  for (size_t i = 0; i < table.fields.size(); ++i) {
    const std::u16string column = PgColumnDefinition(table.fields[i]);
    // An empty definition means the field has no column type here. Returning now keeps the
    // unfinished statement from being sent.
    if (column.empty())
      return ReportFailure(E_UNEXPECTED, failingInterface, u"no column type for " + table.fields[i].name);
    sql += (i ? u", " : u"") + QuotePgName(table.fields[i].name) + u" " + column;
  }
  return connection.Execute(sql + u")", failingInterface);
}

}  // namespace

HRESULT PgSystemTables::Create(PgConnection& connection, const SystemTableLayout& layout,
                               const IID& failingInterface) {
  std::vector<SystemTableToMake> tables;
  HRESULT hr = SystemTablesToMake(layout, &tables);
  if (hr == E_INVALIDARG) return ReportFailure(hr, failingInterface, u"an unknown release");
  if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"a system table's column has no stored type");
  for (const SystemTableToMake& table : tables)
    if (FAILED(hr = CreateTable(connection, table, failingInterface))) return hr;
  // The values stand in the order of the columns named below, Major, Minor, Bugfix, as $1 to $3;
  // the two lists must change together.
  const PgValue release[] = {PgValue::Integer(layout.release.major), PgValue::Integer(layout.release.minor),
                             PgValue::Integer(layout.release.bugfix)};
  return connection.Execute(u"INSERT INTO " + QuotePgName(ReleaseTableOf(layout)) + u" (" +
                                QuotePgName(GDB_Release::Major.View()) + u", " +
                                QuotePgName(GDB_Release::Minor.View()) + u", " +
                                QuotePgName(GDB_Release::Bugfix.View()) + u") VALUES ($1, $2, $3)",
                            release, failingInterface);
}

HRESULT PgSystemTables::Locate(PgConnection& connection, const IID& failingInterface, std::u16string* schema) {
  // These names are compared with pg_tables.tablename as values, not written as identifiers, so
  // they take the stored form and not the quoted one.
  const std::u16string release = PgStoredName(GDB_Release::kTable.View());
  const std::u16string releaseInfo = PgStoredName(GDB_ReleaseInfo::kTable.View());
  const PgValue names[] = {PgValue::Text(release), PgValue::Text(releaseInfo)};
  PgResult found;
  // The schemas the role may use first: a geodatabase only in others tells a role without rights.
  const HRESULT hr = connection.Execute(
      u"SELECT DISTINCT schemaname, schemaname = current_schema(), has_schema_privilege(schemaname, 'USAGE') "
      u"FROM pg_catalog.pg_tables WHERE tablename IN ($1, $2) ORDER BY 3 DESC, 2 DESC, 1 LIMIT 2",
      names, failingInterface, &found);
  if (FAILED(hr)) return hr;
  if (found.Rows() == 0) return S_FALSE;
  // Usable schemas sort first, so a first row without USAGE means that no schema found is usable.
  if (found.Text(0, 2) != u"t")
    return ReportFailure(E_ACCESSDENIED, failingInterface,
                         u"the role " + connection.User() + u" has no rights on the schema " + found.Text(0, 0) +
                             u" that holds the geodatabase");
  // The current schema sorts before other usable ones and wins outright. Otherwise a second usable
  // row makes the choice ambiguous: usable a and b fail, while usable a with unusable b gives a.
  // Two rows are enough to tell, hence the LIMIT.
  if (found.Text(0, 1) != u"t" && found.Rows() > 1 && found.Text(1, 2) == u"t")
    return ReportFailure(kWorkspaceWrongType, failingInterface,
                         u"more than one schema of the database holds a geodatabase: " + connection.Database());
  *schema = found.Text(0, 0);
  return S_OK;
}
