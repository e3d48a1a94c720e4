/*
 * Builds a name object for a dataset from its workspace's name, its own name and its category.
 * Each step runs only while the earlier ones succeeded, so the first failure is the one returned.
 */
#include "common/dataset_full_name.h"

#include "com/interface_ptr.h"
#include "com/out_of_memory_guard.h"
#include "wendle/bstring.h"

HRESULT DatasetFullName(IDataset* dataset, const CLSID& nameClass, INameMoniker** name) {
  if (!name) return E_POINTER;
  *name = nullptr;
  return GuardOutOfMemory(IID_IDataset, [&]() -> HRESULT {
    InterfacePtr<IWorkspace> workspace;
    InterfacePtr<INameMoniker> workspaceName;
    HRESULT hr = dataset->Workspace(workspace.Reset());
    // The workspace is asked for its name as a dataset itself; one that does not answer IDataset
    // ends in E_NOINTERFACE.
    auto workspaceDataset = InterfacePtr<IDataset>::ConstructQuery(workspace);
    if (SUCCEEDED(hr)) hr = workspaceDataset ? workspaceDataset->FullName(workspaceName.Reset()) : E_NOINTERFACE;
    InterfacePtr<IDatasetMoniker> made;
    if (SUCCEEDED(hr)) hr = made.CreateInstance(nameClass, nullptr, CLSCTX_INPROC_SERVER);
    auto container = InterfacePtr<IWorkspaceName>::ConstructQuery(workspaceName);
    BString text;
    if (SUCCEEDED(hr)) hr = container ? made->SetWorkspaceName(container.Get()) : E_NOINTERFACE;
    if (SUCCEEDED(hr)) hr = dataset->Name(&text);
    if (SUCCEEDED(hr)) hr = made->SetName(text);
    if (SUCCEEDED(hr)) hr = dataset->Category(&text);
    if (SUCCEEDED(hr)) hr = made->SetCategory(text);
    if (FAILED(hr)) return hr;
    // Gives the caller a reference of its own, as `made` releases its one on return; until here
    // *name stays null.
    return made->QueryInterface(IID_INameMoniker, reinterpret_cast<void**>(name));
  });
}
