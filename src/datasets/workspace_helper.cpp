#include "datasets/workspace_helper.h"

HRESULT WorkspaceHelper::InitializeHelper(IWorkspace* workspace, IUnknown* extension) {
  auto control = InterfacePtr<IWorkspaceExtensionControl>::ConstructQuery(extension);
  if (!control) return E_FAIL;
  workspace_ = workspace;
  const HRESULT hr = control->InitializeExtension(static_cast<IWorkspaceHelper*>(this));
  if (FAILED(hr)) {
    workspace_ = nullptr;  // nothing kept, so an extension keeping its site can never reach a gone workspace
    return hr;
  }
  extension_.Assign(extension);
  return S_OK;
}

HRESULT WorkspaceHelper::HelperExtension(IUnknown** extension) {
  if (!extension) return E_POINTER;
  *extension = extension_.Get();
  extension_.AddRef();
  return S_OK;
}

HRESULT WorkspaceHelper::ShutdownHelper() {
  if (auto control = InterfacePtr<IWorkspaceExtensionControl>::ConstructQuery(extension_))
    control->ShutdownExtension();  // its answer is not looked at
  workspace_ = nullptr;
  extension_.Release();  // last: an extension keeping its site may hold the last reference to this helper
  return S_OK;
}

HRESULT WorkspaceHelper::Workspace(IWorkspace** workspace) {
  if (!workspace) return E_POINTER;
  *workspace = workspace_;
  if (workspace_) workspace_->AddRef();
  return S_OK;
}

ComObjectBase* CreateWorkspaceHelper(IUnknown* outer) { return CreateComObject<WorkspaceHelper>(outer); }
