// FeatureDatasetBase: the spatial caches of its opened member classes, filled for one extent or
// emptied together (the network error detector fills them tile by tile).
#include "datasets/feature_dataset_base.h"
#include "interfaces/classes.h"

namespace feature_dataset_spatial_cache {

// Calls `step` on the ISpatialCacheLink of every opened member that answers it, in member order;
// the first failure ends the walk and is answered.
template <class Step>
HRESULT ForEachMemberCache(const BaseArray<IObjectClassSchema*>& members, Step step) {
  for (int32_t i = 0; i < members.count; ++i) {
    auto link = members[i] ? InterfacePtr<ISpatialCacheLink>::ConstructQuery(members[i]) : InterfacePtr<ISpatialCacheLink>();
    if (!link) continue;
    if (const HRESULT hr = step(link.Get()); FAILED(hr)) return hr;
  }
  return S_OK;
}

}  // namespace feature_dataset_spatial_cache

HRESULT FeatureDatasetBase::FillSpatialCache(IImportedShape* extent) {
  if (!extent) return E_POINTER;
  return feature_dataset_spatial_cache::ForEachMemberCache(
      classObjects_, [extent](ISpatialCacheLink* link) { return link->RefillSpatialCache(extent); });
}

HRESULT FeatureDatasetBase::EmptySpatialCaches() {
  return feature_dataset_spatial_cache::ForEachMemberCache(
      classObjects_, [](ISpatialCacheLink* link) { return link->EmptySpatialCache(); });
}
