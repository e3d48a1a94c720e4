// PgQueryTable: a query definition of a PostgreSQL geodatabase run as a read-only table
// (IWorkspaceQueryTables::OpenQuery), on the providers' shared query table (common/
// stored_query_table.h, which says what it answers). What is about PostgreSQL: the definition is
// compiled by PgQueryDefinition, at open for the table's columns and at each search with the
// caller's clauses ANDed, over its tables' definitions as read at open and kept while the
// workspace keeps its definitions (PgWorkspace::TableDefinitionsEpoch); the rows stream from a
// server cursor, run bounded as a caller's query, the object-ID column read as their object ID,
// and a spatial filter's geometry tests each row's shape as it is read, the candidates chosen by
// the envelope index of the table whose shape field the searched column reads; counts are the
// server's. Used by one thread at a time.
#pragma once

#include <memory>
#include <string_view>

#include "common/stored_query_table.h"
#include "postgres/pg_errors.h"
#include "postgres/pg_query_definition.h"


class PgQueryTable final : public StoredQueryTable {
 public:
  explicit PgQueryTable(IUnknown* outer) noexcept : StoredQueryTable(outer) {}

  const OLECHAR* ErrorSource() const noexcept override { return kPostgresErrorSource; }

 private:
  HRESULT CompileDefinition(IQueryDefinition* definition, std::shared_ptr<const TableDefinition>* columns) override;
  HRESULT OpenQueryRows(std::u16string_view condition, std::u16string_view restriction, IRowFilter* filter,
                        const SpatialTest& spatial, bool recycling, const IID& failingInterface,
                        IRowCursor** cursor) override;
  HRESULT CountQueryRows(std::u16string_view condition, std::u16string_view restriction, const SpatialTest& spatial,
                         const IID& failingInterface, LONG* count) override;
  // The query with the search's clauses, its geometry's candidates chosen by a table's envelope
  // index where one serves, checked against the columns the table opened with.
  HRESULT CompileSearch(std::u16string_view condition, std::u16string_view restriction, const SpatialTest& spatial,
                        const IID& failingInterface, PgQueryDefinition::CompiledQuery* compiled);

  PgQueryDefinition* definition_ = nullptr;  // the table's copy, held by the shared table
  PgQueryDefinition::Sources sources_;       // its tables, kept between searches
};
