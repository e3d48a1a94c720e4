#include "postgres/pg_table_catalog.h"

#include "common/sql_quoting.h"

#include <vector>

#include "common/spatial_reference_bytes.h"
#include "com/error_codes.h"
#include "common/field_value.h"
#include "common/sql_quoting.h"
#include "common/system_table_fields.h"
#include "postgres/pg_column_types.h"
#include "postgres/pg_column_value.h"
#include "postgres/pg_connection.h"
#include "postgres/pg_errors.h"
#include "postgres/pg_index_catalog.h"
#include "postgres/pg_qualified_name.h"
#include "postgres/pg_sql_translator.h"
#include "schema/field_variant_type.h"
#include "ole/hand_out.h"
#include "system/text.h"

namespace {

constexpr std::u16string_view kReservedPrefixes[] = {u"kes_", u"pg_"};

// The system table stored as `storedName` (PgStoredName), with the names the schema gives it and
// its columns; null for any other table.
const SystemTableToMake* SystemTableStoredAs(std::u16string_view storedName) {
  static const std::vector<SystemTableToMake> tables = [] {
    std::vector<SystemTableToMake> made;
    SystemTablesToMake(SystemTableLayout(), &made);
    return made;
  }();
  for (const SystemTableToMake& table : tables)
    if (PgStoredName(table.name) == storedName) return &table;
  return nullptr;
}

// The name `table`'s schema gives the column stored as `storedName`; `storedName` itself when it
// has none.
std::u16string SchemaColumnName(const SystemTableToMake* table, std::u16string storedName) {
  if (table)
    for (const StoredField& field : table->fields)
      if (PgStoredName(field.name) == storedName) return field.name;
  return storedName;
}

bool IsValidNewTableName(std::u16string_view name) {
  if (!IsKeptPgName(name) || name.find(u'"') != std::u16string_view::npos) return false;
  const std::u16string stored = PgStoredName(name);
  for (const std::u16string_view prefix : kReservedPrefixes)
    if (std::u16string_view(stored).substr(0, prefix.size()) == prefix) return false;
  return true;
}

// The table part of a new table's name `name` into *table: a qualified name's owner must be the
// connection's own schema (tables are made there) and its database the connected one.
// kTableNameInvalid (reported) for another, or for a name holding a double quote or NUL.
HRESULT NewTablePart(const PgConnection& connection, std::u16string_view name, const IID& failingInterface,
                     std::u16string* table) {
  PgQualifiedName qualified;
  if (name.find(u'"') != std::u16string_view::npos || FAILED(PgQualifiedName::Qualify(connection, name, &qualified)))
    return ReportFailure(kTableNameInvalid, failingInterface, name);
  if (!qualified.Reachable() || qualified.schema != connection.Schema())
    return ReportFailure(kTableNameInvalid, failingInterface,
                         u"tables are made in the connected user's own schema: " + std::u16string(name));
  *table = std::move(qualified.table);
  return S_OK;
}

// kTableNameInvalid or kTableExists (any relation of the stored name: PostgreSQL keeps tables,
// views, indexes and sequences under one namespace) for the table part `name`, reported; else S_OK.
HRESULT CheckNewTableName(PgConnection& connection, std::u16string_view name, const IID& failingInterface) {
  if (!IsValidNewTableName(name)) return ReportFailure(kTableNameInvalid, failingInterface, name);
  const PgValue stored[] = {PgValue::Text(PgStoredName(name))};
  PgResult found;
  const HRESULT hr = connection.Execute(
      u"SELECT 1 FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
      u"WHERE n.nspname = current_schema() AND c.relname = $1",
      stored, failingInterface, &found);
  if (FAILED(hr)) return hr;
  return found.Rows() ? ReportFailure(kTableExists, failingInterface, name) : S_OK;
}

// `field`, a new field beside `others`, checked for what PostgreSQL keeps: kFieldNameInvalid for a
// name longer than it keeps or starting with kes_ (the provider's columns), kFieldTypeInvalid for a
// type the provider does not store, kFieldExists for a name folded as one of `others` is.
HRESULT CheckPgField(const StoredField& field, std::span<const StoredField> others, const IID& failingInterface) {
  if (!IsKeptPgName(field.name) || PgStoredName(field.name).starts_with(u"kes_"))
    return ReportFailure(kFieldNameInvalid, failingInterface, field.name);
  if (PgColumnDefinition(field).empty()) return ReportFailure(kFieldTypeInvalid, failingInterface, field.name);
  for (const StoredField& other : others)
    if (PgStoredName(other.name) == PgStoredName(field.name))
      return ReportFailure(kFieldExists, failingInterface, field.name);
  return S_OK;
}

// The caller's fields, checked as common/stored_field.h checks them and for what PostgreSQL keeps.
HRESULT ReadNewFields(IFieldList* list, const IID& failingInterface, std::vector<StoredField>* fields) {
  HRESULT hr = ReadStoredFields(list, failingInterface, fields);
  for (size_t i = 0; SUCCEEDED(hr) && i < fields->size(); ++i)
    hr = CheckPgField((*fields)[i], std::span(*fields).first(i), failingInterface);
  return hr;
}

// A field's default value as kes_fields keeps it, as the SQLite provider's catalog keeps it: in
// default_number for the VARIANT types stored as numbers, else as its text in default_text (a value
// with no text fails with VariantChangeType's failure), its VARIANT type in default_type.
HRESULT DefaultValueColumns(const Variant& value, PgValue* number, PgValue* text) {
  switch (value.vt) {
    case VT_I2: *number = PgValue::Integer(value.iVal); return S_OK;
    case VT_I4: *number = PgValue::Integer(value.lVal); return S_OK;
    case VT_BOOL: *number = PgValue::Integer(value.boolVal); return S_OK;
    case VT_UI1: *number = PgValue::Integer(value.bVal); return S_OK;
    case VT_R4: *number = PgValue::Double(value.fltVal); return S_OK;
    case VT_R8:
    case VT_DATE: *number = PgValue::Double(value.dblVal); return S_OK;
    default: break;
  }
  Variant converted;
  const HRESULT hr = VariantChangeType(&converted, &value, 0, VT_BSTR);
  if (SUCCEEDED(hr)) *text = PgValue::Text(WideTextOf(converted.bstrVal));
  return hr;
}

// The key of the table `name` (bare or qualified) in kes_tables and kes_fields: its stored name for
// a table of the dictionary's schema (as every geodatabase made before keeps it), else its schema,
// quoted, then "." and the stored name, so that two roles' tables of one name keep rows of their
// own (a stored name holds no double quote, so the forms never meet).
std::u16string CatalogKey(const PgConnection& connection, std::u16string_view name) {
  PgQualifiedName qualified;
  if (FAILED(PgQualifiedName::Qualify(connection, name, &qualified))) return PgStoredName(name);
  const std::u16string stored = PgStoredName(qualified.table);
  const std::u16string& dictionary = connection.DictionarySchema();
  return dictionary.empty() || qualified.schema == dictionary ? stored
                                                              : QuoteIdentifier(qualified.schema) + u"." + stored;
}

// Whether kes_fields has its grid_sizes column into *kept: read once per connection
// (PgConnection::GridSizesColumn), and at every call while the connection's own addition of the
// column waits in an open transaction. S_OK; the server's failure.
HRESULT KeepsGridSizes(PgConnection& connection, const IID& failingInterface, bool* kept) {
  using Column = PgConnection::CatalogColumn;
  Column& column = connection.GridSizesColumn();
  if (column == Column::kAddedInTransaction && !connection.TransactionBlockOpen()) column = Column::kUnknown;
  if (column == Column::kPresent || column == Column::kMissing) {
    *kept = column == Column::kPresent;
    return S_OK;
  }
  PgResult found;
  const HRESULT hr = connection.Execute(
      u"SELECT 1 FROM pg_catalog.pg_attribute WHERE attrelid = 'kes_fields'::regclass AND attname = 'grid_sizes' "
      u"AND NOT attisdropped",
      failingInterface, &found);
  if (FAILED(hr)) return hr;
  *kept = found.Rows() > 0;
  if (column == Column::kUnknown) column = *kept ? Column::kPresent : Column::kMissing;
  return S_OK;
}

// Makes kes_fields keep grid sizes before the table `table` writes some: a geodatabase made before
// them gets their column when the role owns kes_fields (its administrator, who may change it);
// another role is refused with kNotOwner (reported). S_OK; the server's failure.
HRESULT EnsureGridSizesKept(PgConnection& connection, std::u16string_view table, const IID& failingInterface) {
  bool kept = false;
  HRESULT hr = KeepsGridSizes(connection, failingInterface, &kept);
  if (FAILED(hr) || kept) return hr;
  PgResult owner;
  hr = connection.Execute(u"SELECT pg_catalog.pg_has_role(relowner, 'USAGE') FROM pg_catalog.pg_class "
                          u"WHERE oid = 'kes_fields'::regclass",
                          failingInterface, &owner);
  if (FAILED(hr)) return hr;
  if (owner.Rows() != 1 || owner.Utf8(0, 0) != "t")
    return ReportFailure(kNotOwner, failingInterface,
                         u"the geodatabase was made before spatial grid sizes were kept, and only its administrator "
                         u"may add their column (kes_fields.grid_sizes); the grid sizes of " +
                             std::u16string(table) + u" cannot be kept");
  hr = connection.Execute(u"ALTER TABLE kes_fields ADD COLUMN IF NOT EXISTS grid_sizes text", failingInterface);
  if (SUCCEEDED(hr))
    connection.GridSizesColumn() = connection.TransactionBlockOpen() ? PgConnection::CatalogColumn::kAddedInTransaction
                                                                     : PgConnection::CatalogColumn::kPresent;
  return hr;
}

// The kes_fields row of `field` of the table keyed `storedTable` (CatalogKey), with its grid sizes
// (kes_fields made to keep them first: EnsureGridSizesKept); a field without grid sizes names no
// grid_sizes column, which geodatabases made before them lack.
HRESULT InsertCatalogField(PgConnection& connection, const std::u16string& storedTable, const StoredField& field,
                           const IID& failingInterface) {
  const bool shape = field.type == kFieldTypeGeometry;
  const bool hasDefault = field.defaultValue.vt != VT_EMPTY;
  PgValue number, text;
  if (hasDefault && FAILED(DefaultValueColumns(field.defaultValue, &number, &text)))
    return ReportFailure(kValueTypeIncompatible, failingInterface, u"the default value of " + field.name +
                                                                      u" cannot be stored");
  PgValue row[] = {PgValue::Text(storedTable),
                         PgValue::Text(PgStoredName(field.name)),
                         PgValue::Text(field.name),
                         field.aliasName ? PgValue::Text(*field.aliasName) : PgValue::Null(),
                         PgValue::Integer(field.length),
                         PgValue::Integer(field.precision),
                         PgValue::Integer(field.scale),
                         PgValue::Integer(field.required),
                         PgValue::Integer(field.editable),
                         shape ? PgValue::Integer(field.geometryType) : PgValue::Null(),
                         PgValue::Integer(field.hasZ),
                         PgValue::Integer(field.hasM),
                         hasDefault ? PgValue::Integer(field.defaultValue.vt) : PgValue::Null(),
                         number,
                         text,
                         PgValue::Null(),
                         field.gridSizes.empty() ? PgValue::Null() : PgValue::Text(GridSizesText(field.gridSizes))};
  HRESULT hr = PgReferenceValue(shape ? field.spatialReference.Get() : nullptr, failingInterface, &row[15]);
  const bool grids = !field.gridSizes.empty();
  if (SUCCEEDED(hr) && grids) hr = EnsureGridSizesKept(connection, storedTable, failingInterface);
  if (FAILED(hr)) return hr;
  return connection.Execute(
      u"INSERT INTO kes_fields (table_name, column_name, name, alias_name, length, precision, scale, is_required, "
      u"is_editable, geometry_type, has_z, has_m, default_type, default_number, default_text, spatial_reference" +
          std::u16string(grids ? u", grid_sizes) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, "
                                 u"$15, $16, $17)"
                               : u") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16)"),
      std::span(row).first(grids ? 17 : 16), failingInterface);
}

HRESULT DeleteCatalogRows(PgConnection& connection, std::u16string_view name, const IID& failingInterface) {
  const PgValue stored[] = {PgValue::Text(CatalogKey(connection, name))};
  const HRESULT hr = connection.Execute(u"DELETE FROM kes_fields WHERE table_name = $1", stored, failingInterface);
  return FAILED(hr) ? hr
                    : connection.Execute(u"DELETE FROM kes_tables WHERE table_name = $1", stored, failingInterface);
}

// The catalog rows of the table `oldName` moved to the key of `newName` (CatalogKey).
HRESULT MoveCatalogRows(PgConnection& connection, std::u16string_view oldName, std::u16string_view newName,
                        const IID& failingInterface) {
  const PgValue names[] = {PgValue::Text(CatalogKey(connection, oldName)),
                           PgValue::Text(CatalogKey(connection, newName)), PgValue::Text(newName)};
  const HRESULT hr = connection.Execute(u"UPDATE kes_tables SET table_name = $2, name = $3 WHERE table_name = $1",
                                        names, failingInterface);
  return FAILED(hr) ? hr
                    : connection.Execute(u"UPDATE kes_fields SET table_name = $2 WHERE table_name = $1",
                                         std::span(names).first(2), failingInterface);
}

HRESULT InsertCatalogRows(PgConnection& connection, std::u16string_view name, const std::vector<StoredField>& fields,
                          const IID& failingInterface) {
  const std::u16string stored = CatalogKey(connection, name);
  const PgValue table[] = {PgValue::Text(stored), PgValue::Text(QuotePgName(name)), PgValue::Text(name)};
  HRESULT hr = connection.Execute(u"INSERT INTO kes_tables (table_name, relid, name) VALUES ($1, to_regclass($2), $3)",
                                  table, failingInterface);
  for (size_t i = 0; SUCCEEDED(hr) && i < fields.size(); ++i)
    hr = InsertCatalogField(connection, stored, fields[i], failingInterface);
  return hr;
}

// Makes the table `name` of `fields`; with a shape field, the envelope column beside it and its
// GiST index.
HRESULT MakeTable(PgConnection& connection, std::u16string_view name, const std::vector<StoredField>& fields,
                  const IID& failingInterface) {
  std::u16string sql = u"CREATE TABLE " + QuotePgName(name) + u" (";
  bool shape = false;
  for (size_t i = 0; i < fields.size(); ++i) {
    sql += (i ? u", " : u"") + QuotePgName(fields[i].name) + u" " + PgColumnDefinition(fields[i]);
    shape = shape || fields[i].type == kFieldTypeGeometry;
  }
  const std::u16string box = QuotePgName(kPgShapeBoxColumn);
  HRESULT hr = connection.Execute(sql + (shape ? u", " + box + u" box)" : u")"), failingInterface);
  if (SUCCEEDED(hr) && shape)
    hr = connection.Execute(u"CREATE INDEX ON " + QuotePgName(name) + u" USING gist (" + box + u")", failingInterface);
  return hr;
}

// Columns of ReadTable's statement.
enum Column {
  kReadColumn,
  kReadDataType,
  kReadNullable,
  kReadIdentity,
  kReadTableName,
  kReadName,
  kReadAlias,
  kReadLength,
  kReadPrecision,
  kReadScale,
  kReadRequired,
  kReadEditable,
  kReadGeometryType,
  kReadHasZ,
  kReadHasM,
  kReadDefaultType,
  kReadDefaultNumber,
  kReadDefaultText,
  kReadSpatialReference,
  kReadGridSizes
};

// The default value of row `row` of ReadTable's statement into *value (VT_EMPTY for none): a number
// or a text, converted to the VARIANT type it was given as. S_OK; the conversion's failure.
HRESULT DefaultValueOfRow(const PgResult& columns, int row, Variant* value) {
  if (columns.IsNull(row, kReadDefaultType)) return S_OK;
  const Variant read = columns.IsNull(row, kReadDefaultNumber)
                           ? Variant(std::u16string_view(columns.Text(row, kReadDefaultText)))
                           : Variant(columns.Double(row, kReadDefaultNumber));
  return VariantChangeType(value, &read, 0, VARTYPE(columns.Integer(row, kReadDefaultType)));
}

// The field of row `row` of ReadTable's statement into *field; `system` the system table read, if any.
// S_OK; a stored default value's failure.
HRESULT FieldOfRow(const PgResult& columns, int row, const SystemTableToMake* system, StoredField* made) {
  StoredField& field = *made;
  const bool catalogued = !columns.IsNull(row, kReadName);
  field.name = catalogued ? columns.Text(row, kReadName) : SchemaColumnName(system, columns.Text(row, kReadColumn));
  field.type = FieldTypeOfPgColumn(columns.Utf8(row, kReadDataType), columns.Utf8(row, kReadIdentity) == "t");
  field.nullable = field.type != kFieldTypeOID && columns.Utf8(row, kReadNullable) == "t";
  if (catalogued) {
    if (!columns.IsNull(row, kReadAlias)) field.aliasName = columns.Text(row, kReadAlias);
    field.length = LONG(columns.Integer(row, kReadLength));
    field.precision = LONG(columns.Integer(row, kReadPrecision));
    field.scale = LONG(columns.Integer(row, kReadScale));
    field.required = columns.Integer(row, kReadRequired) != 0;
    field.editable = columns.Integer(row, kReadEditable) != 0;
    if (!columns.IsNull(row, kReadGeometryType)) {
      field.type = kFieldTypeGeometry;
      field.geometryType = LONG(columns.Integer(row, kReadGeometryType));
      field.hasZ = columns.Integer(row, kReadHasZ) != 0;
      field.hasM = columns.Integer(row, kReadHasM) != 0;
      if (!columns.IsNull(row, kReadSpatialReference)) {
        std::vector<uint8_t> scratch;
        const std::span<const uint8_t> bytes = columns.Bytes(row, kReadSpatialReference, &scratch);
        LoadStoredReference(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                            &field.spatialReference);
      }
      if (!columns.IsNull(row, kReadGridSizes)) field.gridSizes = GridSizesOfText(columns.Text(row, kReadGridSizes));
    }
  }
  FieldTypeToVariantType(field.type, &field.varType);
  return catalogued ? DefaultValueOfRow(columns, row, &field.defaultValue) : S_OK;
}

// The default value of `field` as its column's parameter into *value. S_OK; kValueTypeIncompatible
// (reported) for a value the field cannot take.
HRESULT StoredDefaultValue(const StoredField& field, const IID& failingInterface, PgValue* value) {
  Variant converted;
  HRESULT hr = ConvertFieldValue(field, field.defaultValue, failingInterface, &converted);
  if (SUCCEEDED(hr) && FAILED(hr = PgValueOfField(field, converted, value)))
    hr = ReportFailure(hr, failingInterface, u"the default value of " + field.name + u" does not fit the field");
  return hr;
}

// Adds the column of `field` to `table`: a field that may not be NULL gets NOT NULL once the rows
// already stored hold `filled` (a DEFAULT clause would take no bound value).
HRESULT AddColumn(PgConnection& connection, const TableDefinition& table, const StoredField& field,
                  const PgValue& filled, const IID& failingInterface) {
  const std::u16string sqlName = PgSqlTableName(connection, table.name);
  const std::u16string column = QuotePgName(field.name);
  StoredField nullable = field;
  nullable.nullable = true;
  HRESULT hr = connection.Execute(
      u"ALTER TABLE " + sqlName + u" ADD COLUMN " + column + u" " + PgColumnDefinition(nullable), failingInterface);
  if (SUCCEEDED(hr) && !field.nullable)
    hr = connection.Execute(u"UPDATE " + sqlName + u" SET " + column + u" = " + PgParameterFor(field, 1),
                            {&filled, 1}, failingInterface);
  if (SUCCEEDED(hr) && !field.nullable)
    hr = connection.Execute(u"ALTER TABLE " + sqlName + u" ALTER COLUMN " + column + u" SET NOT NULL",
                            failingInterface);
  return hr;
}

}  // namespace

