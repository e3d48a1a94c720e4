/*
 * Makes enumerators over the names of a feature dataset or the datasets of a workspace, each entry
 * point passing its own set-up steps to one shared template that hands out the object only when
 * they all succeed.
 */
#include "sqlite/sqlite_catalog_name_enumerator.h"

template <class Out, class Initialize>
HRESULT SqliteCatalogNameEnumerator::Make(Initialize initialize, Out** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  SqliteCatalogNameEnumerator* made = NewComObject<SqliteCatalogNameEnumerator>();
  if (!made) return E_OUTOFMEMORY;
  const HRESULT hr = initialize(*made);
  if (FAILED(hr)) {
    // Gives up the creation reference of a half-prepared enumerator; *out is still null at this
    // point.
    made->Release();
    return hr;
  }
  *out = made;
  return S_OK;
}

HRESULT SqliteCatalogNameEnumerator::ForFeatureDataset(IDatasetMoniker* featureDatasetName, const String& category,
                                                       IDatasetMonikerEnumerator** names) noexcept {
  return Make(
      [&](SqliteCatalogNameEnumerator& enumerator) {
        return enumerator.InitializeForFeatureDataset(featureDatasetName, category, 0);
      },
      names);
}

HRESULT SqliteCatalogNameEnumerator::ForWorkspace(IUnknown* workspace, const String& category,
                                                  IEnumDataset** datasets) noexcept {
  return Make(
      [&](SqliteCatalogNameEnumerator& enumerator) {
        // Each step needs the one before: classes are loaded before the private ones among them
        // are removed.
        HRESULT hr = enumerator.InitializeForWorkspace(workspace, category, 0);
        if (SUCCEEDED(hr)) hr = enumerator.LoadFeatureClasses();
        if (SUCCEEDED(hr)) hr = enumerator.RemoveExtensionPrivateClasses();
        return hr;
      },
      datasets);
}
