// What a workspace provider offers replication: the user it is connected as (IConnectedUser), and
// the replica service (IWorkspaceReplicaService) that lists a replica's datasets and makes the
// provider's own service object for a generated replica. Provider workspaces answer them; the
// replica loader and replica generation of src/editing call them. Texts handed out are new BSTRs,
// objects new references. One thread. Declarations only.
#pragma once

#include "ole/unknown.h"

struct IEnumReplicaDataset;  // a walk over the datasets of a replica

// The name of the user the workspace is connected as: the "USER" connection property, empty where
// the data source knows no users. S_OK; E_POINTER.
KES_INTERFACE(IConnectedUser, "a21233d3-d9bc-4b92-81c3-f32a4feab20d");
struct IConnectedUser : IUnknown {
  virtual HRESULT UserName(BSTR* name) = 0;
};

KES_INTERFACE(IWorkspaceReplicaService, "c9f818e8-bc86-424b-bf2c-04bab31c0047");
struct IWorkspaceReplicaService : IUnknown {
  // Every object class and relationship class recorded for the replica `replicaId`, into *datasets
  // (null first). E_POINTER; else the provider's answer.
  virtual HRESULT ReplicaDatasets(LONG replicaId, IEnumReplicaDataset** datasets) = 0;
  // The provider's service object for a replica generated with `datasets` (an IEnumReplicaDataset),
  // `replicaType`, `mode` (replica generation passes 2) and `description` (an
  // IReplicaDescription), into *service (null first). What the object does is the provider's.
  // E_POINTER; E_OUTOFMEMORY.
  virtual HRESULT ServiceObject(IUnknown* datasets, LONG replicaType, LONG mode, IUnknown* description,
                                IUnknown** service) = 0;
};
