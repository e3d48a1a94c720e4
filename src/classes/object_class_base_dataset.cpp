// A class as a dataset of its workspace: its deleted state and ID, its deletion (records, then the
// stored table), its rename (stored table, records, caches and name list kept in step, undone on a
// failing step) and its registration in the dictionary.
#include "classes/class_id_hand_out.h"
#include "classes/object_class_base.h"
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/feature_class_records.h"
#include "dictionary/field_list_helpers.h"
#include "dictionary/identifier_checks.h"
#include "dictionary/object_class_records.h"
#include "dictionary/per_class_records.h"
#include "dictionary/user_metadata_records.h"
#include "interfaces/workspace_services.h"
#include "com/module.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"

namespace {

// The string-table text given as the detail of a refused name.
constexpr UINT kInvalidNameCharactersText = 306;

// Loading the text can run out of memory, so the whole report runs inside AnswerOutOfMemory and
// this noexcept function answers with an HRESULT. When the resource gives no text, the error is
// reported with a null detail instead of an empty one.
HRESULT ReportInvalidName() noexcept {
  return AnswerOutOfMemory([] {
    const String detail(kInvalidNameCharactersText, GetResourceModule());
    return ReportError(kTableNameInvalid, &IID_IDataset, detail.IsEmpty() ? nullptr : detail.c_str());
  });
}

// The table part of `qualifiedName` split by `dialect`. S_OK; the split's failure.
HRESULT TablePart(ISqlNameRules* dialect, BSTR qualifiedName, BString& table) noexcept {
  // The split fills all three parts; the database and owner are received and then dropped, since
  // callers here compare or check the table part alone.
  BString database, owner;
  return dialect->SplitQualifiedName(qualifiedName, &database, &owner, &table);
}

}  // namespace

// IDeletableDataset

