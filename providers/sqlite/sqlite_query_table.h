// SqliteQueryTable: a query definition of a SQLite geodatabase run as a read-only table
// (IWorkspaceQueryTables::OpenQuery), on the providers' shared query table (common/
// stored_query_table.h, which says what it answers). What is about SQLite: the definition is
// compiled under the read-only authorizer (exactly one SELECT; text after a ";" refused), at open
// for the table's columns and at each search with the caller's clauses ANDed; a spatial filter's
// geometry tests each row as a table's search does (RowSearch), the candidates chosen by the
// R*Tree of the table whose shape field the searched column reads; counts are SQLite's. Used by one thread at a time.
#pragma once

#include <memory>
#include <string_view>

#include "common/stored_query_table.h"
#include "sqlite/sqlite_errors.h"
#include "sqlite/sqlite_query_definition.h"


class SqliteQueryTable final : public StoredQueryTable {
 public:
  explicit SqliteQueryTable(IUnknown* outer) noexcept : StoredQueryTable(outer) {}

  const OLECHAR* ErrorSource() const noexcept override { return kProviderErrorSource; }

 private:
  HRESULT CompileDefinition(IQueryDefinition* definition, std::shared_ptr<const TableDefinition>* columns) override;
  HRESULT OpenQueryRows(std::u16string_view condition, std::u16string_view restriction, IRowFilter* filter,
                        const SpatialTest& spatial, bool recycling, const IID& failingInterface,
                        IRowCursor** cursor) override;
  HRESULT CountQueryRows(std::u16string_view condition, std::u16string_view restriction, const SpatialTest& spatial,
                         const IID& failingInterface, LONG* count) override;
  // The query with the search's clauses, its geometry's candidates chosen by a table's R*Tree where
  // one serves, checked against the columns the table opened with.
  HRESULT CompileSearch(std::u16string_view condition, std::u16string_view restriction, const SpatialTest& spatial,
                        const IID& failingInterface, SqliteQueryDefinition::CompiledQuery* compiled) const;

  SqliteQueryDefinition* definition_ = nullptr;  // the table's copy, held by the shared table
};
