// RelationshipClassBase: the stored class's labels and composite flag, its rename, its deletion and
// its move into or out of a feature dataset. Every change of the stored definition goes through the
// dictionary; renames and deletions run inside the schema transaction bracket.
#include <string_view>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/out_of_memory_guard.h"
#include "dictionary/qualified_name_lookups.h"
#include "dictionary/relationship_class_column.h"
#include "dictionary/relationship_class_records.h"
#include "dictionary/user_metadata_records.h"
#include "interfaces/workspace_services.h"
#include "relationships/relationship_class_base.h"
#include "system/text.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/system_table_schema.h"

namespace {

using RC = GDB_RelClasses;

std::u16string_view ViewOf(BSTR text) noexcept { return {text ? text : u"", SysStringLen(text)}; }

}  // namespace

// ---- IRelationshipClassSchemaEdit ----

HRESULT RelationshipClassBase::StoreDefinitionColumn(BSTR column, const VARIANT& value) {
  InterfacePtr<IWorkspace> workspace;
  const HRESULT hr = Workspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  NoteSchemaChange();
  return SetRelationshipClassColumn(workspace.Get(), id_, column, value);
}

HRESULT RelationshipClassBase::StoreLabel(BSTR column, BSTR label, BString& held) {
  if (ViewOf(label) == ViewOf(held)) return S_OK;
  BString kept;
  HRESULT hr = KeepText(label, kept);
  if (FAILED(hr)) return hr;
  VARIANT value;
  value.vt = VT_BSTR;
  value.bstrVal = label;
  // The object takes the label only once it is stored, so that it never tells what is not.
  if (FAILED(hr = StoreDefinitionColumn(column, value))) return hr;
  held = std::move(kept);
  return hr;
}

HRESULT RelationshipClassBase::SetForwardLabel(BSTR label) {
  return StoreLabel(RC::ForwardLabel, label, forwardLabel_);
}
HRESULT RelationshipClassBase::SetBackwardLabel(BSTR label) {
  return StoreLabel(RC::BackwardLabel, label, backwardLabel_);
}

HRESULT RelationshipClassBase::SetIsComposite(VARIANT_BOOL composite) {
  if (composite == isComposite_) return S_OK;
  if (composite && cardinality_ == kCardinalityManyToMany) return E_INVALIDARG;
  VARIANT value;
  value.vt = VT_I2;
  value.iVal = composite;
  const HRESULT hr = StoreDefinitionColumn(RC::IsComposite, value);
  if (SUCCEEDED(hr)) isComposite_ = composite;
  return hr;
}

// ---- IRelationshipLookup::MoveToFeatureDataset ----

HRESULT RelationshipClassBase::MoveToFeatureDataset(BSTR featureDatasetName, LONG datasetId) {
  InterfacePtr<IWorkspace> workspace;
  BString name;
  if (FAILED(Workspace(workspace.Reset())) || FAILED(KeepText(featureDatasetName, name))) return E_FAIL;
  NoteSchemaChange();
  if (FAILED(SetRelationshipClassDatasetID(workspace.Get(), id_, datasetId))) return E_FAIL;
  featureDatasetName_ = std::move(name);
  datasetId_ = datasetId;
  return S_OK;
}

// ---- IDataset: CanDelete, Rename ----

HRESULT RelationshipClassBase::CanDelete(VARIANT_BOOL* can) {
  if (!can) return E_POINTER;
  InterfacePtr<IWorkspace> workspace;
  return HandOutFlag(SUCCEEDED(Workspace(workspace.Reset())) && workspace, can);
}

HRESULT RelationshipClassBase::Rename(BSTR newName) {
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  return GuardOutOfMemory(IID_IDataset, [&]() -> HRESULT {
    BString current;
    if (FAILED(Name(&current))) return E_FAIL;
    if (FAILED(hr = CheckNameFree(workspace.Get(), newName, current))) return hr;
    auto syntax = InterfacePtr<IWorkspaceSqlSyntax>::ConstructQuery(workspace);
    auto qualifier = InterfacePtr<IWorkspaceNameQualifier>::ConstructQuery(workspace);
    if (!syntax || !qualifier) return E_POINTER;
    if (FAILED(hr = ValidateTablePart(workspace.Get(), syntax.Get(), newName))) return hr;
    BString qualified, database, owner, table, currentDatabase, currentOwner, currentTable;
    if (FAILED(hr = qualifier->QualifyDatasetName(newName, &qualified))) return hr;
    if (FAILED(hr = syntax->SplitQualifiedName(qualified, &database, &owner, &table)) ||
        FAILED(hr = syntax->SplitQualifiedName(current, &currentDatabase, &currentOwner, &currentTable)))
      return hr;
    // The class keeps the form of its name: one named by its table part alone (a server's classes
    // whose records keep no owner) takes the new table part alone, the name it is opened and cached by.
    const BSTR renamed = SysStringLen(currentDatabase) + SysStringLen(currentOwner) == 0 ? table : qualified;
    if (CompareNoCase(ViewOf(renamed), ViewOf(current)) == 0) return S_OK;
    NoteSchemaChange();
    if (FAILED(hr = RenameCachedDataset(current, renamed))) return hr;
    if (FAILED(hr = RenameStoredDefinition(workspace.Get(), current, renamed, table))) {
      RenameCachedDataset(renamed, current);
      return hr;
    }
    if (FAILED(hr = SetName(renamed))) return hr;
    auto notify = InterfacePtr<IWorkspaceSchemaNotify>::ConstructQuery(workspace);
    if (notify && FAILED(hr = notify->NotifyDatasetRenamed(this, current, renamed))) return hr;
    return S_OK;
  });
}

