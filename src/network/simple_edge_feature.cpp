// SimpleEdgeFeature: the shape rules, the end queries, the enabled state and weights, and the
// comparison of two simple edges.
//
// A simple edge is one polyline (one part, not closed, not of length 0; the setter refuses each in
// that order) and one edge element, whose owner sub ID starts at 0 and rises by one each time the
// element is re-created (a flip, a detached or replaced end). It makes its element between the
// junctions its end points meet (a simple junction within the network's tolerance at the from
// point, else a complex junction's element there) and asks the network for an orphan junction at a
// free end, the from end first; the search extent is the network's TwoPointGeometry (the two
// points' envelope grown by the point tolerance). Connect merges an orphan at an end with the
// simple junction at the same place (the orphan is absorbed, whichever side it is on) and
// reconnects both ends; Disconnect moves onto new orphans only the ends whose junction other
// features use. Stored with a reversed shape the edge re-creates its element reversed; with moved
// ends it moves its end junctions, which carry their edges (MoveWithConnectedEdges); then the
// network stores the transform group. A moved junction drags an edge's end vertex, or stretches the
// whole line when the network re-fits edges or the edge moves with the set; the moved end keeps the
// edge's Z, and the caller's point is left as it is. IsEqual answers the failing query's code
// rather than S_OK. The edge's shape observer (its class's) is handed to the end junctions only
// when the edge has one.
#include "network/simple_edge_feature.h"

#include "com/class_ids.h"
#include "com/error_codes.h"
#include "com/error_manager.h"
#include "geometry/curves.h"
#include "geometry/parts.h"
#include "geometry/spatial_reference.h"
#include "interfaces/classes.h"
#include "interfaces/datasets.h"
#include "logicalnet/logical_network.h"
#include "network/network_feature_helpers.h"
#include "ole/variant.h"

namespace simple_edge_feature_local {

constexpr LONG kJunctionElement = 1;
constexpr LONG kEdgeElement = 2;

// The owner (class ID, user ID) of element `eid` of `type`.
struct Owner {
  LONG classId = 0;
  LONG userId = 0;
  bool operator==(const Owner&) const = default;
};
HRESULT OwnerOf(ILogicalNetwork* elements, LONG eid, LONG type, Owner* owner) {
  LONG subId = 0;
  return elements->ElementOwner(eid, type, &owner->classId, &owner->userId, &subId);
}

// The owners of an edge's element and of its from and to junctions, in that order.
HRESULT EdgeOwners(ISimpleEdgeAccess* edge, Owner owners[3]) {
  LONG edgeEid = 0;
  HRESULT hr = edge->EdgeEID(&edgeEid);
  if (FAILED(hr)) return hr;
  auto access = InterfacePtr<INetworkFeatureAccess>::ConstructQuery(edge);
  if (!access) return E_NOINTERFACE;
  InterfacePtr<IGeometricNetworkAccess> network;
  hr = access->GeometricNetwork(network.Reset());
  if (FAILED(hr)) return hr;
  InterfacePtr<IUnknown> logical;
  hr = network->GetLogicalNetwork(logical.Reset());
  if (FAILED(hr)) return hr;
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical.Get());
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logical.Get());
  if (!elements || !topology) return E_NOINTERFACE;
  LONG fromEid = 0, toEid = 0;
  if (FAILED(hr = topology->EdgeEnds(edgeEid, &fromEid, &toEid))) return hr;
  if (FAILED(hr = OwnerOf(elements.Get(), edgeEid, kEdgeElement, &owners[0]))) return hr;
  if (FAILED(hr = OwnerOf(elements.Get(), fromEid, kJunctionElement, &owners[1]))) return hr;
  return OwnerOf(elements.Get(), toEid, kJunctionElement, &owners[2]);
}

}  // namespace simple_edge_feature_local

namespace edge_local = simple_edge_feature_local;

// ---- Element look-ups.

HRESULT SimpleEdgeFeature::FirstEdgeElement(InterfacePtr<IUnknown>* logical, LONG* edgeEid) {
  *edgeEid = 0;
  Identity own;
  HRESULT hr = OwnIdentity(&own);
  if (SUCCEEDED(hr)) hr = LogicalNetwork(logical);
  if (FAILED(hr)) return hr;
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical->Get());
  if (!elements) return E_NOINTERFACE;
  InterfacePtr<IEnumNetworkEID> list;
  hr = elements->FeatureElements(own.classId, own.oid, edge_local::kEdgeElement, list.Reset());
  if (FAILED(hr)) return hr;
  hr = list->Next(edgeEid);
  if (FAILED(hr)) return hr;
  return hr == S_OK ? S_OK : S_FALSE;
}

