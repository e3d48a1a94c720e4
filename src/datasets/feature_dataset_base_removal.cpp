// FeatureDatasetBase: rename and delete. A rename checks the new name (characters, owner, a dataset
// of that name), then writes its table part into the dataset's GDB_FeatureDataset row and renames
// the dataset's metadata row in one transaction. A delete drops the dataset's row and every member
// (each opened first, deleted ones skipped) and its metadata row in one transaction, then marks the
// dataset and its members deleted. Both run with the dataset's schema locks exclusive, so that a
// dataset another workspace holds open is refused.
#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/module.h"
#include "com/out_of_memory_guard.h"
#include "datasets/feature_dataset_base.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/feature_dataset_records.h"
#include "dictionary/identifier_checks.h"
#include "dictionary/qualified_name_lookups.h"
#include "dictionary/user_metadata_records.h"
#include "interfaces/workspace_services.h"
#include "schema/sql_text.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "workspace/exclusive_schema_lock.h"
#include "workspace/system_table_schema.h"
#include "workspace/transaction_end_notice.h"

namespace {

using FD = GDB_FeatureDataset;

// The string-table text given as the detail of a refused name.
constexpr UINT kInvalidNameCharactersText = 306;

// S_OK when the provider's NameValidationHelper accepts the table part of `name`; kDatasetNameInvalid
// (reported against IDataset with the refused-characters detail) when it refuses it; the failure of
// making the helper, of the split or of the check.
HRESULT CheckNameCharacters(IUnknown* workspace, ISqlNameRules* rules, BSTR name) {
  InterfacePtr<INameValidation> helper;
  HRESULT hr = helper.CreateInstance(CLSID_NameValidationHelper, nullptr, CLSCTX_INPROC_SERVER);
  auto asWorkspace = InterfacePtr<IWorkspace>::ConstructQuery(workspace);
  if (FAILED(hr) || FAILED(hr = helper->SetWorkspace(asWorkspace.Get()))) return hr;
  BString database, owner, table, corrected;
  if (FAILED(hr = rules->SplitQualifiedName(name, &database, &owner, &table))) return hr;
  VARIANT_BOOL invalid = VARIANT_FALSE;
  if (FAILED(hr = helper->ValidateTableName(table, &corrected, &invalid))) return hr;
  if (invalid == VARIANT_FALSE) return S_OK;
  const String detail(kInvalidNameCharactersText, GetResourceModule());
  return ReportError(kDatasetNameInvalid, &IID_IDataset, detail.IsEmpty() ? nullptr : detail.c_str());
}

// Sets the Name of the GDB_FeatureDataset row `datasetId` to `tablePart`, as a text literal.
HRESULT RenameDatasetRecord(IWorkspace* workspace, LONG datasetId, BSTR tablePart) {
  return ExecuteOnSystemTable(workspace, FD::kTable, [&](const QualifiedStatementNames& names) {
    String statement;
    statement.Format(u"UPDATE %s SET %s = %s WHERE %s = %d", names.Table(), names.Column(FD::Name),
                     SqlTextLiteral(TextOf(tablePart).View()), names.Column(FD::ID), datasetId);
    return statement;
  });
}

// A member's drop: its records (IDeletableDataset's first operation), then its stored data (the
// second). S_OK for a member that is deleted already; E_NOINTERFACE without IDeletableDataset.
HRESULT DropMember(IUnknown* member) {
  if (FeatureDatasetBase::IsDeletedDataset(member)) return S_OK;
  auto deletable = InterfacePtr<IDeletableDataset>::ConstructQuery(member);
  if (!deletable) return E_NOINTERFACE;
  const HRESULT hr = deletable->DeleteClassRecords();
  return FAILED(hr) ? hr : deletable->DropDataset();
}

}  // namespace

// ---- Rename ----

HRESULT FeatureDatasetBase::Rename(BSTR name) {
  NoteSchemaChange(workspace_.Get());  // before the locks are raised
  return GuardOutOfMemory(IID_IDataset, [&]() -> HRESULT {
    BString qualified, table;
    HRESULT hr = CheckRenameTarget(name, &qualified, &table);
    if (FAILED(hr)) return hr;
    auto workspace = InterfacePtr<IWorkspace>::ConstructQuery(workspace_);
    const BString oldName(name_);
    DatasetSchemaLock lock = OwnSchemaLock();
    hr = WhileSchemaLockExclusive(lock, RaiseFailure::kStops, [&] {
      HRESULT step = RunInDatasetTransaction([&] {
        HRESULT inner = RenameDatasetRecord(workspace.Get(), datasetId_, table);
        if (SUCCEEDED(inner))
          inner = RenameUserMetadataRecord(workspace.Get(), oldName, kDatasetTypeFeatureDataset, qualified);
        return inner;
      });
      if (FAILED(step)) return step;
      // Committed: the object takes the new name, and its holds move with it, before the notices.
      name_ = TextOf(qualified);
      lock.name = BString(qualified);
      auto locks = InterfacePtr<IWorkspaceSchemaLocks>::ConstructQuery(workspace_);
      if (locks && HoldsOwnNameLock()) locks->NotifyRename(oldName, qualified);  // its answer is not looked at
      return S_OK;
    });
    return FAILED(hr) ? hr : AnnounceRename(oldName, qualified);
  });
}

