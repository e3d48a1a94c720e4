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
  auto datasetName = InterfacePtr<INameMoniker>::ConstructQuery(featureDatasetName_);
  if (!datasetName) return E_FAIL;
  InterfacePtr<IUnknown> opened;
  HRESULT hr = datasetName->Open(opened.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IFeatureDataset> dataset;
  InterfacePtr<IDatasetGeometricNetworks> networks;
  if (FAILED(hr = dataset.QueryFrom(opened)) || FAILED(hr = networks.QueryFrom(dataset))) return hr;
  InterfacePtr<IGeometricNetworkAccess> network;
  hr = GuardOutOfMemory(IID_INameMoniker,
                        [&] { return networks->NetworkByName(BString(DatasetName()), network.Reset()); });
  if (FAILED(hr)) return hr;
  return network->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(object));
}

HRESULT GeometricNetworkName::GetClassID(CLSID* clsid) { return HandOutValue(CLSID_GeometricNetworkName, clsid); }

HRESULT GeometricNetworkName::GetSizeMax(ULARGE_INTEGER* size) { return ReturnNotImplemented(size); }

HRESULT GeometricNetworkName::SetWorkspaceName(IWorkspaceName* name) {
  featureDatasetName_ = nullptr;
  return WorkspaceDelegatedMoniker::SetWorkspaceName(name);
}

HRESULT GeometricNetworkName::FeatureDatasetName(IDatasetMoniker** name) {
  if (!name) return E_POINTER;
  *name = InterfacePtr<IDatasetMoniker>(featureDatasetName_).Detach();
  return S_OK;
}

HRESULT GeometricNetworkName::SetFeatureDatasetName(IDatasetMoniker* name) {
  InterfacePtr<IWorkspaceName> workspaceName;
  if (name) {
    const HRESULT hr = name->WorkspaceName(workspaceName.Reset());
    if (FAILED(hr)) return hr;
  }
  featureDatasetName_.Assign(name);
  return WorkspaceDelegatedMoniker::SetWorkspaceName(workspaceName.Get());
}

bool GeometricNetworkName::InterfaceGateOpen(int gate) const noexcept {
  return gate != kNameServicesGate && WorkspaceDelegatedMoniker::InterfaceGateOpen(gate);
}

HRESULT GeometricNetworkName::SaveContainerName(IStream* stream) const {
  return SaveObject(featureDatasetName_.Get(), stream, TRUE);
}

HRESULT GeometricNetworkName::LoadContainerName(IStream* stream) {
  featureDatasetName_ = nullptr;
  HRESULT hr = LoadObject(reinterpret_cast<void**>(featureDatasetName_.Reset()), IID_IDatasetMoniker, stream, nullptr,
                          FeatureDatasetNameClasses());
  if (FAILED(hr)) return hr;
  InterfacePtr<IWorkspaceName> workspaceName;
  hr = featureDatasetName_ ? featureDatasetName_->WorkspaceName(workspaceName.Reset()) : E_FAIL;
  WorkspaceDelegatedMoniker::SetWorkspaceName(workspaceName.Get());
  return hr;
}