HRESULT ObjectClassBase::IsDeleted(VARIANT_BOOL* deleted) {
  if (!deleted) return E_POINTER;
  *deleted = notDeleted ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

HRESULT ObjectClassBase::DatasetID(LONG* id) {
  if (!id) return E_POINTER;
  *id = objectClassId;
  return S_OK;
}

// Marks the object itself: neither the class records nor the table are deleted from here, which is
// the work of Delete. A second call is refused with kObjectDeleted, because the flag is cleared
// last and tested first.
HRESULT ObjectClassBase::MarkDeleted() {
  if (!notDeleted) return ReportError(kObjectDeleted, &IID_IDeletableDataset, nullptr);
  ReleaseRelationshipClasses();
  if (!ownerDataset) CacheRemovalNotice(BString(name));  // its answer is not looked at
  notDeleted = false;
  return S_OK;
}

// Deletes the dictionary rows of the class and of its relationship classes. The stored table stays
// and notDeleted stays set, so a caller such as Delete still has to drop the table and clear the
// flag. The plain kObjectDeleted is returned without a report; Delete reports whatever fails here.
HRESULT ObjectClassBase::DeleteClassRecords() {
  if (!notDeleted) return kObjectDeleted;
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  if (KeepsDictionaryRecords()) {
    LONG type = 0;
    Type(&type);
    hr = AnswerOutOfMemory([&] { return DeleteUserMetadataRecord(workspace.Get(), BString(name), type); });
    // A workspace without the metadata table has nothing to delete, so this failure is forgiven,
    // and the error object it may have left on the thread is cleared so that a later caller does
    // not read it as its own.
    if (hr == kTableNotFound) SetErrorInfo(0, nullptr);
    else if (FAILED(hr)) return ReportError(hr, &IID_IDataset, nullptr);
  }
  if (FAILED(hr = DeleteRelationshipClassesOfClass())) return hr;
  // started takes what the begin call says about the transaction and must go unchanged to the
  // matching commit or abort. When Delete is the caller, this pair runs inside the transaction
  // Delete has already begun.
  bool started = false;
  if (FAILED(hr = BeginSchemaTransaction(&started))) return hr;
  // A class that was never registered has a negative ID and no rows stored under it, so the
  // deletions are skipped and the transaction is committed with nothing in it.
  if (objectClassId >= 0) {
    IWorkspace* ws = workspace.Get();
    const LONG id = objectClassId;
    // Each deletion runs only while the earlier ones succeeded, and the first failure aborts them
    // together. DeleteSubtypeRules walks the subtypes of the class, so it has to stay ahead of
    // DeleteSubtypeRecords.
    hr = AnswerOutOfMemory([&] {
      HRESULT step = DeleteObjectClassRecord(ws, id);
      if (SUCCEEDED(step) && isFeatureClass) step = DeleteFeatureClassRecord(ws, id);
      if (SUCCEEDED(step)) step = DeleteDefaultValueRecords(ws, id);
      if (SUCCEEDED(step)) step = DeleteSubtypeRules();
      if (SUCCEEDED(step)) step = DeleteFieldInfoRecords(ws, id);
      if (SUCCEEDED(step)) step = DeleteSubtypeRecords(ws, id);
      return step;
    });
    if (FAILED(hr)) {
      AbortSchemaTransaction(started);
      return hr;
    }
  }
  if (FAILED(hr = CommitSchemaTransaction(started))) AbortSchemaTransaction(started);
  return FAILED(hr) ? hr : S_OK;
}

// Deletes records and leaves both lists as they are, because DropRelationshipClasses walks the
// same lists to drop the datasets. A relationship class without IDeletableDataset counts as a
// failure, and whatever the cause the answer is E_FAIL.
HRESULT ObjectClassBase::DeleteRelationshipClassesOfClass() noexcept {
  for (auto* list : {&originRelationshipClasses, &destinationRelationshipClasses}) {
    for (LONG i = 0; i < list->count; ++i) {
      auto deletable = InterfacePtr<IDeletableDataset>::ConstructQuery((*list)[i]);
      if (!deletable || FAILED(deletable->DeleteClassRecords())) return E_FAIL;
    }
  }
  return S_OK;
}

HRESULT ObjectClassBase::DropRelationshipClasses() noexcept {
  InterfacePtr<IWorkspace> workspace;
  const HRESULT hr = Workspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  auto events = InterfacePtr<IWorkspaceDatasetEvents>::ConstructQuery(workspace);
  for (auto* list : {&originRelationshipClasses, &destinationRelationshipClasses}) {
    const bool origin = list == &originRelationshipClasses;
    // The first entry is handled and then removed until the list is empty, so no index has to be
    // kept in step. A failure returns before the removal and leaves that entry and the ones behind
    // it in the list.
    while (list->count > 0) {
      IRelationshipClassAccess* relationshipClass = (*list)[0];
      auto deletable = InterfacePtr<IDeletableDataset>::ConstructQuery(relationshipClass);
      if (!deletable || FAILED(deletable->DropDataset())) return E_FAIL;
      if (auto dataset = InterfacePtr<IDataset>::ConstructQuery(relationshipClass); events && dataset) {
        const HRESULT told = events->NotifyDatasetDeleted(dataset.Get());
        if (FAILED(told)) return told;
      }
      // The entry leaves the list before the relationship class is told to forget this class. The
      // list's reference is released last, since the raw pointer is still used for that call.
      list->RemoveAt(1, 0);
      if (auto notify = InterfacePtr<IRelClassEndpointNotify>::ConstructQuery(relationshipClass))
        origin ? notify->ForgetOriginClass() : notify->ForgetDestinationClass();
      relationshipClass->Release();
    }
    list->Reset();
  }
  return S_OK;
}

// Runs the overload for one code over every subtype the enumerator gives. A null enumerator means
// there is nothing to do, and the S_FALSE that ends the walk is turned into S_OK.
HRESULT ObjectClassBase::DeleteSubtypeRules() noexcept {
  InterfacePtr<ISubtypeCodeEnumerator> codes;
  HRESULT hr = Subtypes(codes.Reset());
  if (FAILED(hr)) return hr;
  if (!codes) return S_OK;
  LONG code = 0;
  BString codeName;
  while ((hr = codes->Next(&code, &codeName)) == S_OK) {
    if (FAILED(hr = DeleteSubtypeRules(code))) return hr;
  }
  return FAILED(hr) ? hr : S_OK;
}

// IDataset::Delete

HRESULT ObjectClassBase::Delete() {
  // The refusals come before the first change, so a class that may not be deleted keeps its
  // records and its table. Membership in a geometric network or a topology is refused with an
  // error of its own, while a refusal by CanDelete gives a plain E_FAIL.
  if (!AllowsDeleteRenameAndLocks()) return ReportError(kOperationNotSupported, &IID_IDataset, nullptr);
  if (!notDeleted) return ReportError(kObjectDeleted, &IID_IDataset, nullptr);
  if (geometricNetwork) return ReportError(kFeatureClassInGeometricNetwork, &IID_IDataset, nullptr);
  if (topologyLink) return ReportError(kTopologyClassNotDeleted, &IID_IDataset, nullptr);
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  VARIANT_BOOL can = VARIANT_FALSE;
  if (FAILED(CanDelete(&can)) || can == VARIANT_FALSE) return E_FAIL;
  // A class of another owner is refused before its records go: its table is the owner's to drop,
  // and records deleted with the table left would lose the class.
  if (KeepsDictionaryRecords() &&
      AnswerOutOfMemory([&] { return IsOwnedByConnectedUser(workspace.Get(), name); }) == S_FALSE)
    return ReportError(kNotOwner, &IID_IDataset, nullptr);
  bool started = false;
  if (FAILED(hr = BeginSchemaTransaction(&started))) return hr;
  if (FAILED(hr = DeleteClassRecords())) {
    AbortSchemaTransaction(started);
    return ReportError(hr, &IID_IDataset, nullptr);
  }
  if (FAILED(hr = CommitSchemaTransaction(started))) {
    AbortSchemaTransaction(started);
    return hr;
  }
  if (FAILED(hr = DropDataset())) return hr;
  // Cleared once the table is gone and before the workspace is told, so a listener that asks
  // IsDeleted during the notice gets VARIANT_TRUE. A failing notice is returned, but the class is
  // deleted by then.
  notDeleted = false;
  auto events = InterfacePtr<IWorkspaceDatasetEvents>::ConstructQuery(workspace);
  if (events && FAILED(hr = events->NotifyDatasetDeleted(static_cast<IDataset*>(this)))) return hr;
  return S_OK;
}

// IDataset::Rename

HRESULT ObjectClassBase::CheckNewName(IWorkspace* workspace, ISqlNameRules* dialect, BSTR newName) noexcept {
  // A class with dictionary records gets the text check alone; the others go through the
  // workspace's validation helper. Rename has already turned away classes that do not allow
  // renaming, so from there KeepsDictionaryRecords decides the branch.
  if (!AllowsDeleteRenameAndLocks() || KeepsDictionaryRecords())
    return IsValidNameText(newName) ? S_OK : ReportInvalidName();
  InterfacePtr<INameValidation> helper;
  HRESULT hr = helper.CreateInstance(CLSID_NameValidationHelper, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr) || FAILED(hr = helper->SetWorkspace(workspace))) return hr;
  BString table, corrected;
  // The helper judges the table part, without database and owner. Its corrected name is not used:
  // an invalid name is refused, never silently replaced.
  if (FAILED(hr = TablePart(dialect, newName, table))) return hr;
  VARIANT_BOOL invalid = VARIANT_FALSE;
  if (FAILED(hr = helper->ValidateTableName(table, &corrected, &invalid))) return hr;
  return invalid != VARIANT_FALSE ? ReportInvalidName() : S_OK;
}

