// GeometricNetwork::RebuildConnectivity: the elements of the network features inside an extent
// thrown away and made anew from the features' shapes, the features connected again and stored.
// The features are read by feature type in the order 7, 8, 10, 9 (simple junctions, simple edges,
// complex edges, complex junctions); every step ends the rebuild with the first failure. It runs in
// an edit session (outside one it is refused before anything changes, 0x80041354: the classes store
// only in a session), in an edit operation of its own unless the caller has one open, and a failure
// aborts that operation: the elements it deleted and the rows it wrote are as they were.
//
// The rebuild has the logical network re-read the features' descriptions class by class, deletes
// every element they have that still exists (an element already gone is not handed over: the
// component refuses it), adds a junction per simple junction, lets each complex junction make its
// elements, then adds the simple edges' and the complex edges' elements (one per edge, sub ID above
// the old one) between the junctions found at their ends, connects the junctions, attaches the
// complex edges' interior junctions and stores every feature through ProcessTransformGroup (mode
// 4). An edge end's junction is found as a stored edge finds it (a complex junction's connection
// point away from its own point too), so the rebuild reconnects what the builder connected. A
// simple edge's elements are read from the logical network rather than through EdgeEID, which
// fails for an edge with none or several: such an edge is rebuilt instead of stopping the rebuild.
// Refusals at an edge end: 0x8004170F without any junction, 0x80040507 with message 311 for a
// junction without element.
#include <algorithm>
#include <array>
#include <vector>

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/kept_error_info.h"
#include "com/module.h"
#include "geometry/envelope.h"
#include "geometry/geometry.h"
#include "interfaces/datasets.h"
#include "interfaces/editing.h"
#include "interfaces/enumerators.h"
#include "interfaces/network.h"
#include "interfaces/network_features.h"
#include "logicalnet/logical_network.h"
#include "logicalnet/logical_network_elements.h"
#include "network/geometric_network.h"
#include "network/network_feature_core.h"
#include "network/network_feature_helpers.h"
#include "wendle/string.h"

namespace network_rebuild_detail {

// The feature types in the order the rebuild reads them, and the index of each in that order.
constexpr std::array<LONG, 4> kFeatureTypes = {7, 8, 10, 9};
constexpr size_t kSimpleJunctions = 0, kSimpleEdges = 1, kComplexEdges = 2, kComplexJunctions = 3;

// The detail text of a junction without element at an edge end (0x80040507).
constexpr UINT kCorruptJunctionText = 311;

LONG ElementTypeOf(LONG featureType) { return featureType == 7 || featureType == 9 ? 1 : 2; }

// A feature read by the rebuild: its object ID, class ID and the sub ID of its (new) element.
struct RebuildRecord {
  LONG oid = 0;
  LONG classId = 0;
  LONG subId = 0;
  InterfacePtr<IFeatureRow> feature;
};

// The edit operation a rebuild runs in: opened by Start when the workspace is being edited and no
// operation is open, stopped by End after a success and aborted after a failure (or when the object
// goes without End), the failure's error information kept. Inside the caller's operation it does
// nothing: the caller's abort undoes the rebuild with the rest. Start refuses a workspace that is
// not being edited (0x80041354).
class RebuildOperation {
 public:
  explicit RebuildOperation(IWorkspace* workspace) : editing_(InterfacePtr<IWorkspaceEditing>::ConstructQuery(workspace)) {
    state_ = InterfacePtr<IEditOperationState>::ConstructQuery(workspace);
  }
  RebuildOperation(const RebuildOperation&) = delete;
  RebuildOperation& operator=(const RebuildOperation&) = delete;
  ~RebuildOperation() {
    if (!open_) return;
    KeptErrorInfo kept;
    editing_->AbortEditOperation();
  }