HRESULT RelationshipClassBase::CheckNameFree(IWorkspace* workspace, BSTR newName, BSTR current) {
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (!access) return E_NOINTERFACE;
  BString stored;
  const HRESULT hr = GetStoredQualifiedName(access.Get(), RC::kTable, newName, &stored);
  if (FAILED(hr)) return hr;
  // The class's own row answers a new name that differs only in case: that rename changes nothing.
  if (hr == S_OK && CompareNoCase(ViewOf(stored), ViewOf(current)) != 0) return kRelationshipClassExists;
  return S_OK;
}

HRESULT RelationshipClassBase::ValidateTablePart(IWorkspace* workspace, IWorkspaceSqlSyntax* syntax, BSTR newName) {
  InterfacePtr<INameValidation> validation;
  HRESULT hr = validation.CreateInstance(CLSID_NameValidationHelper, nullptr, CLSCTX_INPROC_SERVER);
  if (SUCCEEDED(hr) && !validation) hr = E_FAIL;
  if (SUCCEEDED(hr)) hr = validation->SetWorkspace(workspace);
  BString database, owner, table, corrected;
  if (SUCCEEDED(hr)) hr = syntax->SplitQualifiedName(newName, &database, &owner, &table);
  VARIANT_BOOL invalid = VARIANT_FALSE;
  if (SUCCEEDED(hr)) hr = validation->ValidateTableName(table, &corrected, &invalid);
  if (FAILED(hr)) return hr;
  return invalid ? ReportError(kTableNameInvalid, &IID_IDataset, nullptr) : S_OK;
}

template <class Steps>
HRESULT RelationshipClassBase::InSchemaTransaction(Steps&& steps) {
  bool started = false;
  HRESULT hr = BeginSchemaTransaction(&started);
  if (FAILED(hr)) return hr;
  hr = steps();
  if (SUCCEEDED(hr)) hr = CommitSchemaTransaction(started);
  if (FAILED(hr)) AbortSchemaTransaction(started);
  return hr;
}

HRESULT RelationshipClassBase::RenameStoredDefinition(IWorkspace* workspace, BSTR current, BSTR qualified,
                                                      BSTR table) {
  return InSchemaTransaction([&] {
    HRESULT hr = id_ >= 0 ? RenameRelationshipClassRecord(workspace, table, id_) : S_OK;
    if (SUCCEEDED(hr)) hr = RenameUserMetadataRecord(workspace, current, kDatasetTypeRelationshipClass, qualified);
    if (SUCCEEDED(hr)) hr = RenameInWorkspace(current, qualified);
    return hr;
  });
}

// ---- IDataset::Delete, IDeletableDataset::DeleteClassRecords ----

HRESULT RelationshipClassBase::Delete() {
  if (!valid_) return kObjectDeleted;
  NoteSchemaChange();  // before the locks are raised
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  // The inner bracket of DeleteClassRecords finds this one running and leaves it alone.
  if (FAILED(hr = InSchemaTransaction([&] { return DeleteClassRecords(); }))) return hr;
  if (FAILED(hr = DropDataset())) return hr;
  valid_ = false;
  LeaveEndClasses();
  BString name;
  if (SUCCEEDED(Name(&name))) RemoveFromWorkspace(name);
  auto notify = InterfacePtr<IWorkspaceSchemaNotify>::ConstructQuery(workspace);
  if (notify && FAILED(hr = notify->NotifyDatasetDeleted(this))) return hr;
  return S_OK;
}

HRESULT RelationshipClassBase::DeleteClassRecords() {
  if (!valid_) return S_FALSE;
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  // DeleteAllRules drops the rules as their rows go; an aborted transaction gives the rows back, and
  // the class takes the rules back with them, so that a later delete deletes their rows too.
  std::vector<InterfacePtr<IRelationshipRuleDefinition>> held;
  hr = GuardOutOfMemory(IID_IDataset, [&] {
    for (IRelationshipRuleDefinition* rule : rules_) held.emplace_back(rule);
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  hr = InSchemaTransaction([&] {
    BString name;
    HRESULT step = id_ >= 0 ? DeleteRelationshipClassRecord(workspace.Get(), id_) : S_OK;
    if (SUCCEEDED(step)) step = Name(&name);
    if (SUCCEEDED(step)) step = DeleteUserMetadataRecord(workspace.Get(), name, kDatasetTypeRelationshipClass);
    if (SUCCEEDED(step)) step = DeleteAllRules();
    return step;
  });
  if (FAILED(hr)) TakeBackRules(held);
  return FAILED(hr) ? hr : S_OK;
}

void RelationshipClassBase::TakeBackRules(const std::vector<InterfacePtr<IRelationshipRuleDefinition>>& held) noexcept {
  // DeleteAllRules drops from the front: the rules still held are the last of `held`.
  if (held.size() <= size_t(rules_.count)) return;
  try {
    for (size_t i = held.size() - size_t(rules_.count); i-- > 0;) {
      rules_.Insert(held[i].Get(), 0);
      held[i]->AddRef();  // the array's reference
    }
  } catch (char*) {
    // No room to take them back: the class goes on without them, as DeleteAllRules left it.
  }
}
