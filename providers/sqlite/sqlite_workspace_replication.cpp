// SqliteWorkspace: what it offers replication. A geodatabase file has no users, so the connected
// user's name is empty (and an empty owner counts as the connected user's); a replica's datasets
// come from the workspace base's replica records, and the service object a generated replica gets
// only keeps what it was generated with (ReplicaServiceObject).
#include "interfaces/replicas.h"
#include "ole/hand_out.h"
#include "common/replica_service_object.h"
#include "sqlite/sqlite_workspace.h"

HRESULT SqliteWorkspace::UserName(BSTR* name) { return HandOutText(u"", name); }

HRESULT SqliteWorkspace::ReplicaDatasets(LONG replicaId, IEnumReplicaDataset** datasets) {
  if (!datasets) return E_POINTER;
  *datasets = nullptr;
  return CollectReplicaDatasets(replicaId, kAllReplicaDatasets, nullptr, datasets);
}

HRESULT SqliteWorkspace::ServiceObject(IUnknown* datasets, LONG replicaType, LONG mode, IUnknown* description,
                                       IUnknown** service) {
  return ReplicaServiceObject::Make(datasets, replicaType, mode, description, service);
}