HRESULT FeatureDatasetBase::TransactionEnded(VARIANT_BOOL committed) {
  if (standAlone_ || datasetId_ < 1 || (committed && !valid_)) return S_OK;
  return GuardOutOfMemory(IID_IDataset, [&]() -> HRESULT {
    auto workspace = InterfacePtr<IWorkspace>::ConstructQuery(workspace_);
    BString stored;
    HRESULT hr = GetQualifiedNameByID(workspace.Get(), FD::kTable, datasetId_, &stored);
    if (FAILED(hr)) return ReportError(hr, &IID_IDataset, nullptr);
    // Committed: a dataset still recorded lists its members as recorded (one deleted, moved out or
    // renamed by its own object); a deleted one was marked by its Delete.
    if (committed) return hr == S_OK && FAILED(hr = ReadMembersAgain()) ? ReportError(hr, &IID_IDataset, nullptr) : S_OK;
    if (hr == S_FALSE) {  // made in the rolled-back transaction
      ReleaseMemberSchemaLocks();
      if (valid_) NotifyDatasetDeleted(BString(name_));  // its answer is not looked at
      valid_ = false;
      return S_OK;
    }
    const BString current(name_);
    name_ = TextOf(stored);
    if (name_ != TextOf(current)) {
      auto locks = InterfacePtr<IWorkspaceSchemaLocks>::ConstructQuery(workspace_);
      if (locks && HoldsOwnNameLock()) locks->NotifyRename(current, stored);  // its answer is not looked at
      AnnounceRename(current, stored);
    }
    if (!valid_ && tracking_)
      if (auto catalog = InterfacePtr<IWorkspaceDatasetCatalog>::ConstructQuery(workspace_))
        catalog->AddCachedFeatureDataset(stored, static_cast<IFeatureDataset*>(this));
    valid_ = true;
    LONG id = -1;
    hr = FindFeatureDatasetIDAndSRID(workspace.Get(), stored, &id, &srid_);
    if (SUCCEEDED(hr)) hr = OpenDatasetStep();
    if (SUCCEEDED(hr)) hr = ReadMembersAgain();
    if (SUCCEEDED(hr)) hr = ReadCompositesAgain();
    if (SUCCEEDED(hr)) hr = ApplyExtentToSpatialReference(spatialReference_.Get());
    // A lock the transaction raised (a deletion's) is shared again.
    const HRESULT locked = ChangeMemberSchemaLocks(kSchemaLockShared, true);
    SetErrorInfo(0, nullptr);
    return FAILED(hr) ? ReportError(hr, &IID_IDataset, nullptr) : SUCCEEDED(locked) ? S_OK : locked;
  });
}

HRESULT FeatureDatasetBase::CheckRenameTarget(BSTR name, BSTR* qualified, BSTR* table) {
  auto rules = InterfacePtr<ISqlNameRules>::ConstructQuery(workspace_);
  auto naming = InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace_);
  if (!rules || !naming) return E_NOINTERFACE;
  HRESULT hr = CheckNameCharacters(workspace_.Get(), rules.Get(), name);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = CheckOwnedByConnectedUser(name_, IID_IDataset))) return hr;
  BString stored;
  hr = GetStoredQualifiedName(workspace_.Get(), FD::kTable, name, &stored);
  if (FAILED(hr)) return ReportError(hr, &IID_IDataset, nullptr);
  if (hr == S_OK) return ReportError(kDatasetExists, &IID_IDataset, nullptr);
  BString given, database, owner;
  if (FAILED(hr = naming->QualifyDatasetName(name, &given)) ||
      FAILED(hr = rules->SplitQualifiedName(given, &database, &owner, table)))
    return hr;
  if (SysStringLen(*table) == 0) return ReportError(kDatasetNameInvalid, &IID_IDataset, nullptr);
  // The record takes the table part and keeps its database and owner parts: the new name is the
  // one the record reads as, so that the workspace finds the dataset under it again.
  BString keptDatabase, keptOwner, oldTable;
  if (FAILED(hr = rules->SplitQualifiedName(BString(name_), &keptDatabase, &keptOwner, &oldTable)) ||
      FAILED(hr = rules->BuildQualifiedName(keptDatabase, keptOwner, *table, qualified)))
    return hr;
  return datasetId_ < 1 ? E_UNEXPECTED : S_OK;
}

