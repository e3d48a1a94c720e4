/*
 * Builds a loaded enumerator of feature datasets; the exclusions are set before Load, and a
 * failure at any step releases the enumerator.
 */
#include "common/stored_feature_dataset_names.h"

HRESULT StoredFeatureDatasetNames::Create(IUnknown* workspace, IEnumDataset** datasets) noexcept {
  if (!datasets) return E_POINTER;
  *datasets = nullptr;
  ObjectRef made(NewComObject<StoredFeatureDatasetNames>());
  if (!made) return E_OUTOFMEMORY;
  auto& enumerator = static_cast<StoredFeatureDatasetNames&>(*made);
  HRESULT hr = enumerator.Initialize(workspace, 0);
  if (SUCCEEDED(hr)) hr = enumerator.ExcludeExtensionDatasets(workspace);
  if (SUCCEEDED(hr)) hr = enumerator.Load();
  if (FAILED(hr)) return hr;
  *datasets = &enumerator;
  // The caller takes over the reference `made` held.
  made.release();
  return S_OK;
}
