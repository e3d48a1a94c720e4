#include "network/geometric_network.h"

#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/method_bodies.h"
#include "interfaces/rules.h"
#include "wendle/hand_out.h"

ComObjectBase* CreateGeometricNetwork(IUnknown* outer) { return NewComObject<GeometricNetwork>(outer); }

GeometricNetwork::GeometricNetwork(IUnknown* outer) : CompositeDatasetHelper(kDatasetTypeGeometricNetwork, outer) {}

HRESULT GeometricNetwork::FinalConstruct() noexcept { return S_OK; }

GeometricNetwork::~GeometricNetwork() {
  if (rulesLoaded) {
    for (IEdgeConnectionRule* rule : edgeRules) rule->Release();
    for (IJunctionConnectRule* rule : junctionRules) rule->Release();
  }
  edgeRules.Reset();
  junctionRules.Reset();
  ClearMoveTrace();
  for (int i = 3; i >= 0; --i) buildReferences[i] = nullptr;
  elementDescriptor = nullptr;
  changeObserver = nullptr;
  lockFollowingClass = nullptr;
  logicalNetwork = nullptr;
  errorDetector = nullptr;
}

void* GeometricNetwork::FindInterface(REFIID iid) noexcept {
  return ole::FindEntry<IDataset, IDeletableDataset, IEditSessionSink, IClassContainer, IGeometricNetworkAccess,
                        IGeometricNetworkSetup, INetworkMaintenance, INetworkErrorDetection, INetworkConnectivityTools,
                        IOwnerDatasetLink, Via<IUnknown, IDataset>, IDatasetLifecycle, INetworkRuleValidation,
                        IMetadataHolder, IDatasetCopyCheck, IDatasetNameQuery, ISchemaLockControl,
                        ISpatialExtentSource, IOptionalDatasetExtension>(this, iid);
}

HRESULT GeometricNetwork::Type(LONG* type) { return HandOutValue(datasetType, type); }

HRESULT GeometricNetwork::Rename(BSTR) { return ReportError(kGeometricNetworkCannotRename, &IID_IDataset, nullptr); }

HRESULT GeometricNetwork::OpenNetwork(IFeatureDataset* d, LONG i, BSTR n, LONG s1, VARIANT_BOOL c, BSTR k, LONG s3) {
  return ReturnNotImplemented(d, i, n, s1, c, k, s3);
}
HRESULT GeometricNetwork::OpenNetworkWithoutKeyword(IDataset* d, LONG i, BSTR n, VARIANT p, VARIANT_BOOL c) {
  return ReturnNotImplemented(d, i, n, p, c);
}

HRESULT GeometricNetwork::ReshapeSetting(VARIANT_BOOL* reshape) { return HandOutValue(reshapeOption, reshape); }

HRESULT GeometricNetwork::SetReshapeSetting(VARIANT_BOOL reshape) {
  reshapeOption = reshape;
  return S_OK;
}

HRESULT GeometricNetwork::IsRegisteredAsVersioned(VARIANT_BOOL* r) { return ReturnNotImplemented(r); }
HRESULT GeometricNetwork::RegisterAsVersioned(VARIANT_BOOL r) { return ReturnNotImplemented(r); }
HRESULT GeometricNetwork::IsVersioned(VARIANT_BOOL* v) { return ReturnNotImplemented(v); }

HRESULT GeometricNetwork::IsBeingEdited(VARIANT_BOOL* e) { return ReturnNotImplemented(e); }
HRESULT GeometricNetwork::StartEditing(VARIANT_BOOL u) { return ReturnNotImplemented(u); }
HRESULT GeometricNetwork::StopEditing(VARIANT_BOOL s) { return ReturnNotImplemented(s); }
HRESULT GeometricNetwork::FlushEdits() { return ReturnNotImplemented(); }
HRESULT GeometricNetwork::StartEditOperation() { return ReturnNotImplemented(); }
HRESULT GeometricNetwork::FlushEditsInOperation() { return ReturnNotImplemented(); }
HRESULT GeometricNetwork::StopEditOperation() { return ReturnNotImplemented(); }
HRESULT GeometricNetwork::AbortEditOperation() { return ReturnNotImplemented(); }
HRESULT GeometricNetwork::HasUndos(VARIANT_BOOL* h) { return ReturnNotImplemented(h); }
HRESULT GeometricNetwork::Undo() { return ReturnNotImplemented(); }
HRESULT GeometricNetwork::HasRedos(VARIANT_BOOL* h) { return ReturnNotImplemented(h); }
HRESULT GeometricNetwork::Redo() { return ReturnNotImplemented(); }
HRESULT GeometricNetwork::DisableUndoRedo() { return ReturnNotImplemented(); }
HRESULT GeometricNetwork::EnableUndoRedo() { return ReturnNotImplemented(); }

HRESULT GeometricNetwork::SetExtension(IUnknown* e) { return ReturnNotImplemented(e); }
HRESULT GeometricNetwork::Extension(IUnknown** e) { return ReturnNotImplemented(e); }
HRESULT GeometricNetwork::ChangeSchemaLock(LONG l) { return ReturnNotImplemented(l); }
HRESULT GeometricNetwork::CurrentSchemaLocks(IEnumSchemaLockInfo** l) { return ReturnNotImplemented(l); }
HRESULT GeometricNetwork::SynchronizeMetadata(LONG a, LONG i) { return ReturnNotImplemented(a, i); }
HRESULT GeometricNetwork::NoOperation() { return S_OK; }