HRESULT FeatureDatasetBase::AnnounceRename(BSTR oldName, BSTR newName) {
  HRESULT hr = NotifyDatasetRenamed(oldName, newName);
  if (FAILED(hr)) return hr;
  auto events = InterfacePtr<IWorkspaceNewDatasetSink>::ConstructQuery(workspace_);
  if (events && FAILED(hr = events->NotifyDatasetRenamed(static_cast<IFeatureDataset*>(this), oldName, newName)))
    return hr;
  return S_OK;
}

// ---- Delete ----

HRESULT FeatureDatasetBase::Delete() {
  if (!valid_) return ReportError(kObjectDeleted, &IID_IDataset, nullptr);
  NoteSchemaChange(workspace_.Get());  // before the locks are raised
  return GuardOutOfMemory(IID_IDataset, [&]() -> HRESULT {
    if (!IsDatasetOwnedByConnectedUser()) return ReportError(kNoPermission, &IID_IDataset, nullptr);
    auto workspace = InterfacePtr<IWorkspace>::ConstructQuery(workspace_);
    HRESULT hr = WhileSchemaLockExclusive(OwnSchemaLock(), RaiseFailure::kStops, [&] {
      return RunInDatasetTransaction([&] {
        HRESULT step = DropRecordsAndMembers();
        if (SUCCEEDED(step))
          step = DeleteUserMetadataRecord(workspace.Get(), BString(name_), kDatasetTypeFeatureDataset);
        return step;
      });
    });
    if (FAILED(hr) || FAILED(hr = MarkDeleted())) return hr;
    auto events = InterfacePtr<IWorkspaceNewDatasetSink>::ConstructQuery(workspace_);
    if (events && FAILED(hr = events->NotifyDatasetDeleted(static_cast<IFeatureDataset*>(this)))) return hr;
    return S_OK;
  });
}

HRESULT FeatureDatasetBase::DeleteClassRecords() {
  return GuardOutOfMemory(IID_IDeletableDataset, [&]() -> HRESULT {
    if (!IsDatasetOwnedByConnectedUser()) return ReportError(kNoPermission, &IID_IDeletableDataset, nullptr);
    return DropRecordsAndMembers();
  });
}

HRESULT FeatureDatasetBase::DropRecordsAndMembers() {
  if (datasetId_ < 1) return E_UNEXPECTED;
  if (!InterfacePtr<ISqlNameRules>::ConstructQuery(workspace_) ||
      !InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace_))
    return E_NOINTERFACE;
  auto workspace = InterfacePtr<IWorkspace>::ConstructQuery(workspace_);
  return RunInDatasetTransaction([&] {
    const HRESULT hr = DeleteFeatureDatasetRecord(workspace.Get(), datasetId_);
    return FAILED(hr) ? hr : WalkMembersForRemoval(true);
  });
}

HRESULT FeatureDatasetBase::MarkDeleted() {
  return GuardOutOfMemory(IID_IDeletableDataset, [&] {
    NotifyDatasetDeleted(BString(name_));  // its answer is not looked at
    valid_ = false;
    return WalkMembersForRemoval(false);
  });
}

HRESULT FeatureDatasetBase::WalkMembersForRemoval(bool drop) {
  HRESULT last = S_OK;
  // Whether the walk ends after `member`, opened with the answer `opened`.
  const auto visit = [&](HRESULT opened, IUnknown* member) {
    const HRESULT hr = FAILED(opened) ? opened : drop ? DropMember(member) : MarkDatasetDeleted(member);
    if (FAILED(hr)) last = hr;
    return drop && FAILED(hr);
  };
  const LONG classes = classNames_.Count();
  for (LONG i = 0; i < classes; ++i) {
    const HRESULT opened = OpenClassAtPlain(i);
    if (visit(opened, classObjects_[i])) return last;
  }
  const LONG networks = networkObjects_.count;
  for (LONG i = 0; i < networks; ++i) {
    const HRESULT opened = OpenNetworkAt(i);
    if (visit(opened, networkObjects_[i])) return last;
  }
  const LONG topologies = topologyEntries_.count;
  for (LONG i = 0; i < topologies; ++i) {
    const HRESULT opened = OpenTopologyEntry(i);
    if (visit(opened, topologyEntries_[i]->topology)) return last;
  }
  return last;
}
