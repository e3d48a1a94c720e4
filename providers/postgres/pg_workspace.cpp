#include "postgres/pg_workspace.h"

#include "com/class_ids.h"
#include "com/out_of_memory_guard.h"
#include "postgres/pg_sql_translator.h"
#include "postgres/pg_table.h"
#include "postgres/pg_table_catalog.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

namespace {

constexpr const char16_t* kWorkspaceCategory = u"Server Geodatabase";

}  // namespace

HRESULT PgWorkspace::Open(std::unique_ptr<PgConnection> connection, IPropertyCollection* properties,
                          IWorkspaceProviderFactory* factory, const IID& failingInterface, IWorkspace** workspace) {
  *workspace = nullptr;
  PgWorkspace* made = NewComObject<PgWorkspace>(nullptr);
  if (!made) return ReportFailure(E_OUTOFMEMORY, failingInterface, {});
  InterfacePtr<IWorkspace> held;
  held.Attach(made);
  const HRESULT hr = GuardOutOfMemory(failingInterface, [&] {
    made->SetConnectionProperties(properties);
    made->SetCategoryText(kWorkspaceCategory);
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  made->SetWorkspaceFactory(factory);
  made->connection_ = std::move(connection);
  made->schemaLocks_.emplace(*made->connection_);
  *workspace = held.Detach();
  return S_OK;
}

// IWorkspace

HRESULT PgWorkspace::WorkspaceType(LONG* type) { return HandOutValue(kRemoteDatabaseWorkspace, type); }
HRESULT PgWorkspace::RequiresDatasetOwnership(VARIANT_BOOL* required) { return HandOutFlag(false, required); }
HRESULT PgWorkspace::SkipsDictionaryLookups(VARIANT_BOOL* skips) { return HandOutFlag(false, skips); }

HRESULT PgWorkspace::ExecuteSQL(BSTR statement) {
  return GuardOutOfMemory(IID_IWorkspace, [&] {
    std::u16string translated;
    const HRESULT hr = TranslatePgStatement(WideTextOf(statement), IID_IWorkspace, &translated);
    return FAILED(hr) ? hr : connection_->ExecuteCallerStatement(translated, IID_IWorkspace);
  });
}

// IDataset

HRESULT PgWorkspace::Name(BSTR* name) { return HandOutText(std::u16string_view(connection_->Database()), name); }
HRESULT PgWorkspace::Category(BSTR* category) { return HandOutText(kWorkspaceCategory, category); }

// IWorkspaceTableAccess

HRESULT PgWorkspace::OpenTable(BSTR name, IRowTable** table) {
  if (!table) return E_POINTER;
  *table = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceTableAccess, [&] {
    std::shared_ptr<const TableDefinition> definition;
    const HRESULT hr = PgTableCatalog::ReadTable(*connection_, WideTextOf(name), IID_IWorkspaceTableAccess, &definition);
    return FAILED(hr) ? hr : PgTable::Open(this, std::move(definition), IID_IWorkspaceTableAccess, table);
  });
}

HRESULT PgWorkspace::CreateTable(BSTR name, IFieldList* fields, IUID*, IUID*, BSTR, IRowTable** table) {
  if (!table) return E_POINTER;
  *table = nullptr;
  return GuardOutOfMemory(IID_IWorkspaceTableAccess, [&] {
    std::shared_ptr<const TableDefinition> definition;
    const HRESULT hr =
        PgTableCatalog::CreateTable(*connection_, WideTextOf(name), fields, IID_IWorkspaceTableAccess, &definition);
    return FAILED(hr) ? hr : PgTable::Open(this, std::move(definition), IID_IWorkspaceTableAccess, table);
  });
}

// IWorkspaceTransactions

HRESULT PgWorkspace::StartTransaction() { return connection_->StartTransaction(IID_IWorkspaceTransactions); }
HRESULT PgWorkspace::CommitTransaction() { return connection_->CommitTransaction(IID_IWorkspaceTransactions); }
HRESULT PgWorkspace::AbortTransaction() { return connection_->AbortTransaction(IID_IWorkspaceTransactions); }
HRESULT PgWorkspace::IsInTransaction(VARIANT_BOOL* inTransaction) {
  return HandOutFlag(connection_->InTransaction(), inTransaction);
}
