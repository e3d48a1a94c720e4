// The replica interfaces of a geodatabase workspace: its cache of replica records, their
// registration, and the datasets each replica selects. The workspace base implements them.
// Interface pointers handed out carry a new reference. One thread. Declarations only.
#pragma once

#include "ole/unknown.h"

struct IReplica;                     // a replica's read interface
struct IWorkspaceReplicaEnumerator;  // a walk over replicas
struct IEnumReplicaDataset;          // a walk over the datasets of a replica
struct IReplicaDescription;          // what a replica selects

// The replicas recorded in the workspace, read once and kept.
KES_INTERFACE(IWorkspaceReplicaCache, "1963dbfa-e2cf-41e7-89cf-9bfd0f95c9db");
struct IWorkspaceReplicaCache : IUnknown {
  virtual HRESULT EnumReplicas(IWorkspaceReplicaEnumerator** replicas) = 0;
  // S_OK with the replica; S_FALSE with null when none matches.
  virtual HRESULT FindReplicaByName(BSTR name, IReplica** replica) = 0;
  virtual HRESULT FindReplicaByID(LONG id, IReplica** replica) = 0;
  virtual HRESULT FindReplicaByGuid(BSTR guid, IReplica** replica) = 0;
  virtual HRESULT RefreshReplicas() = 0;
};

// Writing replica records.
KES_INTERFACE(IWorkspaceReplicas, "a3239b8b-12d8-489e-a2f7-aeb40307e38a");
struct IWorkspaceReplicas : IUnknown {
  virtual HRESULT AlterReplica(IReplica* replica) = 0;
  // `id` (may be null) receives the new replica's ID.
  virtual HRESULT RegisterReplica(IReplica* replica, LONG* id) = 0;
  virtual HRESULT UnregisterReplica(IReplica* replica) = 0;
};

// The datasets a replica selected: S_FALSE with null when no replica matches.
KES_INTERFACE(IWorkspaceReplicaDatasets, "1e89bede-9b6d-4aa5-b6ef-a1ea39d73740");
struct IWorkspaceReplicaDatasets : IUnknown {
  virtual HRESULT GetReplicaDatasetsByName(BSTR name, IEnumReplicaDataset** datasets) = 0;
  virtual HRESULT GetReplicaDatasetsByID(LONG id, IEnumReplicaDataset** datasets) = 0;
};

// Collecting and filtering the datasets of a replica.
KES_INTERFACE(IReplicaDatasetSelection, "6c294f5c-2eaa-4d55-9cff-26dac533ea17");
struct IReplicaDatasetSelection : IUnknown {
  virtual HRESULT CollectReplicaDatasets(LONG replicaId, LONG kind, IReplicaDescription* description,
                                         IEnumReplicaDataset** datasets) = 0;
  // S_FALSE when nothing was filtered.
  virtual HRESULT FilterReplicaDatasets(IEnumReplicaDataset* datasets, LONG role, LONG kind,
                                        IReplicaDescription* description, IEnumReplicaDataset** filtered) = 0;
};