HRESULT PgTableCatalog::CreateCatalog(PgConnection& connection, const IID& failingInterface) {
  HRESULT hr = PgIndexCatalog::CreateCatalog(connection, failingInterface);
  if (SUCCEEDED(hr)) hr = connection.Execute(
      u"CREATE TABLE kes_tables (table_name text PRIMARY KEY, relid oid NOT NULL, name text NOT NULL)",
      failingInterface);
  return FAILED(hr) ? hr
                    : connection.Execute(
                          u"CREATE TABLE kes_fields (table_name text NOT NULL, column_name text NOT NULL, "
                          u"name text NOT NULL, alias_name text, length integer NOT NULL, precision integer NOT NULL, "
                          u"scale integer NOT NULL, is_required smallint NOT NULL, is_editable smallint NOT NULL, "
                          u"geometry_type integer, has_z smallint NOT NULL, has_m smallint NOT NULL, "
                          u"default_type integer, default_number double precision, default_text text, "
                          u"spatial_reference bytea, grid_sizes text, PRIMARY KEY (table_name, column_name))",
                          failingInterface);
}

HRESULT PgTableCatalog::ReadTable(PgConnection& connection, std::u16string_view name, const IID& failingInterface,
                                  std::shared_ptr<const TableDefinition>* table) {
  PgQualifiedName qualified;
  if (FAILED(PgQualifiedName::Qualify(connection, name, &qualified)) || !qualified.Reachable())
    return ReportFailure(kTableNotFound, failingInterface, std::u16string(name));
  const std::u16string storedName = PgStoredName(qualified.table);
  const PgValue tableName[] = {PgValue::Text(qualified.schema), PgValue::Text(storedName),
                               PgValue::Text(CatalogKey(connection, name))};
  bool gridSizes = false;  // a geodatabase made before grid sizes reads none
  HRESULT hr = KeepsGridSizes(connection, failingInterface, &gridSizes);
  if (FAILED(hr)) return hr;
  PgResult columns;
  // The columns, types, nullability and visibility information_schema.columns gives, read from
  // pg_catalog directly: the view costs about ten times as much to plan, and tables are opened often.
  hr = connection.Execute(
      u"SELECT a.attname, "
      u"CASE WHEN t.typtype = 'd' THEN "
      u"CASE WHEN bt.typelem <> 0 AND bt.typlen = -1 THEN 'ARRAY' "
      u"WHEN bt.typnamespace = 'pg_catalog'::regnamespace THEN format_type(t.typbasetype, NULL) "
      u"ELSE 'USER-DEFINED' END "
      u"ELSE CASE WHEN t.typelem <> 0 AND t.typlen = -1 THEN 'ARRAY' "
      u"WHEN t.typnamespace = 'pg_catalog'::regnamespace THEN format_type(a.atttypid, NULL) "
      u"ELSE 'USER-DEFINED' END END, "
      u"NOT (a.attnotnull OR (t.typtype = 'd' AND t.typnotnull)), a.attidentity IN ('a', 'd'), kt.name, f.name, "
      u"f.alias_name, f.length, f.precision, f.scale, f.is_required, f.is_editable, f.geometry_type, f.has_z, f.has_m, "
      u"f.default_type, f.default_number, f.default_text, f.spatial_reference, " +
          std::u16string(gridSizes ? u"f.grid_sizes " : u"NULL::text ") +
          u"FROM pg_catalog.pg_attribute a JOIN pg_catalog.pg_class c ON c.oid = a.attrelid "
      u"JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace JOIN pg_catalog.pg_type t ON t.oid = a.atttypid "
      u"LEFT JOIN pg_catalog.pg_type bt ON t.typtype = 'd' AND bt.oid = t.typbasetype "
      u"LEFT JOIN kes_tables kt ON kt.table_name = $3 AND kt.relid = c.oid "
      u"LEFT JOIN kes_fields f ON f.table_name = kt.table_name AND f.column_name = a.attname "
      u"WHERE n.nspname = $1 AND c.relname = $2 AND c.relkind IN ('r', 'v', 'f', 'p') AND a.attnum > 0 "
      u"AND NOT a.attisdropped AND NOT pg_is_other_temp_schema(n.oid) "
      u"AND (pg_has_role(c.relowner, 'USAGE') "
      u"OR has_column_privilege(c.oid, a.attnum, 'SELECT, INSERT, UPDATE, REFERENCES')) "
      u"ORDER BY a.attnum",
      tableName, failingInterface, &columns);
  if (FAILED(hr)) return hr;
  if (columns.Rows() == 0) return ReportFailure(kTableNotFound, failingInterface, std::u16string(name));
  auto made = std::make_shared<TableDefinition>();
  const SystemTableToMake* system = SystemTableStoredAs(storedName);
  made->catalogued = !columns.IsNull(0, kReadTableName);
  made->readsInBinary = true;
  // A catalogued table of another schema than the dictionary's keeps its owner in its name
  // (PgQualifiedName::NamedByTable): ownership is told from a class's name, and its records by it.
  const bool another = !qualified.NamedByTable(connection);
  made->name = made->catalogued ? (another ? ComposeQualifiedName({}, qualified.owner, columns.Text(0, kReadTableName))
                                           : columns.Text(0, kReadTableName))
               : system         ? std::u16string(system->name)
                                : std::u16string(name);
  for (int row = 0; row < columns.Rows(); ++row) {
    if (columns.Text(row, kReadColumn) == kPgShapeBoxColumn) {  // the shapes' envelopes, no field
      made->spatialIndex = kPgShapeBoxColumn;
      continue;
    }
    made->readsInBinary = made->readsInBinary && PgColumnReadsInBinary(columns.Utf8(row, kReadDataType));
    made->fields.emplace_back();
    if (FAILED(hr = FieldOfRow(columns, row, system, &made->fields.back())))
      return ReportFailure(hr, failingInterface, u"a stored default value cannot be read: " + made->name);
    const LONG position = LONG(made->fields.size() - 1);
    if (made->fields.back().type == kFieldTypeOID && made->oidField < 0) made->oidField = position;
    if (made->fields.back().type == kFieldTypeGeometry && made->shapeField < 0) made->shapeField = position;
  }
  if (made->shapeField < 0) made->spatialIndex.clear();
  if (FAILED(hr = BuildFieldList(made->fields, &made->fieldList)))
    return ReportFailure(hr, failingInterface, u"the table's fields cannot be made: " + made->name);
  *table = std::move(made);
  return S_OK;
}

