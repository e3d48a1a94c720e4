/*
 * Keeps the indexes of PostgreSQL tables in two places that must agree: the server's own index and
 * a row in kes_indexes. The row comes first when an index is made, because its generated id
 * supplies the index's name. Listing joins the rows with pg_index and pg_class, and the names it
 * hands out are what dropping an index takes. Tables are found by OID through to_regclass, so the
 * table must still exist when these statements run. Making and dropping pair their two statements
 * in a PgSavepoint.
 */
#include "postgres/pg_index_catalog.h"

#include "com/error_codes.h"
#include "common/report_failure.h"
#include "common/sql_quoting.h"
#include "postgres/pg_column_value.h"
#include "postgres/pg_connection.h"
#include "postgres/pg_qualified_name.h"
#include "postgres/pg_sql_translator.h"
#include "system/text.h"

namespace {

// ReadIndexes and DropIndex spell the same prefix inside their SQL, so a change here must be made
// there too, and indexes already made under the old prefix would no longer be matched.
constexpr std::u16string_view kPgIndexPrefix = u"kes_ix_";

// Columns of ReadIndexes' statement.
enum IndexColumn { kIndexId, kIndexName, kIndexUnique, kIndexRelation, kIndexKeyColumn };

// The index `relation` of `table`'s schema as a statement names it.
std::u16string PgIndexSqlName(const PgConnection& connection, const TableDefinition& table,
                            const std::u16string& relation) {
  // CREATE INDEX puts an index in its table's schema, so the schema is taken from the table's
  // name. Without one the bare name is left to the connection's search_path.
  PgQualifiedName qualified;
  if (FAILED(PgQualifiedName::Qualify(connection, table.name, &qualified)) || qualified.schema.empty())
    return QuotePgName(relation);
  return QuoteIdentifier(qualified.schema) + u"." + QuotePgName(relation);
}

// The key of the field at `position` of `table` in an index `unique` or not.
std::u16string IndexKeyColumn(const TableDefinition& table, LONG position, bool unique) {
  // The position is not checked here; it must be a valid index into table.fields.
  const StoredField& field = table.fields[size_t(position)];
  const std::u16string column = QuotePgName(field.name);
  return unique && field.type == kFieldTypeString ? u"rtrim(" + column + u", ' ')" : column;
}

// The position of `table`'s field stored as `column`; -1 for none.
LONG FieldOfStoredColumn(const TableDefinition& table, const std::u16string& column) {
  // The catalog holds stored names, so each field name is converted before it is compared.
  for (size_t i = 0; i < table.fields.size(); ++i)
    if (PgStoredName(table.fields[i].name) == column) return LONG(i);
  return -1;
}

// Inserts the catalog row of `request` on `table` and hands out the index's name, kes_ix_<id>.
HRESULT InsertIndexCatalogRow(PgConnection& connection, const TableDefinition& table, const StoredIndex& request,
                         const IID& failingInterface, std::u16string* relation) {
  std::vector<PgValue> values = {PgValue::Text(PgSqlTableName(connection, table.name)), PgValue::Text(request.name),
                                 PgValue::Integer(request.unique)};
  // The first three parameters are taken, so key columns start at $4: an index on two fields gives
  // "$4, $5" inside ARRAY[...], in key order.
  std::u16string keys;
  for (const LONG position : request.fields) {
    values.push_back(PgValue::Text(PgStoredName(table.fields[size_t(position)].name)));
    keys += (keys.empty() ? u"" : u", ") + PgParameter(int(values.size()));
  }
  PgResult made;
  const HRESULT hr = connection.Execute(
      u"INSERT INTO kes_indexes (table_relid, name, is_unique, column_names) "
      u"VALUES (to_regclass($1), $2, $3, ARRAY[" + keys + u"]::text[]) RETURNING id",
      values, failingInterface, &made);
  // RETURNING hands back the generated id: a row with id 7 names its index kes_ix_7.
  if (SUCCEEDED(hr)) *relation = std::u16string(kPgIndexPrefix) + made.Text(0, 0);
  return hr;
}

}  // namespace

HRESULT PgIndexCatalog::CreateCatalog(PgConnection& connection, const IID& failingInterface) {
  return connection.Execute(
      u"CREATE TABLE kes_indexes (id integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY, table_relid oid NOT NULL, "
      u"name text NOT NULL, is_unique smallint NOT NULL, column_names text[] NOT NULL)",
      failingInterface);
}

