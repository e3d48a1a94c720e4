#include "workspace/dataset_deletion.h"

#include <utility>
#include <vector>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/kept_error_info.h"
#include "com/interface_ptr.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dataset_moves.h"
#include "dictionary/dataset_removal.h"
#include "dictionary/dictionary_transaction.h"
#include "dictionary/feature_dataset_records.h"
#include "dictionary/geometric_network_records.h"
#include "dictionary/identifier_checks.h"
#include "dictionary/object_class_records.h"
#include "dictionary/qualified_name_lookups.h"
#include "dictionary/relationship_class_records.h"
#include "dictionary/topology_records.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/provider.h"
#include "interfaces/relationships.h"
#include "interfaces/workspace_services.h"
#include "ole/error_info.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/string.h"
#include "wendle/string_array.h"
#include "workspace/exclusive_schema_lock.h"
#include "workspace/system_table_schema.h"
#include "workspace/topology_maintenance.h"

namespace {

// The dataset type that is deleted through the provider's table drop alone (no record touched).
constexpr LONG kDatasetTypeTableOnly = 12;

// One deletion and the deletions nested in it, over one workspace: each runs in the transaction
// frame, and the cache entries of the classes deleted are kept back until the outermost deletion
// succeeded (Forget).
class Deletion {
 public:
  // The workspace and its object caches (both held by the caller).
  Deletion(IWorkspace* workspace, IWorkspaceObjectCache* caches) : workspace_(workspace), caches_(caches) {}

  HRESULT FeatureDataset(BSTR name);
  HRESULT ObjectClass(BSTR name);
  HRESULT GeometricNetwork(BSTR name);
  HRESULT Topology(BSTR name);
  HRESULT RelationshipClass(BSTR name);

  // Tells the relationship classes deleted while open in the workspace (TellOpenRelationshipClass)
  // and removes the cache entries of the relationship classes deleted (their answers ignored), then
  // those of the object classes: the answer of the last object class's removal, S_OK when none was
  // deleted.
  HRESULT Forget();
  // Gives back the exclusive schema locks the deletion took (LockExclusively): each changed to shared
  // again, which leaves nothing where nobody else of the workspace held the name.
  void Unlock() noexcept;

 private:
  // A relationship class deleted while open in the workspace: its name and its end classes' names.
  struct OpenRelationshipClass {
    BString name;
    String origin, destination;
  };

  // Makes the schema lock of the dataset `name` exclusive for the deletion's length, so that a class or
  // feature dataset another workspace holds open (its shared lock) is not deleted under it. S_OK (also for a
  // workspace without schema locks, or a lock that cannot be had for another reason: the deletion
  // goes on as before); kSchemaLockConflict, reported, while another workspace holds the name.
  HRESULT LockExclusively(BSTR name);
  // The relationship class `name`, when it is open in the workspace, noted with its end classes'
  // names (read before its record goes) for TellOpenRelationshipClass. S_OK; the read's failure.
  HRESULT NoteIfOpen(BSTR name);
  // The open relationship class deleted by name learns it as its own Delete would have it: it is
  // marked deleted (its DropDataset, which finds nothing left to drop) and the end classes open in
  // the workspace drop it from their relationship lists (IClassRelationshipList::Remove), so that it
  // no longer binds their writes. Answers ignored.
  void TellOpenRelationshipClass(const OpenRelationshipClass& deleted) noexcept;
  // Runs `steps` in a transaction of the workspace: the failing step's code (a transaction this call
  // started aborted), else the commit's answer (a failed commit aborted) when it started one, S_FALSE
  // when it joined the caller's; E_FAIL when the start fails.
  template <class Steps>
  HRESULT InTransaction(Steps steps);
  // DeleteX of every name of `names`, last to first: the first failure, else S_OK.
  HRESULT DeleteEach(const StringArray& names, HRESULT (Deletion::*deleteOne)(BSTR));