HRESULT PgTableCatalog::CreateTable(PgConnection& connection, std::u16string_view qualifiedName, IFieldList* fields,
                                    const IID& failingInterface, std::shared_ptr<const TableDefinition>* table) {
  table->reset();
  std::vector<StoredField> stored;
  std::u16string name;
  HRESULT hr = NewTablePart(connection, qualifiedName, failingInterface, &name);
  if (SUCCEEDED(hr)) hr = CheckNewTableName(connection, name, failingInterface);
  if (SUCCEEDED(hr)) hr = ReadNewFields(fields, failingInterface, &stored);
  if (FAILED(hr)) return hr;
  PgSavepoint savepoint(connection);
  hr = savepoint.Begin(failingInterface);
  if (SUCCEEDED(hr))
    hr = DeleteCatalogRows(connection, name, failingInterface);  // left by a DROP through SQL
  if (SUCCEEDED(hr)) hr = MakeTable(connection, name, stored, failingInterface);
  if (SUCCEEDED(hr)) hr = InsertCatalogRows(connection, name, stored, failingInterface);
  if (SUCCEEDED(hr)) hr = ReadTable(connection, name, failingInterface, table);
  if (SUCCEEDED(hr)) hr = savepoint.Release(failingInterface);
  if (FAILED(hr)) table->reset();
  return hr;
}

