#include "dictionary/dataset_moves.h"

#include "com/interface_ptr.h"
#include "com/method_bodies.h"
#include "dictionary/feature_dataset_records.h"
#include "dictionary/geometric_network_records.h"
#include "dictionary/object_class_records.h"
#include "dictionary/relationship_class_records.h"
#include "ole/error_info.h"
#include "wendle/bstring.h"

namespace {

// The feature-dataset name object held by the type's part M of the name object `name` into *held
// (null when it names none): S_OK; the failure, or E_NOINTERFACE when `name` lacks M.
template <class M>
HRESULT FeatureDatasetNameOf(IDatasetMoniker* name, InterfacePtr<IDatasetMoniker>* held) {
  auto part = InterfacePtr<M>::ConstructQuery(name);
  if (!part) return E_NOINTERFACE;
  return part->FeatureDatasetName(held->Reset());
}

// The ID of the feature dataset `featureDataset` names into *id (-1 for none): S_OK, or the
// look-up's answer when it finds none.
HRESULT NamedFeatureDatasetID(IWorkspace* workspace, IDatasetMoniker* featureDataset, LONG* id) {
  *id = -1;
  if (!featureDataset) return S_OK;
  BString name;
  const HRESULT hr = featureDataset->Name(&name);
  if (FAILED(hr)) return hr;
  return FindFeatureDatasetID(workspace, name, id);
}

}  // namespace

HRESULT MoveDatasetToWorkspaceRoot(IWorkspace* workspace, IDataset* dataset) {
  return ReturnNotImplemented(workspace, dataset);
}

HRESULT IsRecordedInFeatureDataset(IWorkspace* workspace, IDatasetMoniker* name) {
  if (!name) return E_POINTER;
  LONG type = 0;
  BString datasetName;
  if (FAILED(name->Type(&type)) || FAILED(name->Name(&datasetName))) return S_FALSE;
  InterfacePtr<IDatasetMoniker> featureDataset;
  LONG recorded = -1;
  HRESULT hr = S_OK;
  switch (type) {
    case kDatasetTypeFeatureClass:
      if (SUCCEEDED(hr = FeatureDatasetNameOf<IFeatureClassMoniker>(name, &featureDataset)))
        hr = GetObjectClassDatasetID(workspace, datasetName, &recorded);
      break;
    case kDatasetTypeGeometricNetwork:
      if (SUCCEEDED(hr = FeatureDatasetNameOf<IGeometricNetworkMoniker>(name, &featureDataset)))
        hr = GetGeometricNetworkDatasetID(workspace, datasetName, &recorded);
      break;
    case kDatasetTypeRelationshipClass:
      if (SUCCEEDED(hr = FeatureDatasetNameOf<IRelationshipClassMoniker>(name, &featureDataset)))
        hr = GetRelationshipClassDatasetID(workspace, datasetName, &recorded);
      break;
    default:
      return S_OK;
  }
  LONG named = -1;
  if (hr != S_OK || NamedFeatureDatasetID(workspace, featureDataset.Get(), &named) != S_OK) {
    SetErrorInfo(0, nullptr);  // handled: the name is not recorded as it says
    return S_FALSE;
  }
  return recorded == named ? S_OK : S_FALSE;
}
