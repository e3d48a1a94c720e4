#include "sqlite/sqlite_query_table.h"

#include <utility>

#include "sqlite/sqlite_query_definition.h"

HRESULT SqliteQueryTable::CompileDefinition(IQueryDefinition* definition,
                                            std::shared_ptr<const TableDefinition>* columns) {
  definition_ = SqliteQueryDefinition::Behind(definition);
  SqliteQueryDefinition::CompiledQuery compiled;
  compiled.oneObjectIdField = true;
  const HRESULT hr = definition_->Compile({}, {}, IID_IWorkspaceQueryTables, &compiled);
  if (FAILED(hr)) return hr;
  compiled.columns->oidField = compiled.objectIdColumn;
  *columns = std::move(compiled.columns);
  return S_OK;
}

HRESULT SqliteQueryTable::OpenQueryRows(std::u16string_view condition, std::u16string_view restriction,
                                        IRowFilter* filter, bool recycling, const IID& failingInterface,
                                        IRowCursor** cursor) {
  // The rows take the table's own columns; the compiled ones only must not refuse two tables' IDs.
  SqliteQueryDefinition::CompiledQuery compiled;
  compiled.oneObjectIdField = true;
  HRESULT hr = definition_->Compile(condition, restriction, failingInterface, &compiled);
  if (SUCCEEDED(hr)) hr = CheckColumns(*compiled.columns, failingInterface);
  if (FAILED(hr)) return hr;
  return definition_->OpenRows(std::move(compiled.statement), Columns(), filter, recycling, failingInterface, cursor);
}