HRESULT PgTableCatalog::DropTable(PgConnection& connection, const TableDefinition& table, const IID& failingInterface) {
  PgSavepoint savepoint(connection);
  HRESULT hr = savepoint.Begin(failingInterface);
  if (SUCCEEDED(hr)) hr = PgIndexCatalog::ForgetIndexesOf(connection, table, {}, failingInterface);
  if (SUCCEEDED(hr)) hr = connection.Execute(u"DROP TABLE " + PgSqlTableName(connection, table.name), failingInterface);
  if (SUCCEEDED(hr)) hr = DeleteCatalogRows(connection, table.name, failingInterface);
  return FAILED(hr) ? hr : savepoint.Release(failingInterface);
}

HRESULT PgTableCatalog::RenameTable(PgConnection& connection, const TableDefinition& table,
                                    std::u16string_view newName, const IID& failingInterface,
                                    std::shared_ptr<const TableDefinition>* renamed) {
  renamed->reset();
  std::u16string name;
  HRESULT hr = NewTablePart(connection, newName, failingInterface, &name);
  const bool caseOnly = SUCCEEDED(hr) && PgStoredName(name) == PgStoredName(table.name);
  if (SUCCEEDED(hr))
    hr = !caseOnly                      ? CheckNewTableName(connection, name, failingInterface)
         : IsValidNewTableName(name) ? S_OK
                                     : ReportFailure(kTableNameInvalid, failingInterface, name);
  if (FAILED(hr)) return hr;
  TableDefinition moved = table;
  moved.name = name;
  PgSavepoint savepoint(connection);
  hr = savepoint.Begin(failingInterface);
  if (SUCCEEDED(hr) && !caseOnly)
    hr = connection.Execute(
        u"ALTER TABLE " + PgSqlTableName(connection, table.name) + u" RENAME TO " + QuotePgName(name), failingInterface);
  if (SUCCEEDED(hr) && table.catalogued) hr = MoveCatalogRows(connection, table.name, name, failingInterface);
  if (SUCCEEDED(hr)) hr = ReadTableAgain(connection, moved, failingInterface, renamed);
  if (SUCCEEDED(hr)) hr = savepoint.Release(failingInterface);
  if (FAILED(hr)) renamed->reset();
  return hr;
}

