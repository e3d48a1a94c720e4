// SqliteQueryTable: a query definition of a SQLite geodatabase run as a read-only table
// (IWorkspaceQueryTables::OpenQuery), on the providers' shared query table (common/
// stored_query_table.h, which says what it answers). What is about SQLite: the definition is
// compiled under the read-only authorizer (exactly one SELECT; text after a ";" refused), at open
// for the table's columns and at each search with the caller's clauses ANDed; a spatial filter's
// geometry tests each row as a table's search does (RowSearch). Used by one thread at a time.
#pragma once

#include <memory>
#include <string_view>

#include "common/stored_query_table.h"
#include "sqlite/sqlite_errors.h"

class SqliteQueryDefinition;

class SqliteQueryTable final : public StoredQueryTable {
 public:
  explicit SqliteQueryTable(IUnknown* outer) noexcept : StoredQueryTable(outer) {}

  const OLECHAR* ErrorSource() const noexcept override { return kProviderErrorSource; }

 private:
  HRESULT CompileDefinition(IQueryDefinition* definition, std::shared_ptr<const TableDefinition>* columns) override;
  HRESULT OpenQueryRows(std::u16string_view condition, std::u16string_view restriction, IRowFilter* filter,
                        bool recycling, const IID& failingInterface, IRowCursor** cursor) override;

  SqliteQueryDefinition* definition_ = nullptr;  // the table's copy, held by the shared table
};
