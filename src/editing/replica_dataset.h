// ReplicaDataset: the creatable value object that carries one dataset of a replica, as
// GDB_ReplicaDatasets lists it (CLSID_ReplicaDataset): qualified name, dataset type, dataset ID,
// owner and database in the parent geodatabase, replica ID. Setters store any value; getters hand
// back. The replica-dataset functions and the workspace's listings create and fill it. One thread.
#pragma once

#include "com/object_base.h"
#include "interfaces/replication.h"
#include "wendle/bstring.h"

class ReplicaDataset final : public ComObject<IReplicaDataset, IReplicaDatasetSetup> {
 public:
  explicit ReplicaDataset(IUnknown* outer) : ComObjectOn(outer) {}

  // IReplicaDataset (interfaces/replication.h).
  HRESULT GetName(BSTR* name) override;
  HRESULT GetDatasetType(LONG* type) override;
  HRESULT GetDatasetID(LONG* id) override;
  HRESULT GetParentOwner(BSTR* owner) override;
  HRESULT GetParentDB(BSTR* database) override;
  HRESULT GetReplicaID(LONG* id) override;

  // IReplicaDatasetSetup. Text setters answer E_OUTOFMEMORY when the copy cannot be made.
  HRESULT SetName(BSTR name) override;
  HRESULT SetDatasetType(LONG type) override;
  HRESULT SetDatasetID(LONG id) override;
  HRESULT SetParentOwner(BSTR owner) override;
  HRESULT SetParentDB(BSTR database) override;
  HRESULT SetReplicaID(LONG id) override;

 private:
  BString name_;
  LONG datasetType_ = 0;  // every creator sets the three numbers before use
  LONG datasetId_ = -1;
  BString parentOwner_;
  BString parentDb_;
  LONG replicaId_ = -1;
};

// The object map's creation function: a new ReplicaDataset with one reference; null when memory runs
// out.
ComObjectBase* CreateReplicaDataset(IUnknown* outer);
