// ProviderObjectClass: a test stand-in for an object class over a table of the SQLite provider (its
// rows and indexes on the provider's file). Every IRowTable operation, and the same operations of
// IObjectClassSchema, goes to the table unchanged (TableForwarder); the stand-in answers the class
// ID the test gives it and the relationship classes joined to it (ProviderRelationshipClass joins
// its two ends), by role: 1 all of them, 2 those it is the origin of, 3 those it is the destination
// of. IDataset is the table's, but for the workspace, which the test may replace (to stand for a
// workspace of another kind). Listing the relationship classes can be told to fail. The other
// class operations answer E_NOTIMPL. Holds the table and the relationship classes joined to it;
// the test's thread.
#pragma once

#include <utility>
#include <vector>

#include "com/array_enumerator.h"
#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "com/object_base.h"
#include "interfaces/classes.h"
#include "interfaces/enumerators.h"
#include "interfaces/relationships.h"
#include "interfaces/tables.h"
#include "interfaces/workspace.h"
#include "ole/hand_out.h"
#include "test_support/table_forwarder.h"

namespace test_support {

class ProviderObjectClass final
    : public TableForwarder<ComObject<IRowTable, IObjectClassSchema, IDataset>> {
 public:
  ProviderObjectClass(IRowTable* table, LONG classId)
      : TableForwarder(table), dataset_(InterfacePtr<IDataset>::ConstructQuery(table)), classId_(classId) {}

  // A new stand-in over `table` (held) with the class ID `classId`.
  static InterfacePtr<IObjectClassSchema> Over(const InterfacePtr<IRowTable>& table, LONG classId) {
    InterfacePtr<IObjectClassSchema> result;
    result.Attach(NewComObject<ProviderObjectClass>(table.Get(), classId));
    return result;
  }
  // The stand-in behind a pointer Over made.
  static ProviderObjectClass& Of(IObjectClassSchema* objectClass) {
    return *static_cast<ProviderObjectClass*>(objectClass);
  }

  // Hands `relationshipClass` out for role 1 and for `role` (2 or 3) from now on.
  void Join(IRelationshipClassAccess* relationshipClass, LONG role) {
    joined_.emplace_back(InterfacePtr<IRelationshipClassAccess>(relationshipClass), role);
  }

  InterfacePtr<IWorkspace> workspace;                 // what IDataset::Workspace answers; null: the table's
  HRESULT relationshipClassesFailure = S_OK;         // a failure RelationshipClasses answers instead

  // IObjectClassSchema: the class's own operations.
  HRESULT ObjectClassID(LONG* classId) override { return HandOutValue(classId_, classId); }
  HRESULT RelationshipClasses(LONG role, IRelationshipClassEnumerator** enumerator) override {
    if (FAILED(relationshipClassesFailure)) return relationshipClassesFailure;
    BaseArray<IRelationshipClassAccess*> classes;
    for (const auto& [relationshipClass, joinedAs] : joined_)
      if (role == 1 || role == joinedAs) classes.Insert(relationshipClass.Get());
    return ArrayEnumerator<IRelationshipClassEnumerator>::Create(nullptr, classes, true, enumerator);
  }
  HRESULT AliasName(BSTR* name) override { return ReturnNotImplemented(name); }

  // IDataset: the table's, but for the workspace.
  HRESULT Name(BSTR* name) override { return dataset_->Name(name); }
  HRESULT FullName(INameMoniker** name) override { return dataset_->FullName(name); }
  HRESULT BrowseName(BSTR* name) override { return dataset_->BrowseName(name); }
  HRESULT SetBrowseName(BSTR name) override { return dataset_->SetBrowseName(name); }
  HRESULT Type(LONG* type) override { return dataset_->Type(type); }
  HRESULT Category(BSTR* category) override { return dataset_->Category(category); }
  HRESULT Subsets(IEnumDataset** subsets) override { return dataset_->Subsets(subsets); }
  HRESULT Workspace(IWorkspace** out) override {
    if (!workspace) return dataset_->Workspace(out);
    if (!out) return E_POINTER;
    *out = workspace.Get();
    (*out)->AddRef();
    return S_OK;
  }
  HRESULT PropertySet(IPropertyCollection** properties) override { return dataset_->PropertySet(properties); }
  HRESULT CanCopy(VARIANT_BOOL* can) override { return dataset_->CanCopy(can); }
  HRESULT Copy(BSTR copyName, IWorkspace* target, IDataset** copy) override {
    return dataset_->Copy(copyName, target, copy);
  }
  HRESULT CanDelete(VARIANT_BOOL* can) override { return dataset_->CanDelete(can); }
  HRESULT Delete() override { return dataset_->Delete(); }
  HRESULT CanRename(VARIANT_BOOL* can) override { return dataset_->CanRename(can); }
  HRESULT Rename(BSTR name) override { return dataset_->Rename(name); }

 protected:
  void* FindInterface(REFIID iid) noexcept override {
    if (iid == IID_IDataset && !dataset_) return nullptr;
    return TableForwarder::FindInterface(iid);
  }

 private:
  InterfacePtr<IDataset> dataset_;
  LONG classId_;
  std::vector<std::pair<InterfacePtr<IRelationshipClassAccess>, LONG>> joined_;  // with the role joined as
};

}  // namespace test_support
