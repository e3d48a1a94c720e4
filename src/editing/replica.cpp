#include "editing/replica.h"

#include "com/error_codes.h"
#include "editing/replica_values.h"
#include "interfaces/classes.h"
#include "interfaces/workspace.h"
#include "ole/hand_out.h"

using replica_values::HandOutHeld;
using replica_values::HandOutTextCopy;
using replica_values::StoreTextCopy;

ComObjectBase* CreateReplica(IUnknown* outer) { return NewComObject<Replica>(outer); }

// The held references go in this order: the workspace or its link, the datasets, the service
// object, the connection, the description.
Replica::~Replica() {
  workspace_.Release();
  selectedDatasets_.Release();
  datasets_.Release();
  serviceObject_.Release();
  connection_.Release();
  description_.Release();
}

// ---------------------------------------------------------------- IReplica

HRESULT Replica::GetID(LONG* id) { return HandOutValue(id_, id); }
HRESULT Replica::GetName(BSTR* name) { return HandOutTextCopy(name_, name); }
HRESULT Replica::GetOwner(BSTR* owner) { return HandOutTextCopy(owner_, owner); }
HRESULT Replica::GetVersion(BSTR* version) { return HandOutTextCopy(version_, version); }
HRESULT Replica::GetParentID(LONG* id) { return HandOutValue(parentId_, id); }
HRESULT Replica::GetReplicaDate(DATE* date) { return HandOutValue(date_, date); }
HRESULT Replica::GetReplicaGuid(BSTR* guid) { return HandOutTextCopy(guid_, guid); }
HRESULT Replica::GetDescription(IReplicaDescription** description) { return HandOutHeld(description_, description); }
HRESULT Replica::GetConnection(IWorkspaceName** name) { return HandOutHeld(connection_, name); }
HRESULT Replica::GetRole(LONG* type) { return HandOutValue(role_, type); }
HRESULT Replica::GetServiceObject(IUnknown** object) { return HandOutHeld(serviceObject_, object); }
HRESULT Replica::GetSelectedDatasets(IEnumReplicaDataset** datasets) {
  return HandOutHeld(selectedDatasets_, datasets);
}

// ---------------------------------------------------------------- IReplicaSetup

// A stored replica keeps its ID: only AssignID changes it then.
HRESULT Replica::SetID(LONG id) {
  if (id_ != -1) return kOperationNotSupported;
  id_ = id;
  return S_OK;
}

HRESULT Replica::SetName(BSTR name) { return StoreTextCopy(name, name_); }
HRESULT Replica::SetOwner(BSTR owner) { return StoreTextCopy(owner, owner_); }
HRESULT Replica::SetVersion(BSTR version) { return StoreTextCopy(version, version_); }

// A parent-side replica never has a parent.
HRESULT Replica::SetParentID(LONG id) {
  if (IsParentReplicaType(role_) && id != -1) return E_INVALIDARG;
  parentId_ = id;
  return S_OK;
}

HRESULT Replica::SetReplicaDate(DATE date) {
  date_ = date;
  return S_OK;
}

HRESULT Replica::SetReplicaGuid(BSTR guid) { return StoreTextCopy(guid, guid_); }

HRESULT Replica::SetDescription(IReplicaDescription* description) {
  description_.Assign(description);
  return S_OK;
}

HRESULT Replica::SetConnection(IWorkspaceName* name) {
  connection_.Assign(name);
  return S_OK;
}

HRESULT Replica::SetRole(LONG type) {
  if (type == kReplicaTypeRefused) return E_INVALIDARG;
  role_ = type;
  return S_OK;
}

HRESULT Replica::SetServiceObject(IUnknown* object) {
  serviceObject_.Assign(object);
  return S_OK;
}

// Every property but the ID, in the order Name, Owner, Version, GUID, ParentID, Date, Description,
// Connection, Role, service object; then the other replica's workspace (not held) and its datasets.
// The texts are copied first so that a failed copy changes nothing.
HRESULT Replica::CopyFrom(IReplica* other) {
  if (!other) return E_POINTER;
  auto context = InterfacePtr<IReplicaContext>::ConstructQuery(other);
  if (!context) return E_NOINTERFACE;
  BString name, owner, version, guid;
  HRESULT hr;
  if (FAILED(hr = other->GetName(&name)) || FAILED(hr = other->GetOwner(&owner)) ||
      FAILED(hr = other->GetVersion(&version)) || FAILED(hr = other->GetReplicaGuid(&guid)))
    return hr;
  LONG parentId = -1, role = kReplicaTypeNew;
  DATE date = 0.0;
  InterfacePtr<IReplicaDescription> description;
  InterfacePtr<IWorkspaceName> connection;
  InterfacePtr<IUnknown> serviceObject;
  InterfacePtr<IWorkspace> workspace;
  InterfacePtr<IEnumReplicaDataset> datasets;
  if (FAILED(hr = other->GetParentID(&parentId)) || FAILED(hr = other->GetReplicaDate(&date)) ||
      FAILED(hr = other->GetDescription(description.Reset())) ||
      FAILED(hr = other->GetConnection(connection.Reset())) || FAILED(hr = other->GetRole(&role)) ||
      FAILED(hr = other->GetServiceObject(serviceObject.Reset())) ||
      FAILED(hr = context->GetWorkspace(workspace.Reset())) || FAILED(hr = context->GetDatasets(datasets.Reset())))
    return hr;
  name_ = std::move(name);
  owner_ = std::move(owner);
  version_ = std::move(version);
  guid_ = std::move(guid);
  parentId_ = parentId;
  date_ = date;
  description_ = std::move(description);
  connection_ = std::move(connection);
  role_ = role;
  serviceObject_ = std::move(serviceObject);
  workspace_.Assign(workspace.Get());
  datasets_ = std::move(datasets);
  return S_OK;
}

HRESULT Replica::SetSelectedDatasets(IEnumReplicaDataset* datasets) {
  selectedDatasets_.Assign(datasets);
  return S_OK;
}

// ---------------------------------------------------------------- IReplicaContext

HRESULT Replica::SetWorkspace(IUnknown* workspace) {
  workspace_.Assign(workspace);
  return S_OK;
}

// Through the weak link when there is one (E_FAIL once its workspace has gone); else null when no
// workspace is linked or the linked object is no workspace.
HRESULT Replica::GetWorkspace(IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = nullptr;
  auto link = InterfacePtr<IWeakLink>::ConstructQuery(workspace_);
  if (!link) {
    *workspace = InterfacePtr<IWorkspace>::ConstructQuery(workspace_).Detach();
    return S_OK;
  }
  InterfacePtr<IUnknown> linked;
  if (link->Resolve(linked.Reset()) != S_OK) return E_FAIL;
  *workspace = InterfacePtr<IWorkspace>::ConstructQuery(linked).Detach();
  return *workspace ? S_OK : E_FAIL;
}

HRESULT Replica::AssignID(LONG id) {
  id_ = id;
  return S_OK;
}

HRESULT Replica::SetDatasets(IEnumReplicaDataset* datasets) {
  datasets_.Assign(datasets);
  return S_OK;
}

HRESULT Replica::GetDatasets(IEnumReplicaDataset** datasets) { return HandOutHeld(datasets_, datasets); }