  HRESULT Start() {
    if (!editing_ || !state_) return S_OK;
    VARIANT_BOOL edited = VARIANT_FALSE, inOperation = VARIANT_FALSE;
    HRESULT hr = editing_->IsBeingEdited(&edited);
    if (FAILED(hr)) return hr;
    if (edited == VARIANT_FALSE) return ReportError(kEditSessionRequired, &IID_INetworkConnectivityTools, nullptr);
    if (FAILED(hr = state_->IsInEditOperation(&inOperation)) || inOperation != VARIANT_FALSE) return hr;
    if (FAILED(hr = editing_->StartEditOperation())) return hr;
    open_ = true;
    return S_OK;
  }

  // `result` after the operation is stopped (a success) or aborted (a failure); the stop's failure.
  HRESULT End(HRESULT result) {
    if (!open_ || FAILED(result)) return result;  // a failure: the destructor aborts
    open_ = false;
    const HRESULT hr = editing_->StopEditOperation();
    return FAILED(hr) ? hr : result;
  }

 private:
  InterfacePtr<IWorkspaceEditing> editing_;
  InterfacePtr<IEditOperationState> state_;
  bool open_ = false;
};

}  // namespace network_rebuild_detail

namespace nrd = network_rebuild_detail;

struct GeometricNetwork::RebuildState {
  std::array<InterfacePtr<IFeatureEnumerator>, 4> features;  // in kFeatureTypes order
  std::array<std::vector<nrd::RebuildRecord>, 4> records;
  std::vector<LONG> junctions;  // existing elements to delete
  std::vector<LONG> edges;
  InterfacePtr<ITransformGroupAccess> group;
  InterfacePtr<ILogicalNetwork> elements;
  InterfacePtr<ILogicalNetworkEdit> edit;
  InterfacePtr<ILogicalNetworkSubElements> subElements;
  InterfacePtr<INetworkElementDescriptor> descriptor;

  // Appends `eid` of `type` to its deletion list when the element exists: an element already gone
  // has nothing to delete (the logical network refuses a missing element).
  HRESULT ListForDeletion(LONG eid, LONG type, bool* exists = nullptr) {
    VARIANT_BOOL valid = VARIANT_FALSE;
    const HRESULT hr = elements->ElementExists(eid, type, &valid);
    if (FAILED(hr)) return hr;
    if (exists) *exists = valid != VARIANT_FALSE;
    if (valid) (type == 1 ? junctions : edges).push_back(eid);
    return S_OK;
  }
};

HRESULT GeometricNetwork::RebuildConnectivity(IImportedShape* extent) {
  if (!extent) return E_POINTER;
  InterfacePtr<IWorkspace> workspace;
  HRESULT hr = DatasetWorkspace(workspace.Reset());
  if (FAILED(hr)) return hr;
  nrd::RebuildOperation operation(workspace.Get());
  if (FAILED(hr = operation.Start())) return hr;
  return operation.End(RebuildInExtent(extent));
}

