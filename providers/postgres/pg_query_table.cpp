#include "postgres/pg_query_table.h"

#include <utility>

#include "postgres/pg_query_definition.h"

HRESULT PgQueryTable::CompileDefinition(IQueryDefinition* definition, std::shared_ptr<const TableDefinition>* columns) {
  definition_ = PgQueryDefinition::Behind(definition);
  PgQueryDefinition::CompiledQuery compiled;
  compiled.oneObjectIdField = true;
  const HRESULT hr = definition_->Compile({}, {}, -1, IID_IWorkspaceQueryTables, &compiled);
  if (FAILED(hr)) return hr;
  compiled.columns->oidField = compiled.objectIdColumn;
  *columns = std::move(compiled.columns);
  return S_OK;
}

HRESULT PgQueryTable::OpenQueryRows(std::u16string_view condition, std::u16string_view restriction,
                                    IRowFilter* filter, bool, const IID& failingInterface, IRowCursor** cursor) {
  PgQueryDefinition::CompiledQuery compiled;
  compiled.oneObjectIdField = true;
  HRESULT hr = definition_->Compile(condition, restriction, Columns()->oidField, failingInterface, &compiled);
  if (SUCCEEDED(hr)) hr = CheckColumns(*compiled.columns, failingInterface);
  if (FAILED(hr)) return hr;
  return definition_->OpenRows(compiled.select, Columns(), filter, failingInterface, cursor);
}
