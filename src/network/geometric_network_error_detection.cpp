// Error detection of a network: forwarded to its GeometricNetworkErrorDetector, made and bound to
// the network on first use.
//
// INetworkErrorDetection goes to one GeometricNetworkErrorDetector per network, made by class ID
// and bound (IErrorDetectorSetup::SetNetwork) on the first call; a detector whose creation or bind
// fails is not kept, so the next call tries again. Until the detector comes, tests register a
// recording double under its class ID.
#include "com/class_ids.h"
#include "network/geometric_network.h"

HRESULT GeometricNetwork::EnsureErrorDetector() {
  if (errorDetector) return S_OK;
  InterfacePtr<INetworkErrorDetection> made;
  HRESULT hr = made.CreateInstance(CLSID_GeometricNetworkErrorDetector, nullptr, CLSCTX_INPROC_SERVER);
  if (FAILED(hr)) return hr;
  auto setup = InterfacePtr<IErrorDetectorSetup>::ConstructQuery(made);
  if (!setup) return E_NOINTERFACE;
  // A detector that could not be bound is not kept: it would work without a network.
  if (FAILED(hr = setup->SetNetwork(static_cast<IGeometricNetworkAccess*>(this)))) return hr;
  errorDetector = std::move(made);
  return hr;
}

HRESULT GeometricNetwork::ErrorTable(IRowTable** table) {
  const HRESULT hr = EnsureErrorDetector();
  return FAILED(hr) ? hr : errorDetector->ErrorTable(table);
}

HRESULT GeometricNetwork::SetErrorTable(IUnknown* table) {
  const HRESULT hr = EnsureErrorDetector();
  return FAILED(hr) ? hr : errorDetector->SetErrorTable(table);
}

HRESULT GeometricNetwork::ReadErrors(IUnknown** featureSets) {
  const HRESULT hr = EnsureErrorDetector();
  return FAILED(hr) ? hr : errorDetector->ReadErrors(featureSets);
}

HRESULT GeometricNetwork::CreateErrorTable(BSTR name, IRowTable** table) {
  const HRESULT hr = EnsureErrorDetector();
  return FAILED(hr) ? hr : errorDetector->CreateErrorTable(name, table);
}

HRESULT GeometricNetwork::DetectErrors(LONG errorCode, IImportedShape* extent, IUnknown* featureSets,
                                       IUnknown** errorSets) {
  const HRESULT hr = EnsureErrorDetector();
  return FAILED(hr) ? hr : errorDetector->DetectErrors(errorCode, extent, featureSets, errorSets);
}

HRESULT GeometricNetwork::SubmitFeatureElements(IUnknown* featureSets) {
  const HRESULT hr = EnsureErrorDetector();
  return FAILED(hr) ? hr : errorDetector->SubmitFeatureElements(featureSets);
}
