// PgWorkspace's definitions of the system tables (pg_workspace.h): the dictionary opens them for
// nearly every operation, so each is read from the catalog once per workspace and kept. The
// workspace forgets them when it may have changed one itself (ExecuteSQL, a table's schema change);
// after such a change inside a transaction it keeps none until the transaction ends, as its abort
// may take the change back. Another connection's change is not seen: system tables change only
// with the geodatabase's release.
#include "common/system_table_fields.h"
#include "postgres/pg_connection.h"
#include "postgres/pg_sql_translator.h"
#include "postgres/pg_table_catalog.h"
#include "postgres/pg_workspace.h"

HRESULT PgWorkspace::ReadTableDefinition(std::u16string_view name, const IID& failingInterface,
                                         std::shared_ptr<const TableDefinition>* definition) {
  // Only a bare GDB_ name is kept: it reaches the dictionary schema for the workspace's whole life.
  const bool system = IsSystemTableName(name);
  if (system && changedInTransaction_ && !connection_->TransactionBlockOpen()) changedInTransaction_ = false;
  const std::u16string key = system ? PgStoredName(name) : std::u16string();
  if (system) {
    if (const auto kept = systemTables_.find(key); kept != systemTables_.end()) {
      *definition = kept->second;
      return S_OK;
    }
  }
  const HRESULT hr = PgTableCatalog::ReadTable(*connection_, name, failingInterface, definition);
  if (SUCCEEDED(hr) && system && !changedInTransaction_) systemTables_.emplace(key, *definition);
  return hr;
}

void PgWorkspace::ForgetSystemTables() noexcept {
  systemTables_.clear();
  if (connection_->TransactionBlockOpen()) changedInTransaction_ = true;
}