  IWorkspace* workspace_;
  IWorkspaceObjectCache* caches_;
  std::vector<BString> classes_;
  std::vector<BString> relationshipClasses_;
  std::vector<OpenRelationshipClass> openRelationshipClasses_;
  std::vector<BString> locked_;
};

HRESULT Deletion::LockExclusively(BSTR name) {
  auto locks = InterfacePtr<IClassSchemaLocks>::ConstructQuery(workspace_);
  const HRESULT hr = RaiseSchemaLock(NameSchemaLock(locks.Get(), name), RaiseFailure::kPassedOver);
  if (hr == S_OK) locked_.emplace_back(name);
  return FAILED(hr) ? hr : S_OK;
}

void Deletion::Unlock() noexcept {
  auto locks = InterfacePtr<IClassSchemaLocks>::ConstructQuery(workspace_);
  for (auto name = locked_.rbegin(); name != locked_.rend(); ++name) GiveBackShared(NameSchemaLock(locks.Get(), *name));
  locked_.clear();
}

HRESULT Deletion::NoteIfOpen(BSTR name) {
  InterfacePtr<IUnknown> open;
  if (caches_->FindCachedRelationshipClass(name, open.Reset()) != S_OK || !open) return S_OK;
  OpenRelationshipClass noted{BString(name), {}, {}};
  const HRESULT hr = GetRelationshipClassEndNames(workspace_, name, &noted.destination, &noted.origin);
  if (FAILED(hr)) return hr;
  openRelationshipClasses_.push_back(std::move(noted));
  return S_OK;
}

void Deletion::TellOpenRelationshipClass(const OpenRelationshipClass& deleted) noexcept {
  const KeptErrorInfo kept;  // the deletion's answer stands alone
  InterfacePtr<IUnknown> open;
  if (caches_->FindCachedRelationshipClass(deleted.name, open.Reset()) != S_OK || !open) return;
  if (auto deletable = InterfacePtr<IDeletableDataset>::ConstructQuery(open)) deletable->DropDataset();
  auto relationshipClass = InterfacePtr<IRelationshipClassAccess>::ConstructQuery(open);
  if (!relationshipClass) return;
  for (const String* end : {&deleted.origin, &deleted.destination}) {
    InterfacePtr<IUnknown> endClass;
    if (end->Length() == 0 || caches_->FindCachedClass(BString(end->c_str()), endClass.Reset()) != S_OK) continue;
    if (auto list = InterfacePtr<IClassRelationshipList>::ConstructQuery(endClass))
      list->Remove(relationshipClass.Get());
  }
}

template <class Steps>
HRESULT Deletion::InTransaction(Steps steps) {
  DictionaryTransaction transaction;
  HRESULT hr = transaction.Begin(workspace_);
  if (FAILED(hr) || FAILED(hr = steps())) return hr;
  return transaction.Started() ? transaction.Commit() : S_FALSE;
}

HRESULT Deletion::DeleteEach(const StringArray& names, HRESULT (Deletion::*deleteOne)(BSTR)) {
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    const HRESULT hr = (this->*deleteOne)(BString(*name));
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

// A listing of a dataset's networks or topologies: the failure, but S_OK for kTableNotFound (an older
// geodatabase without their tables; the error information cleared).
HRESULT ListingOfOptionalTable(HRESULT hr) noexcept {
  if (hr != kTableNotFound) return hr;
  SetErrorInfo(0, nullptr);
  return S_OK;
}

HRESULT Deletion::FeatureDataset(BSTR name) {
  LONG id = -1, srid = -1;
  const HRESULT found = FindFeatureDatasetIDAndSRID(workspace_, name, &id, &srid);
  if (found != S_OK) return found;
  // An open dataset holds its own name's lock, whose holder another workspace may be.
  if (const HRESULT locked = LockExclusively(name); FAILED(locked)) return locked;
  return InTransaction([&]() -> HRESULT {
    StringArray members;
    HRESULT hr = ListRelationshipClassesOfDataset(workspace_, id, &members, nullptr, false);
    if (FAILED(hr) || FAILED(hr = DeleteEach(members, &Deletion::RelationshipClass))) return hr;
    members.RemoveAll();
    hr = ListingOfOptionalTable(ListGeometricNetworksOfDataset(workspace_, id, &members));
    if (FAILED(hr) || FAILED(hr = DeleteEach(members, &Deletion::GeometricNetwork))) return hr;
    members.RemoveAll();
    hr = ListingOfOptionalTable(ListTopologiesOfDataset(workspace_, id, &members, nullptr));
    if (FAILED(hr) || FAILED(hr = DeleteEach(members, &Deletion::Topology))) return hr;
    members.RemoveAll();
    if (FAILED(hr = ListObjectClassesOfDataset(workspace_, id, &members, nullptr)) ||
        FAILED(hr = DeleteEach(members, &Deletion::ObjectClass)))
      return hr;
    return DeleteFeatureDatasetRecord(workspace_, id);
  });
}

HRESULT Deletion::ObjectClass(BSTR name) {
  if (const HRESULT locked = LockExclusively(name); FAILED(locked)) return locked;
  const HRESULT hr = InTransaction([&]() -> HRESULT {
    LONG classId = -1;
    HRESULT step = PurgeObjectClass(workspace_, name, &classId, true);
    if (FAILED(step)) return step;
    StringArray relationshipClasses;
    if (FAILED(step = ListRelationshipClassesOfClassByQuery(workspace_, classId, &relationshipClasses, nullptr)) ||
        FAILED(step = DeleteEach(relationshipClasses, &Deletion::RelationshipClass)))
      return step;
    return DropClassTablePassingOverFailure(caches_, name);
  });
  if (FAILED(hr)) return hr;
  classes_.emplace_back(name);
  return S_OK;
}

HRESULT Deletion::GeometricNetwork(BSTR name) {
  const HRESULT hr = InTransaction([&]() -> HRESULT {
    const HRESULT step = DropGeometricNetworkTables(workspace_, name);
    return FAILED(step) ? step : PurgeGeometricNetwork(workspace_, name);
  });
  return FAILED(hr) ? hr : S_OK;
}

HRESULT Deletion::Topology(BSTR name) {
  const HRESULT hr = InTransaction([&]() -> HRESULT {
    const HRESULT step = DropTopologyTables(workspace_, name);
    return FAILED(step) ? step : DeleteTopologyRecords(workspace_, name);
  });
  return FAILED(hr) ? hr : S_OK;
}

HRESULT Deletion::RelationshipClass(BSTR name) {
  // A class with a table of its own holds a shared lock on its name while open.
  if (const HRESULT locked = LockExclusively(name); FAILED(locked)) return locked;
  const HRESULT hr = InTransaction([&]() -> HRESULT {
    bool hasOwnTable = false;
    HRESULT step = NoteIfOpen(name);
    if (SUCCEEDED(step)) step = PurgeRelationshipClass(workspace_, name, &hasOwnTable);
    if (FAILED(step) || !hasOwnTable) return step;
    // The own table was made as a registered class: its class records go with it.
    LONG tableClassId = -1;
    if (FAILED(step = PurgeObjectClass(workspace_, name, &tableClassId, false))) return step;
    return DropClassTablePassingOverFailure(caches_, name);
  });
  if (FAILED(hr)) return hr;
  relationshipClasses_.emplace_back(name);
  return S_OK;
}

HRESULT Deletion::Forget() {
  for (const OpenRelationshipClass& deleted : openRelationshipClasses_) TellOpenRelationshipClass(deleted);
  for (const BString& name : relationshipClasses_) caches_->RemoveCachedRelationshipClass(name);
  HRESULT last = S_OK;
  for (const BString& name : classes_) last = caches_->RemoveCachedClass(name);
  return last;
}

// Runs the deletion `deleteOne` over `workspace`; once it succeeded the caches forget what it deleted.
// `answer(result, forgotten)` gives the answer of a success from the deletion's result and Forget's.
// Each step notes the schema change before it changes anything: the raise of its lock does
// (RaiseSchemaLock), and a network's or topology's, which raises none, its transaction's start.
template <class DeleteOne, class Answer>
HRESULT RunDeletion(IWorkspace* workspace, DeleteOne deleteOne, Answer answer) noexcept {
  auto caches = InterfacePtr<IWorkspaceObjectCache>::ConstructQuery(workspace);
  if (!caches) return E_NOINTERFACE;
  return AnswerOutOfMemory([&]() -> HRESULT {
    Deletion deletion(workspace, caches.Get());
    const HRESULT hr = deleteOne(deletion);
    const HRESULT answered = FAILED(hr) ? hr : answer(hr, deletion.Forget());
    deletion.Unlock();
    return answered;
  });
}

// The name `name` of a dataset of `datasetType` into *normalised as the dictionary keeps it
// (GetStoredQualifiedName on the type's system table), for the types without such a table as the
// workspace qualifies it (QualifyDatasetName); left null when neither can be had.
void StoredNameOfType(IWorkspace* workspace, BSTR name, LONG datasetType, BSTR* normalised) {
  BSTR systemTable = nullptr;
  switch (datasetType) {
    case kDatasetTypeFeatureDataset: systemTable = GDB_FeatureDataset::kTable; break;
    case kDatasetTypeFeatureClass:
    case kDatasetTypeTable: systemTable = GDB_ObjectClasses::kTable; break;
    case kDatasetTypeGeometricNetwork: systemTable = GDB_GeomNetworks::kTable; break;
    case kDatasetTypeTopology: systemTable = GDB_Topologies::kTable; break;
    case kDatasetTypeRelationshipClass: systemTable = GDB_RelClasses::kTable; break;
    default: break;
  }
  auto tables = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  if (systemTable && tables && SUCCEEDED(GetStoredQualifiedName(tables.Get(), systemTable, name, normalised))) return;
  SysFreeString(std::exchange(*normalised, nullptr));
  if (auto naming = InterfacePtr<ISystemTableNaming>::ConstructQuery(workspace))
    naming->QualifyDatasetName(name, normalised);
}

// The dataset `name` opens deletes itself (IDataset::Delete): S_OK when it did; E_FAIL when the
// opened object lacks IDataset; S_FALSE when the name does not open or the deletion failed (its
// report dropped). The opened object is let go of first, so that it holds no schema lock while the
// workspace then deletes the dataset by its records: the name may open through a connection of its
// own, whose lock the workspace's own holds would not pass.
HRESULT DeleteOpenedThroughName(IDatasetMoniker* name) {
  InterfacePtr<IUnknown> opened;
  auto moniker = InterfacePtr<INameMoniker>::ConstructQuery(name);
  if (!moniker || FAILED(moniker->Open(opened.Reset())) || !opened) return S_FALSE;
  auto dataset = InterfacePtr<IDataset>::ConstructQuery(opened);
  if (!dataset) return E_FAIL;
  if (SUCCEEDED(dataset->Delete())) return S_OK;
  SetErrorInfo(0, nullptr);
  return S_FALSE;
}

// A deletion's own result once it succeeded.
HRESULT ItsOwnResult(HRESULT result, HRESULT) noexcept { return result; }

}  // namespace

HRESULT DeleteFeatureDataset(IWorkspace* workspace, BSTR name) {
  return RunDeletion(workspace, [&](Deletion& deletion) { return deletion.FeatureDataset(name); }, ItsOwnResult);
}

HRESULT DeleteObjectClass(IWorkspace* workspace, BSTR name) {
  return RunDeletion(
      workspace, [&](Deletion& deletion) { return deletion.ObjectClass(name); },
      [](HRESULT, HRESULT forgotten) { return forgotten; });
}

HRESULT DeleteGeometricNetwork(IWorkspace* workspace, BSTR name) {
  return RunDeletion(workspace, [&](Deletion& deletion) { return deletion.GeometricNetwork(name); }, ItsOwnResult);
}

HRESULT DeleteTopology(IWorkspace* workspace, BSTR name) {
  return RunDeletion(workspace, [&](Deletion& deletion) { return deletion.Topology(name); }, ItsOwnResult);
}

HRESULT DeleteRelationshipClass(IWorkspace* workspace, BSTR name) {
  return RunDeletion(workspace, [&](Deletion& deletion) { return deletion.RelationshipClass(name); },
                     ItsOwnResult);
}

HRESULT DeleteDataset(IWorkspace* workspace, BSTR name, LONG datasetType) {
  auto caches = InterfacePtr<IWorkspaceObjectCache>::ConstructQuery(workspace);
  if (!caches) return E_NOINTERFACE;
  BString normalised;
  StoredNameOfType(workspace, name, datasetType, &normalised);  // its answer is not looked at
  BSTR chosen = normalised ? static_cast<BSTR>(normalised) : name;
  switch (datasetType) {
    case kDatasetTypeFeatureDataset:
      return DeleteFeatureDataset(workspace, chosen);
    case kDatasetTypeFeatureClass:
    case kDatasetTypeTable:
      return DeleteObjectClass(workspace, chosen);
    case kDatasetTypeGeometricNetwork:
      return DeleteGeometricNetwork(workspace, chosen);
    case kDatasetTypeTopology:
      return DeleteTopology(workspace, chosen);
    case kDatasetTypeRelationshipClass:
      return DeleteRelationshipClass(workspace, chosen);
    case kDatasetTypeTableOnly:
      return caches->DropClassTable(chosen);
    default:
      return kOperationNotSupported;
  }
}

HRESULT DeleteDatasetByName(IWorkspace* workspace, IDatasetMoniker* name, bool supportsSystemTables) {
  if (!name) return E_POINTER;
  if (IsRecordedInFeatureDataset(workspace, name) != S_OK) return E_FAIL;
  if (const HRESULT hr = DeleteOpenedThroughName(name); hr != S_FALSE) return hr;
  if (!supportsSystemTables) return E_FAIL;
  BString datasetName;
  HRESULT hr = name->Name(&datasetName);
  if (FAILED(hr)) return hr;
  hr = AnswerOutOfMemory([&] { return IsOwnedByConnectedUser(workspace, TextOf(datasetName)); });
  if (hr == S_FALSE) return ReportError(kNotOwner, &IID_IWorkspaceDatasetMaintenance, nullptr);
  if (FAILED(hr)) return hr;
  LONG type = 0;
  if (FAILED(hr = name->Type(&type))) return hr;
  return DeleteDataset(workspace, datasetName, type);
}
