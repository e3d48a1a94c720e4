// PgQueryTable: a query definition of a PostgreSQL geodatabase run as a read-only table
// (IWorkspaceQueryTables::OpenQuery), on the providers' shared query table (common/
// stored_query_table.h, which says what it answers). What is about PostgreSQL: the definition is
// compiled by PgQueryDefinition, at open for the table's columns and at each search with the
// caller's clauses ANDed; the rows stream from a server cursor, run bounded as a caller's query,
// the object-ID column read as their object ID, and a spatial filter's geometry tests each row's
// shape as it is read. Used by one thread at a time.
#pragma once

#include <memory>
#include <string_view>

#include "common/stored_query_table.h"
#include "postgres/pg_errors.h"

class PgQueryDefinition;

class PgQueryTable final : public StoredQueryTable {
 public:
  explicit PgQueryTable(IUnknown* outer) noexcept : StoredQueryTable(outer) {}

  const OLECHAR* ErrorSource() const noexcept override { return kPostgresErrorSource; }

 private:
  HRESULT CompileDefinition(IQueryDefinition* definition, std::shared_ptr<const TableDefinition>* columns) override;
  HRESULT OpenQueryRows(std::u16string_view condition, std::u16string_view restriction, IRowFilter* filter,
                        bool recycling, const IID& failingInterface, IRowCursor** cursor) override;

  PgQueryDefinition* definition_ = nullptr;  // the table's copy, held by the shared table
};