HRESULT PgIndexCatalog::ReadIndexes(PgConnection& connection, const TableDefinition& table,
                                    const IID& failingInterface, std::vector<StoredIndex>* indexes) {
  indexes->clear();
  const PgValue sqlName[] = {PgValue::Text(PgSqlTableName(connection, table.name))};
  PgResult rows;
  // Each key column comes back as its own row. WITH ORDINALITY keeps the order within the array,
  // and sorting by id first keeps an index's rows adjacent, which the loop below depends on.
  const HRESULT hr = connection.Execute(
      u"SELECT k.id, k.name, k.is_unique, c.relname, u.column_name FROM kes_indexes k "
      u"JOIN pg_catalog.pg_index i ON i.indrelid = k.table_relid "
      u"JOIN pg_catalog.pg_class c ON c.oid = i.indexrelid AND c.relname = 'kes_ix_' || k.id "
      u"CROSS JOIN LATERAL unnest(k.column_names) WITH ORDINALITY AS u(column_name, key) "
      u"WHERE k.table_relid = to_regclass($1) ORDER BY k.id, u.key",
      sqlName, failingInterface, &rows);
  if (FAILED(hr)) return hr;
  for (int row = 0; row < rows.Rows(); ++row) {
    // A change of id starts a new index: rows with ids 3, 3, 5 give two entries, the first with
    // two fields.
    if (row == 0 || rows.Integer(row, kIndexId) != rows.Integer(row - 1, kIndexId))
      indexes->push_back(
          {rows.Text(row, kIndexName), rows.Text(row, kIndexRelation), rows.Integer(row, kIndexUnique) != 0, {}});
    const LONG position = FieldOfStoredColumn(table, rows.Text(row, kIndexKeyColumn));
    // Indexes read before this failure stay in the output vector, so a caller must not use it
    // without checking the result.
    if (position < 0) return ReportFailure(kFieldNotFound, failingInterface, rows.Text(row, kIndexKeyColumn));
    indexes->back().fields.push_back(position);
  }
  return S_OK;
}

HRESULT PgIndexCatalog::AddIndex(PgConnection& connection, const TableDefinition& table, const StoredIndex& request,
                                 const IID& failingInterface) {
  // libpq takes a parameter up to its first NUL: such a name would be kept cut short.
  if (request.name.find(u'\0') != std::u16string::npos)
    return ReportFailure(E_INVALIDARG, failingInterface, u"an index name holding NUL");
  std::vector<StoredIndex> made;
  // This list leaves out rows whose index is gone, so such a row does not block reuse of its name.
  HRESULT hr = ReadIndexes(connection, table, failingInterface, &made);
  if (FAILED(hr)) return hr;
  if (FindStoredIndex(made, request.name)) return ReportFailure(kIndexExists, failingInterface, request.name);
  std::u16string keys;
  for (const LONG position : request.fields)
    keys += (keys.empty() ? u"" : u", ") + IndexKeyColumn(table, position, request.unique);
  PgSavepoint savepoint(connection);
  std::u16string relation;
  hr = savepoint.Begin(failingInterface);
  // The row has to be inserted before CREATE INDEX, which needs the generated name. If the index
  // cannot be built, Release is not reached and the row must not outlive the savepoint.
  if (SUCCEEDED(hr)) hr = InsertIndexCatalogRow(connection, table, request, failingInterface, &relation);
  if (SUCCEEDED(hr))
    hr = connection.Execute(std::u16string(request.unique ? u"CREATE UNIQUE INDEX " : u"CREATE INDEX ") +
                                QuotePgName(relation) + u" ON " + PgSqlTableName(connection, table.name) + u" (" +
                                keys + u")",
                            failingInterface);
  return FAILED(hr) ? hr : savepoint.Release(failingInterface);
}

HRESULT PgIndexCatalog::DropIndex(PgConnection& connection, const TableDefinition& table, const StoredIndex& index,
                                  const IID& failingInterface) {
  // The index is matched by its server name, sqlName, not by the name the user gave it.
  const PgValue keys[] = {PgValue::Text(PgSqlTableName(connection, table.name)), PgValue::Text(index.sqlName)};
  PgSavepoint savepoint(connection);
  HRESULT hr = savepoint.Begin(failingInterface);
  if (SUCCEEDED(hr))
    hr = connection.Execute(u"DELETE FROM kes_indexes WHERE table_relid = to_regclass($1) AND 'kes_ix_' || id = $2",
                            keys, failingInterface);
  if (SUCCEEDED(hr))
    hr = connection.Execute(u"DROP INDEX " + PgIndexSqlName(connection, table, index.sqlName), failingInterface);
  return FAILED(hr) ? hr : savepoint.Release(failingInterface);
}

HRESULT PgIndexCatalog::ForgetIndexesOf(PgConnection& connection, const TableDefinition& table,
                                        const std::u16string& column, const IID& failingInterface) {
  // An empty column becomes SQL NULL, which makes the condition true for every row of the table.
  // The ::text cast in the statement gives that parameter a type.
  const PgValue keys[] = {PgValue::Text(PgSqlTableName(connection, table.name)),
                          column.empty() ? PgValue::Null() : PgValue::Text(column)};
  // Call this before the table is dropped: afterwards to_regclass yields NULL and no row matches.
  // ANY also removes indexes with several keys, since PostgreSQL drops an index when any one of
  // its columns goes.
  return connection.Execute(
      u"DELETE FROM kes_indexes WHERE table_relid = to_regclass($1) AND ($2::text IS NULL OR $2 = ANY(column_names))",
      keys, failingInterface);
}
