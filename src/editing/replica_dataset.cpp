/*
 * Keeps the six values of a replica dataset and passes them through a getter and a setter each.
 * Text crosses the interface as copies through StoreTextCopy and HandOutTextCopy, while numbers
 * are stored and handed out as they are. No setter checks its value against the others, so they
 * may be called in any order.
 */
#include "editing/replica_dataset.h"

#include "editing/replica_values.h"
#include "ole/hand_out.h"

using replica_values::HandOutTextCopy;
using replica_values::StoreTextCopy;

ComObjectBase* CreateReplicaDataset(IUnknown* outer) { return NewComObject<ReplicaDataset>(outer); }

HRESULT ReplicaDataset::GetName(BSTR* name) { return HandOutTextCopy(name_, name); }
HRESULT ReplicaDataset::GetDatasetType(LONG* type) { return HandOutValue(datasetType_, type); }
HRESULT ReplicaDataset::GetDatasetID(LONG* id) { return HandOutValue(datasetId_, id); }
HRESULT ReplicaDataset::GetParentOwner(BSTR* owner) { return HandOutTextCopy(parentOwner_, owner); }
HRESULT ReplicaDataset::GetParentDB(BSTR* database) { return HandOutTextCopy(parentDb_, database); }
HRESULT ReplicaDataset::GetReplicaID(LONG* id) { return HandOutValue(replicaId_, id); }

HRESULT ReplicaDataset::SetName(BSTR name) { return StoreTextCopy(name, name_); }

// The number setters have nothing to allocate and so answer S_OK for any value, negative ones
// included.
HRESULT ReplicaDataset::SetDatasetType(LONG type) {
  datasetType_ = type;
  return S_OK;
}

HRESULT ReplicaDataset::SetDatasetID(LONG id) {
  datasetId_ = id;
  return S_OK;
}

HRESULT ReplicaDataset::SetParentOwner(BSTR owner) { return StoreTextCopy(owner, parentOwner_); }
HRESULT ReplicaDataset::SetParentDB(BSTR database) { return StoreTextCopy(database, parentDb_); }

HRESULT ReplicaDataset::SetReplicaID(LONG id) {
  replicaId_ = id;
  return S_OK;
}
