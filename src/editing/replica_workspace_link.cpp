// ReplicaWorkspaceLink: a weak link to a workspace (replica_workspace_link.h).
#include "editing/replica_workspace_link.h"

#include "com/interface_ptr.h"
#include "interfaces/workspace.h"

HRESULT ReplicaWorkspaceLink::LinkedWorkspace(IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = nullptr;
  if (!workspace_) return E_FAIL;
  *workspace = InterfacePtr<IWorkspace>::ConstructQuery(workspace_).Detach();
  // The query took a reference of its own, which Detach passes to the caller; an object without
  // IWorkspace also answers E_FAIL.
  return *workspace ? S_OK : E_FAIL;
}
