#include "dictionary/dataset_moves.h"

#include <span>

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/interface_ptr.h"
#include "dictionary/answer_out_of_memory.h"
#include "dictionary/dictionary_frame.h"
#include "dictionary/dictionary_transaction.h"
#include "dictionary/feature_dataset_records.h"
#include "dictionary/geometric_network_records.h"
#include "dictionary/identifier_checks.h"
#include "dictionary/object_class_records.h"
#include "dictionary/relationship_class_records.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/relationships.h"
#include "interfaces/system_table_cache.h"
#include "ole/error_info.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/variant.h"
#include "workspace/exclusive_schema_lock.h"
#include "workspace/system_table_schema.h"
#include "workspace/transaction_end_notice.h"

namespace {

// A refusal of a move, reported against the feature dataset's intake.
HRESULT ReportMoveFailure(HRESULT code) { return ReportError(code, &IID_IFeatureDatasetCreation, nullptr); }

// The record change of a detach (`change`) inside the workspace's transaction: begun here, committed
// only when this call started it, aborted (only then) when the change or the commit fails. The
// start's failure, the change's, or the commit's; S_OK.
template <class Change>
HRESULT InDictionaryTransaction(IWorkspace* workspace, Change change) {
  bool started = false;
  HRESULT hr = BeginDictionaryTransaction(workspace, &started);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = change()) || FAILED(hr = CommitDictionaryTransaction(workspace, started))) {
    AbortDictionaryTransaction(workspace, started);
    return hr;
  }
  return S_OK;
}

// A feature class out of its feature dataset: its DatasetID NULL, then the open class marked
// deleted.
HRESULT DetachFeatureClass(IWorkspace* workspace, IDataset* dataset) {
  auto geometryClass = InterfacePtr<IGeometryClass>::ConstructQuery(dataset);
  if (!geometryClass) return E_NOINTERFACE;
  InterfacePtr<IUnknown> featureDataset;
  HRESULT hr = geometryClass->FeatureDataset(featureDataset.Reset());
  if (FAILED(hr)) return hr;
  if (!featureDataset) return S_OK;
  // A network class moves only with its geometric network.
  if (InterfacePtr<INetworkFeatureClass>::ConstructQuery(dataset)) return ReportMoveFailure(kOperationNotSupported);
  LONG classId = -1;
  if (FAILED(hr = geometryClass->ObjectClassID(&classId))) return hr;
  hr = InDictionaryTransaction(workspace, [&] { return SetObjectClassDatasetID(workspace, classId, -1); });
  if (FAILED(hr)) return hr;
  auto deletable = InterfacePtr<IDeletableDataset>::ConstructQuery(dataset);
  return deletable && SUCCEEDED(deletable->MarkDeleted()) ? S_OK : E_FAIL;
}

// A relationship class out of its feature dataset: the class writes its DatasetID NULL and keeps
// the empty feature dataset.
HRESULT DetachRelationshipClass(IWorkspace* workspace, IDataset* dataset) {
  auto relationshipClass = InterfacePtr<IRelationshipClassAccess>::ConstructQuery(dataset);
  auto upkeep = InterfacePtr<IRelClassEndpointNotify>::ConstructQuery(dataset);
  if (!relationshipClass || !upkeep) return E_NOINTERFACE;
  InterfacePtr<IUnknown> featureDataset;
  const HRESULT hr = relationshipClass->OpenContainingDataset(featureDataset.Reset());
  if (FAILED(hr)) return hr;
  if (!featureDataset) return S_OK;
  return InDictionaryTransaction(workspace, [&] { return upkeep->MoveToFeatureDataset(nullptr, -1); });
}

// The dictionary's side of the move, after the checks: by the dataset's type.
HRESULT DetachFromFeatureDataset(IWorkspace* workspace, IDataset* dataset) {
  LONG type = 0;
  if (FAILED(dataset->Type(&type))) return E_FAIL;
  if (type == kDatasetTypeFeatureClass) return DetachFeatureClass(workspace, dataset);
  if (type == kDatasetTypeRelationshipClass) return DetachRelationshipClass(workspace, dataset);
  return E_FAIL;
}

// The checks of a move before its schema lock, in order: type, owner, workspace. S_OK to go on.
HRESULT CheckMove(IWorkspace* workspace, IDataset* dataset) {
  LONG type = 0;
  if (FAILED(dataset->Type(&type))) return E_FAIL;
  if (type != kDatasetTypeFeatureClass && type != kDatasetTypeRelationshipClass)
    return ReportMoveFailure(kOperationNotSupported);
  BString name;
  HRESULT hr = dataset->Name(&name);
  if (FAILED(hr)) return hr;
  // Fails closed: only a dataset known to be the connected user's moves.
  hr = AnswerOutOfMemory([&] { return IsOwnedByConnectedUser(workspace, TextOf(name)); });
  if (hr == S_FALSE) return ReportMoveFailure(kNotOwner);
  if (FAILED(hr)) return hr;
  InterfacePtr<IWorkspace> own;
  if (FAILED(dataset->Workspace(own.Reset()))) return E_FAIL;
  if (own.NotEqualIdentity(workspace)) return ReportMoveFailure(kOperationNotSupported);
  return S_OK;
}

