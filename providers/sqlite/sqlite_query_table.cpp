/*
 * Compiles a query definition once without extra clauses to learn the table's columns, then again
 * for each search or count with the caller's condition and restriction. Opening rows and counting
 * both go through CompileSearch, so they run the same query under the same column check.
 * CompileDefinition sets the definition_ pointer that the other methods dereference, so it must
 * run before them.
 */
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
  // Set before the move, which leaves compiled.columns null.
  compiled.columns->oidField = compiled.objectIdColumn;
  *columns = std::move(compiled.columns);
  return S_OK;
}

HRESULT SqliteQueryTable::CompileSearch(std::u16string_view condition, std::u16string_view restriction,
                                        const SpatialTest& spatial, const IID& failingInterface,
                                        SqliteQueryDefinition::CompiledQuery* compiled) const {
  // The rows take the table's own columns; the compiled ones only must not refuse two tables' IDs.
  compiled->oneObjectIdField = true;
  // Only the address is kept, so the caller's spatial test must outlive its use of `compiled`.
  compiled->search = &spatial;
  HRESULT hr = definition_->Compile(condition, restriction, failingInterface, compiled);
  return SUCCEEDED(hr) ? CheckColumns(*compiled->columns, failingInterface) : hr;
}

HRESULT SqliteQueryTable::OpenQueryRows(std::u16string_view condition, std::u16string_view restriction,
                                        IRowFilter* filter, const SpatialTest& spatial, bool recycling,
                                        const IID& failingInterface, IRowCursor** cursor) {
  SqliteQueryDefinition::CompiledQuery compiled;
  const HRESULT hr = CompileSearch(condition, restriction, spatial, failingInterface, &compiled);
  if (FAILED(hr)) return hr;
  return definition_->OpenRows(std::move(compiled), Columns(), filter, recycling, failingInterface, cursor);
}

HRESULT SqliteQueryTable::CountQueryRows(std::u16string_view condition, std::u16string_view restriction,
                                         const SpatialTest& spatial, const IID& failingInterface, LONG* count) {
  SqliteQueryDefinition::CompiledQuery compiled;
  const HRESULT hr = CompileSearch(condition, restriction, spatial, failingInterface, &compiled);
  if (FAILED(hr)) return hr;
  // Tested after the compile, so a faulty clause still fails instead of counting 0.
  if (spatial.IsEmpty()) return *count = 0, S_OK;
  // SQL alone cannot settle this count, as each candidate's geometry has to be tested; S_FALSE
  // says so and leaves *count untouched.
  if (spatial.NeedsRowTest(compiled.indexed)) return S_FALSE;
  return definition_->CountRows(compiled, failingInterface, count);
}
