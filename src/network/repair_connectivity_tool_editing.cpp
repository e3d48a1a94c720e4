// RepairConnectivityTool: the network it works on and the edit context of a repair.
#include <utility>

#include "com/class_ids.h"
#include "geometry/envelope.h"
#include "geometry/geometry_settings.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/workspace.h"
#include "logicalnet/logical_network_elements.h"
#include "network/network_feature_helpers.h"
#include "network/repair_connectivity_tool.h"

namespace repair_tool_editing {

// 2 / the XY units of the spatial reference of `dataset`.
HRESULT ReadPointTolerance(IFeatureDataset* dataset, double* tolerance) {
  auto extentSource = InterfacePtr<ISpatialExtentSource>::ConstructQuery(dataset);
  if (!extentSource) return E_NOINTERFACE;
  InterfacePtr<ISpatialReference> reference;
  HRESULT hr = extentSource->SpatialReference(reference.Reset());
  if (FAILED(hr)) return hr;
  auto precision = InterfacePtr<ISpatialReferencePrecision>::ConstructQuery(reference);
  if (!precision) return E_NOINTERFACE;
  double falseX = 0, falseY = 0, units = 0;
  if (FAILED(hr = precision->XYOriginAndUnits(&falseX, &falseY, &units))) return hr;
  // Written as a negated comparison so that NaN is refused along with zero and negative units; the
  // tolerance is derived by dividing by this value.
  if (!(units > 0)) return E_UNEXPECTED;
  *tolerance = network_feature_helpers::NetworkTolerance(units);
  return S_OK;
}

// The geometry settings' default tolerance, `pointTolerance` x 10000 when that is 0.
HRESULT ReadDefaultTolerance(double pointTolerance, double* tolerance) {
  InterfacePtr<IGeometrySettings> settings;
  HRESULT hr = settings.CreateInstance(CLSID_GeometrySettings, nullptr, CLSCTX_INPROC_SERVER);
  // A reported 0 counts as no default at all: with a pointTolerance of 0.002 the result is then
  // 0.002 x 10000 = 20.
  double value = 0;
  if (SUCCEEDED(hr)) hr = settings->DefaultTolerance(&value);
  if (FAILED(hr)) return hr;
  *tolerance = value == 0.0 ? pointTolerance * 10000.0 : value;
  return S_OK;
}

// The network's extent into `extent`; left empty when the network's extent is empty.
HRESULT ReadNetworkExtent(IGeometricNetworkAccess* network, WKSEnvelope* extent) {
  // Emptied before the first call that can fail, so no early return leaves old bounds in the
  // caller's envelope.
  extent->SetEmpty();
  auto extentSource = InterfacePtr<ISpatialExtentSource>::ConstructQuery(network);
  if (!extentSource) return E_NOINTERFACE;
  InterfacePtr<IImportedShape> envelope;
  HRESULT hr = extentSource->Extent(envelope.Reset());
  if (FAILED(hr)) return hr;
  VARIANT_BOOL empty = VARIANT_TRUE;
  if (FAILED(hr = envelope->IsEmpty(&empty))) return hr;
  return empty == VARIANT_TRUE ? S_OK : envelope->QueryWKSEnvelope(extent);
}

}  // namespace repair_tool_editing

