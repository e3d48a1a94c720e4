#include "postgres/pg_table_catalog.h"

#include "com/error_codes.h"
#include "postgres/pg_column_types.h"
#include "postgres/pg_connection.h"
#include "postgres/pg_errors.h"
#include "schema/field_variant_type.h"

HRESULT PgTableCatalog::ReadTable(PgConnection& connection, std::u16string_view name, const IID& failingInterface,
                                  std::shared_ptr<const TableDefinition>* table) {
  const PgValue tableName[] = {PgValue::Text(name)};
  PgResult columns;
  HRESULT hr = connection.Execute(
      u"SELECT column_name, data_type, is_nullable = 'YES', is_identity = 'YES' FROM information_schema.columns "
      u"WHERE table_schema = current_schema() AND table_name = $1 ORDER BY ordinal_position",
      tableName, failingInterface, &columns);
  if (FAILED(hr)) return hr;
  if (columns.Rows() == 0) return ReportFailure(kTableNotFound, failingInterface, std::u16string(name));
  auto made = std::make_shared<TableDefinition>();
  made->name = name;
  for (int row = 0; row < columns.Rows(); ++row) {
    StoredField field;
    field.name = columns.Text(row, 0);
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
