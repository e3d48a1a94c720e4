#include "postgres/pg_table_catalog.h"

#include <vector>

#include "com/error_codes.h"
#include "common/system_table_fields.h"
#include "postgres/pg_column_types.h"
#include "postgres/pg_connection.h"
#include "postgres/pg_errors.h"
#include "postgres/pg_qualified_name.h"
#include "postgres/pg_sql_translator.h"
#include "schema/field_variant_type.h"

namespace {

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

}  // namespace

HRESULT PgTableCatalog::ReadTable(PgConnection& connection, std::u16string_view name, const IID& failingInterface,
                                  std::shared_ptr<const TableDefinition>* table) {
  PgQualifiedName qualified;
  if (FAILED(PgQualifiedName::Qualify(connection, name, &qualified)) || !qualified.Reachable())
    return ReportFailure(kTableNotFound, failingInterface, std::u16string(name));
  const std::u16string storedName = PgStoredName(qualified.table);
  const PgValue tableName[] = {PgValue::Text(qualified.schema), PgValue::Text(storedName)};
  PgResult columns;
  HRESULT hr = connection.Execute(
      u"SELECT column_name, data_type, is_nullable = 'YES', is_identity = 'YES' FROM information_schema.columns "
      u"WHERE table_schema = $1 AND table_name = $2 ORDER BY ordinal_position",
      tableName, failingInterface, &columns);
  if (FAILED(hr)) return hr;
  if (columns.Rows() == 0) return ReportFailure(kTableNotFound, failingInterface, std::u16string(name));
  auto made = std::make_shared<TableDefinition>();
  const SystemTableToMake* system = SystemTableStoredAs(storedName);
  made->name = system ? std::u16string(system->name) : std::u16string(name);
  for (int row = 0; row < columns.Rows(); ++row) {
    StoredField field;
    field.name = SchemaColumnName(system, columns.Text(row, 0));
    field.type = FieldTypeOfPgColumn(columns.Utf8(row, 1), columns.Utf8(row, 3) == "t");
    field.nullable = field.type != kFieldTypeOID && columns.Utf8(row, 2) == "t";
    FieldTypeToVariantType(field.type, &field.varType);
    if (field.type == kFieldTypeOID && made->oidField < 0) made->oidField = LONG(made->fields.size());
    made->fields.push_back(std::move(field));
  }
  if (FAILED(hr = BuildFieldList(made->fields, &made->fieldList)))
    return ReportFailure(hr, failingInterface, u"the table's fields cannot be made: " + made->name);
  *table = std::move(made);
  return S_OK;
}
