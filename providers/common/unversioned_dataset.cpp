/*
 * Answers the version-registration calls of a dataset with fixed replies; only StateObject turns
 * to the deriving class, for the workspace.
 */
#include "common/unversioned_dataset.h"

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "ole/hand_out.h"

HRESULT UnversionedDataset::StateObject(IUnknown** state) {
  if (!state) return E_POINTER;
  *state = nullptr;
  // A typed local, since an IUnknown** cannot be passed as IWorkspace**; the reference goes on to
  // the caller.
  IWorkspace* workspace = nullptr;
  const HRESULT hr = WorkspaceOfDataset(&workspace);
  *state = workspace;
  return hr;
}

HRESULT UnversionedDataset::IsRegisteredAsVersioned(VARIANT_BOOL* registered) { return HandOutFlag(false, registered); }

HRESULT UnversionedDataset::RegisterAsVersioned(VARIANT_BOOL registered) {
  // Any nonzero value, not just VARIANT_TRUE, counts as a request to register.
  if (!registered) return S_OK;
  return ReportError(kCannotRegisterAsVersioned, &IID_IDatasetLifecycle, nullptr);
}

HRESULT UnversionedDataset::IsVersioned(VARIANT_BOOL* versioned) { return HandOutFlag(false, versioned); }
