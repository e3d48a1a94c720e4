// RelationshipClassBase: the schema transaction bracket on the workspace, what the end of a caller's
// transaction keeps or takes back of a schema change, and the ordering of the two objects of a
// relationship by side.
#include <string_view>

#include "com/error_manager.h"
#include "dictionary/dictionary_transaction.h"
#include "dictionary/qualified_name_lookups.h"
#include "interfaces/editing.h"
#include "interfaces/workspace_services.h"
#include "ole/error_info.h"
#include "relationships/relationship_class_base.h"
#include "workspace/system_table_schema.h"
#include "workspace/transaction_end_notice.h"

namespace {

// The workspace's IWorkspaceTransactions into *transactions (null when it has none). S_OK; E_FAIL
// when the workspace cannot be had.
HRESULT WorkspaceTransactions(IDataset* dataset, InterfacePtr<IWorkspaceTransactions>* transactions) {
  // Only a workspace that cannot be reached is a failure here. The result of the query is dropped
  // on purpose, because a workspace without transactions leaves the pointer null and each caller
  // decides what that means: beginning answers S_FALSE, while ending a started transaction answers
  // E_FAIL.
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(dataset->Workspace(workspace.Reset())) || !workspace) return E_FAIL;
  transactions->QueryFrom(workspace);
  return S_OK;
}

}  // namespace

// The caller keeps the value of `started` and hands it to CommitSchemaTransaction or
// AbortSchemaTransaction, which act only when it is true. It becomes true for exactly S_OK; with
// any other success code from StartTransaction it stays false, so this bracket ends nothing it did
// not start. The schema change is noted after either kind of success.
HRESULT RelationshipClassBase::BeginSchemaTransaction(bool* started) {
  *started = false;
  InterfacePtr<IWorkspaceTransactions> transactions;
  if (FAILED(WorkspaceTransactions(this, &transactions))) return E_FAIL;
  if (!transactions) return S_FALSE;
  const HRESULT hr = transactions->StartTransaction();
  if (FAILED(hr)) return E_FAIL;
  *started = hr == S_OK;
  ::NoteSchemaChange(transactions.Get());
  return hr;
}

HRESULT RelationshipClassBase::AbortSchemaTransaction(bool started) {
  // False means the matching begin opened nothing, so the workspace is not even asked for.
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
  // The workspace pointer lives in this frame and is captured by reference, so it must outlast the
  // session unit that runs the write.
  return InSessionUnit([&] { return WriteAllOrNothing(workspace.Get(), write); });
}

void RelationshipClassBase::NoteSchemaChange() noexcept {
  InterfacePtr<IWorkspace> workspace;
  if (SUCCEEDED(Workspace(workspace.Reset()))) ::NoteSchemaChange(workspace.Get());
}

// Brings this object back in line with the relationship class table by looking up the name stored
// for its ID. No row means the class is gone; after a rollback, a row means the name, validity and
// definition held in memory are replaced by the stored ones.
HRESULT RelationshipClassBase::TransactionEnded(VARIANT_BOOL committed) {
  // A negative ID has no row to look up, and a commit leaves an invalid object as it is. A
  // rollback must go on even for an invalid object, since it may have undone the deletion that
  // made it so.
  if (id_ < 0 || (committed && !valid_)) return S_OK;
  InterfacePtr<IWorkspace> workspace;
  BString stored, current;
  HRESULT hr = Workspace(workspace.Reset());
  if (SUCCEEDED(hr)) hr = Name(&current);
  if (SUCCEEDED(hr)) hr = GetQualifiedNameByID(workspace.Get(), GDB_RelClasses::kTable, id_, &stored);
  if (FAILED(hr)) return ReportError(hr, &IID_IDataset, nullptr);
  if (hr == S_FALSE) {  // made in the rolled-back transaction, or deleted in the committed one
    // An object already invalid is not dropped a second time. `current` was read before this step,
    // so the name is still at hand to take the object out of the workspace.
    if (valid_) DropDataset();
    valid_ = false;
    if (committed) LeaveEndClasses();  // after a rollback the end classes read their lists again
    RemoveFromWorkspace(current);
    // Clears the thread's COM error object, so that no report from the steps above is left beside
    // an S_OK answer.
    SetErrorInfo(0, nullptr);
    return S_OK;
  }
  if (committed) return S_OK;
  // A null BSTR counts as empty text, and the length comes from the BSTR itself, so embedded null
  // characters take part in the comparison.
  const auto view = [](BSTR text) { return std::u16string_view(text ? text : u"", SysStringLen(text)); };
  const bool renamed = view(current) != view(stored);
  if (renamed) SetName(stored);
  // An object that was invalid goes through this call even when both names are equal. If the class
  // was renamed from A to B and that was rolled back, `current` is B and `stored` is A.
  if (renamed || !valid_) RenameInWorkspace(current, stored);
  valid_ = true;
  // The old name is passed only after a real change of name; null says that the name stayed.
  ReadStoredFormAgain(renamed ? static_cast<BSTR>(current) : nullptr, stored);
  if (renamed) {
    auto notify = InterfacePtr<IWorkspaceSchemaNotify>::ConstructQuery(workspace);
    if (notify) notify->NotifyDatasetRenamed(this, current, stored);  // its answer is not looked at
  }
  hr = LoadDefinition();
  return FAILED(hr) ? ReportError(hr, &IID_IDataset, nullptr) : S_OK;
}

// Only the class of `a` is asked for. With originClassId_ 7, an `a` of class 7 becomes the origin
// and `b` the destination; an `a` of class 9 becomes the destination. When both objects are of
// class 7 the order of the arguments decides. Both results carry a reference the caller must
// release, and on a failure after the pointer check both are null.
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
