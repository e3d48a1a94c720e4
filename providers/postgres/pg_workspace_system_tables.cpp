// PgWorkspace's table definitions kept (pg_workspace.h). The dictionary opens the system tables for
// nearly every operation, so each is read from the catalog once per workspace and kept; a query
// table keeps its tables' definitions between its searches (PgQueryDefinition::Sources) while the
// workspace's epoch stays. The workspace forgets them when it may have changed a table itself
// (ExecuteSQL, a table's schema change, a table dropped): the system tables' go and the epoch moves
// on; after such a change inside a transaction none is kept until the transaction ends, as its
// abort may take the change back. Another connection's change is not seen while they are kept, as
// an open class keeps its fields: system tables change only with the geodatabase's release, and a
// query table opened again reads its tables anew.
#include "common/system_table_fields.h"
#include "postgres/pg_connection.h"
#include "postgres/pg_sql_translator.h"
#include "postgres/pg_table_catalog.h"
#include "postgres/pg_workspace.h"

HRESULT PgWorkspace::ReadTableDefinition(std::u16string_view name, const IID& failingInterface,
                                         std::shared_ptr<const TableDefinition>* definition) {
  // Only a bare GDB_ name is kept: it reaches the dictionary schema for the workspace's whole life.
  const bool system = IsSystemTableName(name);
  const bool keeps = system && TableDefinitionsEpoch() != 0;
  const std::u16string key = system ? PgStoredName(name) : std::u16string();
  if (system) {
    if (const auto kept = systemTables_.find(key); kept != systemTables_.end()) {
      *definition = kept->second;
      return S_OK;
    }
  }
  const HRESULT hr = PgTableCatalog::ReadTable(*connection_, name, failingInterface, definition);
  if (SUCCEEDED(hr) && keeps) systemTables_.emplace(key, *definition);
  return hr;
}

uint64_t PgWorkspace::TableDefinitionsEpoch() noexcept {
  if (changedInTransaction_ && !connection_->TransactionBlockOpen()) changedInTransaction_ = false;
  return changedInTransaction_ ? 0 : definitionsEpoch_;
}

void PgWorkspace::ForgetTableDefinitions() noexcept {
  systemTables_.clear();
  ++definitionsEpoch_;
  if (connection_->TransactionBlockOpen()) changedInTransaction_ = true;
}