HRESULT SimpleEdgeFeature::EdgeEnds(InterfacePtr<IUnknown>* logical, LONG* edgeEid, LONG* fromEid, LONG* toEid) {
  *fromEid = *toEid = 0;
  HRESULT hr = FirstEdgeElement(logical, edgeEid);
  if (FAILED(hr)) return hr;
  if (hr != S_OK) return E_FAIL;
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logical->Get());
  if (!topology) return E_NOINTERFACE;
  return topology->EdgeEnds(*edgeEid, fromEid, toEid);
}

HRESULT SimpleEdgeFeature::JunctionFeatureOf(IUnknown* logical, LONG junctionEid, IJunctionFeatureAccess** junction) {
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical);
  if (!elements) return E_NOINTERFACE;
  edge_local::Owner owner;
  HRESULT hr = edge_local::OwnerOf(elements.Get(), junctionEid, edge_local::kJunctionElement, &owner);
  if (FAILED(hr)) return hr;
  InterfacePtr<IGeometricNetworkAccess> network;
  InterfacePtr<IFeatureRow> feature;
  if (FAILED(hr = GeometricNetwork(network.Reset())) ||
      FAILED(hr = network_feature_helpers::OpenMemberFeature(network.Get(), owner.classId, owner.userId, &feature)))
    return hr;
  return feature->QueryInterface(IID_IJunctionFeatureAccess, reinterpret_cast<void**>(junction));
}

HRESULT SimpleEdgeFeature::EndsOfElement(LONG edgeEid, LONG* fromEid, LONG* toEid) {
  InterfacePtr<IUnknown> logical;
  const HRESULT hr = LogicalNetwork(&logical);
  if (FAILED(hr)) return hr;
  auto topology = InterfacePtr<ILogicalNetworkTopology>::ConstructQuery(logical.Get());
  return topology ? topology->EdgeEnds(edgeEid, fromEid, toEid) : E_NOINTERFACE;
}

HRESULT SimpleEdgeFeature::EndFeature(bool fromEnd, IJunctionFeatureAccess** junction) {
  if (!junction) return E_POINTER;
  *junction = nullptr;
  InterfacePtr<IUnknown> logical;
  LONG edgeEid = 0, fromEid = 0, toEid = 0;
  const HRESULT hr = EdgeEnds(&logical, &edgeEid, &fromEid, &toEid);
  if (FAILED(hr)) return hr;
  return JunctionFeatureOf(logical.Get(), fromEnd ? fromEid : toEid, junction);
}

// ---- ISimpleEdgeAccess.

HRESULT SimpleEdgeFeature::EdgeEID(LONG* eid) {
  if (!eid) return E_POINTER;
  *eid = 0;
  Identity own;
  InterfacePtr<ILogicalNetwork> elements;
  HRESULT hr = OwnLogicalNetwork(&own, &elements);
  if (FAILED(hr)) return hr;
  InterfacePtr<IEnumNetworkEID> list;
  hr = elements->FeatureElements(own.classId, own.oid, edge_local::kEdgeElement, list.Reset());
  if (FAILED(hr)) return hr;
  LONG count = 0;
  LONG next = 0;
  while ((hr = list->Next(&next)) == S_OK) ++count;
  if (FAILED(hr)) return hr;
  if (count != 1) return E_FAIL;
  hr = list->Reset();
  if (SUCCEEDED(hr)) hr = list->Next(&next);
  if (FAILED(hr)) return hr;
  *eid = next;
  return S_OK;
}

// ---- IEdgeFeatureAccess: the end queries.

HRESULT SimpleEdgeFeature::FromEndEID(LONG* eid) {
  if (!eid) return E_POINTER;
  InterfacePtr<IUnknown> logical;
  LONG edgeEid = 0, toEid = 0;
  return EdgeEnds(&logical, &edgeEid, eid, &toEid);
}

HRESULT SimpleEdgeFeature::ToEndEID(LONG* eid) {
  if (!eid) return E_POINTER;
  InterfacePtr<IUnknown> logical;
  LONG edgeEid = 0, fromEid = 0;
  return EdgeEnds(&logical, &edgeEid, &fromEid, eid);
}

HRESULT SimpleEdgeFeature::FromEndFeature(IJunctionFeatureAccess** junction) { return EndFeature(true, junction); }
HRESULT SimpleEdgeFeature::ToEndFeature(IJunctionFeatureAccess** junction) { return EndFeature(false, junction); }

