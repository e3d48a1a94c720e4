// UnversionedDataset: the version registration of a dataset of the SQLite provider, which keeps no
// versions. An object class derives from it beside its other interfaces and answers IDatasetLifecycle
// through it: StateObject hands out the dataset's workspace (new
// reference); the dataset is never registered (IsRegisteredAsVersioned and IsVersioned FALSE);
// RegisterAsVersioned(VARIANT_FALSE) is S_OK and changes nothing, VARIANT_TRUE is refused with
// kCannotRegisterAsVersioned (reported against IDatasetLifecycle). E_POINTER for a null out-pointer.
// The deriving class supplies its workspace and the IUnknown operations. The dataset's thread.
#pragma once

#include "interfaces/datasets.h"

class UnversionedDataset : public IDatasetLifecycle {
 public:
  HRESULT StateObject(IUnknown** state) override;
  HRESULT IsRegisteredAsVersioned(VARIANT_BOOL* registered) override;
  HRESULT RegisterAsVersioned(VARIANT_BOOL registered) override;
  HRESULT IsVersioned(VARIANT_BOOL* versioned) override;

 protected:
  // The workspace holding the dataset, with a new reference.
  virtual HRESULT WorkspaceOfDataset(IWorkspace** workspace) = 0;
};