HRESULT GeometricNetwork::RebuildInExtent(IImportedShape* extent) {
  try {
    RebuildState state;
    state.elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logicalNetwork);
    state.edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logicalNetwork);
    state.subElements = InterfacePtr<ILogicalNetworkSubElements>::ConstructQuery(logicalNetwork);
    state.descriptor = InterfacePtr<INetworkElementDescriptor>::ConstructQuery(elementDescriptor);
    if (!state.elements || !state.edit || !state.subElements || !state.descriptor) return E_FAIL;
    HRESULT hr = S_OK;
    for (size_t i = 0; i < nrd::kFeatureTypes.size(); ++i)
      if (FAILED(hr = FeaturesInExtent(extent, nullptr, 0, nrd::kFeatureTypes[i], state.features[i].Reset()))) return hr;
    for (size_t i = 0; i < nrd::kFeatureTypes.size(); ++i)
      if (FAILED(hr = ClearSubElementIndex(state.features[i].Get(), nrd::kFeatureTypes[i]))) return hr;
    InterfacePtr<IUnknown> group;
    if (FAILED(hr = group.CreateInstance(CLSID_TransformGroup, nullptr, CLSCTX_ALL))) return hr;
    state.group = InterfacePtr<ITransformGroupAccess>::ConstructQuery(group);
    if (!state.group) return E_NOINTERFACE;
    for (size_t i = 0; i < nrd::kFeatureTypes.size(); ++i)
      if (FAILED(hr = CollectFeatureElements(state.features[i].Get(), nrd::kFeatureTypes[i], state))) return hr;
    if (!state.junctions.empty() &&
        FAILED(hr = state.edit->DeleteElements(1, static_cast<LONG>(state.junctions.size()), state.junctions.data())))
      return hr;
    if (!state.edges.empty() &&
        FAILED(hr = state.edit->DeleteElements(2, static_cast<LONG>(state.edges.size()), state.edges.data())))
      return hr;
    if (FAILED(hr = AddRebuiltElements(state)) || FAILED(hr = ConnectRebuiltFeatures(state))) return hr;
    for (auto& list : state.records) list.clear();  // the group holds the features from here
    return ProcessTransformGroup(group.Get(), 4, nullptr);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

