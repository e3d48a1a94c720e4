/*
 * Gives a point feature its place in the logical network: it adds the junction element, finds it
 * again, reads and sets its state, and lists the edges that meet there. Element work starts from
 * the row's class ID and object ID, which JunctionElementId turns into an EID; the logical network
 * it hands back then serves the next call. CreateElements has to have added the element before
 * Enabled, SetEnabled or Connect can succeed. Edge access goes through one walk,
 * CollectEdgeFeatures, so the count and the index range agree as long as the network is unchanged.
 */
#include "network/simple_junction_feature.h"

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "com/method_bodies.h"
#include "interfaces/classes.h"
#include "geometry/geometry.h"
#include "interfaces/datasets.h"
#include "logicalnet/logical_network.h"
#include "ole/variant.h"
#include "wendle/bstring.h"

namespace simple_junction_detail {

// Element type codes that go with an EID or user IDs in logical network calls. The edge code
// serves only to find the owners of edge elements; the element of the junction itself is always
// addressed with 1.
constexpr LONG kJunctionElement = 1;
constexpr LONG kEdgeElement = 2;

HRESULT NoElement() noexcept { return ReportError(kNetworkFeatureNoElement, &IID_INetworkFeatureAccess, nullptr); }

}  // namespace simple_junction_detail

using simple_junction_detail::kEdgeElement;
using simple_junction_detail::kJunctionElement;
using simple_junction_detail::NoElement;

// ---- Element look-ups.

HRESULT SimpleJunctionFeature::JunctionElementId(InterfacePtr<IUnknown>* logical, LONG* eid) {
  *eid = 0;
  // The look-up key is class ID, object ID and sub ID 0, the same three values CreateElements puts
  // in its descriptor. Changing one side alone would leave existing elements unfound.
  LONG classId = 0;
  HRESULT hr = FeatureClassId(&classId);
  if (FAILED(hr)) return hr;
  LONG oid = -1;
  hr = OID(&oid);
  if (FAILED(hr)) return hr;
  hr = LogicalNetwork(logical);
  if (FAILED(hr)) return hr;
  InterfacePtr<ILogicalNetwork> elements;
  hr = elements.QueryFrom(logical->Get());
  if (FAILED(hr)) return hr;
  return elements->ElementEID(classId, oid, 0, kJunctionElement, eid);
}

// A look-up that fails before the element query leaves 0 in *eid, which is also the answer for no
// element, so callers must test the HRESULT before they read the value.
HRESULT SimpleJunctionFeature::JunctionEID(LONG* eid) {
  if (!eid) return E_POINTER;
  *eid = -1;
  InterfacePtr<IUnknown> logical;
  return JunctionElementId(&logical, eid);
}

// Asks the topology for the edge EIDs at the junction, then resolves each to its owning feature.
// There is one entry per edge element, so a feature owning two elements here appears twice.
// Entries are appended without clearing `edges`, and a failing owner look-up leaves those already
// added; callers pass an empty vector and drop it on failure.
HRESULT SimpleJunctionFeature::CollectEdgeFeatures(std::vector<std::pair<LONG, LONG>>* edges) {
  InterfacePtr<IUnknown> logical;
  LONG junction = 0;
  HRESULT hr = JunctionElementId(&logical, &junction);
  if (FAILED(hr)) return hr;
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logical.Get());
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical.Get());
  if (!topology || !elements) return E_NOINTERFACE;
  LONG count = 0;
  hr = topology->JunctionEdgeCount(junction, &count);
  if (FAILED(hr)) return hr;
  // No edges is a success with nothing appended. The test also keeps a negative count from
  // becoming a huge vector size below.
  if (count <= 0) return S_OK;
  std::vector<LONG> eids(count);
  std::vector<SHORT> ends(count);
  hr = topology->JunctionEdges(junction, count, eids.data(), ends.data());
  if (FAILED(hr)) return hr;
  for (LONG edge : eids) {
    LONG classId = 0, oid = 0, subId = 0;
    hr = elements->ElementOwner(edge, kEdgeElement, &classId, &oid, &subId);
    if (FAILED(hr)) return hr;
    // Object ID first, class ID second: ConnectedEdge reads `.second` to open the class and
    // `.first` to fetch the row.
    edges->emplace_back(oid, classId);
  }
  return S_OK;
}

