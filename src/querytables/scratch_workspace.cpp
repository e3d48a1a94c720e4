/*
 * Settles which workspace holds a query table's selection: the caller's own, or the one a newly
 * created provider hands out.
 */
#include "querytables/scratch_workspace.h"

#include "com/class_ids.h"
#include "com/interface_ptr.h"
#include "interfaces/provider.h"

HRESULT OpenScratchWorkspace(IWorkspace** workspace) {
  *workspace = nullptr;
  InterfacePtr<ISelectionWorkspaceProvider> provider;
  const HRESULT hr = provider.CreateInstance(CLSID_SelectionWorkspaceProvider, nullptr, CLSCTX_INPROC_SERVER);
  return FAILED(hr) ? hr : provider->Workspace(workspace);
}

HRESULT SelectionStore(IWorkspace* workspace, IWorkspace** store) {
  if (!workspace) return OpenScratchWorkspace(store);
  // Either path leaves the caller one reference to release.
  workspace->AddRef();
  *store = workspace;
  return S_OK;
}
