/*
 * Turns the names a workspace's dictionary lists for one dataset type into open datasets.
 * ListedDatasetsOfType gets an enumerator from ListedNames, then takes each name's text and has
 * OpenListed open it through the same workspace. Both helpers treat any type other than feature
 * dataset and feature class as relationship class, so they rely on the type check made before they
 * are called.
 */
#include "common/listed_datasets.h"

#include "common/stored_catalog_names.h"
#include "common/stored_feature_dataset_names.h"
#include "datasets/relationship_class_enumerator.h"
#include "interfaces/names.h"
#include "interfaces/provider.h"
#include "interfaces/tables.h"
#include "ole/error_info.h"
#include "wendle/bstring.h"

namespace {

// The names the dictionary lists of `datasetType` (see ListedDatasetsOfType) in *names.
HRESULT ListedNames(IWorkspace* workspace, LONG datasetType, InterfacePtr<IDatasetMonikerEnumerator>* names) {
  InterfacePtr<IEnumDataset> listed;
  HRESULT hr = S_OK;
  if (datasetType == kDatasetTypeFeatureDataset) {
    hr = StoredFeatureDatasetNames::Create(workspace, listed.Reset());
  } else if (datasetType == kDatasetTypeFeatureClass) {
    hr = StoredCatalogNames::ForWorkspace(workspace, kFeatureClassCategory, listed.Reset());
  } else {
    // This enumerator is asked for the wanted interface directly, while the two above come as
    // IEnumDataset and need the query below.
    return RelationshipClassEnumerator::CreateForWorkspace(workspace, kRelationshipClassCategory, true, false,
                                                           IID_IDatasetMonikerEnumerator,
                                                           reinterpret_cast<void**>(names->Reset()));
  }
  if (FAILED(hr)) return hr;
  return names->QueryFrom(listed);
}

// The dataset `name` opened by `workspace` as one of `datasetType`, as IDataset in *dataset.
HRESULT OpenListed(IWorkspaceTableAccess* workspace, BSTR name, LONG datasetType, InterfacePtr<IDataset>* dataset) {
  if (datasetType == kDatasetTypeFeatureDataset) {
    InterfacePtr<IFeatureDataset> opened;
    const HRESULT hr = workspace->OpenFeatureDataset(name, opened.Reset());
    return FAILED(hr) ? hr : dataset->QueryFrom(opened);
  }
  if (datasetType == kDatasetTypeFeatureClass) {
    InterfacePtr<IGeometryClass> opened;
    const HRESULT hr = workspace->OpenFeatureClass(name, opened.Reset());
    return FAILED(hr) ? hr : dataset->QueryFrom(opened);
  }
  InterfacePtr<IUnknown> opened;
  const HRESULT hr = workspace->OpenRelationshipClass(name, opened.Reset());
  return FAILED(hr) ? hr : dataset->QueryFrom(opened);
}

}  // namespace

HRESULT ListedDatasetsOfType(IWorkspace* workspace, LONG datasetType, std::vector<InterfacePtr<IDataset>>* datasets) {
  // Must come before the helpers run: without it an unlisted type would be answered with
  // relationship classes.
  if (datasetType != kDatasetTypeFeatureDataset && datasetType != kDatasetTypeFeatureClass &&
      datasetType != kDatasetTypeRelationshipClass)
    return S_OK;
  auto access = InterfacePtr<IWorkspaceTableAccess>::ConstructQuery(workspace);
  InterfacePtr<IDatasetMonikerEnumerator> names;
  HRESULT hr = access ? ListedNames(workspace, datasetType, &names) : E_NOINTERFACE;
  if (FAILED(hr)) return hr;
  InterfacePtr<IDatasetMoniker> name;
  while ((hr = names->Next(name.Reset())) == S_OK && name) {
    BString text;
    if (FAILED(hr = name->Name(&text))) return hr;
    InterfacePtr<IDataset> dataset;
    const HRESULT opened = OpenListed(access.Get(), text, datasetType, &dataset);
    // Lack of memory ends the listing, since passing over it would return a short list as if it
    // were complete. Other failures to open cost just that one dataset.
    if (opened == E_OUTOFMEMORY) return opened;
    if (SUCCEEDED(opened) && dataset)
      datasets->push_back(std::move(dataset));
    else
      SetErrorInfo(0, nullptr);
  }
  // The loop normally ends with a success code other than S_OK from Next, which becomes S_OK here;
  // a failure of Next is passed on, with the datasets already appended left in place.
  return FAILED(hr) ? hr : S_OK;
}