HRESULT ObjectClassBase::Rename(BSTR newName) {
  if (!newName) return E_INVALIDARG;
  if (!AllowsDeleteRenameAndLocks()) return ReportError(kOperationNotSupported, &IID_IDataset, nullptr);
  // Starts as VARIANT_TRUE and is read only when CanRename succeeds, so a failing CanRename does
  // not stop the rename; an explicit VARIANT_FALSE does.
  VARIANT_BOOL can = VARIANT_TRUE;
  if (SUCCEEDED(CanRename(&can)) && can == VARIANT_FALSE)
    return ReportError(kOrphanJunctionNotRenamed, &IID_IDataset, nullptr);
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = Workspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  auto dialect = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace);
  if (!dialect) return E_NOINTERFACE;
  if (FAILED(hr = CheckNewName(workspace.Get(), dialect.Get(), newName))) return hr;
  auto naming = InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace);
  if (!naming) return E_NOINTERFACE;
  if (KeepsDictionaryRecords() &&
      AnswerOutOfMemory([&] { return IsOwnedByConnectedUser(workspace.Get(), name); }) == S_FALSE)
    return ReportError(kNotOwner, &IID_IDataset, nullptr);
  // A copy is needed because FinishRename replaces the class's name through SetName and still has
  // to pass the old one to the workspace's listeners.
  const BString oldName(name);
  BString qualified, oldQualified, tablePart, oldTablePart;
  if (!oldName) return E_OUTOFMEMORY;
  if (FAILED(hr = naming->QualifyDatasetName(newName, &qualified)) ||
      FAILED(hr = naming->QualifyDatasetName(oldName, &oldQualified)))
    return ReportError(hr, &IID_IDataset, nullptr);
  // The old table part is split from the name as the class holds it, not from its qualified form.
  // Where a dot separates the owner, a class named ROADS has the part ROADS, equal to its name,
  // and takes the new table part; one named GIS.ROADS differs from its part and takes the new
  // qualified name.
  if (FAILED(hr = TablePart(dialect.Get(), qualified, tablePart)) ||
      FAILED(hr = TablePart(dialect.Get(), oldName, oldTablePart)))
    return hr;
  if (!qualified || !oldQualified) return E_OUTOFMEMORY;
  // Both names are compared in qualified form and without regard to case, so renaming Roads to
  // ROADS, or to its own qualified name, succeeds without changing anything.
  if (CompareNoCase(TextOf(oldQualified).View(), TextOf(qualified).View()) == 0) return S_OK;
  // The class keeps the form of its name: one the workspace names by its table part alone (a
  // server's own tables) takes the new table part alone, the name the workspace opens it by.
  BSTR renamed = TextOf(oldTablePart).View() == TextOf(oldName).View() ? static_cast<BSTR>(tablePart)
                                                                         : static_cast<BSTR>(qualified);
  // The table is renamed first. If that fails, nothing else has changed and there is nothing to
  // undo; from the next call on, RenameRecords takes the table's rename back when one of its steps
  // fails.
  if (FAILED(hr = RenameStoredTable(oldName, qualified))) return ReportError(hr, &IID_IDataset, nullptr);
  if (FAILED(hr = RenameRecords(workspace.Get(), oldName, renamed, tablePart))) return hr;
  return FinishRename(workspace.Get(), oldName, renamed);
}