HRESULT PgTableCatalog::ReadTableAgain(PgConnection& connection, const TableDefinition& previous,
                                       const IID& failingInterface, std::shared_ptr<const TableDefinition>* table) {
  std::shared_ptr<const TableDefinition> read;
  HRESULT hr = ReadTable(connection, previous.name, failingInterface, &read);
  if (FAILED(hr)) return hr;
  auto made = std::make_shared<TableDefinition>(*read);
  if (FAILED(hr = BuildFieldListKeeping(made->fields, previous, &made->fieldList)))
    return ReportFailure(hr, failingInterface, u"the table's fields cannot be made: " + made->name);
  *table = std::move(made);
  return S_OK;
}

HRESULT PgTableCatalog::AddField(PgConnection& connection, const TableDefinition& table, IFieldDefinition* field,
                                 const IID& failingInterface, std::shared_ptr<const TableDefinition>* changed) {
  changed->reset();
  if (!field) return ReportFailure(E_POINTER, failingInterface, u"no field");
  StoredField added;
  HRESULT hr = ReadStoredField(field, &added);
  if (FAILED(hr)) return ReportFailure(hr, failingInterface, u"the field cannot be read");
  if (FAILED(hr = CheckAddedField(added, table, failingInterface)) ||
      FAILED(hr = CheckPgField(added, table.fields, failingInterface)))
    return hr;
  PgValue filled;  // the rows already stored take the default value of a field that may not be NULL
  if (!added.nullable && FAILED(hr = StoredDefaultValue(added, failingInterface, &filled))) return hr;
  PgSavepoint savepoint(connection);
  hr = savepoint.Begin(failingInterface);
  if (SUCCEEDED(hr)) hr = AddColumn(connection, table, added, filled, failingInterface);
  if (SUCCEEDED(hr) && table.catalogued)
    hr = InsertCatalogField(connection, CatalogKey(connection, table.name), added, failingInterface);
  if (SUCCEEDED(hr)) hr = ReadTableAgain(connection, table, failingInterface, changed);
  if (SUCCEEDED(hr)) hr = savepoint.Release(failingInterface);
  if (FAILED(hr)) changed->reset();
  return hr;
}

