/*
 * Compiles a query definition and runs it as a table. The compile at open settles the definition
 * pointer, the columns and the object-ID position, so it must come before the first search or
 * count. Those two share one compile step, which adds the call's clauses, reuses the kept sources
 * and checks the columns again; a cursor or a server count then works from the compiled result.
 */
#include "postgres/pg_query_table.h"

#include <utility>

#include "postgres/pg_query_definition.h"

HRESULT PgQueryTable::CompileDefinition(IQueryDefinition* definition, std::shared_ptr<const TableDefinition>* columns) {
  definition_ = PgQueryDefinition::Behind(definition);
  PgQueryDefinition::CompiledQuery compiled;
  compiled.oneObjectIdField = true;
  compiled.kept = &sources_;
  // No clauses, and -1 because the object-ID position is not known yet: this compile finds it.
  const HRESULT hr = definition_->Compile({}, {}, -1, IID_IWorkspaceQueryTables, &compiled);
  if (FAILED(hr)) return hr;
  // Set before the columns are moved out, since CompileSearch reads the position back through
  // Columns().
  compiled.columns->oidField = compiled.objectIdColumn;
  *columns = std::move(compiled.columns);
  return S_OK;
}

HRESULT PgQueryTable::CompileSearch(std::u16string_view condition, std::u16string_view restriction,
                                    const SpatialTest& spatial, const IID& failingInterface,
                                    PgQueryDefinition::CompiledQuery* compiled) {
  compiled->oneObjectIdField = true;
  compiled->kept = &sources_;
  compiled->search = &spatial;
  HRESULT hr = definition_->Compile(condition, restriction, Columns()->oidField, failingInterface, compiled);
  return SUCCEEDED(hr) ? CheckColumns(*compiled->columns, failingInterface) : hr;
}

HRESULT PgQueryTable::OpenQueryRows(std::u16string_view condition, std::u16string_view restriction,
                                    IRowFilter* filter, const SpatialTest& spatial, bool recycling,
                                    const IID& failingInterface, IRowCursor** cursor) {
  PgQueryDefinition::CompiledQuery compiled;
  const HRESULT hr = CompileSearch(condition, restriction, spatial, failingInterface, &compiled);
  return FAILED(hr) ? hr : definition_->OpenRows(compiled, Columns(), filter, failingInterface, cursor, recycling);
}

HRESULT PgQueryTable::CountQueryRows(std::u16string_view condition, std::u16string_view restriction,
                                     const SpatialTest& spatial, const IID& failingInterface, LONG* count) {
  PgQueryDefinition::CompiledQuery compiled;
  const HRESULT hr = CompileSearch(condition, restriction, spatial, failingInterface, &compiled);
  if (FAILED(hr)) return hr;
  if (spatial.IsEmpty()) return *count = 0, S_OK;
  // Here a server count would include candidates whose shapes are still untested, so *count stays
  // unset.
  if (spatial.NeedsRowTest(compiled.indexed)) return S_FALSE;
  return definition_->CountRows(compiled, failingInterface, count);
}
