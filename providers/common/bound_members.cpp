/*
 * Tells from the dictionary whether a class belongs to a geometric network or a topology, and
 * opens such a class through its feature dataset. The class ID found by the first step is what the
 * second looks up in the dataset.
 */
#include "common/bound_members.h"

#include "com/interface_ptr.h"
#include "dictionary/feature_class_records.h"
#include "dictionary/object_class_records.h"

HRESULT FindBoundMember(IWorkspace* workspace, BSTR name, LONG* classId, BSTR* datasetName) {
  LONG datasetId = -1, networkId = -1, topologyId = -1;
  HRESULT hr = FindObjectClassID(workspace, name, classId, &datasetId);
  // A dataset ID of 0 or -1 means a class outside any feature dataset: the answer is S_FALSE, and
  // *datasetName stays untouched.
  if (hr != S_OK || datasetId <= 0) return FAILED(hr) ? hr : S_FALSE;
  hr = ReadFeatureClassRecord(workspace, *classId, nullptr, nullptr, nullptr, &networkId, &topologyId);
  // One positive ID is enough: network -1 with topology 7 goes on to the dataset's name.
  if (hr != S_OK || (networkId <= 0 && topologyId <= 0)) return FAILED(hr) ? hr : S_FALSE;
  return GetObjectClassFeatureDatasetName(workspace, name, datasetName);
}

HRESULT OpenBoundMember(IFeatureDataset* dataset, LONG classId, REFIID iid, void** objectClass) {
  auto lookup = InterfacePtr<IUnfilteredClassLookup>::ConstructQuery(dataset);
  InterfacePtr<IGeometryClass> member;
  if (!lookup) return E_NOINTERFACE;
  const HRESULT hr = lookup->UnfilteredClassByID(classId, member.Reset());
  return FAILED(hr) ? hr : member->QueryInterface(iid, objectClass);
}