HRESULT SimpleEdgeFeature::EndJunctionEIDs(IEnumNetworkEID** eids) {
  if (!eids) return E_POINTER;
  *eids = nullptr;
  InterfacePtr<IUnknown> logical;
  LONG edgeEid = 0, fromEid = 0, toEid = 0;
  HRESULT hr = EdgeEnds(&logical, &edgeEid, &fromEid, &toEid);
  if (FAILED(hr)) return hr;
  InterfacePtr<INetworkEIDListBuilder> list;
  hr = list.CreateInstance(CLSID_NetworkEIDList, nullptr, CLSCTX_ALL);
  if (SUCCEEDED(hr)) hr = list->Add(fromEid);
  if (SUCCEEDED(hr)) hr = list->Add(toEid);
  if (FAILED(hr)) return hr;
  return list->QueryInterface(IID_IEnumNetworkEID, reinterpret_cast<void**>(eids));
}

HRESULT SimpleEdgeFeature::EndJunction(LONG side, IJunctionFeatureAccess** junction, LONG* eid) {
  if (!junction || !eid) return E_POINTER;
  *junction = nullptr;
  *eid = 0;
  InterfacePtr<IUnknown> logical;
  LONG edgeEid = 0, fromEid = 0, toEid = 0;
  HRESULT hr = EdgeEnds(&logical, &edgeEid, &fromEid, &toEid);
  if (FAILED(hr)) return hr;
  const LONG end = side != 0 ? fromEid : toEid;
  hr = HeldEndJunction(end, junction);
  if (hr == S_FALSE) hr = JunctionFeatureOf(logical.Get(), end, junction);
  if (FAILED(hr)) return hr;
  *eid = end;
  return S_OK;
}

HRESULT SimpleEdgeFeature::ElementShapeBySubId(LONG, IImportedGeometry** geometry) {
  if (!geometry) return E_POINTER;
  *geometry = nullptr;
  return Shape(geometry);
}

HRESULT SimpleEdgeFeature::DetachAtJunction(LONG edgeEid, LONG junctionEid) {
  LONG fromEid = 0, toEid = 0;
  const HRESULT hr = EndsOfElement(edgeEid, &fromEid, &toEid);
  if (FAILED(hr)) return hr;
  const bool atFrom = junctionEid == fromEid;
  return DetachElementEnds(edgeEid, fromEid, toEid, atFrom ? VARIANT_TRUE : VARIANT_FALSE,
                           atFrom ? VARIANT_FALSE : VARIANT_TRUE);
}

HRESULT SimpleEdgeFeature::ReplaceEdgeEnd(LONG edgeEid, LONG junctionEid, LONG newJunctionEid) {
  LONG fromEid = 0, toEid = 0;
  const HRESULT hr = EndsOfElement(edgeEid, &fromEid, &toEid);
  if (FAILED(hr)) return hr;
  if (junctionEid == fromEid)
    return ReplaceEdgeElement(edgeEid, fromEid, toEid, VARIANT_TRUE, VARIANT_FALSE, newJunctionEid, -1);
  return ReplaceEdgeElement(edgeEid, fromEid, toEid, VARIANT_FALSE, VARIANT_TRUE, -1, newJunctionEid);
}

// ---- The shape.

HRESULT SimpleEdgeFeature::SetShape(IImportedGeometry* shape) { return SetEdgeShape(shape, kGeometryTypeNotSupported); }

HRESULT SimpleEdgeFeature::PrepareShape(IImportedGeometry* shape) {
  if (!shape) return S_OK;
  auto polyline = InterfacePtr<IPolylineShape>::ConstructQuery(shape);
  if (!polyline) return ReportError(kGeometryTypeNotSupported, &IID_IShapeTypeCheck, nullptr);
  InterfacePtr<ISpatialExtentSource> owner;
  if (SUCCEEDED(OwnerClass(&owner))) {
    InterfacePtr<ISpatialReference> reference;
    HRESULT hr = owner->SpatialReference(reference.Reset());
    if (FAILED(hr)) return hr;
    if (reference && FAILED(hr = shape->Project(reference.Get()))) return hr;
  }
  return polyline->Simplify();
}

HRESULT SimpleEdgeFeature::CopyValuesInto(IUnknown* target) {
  auto edits = Inner<IFeatureShapeEdits>();
  return edits ? edits->CopyValuesInto(target) : E_NOINTERFACE;
}

// ---- The enabled state and the weights.

HRESULT SimpleEdgeFeature::Enabled(VARIANT_BOOL* enabled) {
  if (!enabled) return E_POINTER;
  *enabled = VARIANT_TRUE;
  InterfacePtr<IUnknown> logical;
  LONG edgeEid = 0;
  HRESULT hr = FirstEdgeElement(&logical, &edgeEid);
  if (FAILED(hr)) return hr;
  if (hr != S_OK) return E_FAIL;
  auto attributes = InterfacePtr<INetworkElementAttributes>::ConstructQuery(logical.Get());
  if (!attributes) return E_NOINTERFACE;
  VARIANT_BOOL disabled = VARIANT_FALSE;
  hr = attributes->GetDisabled(edgeEid, edge_local::kEdgeElement, &disabled);
  if (FAILED(hr)) return hr;
  *enabled = disabled ? VARIANT_FALSE : VARIANT_TRUE;
  return S_OK;
}