HRESULT PgTableCatalog::DropField(PgConnection& connection, const TableDefinition& table, std::u16string_view name,
                                  const IID& failingInterface, std::shared_ptr<const TableDefinition>* changed) {
  changed->reset();
  LONG position = -1;
  HRESULT hr = FindDeletableField(table, name, failingInterface, &position);
  if (FAILED(hr)) return hr;
  const std::u16string column = PgStoredName(table.fields[size_t(position)].name);
  PgSavepoint savepoint(connection);
  hr = savepoint.Begin(failingInterface);
  // PostgreSQL drops the indexes that key the column with it; their catalog rows go here.
  if (SUCCEEDED(hr)) hr = PgIndexCatalog::ForgetIndexesOf(connection, table, column, failingInterface);
  if (SUCCEEDED(hr))
    hr = connection.Execute(u"ALTER TABLE " + PgSqlTableName(connection, table.name) + u" DROP COLUMN " +
                                QuotePgName(column),
                            failingInterface);
  if (SUCCEEDED(hr) && table.catalogued) {
    const PgValue keys[] = {PgValue::Text(CatalogKey(connection, table.name)), PgValue::Text(column)};
    hr = connection.Execute(u"DELETE FROM kes_fields WHERE table_name = $1 AND column_name = $2", keys,
                            failingInterface);
  }
  if (SUCCEEDED(hr)) hr = ReadTableAgain(connection, table, failingInterface, changed);
  if (SUCCEEDED(hr)) hr = savepoint.Release(failingInterface);
  if (FAILED(hr)) changed->reset();
  return hr;
}