// The GDB_FeatureDataset row `datasetId` read by SQL (see GetFeatureDatasetNameByID).
HRESULT FeatureDatasetNameBySql(IWorkspace* workspace, LONG datasetId, BSTR* name, LONG* srid) {
  using FD = GDB_FeatureDataset;
  SystemTableQuery query;
  HRESULT hr = query.Open(workspace, FD::kTable);
  if (FAILED(hr)) return hr;
  const String columns[4] = {query.Column(FD::DatabaseName), query.Column(FD::Owner), query.Column(FD::Name),
                             query.Column(FD::SRID)};
  String subFields, where;
  subFields.Format(u"%s, %s, %s", columns[0], columns[1], columns[2]);
  if (srid) subFields += u"," + columns[3];
  where.Format(u"%s = %d", query.Column(FD::ID), datasetId);
  InterfacePtr<IQueryDefinition> definition;
  InterfacePtr<IRowCursor> cursor;
  if (FAILED(query.NewQuery(subFields, where, definition.Reset())) || FAILED(definition->Evaluate(cursor.Reset())))
    return E_FAIL;
  LONG positions[4] = {-1, -1, -1, -1};
  if (FAILED(FindColumns(cursor.Get(), std::span<const String>(columns, srid ? 4 : 3), positions))) return kFieldNotFound;
  InterfacePtr<IStoredRow> row;
  if (cursor->NextRow(row.Reset()) != S_OK) return E_FAIL;
  Variant stored;
  if (srid && FAILED(row->GetValue(positions[3], &stored))) return E_FAIL;
  String qualified;
  if (FAILED(hr = QualifiedNameOfRow(query.Rules(), row.Get(), {positions[0], positions[1], positions[2]}, &qualified)))
    return hr;
  if (FAILED(hr = HandOutText(qualified, name))) return hr;
  if (srid) *srid = StoredIdOrNone(stored);
  return S_OK;
}

// The feature-dataset name object held by the type's part M of the name object `name` into *held
// (null when it names none): S_OK; the failure, or E_NOINTERFACE when `name` lacks M.
template <class M>
HRESULT FeatureDatasetNameOf(IDatasetMoniker* name, InterfacePtr<IDatasetMoniker>* held) {
  auto part = InterfacePtr<M>::ConstructQuery(name);
  if (!part) return E_NOINTERFACE;
  return part->FeatureDatasetName(held->Reset());
}

// The ID of the feature dataset `featureDataset` names into *id (-1 for none): S_OK, or the
// look-up's answer when it finds none.
HRESULT NamedFeatureDatasetID(IWorkspace* workspace, IDatasetMoniker* featureDataset, LONG* id) {
  *id = -1;
  if (!featureDataset) return S_OK;
  BString name;
  const HRESULT hr = featureDataset->Name(&name);
  if (FAILED(hr)) return hr;
  return FindFeatureDatasetID(workspace, name, id);
}

}  // namespace

HRESULT MoveDatasetToWorkspaceRoot(IWorkspace* workspace, IDataset* dataset) {
  if (!dataset) return E_POINTER;
  NoteSchemaChange(workspace);  // before the lock is raised
  HRESULT hr = CheckMove(workspace, dataset);
  if (FAILED(hr)) return hr;
  auto lock = InterfacePtr<ISchemaLockControl>::ConstructQuery(dataset);
  const HRESULT raised = RaiseSchemaLock(ControlSchemaLock(lock.Get()), RaiseFailure::kStops);  // its caller's kept
  if (FAILED(raised)) return raised;
  hr = DetachFromFeatureDataset(workspace, dataset);
  if (raised == S_OK) {
    const HRESULT lowered = lock->ChangeSchemaLock(kSchemaLockShared);
    if (FAILED(lowered)) return lowered;
  }
  return hr;
}

HRESULT IsRecordedInFeatureDataset(IWorkspace* workspace, IDatasetMoniker* name) {
  if (!name) return E_POINTER;
  LONG type = 0;
  BString datasetName;
  if (FAILED(name->Type(&type)) || FAILED(name->Name(&datasetName))) return S_FALSE;
  InterfacePtr<IDatasetMoniker> featureDataset;
  LONG recorded = -1;
  HRESULT hr = S_OK;
  switch (type) {
    case kDatasetTypeFeatureClass:
      if (SUCCEEDED(hr = FeatureDatasetNameOf<IFeatureClassMoniker>(name, &featureDataset)))
        hr = GetObjectClassDatasetID(workspace, datasetName, &recorded);
      break;
    case kDatasetTypeGeometricNetwork:
      if (SUCCEEDED(hr = FeatureDatasetNameOf<IGeometricNetworkMoniker>(name, &featureDataset)))
        hr = GetGeometricNetworkDatasetID(workspace, datasetName, &recorded);
      break;
    case kDatasetTypeRelationshipClass:
      if (SUCCEEDED(hr = FeatureDatasetNameOf<IRelationshipClassMoniker>(name, &featureDataset)))
        hr = GetRelationshipClassDatasetID(workspace, datasetName, &recorded);
      break;
    default:
      return S_OK;
  }
  LONG named = -1;
  if (hr != S_OK || NamedFeatureDatasetID(workspace, featureDataset.Get(), &named) != S_OK) {
    SetErrorInfo(0, nullptr);  // handled: the name is not recorded as it says
    return S_FALSE;
  }
  return recorded == named ? S_OK : S_FALSE;
}

HRESULT GetFeatureDatasetNameByID(IWorkspace* workspace, LONG datasetId, BSTR* name, LONG* srid) {
  if (!name) return E_POINTER;
  *name = nullptr;
  if (auto datasets = SystemTableCacheOf<IFeatureDatasetTableCache>(workspace, 0))
    return datasets->FindByID(datasetId, name, srid) == S_OK ? S_OK : E_FAIL;
  return AnswerOutOfMemory([&] { return FeatureDatasetNameBySql(workspace, datasetId, name, srid); });
}
