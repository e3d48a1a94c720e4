#include "postgres/pg_workspace.h"

#include "com/class_ids.h"
#include "com/out_of_memory_guard.h"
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
  *workspace = held.Detach();
  return S_OK;
}

// IWorkspace

HRESULT PgWorkspace::WorkspaceType(LONG* type) { return HandOutValue(kRemoteDatabaseWorkspace, type); }
HRESULT PgWorkspace::RequiresDatasetOwnership(VARIANT_BOOL* required) { return HandOutFlag(false, required); }
HRESULT PgWorkspace::SkipsDictionaryLookups(VARIANT_BOOL* skips) { return HandOutFlag(false, skips); }

// IDataset

HRESULT PgWorkspace::Name(BSTR* name) { return HandOutText(std::u16string_view(connection_->Database()), name); }
HRESULT PgWorkspace::Category(BSTR* category) { return HandOutText(kWorkspaceCategory, category); }

// IWorkspaceTransactions

HRESULT PgWorkspace::StartTransaction() { return connection_->StartTransaction(IID_IWorkspaceTransactions); }
HRESULT PgWorkspace::CommitTransaction() { return connection_->CommitTransaction(IID_IWorkspaceTransactions); }
HRESULT PgWorkspace::AbortTransaction() { return connection_->AbortTransaction(IID_IWorkspaceTransactions); }
HRESULT PgWorkspace::IsInTransaction(VARIANT_BOOL* inTransaction) {
  return HandOutFlag(connection_->InTransaction(), inTransaction);
}
