// TestObjectClass: the smallest class a provider could derive from ObjectClassBase, over a table of
// the SQLite provider on its file. It fills the provider's operations the way a provider would
// (the schema and cursor operations go to the table, the workspace is the table's workspace) and
// answers the rest E_NOTIMPL. The test chooses the kind, the feature type and whether the class
// keeps dictionary records, can make the workspace unreadable or replace it, and sees when the class
// is destroyed. A test may derive from it to reach more of the base's fields (Make<Derived>). The
// test's thread.
#pragma once

#include "classes/object_class_base.h"
#include "com/method_bodies.h"
#include "ole/error_records.h"

#include <utility>

namespace classes_test {

class TestObjectClass : public ObjectClassBase {
 public:
  // A new class (count 1, reset) named `className` over `table` of `workspace`; a feature class
  // of `featureType` when `featureClass`. `*destroyed` (may be null) becomes true when it goes.
  template <class Derived = TestObjectClass>
  static Derived* Make(IRowTable* table, IWorkspace* workspace, const char16_t* className, bool featureClass,
                       LONG featureType = 1, bool* destroyed = nullptr) {
    auto* made = NewComObject<Derived>(table, workspace, destroyed);
    if (!made || FAILED(made->ResetClassState())) return nullptr;
    made->isFeatureClass = featureClass;
    made->SetName(const_cast<BSTR>(className));
    made->SetDefaultInstanceClsid();
    if (featureClass) made->SetFeatureType(featureType);
    return made;
  }

  TestObjectClass(IRowTable* table, IWorkspace* workspace, bool* destroyed)
      : table_(table), workspace_(workspace), destroyed_(destroyed) {}
  ~TestObjectClass() override {
    if (destroyed_) *destroyed_ = true;
  }

  // What the test changes.
  bool keepsRecords = true;          // KeepsDictionaryRecords
  HRESULT workspaceFailure = S_OK;   // answered by Workspace instead of the workspace
  void SetFeatureClass(bool featureClass) { isFeatureClass = featureClass; }
  void SetWorkspace(IWorkspace* workspace) { workspace_ = InterfacePtr<IWorkspace>(workspace); }
  // Fields of the base the tests read or fill.
  bool AttributedRelationshipTable() const { return isAttributedRelationshipTable; }
  const CLSID& InstanceClsid() const { return instanceClsid; }
  const CLSID& ExtensionClsid() const { return extensionClsid; }
  LONG ObjectClassIdField() const { return objectClassId; }
  LONG CacheLevelCount() const { return cacheLevelCount; }
  LONG OidFieldIndex() const { return oidFieldIndex; }
  void HoldFields(IFieldList* list) { fields = InterfacePtr<IFieldList>(list); }
  void SetEditSessionStatusField(LONG status) { editSessionStatus = status; }
  void SetCachedMode(bool mode) { cachedMode = mode; }
  void SetBehaviour(bool customBehaviour, bool needsEditSession) {
    hasCustomBehaviour = customBehaviour;
    editsNeedEditSession = needsEditSession;
  }
  void SetAuxiliaryText(const char16_t* text) { auxiliaryText = text; }

  bool KeepsDictionaryRecords() const noexcept override { return keepsRecords; }

