// Generating a replica (replica_generation.h).
#include "editing/replica_generation.h"

#include <vector>

#include "com/array_enumerator.h"
#include "com/class_ids.h"
#include "dictionary/answer_out_of_memory.h"
#include "editing/replica_dataset_records.h"
#include "editing/replica_records.h"
#include "interfaces/datasets.h"
#include "interfaces/names.h"
#include "interfaces/workspace_replica_service.h"

namespace replica_generation {

// The replica's own properties, set in the order a new replica takes them.
HRESULT SetProperties(IReplicaSetup* setup, IReplicaDescription* description, OLECHAR* name, DATE date,
                      IWorkspace* workspace, IWorkspace* childWorkspace, OLECHAR* version, LONG type) {
  HRESULT hr;
  // Only a null version falls back to the name: with name "North" and no version, the version
  // becomes "North", whereas an empty version string is passed on as it is.
  if (FAILED(hr = setup->SetVersion(BString(version ? version : name))) || FAILED(hr = setup->SetRole(type)) ||
      FAILED(hr = setup->SetReplicaDate(date)))
    return hr;
  // Decides both the connection and the owner below. For type 2 the connection is skipped and the
  // owner is the connected user of workspace.
  const bool parentSide = IsParentReplicaType(type);
  if (!parentSide) {
    // The child remembers the workspace it was generated from.
    auto dataset = InterfacePtr<IDataset>::ConstructQuery(workspace);
    // The workspace name is reached in steps: the workspace as a dataset, its full name, then that
    // name's IWorkspaceName. A missing interface on the way ends in E_NOINTERFACE, with the
    // version, role and date already set on the new object.
    InterfacePtr<INameMoniker> fullName;
    if (!dataset) return E_NOINTERFACE;
    if (FAILED(hr = dataset->FullName(fullName.Reset()))) return hr;
    auto workspaceName = InterfacePtr<IWorkspaceName>::ConstructQuery(fullName);
    if (!workspaceName) return E_NOINTERFACE;
    if (FAILED(hr = setup->SetConnection(workspaceName.Get()))) return hr;
  }
  if (FAILED(hr = setup->SetDescription(description)) ||
      FAILED(hr = setup->SetOwner(ConnectedUserName(parentSide ? workspace : childWorkspace))))
    return hr;
  // A null or empty name leaves the replica's name unset and still counts as success.
  return name && *name ? setup->SetName(BString(name)) : S_OK;
}

// A ReplicaDataset of `record` (its replica ID unset).
HRESULT MakeDataset(const ReplicaDatasetRecord& record, InterfacePtr<IReplicaDataset>* made) {
  InterfacePtr<IReplicaDatasetSetup> setup;
  HRESULT hr = setup.CreateInstance(CLSID_ReplicaDataset, nullptr, CLSCTX_SERVER_CONTEXTS);
  // The chain stops at the first setter that fails, and hr then holds that failure.
  if (FAILED(hr) || FAILED(hr = setup->SetName(record.name)) || FAILED(hr = setup->SetDatasetID(record.datasetId)) ||
      FAILED(hr = setup->SetParentDB(record.parentDb)) || FAILED(hr = setup->SetParentOwner(record.parentOwner)) ||
      FAILED(hr = setup->SetDatasetType(record.datasetType)))
    return hr;
  // Asks the same object for its IReplicaDataset side; the reference in *made keeps it alive once
  // setup goes out of scope.
  return made->QueryFrom(setup);
}

// The datasets of the mapping's input names, as a walk from its start.
HRESULT MakeDatasets(IEnumNameMapping* mappings, IWorkspace* workspace, IWorkspace* childWorkspace, LONG type,
                     InterfacePtr<IEnumReplicaDataset>* walk) {
  // Inputs and outputs run in parallel: outputs[i] belongs to inputs[i], so neither list may be
  // reordered or filtered alone.
  GDBReplicationUtil::InputOutputNames names;
  HRESULT hr = GDBReplicationUtil::GetInputOutputNames(mappings, names);
  if (FAILED(hr)) return hr;
  std::vector<InterfacePtr<IReplicaDataset>> made;
  for (int32_t i = 0; i < names.inputs.count; ++i) {
    InterfacePtr<IUnknown> dataset;
    // Declared inside the loop so that no field filled for one dataset carries over to the next.
    ReplicaDatasetRecord record;
    if (FAILED(hr = names.inputs[i]->Open(dataset.Reset()))) return hr;
    // The output name is read only on the child side; a parent-side type fills its record from the
    // opened dataset and workspace alone. For the third mapping of a child replica, i is 2 and
    // inputs[2] is paired with outputs[2].
    hr = IsParentReplicaType(type)
             ? GDBReplicationUtil::FillParentReplicaDatasetRecord(dataset.Get(), workspace, &record)
             : GDBReplicationUtil::FillChildReplicaDatasetRecord(dataset.Get(), BString(names.outputs[LONG(i)]),
                                                                 workspace, childWorkspace, &record);
    InterfacePtr<IReplicaDataset> replicaDataset;
    if (FAILED(hr) || FAILED(hr = MakeDataset(record, &replicaDataset))) return hr;
    // This vector owns the datasets until the function returns, so an early return on a later
    // failure releases those already made.
    made.push_back(std::move(replicaDataset));
  }
  // Holds bare pointers borrowed from made, which must therefore outlive the Create call below.
  // Since made lets go on return, the walk needs references of its own.
  BaseArray<IReplicaDataset*> items;
  try {
    for (auto& dataset : made) items.Add(dataset.Get());
  } catch (char*) {  // the array's storage is exhausted
    return E_OUTOFMEMORY;
  }
  return ArrayEnumerator<IEnumReplicaDataset>::Create(nullptr, items, true, walk->Reset());
}

}  // namespace replica_generation

