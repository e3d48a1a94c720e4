// StoredFeatureDatasetNames: the providers' enumerator of a geodatabase's feature datasets, on the
// library's FeatureDatasetNameEnumerator. The workspace makes one for
// IWorkspace::DatasetsOfType(4): the datasets recorded in GDB_FeatureDataset, without those its
// workspace extensions keep private (any letter case), handed out by the dataset face (a dataset
// that cannot be opened is passed over). It holds the workspace. Not copyable; one thread at a time.
#pragma once

#include "datasets/feature_dataset_name_enumerator.h"

class StoredFeatureDatasetNames final : public FeatureDatasetNameEnumerator {
 public:
  // The feature datasets of `workspace`, loaded at once, as IEnumDataset in *datasets (one reference
  // for the caller). S_OK; E_POINTER; E_OUTOFMEMORY; the failure of Initialize, of the exclusions or
  // of Load (*datasets null).
  static HRESULT Create(IUnknown* workspace, IEnumDataset** datasets) noexcept;

 private:
  template <class T, class... Args>
  friend T* NewComObject(Args&&... args) noexcept;

  StoredFeatureDatasetNames() noexcept = default;
  ~StoredFeatureDatasetNames() override = default;
};