  // IDataset: the provider's part.
  HRESULT Workspace(IWorkspace** workspace) override {
    if (!workspace) return E_POINTER;
    *workspace = nullptr;
    if (FAILED(workspaceFailure)) return workspaceFailure;
    *workspace = workspace_.Get();
    if (*workspace) (*workspace)->AddRef();
    return S_OK;
  }
  HRESULT FullName(INameMoniker** name) override { return ReturnNotImplemented(name); }
  HRESULT BrowseName(BSTR* name) override { return ReturnNotImplemented(name); }
  HRESULT SetBrowseName(BSTR name) override { return ReturnNotImplemented(name); }
  HRESULT Category(BSTR* category) override { return ReturnNotImplemented(category); }
  HRESULT CanCopy(VARIANT_BOOL* can) override { return ReturnNotImplemented(can); }
  HRESULT Copy(BSTR copyName, IWorkspace* target, IDataset** copy) override {
    return ReturnNotImplemented(copyName, target, copy);
  }
  HRESULT CanDelete(VARIANT_BOOL* can) override { return ReturnNotImplemented(can); }
  HRESULT CanRename(VARIANT_BOOL* can) override { return ReturnNotImplemented(can); }
  HRESULT DropDataset() override { return ReturnNotImplemented(); }
  HRESULT CanEdit(VARIANT_BOOL* can) override { return ReturnNotImplemented(can); }
  HRESULT ReservedUpkeep() override { return ReturnNotImplemented(); }
  HRESULT ReservedObjectCache() override { return ReturnNotImplemented(); }
  HRESULT ReservedMaintenance() override { return ReturnNotImplemented(); }

  // IRowTable: the provider's schema operations and row buffers, the table's.
  HRESULT Indexes(IIndexList** indexes) override { return table_->Indexes(indexes); }
  HRESULT AddField(IFieldDefinition* field) override { return table_->AddField(field); }
  HRESULT DeleteField(IFieldDefinition* field) override { return table_->DeleteField(field); }
  HRESULT AddIndex(IIndexDefinition* index) override { return table_->AddIndex(index); }
  HRESULT DeleteIndex(IIndexDefinition* index) override { return table_->DeleteIndex(index); }
  HRESULT CreateRowBuffer(IRowValues** buffer) override { return table_->CreateRowBuffer(buffer); }
  // IClassRowIO: the table's cursors.
  HRESULT StorageRowCount(IRowFilter* filter, LONG* count) override { return table_->RowCount(filter, count); }
  HRESULT StorageSearch(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    return table_->Search(filter, recycling, cursor);
  }
  HRESULT StorageUpdate(IRowFilter* filter, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    return table_->Update(filter, recycling, cursor);
  }
  HRESULT StorageInsert(VARIANT_BOOL useBuffering, IRowCursor** cursor) override {
    return table_->Insert(useBuffering, cursor);
  }

  // The main table's pure operations.
  HRESULT ChangeStoredSpatialReference(ISpatialReference* reference) override {
    return ReturnNotImplemented(reference);
  }
  HRESULT RenameStoredTable(BSTR oldQualifiedName, BSTR newName) override {
    return ReturnNotImplemented(oldQualifiedName, newName);
  }
  HRESULT ReservedProviderOperation() override { return ReturnNotImplemented(); }
  HRESULT ComputeStoredExtent(IImportedShape** envelope) override { return ReturnNotImplemented(envelope); }
  HRESULT CreateQueryDefinition(IQueryDefinition** definition) override {
    auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace_);
    return access ? access->CreateQueryDefinition(definition) : E_NOINTERFACE;
  }
  HRESULT EvaluateQueryDefinition(IQueryDefinition* definition, VARIANT_BOOL recycling, IRowCursor** cursor) override {
    return definition->EvaluateRecycling(recycling, cursor);
  }

 protected:  // for the tests' own classes derived from this one
  InterfacePtr<IRowTable> table_;
  InterfacePtr<IWorkspace> workspace_;
  bool* destroyed_;
};

// The code and interface of the last record of the thread's pending error, which is cleared.
inline std::pair<HRESULT, IID> LastErrorRecord() {
  InterfacePtr<IErrorInfo> info;
  ERRORINFO record{};
  ULONG count = 0;
  if (GetErrorInfo(0, info.Reset()) == S_OK) {
    auto records = InterfacePtr<IErrorRecords>::ConstructQuery(info);
    if (records && records->GetRecordCount(&count) == S_OK && count) records->GetBasicErrorInfo(count - 1, &record);
  }
  return {record.hrError, record.iid};
}

}  // namespace classes_test
