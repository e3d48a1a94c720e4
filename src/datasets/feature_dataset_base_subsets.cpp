// FeatureDatasetBase: the subsets of IDataset, every member dataset as a dataset: the feature
// classes (through the class container), then the relationship classes, the geometric networks and
// the topologies of the dataset's name.
#include <array>

#include "com/error_manager.h"
#include "datasets/dataset_list_enumerator.h"
#include "datasets/feature_dataset_base.h"
#include "datasets/geometric_network_enumerator.h"
#include "datasets/relationship_class_enumerator.h"
#include "datasets/topology_enumerator.h"

namespace {

// The relationship classes, geometric networks and topologies of the dataset named `name`, each as
// datasets with an empty category, into `lists` in this order. S_OK; the first failing
// enumerator's code (the lists made before it are released with `lists`).
HRESULT MemberListsOf(IDatasetMoniker* name, std::array<InterfacePtr<IEnumDataset>, 3>& lists) {
  HRESULT hr = RelationshipClassEnumerator::CreateForFeatureDataset(
      name, u"", false, IID_IEnumDataset, reinterpret_cast<void**>(lists[0].Reset()));
  if (SUCCEEDED(hr)) hr = GeometricNetworkEnumerator::CreateDatasets(name, String(), lists[1].Reset());
  if (SUCCEEDED(hr)) hr = TopologyEnumerator::CreateDatasets(name, String(), lists[2].Reset());
  return hr;
}

}  // namespace

HRESULT FeatureDatasetBase::Subsets(IEnumDataset** subsets) {
  if (!subsets) return E_POINTER;
  *subsets = nullptr;
  InterfacePtr<IEnumDatasetClasses> classes;
  HRESULT hr = Classes(classes.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<INameMoniker> fullName;
  if (FAILED(hr = FullName(fullName.Reset()))) return hr;
  auto name = InterfacePtr<IDatasetMoniker>::ConstructQuery(fullName);
  std::array<InterfacePtr<IEnumDataset>, 3> lists;
  if (FAILED(hr = MemberListsOf(name.Get(), lists))) return ReportError(hr, &IID_IDataset, nullptr);
  auto classDatasets = InterfacePtr<IEnumDataset>::ConstructQuery(classes);
  IEnumDataset* const all[] = {classDatasets.Get(), lists[0].Get(), lists[1].Get(), lists[2].Get()};
  return DatasetListEnumerator::Create(all, subsets);
}