HRESULT SimpleEdgeFeature::SetEnabled(VARIANT_BOOL enabled) {
  Identity own;
  InterfacePtr<IUnknown> logical;
  HRESULT hr = OwnIdentity(&own);
  if (SUCCEEDED(hr)) hr = LogicalNetwork(&logical);
  if (FAILED(hr)) return hr;
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logical.Get());
  auto attributes = InterfacePtr<INetworkElementAttributes>::ConstructQuery(logical.Get());
  if (!elements || !attributes) return E_NOINTERFACE;
  InterfacePtr<IEnumNetworkEID> list;
  hr = elements->FeatureElements(own.classId, own.oid, edge_local::kEdgeElement, list.Reset());
  if (FAILED(hr)) return hr;
  LONG eid = 0;
  while ((hr = list->Next(&eid)) == S_OK) {
    hr = attributes->SetDisabled(eid, edge_local::kEdgeElement, enabled ? VARIANT_FALSE : VARIANT_TRUE);
    if (FAILED(hr)) return hr;
  }
  return FAILED(hr) ? hr : WriteEnabledField(enabled);
}

HRESULT SimpleEdgeFeature::ApplyWeightValue(IUnknown* logicalNetwork, LONG userClassId, LONG weightId, VARIANT value,
                                            bool) {
  auto elements = InterfacePtr<ILogicalNetwork>::ConstructQuery(logicalNetwork);
  auto attributes = InterfacePtr<INetworkElementAttributes>::ConstructQuery(logicalNetwork);
  if (!elements || !attributes) return E_NOINTERFACE;
  LONG oid = -1;
  HRESULT hr = OID(&oid);
  if (FAILED(hr)) return hr;
  InterfacePtr<IEnumNetworkEID> list;
  hr = elements->FeatureElements(userClassId, oid, edge_local::kEdgeElement, list.Reset());
  if (FAILED(hr) || hr == S_FALSE) return hr;
  LONG eid = 0;
  hr = list->Next(&eid);
  if (FAILED(hr)) return hr;
  if (eid == 0) return S_FALSE;
  return attributes->SetWeightValue(eid, edge_local::kEdgeElement, weightId, WeightValueOrZero(value));
}

HRESULT SimpleEdgeFeature::ApplyDisabledState(IUnknown* logicalNetwork, VARIANT_BOOL disabled) {
  auto attributes = InterfacePtr<INetworkElementAttributes>::ConstructQuery(logicalNetwork);
  if (!attributes) return E_NOINTERFACE;
  InterfacePtr<IUnknown> logical;
  LONG edgeEid = 0;
  const HRESULT hr = FirstEdgeElement(&logical, &edgeEid);
  if (FAILED(hr)) return hr;
  if (edgeEid == 0) return ReportError(kNetworkFeatureNoElement, &IID_IRowValues, nullptr);
  return attributes->SetDisabled(edgeEid, edge_local::kEdgeElement, disabled);
}

// ---- IRowComparison.

HRESULT SimpleEdgeFeature::IsEqual(IUnknown* other, VARIANT_BOOL* equal) {
  if (!equal) return E_POINTER;
  *equal = VARIANT_FALSE;
  if (!other) return E_FAIL;
  auto values = Inner<IRowComparison>();
  if (!values) return E_NOINTERFACE;
  VARIANT_BOOL sameValues = VARIANT_FALSE;
  HRESULT hr = values->IsEqual(other, &sameValues);
  if (FAILED(hr) || !sameValues) return hr;
  auto otherEdge = InterfacePtr<ISimpleEdgeAccess>::ConstructQuery(other);
  if (!otherEdge) return ReportError(kIncompatibleTypes, &IID_IRowComparison, nullptr);
  edge_local::Owner own[3], theirs[3];
  if (FAILED(hr = edge_local::EdgeOwners(static_cast<ISimpleEdgeAccess*>(this), own))) return hr;
  if (FAILED(hr = edge_local::EdgeOwners(otherEdge.Get(), theirs))) return hr;
  for (int i = 0; i < 3; ++i)
    if (!(own[i] == theirs[i])) return S_OK;
  *equal = VARIANT_TRUE;
  return S_OK;
}

ComObjectBase* CreateSimpleEdgeFeature(IUnknown* outer) { return NewComObject<SimpleEdgeFeature>(outer); }