// Expects the stored table to carry newName already, which is why even a failing begin goes
// through undo. The class record takes the table part alone, while the metadata record, cache and
// name list take newName.
HRESULT ObjectClassBase::RenameRecords(IWorkspace* workspace, BSTR oldName, BSTR newName, BSTR newTablePart) noexcept {
  bool started = false;
  bool cacheRenamed = false;
  // Undoes the steps that ran: the transaction is aborted before the table takes its old name
  // again, so the abort cannot take back the table's return; then the cache's rename.
  auto undo = [&](HRESULT failure, bool report) {
    AbortSchemaTransaction(started);
    RenameStoredTable(newName, oldName);
    if (cacheRenamed) CacheRenameNotice(newName, oldName);
    return report ? ReportError(failure, &IID_IDataset, nullptr) : failure;
  };
  HRESULT hr = BeginSchemaTransaction(&started);
  if (FAILED(hr)) return undo(hr, true);
  if (ownerDataset || objectClassId > -1) {
    hr = AnswerOutOfMemory([&] { return RenameObjectClassRecord(workspace, newTablePart, objectClassId); });
    if (FAILED(hr)) return undo(hr, true);
    if (auto sink = InterfacePtr<IFeatureDatasetRenameSink>::ConstructQuery(ownerDataset))
      sink->ClassRenamed(oldName, newName);  // the owner's answer is not looked at
  }
  // The metadata row is found by the old name and the dataset type. A missing metadata table is
  // forgiven and its error object cleared, as in DeleteClassRecords; another failure is undone and
  // returned without a further report.
  if (KeepsDictionaryRecords()) {
    LONG type = 0;
    Type(&type);
    hr = AnswerOutOfMemory([&] { return RenameUserMetadataRecord(workspace, oldName, type, newName); });
    if (hr == kTableNotFound) SetErrorInfo(0, nullptr);
    else if (FAILED(hr)) return undo(hr, false);
  }
  if (FAILED(hr = CacheRenameNotice(oldName, newName))) return undo(hr, true);
  // Set after the notice succeeded, so undo does not reverse a cache rename that never took place.
  cacheRenamed = true;
  InterfacePtr<IUnknown> rowIO;
  DerivedClassReference(rowIO.Reset());
  auto names = InterfacePtr<INameListHolder>::ConstructQuery(rowIO);
  if (FAILED(hr = ReplaceNameInList(names.Get(), oldName, newName))) return undo(hr, true);
  // The commit comes last so that a failure in the cache or the name list can still roll the
  // record changes back.
  if (FAILED(hr = CommitSchemaTransaction(started))) return undo(hr, true);
  return S_OK;
}

void ObjectClassBase::TellRelationshipClassesTheName(BSTR name) noexcept {
  for (LONG i = originRelationshipClasses.count - 1; i >= 0; --i)
    if (auto notify = InterfacePtr<IRelClassEndpointNotify>::ConstructQuery(originRelationshipClasses[i]))
      notify->SetOriginClassName(name);
  for (LONG i = destinationRelationshipClasses.count - 1; i >= 0; --i)
    if (auto notify = InterfacePtr<IRelClassEndpointNotify>::ConstructQuery(destinationRelationshipClasses[i]))
      notify->SetDestinationClassName(name);
}