HRESULT SimpleJunctionFeature::ConnectedEdgeCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = -1;
  std::vector<std::pair<LONG, LONG>> edges;
  const HRESULT hr = CollectEdgeFeatures(&edges);
  if (FAILED(hr)) return hr;
  *count = static_cast<LONG>(edges.size());
  return S_OK;
}

// The list is rebuilt on every call, so an index holds only while the edges at the junction stay
// the same, and a loop over all edges repeats the whole walk each time. With three edge elements,
// indexes 0 to 2 are valid and 3 gives E_INVALIDARG.
HRESULT SimpleJunctionFeature::ConnectedEdge(LONG index, IEdgeFeatureAccess** edge) {
  if (!edge) return E_POINTER;
  *edge = nullptr;
  std::vector<std::pair<LONG, LONG>> edges;
  HRESULT hr = CollectEdgeFeatures(&edges);
  if (FAILED(hr)) return hr;
  if (index < 0 || index >= static_cast<LONG>(edges.size())) return E_INVALIDARG;
  InterfacePtr<IGeometricNetworkAccess> network;
  hr = GeometricNetwork(network.Reset());
  if (FAILED(hr)) return hr;
  auto container = InterfacePtr<IClassContainer>::ConstructQuery(network.Get());
  if (!container) return E_NOINTERFACE;
  InterfacePtr<IGeometryClass> edgeClass;
  hr = container->ClassByID(edges[index].second, edgeClass.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IFeatureRow> feature;
  hr = edgeClass->GetFeature(edges[index].first, feature.Reset());
  if (FAILED(hr)) return hr;
  return feature->QueryInterface(IID_IEdgeFeatureAccess, reinterpret_cast<void**>(edge));
}

// ---- IPendingJunctionEID.

HRESULT SimpleJunctionFeature::PendingJunctionEID(LONG* eid) {
  if (!eid) return E_POINTER;
  *eid = pendingJunctionEID_;
  return S_OK;
}

HRESULT SimpleJunctionFeature::SetPendingJunctionEID(LONG eid) {
  pendingJunctionEID_ = eid;
  return S_OK;
}

// ---- The shape and the split.

HRESULT SimpleJunctionFeature::SetShape(IImportedGeometry* shape) {
  auto support = Inner<IFeatureSupport>();
  if (!support) return E_NOINTERFACE;
  VARIANT_BOOL matches = VARIANT_FALSE;
  // The check comes before the inner row is touched, so a mismatch leaves the stored shape as it
  // was.
  const HRESULT hr = support->SpatialReferenceMatches(shape, &matches);
  if (FAILED(hr)) return hr;
  if (!matches) return ReportError(kSpatialReferencesMismatch, &IID_IFeatureRow, nullptr);
  return InnerRow()->SetShape(shape);
}

HRESULT SimpleJunctionFeature::Split(IImportedGeometry*, IObjectSet** pieces) {
  if (!pieces) return E_POINTER;
  *pieces = nullptr;
  return ReportError(kJunctionSplitNotAllowed, &IID_IFeatureShapeEdits, nullptr);
}

// A junction is never split, so it gives no values to a split's piece either.
HRESULT SimpleJunctionFeature::CopyValuesInto(IUnknown*) {
  return ReportError(kJunctionSplitNotAllowed, &IID_IFeatureShapeEdits, nullptr);
}

// ---- INetworkFeatureAccess.

HRESULT SimpleJunctionFeature::CreateElements(IEnumNetworkEID** eids) {
  if (!eids) return E_POINTER;
  *eids = nullptr;
  InterfacePtr<IImportedGeometry> shape;
  HRESULT hr = Shape(shape.Reset());
  // A failed read and a null shape give the same error; the HRESULT of the read is not passed on.
  // A shape that exists but is empty gets its own error below.
  if (FAILED(hr) || !shape) return ReportError(kFeatureWithoutGeometry, &IID_IFeatureRow, nullptr);
  VARIANT_BOOL empty = VARIANT_FALSE;
  hr = shape->IsEmpty(&empty);
  if (FAILED(hr)) return hr;
  if (empty) return ReportError(kFeatureEmptyGeometry, &IID_IFeatureRow, nullptr);
  LONG classId = 0;
  LONG oid = -1;
  hr = FeatureClassId(&classId);
  if (SUCCEEDED(hr)) hr = OID(&oid);
  if (FAILED(hr)) return hr;
  InterfacePtr<INetworkElementDescriptor> descriptor;
  hr = descriptor.CreateInstance(CLSID_NetworkElementDescriptor, nullptr, CLSCTX_ALL);
  if (FAILED(hr)) return hr;
  descriptor->SetUserClassID(classId);
  descriptor->SetUserID(oid);
  descriptor->SetUserSubID(0);
  descriptor->SetElementType(kJunctionElement);
  InterfacePtr<IUnknown> logical;
  hr = LogicalNetwork(&logical);
  if (FAILED(hr)) return hr;
  auto edit = InterfacePtr<ILogicalNetworkEdit>::ConstructQuery(logical.Get());
  auto ids = InterfacePtr<INetworkElementUserIds>::ConstructQuery(descriptor.Get());
  if (!edit || !ids) return E_NOINTERFACE;
  LONG eid = 0;
  // The shape tests and the descriptor come first, so a junction without usable geometry adds
  // nothing to the logical network.
  hr = edit->AddJunction(ids.Get(), &eid);
  if (FAILED(hr)) return hr;
  MarkNetworkAttributesPending();
  InterfacePtr<INetworkEIDListBuilder> list;
  hr = list.CreateInstance(CLSID_NetworkEIDList, nullptr, CLSCTX_ALL);
  if (FAILED(hr)) return hr;
  hr = list->Add(eid);
  if (FAILED(hr)) return hr;
  // The caller gets the list itself through its enumerator interface; the reference taken here
  // keeps it alive once the local pointer is gone.
  return list->QueryInterface(IID_IEnumNetworkEID, reinterpret_cast<void**>(eids));
}

HRESULT SimpleJunctionFeature::Enabled(VARIANT_BOOL* enabled) {
  if (!enabled) return E_POINTER;
  InterfacePtr<IUnknown> logical;
  LONG eid = 0;
  HRESULT hr = JunctionElementId(&logical, &eid);
  if (FAILED(hr)) return hr;
  if (eid < 1) return NoElement();
  auto attributes = InterfacePtr<INetworkElementAttributes>::ConstructQuery(logical.Get());
  if (!attributes) return E_NOINTERFACE;
  VARIANT_BOOL disabled = VARIANT_FALSE;
  hr = attributes->GetDisabled(eid, kJunctionElement, &disabled);
  if (FAILED(hr)) return hr;
  *enabled = disabled ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

HRESULT SimpleJunctionFeature::SetEnabled(VARIANT_BOOL enabled) {
  InterfacePtr<IUnknown> logical;
  LONG eid = 0;
  HRESULT hr = JunctionElementId(&logical, &eid);
  if (FAILED(hr)) return hr;
  if (eid < 1) return NoElement();
  auto attributes = InterfacePtr<INetworkElementAttributes>::ConstructQuery(logical.Get());
  if (!attributes) return E_NOINTERFACE;
  // The network holds the opposite flag, so enabling writes VARIANT_FALSE. The element goes first
  // and the row's field second: if the network refuses, the field keeps its value.
  hr = attributes->SetDisabled(eid, kJunctionElement, enabled ? VARIANT_FALSE : VARIANT_TRUE);
  return FAILED(hr) ? hr : WriteEnabledField(enabled);
}

// Needs an existing element: it passes the current EID and shape to the network and creates
// nothing itself.
HRESULT SimpleJunctionFeature::Connect() {
  HRESULT hr = CheckConnect();
  if (FAILED(hr)) return hr;
  InterfacePtr<IImportedGeometry> shape;
  hr = Shape(shape.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IUnknown> logical;
  LONG eid = 0;
  hr = JunctionElementId(&logical, &eid);
  if (FAILED(hr)) return hr;
  if (eid < 1) return NoElement();
  InterfacePtr<IGeometricNetworkAccess> network;
  hr = GeometricNetwork(network.Reset());
  if (FAILED(hr)) return hr;
  return network->ConnectJunction(static_cast<ISimpleJunctionAccess*>(this), eid, shape.Get(), VARIANT_TRUE);
}

// ---- IJunctionFeatureAccess.

HRESULT SimpleJunctionFeature::JunctionGeometry(LONG index, IImportedGeometry** geometry) {
  if (!geometry) return E_POINTER;
  *geometry = nullptr;
  if (index != 0) return E_INVALIDARG;
  return Shape(geometry);
}

HRESULT SimpleJunctionFeature::BaselineJunctionGeometry(LONG index, IImportedGeometry** geometry) {
  if (!geometry) return E_POINTER;
  *geometry = nullptr;
  if (index != 0) return E_INVALIDARG;
  auto change = Inner<IShapeChangeInfo>();
  return change ? change->GetBaselineShape(geometry) : E_NOINTERFACE;
}

// ---- The ancillary role.

HRESULT SimpleJunctionFeature::AncillaryRole(LONG* role) { return ReadAncillaryRole(role); }

HRESULT SimpleJunctionFeature::SetAncillaryRole(LONG role) { return WriteAncillaryRole(role, false); }

// ---- IRowComparison.

HRESULT SimpleJunctionFeature::IsEqual(IUnknown* other, VARIANT_BOOL* equal) {
  if (!equal) return E_POINTER;
  auto values = Inner<IRowComparison>();
  return values ? values->IsEqual(other, equal) : E_NOINTERFACE;
}

// ---- The core's hooks.

HRESULT SimpleJunctionFeature::ApplyWeightValue(IUnknown* logicalNetwork, LONG, LONG weightId, VARIANT value, bool) {
  // The EID comes from the feature's own logical network, while the value is written to
  // `logicalNetwork`; both must be the same network, or the EID would name another element.
  // ApplyDisabledState depends on this too.
  LONG eid = 0;
  HRESULT hr = JunctionEID(&eid);
  if (FAILED(hr)) return hr;
  // A missing element is no failure here: S_FALSE passes a FAILED test, so nothing is written and
  // the caller can go on. ApplyDisabledState reports an error in the same case.
  if (eid == 0) return S_FALSE;
  auto attributes = InterfacePtr<INetworkElementAttributes>::ConstructQuery(logicalNetwork);
  if (!attributes) return E_NOINTERFACE;
  return attributes->SetWeightValue(eid, kJunctionElement, weightId, WeightValueOrZero(value));
}

HRESULT SimpleJunctionFeature::ApplyDisabledState(IUnknown* logicalNetwork, VARIANT_BOOL disabled) {
  LONG eid = 0;
  HRESULT hr = JunctionEID(&eid);
  if (FAILED(hr)) return hr;
  if (eid == 0) return ReportError(kNetworkFeatureNoElement, &IID_IRowValues, nullptr);
  auto attributes = InterfacePtr<INetworkElementAttributes>::ConstructQuery(logicalNetwork);
  if (!attributes) return E_NOINTERFACE;
  // `disabled` already has the network's sense and is passed on unchanged, unlike the argument of
  // SetEnabled. The row's enabled field is not written here.
  return attributes->SetDisabled(eid, kJunctionElement, disabled);
}

ComObjectBase* CreateSimpleJunctionFeature(IUnknown* outer) { return NewComObject<SimpleJunctionFeature>(outer); }