HRESULT GeometricNetwork::ClearSubElementIndex(IFeatureEnumerator* features, LONG featureType) {
  std::vector<LONG> classIds, oids;
  HRESULT hr = features->Reset();
  InterfacePtr<IFeatureRow> feature;
  while (SUCCEEDED(hr) && (hr = features->Next(feature.Reset())) == S_OK && feature) {
    LONG classId = 0, oid = 0;
    if (FAILED(hr = network_feature_helpers::FeatureIds(feature.Get(), &classId, &oid))) return hr;
    classIds.push_back(classId);
    oids.push_back(oid);
  }
  if (FAILED(hr)) return hr;
  auto subElements = InterfacePtr<ILogicalNetworkSubElements>::ConstructQuery(logicalNetwork);
  if (!subElements) return E_FAIL;
  // Class by class in the order each class first appears, its object IDs in list order.
  std::vector<bool> done(classIds.size(), false);
  for (size_t first = 0; first < classIds.size(); ++first) {
    if (done[first]) continue;
    std::vector<LONG> ofClass;
    for (size_t i = first; i < classIds.size(); ++i) {
      if (done[i] || classIds[i] != classIds[first]) continue;
      ofClass.push_back(oids[i]);
      done[i] = true;
    }
    const LONG count = static_cast<LONG>(ofClass.size());
    hr = subElements->RefreshFeatureEntries(classIds[first], nrd::ElementTypeOf(featureType), count, ofClass.data());
    if (SUCCEEDED(hr) && featureType == 9)
      hr = subElements->RefreshFeatureEntries(classIds[first], 2, count, ofClass.data());
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT GeometricNetwork::CollectFeatureElements(IFeatureEnumerator* features, LONG featureType, RebuildState& state) {
  const size_t slot = featureType == 7 ? nrd::kSimpleJunctions
                      : featureType == 8 ? nrd::kSimpleEdges
                      : featureType == 10 ? nrd::kComplexEdges
                                          : nrd::kComplexJunctions;
  const LONG elementType = nrd::ElementTypeOf(featureType);
  HRESULT hr = features->Reset();
  InterfacePtr<IFeatureRow> feature;
  while (SUCCEEDED(hr) && (hr = features->Next(feature.Reset())) == S_OK && feature) {
    nrd::RebuildRecord record;
    if (FAILED(hr = network_feature_helpers::FeatureIds(feature.Get(), &record.classId, &record.oid))) return hr;
    // The feature's elements by type, as the logical network describes them.
    std::vector<LONG> own[2];
    for (LONG type : {1L, 2L}) {
      if (type != elementType && featureType != 9) continue;
      InterfacePtr<IEnumNetworkEID> list;
      hr = state.elements->FeatureElements(record.classId, record.oid, type, list.Reset());
      if (SUCCEEDED(hr)) hr = network_feature_helpers::ReadEids(list.Get(), &own[type - 1]);
      if (FAILED(hr)) return hr;
    }
    LONG first = 0;
    if (featureType == 7) {
      // The junction's own answer, so that a junction holding a pending element is read as it sees it.
      auto junction = InterfacePtr<ISimpleJunctionAccess>::ConstructQuery(feature);
      if (!junction) return E_NOINTERFACE;
      if (FAILED(hr = junction->JunctionEID(&first))) return hr;
    } else if (!own[elementType - 1].empty()) {
      first = own[elementType - 1].front();
    }
    if (featureType == 9) {
      record.subId = -1;
      for (LONG type : {1L, 2L})
        for (LONG eid : own[type - 1])
          if (FAILED(hr = state.ListForDeletion(eid, type))) return hr;
    } else if (first > 0) {
      // Every element the descriptions give the feature goes (a simple edge with several is rebuilt
      // with one); the first one's owner names a simple feature's new element, its sub-ID base a
      // complex edge's.
      if (featureType == 7 && std::find(own[0].begin(), own[0].end(), first) == own[0].end()) own[0].push_back(first);
      bool valid = false;
      for (LONG eid : own[elementType - 1]) {
        bool exists = false;
        if (FAILED(hr = state.ListForDeletion(eid, elementType, &exists))) return hr;
        if (eid == first) valid = exists;
      }
      if (valid && featureType != 10) {
        hr = state.elements->ElementOwner(first, elementType, &record.classId, &record.oid, &record.subId);
      } else if (valid) {
        hr = state.subElements->SubIdBase(first, record.classId, record.oid, &record.subId);
      }
      if (FAILED(hr)) return hr;
    }
    if (FAILED(hr = state.group->Add(record.classId, record.oid, feature.Get()))) return hr;
    record.feature = feature;
    state.records[slot].push_back(std::move(record));
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT GeometricNetwork::AddRebuiltElements(RebuildState& state) {
  auto ids = InterfacePtr<INetworkElementUserIds>::ConstructQuery(state.descriptor);
  if (!ids) return E_NOINTERFACE;
  auto describe = [&](LONG type, const nrd::RebuildRecord& record, LONG subId) {
    HRESULT hr = state.descriptor->SetElementType(type);
    if (SUCCEEDED(hr)) hr = state.descriptor->SetUserClassID(record.classId);
    if (SUCCEEDED(hr)) hr = state.descriptor->SetUserID(record.oid);
    if (SUCCEEDED(hr)) hr = state.descriptor->SetUserSubID(subId);
    return hr;
  };
  HRESULT hr = S_OK;
  for (const auto& record : state.records[nrd::kSimpleJunctions]) {
    LONG eid = 0;
    if (FAILED(hr = describe(1, record, 0)) || FAILED(hr = state.edit->AddJunction(ids.Get(), &eid))) return hr;
  }
  for (const auto& record : state.records[nrd::kComplexJunctions]) {
    auto access = InterfacePtr<INetworkFeatureAccess>::ConstructQuery(record.feature);
    if (!access) return E_NOINTERFACE;
    InterfacePtr<IEnumNetworkEID> made;
    if (FAILED(hr = access->CreateElements(made.Reset()))) return hr;
  }
  for (size_t slot : {nrd::kSimpleEdges, nrd::kComplexEdges}) {
    for (const auto& record : state.records[slot]) {
      InterfacePtr<IImportedGeometry> shape, from, to;
      if (FAILED(hr = record.feature->Shape(shape.Reset())) ||
          FAILED(hr = network_feature_helpers::EndPoints(shape.Get(), &from, &to)))
        return hr;
      LONG fromEid = 0, toEid = 0, eid = 0;
      if (FAILED(hr = EdgeEndElements(from.Get(), to.Get(), &fromEid, &toEid)) ||
          FAILED(hr = describe(2, record, record.subId + 1)) ||
          FAILED(hr = state.edit->AddEdge(ids.Get(), fromEid, toEid, &eid)))
        return hr;
      if (auto sync = InterfacePtr<INetworkAttributeSync>::ConstructQuery(record.feature))
        sync->MarkNetworkAttributesPending();  // its answer does not decide the rebuild
    }
  }
  return S_OK;
}

HRESULT GeometricNetwork::ConnectRebuiltFeatures(RebuildState& state) {
  HRESULT hr = S_OK;
  InterfacePtr<IFeatureRow> feature;
  for (size_t slot : {nrd::kSimpleJunctions, nrd::kComplexJunctions}) {
    IFeatureEnumerator* features = state.features[slot].Get();
    hr = features->Reset();
    while (SUCCEEDED(hr) && (hr = features->Next(feature.Reset())) == S_OK && feature) {
      auto access = InterfacePtr<INetworkFeatureAccess>::ConstructQuery(feature);
      if (!access) return E_NOINTERFACE;
      if (FAILED(hr = access->Connect())) return hr;
      if (auto sync = InterfacePtr<INetworkAttributeSync>::ConstructQuery(feature)) sync->MarkNetworkAttributesPending();
    }
    if (FAILED(hr)) return hr;
  }
  IFeatureEnumerator* complexEdges = state.features[nrd::kComplexEdges].Get();
  hr = complexEdges->Reset();
  while (SUCCEEDED(hr) && (hr = complexEdges->Next(feature.Reset())) == S_OK && feature) {
    auto interior = InterfacePtr<IComplexEdgeInteriorJunctions>::ConstructQuery(feature);
    if (!interior) return E_NOINTERFACE;
    if (FAILED(hr = interior->AttachInteriorJunctions())) return hr;
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT GeometricNetwork::EdgeEndElements(IImportedGeometry* from, IImportedGeometry* to, LONG* fromEid,
                                          LONG* toEid) {
  auto* network = static_cast<IGeometricNetworkAccess*>(this);
  HRESULT hr = NetworkFeatureCore::FindEndJunctions(network, logicalNetwork.Get(), from, to, fromEid, toEid);
  if (SUCCEEDED(hr) && *fromEid == 0) hr = JunctionElementAtPoint(from, fromEid);
  if (SUCCEEDED(hr) && *toEid == 0) hr = JunctionElementAtPoint(to, toEid);
  return hr;
}

HRESULT GeometricNetwork::JunctionElementAtPoint(IImportedGeometry* point, LONG* eid) {
  *eid = 0;
  bool found = false;
  for (LONG featureType : {7L, 9L}) {
    InterfacePtr<IFeatureEnumerator> features;
    HRESULT hr = FindNetworkFeaturesAt(point, featureType, features.Reset());
    if (FAILED(hr)) return hr;
    InterfacePtr<IFeatureRow> first;
    if (!features || features->Next(first.Reset()) != S_OK || !first) continue;
    found = true;
    if (featureType == 7) {
      auto junction = InterfacePtr<ISimpleJunctionAccess>::ConstructQuery(first);
      if (!junction) return E_NOINTERFACE;
      hr = junction->JunctionEID(eid);
    } else {
      auto junction = InterfacePtr<IComplexJunctionAccess>::ConstructQuery(first);
      if (!junction) return E_NOINTERFACE;
      hr = junction->JunctionAtPoint(point, eid);
    }
    if (FAILED(hr)) return hr;
    break;
  }
  if (!found) return ReportError(kEdgeMissingEndJunction, &IID_INetworkConnectivityTools, nullptr);
  if (*eid > 0) return S_OK;
  String detail;
  detail.LoadStringW(nrd::kCorruptJunctionText, GetResourceModule());
  return ReportError(kInconsistentElements, &IID_INetworkConnectivityTools, detail.c_str());
}
