// PgWorkspace: what it offers replication. The connected user is the connection's role; a
// replica's datasets come from the workspace base's replica records, and the service object a
// generated replica gets only keeps what it was generated with (common/replica_service_object.h).
#include "common/replica_service_object.h"
#include "interfaces/replicas.h"
#include "ole/hand_out.h"
#include "postgres/pg_workspace.h"

HRESULT PgWorkspace::UserName(BSTR* name) { return HandOutText(connection_->User(), name); }

HRESULT PgWorkspace::ReplicaDatasets(LONG replicaId, IEnumReplicaDataset** datasets) {
  if (!datasets) return E_POINTER;
  *datasets = nullptr;
  return CollectReplicaDatasets(replicaId, kAllReplicaDatasets, nullptr, datasets);
}

HRESULT PgWorkspace::ServiceObject(IUnknown* datasets, LONG replicaType, LONG mode, IUnknown* description,
                                   IUnknown** service) {
  return ReplicaServiceObject::Make(datasets, replicaType, mode, description, service);
}