HRESULT PgTableCatalog::ChangeSpatialReference(PgConnection& connection, const TableDefinition& table,
                                               ISpatialReference* reference, const IID& failingInterface) {
  if (table.shapeField < 0 || !table.catalogued)
    return ReportFailure(E_FAIL, failingInterface, u"the table keeps no spatial reference");
  PgValue values[] = {PgValue::Null(), PgValue::Text(CatalogKey(connection, table.name)),
                      PgValue::Text(PgStoredName(table.fields[size_t(table.shapeField)].name))};
  const HRESULT hr = PgReferenceValue(reference, failingInterface, &values[0]);
  return FAILED(hr) ? hr
                    : connection.Execute(u"UPDATE kes_fields SET spatial_reference = $1 "
                                         u"WHERE table_name = $2 AND column_name = $3",
                                         values, failingInterface);
}

bool PgTableCatalog::IsPlainPgTableName(std::u16string_view name) {
  return IsPlainTableName(name) || PgStoredName(name).starts_with(kReservedPrefixes[0]);
}

HRESULT PgTableCatalog::UserTableNames(PgConnection& connection, const IID& failingInterface,
                                       std::vector<std::u16string>* names) {
  PgResult tables;
  const PgValue dictionary[] = {PgValue::Text(connection.DictionarySchema())};
  // The connection's own schema's tables, then those of every other schema the role may use that it
  // may read (the system's schemas left out), each schema's in the order of their stored names.
  const HRESULT hr = connection.Execute(
      u"SELECT c.relname, t.name, n.nspname, n.nspname = current_schema(), n.nspname = $1 FROM pg_catalog.pg_class c "
      u"JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
      u"LEFT JOIN kes_tables t ON t.relid = c.oid "
      u"WHERE c.relkind IN ('r', 'p') AND n.nspname <> 'information_schema' AND n.nspname NOT LIKE 'pg\\_%' "
      u"AND has_schema_privilege(n.oid, 'USAGE') "
      u"AND (n.nspname = current_schema() OR has_table_privilege(c.oid, 'SELECT')) "
      u"ORDER BY 4 DESC, n.nspname, c.relname",
      dictionary, failingInterface, &tables);
  if (FAILED(hr)) return hr;
  for (int row = 0; row < tables.Rows(); ++row) {
    std::u16string name = tables.Text(row, tables.IsNull(row, 1) ? 0 : 1);
    if (IsPlainPgTableName(name)) continue;
    // Named as ReadTable names it (PgQualifiedName::NamedByTable).
    const bool byTable =
        tables.Text(row, 3) == u"t" && (connection.DictionarySchema().empty() || tables.Text(row, 4) == u"t");
    names->push_back(byTable ? std::move(name) : ComposeQualifiedName({}, tables.Text(row, 2), name));
  }
  return S_OK;
}
