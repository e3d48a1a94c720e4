// The replica interfaces of a geodatabase workspace: its cache of replica records, their
// registration, and the datasets each replica selects. The workspace base implements them.
// Interface pointers handed out carry a new reference. One thread. Declarations only.
#pragma once

#include "ole/unknown.h"

struct IReplica;                     // a replica's read interface
struct IEnumReplicaDataset;  // a walk over the datasets of a replica
struct IReplicaDescription;  // what a replica selects

// A walk over replicas. Next: E_POINTER; *replica null first; S_OK with the next one, S_FALSE at the
// end. Reset: back to the first; S_OK.
KES_INTERFACE(IWorkspaceReplicaEnumerator, "e20f4413-0b39-49ca-b3f3-01b693194d07");
struct IWorkspaceReplicaEnumerator : IUnknown {
  virtual HRESULT Next(IReplica** replica) = 0;
  virtual HRESULT Reset() = 0;
};

// The source named in the failures of replica validation (an interface ID only).
KES_INTERFACE(IReplicaErrorSource, "fa9afac8-ba22-4e1b-8357-3303759b0836");
struct IReplicaErrorSource : IUnknown {};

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

// The keeper of one workspace's replica cache (CLSID_WorkspaceReplicaStore, made by the editing
// layer). The workspace base makes one on first use, binds itself to it and answers the four
// interfaces above by forwarding to the store's own implementations of them.
KES_INTERFACE(IWorkspaceReplicaStore, "ec465f4c-073e-4f0c-87a9-36a0e2aba4dc");
struct IWorkspaceReplicaStore : IUnknown {
  // Binds the workspace (any of its interfaces), held without a reference: the workspace owns the
  // store. S_OK.
  virtual HRESULT BindWorkspace(IUnknown* workspace) = 0;
  // Empties the cache, clears the cached replicas' workspace links and forgets the workspace, which
  // is going. S_OK.
  virtual HRESULT UnbindWorkspace() = 0;
  // S_OK, or 0x80042156 (reported against IReplicaErrorSource) for a second child replica in the
  // workspace or a parent replica in a local geodatabase; the failure of reading what it needs.
  virtual HRESULT ValidateReplicaRole(IReplica* replica) = 0;
};