// Has to succeed before StartRepairEditOperation, which works on the network_ and workspace_ set
// here. A failure part way does not undo the members already set, so network_ may be attached
// while the tolerances and extent are still the old ones.
HRESULT RepairConnectivityTool::AttachRepairNetwork(IGeometricNetworkAccess* network) {
  using namespace repair_tool_editing;
  if (!network) return E_POINTER;
  network_ = InterfacePtr<IGeometricNetworkAccess>(network);
  InterfacePtr<IFeatureDataset> dataset;
  HRESULT hr = network->GetOwnerFeatureDataset(dataset.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IWorkspace> workspace;
  if (FAILED(hr = dataset->Workspace(workspace.Reset()))) return hr;
  workspace_ = InterfacePtr<IUnknown>(workspace.Get());
  if (FAILED(hr = ReadPointTolerance(dataset.Get(), &pointTolerance_))) return hr;
  // Runs after ReadPointTolerance because the fallback is computed from pointTolerance_.
  if (FAILED(hr = ReadDefaultTolerance(pointTolerance_, &defaultTolerance_))) return hr;
  return ReadNetworkExtent(network, &networkExtent_);
}

// Chooses between an edit session and direct changes. A zero useEditSession forces direct changes;
// a nonzero one is only a wish, which UsesSessionlessRoad can still overrule.
HRESULT RepairConnectivityTool::StartRepairEditOperation(VARIANT_BOOL useEditSession, VARIANT_BOOL storeRebuilt) {
  // Both flags record what the tool itself opened, and StopRepairEditOperation closes nothing
  // else. Clearing them first means a start that fails early leaves nothing to close.
  editOperationOpen_ = false;
  editSessionOpened_ = false;
  storeRebuiltFeatures_ = storeRebuilt != 0;
  bool sessionless = useEditSession == 0;
  if (!sessionless) {
    HRESULT hr = UsesSessionlessRoad(&sessionless);
    if (FAILED(hr)) return hr;
  }
  return sessionless ? PrepareDirectChanges() : StartEditSession();
}

// A multi-user workspace whose network is not registered as versioned is changed without a session.
HRESULT RepairConnectivityTool::UsesSessionlessRoad(bool* sessionless) {
  *sessionless = false;
  if (!InterfacePtr<IMultiUserWorkspace>::ConstructQuery(workspace_)) return S_OK;
  auto lifecycle = InterfacePtr<IDatasetLifecycle>::ConstructQuery(network_);
  // Starts as registered, and a missing interface or failed query is not an error: in doubt the
  // edit session is used.
  VARIANT_BOOL registered = VARIANT_TRUE;
  if (lifecycle && SUCCEEDED(lifecycle->IsRegisteredAsVersioned(&registered)))
    *sessionless = registered == VARIANT_FALSE;
  return S_OK;
}

// Opens a session and an operation when the workspace is not being edited; otherwise it joins the
// running session, and editSessionOpened_ stays false so that the stop leaves that session open.
HRESULT RepairConnectivityTool::StartEditSession() {
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(workspace_);
  if (!editing) return E_FAIL;
  VARIANT_BOOL edited = VARIANT_FALSE;
  editing->IsBeingEdited(&edited);
  if (edited != VARIANT_TRUE) {
    HRESULT hr = editing->StartEditing(VARIANT_TRUE);
    if (FAILED(hr)) return hr;
    editSessionOpened_ = true;
    if (FAILED(hr = editing->StartEditOperation())) {
      // The session just opened is closed again unsaved, and its flag cleared, so the caller gets
      // the failure with no session left behind and a later stop does not close it twice.
      editing->StopEditing(VARIANT_FALSE);
      editSessionOpened_ = false;
      return hr;
    }
    editOperationOpen_ = true;
    return S_OK;
  }
  // Inside the caller's session: an operation of the tool's own only when none is open.
  auto state = InterfacePtr<IEditOperationState>::ConstructQuery(editing);
  // Starts as true, so when the state cannot be read an operation is assumed to be open and none
  // is started on top of it.
  VARIANT_BOOL inOperation = VARIANT_TRUE;
  if (!state || FAILED(state->IsInEditOperation(&inOperation)) || inOperation != VARIANT_FALSE) return S_OK;
  HRESULT hr = editing->StartEditOperation();
  if (FAILED(hr)) return hr;
  editOperationOpen_ = true;
  return S_OK;
}

// Sets neither flag, so after this road StopRepairEditOperation has no operation or session to
// end. The schema lock comes first: if it is refused, the logical network is never prepared for
// direct edits.
HRESULT RepairConnectivityTool::PrepareDirectChanges() {
  auto locks = InterfacePtr<ISchemaLockControl>::ConstructQuery(network_);
  if (!locks) return E_NOINTERFACE;
  HRESULT hr = locks->ChangeSchemaLock(2);
  if (FAILED(hr)) return hr;
  InterfacePtr<IUnknown> logical;
  if (FAILED(hr = network_->GetLogicalNetwork(logical.Reset()))) return hr;
  auto direct = InterfacePtr<INetworkDirectEditing>::ConstructQuery(logical);
  if (!direct) return E_NOINTERFACE;
  return direct->PrepareDirectEdits();
}

// Ends the operation before the session that contains it. If ending the operation fails, both
// flags stay set and the session stays open, so the call can be repeated.
HRESULT RepairConnectivityTool::StopRepairEditOperation(bool abort) {
  auto editing = InterfacePtr<IWorkspaceEditing>::ConstructQuery(workspace_);
  if (!editing) return E_FAIL;
  if (editOperationOpen_) {
    HRESULT hr = abort ? editing->AbortEditOperation() : editing->StopEditOperation();
    if (FAILED(hr)) return hr;
    editOperationOpen_ = false;
  }
  if (!editSessionOpened_) return S_OK;
  // Cleared before the attempt, unlike the operation's flag: whatever StopEditing returns, a
  // second call will not try to end the session again.
  editSessionOpened_ = false;
  // Saved once; a session whose save fails, or an aborted run's, ends without saving.
  HRESULT hr = abort ? S_OK : editing->StopEditing(VARIANT_TRUE);
  if (abort || FAILED(hr)) {
    const HRESULT discard = editing->StopEditing(VARIANT_FALSE);
    // A failed save stays the result even when the discard succeeds; the discard's own result is
    // returned only for an aborted run, where hr is still S_OK.
    if (SUCCEEDED(hr)) hr = discard;
  }
  return hr;
}