namespace GDBReplicationUtil {

LONG GenerateReplica(IWorkspace* workspace, IReplicaDescription* description, IEnumNameMapping* mappings, OLECHAR* name,
                     DATE date, IWorkspace* childWorkspace, OLECHAR* version, vornReplicaType type,
                     IReplica** replica) {
  if (!replica) return E_POINTER;
  return AnswerOutOfMemory([&]() -> HRESULT {
    // Queried before anything is created, so a workspace without the service fails before any
    // dataset is opened.
    auto service = InterfacePtr<IWorkspaceReplicaService>::ConstructQuery(workspace);
    if (!service) return E_NOINTERFACE;
    InterfacePtr<IReplicaSetup> setup;
    InterfacePtr<IEnumReplicaDataset> datasets;
    HRESULT hr = setup.CreateInstance(CLSID_Replica, nullptr, CLSCTX_SERVER_CONTEXTS);
    // Properties come first, then datasets; a failure in either drops the half-built replica with
    // setup.
    if (FAILED(hr) ||
        FAILED(hr = replica_generation::SetProperties(setup.Get(), description, name, date, workspace, childWorkspace,
                                                      version, type)) ||
        FAILED(hr = replica_generation::MakeDatasets(mappings, workspace, childWorkspace, type, &datasets)))
      return hr;
    // The new object is used through three interfaces: IReplicaSetup for its properties and
    // service object, IReplicaContext for its datasets, and IReplica for the caller.
    auto context = InterfacePtr<IReplicaContext>::ConstructQuery(setup);
    if (!context) return E_NOINTERFACE;
    if (FAILED(hr = context->SetDatasets(datasets.Get()))) return hr;
    // Stays null until ServiceObject succeeds; if that call fails, SetServiceObject is skipped and
    // the replica is still handed out.
    InterfacePtr<IUnknown> serviceObject;
    // What the provider keeps for the replica is its own business: its answer is not tested.
    if (SUCCEEDED(service->ServiceObject(datasets.Get(), type, 2, description, serviceObject.Reset())))
      setup->SetServiceObject(serviceObject.Get());
    // The only place *replica is written, so every earlier failure leaves the caller's pointer
    // untouched. The reference gained here keeps the replica alive after setup releases its own.
    return setup->QueryInterface(IID_IReplica, reinterpret_cast<void**>(replica));
  });
}

}  // namespace GDBReplicationUtil