// Runs after the records are committed, so a failure here is returned without restoring the old
// name in storage. The order matters for the lock: a class without dictionary records lets it go
// under the old name, changes its name, then takes it again under the new one.
HRESULT ObjectClassBase::FinishRename(IWorkspace* workspace, BSTR oldName, BSTR newName) noexcept {
  HRESULT hr = S_OK;
  if (!KeepsDictionaryRecords()) {
    hr = ReleaseLock();
  } else if (schemaLockMode != 0) {  // the holds move with the name, shared or exclusive
    auto locks = InterfacePtr<IClassSchemaLocks>::ConstructQuery(workspace);
    hr = locks ? locks->NotifyRename(oldName, newName) : E_NOINTERFACE;
  }
  if (FAILED(hr)) return hr;
  TellRelationshipClassesTheName(newName);
  if (FAILED(hr = SetName(newName))) return hr;
  if (!KeepsDictionaryRecords() && FAILED(hr = AcquireLock(TRUE))) return hr;
  auto events = InterfacePtr<IWorkspaceDatasetEvents>::ConstructQuery(workspace);
  if (events && FAILED(hr = events->NotifyDatasetRenamed(static_cast<IDataset*>(this), oldName, newName)))
    return hr;
  return S_OK;
}

// IClassSchemaChange::RegisterClassInDictionary

HRESULT ObjectClassBase::RegisterClassInDictionary(BSTR firstText, BSTR secondText, LONG* classId) {
  // Safe to repeat: a class that already has an ID answers with it and inserts nothing. On failure
  // the caller is left with -1.
  if (!classId) return E_POINTER;
  *classId = -1;
  if (objectClassId >= 0) {
    *classId = objectClassId;
    return S_OK;
  }
  // Registration starts from exactly -1; another negative ID is refused, as is a class inside an
  // owner dataset. A feature class must also have featureType 1 or 11. These tests precede the
  // hook, so it is not called for a class that cannot be registered.
  if (objectClassId != -1 || ownerDataset) return E_FAIL;
  if (isFeatureClass && featureType != 1 && featureType != 11) return E_FAIL;
  BString hookResult;
  // The hook can stop the registration by failing, before a record is written. The text it hands
  // back is not used here.
  HRESULT hr = RegistrationHook(firstText, secondText, &hookResult);
  if (FAILED(hr)) return hr;
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(hr = Workspace(workspace.Reset()))) return hr;
  auto naming = InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace);
  if (!naming) return E_NOINTERFACE;
  BString qualified;
  if (FAILED(hr = naming->QualifyDatasetName(BString(name), &qualified))) return hr;
  if (FAILED(hr = InsertClassRecords(workspace.Get(), qualified))) return hr;
  AcquireLock(TRUE);  // its answer is not looked at
  *classId = objectClassId;
  return S_OK;
}

HRESULT ObjectClassBase::InsertClassRecords(IWorkspace* workspace, BSTR qualifiedName) noexcept {
  InterfacePtr<IUID> instanceId, extensionId;
  HRESULT hr = HandOutClassId(instanceClsid, instanceId.Reset());
  // A class without an extension leaves extensionId null, and the record is inserted with that
  // null.
  if (SUCCEEDED(hr) && extensionClsid != CLSID{}) hr = HandOutClassId(extensionClsid, extensionId.Reset());
  if (FAILED(hr)) return hr;
  bool started = false;
  if (FAILED(hr = BeginSchemaTransaction(&started))) return hr;
  LONG id = -1;
  hr = AnswerOutOfMemory([&] {
    return InsertObjectClassRecord(workspace, qualifiedName, instanceId.Get(), extensionId.Get(),
                                   extensionProperties.Get(), -1, &id);
  });
  if (FAILED(hr)) {
    AbortSchemaTransaction(started);
    // Here a missing table is an error, unlike the metadata table in the deletion and the rename:
    // without the system tables the class cannot be registered, and the caller is told so with
    // kSystemTablesNotFound.
    return hr == kTableNotFound ? ReportError(kSystemTablesNotFound, &IID_IClassSchemaChange, nullptr) : hr;
  }
  if (isFeatureClass) {
    hr = AnswerOutOfMemory([&] {
      return InsertFeatureClassRecord(workspace, id, featureType, shapeType, BString(shapeFieldName), -1, -1);
    });
  }
  if (SUCCEEDED(hr)) hr = CommitSchemaTransaction(started);
  if (FAILED(hr)) {
    AbortSchemaTransaction(started);
    return hr;
  }
  // The new ID stays in a local until the commit succeeded. After a rollback the object therefore
  // still has its old ID of -1, and registration can be tried again.
  SetObjectClassId(id);
  return S_OK;
}
