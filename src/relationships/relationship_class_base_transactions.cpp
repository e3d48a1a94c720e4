// RelationshipClassBase: the schema transaction bracket on the workspace, and the ordering of the two
// objects of a relationship by side.
#include "relationships/relationship_class_base.h"

#include "dictionary/dictionary_transaction.h"
#include "interfaces/editing.h"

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
  VARIANT_BOOL edited = VARIANT_FALSE;
  auto sink = InterfacePtr<IEditSessionSink>::ConstructQuery(static_cast<IDataset*>(this));
  if (sink && SUCCEEDED(sink->IsBeingEdited(&edited)) && edited) return write();
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(Workspace(workspace.Reset())) || !workspace) return E_FAIL;
  return WriteAllOrNothing(workspace.Get(), write);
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
