// RelationshipClassBase: the schema transaction bracket on the workspace, what the end of a caller's
// transaction keeps or takes back of a schema change, and the ordering of the two objects of a
// relationship by side.
#include <string_view>

#include "com/error_manager.h"
#include "dictionary/dictionary_transaction.h"
#include "interfaces/editing.h"
#include "interfaces/workspace_services.h"
#include "relationships/relationship_class_base.h"

namespace {

// The workspace's IWorkspaceTransactions into *transactions (null when it has none). S_OK; E_FAIL
// when the workspace cannot be had.
HRESULT WorkspaceTransactions(IDataset* dataset, InterfacePtr<IWorkspaceTransactions>* transactions) {
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(dataset->Workspace(workspace.Reset())) || !workspace) return E_FAIL;
  transactions->QueryFrom(workspace);
  return S_OK;
}

}  // namespace

HRESULT RelationshipClassBase::BeginSchemaTransaction(bool* started) {
  *started = false;
  InterfacePtr<IWorkspaceTransactions> transactions;
  if (FAILED(WorkspaceTransactions(this, &transactions))) return E_FAIL;
  if (!transactions) return S_FALSE;
  const HRESULT hr = transactions->StartTransaction();
  if (FAILED(hr)) return E_FAIL;
  *started = hr == S_OK;
  return hr;
}

HRESULT RelationshipClassBase::AbortSchemaTransaction(bool started) {
  if (!started) return S_FALSE;
  InterfacePtr<IWorkspaceTransactions> transactions;
  if (FAILED(WorkspaceTransactions(this, &transactions)) || !transactions) return E_FAIL;
  return transactions->AbortTransaction();
}

HRESULT RelationshipClassBase::CommitSchemaTransaction(bool started) {
  if (!started) return S_FALSE;
  InterfacePtr<IWorkspaceTransactions> transactions;
  if (FAILED(WorkspaceTransactions(this, &transactions)) || !transactions) return E_FAIL;
  return transactions->CommitTransaction();
}

HRESULT RelationshipClassBase::InOneTransaction(const std::function<HRESULT()>& write) {
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(Workspace(workspace.Reset())) || !workspace) return E_FAIL;
  return InSessionUnit([&] { return WriteAllOrNothing(workspace.Get(), write); });
}

void RelationshipClassBase::NoteSchemaChange() noexcept {
  if (changedInTransaction_) return;
  InterfacePtr<IWorkspaceTransactions> transactions;
  VARIANT_BOOL open = VARIANT_FALSE;
  if (FAILED(WorkspaceTransactions(this, &transactions)) || !transactions ||
      FAILED(transactions->IsInTransaction(&open)) || !open)
    return;
  BString name;
  if (FAILED(Name(&name))) return;
  nameBeforeTransaction_ = std::move(name);
  KeepStoredForm();
  changedInTransaction_ = true;
}

HRESULT RelationshipClassBase::TransactionEnded(VARIANT_BOOL committed) {
  if (!changedInTransaction_) return S_OK;
  changedInTransaction_ = false;
  const BString kept = std::move(nameBeforeTransaction_);
  if (committed) {
    DropStoredForm();
    return S_OK;
  }
  BString current;
  const auto view = [](BSTR text) { return std::u16string_view(text ? text : u"", SysStringLen(text)); };
  const bool renamed = SUCCEEDED(Name(&current)) && view(current) != view(kept);
  if (renamed) {
    RenameInWorkspace(current, kept);
    SetName(kept);
  }
  TakeBackStoredForm(renamed ? static_cast<BSTR>(current) : nullptr, kept);
  if (renamed) {
    InterfacePtr<IWorkspace> workspace;
    auto notify = SUCCEEDED(Workspace(workspace.Reset())) ? InterfacePtr<IWorkspaceSchemaNotify>::ConstructQuery(workspace)
                                                          : InterfacePtr<IWorkspaceSchemaNotify>();
    if (notify) notify->NotifyDatasetRenamed(this, current, kept);  // its answer is not looked at
  }
  const HRESULT hr = LoadDefinition();
  return FAILED(hr) ? ReportError(hr, &IID_IDataset, nullptr) : S_OK;
}

HRESULT RelationshipClassBase::OrderRelationshipPair(IObjectRow* a, IObjectRow* b, IObjectRow** origin,
                                                     IObjectRow** destination) {
  if (!a || !b || !origin || !destination) return E_POINTER;
  *origin = *destination = nullptr;
  InterfacePtr<IObjectClassSchema> objectClass;
  HRESULT hr = a->Class(objectClass.Reset());
  if (SUCCEEDED(hr) && !objectClass) hr = E_FAIL;
  LONG classId = -1;
  if (SUCCEEDED(hr)) hr = objectClass->ObjectClassID(&classId);
  if (FAILED(hr)) return hr;
  const bool aIsOrigin = classId == originClassId_;
  (*origin = aIsOrigin ? a : b)->AddRef();
  (*destination = aIsOrigin ? b : a)->AddRef();
  return S_OK;
}
