/*
 * Names a geometric network by its own name plus the name of the feature dataset that contains it.
 * Open goes through that container: it opens the dataset, then asks it for the network by name.
 * The container is also what gets persisted, and loading takes the workspace name from it again.
 * Setting a workspace name directly discards the container, so a feature-dataset name has to be
 * set afterwards before Open can succeed.
 */
#include "datasets/geometric_network_name.h"

#include "com/class_ids.h"
#include "com/method_bodies.h"
#include "com/out_of_memory_guard.h"
#include "interfaces/datasets.h"
#include "interfaces/network.h"
#include "schema/persisted_classes.h"
#include "wendle/bstring.h"
#include "wendle/hand_out.h"
#include "wendle/persistence.h"

namespace {

constexpr SHORT kGeometricNetworkNameVersion = 1;

}  // namespace

ComObjectBase* CreateGeometricNetworkName(IUnknown* outer) { return CreateComObject<GeometricNetworkName>(outer); }

GeometricNetworkName::GeometricNetworkName(IUnknown* outer) noexcept
    : ComObjectOn(outer, kDatasetTypeGeometricNetwork, kGeometricNetworkNameVersion) {}

HRESULT GeometricNetworkName::Open(IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // No feature-dataset name is held after construction, after SetWorkspaceName or after loading a
  // null container; Open then answers E_FAIL.
  auto datasetName = InterfacePtr<INameMoniker>::ConstructQuery(featureDatasetName_);
  if (!datasetName) return E_FAIL;
  InterfacePtr<IUnknown> opened;
  HRESULT hr = datasetName->Open(opened.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IFeatureDataset> dataset;
  InterfacePtr<IDatasetGeometricNetworks> networks;
  // The second query runs only if the first succeeded, and hr holds the failure of whichever
  // stopped the chain.
  if (FAILED(hr = dataset.QueryFrom(opened)) || FAILED(hr = networks.QueryFrom(dataset))) return hr;
  InterfacePtr<IGeometricNetworkAccess> network;
  // Building the BString can throw, so the lookup runs inside the guard, which turns that into a
  // failure code.
  hr = GuardOutOfMemory(IID_INameMoniker,
                        [&] { return networks->NetworkByName(BString(DatasetName()), network.Reset()); });
  if (FAILED(hr)) return hr;
  // Gives the caller a reference of its own; the one in `network` is released on return.
  return network->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(object));
}

HRESULT GeometricNetworkName::GetClassID(CLSID* clsid) { return HandOutValue(CLSID_GeometricNetworkName, clsid); }

HRESULT GeometricNetworkName::GetSizeMax(ULARGE_INTEGER* size) { return ReturnNotImplemented(size); }

// Replaces the whole container: keeping the old feature-dataset name could leave the object
// pointing at a dataset of another workspace.
HRESULT GeometricNetworkName::SetWorkspaceName(IWorkspaceName* name) {
  featureDatasetName_ = nullptr;
  return WorkspaceDelegatedMoniker::SetWorkspaceName(name);
}

HRESULT GeometricNetworkName::FeatureDatasetName(IDatasetMoniker** name) {
  return HandOutHeldName(featureDatasetName_, name);
}

HRESULT GeometricNetworkName::SetFeatureDatasetName(IDatasetMoniker* name) {
  return HoldFeatureDatasetName(name, featureDatasetName_);
}

bool GeometricNetworkName::InterfaceGateOpen(int gate) const noexcept {
  return gate != kNameServicesGate && WorkspaceDelegatedMoniker::InterfaceGateOpen(gate);
}

HRESULT GeometricNetworkName::SaveContainer(IStream* stream) const {
  return SaveObject(featureDatasetName_.Get(), stream, TRUE);
}

HRESULT GeometricNetworkName::LoadContainer(IStream* stream, SHORT) {
  // Cleared first so that a failed load does not leave the previous container in place.
  featureDatasetName_ = nullptr;
  HRESULT hr = LoadObject(reinterpret_cast<void**>(featureDatasetName_.Reset()), IID_IDatasetMoniker, stream, nullptr,
                          FeatureDatasetNameClasses());
  if (FAILED(hr)) return hr;
  // The null object SaveContainer writes for a name without a feature-dataset name loads back as
  // such a name, without a workspace name.
  InterfacePtr<IWorkspaceName> workspaceName;
  hr = featureDatasetName_ ? featureDatasetName_->WorkspaceName(workspaceName.Reset()) : S_OK;
  // The base's method is called by name on purpose: this class's override would clear the
  // featureDatasetName_ just loaded. It runs even when reading the workspace name failed, so the
  // old workspace name does not linger, and that failure is still returned.
  WorkspaceDelegatedMoniker::SetWorkspaceName(workspaceName.Get());
  return hr;
}
